#pragma once
// The main window's icon in the notification area. The shell reports mouse
// actions on it as kTrayCallbackMessage with the mouse message in lParam.
#include <windows.h>

#include <string_view>

#include "core/core_state.h"

namespace tavrix {

inline constexpr UINT kTrayCallbackMessage = WM_APP + 1;
inline constexpr UINT kTrayIconId = 1;

// The shell has a task bar to put the icon on.
bool TaskbarExists();

// The icon of any of our windows, `shown` being that program's flag; the tip
// is cut to what the record holds. The main window's forms follow.
bool ShowTrayIcon(bool& shown, HWND window, HICON icon, std::string_view tip);
void SetTrayTip(HWND window, std::string_view tip);
bool HideTrayIcon(bool& shown, HWND window);
void RestoreTrayIcon(bool& shown, HWND window, HICON icon, std::string_view tip);

// Adds the icon with the activity line as its tip. Only when the shell took
// it is gTrayIconShown set and the window hidden: a window hidden without an
// icon could never be brought back.
bool TrayIconAdd(Core& core, HWND window, HICON icon, std::string_view activity);
// The tip follows the activity line; the result is not needed.
void TrayIconUpdate(HWND window, std::string_view activity);
// Clears gTrayIconShown when the shell let the icon go.
bool TrayIconRemove(Core& core, HWND window);
// After the shell restarted ("TaskbarCreated") its icons are gone: put ours
// back, or show the window again when the new shell refuses it.
void TrayIconRestore(Core& core, HWND window, HICON icon, std::string_view activity);

}  // namespace tavrix
