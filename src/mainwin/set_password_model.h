#pragma once
// frmSetPwd without its window: a new program password (old, new, retype), or
// in account mode the password of the account a program event runs under.
#include <optional>
#include <string>
#include <string_view>

#include "core/core_state.h"
#include "core/prompt.h"

namespace tavrix {

inline constexpr std::size_t kMinPasswordLength = 5;
inline constexpr int kPasswordBoxLimit = 25;

// What the dialog shows; the boxes a state empties are named by the flags.
struct SetPasswordView {
    bool oldShown = true;      // txtPwdOld (hidden in account mode)
    bool oldEnabled = true;    // txtPwdOld and its label
    bool newEnabled = true;    // txtPwdNew, txtPwdRetype and their labels
    bool okEnabled = true;
    std::string oldCaption = "Old Password :";
    std::string newCaption = "New Password :";
    std::string retypeCaption = "Retype Password :";
};

enum class PasswordFocus { Old, New };

// What a step asks of the window: a message first, then boxes emptied and
// the focus moved; close ends the dialog.
struct SetPasswordStep {
    std::optional<PromptRequest> message;
    bool emptyOld = false;
    bool emptyNew = false;  // the new and the retype box
    std::optional<PasswordFocus> focus;
    bool close = false;
};

class SetPasswordModel {
public:
    // With an account user the dialog asks for that account's password;
    // without one it changes the program password.
    explicit SetPasswordModel(Core& core, std::optional<std::string> accountUser = std::nullopt);

    bool accountMode() const { return account_; }
    const SetPasswordView& view() const { return view_; }

    // The first activation: the boxes' states and where the focus goes. In
    // account mode the user's name goes into the heading.
    SetPasswordStep Activate();
    SetPasswordStep OldChanged(std::string_view text);
    // The focus leaves the old box: a wrong old password is refused, unless
    // the way out is Cancel.
    SetPasswordStep OldLeft(std::string_view text);
    void CancelPressed() { cancelPressed_ = true; }
    void NewChanged(std::string_view text);
    SetPasswordStep Ok(std::string_view oldText, std::string_view newText, std::string_view retypeText);
    // Account mode: the password an OK took; nothing until then (Cancel).
    const std::optional<std::string>& accountPassword() const { return accountPassword_; }

private:
    bool PasswordExists() const;
    SetPasswordStep Mismatch();

    Core& core_;
    std::optional<std::string> accountUser_;
    std::optional<std::string> accountPassword_;
    bool account_;
    bool cancelPressed_ = false;
    SetPasswordView view_;
};

}  // namespace tavrix
