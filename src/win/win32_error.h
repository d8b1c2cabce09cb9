#pragma once
#include <windows.h>

#include "core/error_model.h"

namespace tavrix::win {

// Maps a Win32 error code to the error model's number and description.
ErrorInfo ErrorFromWin32(DWORD code);
inline ErrorInfo LastError() { return ErrorFromWin32(::GetLastError()); }

}  // namespace tavrix::win
