#pragma once
// Which accelerator a key press stands for. The keys that edit the event list
// (Del, Ctrl+C, Ctrl+V, Ctrl+X, Shift+Ins) edit text as well, so while a text
// box has the focus they belong to the text box.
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

// A key a text box acts on itself: cut, copy, paste, delete.
bool IsTextEditingKey(const KeyPress& press);

std::optional<int> MatchAccelerator(const std::vector<AcceleratorKey>& table, const KeyPress& press,
                                    bool textBoxFocused);

// Whether Alt and this character press the control with this caption: the
// letter after a single "&" ("&&" is a plain ampersand), in either case.
bool MatchesMnemonic(std::string_view caption, char typed);

}  // namespace tavrix
