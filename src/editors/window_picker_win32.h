#pragma once
// frmTasks, "Window List": lists the desktop's window titles and writes the
// chosen one into the WorkEvent field that the request names.
#include <windows.h>

#include "core/core_state.h"
#include "editors/window_list.h"

namespace tavrix {

// Modal over owner (the calling editor), centred on it. True when Select
// was pressed.
bool ShowWindowPicker(Core& core, HWND owner, const WindowPickRequest& request);

}  // namespace tavrix
