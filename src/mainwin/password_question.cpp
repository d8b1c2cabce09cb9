#include "mainwin/password_question.h"

#include <cerrno>
#include <cstdlib>

#include "core/event_log.h"
#include "core/password_file.h"

namespace tavrix {

int PasswordTimeoutMs(const std::string& slot9) {
    errno = 0;
    char* end = nullptr;
    const double seconds = std::strtod(slot9.c_str(), &end);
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
    return PasswordTimeoutMs(core_.gPwdOptions[9]);
}

PasswordQuestion::Outcome PasswordQuestion::Submit(const std::string& typed) {
    if (finished_) return accepted_ ? Outcome::Accepted : Outcome::Refused;
    ++attempts_;
    // A short password can never be entered, even where the options hold one.
    if (typed.size() > 4 && ProgramPasswordMatches(core_, typed)) {
        accepted_ = true;
        finished_ = true;
        return Outcome::Accepted;
    }
    if (attempts_ < kPasswordAttempts) {
        message_ = core_.settings.PwdMessage2;
        return Outcome::TryAgain;
    }
    message_ = " Three strikes...   YOU'RE OUT!";
    finished_ = true;
    return Outcome::Refused;
}

void PasswordQuestion::TimeUp() {
    if (finished_) return;
    message_ = "The time allowed to enter the password has expired!";
    finished_ = true;
}

void PasswordQuestion::Close() {
    if (closed_) return;
    closed_ = true;
    finished_ = true;
    const std::string text = std::string("Security event, access ") + (accepted_ ? "granted" : "denied");
    WriteLog(core_, -1, std::string_view("[DT]" + text), kLogInfo);
    WriteLog(core_, -1, std::string_view(), kLogInfo);
    const Settings& s = core_.settings;
    if (s.NotifyMode.empty() || s.NotifyFlags.size() < 4 || s.NotifyFlags[3] != '1') return;
    core_.gNotifySubject = "QV Notify: Password Attempt";
    core_.gNotifyBody = text;
    std::string method;
    notifier_.SendNotification(core_, method);
}

}  // namespace tavrix
