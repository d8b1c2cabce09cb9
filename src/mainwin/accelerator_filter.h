#pragma once
// Which accelerator a key press stands for. While a text box has the focus
// every key belongs to it: the list's keys (Del, Ctrl+C, Ctrl+V, Ctrl+X,
// Shift+Ins) edit text there, Ctrl+A selects it, and a command such as Save
// As or Run would take the typing out from under the user.
#include <optional>
#include <string_view>
#include <vector>

namespace tavrix {

struct AcceleratorKey {
    unsigned key = 0;  // virtual-key code
    bool shift = false;
    bool control = false;
    bool alt = false;
    int command = 0;
};

struct KeyPress {
    unsigned key = 0;
    bool shift = false;
    bool control = false;
    bool alt = false;
};

std::optional<int> MatchAccelerator(const std::vector<AcceleratorKey>& table, const KeyPress& press,
                                    bool textBoxFocused);

// Whether Alt and this character press the control with this caption: the
// letter after a single "&" ("&&" is a plain ampersand), in either case.
bool MatchesMnemonic(std::string_view caption, char typed);

}  // namespace tavrix
