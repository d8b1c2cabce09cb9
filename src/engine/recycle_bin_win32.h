#pragma once
// The shell's recycle bin behind the keystroke file command {TRASH file}.
#include "engine/keystroke_list.h"

namespace tavrix::win {

class ShellRecycleBin : public RecycleBin {
public:
    // Silently, without asking: the engine runs unattended.
    ErrorInfo Recycle(const std::string& path) override;
};

}  // namespace tavrix::win
