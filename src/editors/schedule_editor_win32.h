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
    IDC_SCHEDULE_MODE = 4300,
    IDC_SCHEDULE_MODE_CAPTION,  // "Schedule mode"
    IDC_SCHEDULE_DAY_CAPTION,   // "Days" and the like
    IDC_SCHEDULE_SUNDAY,        // the day boxes, "Sun" to "Sat"
    IDC_SCHEDULE_MONDAY,
    IDC_SCHEDULE_TUESDAY,
    IDC_SCHEDULE_WEDNESDAY,
    IDC_SCHEDULE_THURSDAY,
    IDC_SCHEDULE_FRIDAY,
    IDC_SCHEDULE_SATURDAY,
    IDC_SCHEDULE_DAY_OF_MONTH,
    IDC_SCHEDULE_DAY_OF_MONTH_CAPTION,
    IDC_SCHEDULE_WEEK_OF_MONTH,
    IDC_SCHEDULE_WEEKDAY,
    IDC_SCHEDULE_DATE,
    IDC_SCHEDULE_WINDOW,
    IDC_SCHEDULE_FILE,
    IDC_SCHEDULE_TIME_CAPTION,  // "Time to run"
    IDC_SCHEDULE_HOUR,
    IDC_SCHEDULE_MINUTE,
    IDC_SCHEDULE_SECOND,
    IDC_SCHEDULE_TERMINATE_CAPTION,
    IDC_SCHEDULE_TERMINATE,
    IDC_SCHEDULE_TERMINATE_MINUTES,
    IDC_SCHEDULE_REPEAT,
    IDC_SCHEDULE_REPEAT_COUNT,
    IDC_SCHEDULE_REPEAT_TIMES,
    IDC_SCHEDULE_STEP_CAPTION,  // step or interval caption
    IDC_SCHEDULE_STEP,
    IDC_SCHEDULE_STEP_UNIT,
    IDC_SCHEDULE_EXCLUDE,
    IDC_SCHEDULE_DIVIDER,
    IDC_SCHEDULE_EXCLUDED_HEADING,
    IDC_SCHEDULE_EXCLUDED_DATES,
    IDC_SCHEDULE_EXCLUDED_ADD,  // "Add"
    IDC_SCHEDULE_EXCLUDED_DELETE,
    IDC_SCHEDULE_EXCLUDED_LOAD,
    IDC_SCHEDULE_EXCLUDED_SAVE,
};

// The day boxes by weekday, Sunday first.
inline constexpr int kScheduleDayBoxes[] = {IDC_SCHEDULE_SUNDAY,   IDC_SCHEDULE_MONDAY, IDC_SCHEDULE_TUESDAY,
                                            IDC_SCHEDULE_WEDNESDAY, IDC_SCHEDULE_THURSDAY, IDC_SCHEDULE_FRIDAY,
                                            IDC_SCHEDULE_SATURDAY};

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
