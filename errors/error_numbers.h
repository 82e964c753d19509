// The error numbers and their messages: each number is named once here and its message stands
// in the table below it. A new error is one name and one row.
#pragma once

#include <cstdint>
#include <string_view>

namespace tw {

// A trappable error number (1..255), or one of the fatal conditions above 255 that no trap
// catches. 0 means no error.
enum class ErrorNumber : int16_t {
  none = 0,
  syntaxError = 2,
  returnWithoutGosub = 3,
  outOfData = 4,
  illegalFunctionCall = 5,
  overflow = 6,
  outOfMemory = 7,
  subscriptOutOfRange = 9,
  duplicateDefinition = 10,
  divisionByZero = 11,
  typeMismatch = 13,
  outOfStringSpace = 14,
  stringFormulaTooComplex = 16,
  noResume = 19,
  resumeWithoutError = 20,
  deviceTimeout = 24,
  deviceFault = 25,
  outOfPaper = 27,
  caseElseExpected = 39,
  variableRequired = 40,
  fieldOverflow = 50,
  internalError = 51,
  badFileNameOrNumber = 52,
  fileNotFound = 53,
  badFileMode = 54,
  fileAlreadyOpen = 55,
  fieldStatementActive = 56,
  deviceIoError = 57,
  fileAlreadyExists = 58,
  badRecordLength = 59,
  diskFull = 61,
  inputPastEndOfFile = 62,
  badRecordNumber = 63,
  badFileName = 64,
  tooManyFiles = 67,
  deviceUnavailable = 68,
  communicationBufferOverflow = 69,
  permissionDenied = 70,
  diskNotReady = 71,
  diskMediaError = 72,
  advancedFeatureUnavailable = 73,
  renameAcrossDisks = 74,
  pathFileAccessError = 75,
  pathNotFound = 76,
  // Fatal conditions, stored as the current error.
  stringSpaceCorrupt = 256,
  outOfStackSpace = 257,
  breakStop = 258,
};

// The number as the error screen and the report show it.
constexpr int16_t numberOf(ErrorNumber error) {
  return static_cast<int16_t>(error);
}

// Whether an error can be trapped (1..255).
constexpr bool isTrappable(ErrorNumber error) {
  return numberOf(error) >= 1 && numberOf(error) <= 255;
}

struct ErrorMessage {
  ErrorNumber number;
  std::string_view text;
};

inline constexpr ErrorMessage errorMessages[] = {
    {ErrorNumber::syntaxError, "Syntax error"},
    {ErrorNumber::returnWithoutGosub, "RETURN without GOSUB"},
    {ErrorNumber::outOfData, "Out of DATA"},
    {ErrorNumber::illegalFunctionCall, "Illegal function call"},
    {ErrorNumber::overflow, "Overflow"},
    {ErrorNumber::outOfMemory, "Out of memory"},
    {ErrorNumber::subscriptOutOfRange, "Subscript out of range"},
    {ErrorNumber::duplicateDefinition, "Duplicate definition"},
    {ErrorNumber::divisionByZero, "Division by zero"},
    {ErrorNumber::typeMismatch, "Type mismatch"},
    {ErrorNumber::outOfStringSpace, "Out of string space"},
    {ErrorNumber::stringFormulaTooComplex, "String formula too complex"},
    {ErrorNumber::noResume, "No RESUME"},
    {ErrorNumber::resumeWithoutError, "RESUME without error"},
    {ErrorNumber::deviceTimeout, "Device timeout"},
    {ErrorNumber::deviceFault, "Device fault"},
    {ErrorNumber::outOfPaper, "Out of paper"},
    {ErrorNumber::caseElseExpected, "CASE ELSE expected"},
    {ErrorNumber::variableRequired, "Variable required"},
    {ErrorNumber::fieldOverflow, "FIELD overflow"},
    {ErrorNumber::internalError, "Internal error"},
    {ErrorNumber::badFileNameOrNumber, "Bad file name or number"},
    {ErrorNumber::fileNotFound, "File not found"},
    {ErrorNumber::badFileMode, "Bad file mode"},
    {ErrorNumber::fileAlreadyOpen, "File already open"},
    {ErrorNumber::fieldStatementActive, "FIELD statement active"},
    {ErrorNumber::deviceIoError, "Device I/O error"},
    {ErrorNumber::fileAlreadyExists, "File already exists"},
    {ErrorNumber::badRecordLength, "Bad record length"},
    {ErrorNumber::diskFull, "Disk full"},
    {ErrorNumber::inputPastEndOfFile, "Input past end of file"},
    {ErrorNumber::badRecordNumber, "Bad record number"},
    {ErrorNumber::badFileName, "Bad file name"},
    {ErrorNumber::tooManyFiles, "Too many files"},
    {ErrorNumber::deviceUnavailable, "Device unavailable"},
    {ErrorNumber::communicationBufferOverflow, "Communication-buffer overflow"},
    {ErrorNumber::permissionDenied, "Permission denied"},
    {ErrorNumber::diskNotReady, "Disk not ready"},
    {ErrorNumber::diskMediaError, "Disk-media error"},
    {ErrorNumber::advancedFeatureUnavailable, "Advanced feature unavailable"},
    {ErrorNumber::renameAcrossDisks, "Rename across disks"},
    {ErrorNumber::pathFileAccessError, "Path/File access error"},
    {ErrorNumber::pathNotFound, "Path not found"},
    {ErrorNumber::stringSpaceCorrupt, "String space corrupt"},
    {ErrorNumber::outOfStackSpace, "Out of stack space"},
};

// The message of an error number ("Unprintable error" for a number without one).
constexpr std::string_view errorMessage(ErrorNumber number) {
  for (const ErrorMessage& row : errorMessages)
    if (row.number == number) return row.text;
  return "Unprintable error";
}

}  // namespace tw
