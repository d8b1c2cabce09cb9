/*
 * Turns a Win32 error code into the error model's number. Each code the program expects maps to a
 * number of its own, and several codes can share one. Any other code becomes a device I/O error
 * that carries the system's own message text.
 */
#include "win/win32_error.h"

namespace tavrix::win {

ErrorInfo ErrorFromWin32(DWORD code) {
    switch (code) {
        // A call can report failure while the error code is still zero, so zero must not read as
        // success here.
        case ERROR_SUCCESS:
            // Some calls fail without setting an error (seen under Wine): still a failure.
            return MakeError(kErrPathFileAccess);
        case ERROR_FILE_NOT_FOUND: return MakeError(kErrFileNotFound);
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH: return MakeError(kErrPathNotFound);
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_WRITE_PROTECT: return MakeError(kErrPermissionDenied);
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: return MakeError(kErrDiskFull);
        case ERROR_NOT_READY: return MakeError(kErrDiskNotReady);
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS: return MakeError(kErrFileExists);
        case ERROR_NOT_SAME_DEVICE: return MakeError(kErrRenameAcrossDisks);
        case ERROR_TOO_MANY_OPEN_FILES: return MakeError(kErrTooManyFiles);
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY: return MakeError(kErrOutOfMemory);
        case ERROR_DEV_NOT_EXIST:
        case ERROR_BAD_NET_NAME:
        case ERROR_NETNAME_DELETED: return MakeError(kErrDeviceUnavailable);
        case ERROR_INVALID_PARAMETER:
        case ERROR_INVALID_NAME: return MakeError(kErrPathFileAccess);
        default: break;
    }
    char buf[512] = {};
    // The call writes at most sizeof buf characters and returns the count written, or 0 when the
    // system has no text for the code. The loop below then trims trailing line breaks, spaces and
    // full stops, so "Text.\r\n" becomes "Text" and can sit inside a longer message.
    DWORD n = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, buf,
                               sizeof buf, nullptr);
    while (n > 0 && (buf[n - 1] == '\r' || buf[n - 1] == '\n' || buf[n - 1] == ' ' || buf[n - 1] == '.')) buf[--n] = 0;
    // With no system text the message is "System error " followed by the code in decimal.
    std::string text = n ? std::string(buf, n) : "System error " + std::to_string(code);
    return MakeError(kErrDeviceIo, text);
}

}  // namespace tavrix::win
