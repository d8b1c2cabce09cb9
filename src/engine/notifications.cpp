/*
 * Sends notices by mail, phone call, a line appended to a text file or an HTML page uploaded over
 * FTP, and sends the mail of email task events. NotificationSender::Send either sends at once
 * through SendNow or queues the notice in waiting_ when a send is under way or notices must wait,
 * and SendWaiting later drains that queue in order. SendNow counts itself in sending_, resolves
 * the method from the snapshot, dispatches to one sender that reports failure through Fail, then
 * logs and puts back the caller's error. UploadPage rebuilds the local page with NotifyPageText,
 * saves it, then writes it to the server in 100-byte blocks. SendEmailTask serves event steps,
 * reading the event's own internet settings.
 */
#include "engine/notifications.h"

#include <algorithm>
#include <charconv>
#include <utility>
#include <vector>

#include "core/event_log.h"
#include "core/own_files.h"
#include "core/path_routines.h"
#include "core/settings.h"
#include "core/wait_seconds.h"
#include "engine/ftp_names.h"

namespace tavrix {
namespace {

constexpr std::string_view kCrLf = "\r\n";
// Upload block size: after each full block the messages are pumped and the progress text updated.
constexpr std::size_t kPageBlock = 100;
// Written into the settings file around the logon by LogonWithBreadcrumb.
constexpr std::string_view kMailBreadcrumb =
    "MAPI err: If this message remains, your system doesn't support MAPI.  Restart QV and remove MAPI notification!";
constexpr std::string_view kTaskBreadcrumb =
    "MAPI err: If this message remains, your system doesn't support MAPI.  Restart QV and turn off this send email "
    "task!";

// Does nothing when the core has no message pump.
void Pump(Core& core) {
    if (core.svc.pump) core.svc.pump->PumpPending();
}

// The error line is the message followed by the hint, so callers set gErrorMessage before calling
// this.
void ShowError(Core& core, EngineStatus& status) { status.SetErrorLine(core.gErrorMessage + core.gErrorHint); }

// Kilobytes as a plain decimal number, the way the activity line shows them.
std::string Kilobytes(std::uint64_t bytes) {
    // to_chars gives the shortest text that reads back as the same double: 1536 bytes gives "1.5",
    // 2048 gives "2".
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, double(bytes) / 1024.0);
    return std::string(buffer, result.ptr);
}

// A trailing newline yields no empty last line, since the loop ends once the page is used up:
// "a\r\nb\r\n" gives {"a","b"}, while "a\n\nb" keeps its empty middle line. An empty page gives no
// lines.
std::vector<std::string_view> PageLines(std::string_view page) {
    std::vector<std::string_view> lines;
    while (!page.empty()) {
        const std::size_t end = page.find('\n');
        std::string_view line = page.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        page.remove_prefix(end + 1);
    }
    return lines;
}

// The breadcrumb stays in the settings file only while the logon runs: a mail
// layer that brings the program down leaves it for the next start to report.
long LogonWithBreadcrumb(Core& core, NotificationServices& s, std::string_view breadcrumb, const std::string& user,
                         const std::string& password, MailSession& session) {
    // The message is shown and saved with the settings before the logon, and cleared in memory
    // after it; the cleared state reaches the file only at the callers' later writeSetup.
    core.gErrorMessage = std::string(breadcrumb);
    ShowError(core, s.status);
    s.writeSetup(core, 1);
    // A logon with empty credentials is tried first, and the stored user and password only when
    // that one fails; the second code is the one returned.
    long code = s.mail.Logon("", "", session);
    core.gErrorMessage.clear();
    s.status.SetErrorLine("");
    if (code != 0) code = s.mail.Logon(user, password, session);
    return code;
}

// An FTP handle of the page upload, closed on every way out.
class UploadHandle {
public:
    // Takes over the handle; 0 stands for no handle.
    UploadHandle(InternetApi& api, InetHandle handle) : api_(api), handle_(handle) {}
    ~UploadHandle() { Close(); }
    UploadHandle(const UploadHandle&) = delete;
    UploadHandle& operator=(const UploadHandle&) = delete;
    InetHandle get() const { return handle_; }
    // Resetting to 0 keeps the destructor from closing a handle already closed.
    void Close() {
        if (handle_ != 0) api_.Close(handle_);
        handle_ = 0;
    }

private:
    InternetApi& api_;
    InetHandle handle_;
};

// A short write counts as a failure just like a failed call; nothing is retried.
bool WriteAll(InternetApi& api, InetHandle handle, const char* data, std::size_t size) {
    std::size_t written = 0;
    return api.WriteData(handle, data, size, written) && written == size;
}

}  // namespace

// Any code not listed, such as 2, maps to the general failure text; callers only pass non-zero
// codes.
std::string MapiErrorText(long code) {
    switch (code) {
        case 1: return "User Aborted";
        case 3: return "Login Failure";
        case 4: return "Disk Full";
        case 5: return "Not enough Memory";
        case 8: return "Too many mapi sessions";
        case 9: return "Too many files";
        case 10: return "Too many recipients";
        case 13: return "Attachment write failed";
        case 14: return "Unknown recipient";
        case 15: return "Attachment not found or failed to open";
        case 16: return "No messages";
        case 17: return "Invalid message";
        case 18: return "Text too large";
        case 19: return "Invalid session";
        case 20: return "Type not supported";
        case 21: return "Ambiguous recipient";
        case 22: return "Message in use";
        case 23: return "Network failure";
        case 24: return "Invalid fields";
        case 26: return "Mapi not supported";
        case 31: return "Bad or invalid recipient";
        case 998: return "Invalid parameter";
        case kMapiNoLibrary: return "No mapi library";
        default: return "General (unknown cause) failure";
    }
}

// Only -2, -3 and -4 have their own text; every other code gives "Unknown error.", all prefixed
// with "Notify Err: ".
std::string TapiErrorText(long code) {
    const char* text = "Unknown error.";
    switch (code) {
        case -4: text = "The phone number is not valid."; break;
        case -3: text = "The queue of pending Windows Telephony dialing requests is full."; break;
        case -2: text = "No Windows Telephony dialing application is running and none could be started."; break;
        default: break;
    }
    return std::string("Notify Err: ") + text;
}

// Escapes &, <, > and double quote, so "a<b" becomes "a&lt;b"; other characters, the apostrophe
// included, pass unchanged. The reserve is only a lower bound.
std::string EscapeHtmlText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

// With no existing lines a whole new page is built: eight head lines, the five rows and the
// closing line, 14 lines. Otherwise every old line but the last is copied, the five rows go in,
// and the old last line ends the page, so each notice adds five lines and the newest sits just
// above the closing line. Copied lines all end in CR LF whatever they ended with before.
std::string NotifyPageText(std::string_view existing, std::string_view subject, std::string_view body,
                           std::string_view generator, std::string_view date) {
    const std::string rows[] = {
        R"(<TR><TD BGCOLOR="#000000"></TD><TD BGCOLOR="#000000"></TD></TR>)",
        "<TR>",
        R"(<TD BGCOLOR="#F0F0FF" Width="240"><B>)" + EscapeHtmlText(subject) + "</B></TD>",
        R"(<TD BGCOLOR="#FCFCFC">)" + EscapeHtmlText(body) + "</TD>",
        "</TR>",
    };
    std::string page;
    auto line = [&page](std::string_view text) {
        page += text;
        page += kCrLf;
    };
    const std::vector<std::string_view> old = PageLines(existing);
    if (old.empty()) {
        line("<!DOCTYPE HTML PUBLIC><HTML><HEAD>");
        line("<TITLE>Tavrix notification</TITLE>");
        line("<META NAME=\"Generator\" CONTENT=" + std::string(generator) + ">");
        line("<!-- Date: " + std::string(date) + " -->");
        line("</HEAD>");
        line(R"(<BODY BGCOLOR="#F0F0F0" TEXT="#000000">)");
        line("<H2>Tavrix notification</H2>");
        line(R"(<TABLE BORDER="0" CELLSPACING="0" CELLPADDING="0" Width=100%>)");
        for (const std::string& row : rows) line(row);
        line("</TABLE></BODY></HTML>");
        return page;
    }
    // The i + 1 test keeps old.back() out of the copy; a one-line page gets the rows and then that
    // line.
    for (std::size_t i = 0; i + 1 < old.size(); ++i) line(old[i]);
    for (const std::string& row : rows) line(row);
    line(old.back());
    return page;
}

// For example the body abc is written as "abc" followed by CR LF.
std::string NotifyTextLine(std::string_view body) { return std::string("\"").append(body).append("\"").append(kCrLf); }

// The snapshot is taken from the settings now, not when a queued notice is finally sent.
void NotificationSender::SendNotification(Core& core, std::string& method) {
    Send(core, method, TakeNotifySnapshot(core.settings));
}

// Sends with the values the caller supplies rather than the saved settings.
void NotificationSender::SendTestNotification(Core& core, const NotifySnapshot& values) {
    std::string method = "Test";
    Send(core, method, values);
}

// method is in-out: an empty method comes back as the mode that was used, both when sent and when
// queued.
void NotificationSender::Send(Core& core, std::string& method, const NotifySnapshot& v) {
    if (core.gExiting) return;
    // A call while sending_ is non-zero, for example from messages pumped during a send, is
    // queued; so is any non-test notice while NoticesWait holds. Only test notices keep their
    // values; the others take the settings again when sent.
    if (sending_ > 0 || (method != "Test" && NoticesWait(core))) {
        std::optional<NotifySnapshot> own;
        if (method == "Test") own = v;
        waiting_.push_back(WaitingNotice{core.notice.gNotifySubject, core.notice.gNotifyBody, method, std::move(own)});
        if (method.empty()) method = v.NotifyMode;
        // The send under way reads its texts on: the caller's are not its.
        if (sending_ > 0) {
            core.notice.gNotifySubject = sendingSubject_;
            core.notice.gNotifyBody = sendingBody_;
        }
        return;
    }
    SendNow(core, method, v);
}

// Sends queued notices only while notices need not wait.
void NotificationSender::SendWaitingNotices(Core& core) { SendWaiting(core, false); }

// With withCurrent the current subject and body are queued with an empty method, so the mode is
// read at send time; the queue is then sent whether notices must wait or not.
void NotificationSender::SendAllNow(Core& core, bool withCurrent) {
    if (withCurrent) waiting_.push_back(WaitingNotice{core.notice.gNotifySubject, core.notice.gNotifyBody, std::string()});
    SendWaiting(core, true);
}

void NotificationSender::SendWaiting(Core& core, bool runsOrNot) {
    // A nested call during a send returns at once, which keeps the queue in order.
    if (sending_ > 0) return;
    // Stops when the program exits or, unless runsOrNot, once notices must wait again.
    while (!waiting_.empty() && !core.gExiting && (runsOrNot || !NoticesWait(core))) {
        WaitingNotice next = std::move(waiting_.front());
        waiting_.pop_front();
        // Notices switched off meanwhile are not sent.
        if (next.method.empty() && core.settings.NotifyMode.empty()) continue;
        core.notice.gNotifySubject = std::move(next.subject);
        core.notice.gNotifyBody = std::move(next.body);
        // Queued test notices use their stored values; the rest take a fresh snapshot.
        SendNow(core, next.method, next.values ? *next.values : TakeNotifySnapshot(core.settings));
    }
}

void NotificationSender::SendNow(Core& core, std::string& method, const NotifySnapshot& v) {
    // The guard below takes the count back down on every way out, so Send calls made during this
    // send's waits are queued.
    ++sending_;
    struct Sending {
        int& count;
        ~Sending() { --count; }
    } sending{sending_};
    // A test sends a fixed subject and a body holding the current date and time, by the configured
    // mode.
    if (method == "Test") {
        method = v.NotifyMode;
        const LocalDateTime now = core.svc.clock->Now();
        core.notice.gNotifySubject = "QV Notification test";
        core.notice.gNotifyBody = core.svc.format->ShortDate(now) + " at " + core.svc.format->TimeText(now) +
                           ": QV Notification test";
    } else if (method.empty()) {
        method = v.NotifyMode;
    }
    // Kept so that Send calls queued during this send can restore these texts.
    sendingSubject_ = core.notice.gNotifySubject;
    sendingBody_ = core.notice.gNotifyBody;
    const bool runner = core.mode.isRunner;
    // The error a caller reports is still the program's last error after the
    // notice went out: the error line and the multi-events' Event Error test
    // read it. An earlier notice's own failure is no caller's error.
    const std::string callerError =
        !lastFailure_.empty() && core.gErrorMessage == lastFailure_ ? std::string() : core.gErrorMessage;
    s_.writeSetup(core, 1);
    // Outside the runner the message is cleared and failure is judged by ownError_ alone; in the
    // runner any message present after the send counts as failure.
    if (!runner) core.gErrorMessage.clear();
    ownError_.clear();

    // An empty or unknown mode only shows a text and does not count as a failure.
    if (method == "MAPI") SendMail(core, v);
    else if (method == "TAPI") CallPhone(core, v);
    else if (method == "TEXT") WriteTextFile(core, v);
    else if (method == "HTML") UploadPage(core, v);
    else s_.status.SetActivityText("QV Notify: No notification settings!");

    // A run that the send's waits started may have left its own error
    // meanwhile: the notice's failure is only what its own steps found.
    const bool failed = runner ? !core.gErrorMessage.empty() : !ownError_.empty();
    if (failed) {
        // Outside the runner the notice's own failure replaces whatever message was left
        // meanwhile.
        if (!runner) core.gErrorMessage = ownError_;
        WriteLog(core, -1, std::string_view(core.gErrorMessage), kLogError);
        ShowError(core, s_.status);
        s_.status.SetActivityText("");
    }
    s_.writeSetup(core, 1);
    // A closing log entry with no text, at error level only for a failed send in the runner.
    WriteLog(core, -1, std::string_view(), runner && failed ? kLogError : kLogInfo);
    // Remembered so the next send does not take this failure for its caller's error.
    lastFailure_ = failed ? core.gErrorMessage : std::string();
    // The caller's error comes back only after a success and only when nothing set a message
    // meanwhile.
    if (!failed && core.gErrorMessage.empty()) core.gErrorMessage = callerError;
}

// Failures go both to ownError_, which SendNow uses to judge the send outside the runner, and to
// the program's error message.
void NotificationSender::Fail(Core& core, std::string text) {
    ownError_ = text;
    core.gErrorMessage = std::move(text);
}

// Only a missing address or a failed logon goes through Fail; a failed send is shown as activity
// text and logged at info level, and the session is logged off in both cases.
void NotificationSender::SendMail(Core& core, const NotifySnapshot& st) {
    s_.status.SetActivityText("Sending notification email...");
    WriteLog(core, -1, std::string_view("[DT]Sending notification email..."), kLogInfo);
    if (st.NotifyEmail.empty()) {
        Fail(core, "Notify Err: No notification email address");
        return;
    }
    MailSession session = 0;
    const long logon = LogonWithBreadcrumb(core, s_, kMailBreadcrumb, st.nEmailLogin, st.nEmailPass, session);
    if (logon != 0) {
        Fail(core, "Err: Unable to establish MAPI session - " + MapiErrorText(logon));
        return;
    }
    MailMessage message;
    // An empty subject setting gives the default subject.
    message.subject = st.nEmailSubj.empty() ? std::string("Tavrix notification") : st.nEmailSubj;
    message.noteText = core.notice.gNotifyBody;
    message.recipientName = st.NotifyEmail;
    const long sent = s_.mail.SendMail(session, message);
    const std::string text =
        sent != 0 ? "Err: Unable to send MAPI message - " + MapiErrorText(sent) : "QV Notify: Sent MAPI email message.";
    s_.status.SetActivityText(text);
    WriteLog(core, -1, std::string_view(text), kLogInfo);
    s_.mail.Logoff(session);
}

// Only a negative code counts as failure; zero or a positive code is reported as sent.
void NotificationSender::CallPhone(Core& core, const NotifySnapshot& v) {
    const std::string& number = v.NotifyPhone;
    s_.status.SetActivityText("QV Notify: Begin TAPI...");
    WriteLog(core, -1, std::string_view("[DT]QV Notify: Begin TAPI..."), kLogInfo);
    if (number.empty()) {
        Fail(core, "Notify Err: No notification phone number");
        return;
    }
    const long code = s_.phone.RequestMakeCall(number, s_.programTitle, core.notice.gNotifySubject, core.notice.gNotifyBody);
    if (code < 0) {
        Fail(core, TapiErrorText(code));
        return;
    }
    const std::string text = "QV Notify: Sent TAPI message to " + number;
    s_.status.SetActivityText(text);
    WriteLog(core, -1, std::string_view(text), kLogInfo);
}

void NotificationSender::WriteTextFile(Core& core, const NotifySnapshot& v) {
    const std::string& file = v.NotifyFile;
    s_.status.SetActivityText("QV Notify: Begin TEXT...");
    Pump(core);
    // A line appended to the data file would come back as an event; to the
    // settings or the password options, as what they hold.
    if (!file.empty() && IsProgramFile(core, *core.svc.fs, file)) {
        Fail(core, "Notify Err: " + file + " is one of the program's own files: no notice is written there.");
        Pump(core);
        return;
    }
    // An empty file name takes the same write-failure path as a failed append.
    const ErrorInfo written =
        file.empty() ? MakeError(kErrFileNotFound) : core.svc.fs->Append(file, NotifyTextLine(core.notice.gNotifyBody));
    if (written.failed()) {
        Fail(core,
             "Notify Err: Unable to write to " + file + ".  File may be read-only, or the drive may be unavailable.");
    } else {
        const std::string text = "QV Notify: Wrote to file " + file;
        WriteLog(core, -1, std::string_view(text), kLogInfo);
        s_.status.SetActivityText(text);
    }
    Pump(core);
}

// Only file-system failures, kept in pending, go through Fail; connection and transfer problems
// end as activity text and an info log line.
void NotificationSender::UploadPage(Core& core, const NotifySnapshot& st) {
    const bool runner = core.mode.isRunner;
    InternetServices& inet = s_.inet;
    InternetApi& api = inet.api;
    FileSystem& fs = *core.svc.fs;
    s_.status.SetActivityText("QV Notify: Begin HTML...");
    if (inet.busyPointer) inet.busyPointer(true);

    const std::string pagePath = core.gAppDir + std::string(kNotifyPageName);
    ErrorInfo pending;  // a run-time failure passed over on the way
    std::string text;
    // A transfer that is running owns the open session; the page then leaves it open.
    const bool sessionWasOpen = inet.state.gInetSession != 0;
    // The loop body runs once: each break jumps to the shared cleanup below, and leaving the body
    // destroys both UploadHandles, closing the file and connection before the session.
    do {
        std::string existing;
        // A missing page leaves existing empty, so a new page is built.
        if (FileExists(fs, pagePath)) pending = fs.ReadAll(pagePath, existing);
        if (pending.failed()) break;
        const std::string page = NotifyPageText(existing, core.notice.gNotifySubject, core.notice.gNotifyBody, s_.programTitle,
                                                core.svc.format->ShortDate(core.svc.clock->Now()));
        pending = fs.WriteAtomically(pagePath, page);
        if (pending.failed()) break;

        // A session of 0 is explained by whether the wait between sessions had not yet run out.
        const InetHandle session = OpenInternet(core, inet);
        if (session == 0) {
            text = inet.waitOutlastsClose
                       ? "Notify Err: The notice was not sent: the ten-second wait between sessions had not passed."
                       : "Notify Err: Unable to open Internet connection.";
            break;
        }
        if (st.NotifyFTPaddr.empty()) {
            text = "Notify Err: FTP server name not specified.";
            break;
        }
        // A connection of its own: an open one may be a transfer's, to another server.
        UploadHandle connection(api, api.ConnectFtp(session, st.NotifyFTPaddr, st.nFTPLogin, st.nFTPPass, 0));
        if (connection.get() == 0) {
            text = "Notify Err: Unable to connect to FTP server.";
            break;
        }
        // The page is checked again after connecting, as time has passed since it was written.
        if (!FileExists(fs, pagePath)) {
            text = "Notify Err: File (" + pagePath + ") does not exist!";
            break;
        }
        if (!st.NotifyFTPDir.empty() && !api.TakesName(connection.get(), st.NotifyFTPDir)) {
            text = NameRefusedText("Notify Err: ", st.NotifyFTPDir);
            break;
        }
        if (!st.NotifyFTPDir.empty() && !api.SetFtpFolder(connection.get(), st.NotifyFTPDir)) {
            text = "Notify Err: Unable to set FTP directory to " + st.NotifyFTPDir;
            break;
        }
        UploadHandle remote(api, api.OpenFtpFile(connection.get(), std::string(kNotifyPageName), true, kTransferAscii));
        if (remote.get() == 0) {
            text = "Notify Err: Unable to open file on FTP server server";
            break;
        }
        // The runner shows whole kilobytes and the window a decimal: 1536 bytes read "1kb" and
        // "1.5 kb".
        auto show = [&](std::uint64_t sent, bool progress) {
            if (runner) s_.status.SetActivityText((progress ? "Uploaded: " : "") + std::to_string(sent / 1024) + "kb");
            else s_.status.SetActivityText((progress ? "Uploaded: " : "") + Kilobytes(sent) + " kb");
        };
        std::uint64_t sent = 0;
        // Full blocks first: a 1234-byte page gives whole 1200, twelve blocks, then a last write
        // of 34 bytes.
        const std::size_t whole = page.size() / kPageBlock * kPageBlock;
        bool aborted = false;
        for (std::size_t at = 0; at < whole; at += kPageBlock) {
            if (!WriteAll(api, remote.get(), page.data() + at, kPageBlock)) {
                aborted = true;
                break;
            }
            sent += kPageBlock;
            Pump(core);
            show(sent, true);
        }
        // A failed block aborts the upload; a failed last write still ends in the final message
        // below, as an "Unable to upload" text.
        if (aborted) {
            text = "Notify Err: FTP file write error, upload aborted.";
            break;
        }
        bool lastWritten = true;
        if (const std::size_t rest = page.size() - whole; rest > 0) {
            lastWritten = WriteAll(api, remote.get(), page.data() + whole, rest);
            if (lastWritten) sent += rest;
        }
        show(sent, false);
        text = std::string(lastWritten ? "QV Notify: Uploaded " : "Notify Err: Unable to upload ") +
               std::string(kNotifyPageName) + " to " + st.NotifyFTPaddr;
    } while (false);

    // A session this call opened is closed; one that was already open is left to its owner.
    if (!sessionWasOpen) CloseInternet(core, inet);
    Pump(core);
    if (inet.busyPointer) inet.busyPointer(false);
    if (pending.failed()) {
        text = "Notify Err: Unable to upload HTML. " + pending.description;
        Fail(core, text);
        ShowError(core, s_.status);
    } else {
        s_.status.SetActivityText(text);
        // Pumps messages for half a second after showing the result text.
        if (core.svc.pump) WaitSeconds(core, *core.svc.pump, 0.5);
    }
    WriteLog(core, -1, std::string_view("[DT]" + text), pending.failed() ? kLogError : kLogInfo);
}

// Returns without a message on exit or when the event's internet settings cannot be loaded into
// s.inet.state.params.
void SendEmailTask(Core& core, NotificationServices& s, int eventIndex) {
    if (core.gExiting) return;
    if (!LoadInetSettings(core, s.inet, eventIndex)) return;
    InetParams& p = s.inet.state.params;
    const bool runner = core.mode.isRunner;
    const EventRecord& e = core.EventTable[std::size_t(eventIndex)];
    MailMessage message;
    message.subject = e[fldDescription];
    message.noteText = e[fldMailText];
    message.recipientName = p.EmailAddress;
    // The local file is attached under its file name only when it exists; otherwise the mail goes
    // without it.
    if (!p.LocalFile.empty() && FileExists(*core.svc.fs, p.LocalFile))
        message.attachment = MailAttachment{p.LocalFile, FilePart(p.LocalFile)};

    if (p.EmailAddress.empty()) {
        core.gErrorMessage = "Notify Err: No notification email address";
    } else {
        MailSession session = 0;
        const long logon = LogonWithBreadcrumb(core, s, kTaskBreadcrumb, p.User, p.Password, session);
        if (logon != 0) {
            core.gErrorMessage = "Err: Unable to establish MAPI session - " + MapiErrorText(logon);
        } else {
            const long sent = s.mail.SendMail(session, message);
            if (sent != 0) {
                core.gErrorMessage = "Err: Unable to send MAPI email message - " + MapiErrorText(sent);
            } else {
                const std::string text =
                    runner ? std::string("Sent MAPI email message.") : "Sent email message to " + p.EmailAddress;
                s.status.SetActivityText(text);
                WriteLog(core, eventIndex, std::string_view(text), kLogInfo);
            }
            s.mail.Logoff(session);
        }
    }
    // The password was plain only for the logon.
    std::fill(p.Password.begin(), p.Password.end(), '\0');
    p.Password.clear();
    // Any message set before this call is logged and shown here as well.
    if (!core.gErrorMessage.empty()) {
        WriteLog(core, eventIndex, std::string_view(core.gErrorMessage), kLogError);
        ShowError(core, s.status);
        WriteLog(core, eventIndex, std::string_view(), runner ? kLogError : kLogInfo);
    }
    // Always written at the end, which also saves the settings without the breadcrumb that the
    // logon cleared.
    s.writeSetup(core, 1);
}

}  // namespace tavrix
