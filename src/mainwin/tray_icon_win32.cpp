#include "mainwin/tray_icon_win32.h"

#include <shellapi.h>

#include <string>

#include "mainwin/main_window_rules.h"

namespace tavrix {
namespace {

// The record of the oldest shells, which every shell takes: a 64-byte tip.
NOTIFYICONDATAA MakeNotifyIconData(HWND window, UINT flags, UINT callback, HICON icon, std::string_view tip) {
    NOTIFYICONDATAA data{};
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
constexpr UINT kModifyFlags = NIF_MESSAGE | NIF_TIP;

bool Add(HWND window, HICON icon, std::string_view activity) {
    NOTIFYICONDATAA data = MakeNotifyIconData(window, kAddFlags, kTrayCallbackMessage, icon, TrayTipText(activity));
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

bool TrayIconAdd(Core& core, HWND window, HICON icon, std::string_view activity) {
    if (!Add(window, icon, activity)) return false;
    core.gTrayIconShown = true;
    ::ShowWindow(window, SW_HIDE);
    return true;
}

void TrayIconUpdate(HWND window, std::string_view activity) {
    NOTIFYICONDATAA data = MakeNotifyIconData(window, kModifyFlags, kTrayCallbackMessage, nullptr, TrayTipText(activity));
    ::Shell_NotifyIconA(NIM_MODIFY, &data);
}

bool TrayIconRemove(Core& core, HWND window) {
    if (!Delete(window)) return false;
    core.gTrayIconShown = false;
    return true;
}

void TrayIconRestore(Core& core, HWND window, HICON icon, std::string_view activity) {
    if (!core.gTrayIconShown) return;
    Delete(window);  // in case the old shell's icon survived after all
    if (Add(window, icon, activity)) return;
    core.gTrayIconShown = false;
    ::ShowWindow(window, SW_SHOWMINNOACTIVE);
}

}  // namespace tavrix
