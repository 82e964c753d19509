// What each error the error screen can show means to the person at the screen, and what to do
// about it: the manual page's DIAGNOSTICS and the page's status line are both written from these
// rows. In the texts, *words* are names to type or set (bold in the manual page) and {words} a
// file name (italic there).
#pragma once

#include <string_view>

#include "errors/error_numbers.h"

namespace tw {

struct ErrorMeaning {
  ErrorNumber number;
  std::string_view what;  // what happened, in a few words
  std::string_view more;  // the rest of the explanation and what to do, after `what`
};

inline constexpr ErrorMeaning errorMeanings[] = {
    {ErrorNumber::illegalFunctionCall, "*COMSPEC* names no program, or one that cannot be started",
     ": unset it, or name a command interpreter that runs *COMSPEC /C* command."},
    {ErrorNumber::overflow,
     "the running balance grew beyond the largest amount the program can hold",
     ": use smaller amounts."},
    {ErrorNumber::outOfMemory, "the program or its command interpreter could not get memory",
     ": end other programs and start again."},
    {ErrorNumber::deviceTimeout, "the printer is not ready",
     ": no printer device, no default print queue, a printer or print command that takes no "
     "byte for 30 seconds. Where the default print queue could not be reached, one line on "
     "standard error says why once the program has ended. Switch the printer on, check the "
     "queue with *lpstat -d*, or point *TALLYWISE_LPTn* at a file or a command."},
    {ErrorNumber::deviceFault,
     "the printer failed while printing, or the print command stopped reading",
     ": check the printer or the command."},
    {ErrorNumber::outOfPaper, "the printer is out of paper, or a printer file's disk is full",
     ": load paper or free space."},
    {ErrorNumber::fileNotFound, "the work file was gone when the hard copy read it back",
     ": leave {TWS-PRT.246} alone while the program runs."},
    {ErrorNumber::fileAlreadyOpen, "the printer is the work file itself",
     ": point *TALLYWISE_LPTn* at another file."},
    {ErrorNumber::deviceIoError,
     "the print command failed (it ended with a non-zero status), or the printer could not be "
     "closed",
     ": the command's own message follows on standard error once the program has ended; check "
     "the printer's name and the queue."},
    {ErrorNumber::diskFull,
     "the disk of the start directory filled up while the listing was written",
     ": free space and run again."},
    {ErrorNumber::inputPastEndOfFile, "redirected input ended in the middle of an answer",
     ": give every answer the session asks, each ending with a line end."},
    {ErrorNumber::tooManyFiles,
     "the program could open no more files, or the disk has no free inodes",
     ": end other programs, raise the limit (*ulimit -n*), or free inodes."},
    {ErrorNumber::permissionDenied,
     "the printer or the work file may not be written, or the disk is mounted read-only",
     ": fix the permissions or choose another printer or directory."},
    {ErrorNumber::diskNotReady, "the disk did not answer", ": check it and run again."},
    {ErrorNumber::pathFileAccessError,
     "the work file cannot be created or written in the start directory, or something that is "
     "no plain file (a symbolic link, a second hard link, a FIFO) stands in its place",
     ": start in a directory you may write to, or remove what stands there."},
    {ErrorNumber::pathNotFound, "a printer file's directory does not exist",
     ": create it or correct *TALLYWISE_LPTn*."},
};

// The errors the program has but should never show: one that appears is a fault to report.
inline constexpr ErrorNumber errorsNeverShown[] = {
    ErrorNumber::typeMismatch,
    ErrorNumber::outOfStringSpace,
    ErrorNumber::stringFormulaTooComplex,
    ErrorNumber::badFileNameOrNumber,
    ErrorNumber::badFileMode,
    ErrorNumber::badFileName,
    ErrorNumber::deviceUnavailable,
    ErrorNumber::diskMediaError,
};

// What an error the program should never show means, on the page.
inline constexpr std::string_view neverShownMeaning =
    "the program should never show this error: please report it";

}  // namespace tw
