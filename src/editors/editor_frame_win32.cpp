#include "editors/editor_frame_win32.h"

#include "mainwin/main_window_rules.h"
#include "mainwin/main_window_win32.h"
#include "resource.h"

namespace tavrix {
namespace {

constexpr char kForeColourProp[] = "TavrixForeColor";

bool HasTextColour(HWND control) {
    char cls[32] = {};
    ::GetClassNameA(control, cls, sizeof cls);
    if (lstrcmpiA(cls, "Static") == 0) return true;
    if (lstrcmpiA(cls, "Button") != 0) return false;
    const LONG_PTR type = ::GetWindowLongPtrA(control, GWL_STYLE) & BS_TYPEMASK;
    return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE ||
           type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
}

}  // namespace

void HighlightCaption(HWND control, long on) {
    if (!control || !HasTextColour(control)) return;
    const COLORREF colour = on == 1 ? kHighlightColour : 0;
    // The property holds colour + 1 so black is told apart from "never set".
    ::SetPropA(control, kForeColourProp, reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(colour) + 1));
    ::InvalidateRect(control, nullptr, TRUE);
}

COLORREF CaptionColour(HWND control) {
    const auto stored = reinterpret_cast<UINT_PTR>(::GetPropA(control, kForeColourProp));
    return stored ? COLORREF(stored - 1) : 0;
}

INT_PTR PaintCaption(HDC dc, HWND control) {
    ::SetTextColor(dc, CaptionColour(control));
    ::SetBkColor(dc, ::GetSysColor(COLOR_BTNFACE));
    return reinterpret_cast<INT_PTR>(::GetSysColorBrush(COLOR_BTNFACE));
}

void ShowFieldHelp(HWND mainWindow, std::string_view code) {
    if (!mainWindow || !code.empty()) return;
    if (HWND bar = ::GetDlgItem(mainWindow, IDC_LABEL2)) ::SetWindowTextA(bar, "");
}

void ShowEditorError(const Core& core, HWND mainWindow) {
    if (!mainWindow) return;
    if (HWND line = ::GetDlgItem(mainWindow, IDC_LABEL4)) ::SetWindowTextA(line, ErrorLineText(core).c_str());
}

HWND FindMainWindow() {
    HWND found = nullptr;
    ::EnumThreadWindows(
        ::GetCurrentThreadId(),
        [](HWND w, LPARAM lp) -> BOOL {
            char cls[64] = {};
            ::GetClassNameA(w, cls, sizeof cls);
            if (lstrcmpA(cls, kMainWindowClass) != 0) return TRUE;
            *reinterpret_cast<HWND*>(lp) = w;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

HWND MakeControl(HWND parent, const char* cls, const char* text, DWORD style, int x, int y, int w, int h, int id,
                 DWORD exStyle) {
    HWND c = ::CreateWindowExA(exStyle, cls, text, WS_CHILD | style, x, y, w, h, parent,
                               reinterpret_cast<HMENU>(INT_PTR(id)), ::GetModuleHandleA(nullptr), nullptr);
    if (c) ::SendMessageA(c, WM_SETFONT, ::SendMessageA(parent, WM_GETFONT, 0, 0), FALSE);
    return c;
}

void SizeClientArea(HWND window, int width, int height) {
    RECT r{0, 0, width, height};
    ::AdjustWindowRectEx(&r, DWORD(::GetWindowLongPtrA(window, GWL_STYLE)), FALSE,
                         DWORD(::GetWindowLongPtrA(window, GWL_EXSTYLE)));
    ::SetWindowPos(window, nullptr, 0, 0, r.right - r.left, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace tavrix
