#include "editors/part_box_win32.h"

#include <string>

#include "core/event_table.h"
#include "core/prompt.h"
#include "editors/editor_frame_win32.h"
#include "mainwin/main_window_rules.h"

namespace tavrix {

bool KeepPartWhole(Core& core, HWND dialog, HWND box, std::string_view accepted) {
    if (!HoldsPartSeparator(ControlText(box))) return true;
    if (core.svc.prompt)
        core.svc.prompt->Ask(PromptRequest{std::string(kPartSeparatorRefusal), std::string(kApplicationTitle),
                                           PromptButtons::Ok, PromptIcon::Exclamation, 0});
    SetControlText(box, accepted);
    ::PostMessageA(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(box), TRUE);
    return false;
}

}  // namespace tavrix
