#pragma once
// Dialogs whose controls are made in code: the template is empty but for the
// style and the dialog font, so any exe that links the library can show them
// without resources of its own.
#include <windows.h>

#include <string_view>
#include <vector>

namespace tavrix::win {

// A DLGTEMPLATE with no controls, the standard dialog class, no caption and
// 8 pt "MS Shell Dlg" (DS_SETFONT is added to style).
std::vector<WORD> EmptyDialogTemplate(DWORD style, DWORD exStyle = 0);

// The owner's big and small icons become the dialog's.
void TakeOwnerIcon(HWND dialog, HWND owner);

// The width of the text in the control's font, without its trailing blanks
// (they show nothing).
int TextWidthInControl(HWND control, const char* text);
// The same with every character counted: what a box needs to show it whole.
int TextExtentInControl(HWND control, std::string_view text);

// Shows a box above its neighbours, where it stands, as wide as a text of
// this width and a margin: a full path over the short one beneath it.
void ShowOverNeighbours(HWND box, int textWidth);

// A one-line caption (a label, a check box, an option button) made at its
// design width grows to its text (a caption that wrapped would lose its
// second line), never shrinks.
void WidenToText(HWND label);

// The right edge of a control, in the dialog's client pixels: where the next
// control of its line may start.
int RightEdgeIn(HWND dialog, HWND control);

// Enables or disables a control of the dialog. A control that holds the
// focus hands it on before it goes grey: to heir when heir can take it, else
// to the next tab stop; a disabled control with the focus would leave Tab,
// Esc and Enter with nowhere to go.
void EnableControl(HWND dialog, HWND control, bool on, HWND heir = nullptr);

// Twips (1/1440 inch) in pixels of the window's screen.
int TwipsToPixels(HWND window, int twips);

}  // namespace tavrix::win
