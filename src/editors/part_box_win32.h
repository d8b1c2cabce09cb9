#pragma once
// The boxes whose text becomes one part of a "|"-joined field and whose valid
// values never hold a "|" (file names, masks, folders, machine and user
// names): a "|" there is refused where it was typed.
#include <windows.h>

#include <string_view>

#include "core/core_state.h"

namespace tavrix {

// When the box's text holds a "|": says why, puts the last accepted text back
// and returns the focus to the box, and gives false. True when the text is
// accepted.
bool KeepPartWhole(Core& core, HWND dialog, HWND box, std::string_view accepted);

}  // namespace tavrix
