#pragma once
// Notifications of runs, missed runs, errors, system and security events by
// the method NotifyMode names: mail (Simple MAPI), a phone call (Assisted
// Telephony), a line in a text file or a row on an HTML page uploaded by FTP;
// and the mail of the "Send Email (MAPI)" task. The mail and telephony
// libraries are reached through small interfaces, so the decisions run and
// are tested without them.
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/core_state.h"
#include "core/error_model.h"
#include "core/run_dispatcher.h"
#include "core/settings_file.h"
#include "engine/engine_status.h"
#include "engine/internet_transfers.h"

namespace tavrix {

using MailSession = std::uintptr_t;

struct MailAttachment {
    std::string pathName;
    std::string fileName;
};

// One message to one recipient, whose name the mail system resolves.
struct MailMessage {
    std::string subject;
    std::string noteText;
    std::string recipientName;
    std::optional<MailAttachment> attachment;
};

// Simple MAPI: 0 is success, any other value a MAPI error code (999 when the
// library or its entry points are missing).
class MailApi {
public:
    virtual ~MailApi() = default;
    virtual long Logon(const std::string& profile, const std::string& password, MailSession& session) = 0;
    virtual long SendMail(MailSession session, const MailMessage& message) = 0;
    virtual long Logoff(MailSession session) = 0;
};

// Assisted Telephony: 0 is success, a negative value an error.
class PhoneApi {
public:
    virtual ~PhoneApi() = default;
    virtual long RequestMakeCall(const std::string& number, const std::string& appName,
                                 const std::string& calledParty, const std::string& comment) = 0;
};

inline constexpr long kMapiNoLibrary = 999;
inline constexpr std::string_view kNotifyPageName = "qvnotify.html";

std::string MapiErrorText(long code);
// "Notify Err: " and the code's text.
std::string TapiErrorText(long code);

// The page text with one more notification: a new page when `existing` is
// empty (a missing or empty file), else the old page with the new rows before
// its last line. The subject and body are escaped: they carry window titles,
// file names and error texts from outside onto a published page.
std::string NotifyPageText(std::string_view existing, std::string_view subject, std::string_view body,
                           std::string_view generator, std::string_view date);
std::string EscapeHtmlText(std::string_view text);
// The line a notification appends to the text file.
std::string NotifyTextLine(std::string_view body);

struct NotificationServices {
    MailApi& mail;
    PhoneApi& phone;
    // The one internet session slot of the program, shared with the transfers.
    InternetServices& inet;
    EngineStatus& status;
    // "Tavrix Pro"; the runner's "Brastel Service".
    std::string programTitle;
    // WriteSetup, or the runner's reduced writer.
    std::function<ErrorInfo(Core&, int mode)> writeSetup;
};

// A notice asked for while a run is under way (or within another notice)
// waits behind it in a queue, so that no run is held by a notice; the tick
// sends the waiting ones once the runs are over. A test notice the user asked
// for goes at once.
class NotificationSender : public Notifier {
public:
    explicit NotificationSender(NotificationServices services) : s_(std::move(services)) {}
    // With the settings as they are now: as last saved or confirmed, never
    // what a dialog holds.
    void SendNotification(Core& core, std::string& method) override;
    void SendWaitingNotices(Core& core) override;
    void SendTestNotification(Core& core, const NotifySnapshot& values) override;
    // Every waiting notice now, runs or not (the program's end); with
    // `withCurrent`, gNotifySubject and gNotifyBody after them.
    void SendAllNow(Core& core, bool withCurrent);
    std::size_t WaitingCount() const { return waiting_.size(); }
    NotificationServices& services() { return s_; }

private:
    struct WaitingNotice {
        std::string subject;
        std::string body;
        std::string method;
        // A test's own values; every other notice goes with the settings as
        // they are when its turn comes.
        std::optional<NotifySnapshot> values;
    };
    void SendWaiting(Core& core, bool runsOrNot);
    void Send(Core& core, std::string& method, const NotifySnapshot& values);
    // The values are taken when the send begins: what the pumps inside it
    // let change cannot redirect it.
    void SendNow(Core& core, std::string& method, const NotifySnapshot& v);
    // A failure of the notice's own step: the program's error, and the send's.
    void Fail(Core& core, std::string text);
    void SendMail(Core& core, const NotifySnapshot& v);
    void CallPhone(Core& core, const NotifySnapshot& v);
    void WriteTextFile(Core& core, const NotifySnapshot& v);
    void UploadPage(Core& core, const NotifySnapshot& v);
    NotificationServices s_;
    // The failure the last notice left as the program's error; a later
    // notice that succeeds does not bring it back.
    std::string lastFailure_;
    std::deque<WaitingNotice> waiting_;
    int sending_ = 0;
    std::string sendingSubject_;
    std::string sendingBody_;
    std::string ownError_;
};

// The mail of an "Inet" event's "Send Email (MAPI)" task.
void SendEmailTask(Core& core, NotificationServices& services, int eventIndex);

}  // namespace tavrix
