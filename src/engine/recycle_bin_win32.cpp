#include "engine/recycle_bin_win32.h"

#include <windows.h>
#include <shellapi.h>

namespace tavrix::win {

ErrorInfo ShellRecycleBin::Recycle(const std::string& path) {
    // The shell takes a list of names, each ended by a NUL, the list by another.
    std::string from = path;
    from.push_back('\0');
    from.push_back('\0');
    SHFILEOPSTRUCTA op{};
    op.wFunc = FO_DELETE;
    op.pFrom = from.c_str();
    op.fFlags = FOF_ALLOWUNDO | FOF_NOCONFIRMATION | FOF_SILENT | FOF_NOERRORUI;
    // The shell's own result codes are not system errors; any of them means
    // the file is still there.
    if (::SHFileOperationA(&op) != 0 || op.fAnyOperationsAborted) return MakeError(kErrPathFileAccess);
    return {};
}

}  // namespace tavrix::win
