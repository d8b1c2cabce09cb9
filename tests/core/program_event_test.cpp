// DoEvent's sequence on a simulated desktop: what it starts (and how it
// quotes it), how it finds the program's window, when it types, what it hands
// to the termination queue, and the texts it leaves.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/path_routines.h"
#include "engine/program_event.h"
#include "engine/termination_queue.h"
#include "program_fakes.h"

namespace tavrix {
namespace {

using test::SimCore;
using test::SimDesktop;
using test::SimProgram;
using test::RecordingKeys;
using test::RecordingNotifier;
using test::RecordingRecycleBin;

// Title of this program's own window; it is passed to the run so the run can tell its own window
// from the started program's.
constexpr const char* kOwnTitle = "Tavrix Professional";

// One program event on its own desktop; this program's window is in front.
struct EventWorld {
    // The simulated core, desktop, status, log, clock and pump that DoEvent runs against.
    SimCore sim;
    RecordingKeys keys;
    RecordingRecycleBin bin;  // program events never recycle; a call would fail
    RecordingNotifier notifier;
    // Wires DoEvent to the simulated parts; the desktop fills two roles. The own-window handle is
    // set in the constructor, because it exists only after AddWindow.
    ProgramEventParts parts{sim.desktop, sim.desktop, keys, bin, sim.status, notifier, kNoWindow, kOwnTitle};
    WindowId ownWindow = kNoWindow;

    // The recycle bin is made to fail with permission denied, so a recycle call would show up.
    // Event 0 is named "Editor", this program's window starts in front, and the run index and
    // trigger "Weekly" appear in the log header.
    explicit EventWorld(const ProgramMode& mode = MarlekMode()) : sim(mode) {
        bin.result = MakeError(kErrPermissionDenied);
        sim.AddEvent(0, "Editor");
        ownWindow = sim.desktop.AddWindow(kOwnTitle, SimDesktop::kSelfPid);
        parts.ownWindow = ownWindow;
        sim.desktop.foreground = ownWindow;
        sim.core.scheduler.gRunIndex = 0;
        sim.core.scheduler.gRunTrigger = "Weekly";
    }
    // The event under test is row 0 of the table; tests edit it directly before Run.
    EventRecord& Event() { return *sim.core.EventTable.Edit(0); }
    // The event starts "x.exe", or opens a document, with this close timer.
    void StartsProgram(const std::string& terminateAfter = "") {
        Event()[fldProgram] = "x.exe";
        Event()[fldTerminateAfter] = terminateAfter;
    }
    // Sets up an event with no program, only a document in the command line, so the run has to
    // open the document through the shell or a looked-up program.
    void OpensReport(const std::string& terminateAfter) {
        Event()[fldCmdLine] = "C:\\Docs\\report.txt";
        Event()[fldTerminateAfter] = terminateAfter;
    }
    // DoEvent returns the program's exit code, kStillActive while it still runs, or -1 when the
    // run fails or has nothing to run.
    long Run() { return DoEvent(sim.core, parts); }
    std::string Log() const { return sim.Log(); }
    bool Logged(const std::string& text) const { return Log().find(text) != std::string::npos; }
    // The tests find the queued program in slot 1 of the termination queue.
    TermSlot& Slot() { return sim.core.engine.TermQueue[1]; }
};

// A program path is quoted only when it contains a blank, and parameters go through as typed. A
// registered program found by lookup is cut after its ".exe", so "/dde" and the text after the NUL
// are dropped. A document with a blank is quoted after it. A document with no registered program,
// or one that itself names an ".exe", is handed to the shell by name.
TEST(ProgramEventQuoting, CommandLinesQuoteProgramPathsAndDocumentsButNotParameters) {
    struct Case {
        const char* what;
        std::string dir, program, cmdLine;
        FindExecutableResult lookup;
        std::string started;     // the command line given to the process start
        std::string shellOpened; // the document given to the shell
    };
    const Case cases[] = {
        {"program in a folder with a blank", "C:\\Program Files\\App\\", "x.exe", "", {31, ""},
         "\"C:\\Program Files\\App\\x.exe\"", ""},
        {"parameters are passed as typed", "C:\\Tools\\", "x.exe", "a b.txt -v", {31, ""}, "C:\\Tools\\x.exe a b.txt -v",
         ""},
        {"quoted program, parameters as typed", "C:\\Program Files\\", "x.exe", "\"my file.txt\" -v", {31, ""},
         "\"C:\\Program Files\\x.exe\" \"my file.txt\" -v", ""},
        {"registered program and document, both with blanks", "", "", "C:\\My Docs\\a.txt",
         {42, "C:\\Program Files\\Ed\\ed.exe"}, "\"C:\\Program Files\\Ed\\ed.exe\" \"C:\\My Docs\\a.txt\"", ""},
        {"lookup cut after its .exe", "", "", "C:\\Docs\\a.txt", {42, std::string("C:\\Ed\\ed.exe /dde\0junk", 22)},
         "C:\\Ed\\ed.exe C:\\Docs\\a.txt", ""},
        {"a quoted document stays as it is", "", "", "\"C:\\My Docs\\a.txt\"", {42, "C:\\Ed\\ed.exe"},
         "C:\\Ed\\ed.exe \"C:\\My Docs\\a.txt\"", ""},
        {"no registered program: the shell opens the name", "", "", "C:\\My Docs\\a.txt", {31, ""}, "",
         "C:\\My Docs\\a.txt"},
        {"a program named as document: no lookup", "", "", "C:\\My Apps\\tool.exe", {42, "C:\\Ed\\ed.exe"}, "",
         "C:\\My Apps\\tool.exe"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EventWorld w;
        w.Event()[fldProgramDir] = c.dir;
        w.Event()[fldProgram] = c.program;
        w.Event()[fldCmdLine] = c.cmdLine;
        w.sim.desktop.lookup = c.lookup;
        w.Run();
        if (!c.started.empty()) {
            ASSERT_EQ(w.sim.desktop.starts.size(), 1u);
            EXPECT_EQ(w.sim.desktop.starts[0].commandLine, c.started);
            // The start is logged as "Opened: " followed by the exact command line, with the usual
            // CR LF ending.
            EXPECT_TRUE(w.Logged("Opened: " + c.started + "\r\n")) << w.Log();
        } else {
            EXPECT_TRUE(w.sim.desktop.starts.empty());
        }
        if (!c.shellOpened.empty()) {
            ASSERT_EQ(w.sim.desktop.shellOpens.size(), 1u);
            EXPECT_EQ(w.sim.desktop.shellOpens[0], c.shellOpened);
            EXPECT_TRUE(w.Logged("Opened: \"" + c.shellOpened + "\"\r\n")) << w.Log();
        }
        // A lookup is expected only when there is no program and the command line contains no
        // ".exe"; a quoted document is looked up without its quotes.
        const bool looksUp = c.program.empty() && c.cmdLine.find(".exe") == std::string::npos;
        EXPECT_EQ(w.sim.desktop.lookups.size(), looksUp ? 1u : 0u);
        if (looksUp) {
            EXPECT_EQ(w.sim.desktop.lookups[0], c.cmdLine.front() == '"' ? "C:\\My Docs\\a.txt" : c.cmdLine);
        }
    }
}

// When the run-as start fails, it must get the same quoted command a normal start would, and
// nothing may start as the current account. The run returns -1 and reports one error through the
// log, gErrorMessage and a single notification, then still logs the end of the event.
TEST(ProgramEventQuoting, RunAsStartGetsTheQuotedCommandAndAFailedOneStartsNothing) {
    struct Case {
        const char* what;
        ProgramMode mode;
        std::string program, cmdLine;
        FindExecutableResult lookup;
        std::string runAsCommand;
        std::string failLine;
    };
    const Case cases[] = {
        {"program start", MarlekMode(), "x.exe", "", {31, ""}, "\"C:\\Program Files\\x.exe\"",
         "RunAs User bob failed.  \r\n"},
        {"program start in the runner", WexloMode(), "x.exe", "", {31, ""}, "\"C:\\Program Files\\x.exe\"",
         "RunAs User bob failed.\r\n"},
        {"registered program of a document", MarlekMode(), "", "C:\\Docs\\a.txt", {42, "C:\\Ed\\ed.exe"},
         "C:\\Ed\\ed.exe C:\\Docs\\a.txt", "RunAs User bob failed.\r\n"},
        {"document the shell would open", MarlekMode(), "", "C:\\Docs\\a.txt", {31, ""}, "C:\\Docs\\a.txt",
         "RunAs User bob failed.  \r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EventWorld w(c.mode);
        w.Event()[fldProgramDir] = "C:\\Program Files\\";
        w.Event()[fldProgram] = c.program;
        w.Event()[fldCmdLine] = c.cmdLine;
        // The event runs as "bob" with the password "pw", stored protected by the simulation's
        // protector.
        w.Event()[fldRunAs] = *FormatRunAs(RunAs{true, "bob", "pw", "", "", {}}, w.sim.f.protector);
        w.sim.desktop.lookup = c.lookup;
        // The next run-as start fails with error 1326.
        w.sim.desktop.runAsError = 1326;
        // Text notification with these flags makes the run send the one notification the test
        // counts.
        w.sim.core.settings.NotifyMode = "TEXT";
        w.sim.core.settings.NotifyFlags = "0100";
        EXPECT_EQ(w.Run(), -1);
        ASSERT_EQ(w.sim.desktop.runAsStarts.size(), 1u);
        EXPECT_EQ(w.sim.desktop.runAsStarts[0].commandLine, c.runAsCommand);
        // In the service the current account is the system's own.
        EXPECT_TRUE(w.sim.desktop.starts.empty()) << "never started as the current account";
        EXPECT_TRUE(w.sim.desktop.shellOpens.empty()) << "nor opened by the shell as the current account";
        // The exact failure line differs by case, with or without two trailing blanks, so each
        // case gives its own.
        EXPECT_TRUE(w.Logged(c.failLine)) << w.Log();
        const ErrorInfo why = MakeError(1326);
        // The error text is the event's run-as message followed by the standard error text for
        // that error in DoEvent.
        const std::string error = std::string("Error in Editor.  RunAs User bob failed; not run.") +
                                  ErrorMessageText(why.number, why.description, "DoEvent");
        EXPECT_EQ(w.sim.core.gErrorMessage, error);
        EXPECT_TRUE(w.Logged(error + "\r\n")) << w.Log();
        EXPECT_FALSE(w.Logged("Opened:")) << w.Log();
        ASSERT_EQ(w.notifier.sent.size(), 1u);
        EXPECT_EQ(w.notifier.sent[0].second, error);
        EXPECT_TRUE(w.Logged("End Event:")) << w.Log();
    }

    // A run-as start that succeeds is logged as successful. Nothing goes through the normal start,
    // and the program is queued in slot 1 like any other.
    EventWorld ok;
    ok.Event()[fldProgramDir] = "C:\\Tools\\";
    ok.StartsProgram("1");
    ok.Event()[fldRunAs] = *FormatRunAs(RunAs{true, "bob", "pw", "", "", {}}, ok.sim.f.protector);
    ok.Run();
    EXPECT_TRUE(ok.sim.desktop.starts.empty());
    EXPECT_TRUE(ok.Logged("RunAs User bob successful.\r\n"));
    EXPECT_EQ(ok.Slot().InUse, 1) << "the run-as program is watched like any other";
}

// The started program is queued with its own window, process id and handle, even though another
// program already shows a window with the same title.
TEST(ProgramEvent, ProgramIsQueuedWithItsOwnWindowAndHandle) {
    EventWorld w;
    // Another program already shows a window with the same title.
    auto stranger = w.sim.desktop.Launch("Program window", true);
    w.sim.desktop.foreground = w.ownWindow;
    w.Event()[fldProgramDir] = "C:\\Tools\\";
    w.StartsProgram();
    EXPECT_EQ(w.Run(), kStillActive);
    auto p = w.sim.desktop.ProgramOfLastStart();
    ASSERT_EQ(w.Slot().InUse, 1);
    EXPECT_EQ(w.Slot().WindowHandle, w.sim.desktop.WindowOf(p->pid)) << "never the stranger's window";
    EXPECT_EQ(w.Slot().WindowProcessId, p->pid);
    ASSERT_TRUE(w.Slot().ProcessHandle);
    EXPECT_EQ(w.Slot().ProcessHandle->Id(), p->pid);
    // An empty close timer counts as one minute, so the end timer is 60 seconds after the start
    // timer.
    EXPECT_EQ(w.Slot().EndTimer - w.Slot().StartTimer, 60) << "an empty close timer is a minute";
    EXPECT_EQ(w.Slot().Command, "C:\\Tools\\x.exe");
    // The queued event name keeps a leading blank, " Editor", and the log header shows the
    // trigger.
    EXPECT_EQ(w.Slot().EventName, " Editor");
    EXPECT_TRUE(w.sim.core.scheduler.gQueuePending);
    EXPECT_TRUE(w.Logged(" -  Editor [trigger Weekly]\r\n"));
    EXPECT_TRUE(w.Logged("Event timer set (60 seconds) at 07:13:05 [exit: 259]\r\n\r\n")) << w.Log();
    // Exactly one handle to the started process stays open, the one the queue holds.
    EXPECT_EQ(p->handlesOpen, 1) << "the queue holds the one handle";
    EXPECT_EQ(w.sim.status.activity.front(), "Currently running Editor");
    EXPECT_NE(std::find(w.sim.status.activity.begin(), w.sim.status.activity.end(),
                        " Editor has been cued for termination"),
              w.sim.status.activity.end());
    // The activity list first names the running event and later records the queuing; its last
    // entry is empty when the run finishes.
    EXPECT_EQ(w.sim.status.LastActivity(), "");
    EXPECT_TRUE(stranger->running);
}

// A close timer of "0" queues nothing: the process handle is released, and the run returns the
// exit status it read.
TEST(ProgramEvent, WithoutCloseTimerTheHandleIsReleasedAndTheExitCodeReturned) {
    EventWorld w;
    w.StartsProgram("0");
    EXPECT_EQ(w.Run(), kStillActive);
    EXPECT_NE(w.Slot().InUse, 1);
    EXPECT_EQ(w.sim.desktop.ProgramOfLastStart()->handlesOpen, 0);
    EXPECT_TRUE(w.Logged("End Event:  Editor at 07:13:05 [exit: 259]"));
}

TEST(ProgramEvent, CloseTimerSecondsFromMinutes) {
    const std::pair<const char*, long> cases[] = {{"", 60},  {"0", 0},    {"00", 0},   {"0.5", 30},
                                                  {"2", 120}, {"-1", 0}, {"abc", 0}, {"1.01", 61}};
    for (const auto& [text, seconds] : cases) EXPECT_EQ(CloseTimerSeconds(text), seconds) << text;
}

// When the shell returns a process handle for the opened document, that handle and its process's
// window are queued. No instance lookup is made and no other process is adopted.
TEST(ProgramEvent, DocumentOpenedByTheShellIsTrackedByTheHandleItReturns) {
    EventWorld w;
    w.OpensReport("1");
    w.Event()[fldKeyDelay] = "05";
    EXPECT_EQ(w.Run(), kStillActive);
    auto p = w.sim.desktop.ProgramOfLastStart();
    ASSERT_EQ(w.Slot().InUse, 1);
    EXPECT_EQ(w.Slot().ProcessHandle->Id(), p->pid);
    EXPECT_EQ(w.Slot().WindowHandle, w.sim.desktop.WindowOf(p->pid));
    EXPECT_EQ(w.sim.desktop.instanceLookups, 0);
    EXPECT_TRUE(w.sim.desktop.opened.empty()) << "no process was adopted";
    EXPECT_FALSE(w.Logged("No process from the shell"));
}

// When the shell opens the document but returns no process, no window is adopted, no keys are
// typed and no close timer is set. Neither the document's program nor the window in front
// beforehand is ended, and no error is set, because the document did open.
TEST(ProgramEvent, WithoutAShellHandleNoWindowIsAdoptedAndNoCloseTimerIsSet) {
    struct Case {
        const char* what;
        bool documentProgramShowsWindow;
        bool ownWindowComesToFront;
    };
    const Case cases[] = {
        {"whatever window comes to the front is not the document's for sure", true, false},
        {"this program's own window in front", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EventWorld w;
        auto before = w.sim.desktop.Launch("Before");  // in front when the run starts
        w.OpensReport("1");
        w.Event()[fldKeystrokes] = "secret,";
        w.sim.desktop.shellGivesProcess = false;
        w.sim.desktop.nextStartShowsWindow = c.documentProgramShowsWindow;
        if (c.ownWindowComesToFront) w.sim.desktop.onShellOpen = [&] { w.sim.desktop.foreground = w.ownWindow; };
        w.Run();
        auto shown = w.sim.desktop.ProgramOfLastStart();
        EXPECT_TRUE(w.sim.desktop.opened.empty()) << "no process taken over";
        EXPECT_NE(w.Slot().InUse, 1) << "no close timer without a handle";
        EXPECT_TRUE(w.keys.sent.empty()) << "no keys into a window not known to be the document's";
        EXPECT_TRUE(w.Logged("Event timer not set! (no process handle for C:\\Docs\\report.txt)\r\n")) << w.Log();
        EXPECT_EQ(w.sim.core.gErrorMessage, "") << "the shell did open the document";
        EXPECT_TRUE(shown->running);
        EXPECT_EQ(shown->terminations, 0);
        EXPECT_TRUE(before->running);
    }
}

// A run-as password that cannot be read, or one that is not set, stops the run before any start,
// in both modes. It returns -1 and reports the matching message once through the log,
// gErrorMessage and a notification.
TEST(ProgramEvent, RunAsPasswordThatCannotBeReadOrIsNotSetStopsTheRun) {
    struct Case {
        const char* what;
        ProgramMode mode;
        std::string program, cmdLine;
        std::string password;  // "" = none stored
    };
    const Case cases[] = {
        {"program start", MarlekMode(), "x.exe", "", "pw"},
        {"document", MarlekMode(), "", "C:\\Docs\\a.txt", "pw"},
        {"program start in the runner", WexloMode(), "x.exe", "", "pw"},
        {"no password: program start", MarlekMode(), "x.exe", "", ""},
        {"no password: document in the runner", WexloMode(), "", "C:\\Docs\\a.txt", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EventWorld w(c.mode);
        w.Event()[fldProgram] = c.program;
        w.Event()[fldCmdLine] = c.cmdLine;
        w.Event()[fldRunAs] = *FormatRunAs(RunAs{true, "bob", c.password, "", "", {}}, w.sim.f.protector);
        // Protected on another machine, or damaged: this one cannot read it.
        w.sim.f.protector.refuse = !c.password.empty();
        w.sim.core.settings.NotifyMode = "TEXT";
        w.sim.core.settings.NotifyFlags = "0100";
        EXPECT_EQ(w.Run(), -1);
        EXPECT_TRUE(w.sim.desktop.starts.empty()) << "never started as the current account";
        EXPECT_TRUE(w.sim.desktop.runAsStarts.empty());
        EXPECT_TRUE(w.sim.desktop.shellOpens.empty());
        const std::string error = std::string("Error in Editor.  The password of the run-as user bob ") +
                                  (c.password.empty() ? "is not set; not run." : "cannot be read on this machine; not run.");
        EXPECT_EQ(w.sim.core.gErrorMessage, error);
        ASSERT_EQ(w.notifier.sent.size(), 1u);
        EXPECT_EQ(w.notifier.sent[0].second, error);
        EXPECT_TRUE(w.Logged(error + "\r\n")) << w.Log();
        // The runner names the event in parentheses in its end line, and the scheduler does not.
        EXPECT_TRUE(w.Logged(std::string("End Event: ") + (c.mode.isRunner ? " (Editor)" : " Editor") + " at "))
            << w.Log();
        if (!c.mode.isRunner) {
            ASSERT_FALSE(w.sim.status.errors.empty());
            EXPECT_EQ(w.sim.status.errors.back(), error + w.sim.core.gErrorHint);
        }
    }
}

// A program start that fails is reported with a reason text. The notification has its own subject
// and body, and the status error list receives gErrorMessage followed by gErrorHint.
TEST(ProgramEvent, FailedStartsAreReportedWithTheirReason) {
    EventWorld w;
    w.Event()[fldProgramDir] = "C:\\Tools\\";
    w.Event()[fldProgram] = "gone.exe";
    w.sim.desktop.startError = MakeError(kErrFileNotFound);
    w.sim.core.settings.NotifyMode = "TEXT";
    w.sim.core.settings.NotifyFlags = "0100";
    EXPECT_EQ(w.Run(), -1);
    ASSERT_EQ(w.notifier.sent.size(), 1u);
    EXPECT_EQ(w.notifier.sent[0].first, "QV Notify: Event Error in  Editor");
    EXPECT_EQ(w.notifier.sent[0].second, " Error in  loading, specified program not found.");
    EXPECT_EQ(w.sim.core.gErrorMessage, "Could not open C:\\Tools\\gone.exe (Unknown or Invalid Executable.)");
    ASSERT_FALSE(w.sim.status.errors.empty());
    EXPECT_EQ(w.sim.status.errors.back(), w.sim.core.gErrorMessage + w.sim.core.gErrorHint);
    EXPECT_TRUE(w.Logged("Could not open C:\\Tools\\gone.exe"));
    EXPECT_TRUE(w.Logged("End Event:  Editor at"));

    EventWorld shell;
    shell.Event()[fldCmdLine] = "C:\\Docs\\a.txt";
    // A shell failure code of 2 gives the reason "File/Path not found.".
    shell.sim.desktop.shellCode = 2;
    shell.Run();
    EXPECT_EQ(shell.sim.core.gErrorMessage, "Could not open C:\\Docs\\a.txt (File/Path not found.)");
    // Other codes map to fixed reasons, and an unlisted code such as 99 gives "Unknown error!".
    EXPECT_EQ(StartErrorReason(21), "Program designed for different OS or Windows version.");
    EXPECT_EQ(StartErrorReason(8), "Insufficient memory.");
    EXPECT_EQ(StartErrorReason(99), "Unknown error!");
}

// The program ends with exit code 5 right after the second key item is sent, so the third item is
// never sent and Run returns 5.
TEST(ProgramEvent, KeystrokesGoToTheProgramUntilItEnds) {
    EventWorld w;
    w.StartsProgram("0");
    w.Event()[fldKeystrokes] = "ab,{WAIT 1},cd,ef,";
    w.keys.onSend = [&] {
        if (w.keys.sent.size() == 2) w.sim.desktop.EndProgram(*w.sim.desktop.ProgramOfLastStart(), 5);
    };
    EXPECT_EQ(w.Run(), 5);
    EXPECT_EQ(w.keys.sent.size(), 2u) << "no keys after the program ended";
    EXPECT_TRUE(w.Logged("Sending keystrokes\r\n"));
    EXPECT_TRUE(w.Logged("Activate: \"Program window\"\r\n"));
    // Keys appear in the log masked: "ab" is logged as "**", one asterisk per character.
    EXPECT_TRUE(w.Logged("Send: ** to \"Program window\"\r\n")) << w.Log();
    EXPECT_TRUE(w.Logged("Can't send keys.  \\x.exe ended at ")) << w.Log();
}

// The close timer belongs to the event that ran. A Paste onto its row during
// the keystroke wait (a pump inside the run) puts another event there; the
// slot still names the first one, so the pasted event's after-close program
// never starts for a program it did not start.
TEST(ProgramEvent, TheQueuedProgramIsTheRunsEventThoughItsRowWasPastedOverMeanwhile) {
    EventWorld w;
    w.StartsProgram("1");
    w.Event()[fldKeystrokes] = "ab,{WAIT 2},cd,";
    // The id of the event that started the run, taken before any paste can replace the row.
    const EventId ran = EventIdOf(w.sim.core, 0);
    // The pasted event's after-close program exists on disk, so it would start if the queue ever
    // tried it.
    w.sim.f.folder.Write("backup.exe", "MZ");
    bool pasted = false;
    // The paste happens once, on the first pump after a key has been sent, and replaces row 0 with
    // a copy that has a new id and its own after-close program.
    w.sim.pump.onPump = [&] {
        if (pasted || w.keys.sent.empty()) return;
        pasted = true;
        EventRecord other = w.Event();
        other.id = NewEventId();
        other[fldDescription] = "Pasted";
        other[fldReloadDir] = w.sim.f.folder.dir();
        other[fldReloadFile] = "backup.exe";
        w.Event() = other;
    };
    w.Run();
    ASSERT_TRUE(pasted) << "the run did not pump during its wait";
    ASSERT_EQ(w.Slot().InUse, 1);
    EXPECT_EQ(w.Slot().Event, ran);

    w.sim.pump.onPump = nullptr;
    // Once the program has ended, processing the queue frees the slot, starts nothing, and logs
    // that the event is no longer in the table.
    w.sim.desktop.EndProgram(*w.sim.desktop.ProgramOfLastStart(), 0);
    const std::size_t startsBefore = w.sim.desktop.starts.size();
    QueueParts queue{w.sim.desktop, w.sim.desktop, w.sim.status};
    ProcessTerminationQueue(w.sim.core, queue);
    EXPECT_NE(w.Slot().InUse, 1);
    EXPECT_EQ(w.sim.desktop.starts.size(), startsBefore) << "the pasted event's after-close program started";
    EXPECT_TRUE(w.Logged("No after-close program: the event is no longer in the table")) << w.Log();
}

// Keystrokes are cancelled before sending in two cases: the program ends at launch with code 3, or
// its window never shows and this program's own window stays in front. Each cancelled run sets no
// close timer and still logs the end of the event.
TEST(ProgramEvent, KeystrokesAreCancelledBeforeTheyCouldGoAstray) {
    struct Case {
        const char* what;
        std::function<void(EventWorld&)> arrange;
        std::string line;
    };
    const Case cases[] = {
        {"the program ended before its keys",
         [](EventWorld& w) { w.sim.desktop.onLaunch = [&w](SimProgram& p) { w.sim.desktop.EndProgram(p, 3); }; },
         "Event cancelled, \\x.exe ended at 07:13:05\r\n"},
        {"the program never came to the front, this window did",
         [](EventWorld& w) { w.sim.desktop.nextStartShowsWindow = false; },
         "Event cancelled!, (current Window is Tavrix)\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EventWorld w;
        w.StartsProgram("1");
        w.Event()[fldKeystrokes] = "secret,";
        c.arrange(w);
        w.Run();
        EXPECT_TRUE(w.keys.sent.empty());
        EXPECT_TRUE(w.Logged(c.line)) << w.Log();
        EXPECT_NE(w.Slot().InUse, 1) << "a cancelled run sets no close timer";
        EXPECT_TRUE(w.Logged("End Event:  Editor at "));
    }
}

// The keys go into a window of the started program or nowhere: never into
// this program's own windows, whatever they are called, nor into another
// program that holds the front.
TEST(ProgramEvent, KeystrokesAreTypedOnlyIntoTheStartedProgram) {
    // The line logged when no window of the started program is in front; the run then types
    // nothing further.
    constexpr const char* kRefused = "Can't send keys.  No window of \\x.exe in front; nothing typed.\r\n";
    struct Case {
        const char* what;
        const char* keys;
        std::function<void(EventWorld&)> arrange;
        std::size_t sent;
        const char* line;
    };
    const Case cases[] = {
        {"the program's window will not come to the front", "bc",
         [](EventWorld& w) {
             // Every attempt to bring the program's window to the front leaves this program's own
             // window there instead.
             w.sim.desktop.onBringToFront = [&w](WindowId) { w.sim.desktop.foreground = w.ownWindow; };
         },
         0, kRefused},
        {"this program's alarm took the front while the program started", "bc,",
         [](EventWorld& w) {
             w.sim.desktop.nextStartShowsWindow = false;
             // At launch, a new window with this program's own pid takes the front, so the start
             // shows no window of its own.
             w.sim.desktop.onLaunch = [&w](SimProgram&) {
                 w.sim.desktop.foreground = w.sim.desktop.AddWindow("Reminder", SimDesktop::kSelfPid);
             };
         },
         0, kRefused},
        {"another program took the front after the first item", "a,b,",
         [](EventWorld& w) {
             // After the first item is sent, a different program's window takes the front on every
             // bring-to-front, so only one item goes out.
             w.keys.onSend = [&w] {
                 const auto other = w.sim.desktop.Launch("Browser");
                 w.sim.desktop.onBringToFront = [&w, other](WindowId) {
                     w.sim.desktop.foreground = w.sim.desktop.WindowOf(other->pid);
                 };
             };
         },
         1, kRefused},
        {"a dialog of the program itself takes them", "a,b,",
         [](EventWorld& w) {
             // After the first item, a dialog belonging to the started program's pid takes the
             // front, and the second item goes into that dialog.
             w.keys.onSend = [&w] {
                 const std::uint32_t pid = w.sim.desktop.ProgramOfLastStart()->pid;
                 w.sim.desktop.foreground = w.sim.desktop.AddWindow("Save As", pid);
             };
         },
         2, "Send: * to \"Save As\"\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EventWorld w;
        w.StartsProgram("0");
        w.Event()[fldKeystrokes] = c.keys;
        c.arrange(w);
        w.Run();
        EXPECT_EQ(w.keys.sent.size(), c.sent);
        EXPECT_TRUE(w.Logged(c.line)) << w.Log();
        if (c.sent == 0) { EXPECT_FALSE(w.Logged("Send: ")) << w.Log(); }
        EXPECT_TRUE(w.Logged("End Event:  Editor at "));
    }
}

// The program shows no window, the desktop is in front, and the program ends on the second status
// read. The run returns its exit code 0, sets no close timer and logs why.
TEST(ProgramEvent, EndedProgramWhoseLastWindowWasTheDesktopIsNotQueued) {
    EventWorld w;
    w.StartsProgram("1");
    w.sim.desktop.nextStartShowsWindow = false;
    w.sim.desktop.foreground = SimDesktop::kDesktop;
    int reads = 0;
    w.sim.desktop.onLaunch = [&](SimProgram& p) {
        p.onStatus = [&](SimProgram& self) {
            if (++reads == 2) w.sim.desktop.EndProgram(self, 0);
        };
    };
    EXPECT_EQ(w.Run(), 0);
    EXPECT_TRUE(w.Logged("Event timer not set! (window handle is the desktop)\r\n")) << w.Log();
    EXPECT_TRUE(w.Logged("End Event:  Editor at "));
    EXPECT_NE(w.Slot().InUse, 1);
}

// With HideCursor on, the run drives the pointer's show count below -5 and then restores it to its
// starting value, whatever that was: 0, 2 or -1. With the setting off, the pointer is never
// touched.
TEST(ProgramEvent, HiddenPointerGetsItsShowCountBack) {
    for (int start : {0, 2, -1}) {
        SCOPED_TRACE(start);
        EventWorld w;
        w.StartsProgram();
        w.sim.core.settings.HideCursor = 1;
        w.sim.desktop.cursorCount = start;
        w.sim.desktop.lowestCursorCount = start;
        w.Run();
        EXPECT_LT(w.sim.desktop.lowestCursorCount, -5);
        EXPECT_EQ(w.sim.desktop.cursorCount, start);
    }
    EventWorld off;
    off.StartsProgram();
    off.Run();
    EXPECT_EQ(off.sim.desktop.cursorCalls, 0);
}

// An existing working folder is given to the started program and logged. A folder that does not
// exist is passed as "" and is not logged.
TEST(ProgramEvent, WorkingFolderGoesToTheStartedProgram) {
    EventWorld w;
    const std::string folder = w.sim.f.folder.dir();
    w.StartsProgram();
    w.Event()[fldWorkDir] = folder;
    w.Run();
    ASSERT_EQ(w.sim.desktop.starts.size(), 1u);
    EXPECT_EQ(w.sim.desktop.starts[0].workDir, folder);
    EXPECT_TRUE(w.Logged("Changed system path to " + folder + "\r\n"));

    EventWorld missing;
    missing.StartsProgram();
    missing.Event()[fldWorkDir] = missing.sim.f.folder.dir() + "no such folder";
    missing.Run();
    EXPECT_EQ(missing.sim.desktop.starts[0].workDir, "");
    EXPECT_FALSE(missing.Logged("Changed system path"));
}

// When the window to close first is not found, the run sets and logs the error but still starts
// the program.
TEST(ProgramEvent, WindowToCloseFirst) {
    EventWorld notFound;
    notFound.Event()[fldKillTitle] = "Old";
    notFound.StartsProgram();
    notFound.Run();
    EXPECT_EQ(notFound.sim.core.gErrorMessage, "Error in Editor.  Window \"Old\" not found.");
    EXPECT_TRUE(notFound.Logged("Error in Editor.  Window \"Old\" not found.\r\n"));
    EXPECT_EQ(notFound.sim.desktop.starts.size(), 1u) << "the run goes on";

    // A window that closes is logged as closed and needs no keys. One that ignores the close
    // request gets the close keys once and is logged as "Can't close".
    for (bool ignores : {false, true}) {
        SCOPED_TRACE(ignores);
        EventWorld w;
        auto old = w.sim.desktop.Launch("Old");
        old->ignoresClose = ignores;
        w.Event()[fldKillTitle] = "Old";
        w.Event()[fldKillKeys] = "%{F4},";
        w.StartsProgram();
        w.Run();
        EXPECT_EQ(w.keys.sent.size(), ignores ? 1u : 0u) << "close keys only for a window that stayed";
        EXPECT_TRUE(w.Logged(ignores ? "Can't close: Old\r\n" : "closed: Old\r\n")) << w.Log();
        EXPECT_EQ(w.sim.desktop.starts.size(), 1u);
    }
}

// An event with neither a program nor a command line returns -1, starts nothing, types none of its
// keys and logs both the reason and the cancel.
TEST(ProgramEvent, NothingToRun) {
    EventWorld w;
    w.Event()[fldKeystrokes] = "abc,";
    w.Event()[fldTerminateAfter] = "1";
    EXPECT_EQ(w.Run(), -1);
    EXPECT_TRUE(w.sim.desktop.starts.empty());
    EXPECT_TRUE(w.sim.desktop.shellOpens.empty());
    EXPECT_EQ(w.sim.core.gErrorMessage, "Nothing specified to run");
    EXPECT_TRUE(w.Logged("Nothing specified to run\r\n"));
    EXPECT_TRUE(w.Logged("Event cancelled, "));
    EXPECT_TRUE(w.keys.sent.empty());
}

// The runner names the event in parentheses, logs no trigger and adds nothing to the status error
// list.
TEST(ProgramEvent, RunnerNamesTheEventInParenthesesAndStopsWhenExiting) {
    EventWorld w(WexloMode());
    w.StartsProgram();
    w.Run();
    EXPECT_TRUE(w.Logged(" -  (Editor)\r\n")) << w.Log();
    EXPECT_FALSE(w.Logged("[trigger"));
    EXPECT_TRUE(w.sim.status.errors.empty());

    EventWorld exiting(WexloMode());
    exiting.StartsProgram();
    // With gExiting already set, the runner returns 0 before starting anything or writing any log
    // text.
    exiting.sim.core.gExiting = true;
    EXPECT_EQ(exiting.Run(), 0);
    EXPECT_TRUE(exiting.sim.desktop.starts.empty());
    EXPECT_EQ(exiting.Log(), "");
}

// A stop comes 3 s into a long wait of the runner's run, as a handler inside
// a pump (the close a stopping program posts). The runner takes messages
// throughout every wait, so it hears the stop within a second, and every wait
// then ends the run.
TEST(ProgramEvent, RunnerHearsAStopWithinASecondInItsWaits) {
    const struct {
        const char* what;
        std::string keystrokes;
        std::string keyDelay;
        bool showsWindow;
        std::uint64_t runEndsBy;  // ms after the run began
    } cases[] = {
        {"its keystrokes wait for a window", "{WAITWINDOW NoSuchWindowXYZ 60S},", "", true, 4000},
        {"it waits for the program's window", "ab", "60", false, 4000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EventWorld w(WexloMode());
        w.StartsProgram("0");
        w.Event()[fldKeystrokes] = c.keystrokes;
        w.Event()[fldKeyDelay] = c.keyDelay;
        w.sim.desktop.nextStartShowsWindow = c.showsWindow;
        // Waits advance the simulation clock, so the elapsed times below are simulated
        // milliseconds.
        const Clock& clock = *w.sim.core.svc.clock;
        const std::uint64_t begin = clock.TickMs();
        std::uint64_t lastPump = begin, longestGap = 0, heardAt = 0;
        // Every pump records the longest gap since the previous pump, and the first pump at least
        // 3000 ms into the run sets gExiting, as a stop would.
        w.sim.pump.onPump = [&] {
            const std::uint64_t now = clock.TickMs();
            longestGap = std::max(longestGap, now - lastPump);
            lastPump = now;
            if (heardAt == 0 && now - begin >= 3000) {
                heardAt = now;
                w.sim.core.gExiting = true;
            }
        };
        w.Run();
        ASSERT_NE(heardAt, 0u) << "the stop was never heard";
        EXPECT_LE(heardAt - begin, 4000u);
        EXPECT_LE(longestGap, 1000u) << "a wait took no messages for longer than a second";
        // After the stop, the wait in progress ends the run within its deadline, well short of the
        // 60-second wait.
        EXPECT_LE(clock.TickMs() - begin, c.runEndsBy);
    }
}

}  // namespace
}  // namespace tavrix
