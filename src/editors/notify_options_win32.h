#pragma once
// frmNotify, "Notification Options": the method, its settings and the
// classes of happenings to notify. It edits a copy: no notice the program
// sends meanwhile uses what it shows, OK makes the copy the settings, Cancel
// drops it, Test sends a test notification with the values on screen.
#include <windows.h>

#include <functional>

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

// Asks for the program password over the window given; true when it was
// entered. The window stays locked either way.
using ConfirmPassword = std::function<bool(HWND over)>;

// Modal over owner; true when closed with OK. One at a time: asked again
// while it is open, the open one comes to the front. While the program is
// locked, Test and OK with another method or place to send to need the
// password first. The open-file dialog goes through core.svc.prompt.
bool ShowNotifyOptions(Core& core, HWND owner, Notifier& notifier, const ConfirmPassword& confirm = {});

}  // namespace tavrix
