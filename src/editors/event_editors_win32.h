#pragma once
// The property dialogs as the main window's Event > Properties opens them.
#include "core/core_state.h"
#include "editors/program_editor_win32.h"
#include "mainwin/list_commands_win32.h"

namespace tavrix {

// The editors for ListCommandsOptions::editors. Each opens over this
// thread's main window; kinds whose dialog is not built yet open nothing.
// The keystroke box and the mail text open frmKeyEdit, the key reference
// frmKeyRef, unless hooks say otherwise.
EventEditors MakeEventEditors(Core& core, ProgramEditorHooks hooks = {});

}  // namespace tavrix
