#pragma once
// A caption that shows which field has the focus: its text turns dark blue
// while the field has it. The colour lives on the control, so any dialog
// paints it through PaintCaption.
#include <windows.h>

namespace tavrix::win {

inline constexpr COLORREF kHighlightColour = 0x800000;  // dark blue

// on == 1: the control's text turns dark blue; any other value: black. A
// control without a text colour (anything but a label or a check box) is
// left as it is.
void HighlightCaption(HWND control, long on);
// The colour HighlightCaption gave the control (black when none).
COLORREF CaptionColour(HWND control);
// For WM_CTLCOLORSTATIC/WM_CTLCOLORBTN of a dialog: the control's caption
// colour on the button face.
INT_PTR PaintCaption(HDC dc, HWND control);

}  // namespace tavrix::win
