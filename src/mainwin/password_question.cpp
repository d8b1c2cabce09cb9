/*
 * Runs one password prompt as a small state machine over message_, attempts_ and the finished_,
 * accepted_, logged_ and closed_ flags. Open logs the attempt and returns the time-out. Entries
 * are scored by Submit, or by Checking followed by Judge, against the shared PasswordGate. TimeUp
 * and Close end the question, and LogEnd writes the granted or denied line once, whichever ending
 * comes first. The gate's hold state is saved after every refusal, and after an acceptance only
 * when the gate's lasting state changed.
 */
#include "mainwin/password_question.h"

#include <cerrno>
#include <cstdlib>

#include "core/event_log.h"
#include "core/password_file.h"
#include "core/password_gate.h"
#include "core/password_hold_file.h"

namespace tavrix {

int PasswordTimeoutMs(const std::string& slot9) {
    errno = 0;
    char* end = nullptr;
    const double seconds = std::strtod(slot9.c_str(), &end);
    // The check rejects input where no characters were read, a range error, and values that are
    // not positive, NaN included; "abc" gives 8000 and "2.5" gives 2500.
    if (end == slot9.c_str() || errno != 0 || !(seconds > 0)) return kDefaultPasswordTimeoutMs;
    // Beyond a day a time-out means nothing; the clamp keeps the product in range.
    return seconds >= 86400 ? 86400 * 1000 : int(seconds * 1000);
}

int PasswordQuestion::Open() {
    message_ = core_.settings.PwdMessage1;
    accepted_ = false;
    const LocalDateTime now = core_.svc.clock->Now();
    WriteLog(core_, -1,
             std::string_view("Password attempt on : " + core_.svc.format->ShortDate(now) + " at " +
                              core_.svc.format->TimeText(now)),
             kLogInfo);
    return PasswordTimeoutMs(core_.password.gPwdOptions[9]);
}

PasswordQuestion::Outcome PasswordQuestion::Submit(const std::string& typed) {
    // A finished question answers every later entry with its final outcome, without counting or
    // checking it.
    if (finished_) return accepted_ ? Outcome::Accepted : Outcome::Refused;
    // Entries of four characters or fewer skip the password check and are judged as a wrong entry.
    return Judge(MayMatch(typed) && ProgramPasswordMatches(core_, typed));
}

void PasswordQuestion::Checking() { message_ = "Checking the password..."; }

PasswordQuestion::Outcome PasswordQuestion::Judge(bool matched) {
    if (finished_) return accepted_ ? Outcome::Accepted : Outcome::Refused;
    ++attempts_;
    PasswordGate& gate = core_.password.passwordGate;
    const std::uint64_t now = core_.svc.clock->TickMs();
    if (matched) {
        accepted_ = true;
        finished_ = true;
        // The lasting state is compared before and after Accepted, so the hold file is written
        // only when the acceptance changed it.
        const PasswordGate::Lasting before = gate.Keep(now);
        gate.Accepted();
        if (gate.Keep(now) != before) SavePasswordHold(core_);
        return Outcome::Accepted;
    }
    // Counted and on disk before the entry's answer shows.
    const std::uint64_t hold = gate.Refused(now);
    SavePasswordHold(core_);
    if (hold) WriteLog(core_, kNoEvent, PasswordHoldLogLine(hold), kLogInfo);
    // A hold ends the question at once, even before the third attempt.
    if (!hold && attempts_ < kPasswordAttempts) {
        message_ = core_.settings.PwdMessage2;
        return Outcome::TryAgain;
    }
    message_ = " Three strikes...   YOU'RE OUT!";
    finished_ = true;
    LogEnd();
    return Outcome::Refused;
}

void PasswordQuestion::TimeUp() {
    if (finished_) return;
    message_ = "The time allowed to enter the password has expired!";
    finished_ = true;
    LogEnd();
}

// As soon as the outcome is known, not when the dialog goes a second later.
void PasswordQuestion::LogEnd() {
    if (logged_) return;
    logged_ = true;
    const std::string text = std::string("Security event, access ") + (accepted_ ? "granted" : "denied");
    WriteLog(core_, -1, std::string_view("[DT]" + text), kLogInfo);
    WriteLog(core_, -1, std::string_view(), kLogInfo);
}

void PasswordQuestion::Close() {
    if (closed_) return;
    closed_ = true;
    finished_ = true;
    LogEnd();
    const Settings& s = core_.settings;
    // The notice is sent only when NotifyMode is set and the fourth flag character is '1'; a flag
    // string shorter than four characters sends nothing.
    if (s.NotifyMode.empty() || s.NotifyFlags.size() < 4 || s.NotifyFlags[3] != '1') return;
    core_.notice.gNotifySubject = "QV Notify: Password Attempt";
    core_.notice.gNotifyBody = std::string("Security event, access ") + (accepted_ ? "granted" : "denied");
    std::string method;
    notifier_.SendNotification(core_, method);
}

}  // namespace tavrix
