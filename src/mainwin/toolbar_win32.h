#pragma once
// The toolbar strip's seven flat image buttons, made on frmEvent's picBar.
// The pointer raises an image, a held button sinks it, and a click posts the
// image's menu command to the main window.
#include <windows.h>

#include "core/core_state.h"

namespace tavrix {

// Control ID of image i is kToolbarImageIdBase + i; the images are children of picBar.
inline constexpr int kToolbarImageIdBase = 28160;

// Makes the images on picBar (background = the strip's colour, which a flat
// frame is drawn in). Clicks post WM_COMMAND to commandTarget. False when
// the images cannot be made. core must outlive the strip.
bool CreateToolbar(Core& core, HWND picBar, HWND commandTarget, COLORREF background);

// Clear_Bar: flattens every framed image but `exclude` (-1 = all). Nothing
// happens when picBar holds no toolbar.
void ClearToolbar(HWND picBar, int exclude);

// The look of image i as FrameStyle's number (0 raised, 1 sunken, 3 flat);
// -1 when picBar holds no such image.
int ToolbarImageLook(HWND picBar, int image);

}  // namespace tavrix
