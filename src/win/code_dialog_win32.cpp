/*
 * Helpers for dialogs built without resources: an in-memory template holding only style and font,
 * then measuring, sizing, placing and enabling the controls made afterwards. Widths come from
 * TextExtentInControl, which measures in each control's own font. Screen rectangles are mapped to
 * client coordinates before they are used for layout.
 */
#include "win/code_dialog_win32.h"

#include "win/handles.h"

namespace tavrix::win {

std::vector<WORD> EmptyDialogTemplate(DWORD style, DWORD exStyle) {
    // The fixed header is 18 bytes, so 9 zeroed WORDs; the variable-length fields after it are
    // appended one WORD each.
    std::vector<WORD> t(sizeof(DLGTEMPLATE) / sizeof(WORD), 0);
    auto* dlg = reinterpret_cast<DLGTEMPLATE*>(t.data());
    dlg->style = style | DS_SETFONT;
    dlg->dwExtendedStyle = exStyle;
    dlg->cx = 200;
    dlg->cy = 100;
    t.push_back(0);  // no menu
    t.push_back(0);  // the standard dialog class
    t.push_back(0);  // caption set later
    t.push_back(8);  // point size
    // Each ANSI byte widens to one UTF-16 unit, which holds for this ASCII face name; the 0 pushed
    // next ends it.
    for (const char* c = "MS Shell Dlg"; *c; ++c) t.push_back(WORD(static_cast<unsigned char>(*c)));
    t.push_back(0);
    return t;
}

void TakeOwnerIcon(HWND dialog, HWND owner) {
    if (!owner) return;
    HICON big = reinterpret_cast<HICON>(::SendMessageA(owner, WM_GETICON, ICON_BIG, 0));
    // A window with no per-window icon falls back to its class icon, and the small icon further
    // falls back to the big one.
    if (!big) big = reinterpret_cast<HICON>(::GetClassLongPtrA(owner, GCLP_HICON));
    HICON smallIcon = reinterpret_cast<HICON>(::SendMessageA(owner, WM_GETICON, ICON_SMALL, 0));
    if (!smallIcon) smallIcon = reinterpret_cast<HICON>(::GetClassLongPtrA(owner, GCLP_HICONSM));
    if (big) ::SendMessageA(dialog, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
    if (smallIcon || big)
        ::SendMessageA(dialog, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon ? smallIcon : big));
}

int TwipsToPixels(HWND window, int twips) {
    const WindowDc dc(window);
    const int dpi = dc ? ::GetDeviceCaps(dc.get(), LOGPIXELSX) : 96;
    // MulDiv rounds, and 96 dpi is assumed without a DC: 1440 twips at 96 dpi give 96 pixels, and
    // 15 twips give 1.
    return ::MulDiv(twips, dpi, 1440);
}

void WidenToText(HWND label) {
    char text[256] = {};
    ::GetWindowTextA(label, text, int(sizeof text));
    RECT r{};
    ::GetWindowRect(label, &r);
    int need = TextWidthInControl(label, text) + 1;
    // A check box or an option button draws its caption after its box.
    char className[16] = {};
    ::GetClassNameA(label, className, sizeof className);
    const LONG type = ::GetWindowLongA(label, GWL_STYLE) & BS_TYPEMASK;
    // Example: if SM_CXMENUCHECK is 13, a check box with 60 pixels of text needs 61 + 13 + 4 = 78
    // pixels.
    if (::lstrcmpiA(className, "Button") == 0 && type != BS_PUSHBUTTON && type != BS_DEFPUSHBUTTON &&
        type != BS_GROUPBOX)
        need += ::GetSystemMetrics(SM_CXMENUCHECK) + 4;
    if (need > r.right - r.left)
        ::SetWindowPos(label, nullptr, 0, 0, need, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

int RightEdgeIn(HWND dialog, HWND control) {
    RECT r{};
    ::GetWindowRect(control, &r);
    ::MapWindowPoints(HWND_DESKTOP, dialog, reinterpret_cast<POINT*>(&r), 2);
    return int(r.right);
}

void EnableControl(HWND dialog, HWND control, bool on, HWND heir) {
    if (!control) return;
    if (!on && ::GetFocus() == control) {
        // An heir that is missing, disabled or hidden could not take the focus, so the next tab
        // stop gets it instead.
        if (!heir || !::IsWindowEnabled(heir) || !::IsWindowVisible(heir))
            heir = ::GetNextDlgTabItem(dialog, control, FALSE);
        // The focus moves before EnableWindow, so the grey control never keeps it; lParam TRUE
        // makes wParam a window handle.
        if (heir && heir != control) ::SendMessageA(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(heir), TRUE);
    }
    ::EnableWindow(control, on ? TRUE : FALSE);
}

int TextWidthInControl(HWND control, const char* text) {
    std::string_view shown(text);
    while (!shown.empty() && shown.back() == ' ') shown.remove_suffix(1);
    return TextExtentInControl(control, shown);
}

int TextExtentInControl(HWND control, std::string_view text) {
    const WindowDc dc(control);
    if (!dc) return 0;
    HFONT font = reinterpret_cast<HFONT>(::SendMessageA(control, WM_GETFONT, 0, 0));
    // With no font from WM_GETFONT, the DC's default font measures the text and nothing needs
    // restoring.
    const HGDIOBJ old = font ? ::SelectObject(dc.get(), font) : nullptr;
    SIZE size{};
    ::GetTextExtentPoint32A(dc.get(), text.data(), int(text.size()), &size);
    if (old) ::SelectObject(dc.get(), old);
    return int(size.cx);
}

void ShowOverNeighbours(HWND box, int textWidth) {
    RECT r{};
    ::GetWindowRect(box, &r);
    ::MapWindowPoints(nullptr, ::GetParent(box), reinterpret_cast<POINT*>(&r), 2);
    ::SetWindowPos(box, HWND_TOP, r.left, r.top, textWidth + 10, r.bottom - r.top, SWP_SHOWWINDOW | SWP_NOACTIVATE);
}

}  // namespace tavrix::win
