/*
 * Models the password dialog's states without its window: each handler returns a SetPasswordStep
 * for the window to carry out and updates view_, which the window reads for enabling and captions.
 * Activate sets up the boxes once. Typing in the old box enables the new boxes, typing in the new
 * box enables OK, and leaving the old box checks it. Ok validates the entries and either stores
 * the account password or sets the program password. In account mode the length and old-password
 * checks are skipped.
 */
#include "mainwin/set_password_model.h"

#include <utility>

#include "core/password_file.h"
#include "mainwin/main_window_rules.h"

namespace tavrix {
namespace {

// True for an empty text too, since find_first_not_of then gives npos; only spaces count as blank,
// not tabs.
bool BlankOnly(std::string_view text) { return text.find_first_not_of(' ') == std::string_view::npos; }

PromptRequest Message(std::string text, std::string title, PromptIcon icon = PromptIcon::None) {
    PromptRequest r;
    r.text = std::move(text);
    r.title = std::move(title);
    r.icon = icon;
    return r;
}

}  // namespace

SetPasswordModel::SetPasswordModel(Core& core, std::optional<std::string> accountUser)
    : core_(core), accountUser_(std::move(accountUser)), account_(accountUser_.has_value()) {
    // The old box doubles as the heading in account mode, so it is hidden rather than typed in.
    if (account_) view_.oldShown = false;
}

bool SetPasswordModel::PasswordExists() const { return ProgramPasswordSet(core_); }

SetPasswordStep SetPasswordModel::Activate() {
    SetPasswordStep step;
    if (account_) {
        view_.oldCaption = "Enter Password for " + *accountUser_;
        view_.newCaption = "Password";
        view_.retypeCaption = "Re-Type";
        view_.oldEnabled = true;
        view_.newEnabled = true;
        view_.okEnabled = true;
        step.focus = PasswordFocus::New;
        return step;
    }
    // With a password set, the new boxes stay disabled until an old one is typed; old and OK keep
    // their default enabled state.
    if (PasswordExists()) {
        view_.newEnabled = false;
        step.emptyNew = true;
        step.focus = PasswordFocus::Old;
    } else {
        view_.oldEnabled = false;
        view_.newEnabled = true;
        view_.okEnabled = false;
        step.focus = PasswordFocus::New;
    }
    return step;
}

SetPasswordStep SetPasswordModel::OldChanged(std::string_view text) {
    SetPasswordStep step;
    view_.newEnabled = !BlankOnly(text);
    step.emptyNew = !view_.newEnabled;
    return step;
}

SetPasswordStep SetPasswordModel::Mismatch() {
    SetPasswordStep step;
    step.message = Message(std::string("That is not correct.") + "Try Again.  You did write it down, didn't you.",
                           "Change Password");
    view_.newEnabled = false;
    step.emptyNew = true;
    step.emptyOld = true;
    step.focus = PasswordFocus::Old;
    return step;
}

SetPasswordStep SetPasswordModel::OldLeft(std::string_view text) {
    // Nothing to check when Cancel caused the focus change or when no password exists and the old
    // box is disabled.
    if (account_ || cancelPressed_ || !view_.oldEnabled) return {};
    if (ProgramPasswordMatches(core_, text)) return {};
    return Mismatch();
}

void SetPasswordModel::NewChanged(std::string_view text) { view_.okEnabled = !BlankOnly(text); }

SetPasswordStep SetPasswordModel::Ok(std::string_view oldText, std::string_view newText, std::string_view retypeText) {
    SetPasswordStep step;
    if (!account_) {
        // The length is counted in bytes; "abcd" (4) is refused and "abcde" passes. This comes
        // before the old-password check, so a short entry is reported even when the old one is
        // wrong.
        if (newText.size() < kMinPasswordLength) {
            step.message = Message("Passwords must be 5 or more characters, please enter a longer password.",
                                   "Invalid Password");
            step.emptyNew = true;
            step.focus = PasswordFocus::New;
            return step;
        }
        if (PasswordExists() && !ProgramPasswordMatches(core_, oldText)) return Mismatch();
    }
    if (newText != retypeText) {
        step.message = Message(std::string("The retype value does not match the first value.") + "Try again.",
                               std::string(kApplicationTitle), PromptIcon::Critical);
        step.emptyNew = true;
        step.focus = PasswordFocus::New;
        return step;
    }
    if (account_) accountPassword_ = std::string(newText);
    else SetProgramPassword(core_, newText);
    step.close = true;
    return step;
}

}  // namespace tavrix
