#pragma once
// frmBackup, "Backup Properties": the property dialog of "Backup" events, with
// the live preview of the source folder; and frmEx, "Excluded Files", which
// edits its exclude masks.
#include <windows.h>

#include "core/core_state.h"
#include "editors/editor_frame_win32.h"

namespace tavrix {

// Shows the dialog modally for the event over the main window; true when OK
// wrote it back.
bool ShowBackupEditor(Core& core, HWND mainWindow, int eventIndex, const EditorHooks& hooks = {});

// frmEx over its owner on WorkEvent's fldExcludeList, which it rewrites
// however it is closed.
void ShowExcludeList(Core& core, HWND owner);

}  // namespace tavrix
