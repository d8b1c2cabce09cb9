/*
 * Adds, retips, removes and re-adds the main window's notification-area icon through
 * Shell_NotifyIconA, keeping a caller-owned shown flag in step with what the shell accepted.
 * MakeNotifyIconData builds every request with the fixed icon ID and the version-1 record size.
 * Showing hides the window only after the add succeeds. Restoring after a shell restart deletes,
 * then re-adds, and on refusal clears the flag and shows the window minimised. The Tray* forms
 * bind the flag to core.mainWindow.gTrayIconShown and turn the activity line into the tip through
 * TrayTipText.
 */
#include "mainwin/tray_icon_win32.h"

#include <shellapi.h>

#include <string>

#include "mainwin/main_window_rules.h"

namespace tavrix {
namespace {

// The record of the oldest shells, which every shell takes: a 64-byte tip.
NOTIFYICONDATAA MakeNotifyIconData(HWND window, UINT flags, UINT callback, HICON icon, std::string_view tip) {
    NOTIFYICONDATAA data{};
    // The version-1 size makes the shell read only the original fields, so the tip is cut to the
    // 64 bytes passed to CopyTrayTip.
    data.cbSize = NOTIFYICONDATAA_V1_SIZE;
    data.hWnd = window;
    data.uID = kTrayIconId;
    data.uFlags = flags;
    data.uCallbackMessage = callback;
    data.hIcon = icon;
    CopyTrayTip(data.szTip, 64, tip);
    return data;
}

constexpr UINT kAddFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
// Modify leaves NIF_ICON out, so the icon already shown stays and only the callback and the tip
// are sent again.
constexpr UINT kModifyFlags = NIF_MESSAGE | NIF_TIP;

bool Add(HWND window, HICON icon, std::string_view tip) {
    NOTIFYICONDATAA data = MakeNotifyIconData(window, kAddFlags, kTrayCallbackMessage, icon, tip);
    return ::Shell_NotifyIconA(NIM_ADD, &data) != FALSE;
}

bool Delete(HWND window) {
    NOTIFYICONDATAA data = MakeNotifyIconData(window, kAddFlags, 1, nullptr, "");
    return ::Shell_NotifyIconA(NIM_DELETE, &data) != FALSE;
}

}  // namespace

bool TaskbarExists() {
    APPBARDATA data{};
    data.cbSize = sizeof data;
    return ::SHAppBarMessage(ABM_GETTASKBARPOS, &data) != 0;
}

bool ShowTrayIcon(bool& shown, HWND window, HICON icon, std::string_view tip) {
    if (!Add(window, icon, tip)) return false;
    shown = true;
    ::ShowWindow(window, SW_HIDE);
    return true;
}

void SetTrayTip(HWND window, std::string_view tip) {
    NOTIFYICONDATAA data = MakeNotifyIconData(window, kModifyFlags, kTrayCallbackMessage, nullptr, tip);
    ::Shell_NotifyIconA(NIM_MODIFY, &data);
}

bool HideTrayIcon(bool& shown, HWND window) {
    if (!Delete(window)) return false;
    shown = false;
    return true;
}

void RestoreTrayIcon(bool& shown, HWND window, HICON icon, std::string_view tip) {
    if (!shown) return;
    Delete(window);  // in case the old shell's icon survived after all
    if (Add(window, icon, tip)) return;
    shown = false;
    ::ShowWindow(window, SW_SHOWMINNOACTIVE);
}

bool TrayIconAdd(Core& core, HWND window, HICON icon, std::string_view activity) {
    return ShowTrayIcon(core.mainWindow.gTrayIconShown, window, icon, TrayTipText(activity));
}

void TrayIconUpdate(HWND window, std::string_view activity) { SetTrayTip(window, TrayTipText(activity)); }

bool TrayIconRemove(Core& core, HWND window) { return HideTrayIcon(core.mainWindow.gTrayIconShown, window); }

void TrayIconRestore(Core& core, HWND window, HICON icon, std::string_view activity) {
    RestoreTrayIcon(core.mainWindow.gTrayIconShown, window, icon, TrayTipText(activity));
}

}  // namespace tavrix
