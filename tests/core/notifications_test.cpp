// Notifications by each method against scripted mail, telephony and FTP
// peers: the page and text-file formats, the code tables, the breadcrumb a
// crash in the mail layer leaves, notices waiting behind runs and sends, the
// caller's error kept, the runner's differences and the mail task.
#include <gtest/gtest.h>

#include <functional>

#include "core/event_log.h"
#include "core/password_codec.h"
#include "core/settings.h"
#include "core/settings_file.h"
#include "engine/notifications.h"
#include "internet_fakes.h"
#include "program_fakes.h"

namespace tavrix {
namespace {

using test::FakeFolders;
using test::FakeInternet;
using test::RecordingNotifier;
using test::SimCore;

// Splits text into lines at each CR LF and expects every line, the last included, to end in one.
// For example "a\r\nb\r\n" gives {"a", "b"}, while "a\r\nb" gives {"a"} and a failed expectation
// for the trailing "b".
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find("\r\n", at);
        EXPECT_NE(end, std::string::npos) << "every line ends in CR LF";
        // Without this break, end - at would be huge and at = npos + 2 would wrap round to 1, so
        // the scan would start again from the top and never finish.
        if (end == std::string::npos) break;
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

// Scripted MailApi. Each Logon takes the next entry of logonResults, and only a logon that returns
// 0 hands out session 77, which SendMail checks. It records every logon's profile and password,
// every message and the number of logoffs. The duringLogon hook lets a test look at files while
// the logon is still under way.
class FakeMail : public MailApi {
public:
    std::vector<long> logonResults;  // taken in order; 0 when used up
    long sendResult = 0;
    std::vector<std::pair<std::string, std::string>> logons;  // profile, password
    std::vector<MailMessage> sent;
    int logoffs = 0;
    std::function<void()> duringLogon;

    long Logon(const std::string& profile, const std::string& password, MailSession& session) override {
        logons.emplace_back(profile, password);
        if (duringLogon) duringLogon();
        // Picks the result by how many logons have happened so far. With logonResults {3, 0}, the
        // first logon gets 3 and fails, the second gets 0 and succeeds, and any later one runs
        // past the list and gets 0.
        const long result = logons.size() <= logonResults.size() ? logonResults[logons.size() - 1] : 0;
        // Only a successful logon sets the session. A message sent on a failed logon's session
        // keeps its old value and fails the check in SendMail.
        if (result == 0) session = 77;
        return result;
    }
    long SendMail(MailSession session, const MailMessage& message) override {
        EXPECT_EQ(session, 77u);
        sent.push_back(message);
        return sendResult;
    }
    long Logoff(MailSession) override {
        ++logoffs;
        return 0;
    }
};

// Scripted PhoneApi. It records the four strings of each call in argument order and returns the
// same scripted result every time. Tests set a negative result to get the TapiErrorText messages.
class FakePhone : public PhoneApi {
public:
    long result = 0;
    std::vector<std::vector<std::string>> calls;
    long RequestMakeCall(const std::string& number, const std::string& app, const std::string& party,
                         const std::string& comment) override {
        calls.push_back({number, app, party, comment});
        return result;
    }
};

// Builds a sender over the fakes with logging on, so Log() can be searched. The setup writer it
// passes records each mode and then calls the real WriteSetup, so the ini file really changes and
// Ini() can read the ErrorMessage line back.
struct NotifyFixture {
    explicit NotifyFixture(const ProgramMode& mode = MarlekMode()) : sim(mode) {
        core.settings.KeepLog = true;
        core.settings.NotifyFlags = "1111";
    }
    SimCore sim;
    Core& core = sim.core;
    FakeInternet net;
    FakeFolders folders;
    RecordingNotifier unused;
    // The notifier here is given only so the services can be built; no test in this file reads it.
    InternetServices inet{net, folders, sim.status, unused, {}, {}, {}};
    FakeMail mail;
    FakePhone phone;
    std::vector<int> setupWrites;
    // Members are built in the order they are declared, so mail, phone, inet and the status are
    // ready before the sender takes references to them. Declaring sender above them would hand it
    // members that are not yet built.
    NotificationSender sender{NotificationServices{mail, phone, inet, sim.status, "Tavrix Pro",
                                                   [this](Core& c, int mode) {
                                                       setupWrites.push_back(mode);
                                                       return WriteSetup(c, mode);
                                                   }}};

    // Fixes the subject and body and sets the mode, then returns whatever SendNotification left in
    // method. With "Test" it comes back as the mode used, for example "TEXT", and an empty mode
    // gives "".
    std::string Send(const std::string& mode, std::string method = "") {
        core.settings.NotifyMode = mode;
        core.notice.gNotifySubject = "QV Notify: Running Event";
        core.notice.gNotifyBody = "Event #2 (Backup) ran";
        sender.SendNotification(core, method);
        return method;
    }
    // Returns an empty string when the ini file has not been written yet, so find-based checks
    // still work before the first send.
    std::string Ini() const { return sim.f.folder.Exists("marlek.ini") ? sim.f.folder.Read("marlek.ini") : ""; }
    std::string Log() const { return sim.Log(); }
    // Searches the whole activity history, not only the last entry, because a send may add more
    // lines after the one being checked.
    bool Shown(const std::string& text) const {
        const auto& a = sim.status.activity;
        return std::find(a.begin(), a.end(), text) != a.end();
    }
};

// A new page has fourteen lines: the head with the date, one table row with the subject and body,
// and the closing line.
TEST(NotifyPage, NewPageIsTheFourteenLinesThenEachNoticeAddsFiveBeforeTheLast) {
    const std::string first = NotifyPageText("", "QV Notify: Running Event", "ran at 7:13", "Tavrix Pro", "12/15/2026");
    const std::vector<std::string> expected = {
        "<!DOCTYPE HTML PUBLIC><HTML><HEAD>",
        "<TITLE>Tavrix notification</TITLE>",
        "<META NAME=\"Generator\" CONTENT=Tavrix Pro>",
        "<!-- Date: 12/15/2026 -->",
        "</HEAD>",
        "<BODY BGCOLOR=\"#F0F0F0\" TEXT=\"#000000\">",
        "<H2>Tavrix notification</H2>",
        "<TABLE BORDER=\"0\" CELLSPACING=\"0\" CELLPADDING=\"0\" Width=100%>",
        "<TR><TD BGCOLOR=\"#000000\"></TD><TD BGCOLOR=\"#000000\"></TD></TR>",
        "<TR>",
        "<TD BGCOLOR=\"#F0F0FF\" Width=\"240\"><B>QV Notify: Running Event</B></TD>",
        "<TD BGCOLOR=\"#FCFCFC\">ran at 7:13</TD>",
        "</TR>",
        "</TABLE></BODY></HTML>",
    };
    EXPECT_EQ(Lines(first), expected);

    const std::string second = NotifyPageText(first, "Second", "again", "Tavrix Pro", "12/16/2026");
    const std::vector<std::string> lines = Lines(second);
    // A second notice gives 14 + 5 = 19 lines. Five new lines go in before the closing line, and
    // that line stays last, moving from index 13 to index 18.
    ASSERT_EQ(lines.size(), 19u);
    // Only the first 13 lines are compared, because the old closing line is no longer at index 13.
    // The old date line stays; the second date is not written into the head.
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 13),
              std::vector<std::string>(expected.begin(), expected.begin() + 13))
        << "the old page stays as it was, first date included";
    EXPECT_EQ(lines[15], "<TD BGCOLOR=\"#F0F0FF\" Width=\"240\"><B>Second</B></TD>");
    EXPECT_EQ(lines[16], "<TD BGCOLOR=\"#FCFCFC\">again</TD>");
    EXPECT_EQ(lines[18], "</TABLE></BODY></HTML>");
}

// The subject and body have <, >, " and & turned into entities, while backslashes pass through
// unchanged. The generator line takes the given name as it is.
TEST(NotifyPage, OutsideTextIsEscapedAndAnEmptyPageStartsAnew) {
    const std::string page =
        NotifyPageText("", "Error in <script>", "\"C:\\a&b.txt\" > 5", "Brastel Service", "12/15/2026");
    const std::vector<std::string> lines = Lines(page);
    ASSERT_EQ(lines.size(), 14u);
    EXPECT_EQ(lines[2], "<META NAME=\"Generator\" CONTENT=Brastel Service>");
    EXPECT_EQ(lines[10], "<TD BGCOLOR=\"#F0F0FF\" Width=\"240\"><B>Error in &lt;script&gt;</B></TD>");
    EXPECT_EQ(lines[11], "<TD BGCOLOR=\"#FCFCFC\">&quot;C:\\a&amp;b.txt&quot; &gt; 5</TD>");
}

// A MAPI code missing from the table falls back to the general failure text. NotifyTextLine wraps
// the text in quotes without escaping quotes inside it and ends it with CR LF, so an empty body
// still gives a line.
TEST(NotifyTexts, CodeTables) {
    const std::vector<std::pair<long, std::string>> mapi = {
        {1, "User Aborted"}, {3, "Login Failure"}, {15, "Attachment not found or failed to open"},
        {26, "Mapi not supported"}, {31, "Bad or invalid recipient"}, {998, "Invalid parameter"},
        {999, "No mapi library"}, {2, "General (unknown cause) failure"}, {6, "General (unknown cause) failure"},
        {7, "General (unknown cause) failure"}, {11, "General (unknown cause) failure"},
        {12, "General (unknown cause) failure"}, {25, "General (unknown cause) failure"}};
    for (const auto& [code, text] : mapi) EXPECT_EQ(MapiErrorText(code), text) << code;
    EXPECT_EQ(TapiErrorText(-4), "Notify Err: The phone number is not valid.");
    EXPECT_EQ(TapiErrorText(-3), "Notify Err: The queue of pending Windows Telephony dialing requests is full.");
    EXPECT_EQ(TapiErrorText(-2),
              "Notify Err: No Windows Telephony dialing application is running and none could be started.");
    EXPECT_EQ(TapiErrorText(-1), "Notify Err: Unknown error.");
    EXPECT_EQ(NotifyTextLine("say \"hi\""), "\"say \"hi\"\"\r\n");
    EXPECT_EQ(NotifyTextLine(""), "\"\"\r\n");
}

// Each TEXT send appends one quoted line. A failed append sets gErrorMessage, shows it with the
// hint added, logs it, and stores it as the ini's ErrorMessage.
TEST(SendNotification, TextFileGetsOneLinePerNoticeAndAFailureIsAnError) {
    NotifyFixture f;
    f.core.settings.NotifyFile = f.sim.f.folder.Path("notes.txt");
    EXPECT_EQ(f.Send("TEXT"), "TEXT");
    f.core.notice.gNotifyBody = "";
    std::string method;
    f.core.settings.NotifyMode = "TEXT";
    f.sender.SendNotification(f.core, method);
    EXPECT_EQ(f.sim.f.folder.Read("notes.txt"), "\"Event #2 (Backup) ran\"\r\n\"\"\r\n");
    EXPECT_TRUE(f.Shown("QV Notify: Wrote to file " + f.core.settings.NotifyFile));
    EXPECT_EQ(f.core.settings.NotifyMode, "TEXT") << "restored after the send";

    // Only an Append to notes.txt fails. Every other operation still goes through, so the log and
    // the ini can still be written and checked afterwards.
    f.sim.f.fs.fail = [](const std::string& op, const std::string& path) {
        return op == std::string("Append") && path.find("notes.txt") != std::string::npos
                   ? MakeError(kErrPermissionDenied)
                   : ErrorInfo{};
    };
    f.Send("TEXT");
    const std::string failure = "Notify Err: Unable to write to " + f.core.settings.NotifyFile +
                                ".  File may be read-only, or the drive may be unavailable.";
    EXPECT_EQ(f.core.gErrorMessage, failure);
    EXPECT_EQ(f.sim.status.errors.back(), failure + f.core.gErrorHint);
    EXPECT_NE(f.Log().find(failure), std::string::npos);
    EXPECT_NE(f.Ini().find("ErrorMessage=" + failure), std::string::npos);
}

// A notice's file is never one of the program's own: the data file would
// gain the line as an event, the settings or password options as theirs.
TEST(SendNotification, NoNoticeIsWrittenIntoTheProgramsOwnFiles) {
    // Points the notice file at the data file, the ini, both password files and the log in turn.
    // Each one is seeded with "kept" and must not receive the body.
    NotifyFixture f;
    f.core.settings.DataFilePath = f.sim.f.folder.dir();
    f.core.settings.DataFileName = "events.edf";
    for (const char* name : {"events.edf", "marlek.ini", "Marlek.pwd", "Marlek.pwh", "marlek.log"}) {
        const std::string path = f.sim.f.folder.Path(name);
        f.sim.f.folder.Write(name, "kept\r\n");
        f.core.settings.NotifyFile = path;
        f.Send("TEXT");
        const std::string kept = f.sim.f.folder.Read(name);
        EXPECT_EQ(kept.find("Event #2 (Backup) ran"), std::string::npos) << name << ": " << kept;
        EXPECT_NE(f.core.gErrorMessage.find("is one of the program's own files"), std::string::npos)
            << name << ": " << f.core.gErrorMessage;
    }
}

// A dialog's Test goes out with the values it shows; the program's settings
// neither give them nor take them.
TEST(SendNotification, ATestWithADialogsValuesLeavesTheSettingsAlone) {
    // The snapshot starts as a copy of the settings, and only its NotifyFile is changed. The
    // notice must go to shown.txt, and settings.NotifyFile must still name stored.txt afterwards.
    NotifyFixture f;
    f.core.settings.NotifyMode = "TEXT";
    f.core.settings.NotifyFile = f.sim.f.folder.Path("stored.txt");
    NotifySnapshot shown = TakeNotifySnapshot(f.core.settings);
    shown.NotifyFile = f.sim.f.folder.Path("shown.txt");
    f.sender.SendTestNotification(f.core, shown);
    EXPECT_TRUE(f.sim.f.folder.Exists("shown.txt"));
    EXPECT_FALSE(f.sim.f.folder.Exists("stored.txt"));
    EXPECT_EQ(f.core.settings.NotifyFile, f.sim.f.folder.Path("stored.txt"));
}

// A test notice replaces the subject and writes a line stamped with the fixture clock's date and
// time. The method returned is the mode, "TEXT", not "Test".
TEST(SendNotification, TestNoticeHasItsOwnTextsAndNoMethodSaysSo) {
    NotifyFixture f;
    f.core.settings.NotifyFile = f.sim.f.folder.Path("notes.txt");
    EXPECT_EQ(f.Send("TEXT", "Test"), "TEXT");
    EXPECT_EQ(f.core.notice.gNotifySubject, "QV Notification test");
    EXPECT_EQ(f.sim.f.folder.Read("notes.txt"), "\"12/15/2026 at 7:13:05 AM: QV Notification test\"\r\n");

    // With no mode set, nothing is written, the method comes back empty, and the status reports
    // that there are no settings.
    EXPECT_EQ(f.Send("", "Test"), "");
    EXPECT_EQ(f.sim.status.LastActivity(), "QV Notify: No notification settings!");
}

// The first logon has an empty profile and password and fails with code 3, so the second one uses
// nEmailLogin and nEmailPass. While the logon runs, the ini holds a breadcrumb error; after the
// send it is gone.
TEST(SendNotification, MailLogonRetriesWithTheLoginAndLeavesABreadcrumbOnlyWhileItRuns) {
    NotifyFixture f;
    f.core.settings.NotifyEmail = "ops@example.test";
    f.core.settings.nEmailLogin = "ops";
    f.core.settings.nEmailPass = "pa55word";
    f.mail.logonResults = {3, 0};
    std::string iniDuringLogon;
    f.mail.duringLogon = [&] { iniDuringLogon = f.Ini(); };
    f.Send("MAPI");
    ASSERT_EQ(f.mail.logons.size(), 2u);
    EXPECT_EQ(f.mail.logons[0], std::make_pair(std::string(), std::string()));
    EXPECT_EQ(f.mail.logons[1], std::make_pair(std::string("ops"), std::string("pa55word")));
    EXPECT_NE(iniDuringLogon.find("ErrorMessage=MAPI err: If this message remains"), std::string::npos)
        << "a crash inside the logon leaves the breadcrumb for the next start";
    ASSERT_EQ(f.mail.sent.size(), 1u);
    // The mail subject comes from nEmailSubj, which falls back to the default title when empty,
    // not from gNotifySubject.
    EXPECT_EQ(f.mail.sent[0].subject, "Tavrix notification") << "empty nEmailSubj";
    EXPECT_EQ(f.mail.sent[0].noteText, "Event #2 (Backup) ran");
    EXPECT_EQ(f.mail.sent[0].recipientName, "ops@example.test");
    EXPECT_FALSE(f.mail.sent[0].attachment);
    EXPECT_EQ(f.mail.logoffs, 1);
    EXPECT_TRUE(f.Shown("QV Notify: Sent MAPI email message."));
    EXPECT_EQ(f.Ini().find("MAPI err"), std::string::npos) << "a success removes the breadcrumb";
    EXPECT_EQ(f.Log().find("pa55word"), std::string::npos);
    EXPECT_EQ(f.core.settings.NotifyMode, "MAPI");
}

// An empty address fails before any logon. A 999 on both logon attempts fails with that code's
// text. A failed send is only shown as activity and leaves gErrorMessage empty.
TEST(SendNotification, MailFailuresTable) {
    struct Case {
        std::string address;
        std::vector<long> logons;
        long send;
        std::string error;     // gErrorMessage after the send
        std::string activity;  // when no error
    };
    const std::vector<Case> cases = {
        {"", {}, 0, "Notify Err: No notification email address", ""},
        {"a@b", {999, 999}, 0, "Err: Unable to establish MAPI session - No mapi library", ""},
        {"a@b", {0}, 14, "", "Err: Unable to send MAPI message - Unknown recipient"},
    };
    for (const Case& c : cases) {
        NotifyFixture f;
        f.core.settings.NotifyEmail = c.address;
        f.mail.logonResults = c.logons;
        f.mail.sendResult = c.send;
        f.Send("MAPI");
        EXPECT_EQ(f.core.gErrorMessage, c.error) << c.address << " " << c.send;
        if (!c.activity.empty()) { EXPECT_TRUE(f.Shown(c.activity)) << c.activity; }
    }
}

// An error set before the notice is still there after a successful TEXT send, and no mail
// breadcrumb is written to the ini.
TEST(SendNotification, TheCallersErrorOutlivesASuccessfulNotice) {
    NotifyFixture f;
    f.core.settings.NotifyFile = f.sim.f.folder.Path("notes.txt");
    f.core.gErrorMessage = " Error #53 File not found In Sub DoEvent";
    f.Send("TEXT");
    EXPECT_EQ(f.core.gErrorMessage, " Error #53 File not found In Sub DoEvent");
    EXPECT_EQ(f.Ini().find("MAPI err"), std::string::npos);
}

// A telephony failure, then successful tests: the failure is neither put
// back nor left in the settings for the next start's error line. An event's
// own error that comes after it is still put back.
TEST(SendNotification, APreviousNoticesFailureIsNotPutBackBySuccessfulOnes) {
    // Code -9 is not in the TAPI table, so it gets the "Unknown error." text. That text lands in
    // both gErrorMessage and the ini.
    NotifyFixture f;
    f.core.settings.NotifyPhone = "555-0101";
    f.phone.result = -9;
    f.Send("TAPI");
    ASSERT_EQ(f.core.gErrorMessage, "Notify Err: Unknown error.");
    ASSERT_NE(f.Ini().find("ErrorMessage=Notify Err: Unknown error.\r\n"), std::string::npos);

    f.core.settings.NotifyFile = f.sim.f.folder.Path("notes.txt");
    // Each successful test send clears gErrorMessage and rewrites the ini's ErrorMessage as empty,
    // so the old phone failure is neither put back nor read at the next start.
    for (int i = 0; i < 2; ++i) {
        f.Send("TEXT", "Test");
        EXPECT_EQ(f.core.gErrorMessage, "") << i;
    }
    EXPECT_NE(f.Ini().find("ErrorMessage=\r\n"), std::string::npos) << f.Ini();
    EXPECT_EQ(f.Ini().find("Unknown error."), std::string::npos) << f.Ini();

    // After another phone failure, the event sets its own error and then a notice is sent; the
    // event's error must survive that send.
    f.phone.result = -9;
    f.Send("TAPI");
    f.core.gErrorMessage = "Err: Unable to connect to FTP server.";
    f.Send("TEXT");
    EXPECT_EQ(f.core.gErrorMessage, "Err: Unable to connect to FTP server.");
}

// With no number, the call is refused with an error and nothing is dialled. Otherwise the call
// gets the number, the services' title, the subject and the body, in that order.
TEST(SendNotification, PhoneCallTakesTheNumberTitleSubjectAndBody) {
    NotifyFixture f;
    f.Send("TAPI");
    EXPECT_EQ(f.core.gErrorMessage, "Notify Err: No notification phone number");
    EXPECT_TRUE(f.phone.calls.empty());

    f.core.settings.NotifyPhone = "555-0101";
    f.Send("TAPI");
    ASSERT_EQ(f.phone.calls.size(), 1u);
    EXPECT_EQ(f.phone.calls[0],
              (std::vector<std::string>{"555-0101", "Tavrix Pro", "QV Notify: Running Event", "Event #2 (Backup) ran"}));
    EXPECT_TRUE(f.Shown("QV Notify: Sent TAPI message to 555-0101"));

    f.phone.result = -2;
    f.Send("TAPI");
    EXPECT_EQ(f.core.gErrorMessage, TapiErrorText(-2));
}

// Copies the fake server's address, user and password into the settings so the connection
// succeeds. "/pub/" is the directory the tests then look up as "/pub/qvnotify.html".
struct PageFixture : NotifyFixture {
    explicit PageFixture(const ProgramMode& mode = MarlekMode()) : NotifyFixture(mode) {
        core.settings.NotifyFTPaddr = net.server;
        core.settings.nFTPLogin = net.user;
        core.settings.nFTPPass = net.password;
        core.settings.NotifyFTPDir = "/pub/";
    }
};

// A notice asked for while something holds the runs waits behind it, with
// its own texts, and goes, in order, once nothing does; one asked for within
// a send waits for that send. The user's test goes at once.
TEST(SendNotification, NoticesWaitBehindTheRunsAndGoInOrderOnceTheyAreOver) {
    // While RunGuard holds mRunInProgress or BusyGuard holds mBusy, asked notices are queued, and
    // ask still returns the method each will use. SendWaitingNotices does nothing until neither is
    // held.
    PageFixture f;
    const std::string file = f.sim.f.folder.Path("notes.txt");
    f.core.settings.NotifyFile = file;
    f.core.settings.NotifyMode = "TEXT";
    auto ask = [&](const std::string& body, std::string method = "") {
        f.core.notice.gNotifyBody = body;
        f.sender.SendNotification(f.core, method);
        return method;
    };
    auto written = [&] { return f.sim.f.folder.Exists("notes.txt") ? f.sim.f.folder.Read("notes.txt") : ""; };
    {
        RunGuard run(f.core.scheduler.mRunInProgress);
        EXPECT_EQ(ask("first"), "TEXT") << "the method it will go by";
        {
            BusyGuard busy(f.core.scheduler.mBusy);
            ask("second");
        }
        f.sender.SendWaitingNotices(f.core);
        EXPECT_EQ(written(), "") << "nothing goes while the run is under way";
        // A test notice bypasses the queue even during a run, so it is written first, ahead of
        // "first" and "second".
        ask("test", "Test");
        EXPECT_EQ(written(), "\"12/15/2026 at 7:13:05 AM: QV Notification test\"\r\n");
    }
    {
        BusyGuard dialog(f.core.scheduler.mBusy);
        f.sender.SendWaitingNotices(f.core);
        EXPECT_EQ(f.sender.WaitingCount(), 2u) << "nor while the scans are held";
    }
    f.sender.SendWaitingNotices(f.core);
    EXPECT_EQ(written(), "\"12/15/2026 at 7:13:05 AM: QV Notification test\"\r\n\"first\"\r\n\"second\"\r\n");
    EXPECT_EQ(f.sender.WaitingCount(), 0u);

    // Asked for from within a send (a run that its waits started): after
    // it, and the send goes on with its own texts.
    bool inText = false;
    // Fires once, during the pumps of the "around" send. The notice asked for here is queued, so
    // it is written after "around" even though it was asked for during it.
    f.sim.pump.onPump = [&] {
        if (inText) return;
        inText = true;
        ask("from within");
    };
    ask("around");
    f.sim.pump.onPump = nullptr;
    f.sender.SendWaitingNotices(f.core);
    EXPECT_EQ(written().substr(written().find("second")), "second\"\r\n\"around\"\r\n\"from within\"\r\n");

    // That run fails: its error is the program's last, not the notice's.
    f.core.settings.NotifyMode = "HTML";
    const std::string runsError = "Err: Unable to find the program";
    bool nested = false;
    // Waits until the upload has written bytes, then queues a notice and sets a run error. The
    // page must hold only "outer", and the run's error must stay as the program's last error
    // without being logged as the notice's.
    f.sim.pump.onPump = [&] {
        if (nested || f.net.writes.empty()) return;
        nested = true;
        ask("nested");
        f.core.gErrorMessage = runsError;
    };
    ask("outer");
    ASSERT_TRUE(nested);
    const std::string& page = f.net.files["/pub/qvnotify.html"];
    EXPECT_NE(page.find(">outer<"), std::string::npos) << page;
    EXPECT_EQ(page.find(">nested<"), std::string::npos) << "not from within the send\n" << page;
    EXPECT_EQ(f.core.gErrorMessage, runsError);
    EXPECT_EQ(f.sim.status.LastActivity(), "QV Notify: Uploaded qvnotify.html to ftp.test") << "the notice did not fail";
    EXPECT_EQ(f.Log().find(runsError), std::string::npos) << "nor was the run's error logged as the notice's";
    f.sim.pump.onPump = nullptr;
    // Clears the time of the last close so that sending the queued "nested" notice is not held
    // back by the wait between sessions.
    f.inet.state.gLastInetClose.reset();
    f.sender.SendWaitingNotices(f.core);
    EXPECT_NE(f.net.files["/pub/qvnotify.html"].find(">nested<"), std::string::npos);

    // Switched off before its turn came: not sent.
    {
        RunGuard run(f.core.scheduler.mRunInProgress);
        ask("late");
    }
    f.core.settings.NotifyMode.clear();
    f.sender.SendWaitingNotices(f.core);
    EXPECT_EQ(f.net.files["/pub/qvnotify.html"].find(">late<"), std::string::npos);
    EXPECT_EQ(f.sender.WaitingCount(), 0u);
}

// The page is saved locally first and then uploaded in text mode without passive flags, in
// 100-byte writes with a shorter last one. For example, a 1234-byte page would go as twelve writes
// of 100 and one of 34.
TEST(SendNotification, PageIsWrittenThenUploadedAsTextInHundredByteBlocks) {
    PageFixture f;
    f.Send("HTML");
    const std::string local = f.sim.f.folder.Read("qvnotify.html");
    EXPECT_EQ(Lines(local).size(), 14u);
    EXPECT_EQ(f.net.files["/pub/qvnotify.html"], local);
    ASSERT_FALSE(f.net.fileOpens.empty());
    EXPECT_EQ(f.net.fileOpens.back(), std::make_pair(std::string("/pub/qvnotify.html"), kTransferAscii));
    EXPECT_EQ(f.net.connectFlags, std::vector<std::uint32_t>{0u}) << "never passive";
    ASSERT_FALSE(f.net.writes.empty());
    for (std::size_t i = 0; i + 1 < f.net.writes.size(); ++i) EXPECT_EQ(f.net.writes[i], 100u);
    EXPECT_EQ(f.net.writes.back(), local.size() % 100);
    EXPECT_TRUE(f.Shown("QV Notify: Uploaded qvnotify.html to ftp.test"));
    EXPECT_EQ(f.net.OpenHandles(), 0) << "session, connection and file are closed";
    EXPECT_EQ(f.core.gErrorMessage, "");
    EXPECT_EQ(f.Log().find(f.net.password), std::string::npos);

    // The second send adds to the page, so the remote copy grows from 14 to 19 lines.
    f.Send("HTML");
    EXPECT_EQ(Lines(f.net.files["/pub/qvnotify.html"]).size(), 19u);
}

// Each setup breaks one step of the upload. Only a failure to write the local page sets
// gErrorMessage; the other failures are only logged. In every case the fake's handles must all be
// closed afterwards.
TEST(SendNotification, PageUploadFailuresTable) {
    struct Case {
        std::function<void(PageFixture&)> setup;
        std::string text;
        bool isError;  // gErrorMessage set (a run-time failure)
    };
    const std::vector<Case> cases = {
        {[](PageFixture& f) { f.net.refuseSession = true; }, "Notify Err: Unable to open Internet connection.", false},
        {[](PageFixture& f) { f.core.settings.NotifyFTPaddr.clear(); }, "Notify Err: FTP server name not specified.",
         false},
        {[](PageFixture& f) { f.core.settings.nFTPPass = "wrong"; }, "Notify Err: Unable to connect to FTP server.",
         false},
        {[](PageFixture& f) { f.core.settings.NotifyFTPDir = "/nowhere"; },
         "Notify Err: Unable to set FTP directory to /nowhere", false},
        {[](PageFixture& f) { f.net.refuseCreate = true; }, "Notify Err: Unable to open file on FTP server server",
         false},
        {[](PageFixture& f) { f.net.failWriteNumber = 2; }, "Notify Err: FTP file write error, upload aborted.", false},
        {[](PageFixture& f) {
             // Only atomic writes to the qvnotify page fail, so the log and ini writes keep
             // working.
             f.sim.f.fs.fail = [](const std::string& op, const std::string& path) {
                 return op == std::string("WriteAtomically") && path.find("qvnotify") != std::string::npos
                            ? MakeError(kErrPermissionDenied)
                            : ErrorInfo{};
             };
         },
         "Notify Err: Unable to upload HTML. Permission denied", true},
    };
    for (const Case& c : cases) {
        PageFixture f;
        c.setup(f);
        f.Send("HTML");
        EXPECT_NE(f.Log().find(c.text), std::string::npos) << c.text << "\n" << f.Log();
        EXPECT_EQ(f.core.gErrorMessage, c.isError ? c.text : "") << c.text;
        EXPECT_EQ(f.net.OpenHandles(), 0) << c.text;
    }
}

// In the runner's mode, a pending error survives the upload and is written to the ini again. A
// 14-line page, well under 1024 bytes, is shown as 0kb because sizes are counted in whole
// kilobytes. The log carries the "[ZR] " tag.
TEST(SendNotification, RunnerKeepsAPendingErrorAndCountsWholeKilobytes) {
    PageFixture f(WexloMode());
    f.core.gErrorMessage = "Err: Unable to connect to FTP server.";
    f.Send("HTML");
    EXPECT_TRUE(f.Shown("Uploaded: 0kb"));
    EXPECT_TRUE(f.Shown("0kb"));
    EXPECT_EQ(f.core.gErrorMessage, "Err: Unable to connect to FTP server.");
    EXPECT_NE(f.Log().find("[ZR] "), std::string::npos);
    EXPECT_NE(f.Ini().find("ErrorMessage=Err: Unable to connect to FTP server."), std::string::npos)
        << "the runner writes a pending error again";
}

// A close gives its notice a few seconds. The ten-second wait between
// sessions is waited out only when it ends within them; otherwise the notice
// is not sent, and the log says why rather than blaming a server not asked.
TEST(SendNotification, AtACloseTheTenSecondWaitIsWaitedOnlyWhenItEndsInTime) {
    // The close allows the notice 5000 ticks. If the wait between sessions ends within that, the
    // notice is sent and between 3000 and 5000 ticks pass. Otherwise no session is opened, the
    // close's time is not spent, and the log gives the wait as the reason.
    struct Case {
        const char* name;
        int closedSecondsAgo;
        bool sent;
    } const cases[] = {{"closed 3 s ago: 8 s to wait", 3, false}, {"closed 8 s ago: 3 s to wait", 8, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PageFixture f;
        CloseInternet(f.core, f.inet);
        f.sim.time.PassSeconds(c.closedSecondsAgo);
        const auto asked = f.sim.f.clock.ticks;
        f.inet.closingBy = asked + 5000;
        f.Send("HTML");
        const auto took = f.sim.f.clock.ticks - asked;
        const std::string notSent =
            "Notify Err: The notice was not sent: the ten-second wait between sessions had not passed.";
        EXPECT_EQ(f.Log().find(notSent) != std::string::npos, !c.sent) << f.Log();
        EXPECT_EQ(f.net.files.count("/pub/qvnotify.html"), c.sent ? 1u : 0u);
        EXPECT_EQ(f.Log().find("Unable to open Internet connection"), std::string::npos) << f.Log();
        if (c.sent) {
            EXPECT_GE(took, 3000u);
            EXPECT_LE(took, 5000u);
        } else {
            EXPECT_TRUE(f.net.proxies.empty()) << "no session was opened";
            EXPECT_EQ(f.Log().find("Waiting a few seconds"), std::string::npos) << "no wait was begun";
            EXPECT_LT(took, 1000u) << "the close's seconds were not spent";
        }
        EXPECT_EQ(f.net.OpenHandles(), 0);
    }
}

// Event 2 is an Inet event with its own mail text. Params fills the pipe-separated fldInetParams:
// address, an empty field, the server, the login, the protected password, the local file, then
// three empty fields.
struct MailTaskFixture : NotifyFixture {
    static constexpr int kEvent = 2;
    explicit MailTaskFixture(const ProgramMode& mode = MarlekMode()) : NotifyFixture(mode) {
        EventRecord& e = sim.AddEvent(kEvent, "Weekly report");
        e[fldType] = "Inet";
        e[fldMailText] = "See the attached report.";
    }
    void Params(const std::string& address, const std::string& localFile) {
        // The password is stored only in protected form. Seeing "hunter22" in the logon therefore
        // shows that the task unprotected it itself.
        core.EventTable.Edit(kEvent)[fldInetParams] = address + "||ftp.test|boss|" +
                                                 *ProtectPassword(sim.f.protector, "hunter22") + "|" + localFile +
                                                 "|||";
    }
};

// The subject is the event's description and the body is its mail text. The attachment carries
// both the full path and the bare file name. The second logon uses the event's login and plain
// password, which is then cleared from the state and never logged.
TEST(SendEmailTask, SendsTheEventsMailWithItsAttachmentWhenTheFileExists) {
    MailTaskFixture f;
    f.sim.f.folder.Write("report.txt", "numbers");
    f.Params("boss@example.test", f.sim.f.folder.Path("report.txt"));
    f.mail.logonResults = {3, 0};
    SendEmailTask(f.core, f.sender.services(), MailTaskFixture::kEvent);
    ASSERT_EQ(f.mail.sent.size(), 1u);
    const MailMessage& m = f.mail.sent[0];
    EXPECT_EQ(m.subject, "Weekly report");
    EXPECT_EQ(m.noteText, "See the attached report.");
    EXPECT_EQ(m.recipientName, "boss@example.test");
    ASSERT_TRUE(m.attachment);
    EXPECT_EQ(m.attachment->pathName, f.sim.f.folder.Path("report.txt"));
    EXPECT_EQ(m.attachment->fileName, "report.txt");
    EXPECT_EQ(f.mail.logons[1], std::make_pair(std::string("boss"), std::string("hunter22")));
    EXPECT_TRUE(f.inet.state.params.Password.empty()) << "the plain password is dropped after the logon";
    EXPECT_TRUE(f.Shown("Sent email message to boss@example.test"));
    EXPECT_EQ(f.Log().find("hunter22"), std::string::npos);

    // If the attachment file does not exist, the mail is still sent, just without an attachment.
    f.Params("boss@example.test", f.sim.f.folder.Path("missing.txt"));
    SendEmailTask(f.core, f.sender.services(), MailTaskFixture::kEvent);
    ASSERT_EQ(f.mail.sent.size(), 2u);
    EXPECT_FALSE(f.mail.sent[1].attachment) << "a missing attachment is left off";
}

// Task failures set gErrorMessage as the event's error and are logged; code 23 gets the network
// failure text. In the runner's mode, a success shows its own "Sent MAPI email message." line.
TEST(SendEmailTask, FailuresAreErrorsOfTheEventAndTheRunnerSaysItsOwnSuccess) {
    MailTaskFixture f;
    f.Params("", "");
    SendEmailTask(f.core, f.sender.services(), MailTaskFixture::kEvent);
    EXPECT_EQ(f.core.gErrorMessage, "Notify Err: No notification email address");
    f.Params("boss@example.test", "");
    f.mail.sendResult = 23;
    SendEmailTask(f.core, f.sender.services(), MailTaskFixture::kEvent);
    EXPECT_EQ(f.core.gErrorMessage, "Err: Unable to send MAPI email message - Network failure");
    EXPECT_NE(f.Log().find("Err: Unable to send MAPI email message - Network failure"), std::string::npos);

    MailTaskFixture r(WexloMode());
    r.Params("boss@example.test", "");
    SendEmailTask(r.core, r.sender.services(), MailTaskFixture::kEvent);
    EXPECT_TRUE(r.Shown("Sent MAPI email message."));
}

}  // namespace
}  // namespace tavrix
