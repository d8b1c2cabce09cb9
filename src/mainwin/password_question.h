#pragma once
// frmGetPwd without its window: three attempts within a time-out counted from
// the opening, the texts it shows, its log lines and the security notice.
// Every wrong entry is counted, and the count written, the moment it is
// refused: a question closed or a process ended after it has spent it.
#include <string>

#include "core/core_state.h"
#include "core/run_dispatcher.h"

namespace tavrix {

inline constexpr int kPasswordAttempts = 3;
inline constexpr int kDefaultPasswordTimeoutMs = 8000;

// Slot 9 in milliseconds; an empty, unreadable, zero or negative slot gives
// eight seconds (a time-out of none would close the dialog at once).
int PasswordTimeoutMs(const std::string& slot9);

class PasswordQuestion {
public:
    enum class Outcome { TryAgain, Accepted, Refused };

    PasswordQuestion(Core& core, Notifier& notifier) : core_(core), notifier_(notifier) {}

    // Logs the attempt; the message is PwdMessage1. Returns the time-out.
    int Open();
    // One press of OK, checked at once. Refused after the third failure, or
    // when the wrong entry begins a hold: the caller stops the timer and the
    // inputs, waits a second and closes.
    Outcome Submit(const std::string& typed);
    // The same in two steps, for a window that checks on another thread: an
    // entry that can be the password (a short one never is) is checked with
    // ProgramPasswordCheck while the message says so, and then judged.
    static bool MayMatch(const std::string& typed) { return typed.size() > 4; }
    void Checking();
    Outcome Judge(bool matched);
    // The time allowed has run out: the same ending as a refusal.
    void TimeUp();
    // Every way the dialog closes ends here, once: the security event in the
    // log (already there when a refusal or the time-out ended the question)
    // and, when asked for, as a notice. The password is in neither.
    void Close();

    const std::string& message() const { return message_; }
    bool accepted() const { return accepted_; }
    bool finished() const { return finished_; }

private:
    Core& core_;
    Notifier& notifier_;
    std::string message_;
    int attempts_ = 0;
    bool accepted_ = false;
    bool finished_ = false;  // no further attempt is taken
    bool logged_ = false;
    bool closed_ = false;
    void LogEnd();
};

}  // namespace tavrix
