/*
 * Turns an error number into its description and builds the report text. MakeError pairs a number
 * with DescriptionOf's text or with one it is given, and FormatErrorText adds the name of the sub.
 */
#include "core/error_model.h"

namespace tavrix {

std::string DescriptionOf(long number) {
    switch (number) {
        case kErrInvalidCall: return "Invalid procedure call or argument";
        case kErrOverflow: return "Overflow";
        case kErrOutOfMemory: return "Out of memory";
        case kErrSubscript: return "Subscript out of range";
        case kErrTypeMismatch: return "Type mismatch";
        case kErrFileNotFound: return "File not found";
        case kErrBadFileMode: return "Bad file mode";
        case kErrFileAlreadyOpen: return "File already open";
        case kErrDeviceIo: return "Device I/O error";
        case kErrFileExists: return "File already exists";
        case kErrDiskFull: return "Disk full";
        case kErrInputPastEnd: return "Input past end of file";
        case kErrTooManyFiles: return "Too many files";
        case kErrDeviceUnavailable: return "Device unavailable";
        case kErrPermissionDenied: return "Permission denied";
        case kErrDiskNotReady: return "Disk not ready";
        case kErrRenameAcrossDisks: return "Can't rename with different drive";
        case kErrPathFileAccess: return "Path/File access error";
        case kErrPathNotFound: return "Path not found";
        // Any number not listed above gets this generic text, including 0, for which failed() is
        // false.
        default: return "Application-defined or object-defined error";
    }
}

ErrorInfo MakeError(long number) { return ErrorInfo{number, DescriptionOf(number)}; }

// The description is taken by value and moved into the ErrorInfo, so DescriptionOf is not
// consulted.
ErrorInfo MakeError(long number, std::string description) { return ErrorInfo{number, std::move(description)}; }

// Number 53 with description "File not found" and sub "RotateLog" gives " Error #53 File not found
// In Sub RotateLog"; the leading space belongs to the text.
std::string FormatErrorText(const ErrorInfo& error, std::string_view sub) {
    std::string text = " Error #";
    text += std::to_string(error.number);
    text += ' ';
    text += error.description;
    text += " In Sub ";
    text += sub;
    return text;
}

}  // namespace tavrix
