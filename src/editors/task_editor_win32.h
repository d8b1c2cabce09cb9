#pragma once
// frmOther, "Task Properties": the property dialog of "Task" events.
#include <windows.h>

#include "core/core_state.h"
#include "editors/editor_frame_win32.h"

namespace tavrix {

// Shows the dialog modally for the event over the main window; true when OK
// wrote it back.
bool ShowTaskEditor(Core& core, HWND mainWindow, int eventIndex, const EditorHooks& hooks = {});

}  // namespace tavrix
