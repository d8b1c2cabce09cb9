#pragma once
// A stored password never goes into a box: the box shows a stand-in that
// means "unchanged", and leaving it so keeps the stored form. While the
// window is locked, anyone at the keyboard may use the dialogs that hold such
// a password; pointed at another address, server or user, the stored
// password would go to whoever is there. So a locked window sends it only to
// where it was stored for, unless it is typed again.
#include <string>
#include <string_view>

#include "core/prompt.h"

namespace tavrix {

// Shown in place of a stored password; the box masks it like any other text.
inline constexpr std::string_view kStoredSecretStandIn = "********";

// What a box that holds a password shows for the stored value.
inline std::string SecretBoxText(const std::string& stored) {
    return stored.empty() ? std::string() : std::string(kStoredSecretStandIn);
}

struct StoredSecretUse {
    bool locked = false;         // the main window is locked now
    bool stored = false;         // a stored password would be used
    bool retyped = false;        // the password was typed in this opening
    bool targetChanged = false;  // the address, server or user differs from the stored one
};

// The stored password may not be sent (Test) or kept for the changed target (OK).
inline bool StoredSecretMustBeRetyped(const StoredSecretUse& use) {
    return use.locked && use.stored && !use.retyped && use.targetChanged;
}

// Said when it must be.
inline constexpr std::string_view kRetypeStoredSecretText =
    "Please type the password again.  While the program is locked, a stored password is used only with the "
    "address, server and user it was stored for.";

inline void TellStoredSecretMustBeRetyped(Prompt* prompt, std::string_view title) {
    if (prompt)
        prompt->Ask(PromptRequest{std::string(kRetypeStoredSecretText), std::string(title), PromptButtons::Ok,
                                  PromptIcon::Exclamation, 0});
}

}  // namespace tavrix
