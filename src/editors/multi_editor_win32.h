#pragma once
// frmMacro, "Multi-List Properties": the property dialog of "Multi" events,
// and frmEList, "Add to Event List", the chooser its Add and Delay open.
#include <windows.h>

#include <optional>
#include <string>

#include "core/core_state.h"
#include "editors/editor_frame_win32.h"

namespace tavrix {

// Shows the dialog modally for the event over the main window; true when OK
// wrote it back.
bool ShowMultiEditor(Core& core, HWND mainWindow, int eventIndex, const EditorHooks& hooks = {});

// What frmEList gave back: nothing when cancelled.
struct StepChoice {
    std::optional<int> event;         // event mode: the chosen event's index
    std::optional<std::string> delay;  // delay mode: "D05M"
};
// Shows the chooser modally over owner, beside the Multi editor's window
// rectangle editor (screen pixels).
StepChoice ShowEventChooser(Core& core, HWND owner, bool delayMode, const RECT& editor);

}  // namespace tavrix
