/*
 * Reads and writes the password options held in core_.password.gPwdOptions. Each box maps to one
 * slot and a pair of words, and slot 9 holds the time-out text. Clicks and the time-out list
 * change the slots at once, so Ok only has to write the whole set out through SavePasswordFile.
 */
#include "mainwin/password_options_model.h"

#include "core/password_file.h"

namespace tavrix {

bool PasswordOptionsModel::BoxChecked(int box) const {
    const PwdOptionBox& b = kPwdOptionBoxes.at(std::size_t(box));
    return core_.password.gPwdOptions[std::size_t(b.slot)] == b.checked;
}

int PasswordOptionsModel::LoadTimeout() {
    int index = 0;
    // The loop starts at 1 because index 0 is also the fallback: a slot holding "4" and a slot
    // holding nothing in the list both give 0, while "12" gives 2.
    for (std::size_t i = 1; i < kPwdTimeouts.size(); ++i)
        if (core_.password.gPwdOptions[9] == kPwdTimeouts[i]) index = int(i);
    TimeoutChosen(index);
    return index;
}

bool PasswordOptionsModel::BoxClicked(int box, bool checked, bool loading) {
    const PwdOptionBox& b = kPwdOptionBoxes.at(std::size_t(box));
    core_.password.gPwdOptions[std::size_t(b.slot)] = std::string(checked ? b.checked : b.unchecked);
    return box == kMakeInvisibleBox && checked && !loading;
}

bool PasswordOptionsModel::InvisibleAnswered(PromptAnswer answer) {
    if (answer == PromptAnswer::Yes) return false;
    // This call has checked and loading both false, so it never asks the question again; it only
    // stores the unchecked word back into the slot.
    BoxClicked(kMakeInvisibleBox, false, false);
    return true;
}

void PasswordOptionsModel::TimeoutChosen(int index) {
    if (index >= 0 && index < int(kPwdTimeouts.size())) core_.password.gPwdOptions[9] = std::string(kPwdTimeouts[std::size_t(index)]);
}

ErrorInfo PasswordOptionsModel::Ok() { return SavePasswordFile(core_); }

PromptRequest MakeInvisibleQuestion() {
    PromptRequest r;
    r.text = std::string("Are you sure you want to use this?") + "\r\r" +
             "Make Invisible will make the program inaccesible to EVERYONE" + "\r" +
             "and is only recommended for extreme 'set and leave' security" + "\r" +
             "situations where access to the program is no longer required.";
    r.title = "Security warning";
    r.buttons = PromptButtons::YesNo;
    r.icon = PromptIcon::Exclamation;
    r.defaultButton = 1;
    return r;
}

}  // namespace tavrix
