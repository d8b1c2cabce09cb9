/*
 * Keeps a text colour on each control as a window property: HighlightCaption sets it and repaints,
 * CaptionColour reads it back, and PaintCaption applies it when the parent answers the control's
 * colour message.
 */
#include "win/caption_colour_win32.h"

namespace tavrix::win {
namespace {

constexpr char kForeColourProp[] = "TavrixForeColor";

// Only static labels and check-box or option-button styles qualify; push buttons and group boxes
// return false and keep their colour.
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
    // A missing property reads as 0, so black; a stored 1 is black set on purpose, and both give
    // 0.
    return stored ? COLORREF(stored - 1) : 0;
}

INT_PTR PaintCaption(HDC dc, HWND control) {
    ::SetTextColor(dc, CaptionColour(control));
    ::SetBkColor(dc, ::GetSysColor(COLOR_BTNFACE));
    // The brush is the system's own, so the dialog must not delete it.
    return reinterpret_cast<INT_PTR>(::GetSysColorBrush(COLOR_BTNFACE));
}

}  // namespace tavrix::win
