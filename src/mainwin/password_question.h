#pragma once
// frmGetPwd without its window: three attempts within a time-out counted from
// the opening, the texts it shows, its log lines and the security notice.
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
    // One press of OK. Refused after the third failure: the caller stops the
    // timer and the inputs, waits a second and closes.
    Outcome Submit(const std::string& typed);
    // The time allowed has run out: the same ending as a refusal.
    void TimeUp();
    // Every way the dialog closes ends here, once: the security event in the
    // log and, when asked for, as a notice. The password is in neither.
    void Close();

    const std::string& message() const { return message_; }
    bool accepted() const { return accepted_; }
    // The entries that were not the password.
    int wrongEntries() const { return accepted_ ? attempts_ - 1 : attempts_; }
    bool finished() const { return finished_; }

private:
    Core& core_;
    Notifier& notifier_;
    std::string message_;
    int attempts_ = 0;
    bool accepted_ = false;
    bool finished_ = false;  // no further attempt is taken
    bool closed_ = false;
};

}  // namespace tavrix
