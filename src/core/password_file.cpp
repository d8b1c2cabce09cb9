#include "core/password_file.h"

#include <new>
#include <vector>

#include "core/application_title.h"
#include "core/event_log.h"
#include "core/password_codec.h"
#include "core/password_hold_file.h"
#include "core/path_routines.h"

namespace tavrix {
namespace {

constexpr std::size_t kKeyLength = 21;

// The key's characters come from the punctuation block 0x23..0x2F, leaving
// out those that would turn '+' or '/' into a line break. Letters, digits and
// everything above them stay clear of CR and LF under such a key, and the
// words and the protected password are made of nothing else.
std::string BuildKey() {
    std::vector<char> usable;
    for (int c = 0x21; c <= 0x2F; ++c) {
        const int lf = c ^ 0x0A, cr = c ^ 0x0D;
        if (lf == '+' || lf == '/' || cr == '+' || cr == '/') continue;
        usable.push_back(char(c));
    }
    std::string key;
    for (std::size_t i = 0; i < kKeyLength; ++i) key += usable[(i * 4 + 1) % usable.size()];
    return key;
}

const std::string& Key() {
    static const std::string key = BuildKey();
    return key;
}

std::vector<std::string> SplitLines(const std::string& bytes) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\n', start);
        if (end == std::string::npos) end = bytes.size();
        std::size_t stop = end;
        if (stop > start && bytes[stop - 1] == '\r') --stop;
        lines.push_back(bytes.substr(start, stop - start));
        start = end + 1;
    }
    return lines;
}

ErrorInfo Fail(Core& core, ErrorInfo error) {
    core.gErrorMessage = FormatErrorText(error, "SavePasswordFile");
    WriteLog(core, kNoEvent, "[DT]" + core.gErrorMessage, kLogError);
    return error;
}

// "" or a single blank: no password has been set.
bool NoPassword(std::string_view slot) { return slot.empty() || slot == " "; }

// The program password as the file holds it. Older files hold it protected
// or plain; it is turned into the one-way form at once, so the plain password
// stays in memory no longer than the load, and the next save stores the hash.
void TakeStoredPassword(Core& core, const std::string& stored) {
    core.password.gPwdUnreadable.clear();
    if (IsPasswordHash(stored)) {
        core.password.gPwdOptions[1] = stored;
        return;
    }
    // Begun as a hash and not one this program wrote: damaged or planted,
    // and never its own text as a password.
    if (LooksLikePasswordHash(stored)) {
        core.password.gPwdUnreadable = stored;
        core.password.gPwdOptions[1] = stored;
        return;
    }
    if (!IsProtectedPassword(stored)) {
        SetProgramPassword(core, stored);
        return;
    }
    if (auto plain = RevealPassword(*core.svc.secrets, stored)) {
        SetProgramPassword(core, *plain);
    } else {
        core.password.gPwdUnreadable = stored;
        core.password.gPwdOptions[1] = stored;
    }
}

}  // namespace

std::string PasswordOptionsFile(const Core& core) { return core.gAppDir + "Marlek.pwd"; }
std::string PasswordResetMarker(const Core& core) { return core.gAppDir + "Marlek.pdf"; }

std::string KeyScramble(std::string_view text) {
    const std::string& key = Key();
    std::string out(text);
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = char(out[i] ^ key[i % kKeyLength]);
    return out;
}

bool IsWholePasswordFile(std::string_view bytes) {
    const std::string text(bytes);
    if (text.size() < 2 || text.substr(text.size() - 2) != "\r\n") return false;
    const std::vector<std::string> lines = SplitLines(text);
    if (lines.size() != std::size_t(kPwdOptionCount)) return false;
    const std::string onAtStart = KeyScramble(lines[0]);
    return SameTextNoCase(onAtStart, "True") || SameTextNoCase(onAtStart, "False");
}

std::array<std::string, kPwdOptionCount> DefaultPasswordOptions(const Core& core) {
    return {"False",   core.password.gDefaultPassword, "AlwFile", "AlwEdit", "AlwRun",
            "ShoData", "AlwSize",             "ShoIcon", "AlwExit", "16"};
}

namespace {

// A character whose scrambled form is a CR or an LF cannot be written back
// (it would end the line), so one that reached the file by an editor or a
// damaged copy is replaced when read: otherwise no later save could succeed.
std::string KeepableOption(std::string value) {
    const std::string& key = Key();
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char scrambled = char(value[i] ^ key[i % kKeyLength]);
        if (scrambled == '\r' || scrambled == '\n') value[i] = '?';
    }
    return value;
}

void ReadPasswordFile(Core& core) {
    FileSystem& fs = *core.svc.fs;
    const std::string marker = PasswordResetMarker(core);
    // A fresh installation has no options file yet: it starts as a reset
    // leaves it, not locked with no password that could be entered. Whoever
    // can delete the file can place the reset marker just as well.
    const bool neverWritten = !fs.Stamp(PasswordOptionsFile(core)).has_value();
    const bool reset = fs.AnyFileMatches(marker);
    if (reset || neverWritten) {
        core.password.gPwdFileUnreadable = false;
        core.password.gPwdUnreadable.clear();
        if (core.mode.isRunner) {
            // Only what lets the runner start; the main program's file stays as
            // it is, and so does the marker: the reset is the main program's,
            // and a runner started first must not take it away.
            core.password.gPwdOptions = {};
            core.password.gPwdOptions[0] = "False";
            core.password.gPwdOptions[2] = "AlwFile";
            core.password.gPwdOptions[8] = "AlwExit";
        } else {
            if (reset) {
                fs.Remove(marker);
                ClearPasswordHold(core);
            }
            core.password.gPwdOptions = DefaultPasswordOptions(core);
            SetProgramPassword(core, core.password.gDefaultPassword);
        }
        core.password.gPwdFileLoadBroken = false;
        return;
    }
    core.password.gPwdUnreadable.clear();
    core.password.gPwdOptions = {};
    std::string bytes;
    // An unreadable file leaves the empty options locked, and the load
    // flag keeps them from being saved over it.
    core.password.gPwdFileUnreadable = fs.ReadAll(PasswordOptionsFile(core), bytes).failed();
    if (core.password.gPwdFileUnreadable) return;
    const std::vector<std::string> lines = SplitLines(bytes);
    // A line the file lacks leaves the text of the last line read in use,
    // except the password's: copied into the options after it, it would be
    // written back without its protection.
    std::array<std::string, kPwdOptionCount> options{};
    std::string carried;
    for (std::size_t i = 0; i < kPwdOptionCount; ++i) {
        if (i < lines.size()) {
            options[i] = KeepableOption(KeyScramble(lines[i]));
            carried = i == 1 ? std::string() : options[i];
        } else {
            options[i] = carried;
        }
    }
    const std::string stored = std::move(options[1]);
    core.password.gPwdOptions = std::move(options);
    TakeStoredPassword(core, stored);
    core.password.gPwdFileLoadBroken = false;
}

}  // namespace

void LoadPasswordFile(Core& core) {
    // Stays set when the read fails or breaks off midway.
    core.password.gPwdFileLoadBroken = true;
    try {
        ReadPasswordFile(core);
    } catch (const std::bad_alloc&) {
        core.gErrorMessage = FormatErrorText(MakeError(kErrOutOfMemory), "LoadPasswordFile");
        WriteLog(core, kNoEvent, "[DT]" + core.gErrorMessage, kLogError);
    }
}

ErrorInfo SavePasswordFile(Core& core) {
    if (core.mode.isRunner) return {};
    if (core.password.gPwdFileLoadBroken)
        return Fail(core, MakeError(kErrPermissionDenied, "The password options were not saved because " +
                                                              PasswordOptionsFile(core) + " could not be read"));
    std::string stored;
    const std::string& password = core.password.gPwdOptions[1];
    if ((!core.password.gPwdUnreadable.empty() && password == core.password.gPwdUnreadable) || NoPassword(password) ||
        IsPasswordHash(password)) {
        stored = password;
    } else if (auto p = HashPassword(*core.svc.secrets, password)) {
        stored = *p;
    } else {
        // Not kept in a form that can be read back: the old file stays.
        return Fail(core, MakeError(kErrPermissionDenied, "The password could not be protected"));
    }
    std::string bytes;
    for (std::size_t i = 0; i < kPwdOptionCount; ++i) {
        const std::string line = KeyScramble(i == 1 ? stored : core.password.gPwdOptions[i]);
        if (line.find_first_of("\r\n") != std::string::npos)
            return Fail(core, MakeError(kErrInvalidCall, "A password option holds characters the file cannot keep"));
        bytes += line + "\r\n";
    }
    ErrorInfo error = core.svc.fs->WriteAtomically(PasswordOptionsFile(core), bytes);
    if (error.failed()) return Fail(core, error);
    return {};
}

void SetProgramPassword(Core& core, std::string_view plain) {
    std::optional<std::string> hash;
    if (!NoPassword(plain)) hash = HashPassword(*core.svc.secrets, plain);
    core.password.gPwdOptions[1] = hash ? *hash : std::string(plain);
}

bool ProgramPasswordSet(const Core& core) { return !NoPassword(core.password.gPwdOptions[1]); }

bool ProgramPasswordMatches(const Core& core, std::string_view typed) { return ProgramPasswordCheck(core).Matches(typed); }

ProgramPasswordCheck::ProgramPasswordCheck(const Core& core)
    : slot_(core.password.gPwdOptions[1]),
      unreadable_(!core.password.gPwdUnreadable.empty() && core.password.gPwdOptions[1] == core.password.gPwdUnreadable),
      protector_(core.svc.secrets) {}

bool ProgramPasswordCheck::slow() const { return !unreadable_ && IsPasswordHash(slot_); }

bool ProgramPasswordCheck::Matches(std::string_view typed) const {
    // A stored form this machine could not open is no password at all:
    // anyone who reads the file could type it.
    if (unreadable_) return false;
    if (IsPasswordHash(slot_)) return protector_ && HashMatches(*protector_, slot_, typed);
    // Held as typed only while the system could not derive the hash.
    return typed == slot_;
}

// Letter case aside, as every other option is read.
bool ProtectionOnAtStartup(const Core& core) { return !SameTextNoCase(core.password.gPwdOptions[0], "False"); }

bool LockHasNoWayOut(const Core& core) {
    if (!core.password.gLocked) return false;
    // A first line that is neither word is a damaged file; "False" is a
    // window locked by Secure after the start, with its password at hand.
    const std::string& onAtStart = core.password.gPwdOptions[0];
    const bool damaged = !SameTextNoCase(onAtStart, "True") && !SameTextNoCase(onAtStart, "False");
    return core.password.gPwdFileUnreadable || damaged || !core.password.gPwdUnreadable.empty();
}

std::string LockNoWayOutText(const Core& core) {
    const std::string title(kApplicationTitle);
    return "The password options in " + PasswordOptionsFile(core) + " are damaged or cannot be read, so " + title +
           " stays locked: no password can open it." + "\n\n" +
           "An administrator can reset the password options: create a file named Marlek.pdf in " + core.gAppDir +
           " and start " + title + " again. The protection is then off, with the installation's default password.";
}

std::string LockNoWayOutLogLine(const Core& core) {
    return "[DT]Password options cannot be read (" + PasswordOptionsFile(core) +
           "): locked; an administrator resets them with a file named Marlek.pdf in the program folder";
}

}  // namespace tavrix
