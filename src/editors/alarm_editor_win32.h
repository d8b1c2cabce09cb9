#pragma once
// frmAlarm, "Alarm Properties": the property dialog of "Alarm" events.
#include <windows.h>

#include "core/core_state.h"
#include "editors/editor_frame_win32.h"

namespace tavrix {

// Shows the dialog modally for the event over the main window; true when OK
// wrote it back.
bool ShowAlarmEditor(Core& core, HWND mainWindow, int eventIndex, const EditorHooks& hooks = {});

}  // namespace tavrix
