/*
 * Checks, as a box is left, that its text holds no "|": text without one passes at once; otherwise
 * the leave-check's handler warns through the prompt service and restores check.EntryText().
 */
#include "editors/part_box_win32.h"

#include <string>

#include "core/event_table.h"
#include "core/prompt.h"
#include "editors/editor_frame_win32.h"
#include "mainwin/main_window_rules.h"

namespace tavrix {

bool KeepPartWhole(Core& core, HWND dialog, HWND box, win::LeaveCheck& check) {
    if (!HoldsPartSeparator(win::ControlText(box))) return true;
    return check.Run(dialog, box, [&] {
        if (core.svc.prompt)
            core.svc.prompt->Ask(PromptRequest{std::string(kPartSeparatorRefusal), std::string(kApplicationTitle),
                                               PromptButtons::Ok, PromptIcon::Exclamation, 0});
        // The text typed before the "|" is no value the user chose.
        win::SetControlText(box, check.EntryText());
        // The handler's false marks the text as refused to the leave-check.
        return false;
    });
}

}  // namespace tavrix
