#pragma once
// frmTime, "<kind> Schedule": the schedule dialog of an event of any kind.
#include <windows.h>

#include <functional>
#include <optional>
#include <string>

#include "core/core_state.h"
#include "core/prompt.h"
#include "editors/editor_frame_win32.h"

namespace tavrix {

// Control IDs, named after the controls they stand for.
enum ScheduleEditorId : int {
    IDC_TIME_COMBO9 = 4300,  // mode
    IDC_TIME_PANEL3D20,      // "Schedule mode"
    IDC_TIME_PANEL3D5,       // day caption
    IDC_TIME_CKDAY0,         // .. IDC_TIME_CKDAY0 + 6
    IDC_TIME_COMBO1_0 = IDC_TIME_CKDAY0 + 7,
    IDC_TIME_LBLDAYOFMONTH,
    IDC_TIME_COMBO1_1,
    IDC_TIME_COMBO5,
    IDC_TIME_TEXT7_0,
    IDC_TIME_TEXT7_1,
    IDC_TIME_TEXT7_2,
    IDC_TIME_PANEL3D18,  // "Time to run"
    IDC_TIME_COMBO2,
    IDC_TIME_COMBO3,
    IDC_TIME_COMBO8,
    IDC_TIME_LBLTERMINATE,
    IDC_TIME_TEXT4,
    IDC_TIME_LBLMINUTES,
    IDC_TIME_CHECK3D2,
    IDC_TIME_TEXT8,
    IDC_TIME_LBLTIMES,
    IDC_TIME_PANEL3D23,  // step or interval caption
    IDC_TIME_TEXT9,
    IDC_TIME_COMBO10,
    IDC_TIME_CMDEXCLUDE,
    IDC_TIME_VLINE,
    IDC_TIME_LBLEXCLUDED,
    IDC_TIME_LIST1,
    IDC_TIME_CMDADD0,  // "Add", then "Del", "Load", "Save"
};

// The dialogs frmTime opens in turn; an empty one falls back to the system's.
struct ScheduleEditorHooks : EditorHooks {
    // The input box of "Add": the answer, "" on Cancel.
    std::function<std::string(HWND owner, const std::string& prompt, const std::string& title,
                              const std::string& defaultAnswer)>
        askInput;
};

// Shows the dialog modally for the event over the main window, with the
// caption the caller names; true when OK wrote it back.
bool ShowScheduleEditor(Core& core, HWND mainWindow, int eventIndex, const std::string& caption,
                        const ScheduleEditorHooks& hooks = {});

}  // namespace tavrix
