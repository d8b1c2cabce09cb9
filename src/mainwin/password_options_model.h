#pragma once
// frmPwdOpt without its window: eight boxes, each storing its word into its
// slot at the click, the time-out list, and the question before the window
// is made invisible.
#include <array>
#include <string_view>

#include "core/core_state.h"
#include "core/error_model.h"
#include "core/prompt.h"

namespace tavrix {

struct PwdOptionBox {
    int slot;
    std::string_view caption;
    std::string_view checked;
    std::string_view unchecked;
};

// Check1(0..7), in their order.
inline constexpr std::array<PwdOptionBox, 8> kPwdOptionBoxes{{
    {2, " Disable all file commands", "DisFile", "AlwFile"},
    {3, " Disable all edit commands", "DisEdit", "AlwEdit"},
    {4, " Disable run (now) event", "DisRun", "AlwRun"},
    {5, " Hide the event list", "HidData", "ShoData"},
    {6, " Stay minimized", "DisSize", "AlwSize"},
    {7, " Make invisible", "HidIcon", "ShoIcon"},
    {0, " Enable protection on Startup", "True", "False"},
    {8, " Disable exit", "DisExit", "AlwExit"},
}};
inline constexpr int kMakeInvisibleBox = 5;
inline constexpr std::array<std::string_view, 4> kPwdTimeouts{"4", "8", "12", "16"};

class PasswordOptionsModel {
public:
    explicit PasswordOptionsModel(Core& core) : core_(core) {}

    // Checked exactly when the slot holds the checked word; any other text
    // shows unchecked and stays in the slot until the box is clicked.
    bool BoxChecked(int box) const;
    // The time-out entry the list opens on; slot 9 takes its text, so a slot
    // outside the list becomes "4".
    int LoadTimeout();
    // A click stores the box's word at once. True when the question before
    // the window is made invisible must be asked (never while loading).
    bool BoxClicked(int box, bool checked, bool loading);
    // The answer to that question; anything but Yes takes the box back
    // (true: uncheck it).
    bool InvisibleAnswered(PromptAnswer answer);
    void TimeoutChosen(int index);
    // OK: the password options file is written.
    ErrorInfo Ok();

private:
    Core& core_;
};

PromptRequest MakeInvisibleQuestion();

}  // namespace tavrix
