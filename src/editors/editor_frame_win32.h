#pragma once
// What the property dialogs share on the screen: caption highlighting, the
// main window's help bar and error line, the owner's icon, and the dialog
// controls made in code (so every exe that links the editors can show them).
#include <windows.h>

#include <string_view>

#include "core/core_state.h"

namespace tavrix {

inline constexpr COLORREF kHighlightColour = 0x800000;  // dark blue

// on == 1: the control's text turns dark blue; any other value: black. A
// control without a text colour (anything but a label or a check box) is
// left as it is.
void HighlightCaption(HWND control, long on);
// The colour HighlightCaption gave the control (black when none).
COLORREF CaptionColour(HWND control);
// For WM_CTLCOLORSTATIC/WM_CTLCOLORBTN of an editor: the control's caption
// colour on the button face.
INT_PTR PaintCaption(HDC dc, HWND control);

// The editors pass only the empty code: the help bar (Label2) is cleared.
void ShowFieldHelp(HWND mainWindow, std::string_view code);
// gErrorMessage and gErrorHint in the main window's error line (Label4).
void ShowEditorError(const Core& core, HWND mainWindow);

// The main window of this thread (frmEvent), or null.
HWND FindMainWindow();

// A child control at pixels, with the dialog's font; hidden unless style
// says WS_VISIBLE.
HWND MakeControl(HWND parent, const char* cls, const char* text, DWORD style, int x, int y, int w, int h, int id,
                 DWORD exStyle = 0);

// Sets the outer size so the client area is width x height pixels.
void SizeClientArea(HWND window, int width, int height);

}  // namespace tavrix
