#pragma once
// The boxes whose text becomes one part of a "|"-joined field and whose valid
// values never hold a "|" (file names, masks, folders, machine and user
// names): a "|" there is refused where it was typed.
#include <windows.h>

#include "core/core_state.h"
#include "win/leave_check_win32.h"

namespace tavrix {

// When the box's text holds a "|": says why, puts back the text the box held
// as the user entered it and returns the focus to the box, and gives false.
// True when the text is accepted.
bool KeepPartWhole(Core& core, HWND dialog, HWND box, win::LeaveCheck& check);

}  // namespace tavrix
