#pragma once
// The password options (Marlek.pwd): ten lines, each passed through
// KeyScramble, the program password on line 2 in its one-way form (older
// files: protected or plain, read and rewritten as the hash at the next save).
// A reset marker (Marlek.pdf) found at start-up is consumed and resets the
// options.
#include <array>
#include <string>
#include <string_view>

#include "core/core_state.h"
#include "core/error_model.h"

namespace tavrix {

inline constexpr int kPwdOptionCount = 10;

std::string PasswordOptionsFile(const Core& core);
std::string PasswordResetMarker(const Core& core);

// XOR with a 21-character key; applied twice it gives the text back. No
// scrambled line of what the program stores can hold a CR or LF.
std::string KeyScramble(std::string_view text);
// The bytes are a password-options file as a save writes one: its lines,
// whole, the first of them "True" or "False".
bool IsWholePasswordFile(std::string_view bytes);

// The options a reset gives the main program; the password is the
// installation's (gDefaultPassword).
std::array<std::string, kPwdOptionCount> DefaultPasswordOptions(const Core& core);

// Fills gPwdOptions from a reset or from the file. A missing or unreadable file
// gives ten empty options; each line a short file lacks repeats the last line
// it has, but never the password line.
void LoadPasswordFile(Core& core);

// Writes gPwdOptions (main program only; the runner never writes the file).
// The password is stored as its one-way form; when the system cannot derive
// it, nothing is written. On failure the old file stays, and the error is in
// gErrorMessage and the log.
ErrorInfo SavePasswordFile(Core& core);

// Slot 1 := the one-way form of `plain`, so the password itself is never
// kept; "" and a single blank (no password) stay as they are. Where the
// system cannot derive the hash the text is kept as it is, and the next save
// fails rather than write it so.
void SetProgramPassword(Core& core, std::string_view plain);

// A program password has been set (slot 1 is neither "" nor a single blank).
bool ProgramPasswordSet(const Core& core);

// True when `typed` is the program password (exact, letter case counts).
bool ProgramPasswordMatches(const Core& core, std::string_view typed);

// The program password as one entry is checked against, copied where the
// options live so that the slow comparison of a hash can run on another
// thread (the protector's derivation keeps no state between calls).
class ProgramPasswordCheck {
public:
    explicit ProgramPasswordCheck(const Core& core);
    // The comparison takes a hash's rounds, not a moment.
    bool slow() const;
    bool Matches(std::string_view typed) const;

private:
    std::string slot_;
    bool unreadable_ = false;
    SecretProtector* protector_ = nullptr;
};

// gLocked as start-up sets it: off only when option 0 is "False", letter case aside.
bool ProtectionOnAtStartup(const Core& core);

// Locked with options no password can open: the file exists but could not be
// read, reads as empty or damaged, or holds a password this machine cannot
// unprotect. The lock stays (a damaged file must not open the program), but
// asking for a password would be a loop with no way out.
bool LockHasNoWayOut(const Core& core);

// What the user is told once about such a lock, in a message and the log:
// the options cannot be read, and how an administrator resets them.
std::string LockNoWayOutText(const Core& core);
std::string LockNoWayOutLogLine(const Core& core);

}  // namespace tavrix
