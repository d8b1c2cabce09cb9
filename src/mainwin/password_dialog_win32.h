#pragma once
// frmGetPwd, "Password": asks for the program password while the main window
// is locked.
#include <windows.h>

#include "core/core_state.h"
#include "core/run_dispatcher.h"

namespace tavrix {

// Control IDs, for tests.
inline constexpr int kPwdMessage = 1300;  // lblMsg
inline constexpr int kPwdCaption = 1301;  // Label1
inline constexpr int kPwdBox = 1302;      // txtPwd
inline constexpr int kPwdOk = IDOK;       // cmdOk
inline constexpr int kPwdCancel = IDCANCEL;

// Modal; true when the right password was entered (gPasswordAccepted).
bool ShowPasswordQuestion(Core& core, HWND owner, Notifier& notifier);

}  // namespace tavrix
