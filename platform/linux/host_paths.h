// DOS paths on the Linux file system: drive C: is one host directory, and a canonical path
// names the host path of exactly its spelling. DOS spells every name in upper case, so a host
// name in another case is another file, which no DOS name reaches.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tw {

// The host path for a canonical DOS path "C:\DIR\NAME.EXT" below `root`, each component spelled
// as it is in the path; nullopt for another drive.
std::optional<std::string> hostPath(const std::string& root, std::string_view canonicalPath);

// Whether a host file name is one a canonical DOS name can reach: it has no lower-case letter.
bool reachableByDosName(std::string_view name);

// Opens host path `file`, made by hostPath from `root`, with open(2) `flags` and `mode`, below
// `root` and without following a symbolic link anywhere on the way: a link fails with ELOOP, a
// way out of `root` with EXDEV. `rootDirectory` is a descriptor on `root` kept by the caller, or
// -1 to open one for this call. Gives the descriptor, or -1 with errno set.
int openInside(int rootDirectory, const std::string& root, const std::string& file, int flags,
               unsigned mode = 0);

}  // namespace tw
