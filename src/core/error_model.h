#pragma once
// One model for every failure the handlers report: Win32 errors and our own
// failures map to a number and a description, and the text always has the form
// " Error #<number> <description> In Sub <name>".
#include <string>
#include <string_view>

namespace tavrix {

struct ErrorInfo {
    long number = 0;
    std::string description;
    bool failed() const { return number != 0; }
};

// Numbers shared with the stored error texts; the descriptions are the
// classic run-time texts that users of older versions know.
enum ErrorNumber : long {
    kErrInvalidCall = 5,
    kErrOverflow = 6,
    kErrOutOfMemory = 7,
    kErrSubscript = 9,
    kErrTypeMismatch = 13,
    kErrFileNotFound = 53,
    kErrBadFileMode = 54,
    kErrFileAlreadyOpen = 55,
    kErrDeviceIo = 57,
    kErrFileExists = 58,
    kErrDiskFull = 61,
    kErrInputPastEnd = 62,
    kErrTooManyFiles = 67,
    kErrDeviceUnavailable = 68,
    kErrPermissionDenied = 70,
    kErrDiskNotReady = 71,
    kErrRenameAcrossDisks = 74,
    kErrPathFileAccess = 75,
    kErrPathNotFound = 76,
};

std::string DescriptionOf(long number);
ErrorInfo MakeError(long number);
ErrorInfo MakeError(long number, std::string description);

// " Error #" & number & " " & description & " In Sub " & sub
std::string FormatErrorText(const ErrorInfo& error, std::string_view sub);

}  // namespace tavrix
