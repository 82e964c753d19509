// DOS paths on the Linux file system: drive C: is one host directory; canonical paths are
// resolved one component at a time, exact name first, then an ASCII case-insensitive match.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

// The host path for a canonical DOS path "C:\DIR\NAME.EXT" below `root`. Components that exist
// under another case are taken as they are on disk; a missing last component keeps its
// canonical (upper-case) spelling. nullopt for another drive.
std::optional<std::string> hostPath(const std::string& root, std::string_view canonicalPath);
// The host path for a canonical DOS path with every component spelled as it is there, without
// looking at the disk: where a file opens under it, hostPath gives the same path.
std::optional<std::string> spelledHostPath(const std::string& root, std::string_view canonicalPath);

// Opens host path `file`, made by hostPath from `root`, with open(2) `flags` and `mode`, below
// `root` and without following a symbolic link anywhere on the way: a link fails with ELOOP, a
// way out of `root` with EXDEV. `rootDirectory` is a descriptor on `root` kept by the caller, or
// -1 to open one for this call. Gives the descriptor, or -1 with errno set.
int openInside(int rootDirectory, const std::string& root, const std::string& file, int flags,
               unsigned mode = 0);

// The entries of host directory `directory` whose names match the DOS pattern (with * and ?),
// compared case-insensitively, in byte order.
std::vector<std::string> matchingEntries(const std::string& directory, std::string_view pattern);

}  // namespace tw
