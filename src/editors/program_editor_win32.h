#pragma once
// frmEdit, "Event Properties": the property dialog of "Event" events.
#include <windows.h>

#include <functional>
#include <optional>
#include <string>

#include "core/core_state.h"
#include "core/prompt.h"
#include "editors/editor_frame_win32.h"

namespace tavrix {

using ProgramEditorHooks = EditorHooks;

// Shows the dialog modally for the event over the main window; true when OK
// wrote it back.
bool ShowProgramEditor(Core& core, HWND mainWindow, int eventIndex, const ProgramEditorHooks& hooks = {});

}  // namespace tavrix
