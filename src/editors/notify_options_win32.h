#pragma once
// frmNotify, "Notification Options": the method, its settings and the
// classes of happenings to notify, edited live on the settings; Cancel puts
// back the values of the opening, Test sends a test notification with the
// values on screen.
#include <windows.h>

#include "core/core_state.h"
#include "core/run_dispatcher.h"

namespace tavrix {

// Control IDs, for tests.
inline constexpr int kNotifyFlagBox = 1100;     // ckNotify(1..4): 1100..1103
inline constexpr int kNotifyMethodList = 1110;  // Combo1
inline constexpr int kNotifyLabel = 1120;       // Label1(0..4): 1120..1124
inline constexpr int kNotifyBox = 1130;         // txtNAddr(0..3): 1130..1133
inline constexpr int kNotifyTest = 1140;        // cmdTest
inline constexpr int kNotifyMethodFrame = 1141; // the frame around the method
inline constexpr int kNotifyOk = IDOK;          // cmdOK(0)
inline constexpr int kNotifyCancel = IDCANCEL;  // cmdOK(1)

// Modal over owner; true when closed with OK. The open-file dialog goes
// through core.svc.prompt.
bool ShowNotifyOptions(Core& core, HWND owner, Notifier& notifier);

}  // namespace tavrix
