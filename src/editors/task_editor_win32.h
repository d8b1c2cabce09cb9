#pragma once
// frmOther, "Task Properties": the property dialog of "Task" events.
#include <windows.h>

#include <array>

#include "core/core_state.h"
#include "editors/editor_frame_win32.h"
#include "resource.h"

namespace tavrix {

// The option buttons of the four task kinds, in the order of TaskKind.
inline constexpr std::array<int, 4> kTaskKindButtons = {IDC_TASK_KIND_EXIT, IDC_TASK_KIND_SEND_KEYS,
                                                        IDC_TASK_KIND_CONTROL_PANEL, IDC_TASK_KIND_FILE};

// Shows the dialog modally for the event over the main window; true when OK
// wrote it back.
bool ShowTaskEditor(Core& core, HWND mainWindow, int eventIndex, const EditorHooks& hooks = {});

}  // namespace tavrix
