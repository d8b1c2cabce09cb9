// DoTask on a simulated desktop with a recording shut-down service: which
// system action each task asks for (never a real one), the keys it types and
// where, the file operations on real files in a temporary folder, the applet
// commands, the Inet routing and the texts it leaves in the log and status.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>

#include "core/path_routines.h"
#include "engine/task_event.h"
#include "program_fakes.h"

namespace tavrix {
namespace {

using test::SimCore;
using test::SimDesktop;
using test::RecordingKeys;
using test::RecordingNotifier;
using test::RecordingRecycleBin;

// Stands in for the system's shut-down service, so no test ever logs off or powers down the
// machine. Each call appends a short name to calls in the order DoTask makes it, and every
// answering call returns the same result. A test therefore sets result once to make the whole
// shut-down path fail.
class RecordingShutdown : public SystemShutdown {
public:
    // Names of the calls in order, such as "privilege local" then "end reboot". The ExitWin tests
    // compare the whole list, so an extra, missing or reordered call fails them.
    std::vector<std::string> calls;
    ErrorInfo result;  // what every shut-down call answers
    // Keeps the last remote request, so tests can check the machine, message, warning time and
    // flags that DoTask parsed from the event.
    RemoteShutdown remote;

    // Records which privilege DoTask asked for. The expected lists show that it comes before the
    // action it enables, and that it is never requested when a remote shut-down stops early.
    void EnableShutdownPrivilege(Core&, bool isRemote) override {
        calls.push_back(isRemote ? "privilege remote" : "privilege local");
    }
    ErrorInfo EndSession(SessionEnd how, bool force) override {
        // Indexed by the SessionEnd value, so this table has to follow the enum's order. A forced
        // shut-down is recorded as "end shutdown force".
        static const char* kNames[] = {"logoff", "shutdown", "reboot", "poweroff"};
        calls.push_back(std::string("end ") + kNames[int(how)] + (force ? " force" : ""));
        return result;
    }
    ErrorInfo Hibernate(bool) override {
        calls.push_back("hibernate");
        return result;
    }
    // Recorded under the machine's name, for example "remote OFFICE2", so a test sees which
    // computer was asked.
    ErrorInfo ShutDownRemote(const RemoteShutdown& request) override {
        calls.push_back("remote " + request.machine);
        remote = request;
        return result;
    }
};

// The files of a real folder; modification times come from the test (a file
// it names no time for was modified "now").
class TestFolders : public FolderLister {
public:
    // Holds a reference, so the clock must outlive this lister. TaskWorld builds both from the
    // same SimCore.
    explicit TestFolders(test::FakeClock& clock) : clock_(clock) {}
    // Maps a file name to its modification time. Names not listed get the clock's current time, so
    // for any age test they are as new as possible.
    std::map<std::string, LocalDateTime> modified;
    // Files named here keep ListedFile's default time. This lets a test model a file whose age
    // cannot be read.
    std::set<std::string> unreadable;

    // Lists only the regular files directly in the folder. Subfolders such as "sub" are skipped,
    // so a wildcard operation never picks them up.
    std::vector<ListedFile> FilesIn(const std::string& folder) override {
        std::string path = folder;
        // DoTask passes Windows-style folders. Turning backslashes into slashes lets
        // std::filesystem find the same folder on any platform.
        for (char& c : path)
            if (c == '\\') c = '/';
        std::vector<ListedFile> files;
        // Because an error_code is passed, the iterator does not throw. A missing or unreadable
        // folder just yields an empty list.
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(path, ec)) {
            if (!entry.is_regular_file()) continue;
            ListedFile f;
            f.name = entry.path().filename().string();
            if (!unreadable.count(f.name)) f.modified = modified.count(f.name) ? modified[f.name] : clock_.now;
            files.push_back(f);
        }
        return files;
    }

private:
    test::FakeClock& clock_;
};

// Title of the program's own window. TaskWorld puts it in front so that key tests start from a
// known foreground window.
constexpr const char* kOwnTitle = "Tavrix Professional";

// Builds a complete desktop for one DoTask call: a simulated core with one Task event "Nightly" at
// index 0, recording fakes for keys, recycle bin, notifier and shut-down, and the real-folder
// lister. Each test builds a fresh world, so no state carries between cases.
struct TaskWorld {
    SimCore sim;
    RecordingKeys keys;
    RecordingRecycleBin bin;
    RecordingNotifier notifier;
    RecordingShutdown shutdown;
    // Declared after sim because members are built in declaration order. sim.f.clock must already
    // exist when the lister takes its reference.
    TestFolders folders{sim.f.clock};
    // Counts how often the program-ending callback ran. ExitWin modes that end the program must
    // raise it to exactly 1.
    int endings = 0;
    // Wires the fakes in the order TaskParts takes them. The lambda only counts, so an Exit task
    // never ends the test process. The trailing {} leaves the Inet routines empty, which is why an
    // Inet test that installs none gets "is not available".
    TaskParts parts{sim.desktop, sim.desktop, keys, bin, sim.status, notifier, shutdown, folders,
                    [this](Core&) { ++endings; }, {}};
    Core& core = sim.core;

    // Defaults to MarlekMode. Tests pass WexloMode to check the runner's different log and error
    // texts.
    explicit TaskWorld(const ProgramMode& mode = MarlekMode()) : sim(mode) {
        EventRecord& e = sim.AddEvent(0, "Nightly");
        e[fldType] = "Task";
        // Index 0 picks the "Nightly" event. The trigger name appears in the main program's begin
        // line as "[trigger Weekly]".
        core.scheduler.gRunIndex = 0;
        core.scheduler.gRunTrigger = "Weekly";
        // kSelfPid marks this window as belonging to the program itself.
        sim.desktop.foreground = sim.desktop.AddWindow(kOwnTitle, SimDesktop::kSelfPid);
    }
    // Edits the very event DoTask reads, so every change must be made before Run.
    EventRecord& Event() { return *core.EventTable.Edit(0); }
    // Returns DoTask's error text, which is empty when the task succeeded.
    std::string Run() { return DoTask(core, parts); }
    std::string Log() const { return sim.Log(); }
    std::string Dir() const { return sim.f.folder.dir(); }
    // Sets the task to FileOPT and packs op, source, new name and destination into one formatted
    // field, the way the event table stores them. In these tests op 0 copies, 1 renames, 2
    // recycles, 3 deletes and 4 moves.
    void FileTask(int op, const std::string& source, const std::string& newName, const std::string& destination) {
        Event()[fldTask] = "FileOPT";
        Event()[fldFileFunction] = FormatFileFunction(FileFunction{op, source, newName, destination});
    }
    // Names are relative to the temporary folder and may include "sub/".
    bool Has(const std::string& name) const { return sim.f.folder.Exists(name); }
};

// Substring check, so log assertions need not match whole log lines.
bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// ---- start and end ----------------------------------------------------------

TEST(DoTaskFrame, MainProgramNamesTheTaskAndItsTrigger) {
    // In the main program the begin line names the description and trigger. The end line follows
    // the task's own output. Status first shows the running event and is cleared at the end.
    TaskWorld w;
    w.Event()[fldTask] = "ExitWin";
    w.Event()[fldTaskMode] = "Exit Tavrix";
    w.Run();
    const std::string log = w.Log();
    EXPECT_TRUE(Contains(log, "Begin Task:  Nightly [trigger Weekly]")) << log;
    // rfind takes the last end line. Comparing it with the position of "Exiting Tavrix" shows the
    // end was logged after the task's own output.
    const auto end = log.rfind("End Task:  Nightly");
    ASSERT_NE(end, std::string::npos) << log;
    EXPECT_GT(end, log.find("Exiting Tavrix"));
    ASSERT_FALSE(w.sim.status.activity.empty());
    EXPECT_EQ(w.sim.status.activity.front(), "Currently running Nightly");
    EXPECT_EQ(w.sim.status.activity.back(), "");
}

TEST(DoTaskFrame, RunnerNamesTheTaskInBracketsWithTheTime) {
    // In runner mode an empty description names the event by its index, with the fake clock's time
    // 07:13:05 and no trigger. After the program exits, the runner also logs "End Log" and calls
    // the ender once.
    TaskWorld w(WexloMode());
    w.Event()[fldDescription] = "";
    w.Event()[fldTask] = "ExitWin";
    w.Event()[fldTaskMode] = "Exit Tavrix";
    w.Run();
    const std::string log = w.Log();
    EXPECT_TRUE(Contains(log, "Begin Task:  (Task #0) at 07:13:05")) << log;
    EXPECT_FALSE(Contains(log, "[trigger")) << log;
    EXPECT_TRUE(Contains(log, "Exiting Tavrix")) << log;
    EXPECT_TRUE(Contains(log, "End Log")) << log;
    EXPECT_EQ(w.endings, 1);
}

TEST(DoTaskFrame, UnknownTaskCodeIsAnErrorAndDoesNothing) {
    // An unknown task code returns an error and also stores it in gErrorMessage. The status error
    // line adds gErrorHint, and no shut-down call is made.
    TaskWorld w;
    w.Event()[fldTask] = "Format";
    const std::string error = w.Run();
    EXPECT_EQ(error, "Error in Nightly.  Unknown task \"Format\".");
    EXPECT_EQ(w.core.gErrorMessage, error);
    EXPECT_TRUE(w.shutdown.calls.empty());
    ASSERT_EQ(w.sim.status.errors.size(), 1u);
    EXPECT_EQ(w.sim.status.errors[0], error + w.core.gErrorHint);
}

TEST(DoTaskFrame, IndexOutsideTheTableRunsNothing) {
    // Index 5 is outside a one-event table. DoTask returns at once with no error and writes
    // nothing to the log.
    TaskWorld w;
    w.core.scheduler.gRunIndex = 5;
    EXPECT_EQ(w.Run(), "");
    EXPECT_EQ(w.Log(), "");
}

TEST(DoTaskFrame, UnexpectedErrorIsReportedAndNotified) {
    // An exception thrown inside a routine is caught by DoTask. bad_alloc becomes the
    // out-of-memory message naming "DoTask", the notifier receives it under the event's subject,
    // and the end of the task is still logged.
    TaskWorld w;
    w.core.settings.NotifyMode = "Email";
    w.core.settings.NotifyFlags = "01";
    w.Event()[fldType] = "Inet";
    w.Event()[fldInetFunction] = "Download File (HTTP)";
    // The HTTP routine throws instead of returning. This reaches DoTask's catch path rather than
    // an ordinary error return.
    w.parts.inet.httpDownload = [](Core&, int) { throw std::bad_alloc(); };
    const std::string error = w.Run();
    EXPECT_EQ(error, ErrorMessageText(kErrOutOfMemory, MakeError(kErrOutOfMemory).description, "DoTask"));
    ASSERT_EQ(w.notifier.sent.size(), 1u);
    EXPECT_EQ(w.notifier.sent[0].first, "QV Notify: Event Error in  Nightly");
    EXPECT_EQ(w.notifier.sent[0].second, error);
    EXPECT_TRUE(Contains(w.Log(), "End Task:")) << w.Log();
}

// ---- Inet -------------------------------------------------------------------

TEST(DoTaskInet, EachFunctionGoesToItsOwnRoutineWithTheEvent) {
    // Each function name selects exactly one of the four routines in parts.inet, in the order
    // http, ftp-up, ftp-down, mail.
    const struct {
        const char* function;
        const char* routine;
    } cases[] = {
        {"Download File (HTTP)", "http"},
        {"Upload File (FTP)", "ftp-up"},
        {"Download File (FTP)", "ftp-down"},
        {"Send Email (MAPI)", "mail"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.function);
        TaskWorld w;
        // The event table grows to three rows and event 0 is copied to row 2, which then runs.
        // Expecting "http 2" proves the routine gets the running index and not 0.
        test::Reshape(w.core, [&](EventList& t) { t.resize(3); });
        *w.core.EventTable.Edit(2) = w.Event();
        w.core.scheduler.gRunIndex = 2;
        w.core.EventTable.Edit(2)[fldType] = "Inet";
        w.core.EventTable.Edit(2)[fldInetFunction] = c.function;
        std::vector<std::string> called;
        // Builds one recording routine per name. Each call appends "name index", so the expected
        // one-item vector proves that exactly one routine ran, once.
        auto recorder = [&called](const char* name) {
            return [&called, name](Core&, int index) { called.push_back(std::string(name) + " " + std::to_string(index)); };
        };
        w.parts.inet = {recorder("http"), recorder("ftp-up"), recorder("ftp-down"), recorder("mail")};
        EXPECT_EQ(w.Run(), "");
        EXPECT_EQ(called, std::vector<std::string>{std::string(c.routine) + " 2"});
    }
}

TEST(DoTaskInet, MissingRoutineOrUnknownFunctionIsAnErrorNotASuccess) {
    // An upload function with no routine installed and an unknown function name both fail. Each
    // error is returned, written to the log and shown once in the status.
    const struct {
        const char* function;
        const char* error;
    } cases[] = {
        {"Upload File (FTP)", "Error in Nightly.  The function \"Upload File (FTP)\" is not available."},
        {"Fax It", "Error in Nightly.  Unknown internet function \"Fax It\"."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.function);
        TaskWorld w;
        w.Event()[fldType] = "Inet";
        w.Event()[fldInetFunction] = c.function;
        EXPECT_EQ(w.Run(), c.error);
        EXPECT_TRUE(Contains(w.Log(), c.error)) << w.Log();
        EXPECT_EQ(w.sim.status.errors.size(), 1u);
    }
}

// ---- ExitWin ----------------------------------------------------------------

TEST(DoTaskExitWin, EachModeAsksTheSystemForItsOwnAction) {
    // The switch field "1" adds force to the session end and "0" leaves it off. A remote shut-down
    // asks for the remote privilege. The two Exit modes call nothing on the system.
    const struct {
        const char* mode;
        const char* force;
        std::vector<std::string> calls;
        const char* logLine;
    } cases[] = {
        {"Log Off Windows", "0", {"privilege local", "end logoff"}, "Exiting Windows"},
        {"Shut Down Windows", "1", {"privilege local", "end shutdown force"}, "Exiting Windows"},
        {"Reboot Windows", "0", {"privilege local", "end reboot"}, "Rebooting Windows"},
        {"Power Off System", "1", {"privilege local", "end poweroff force"}, "Exiting Windows"},
        {"Hibernate", "0", {"privilege local", "hibernate"}, "Hibernating..."},
        {"Shut Down Remote", "0", {"privilege remote", "remote OFFICE2"}, "Shutting down remote machine OFFICE2"},
        {"Exit Tavrix", "0", {}, "Exiting Tavrix"},
        {"Exit Marlek", "0", {}, "Exiting Tavrix"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        TaskWorld w;
        w.Event()[fldTask] = "ExitWin";
        w.Event()[fldTaskMode] = c.mode;
        w.Event()[fldSwitch] = c.force;
        // Set on every case, but only Shut Down Remote reads it, so OFFICE2 appears only in that
        // case's calls and log.
        w.Event()[fldRemoteShutdown] = "OFFICE2||30|-1|0";
        EXPECT_EQ(w.Run(), "");
        EXPECT_EQ(w.shutdown.calls, c.calls);
        EXPECT_TRUE(Contains(w.Log(), c.logLine)) << w.Log();
        // The modes starting with "Exit " end the program and must call the ender exactly once.
        // Every system action leaves the count at 0.
        const bool endsProgram = std::string(c.mode).rfind("Exit ", 0) == 0;
        EXPECT_EQ(w.endings, endsProgram ? 1 : 0);
    }
}

TEST(DoTaskExitWin, SessionEndLogsJustBeforeTheCall) {
    // "Exiting Windows" is logged first and "Executing ExitWindows NOW." after it, right before
    // the system call. A successful call logs no "Failed".
    TaskWorld w;
    w.Event()[fldTask] = "ExitWin";
    w.Event()[fldTaskMode] = "Shut Down Windows";
    w.Run();
    const std::string log = w.Log();
    const auto exiting = log.find("Exiting Windows");
    const auto now = log.find("Executing ExitWindows NOW.");
    ASSERT_NE(now, std::string::npos) << log;
    EXPECT_LT(exiting, now);
    EXPECT_FALSE(Contains(log, "Failed")) << log;
}

TEST(DoTaskExitWin, FailedSessionEndSaysWhyInEachProgram) {
    // A permission-denied result makes the reboot fail. Each mode has its own failure line and
    // explanation in the log, and the failure line is also part of the returned error.
    const struct {
        ProgramMode mode;
        const char* failed;
        const char* explanation;
    } cases[] = {
        {MarlekMode(), "Rebooting Windows - Failed (70 ",
         "For shutdown events, an error here usually means an app refused to terminate, Windows was unable to kill "
         "it or the user was not granted shutdown privileges."},
        {WexloMode(), "Exiting Windows - Failed",
         "For shutdown events, any error here almost invariably means some app refused to terminate (or Windows was "
         "unable to kill it)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failed);
        TaskWorld w(c.mode);
        w.shutdown.result = MakeError(kErrPermissionDenied);
        w.Event()[fldTask] = "ExitWin";
        w.Event()[fldTaskMode] = "Reboot Windows";
        const std::string error = w.Run();
        EXPECT_TRUE(Contains(error, c.failed)) << error;
        EXPECT_TRUE(Contains(w.Log(), c.failed)) << w.Log();
        EXPECT_TRUE(Contains(w.Log(), c.explanation)) << w.Log();
    }
    // For a reboot that succeeds, the runner's pre-call line adds that it should be the last entry
    // before restarting.
    TaskWorld runner(WexloMode());
    runner.Event()[fldTask] = "ExitWin";
    runner.Event()[fldTaskMode] = "Reboot Windows";
    runner.Run();
    EXPECT_TRUE(Contains(runner.Log(),
                         "Executing ExitWindows NOW.  If successful, this should be the last log entry before restarting"))
        << runner.Log();
}

TEST(DoTaskExitWin, HibernationTextsAndRefusal) {
    // Hibernation refused with kErrInvalidCall returns the not-supported text. The runner's start
    // line reads "Hybernating...", while the mode table expects the main program's
    // "Hibernating...".
    TaskWorld runner(WexloMode());
    runner.Event()[fldTask] = "ExitWin";
    runner.Event()[fldTaskMode] = "Hibernate";
    runner.shutdown.result = MakeError(kErrInvalidCall);
    EXPECT_EQ(runner.Run(), "Sorry, your system does not currently support Hibernation");
    EXPECT_TRUE(Contains(runner.Log(), "Hybernating...")) << runner.Log();
}

TEST(DoTaskExitWin, RemoteShutDownPassesItsPartsAndDefaultsTheMessage) {
    // The remote field splits on "|" into machine, message, warning seconds and two flags.
    // "SERVER9||45|-1|-1" gives an empty message, replaced by the default text, a 45-second
    // warning, and -1 in both flags turning force and reboot on.
    TaskWorld w;
    w.Event()[fldTask] = "ExitWin";
    w.Event()[fldTaskMode] = "Shut Down Remote";
    w.Event()[fldRemoteShutdown] = "SERVER9||45|-1|-1";
    w.Run();
    EXPECT_EQ(w.shutdown.remote.machine, "SERVER9");
    EXPECT_EQ(w.shutdown.remote.message, "The system is being shutdown by the administrator");
    EXPECT_EQ(w.shutdown.remote.warningSeconds, 45);
    EXPECT_TRUE(w.shutdown.remote.force);
    EXPECT_TRUE(w.shutdown.remote.reboot);

    // This second run uses the same world. A given message is kept and 0 turns force off. A
    // failing call returns the "Unable to shutdown" text naming the machine.
    w.Event()[fldRemoteShutdown] = "SERVER9|Back in five|0|0|0";
    w.shutdown.result = MakeError(kErrPathFileAccess);
    const std::string error = w.Run();
    EXPECT_EQ(w.shutdown.remote.message, "Back in five");
    EXPECT_FALSE(w.shutdown.remote.force);
    EXPECT_EQ(error,
              "Unable to shutdown SERVER9.  Possible reasons: The machine is unavailable, is not running NT/2000 or "
              "you lack administrative rights");
}

TEST(DoTaskExitWin, RemoteShutDownWithoutMachineShutsNothingDown) {
    // An empty machine field stops before any call, even the privilege request, and the error is
    // logged.
    TaskWorld w;
    w.Event()[fldTask] = "ExitWin";
    w.Event()[fldTaskMode] = "Shut Down Remote";
    w.Event()[fldRemoteShutdown] = "|msg|30|0|0";
    EXPECT_EQ(w.Run(), "No machine name specified to shut down!");
    EXPECT_TRUE(w.shutdown.calls.empty());
    EXPECT_TRUE(Contains(w.Log(), "No machine name specified to shut down!")) << w.Log();
}

TEST(DoTaskExitWin, ExitWithoutAnEnderIsAnErrorNotASilentSuccess) {
    // Without an ender, an Exit mode returns and stores an error instead of reporting success.
    TaskWorld w;
    w.parts.endProgram = nullptr;
    w.Event()[fldTask] = "ExitWin";
    w.Event()[fldTaskMode] = "Exit Tavrix";
    EXPECT_NE(w.Run(), "");
    EXPECT_FALSE(w.core.gErrorMessage.empty());
}

TEST(DoTaskExitWin, UnknownModeShutsNothingDown) {
    // An unknown mode returns an error naming that mode. It makes no system call and does not end
    // the program.
    TaskWorld w;
    w.Event()[fldTask] = "ExitWin";
    w.Event()[fldTaskMode] = "Suspend";
    EXPECT_EQ(w.Run(), "Error in Nightly.  Unknown exit mode \"Suspend\".");
    EXPECT_TRUE(w.shutdown.calls.empty());
    EXPECT_EQ(w.endings, 0);
}

// ---- RunCPLA ----------------------------------------------------------------

TEST(ControlPanelCommand, AppletTableAndTabs) {
    // Each caption maps to one applet file appended to this command, and a kept tab becomes
    // ",,tab". "Default", empty and a tab the applet does not take all drop the tab: Display drops
    // "21" while System keeps "20". Control Panel has no applet file. The runner has no Power
    // Options, captions match only with their exact case, and unlisted captions give nullopt.
    const std::string base = "C:\\Windows\\system32\\rundll32.exe shell32.dll,Control_RunDLL";
    const struct {
        bool runner;
        const char* caption;
        const char* tab;
        std::optional<std::string> command;
    } cases[] = {
        {false, "Display Properties", "2", base + " Desk.cpl,,2"},
        {false, "Display Properties", "Default", base + " Desk.cpl"},
        {false, "Display Properties", "", base + " Desk.cpl"},
        {false, "Display Properties", "21", base + " Desk.cpl"},
        {false, "Control Panel", "Default", base},
        {false, "Regional Settings", "1", base + " Intl.cpl,,1"},
        {false, "Mouse Properties", "Default", base + " Main.cpl"},
        {false, "System Properties", "20", base + " Sysdm.cpl,,20"},
        {false, "Date/Time Properties", "Default", base + " Timedate.cpl"},
        {false, "Multimedia Properties", "Default", base + " Mmsys.cpl"},
        {false, "Network Properties", "Default", base + " Netcpl.cpl"},
        {false, "Password Properties", "Default", base + " Password.cpl"},
        {false, "Tweak UI Properties", "Default", base + " Tweakui.cpl"},
        {false, "Internet Properties", "3", base + " Inetcpl.cpl,,3"},
        {false, "Modem Properties", "Default", base + " Modem.cpl"},
        {false, "Add/Remove Programs", "Default", base + " Appwiz.cpl"},
        {false, "Accessibility Properties", "Default", base + " Access.cpl"},
        {false, "Power Options", "Default", base + " powercfg.cpl"},
        {true, "Power Options", "Default", std::nullopt},
        {true, "Display Properties", "2", base + " Desk.cpl,,2"},
        {false, "display properties", "Default", std::nullopt},
        {false, "Printers", "Default", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.caption) + " / " + c.tab);
        // The runner flag picks WexloMode. Each case gets its own fixture, so the system folder is
        // the default one.
        test::CoreFixture f(c.runner ? WexloMode() : MarlekMode());
        EXPECT_EQ(ControlPanelCommand(f.core, c.caption, c.tab), c.command);
    }
}

TEST(ControlPanelCommand, TheAppletStarterIsTheSystemFoldersOnly) {
    // By a bare name the program folder would be searched before the system
    // folder, and anyone can put a rundll32.exe there.
    test::CoreFixture f;
    // A system folder containing a space makes the command quote the program's path.
    f.core.system.gSystemDir = "D:\\Win Dir\\System32\\";
    EXPECT_EQ(ControlPanelCommand(f.core, "Mouse Properties", "Default"),
              std::optional<std::string>("\"D:\\Win Dir\\System32\\rundll32.exe\" shell32.dll,Control_RunDLL Main.cpl"));
    f.core.system.gSystemDir.clear();
    EXPECT_EQ(ControlPanelCommand(f.core, "Mouse Properties", "Default"), std::nullopt) << "never by its bare name";
}

TEST(DoTaskRunCpla, StartsTheAppletAndLogsIt) {
    // For applets the key delay field carries the tab, so "2" becomes ",,2". The command is
    // started once and logged after "Running ". No keystrokes are set, so none are sent.
    TaskWorld w;
    w.Event()[fldTask] = "RunCPLA";
    w.Event()[fldTaskMode] = "Display Properties";
    w.Event()[fldKeyDelay] = "2";
    EXPECT_EQ(w.Run(), "");
    ASSERT_EQ(w.sim.desktop.starts.size(), 1u);
    EXPECT_EQ(w.sim.desktop.starts[0].commandLine, "C:\\Windows\\system32\\rundll32.exe shell32.dll,Control_RunDLL Desk.cpl,,2");
    EXPECT_TRUE(Contains(w.Log(), "Running C:\\Windows\\system32\\rundll32.exe shell32.dll,Control_RunDLL Desk.cpl,,2")) << w.Log();
    EXPECT_TRUE(w.keys.sent.empty());
}

TEST(DoTaskRunCpla, FailedStartAndUnknownAppletAreErrors) {
    // A failed start returns "Unable to run" with the full command line. An unknown caption errors
    // before anything is started.
    TaskWorld w;
    w.Event()[fldTask] = "RunCPLA";
    w.Event()[fldTaskMode] = "Mouse Properties";
    w.sim.desktop.startError = MakeError(kErrFileNotFound);
    EXPECT_EQ(w.Run(), "Unable to run C:\\Windows\\system32\\rundll32.exe shell32.dll,Control_RunDLL Main.cpl");

    TaskWorld unknown;
    unknown.Event()[fldTask] = "RunCPLA";
    unknown.Event()[fldTaskMode] = "Scanners";
    EXPECT_EQ(unknown.Run(), "Error in Nightly.  Unknown Control Panel applet \"Scanners\".");
    EXPECT_TRUE(unknown.sim.desktop.starts.empty());
}

TEST(DoTaskRunCpla, TypesItsKeysIntoTheAppletWindow) {
    // Keystroke items are separated by commas, so "{TAB},x," makes two sends. Both must reach the
    // window the start opened. The log shows a typed character as "*" but names the window.
    TaskWorld w;
    w.Event()[fldTask] = "RunCPLA";
    w.Event()[fldTaskMode] = "Date/Time Properties";
    w.Event()[fldKeyDelay] = "Default";
    w.Event()[fldKeystrokes] = "{TAB},x,";
    w.sim.desktop.windowTitleOfNextStart = "Date and Time";
    WindowId frontAtSend = kNoWindow;
    // Records which window was in front at the moment of each send.
    w.keys.onSend = [&] { frontAtSend = w.sim.desktop.foreground; };
    EXPECT_EQ(w.Run(), "");
    EXPECT_EQ(w.keys.sent.size(), 2u);
    EXPECT_EQ(w.sim.desktop.Title(frontAtSend), "Date and Time");
    EXPECT_TRUE(Contains(w.Log(), "Send: * to \"Date and Time\"")) << w.Log();
}

TEST(DoTaskRunCpla, KeysWithoutAnAppletWindowAreAnError) {
    // With nextStartShowsWindow false the start opens no window, so the keystrokes have nowhere to
    // go and DoTask returns an error.
    TaskWorld w;
    w.Event()[fldTask] = "RunCPLA";
    w.Event()[fldTaskMode] = "Date/Time Properties";
    w.Event()[fldKeystrokes] = "x,";
    w.sim.desktop.nextStartShowsWindow = false;
    EXPECT_EQ(w.Run(), "Error in Nightly.  No applet window to send keystrokes to.");
    EXPECT_TRUE(w.keys.sent.empty());
}

// ---- SendKey ----------------------------------------------------------------

struct SendKeyWorld : TaskWorld {
    WindowId target = kNoWindow;
    explicit SendKeyWorld(const ProgramMode& mode = MarlekMode()) : TaskWorld(mode) {
        Event()[fldTask] = "SendKey";
        Event()[fldTaskWindow] = "Untitled - Notepad";
        Event()[fldKeystrokes] = "abc,{ENTER},";
        Event()[fldKeyDelay] = "02";
        target = sim.desktop.AddWindow("Untitled - Notepad", 77);
        sim.desktop.windows[target].minimized = true;
    }
};

TEST(DoTaskSendKey, RefusesWhatCannotBeTyped) {
    // A missing window name, a window that is not there, and keystrokes that are empty, "NONE" or
    // "<ML>" each stop before any key is sent. Each error is returned, logged and shown once in
    // the status.
    const struct {
        const char* window;
        const char* keys;
        const char* error;
    } cases[] = {
        {"", "abc,", "Error in Nightly.  No window named to send keystrokes to."},
        {"Calculator", "abc,", "Error in Nightly.  Window \"Calculator\" not found."},
        {"Untitled - Notepad", "", "Error in Nightly.  No keystrokes specified to send."},
        {"Untitled - Notepad", "NONE", "Error in Nightly.  No keystrokes specified to send."},
        {"Untitled - Notepad", "<ML>", "Error in Nightly.  No keystrokes specified to send."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        SendKeyWorld w;
        w.Event()[fldTaskWindow] = c.window;
        w.Event()[fldKeystrokes] = c.keys;
        EXPECT_EQ(w.Run(), c.error);
        EXPECT_TRUE(w.keys.sent.empty());
        EXPECT_EQ(w.sim.status.errors.size(), 1u);
        EXPECT_TRUE(Contains(w.Log(), c.error)) << w.Log();
    }
}

TEST(DoTaskSendKey, ActivatesTheWindowWaitsAndTypesEachItemIntoIt) {
    // The window is restored and in front for both sends. The "02" delay costs at least 2000 clock
    // ticks. The first send equals the parsed "abc". The log shows "***" for abc and "{ENTER}" by
    // name.
    SendKeyWorld w;
    std::vector<WindowId> fronts;
    w.keys.onSend = [&] { fronts.push_back(w.sim.desktop.foreground); };
    // DoTask waits on the fake clock, so the tick difference measures its delay without real
    // sleeping.
    const std::uint64_t before = w.sim.f.clock.ticks;
    EXPECT_EQ(w.Run(), "");
    ASSERT_EQ(w.keys.sent.size(), 2u);
    EXPECT_EQ(fronts, (std::vector<WindowId>{w.target, w.target}));
    EXPECT_FALSE(w.sim.desktop.windows[w.target].minimized);
    EXPECT_GE(w.sim.f.clock.ticks - before, 2000u);
    KeyEvents abc;
    ASSERT_FALSE(ParseSendKeys("abc", abc).failed());
    EXPECT_EQ(w.keys.sent[0], abc);
    const std::string log = w.Log();
    EXPECT_TRUE(Contains(log, "Activate: \"Untitled - Notepad\"")) << log;
    EXPECT_TRUE(Contains(log, "Send: *** to \"Untitled - Notepad\"")) << log;
    EXPECT_TRUE(Contains(log, "Send: {ENTER} to \"Untitled - Notepad\"")) << log;
}

TEST(DoTaskSendKey, TheKeysStopWhenTheWindowGoes) {
    // The window vanishes after the first send. The second is never made, and DoTask returns its
    // error.
    SendKeyWorld w;
    w.Event()[fldKeystrokes] = "a,b,c,";
    w.keys.onSend = [&] { w.sim.desktop.windows.erase(w.target); };
    EXPECT_EQ(w.Run(), "Can't send keys.  Window no longer exists.");
    EXPECT_EQ(w.keys.sent.size(), 1u);
}

TEST(DoTaskSendKey, WindowCheckOffTypesOnWhateverIsInFront) {
    // Ignore-errors values "1" and "3" switch window checking off. All three items are sent into
    // whatever is in front and the log warns. The main program's value "2" prints no such warning.
    for (const char* ignore : {"1", "3"}) {
        SCOPED_TRACE(ignore);
        SendKeyWorld w;
        w.Event()[fldKeystrokes] = "a,b,c,";
        w.Event()[fldIgnoreErrors] = ignore;
        w.keys.onSend = [&] { w.sim.desktop.windows.erase(w.target); };
        EXPECT_EQ(w.Run(), "");
        EXPECT_EQ(w.keys.sent.size(), 3u);
        EXPECT_TRUE(Contains(w.Log(), "Window error checking is OFF!")) << w.Log();
    }
    SendKeyWorld program;
    program.Event()[fldIgnoreErrors] = "2";
    program.Run();
    EXPECT_FALSE(Contains(program.Log(), "checking is OFF")) << program.Log();
}

TEST(DoTaskSendKey, NoVerifyWindowItemSwitchesTheCheckOff) {
    // The {NOVERIFYW} item switches checking off partway through and is not itself sent: four
    // items, three sends. Erasing the window after the second send does not stop the third.
    SendKeyWorld w;
    w.Event()[fldKeystrokes] = "a,{NOVERIFYW},b,c,";
    w.keys.onSend = [&] {
        // A size of 2 means "a" and "b" have been sent. The window goes before "c".
        if (w.keys.sent.size() == 2) w.sim.desktop.windows.erase(w.target);
    };
    EXPECT_EQ(w.Run(), "");
    EXPECT_EQ(w.keys.sent.size(), 3u);
    EXPECT_TRUE(Contains(w.Log(), "!!WINDOW CHECKING OFF!!")) << w.Log();
}

// ---- FileOPT ----------------------------------------------------------------

TEST(DoTaskFileOpt, EachOperationOnRealFiles) {
    // Each case starts from a.txt, c.txt, b.log and an empty "sub". "?.TXT" matches one-letter
    // .txt names in any case. Recycling leaves b.log in place because the fake bin only records
    // the path.
    enum { kCopy = 0, kRename = 1, kRecycle = 2, kDelete = 3, kMove = 4 };
    const struct {
        int op;
        const char* source;  // in the folder
        const char* newName;
        bool toSub;  // destination: the folder "sub"
        std::vector<std::string> present;
        std::vector<std::string> absent;
        const char* logLine;
    } cases[] = {
        {kCopy, "a.txt", "", true, {"a.txt", "sub/a.txt"}, {"sub/b.log"}, "Copy file: '"},
        {kCopy, "*.txt", "", true, {"a.txt", "c.txt", "sub/a.txt", "sub/c.txt"}, {"sub/b.log"}, "Wildcard Copy: "},
        {kCopy, "?.TXT", "", true, {"sub/a.txt", "sub/c.txt"}, {"sub/b.log"}, "Wildcard Copy: "},
        {kMove, "a.txt", "", true, {"sub/a.txt", "c.txt"}, {"a.txt"}, "Move file: '"},
        {kMove, "*.txt", "", true, {"sub/a.txt", "sub/c.txt", "b.log"}, {"a.txt", "c.txt"}, "Wildcard Move: "},
        {kRename, "a.txt", "z.txt", false, {"z.txt"}, {"a.txt"}, "Rename file "},
        {kDelete, "a.txt", "", false, {"c.txt", "b.log"}, {"a.txt"}, "Kill file: "},
        {kDelete, "*.txt", "", false, {"b.log"}, {"a.txt", "c.txt"}, "Wildcard delete: "},
        {kRecycle, "b.log", "", false, {"a.txt", "b.log"}, {}, "to recycle bin"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.source) + " op " + std::to_string(c.op));
        TaskWorld w;
        for (const char* name : {"a.txt", "c.txt", "b.log"}) w.sim.f.folder.Write(name, std::string("data of ") + name);
        // Dir() ends with a separator, so one character is dropped before std::filesystem::path
        // appends "sub".
        std::filesystem::create_directory(std::filesystem::path(w.Dir().substr(0, w.Dir().size() - 1)) / "sub");
        // The destination is given without a trailing separator, and as empty for operations that
        // take none.
        w.FileTask(c.op, w.Dir() + c.source, c.newName, c.toSub ? w.Dir() + "sub" : "");
        EXPECT_EQ(w.Run(), "");
        for (const std::string& name : c.present) EXPECT_TRUE(w.Has(name)) << name;
        for (const std::string& name : c.absent) EXPECT_FALSE(w.Has(name)) << name;
        EXPECT_TRUE(Contains(w.Log(), c.logLine)) << w.Log();
        // Every copy and move case includes a.txt. Checking its content proves the data arrived,
        // not just the name.
        if (c.op == kCopy || c.op == kMove) { EXPECT_EQ(w.sim.f.folder.Read("sub/a.txt"), "data of a.txt"); }
        if (c.op == kRename) { EXPECT_EQ(w.sim.f.folder.Read("z.txt"), "data of a.txt"); }
        if (c.op == kRecycle) { EXPECT_EQ(w.bin.recycled, std::vector<std::string>{w.Dir() + "b.log"}); }
        // A wildcard delete logs each file it removes, a.txt among them.
        if (c.op == kDelete && std::string(c.source) == "*.txt") {
            EXPECT_TRUE(Contains(w.Log(), "Delete file: '" + w.Dir() + "a.txt'")) << w.Log();
        }
    }
}

TEST(DoTaskFileOpt, CopyAndMoveKeepTheModificationTimeAndStream) {
    namespace fs = std::filesystem;
    const struct {
        const char* what;
        int op;
        bool renameRefused;  // as between two volumes
        std::vector<std::string> calls;
    } cases[] = {
        {"copy", 0, false, {"CopyFileTo"}},
        {"move within a volume", 4, false, {"Rename"}},
        {"move between volumes", 4, true, {"Rename", "CopyFileTo", "Remove"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TaskWorld w;
        w.sim.f.folder.Write("old.log", "forty days of lines");
        const fs::path root = fs::path(w.Dir().substr(0, w.Dir().size() - 1));
        fs::create_directory(root / "archive");
        // Setting the file 40 days back means a copy that wrote the file afresh would carry the
        // current time and fail the time check.
        const auto fortyDaysAgo = fs::last_write_time(root / "old.log") - std::chrono::hours(24 * 40);
        fs::last_write_time(root / "old.log", fortyDaysAgo);
        std::vector<std::string> calls;
        w.sim.f.fs.fail = [&](const std::string& op, const std::string&) {
            if (op != "Append") calls.push_back(op);  // the log's own writes
            if (op == "Rename" && c.renameRefused) return MakeError(kErrRenameAcrossDisks);
            return ErrorInfo{};
        };
        w.FileTask(c.op, w.Dir() + "old.log", "", w.Dir() + "archive");
        EXPECT_EQ(w.Run(), "");
        EXPECT_EQ(calls, c.calls) << "streamed by the system, never read whole";
        EXPECT_EQ(w.sim.f.folder.Read("archive/old.log"), "forty days of lines");
        EXPECT_EQ(fs::last_write_time(root / "archive" / "old.log"), fortyDaysAgo);
        // Only the copy, op 0, leaves the original in place.
        EXPECT_EQ(w.Has("old.log"), c.op == 0);
    }
}

TEST(DoTaskFileOpt, MissingSourcesAndDestinations) {
    // A missing source or destination, and an unknown op, each return the expected text and log
    // it. The runner words the copy failure with two spaces. Rename, recycle and delete include
    // the full path.
    const struct {
        ProgramMode mode;
        int op;
        const char* source;
        bool destination;
        std::string error;  // with "@" for the folder
    } cases[] = {
        {MarlekMode(), 0, "none.txt", true, "Copy failed (does not exist)."},
        {WexloMode(), 0, "none.txt", true, "Copy failed  (does not exist)."},
        {MarlekMode(), 4, "*.none", true, "Move failed (does not exist)."},
        {MarlekMode(), 0, "a.txt", false, "Copy failed.  Destination not selected"},
        {MarlekMode(), 1, "none.txt", false, "Can't rename @none.txt (does not exist)"},
        {MarlekMode(), 2, "none.txt", false, "Can't send @none.txt to the recycle bin (does not exist)"},
        {MarlekMode(), 3, "none.txt", false, "Can't kill @none.txt (does not exist)"},
        {MarlekMode(), 3, "*.none", false, "No files named @*.none"},
        {MarlekMode(), 9, "a.txt", false, "Error in Nightly.  Unknown file operation 9."},
    };
    for (const auto& c : cases) {
        TaskWorld w(c.mode);
        std::string error = c.error;
        if (const auto at = error.find('@'); at != std::string::npos) error.replace(at, 1, w.Dir());
        SCOPED_TRACE(error);
        w.sim.f.folder.Write("a.txt", "A");
        w.FileTask(c.op, w.Dir() + c.source, "", c.destination ? w.Dir() : "");
        EXPECT_EQ(w.Run(), error);
        EXPECT_TRUE(Contains(w.Log(), error)) << w.Log();
        // No case recycles anything or removes a.txt, not even the recycle and delete cases whose
        // source is missing.
        EXPECT_TRUE(w.bin.recycled.empty());
        EXPECT_TRUE(w.Has("a.txt"));
    }
}

TEST(DoTaskFileOpt, DestinationThatIsNoFolderCopiesNothing) {
    // A wildcard copy to a file name rather than a folder fails, and nothing is created under that
    // name.
    TaskWorld w;
    w.sim.f.folder.Write("a.txt", "A");
    w.sim.f.folder.Write("c.txt", "C");
    w.FileTask(0, w.Dir() + "*.txt", "", w.Dir() + "one.txt");
    EXPECT_NE(w.Run(), "");
    EXPECT_FALSE(w.Has("one.txt"));
}

TEST(DoTaskFileOpt, MoveIntoItsOwnFolderKeepsTheFile) {
    // Moving a file into its own folder fails, and the file keeps its content.
    TaskWorld w;
    w.sim.f.folder.Write("a.txt", "precious");
    w.FileTask(4, w.Dir() + "a.txt", "", w.Dir());
    EXPECT_NE(w.Run(), "");
    EXPECT_EQ(w.sim.f.folder.Read("a.txt"), "precious");
}

TEST(DoTaskFileOpt, MoveThatCannotRemoveTheOriginalSaysCopiedOnly) {
    // Rename is refused, so the move falls back to copying. The remove then fails, the result
    // carries the "copied only" note, and both copies remain.
    TaskWorld w;
    w.sim.f.folder.Write("a.txt", "A");
    std::filesystem::create_directory(std::filesystem::path(w.Dir().substr(0, w.Dir().size() - 1)) / "sub");
    w.sim.f.fs.fail = [](const std::string& op, const std::string&) {
        if (op == "Rename") return MakeError(kErrRenameAcrossDisks);
        return op == "Remove" ? MakeError(kErrPermissionDenied) : ErrorInfo{};
    };
    w.FileTask(4, w.Dir() + "a.txt", "", w.Dir() + "sub");
    EXPECT_TRUE(Contains(w.Run(), "(sorry, unable to remove original: copied only)"));
    EXPECT_TRUE(w.Has("a.txt"));
    EXPECT_EQ(w.sim.f.folder.Read("sub/a.txt"), "A");
}

TEST(DoTaskFileOpt, FailedCopyDoesNotRemoveTheOriginalOfAMove) {
    // Rename is refused and the fallback copy fails for a full disk. The error is returned and the
    // original still holds its data.
    TaskWorld w;
    w.sim.f.folder.Write("a.txt", "A");
    std::filesystem::create_directory(std::filesystem::path(w.Dir().substr(0, w.Dir().size() - 1)) / "sub");
    w.sim.f.fs.fail = [](const std::string& op, const std::string&) {
        if (op == "Rename") return MakeError(kErrRenameAcrossDisks);
        return op == "CopyFileTo" ? MakeError(kErrDiskFull) : ErrorInfo{};
    };
    w.FileTask(4, w.Dir() + "a.txt", "", w.Dir() + "sub");
    EXPECT_NE(w.Run(), "");
    EXPECT_EQ(w.sim.f.folder.Read("a.txt"), "A");
}

TEST(DoTaskFileOpt, RenameNeverReplacesAnotherFile) {
    // Renaming onto an existing name fails, and both files keep their contents.
    TaskWorld w;
    w.sim.f.folder.Write("a.txt", "A");
    w.sim.f.folder.Write("z.txt", "Z");
    w.FileTask(1, w.Dir() + "a.txt", "z.txt", "");
    EXPECT_NE(w.Run(), "");
    EXPECT_EQ(w.sim.f.folder.Read("z.txt"), "Z");
    EXPECT_EQ(w.sim.f.folder.Read("a.txt"), "A");
}

// Here "now" is 12/15/2026 07:13:05, and a file is handled once the unit boundaries crossed up to
// now reach the count. Three days: 12/12 23:00 crosses three midnights and is deleted, 12/14
// crosses one and stays. Five hours: 02:00 crosses five, 03:59 four. One week: Saturday 12/12
// crosses a Sunday, Sunday 12/13 none. Seven months: 5/31 crosses seven, 6/1 six.
TEST(DoTaskFileOpt, AgeTestSkipsYoungerFiles) {
    // The options' second digit picks the unit, as the skip lines show: 1 days, 0 hours, 2 weeks,
    // 3 months. The count "07" reads as 7. With first digit 0, a file from this morning is deleted
    // despite 99, so no age test applies.
    const struct {
        ProgramMode mode;
        const char* options;
        const char* count;
        LocalDateTime modified;  // "now" is 12/15/2026 07:13:05, a Tuesday
        bool handled;
        const char* skipLine;
    } cases[] = {
        {MarlekMode(), "11", "3", {2026, 12, 14, 7, 0, 0}, false, "' (not older than 3 days)"},
        {MarlekMode(), "11", "3", {2026, 12, 12, 23, 0, 0}, true, ""},
        {WexloMode(), "11", "3", {2026, 12, 14, 7, 0, 0}, false, "' (not older than 3 days)"},
        {MarlekMode(), "10", "5", {2026, 12, 15, 3, 59, 0}, false, "' (not older than 5 hours)"},
        {MarlekMode(), "10", "5", {2026, 12, 15, 2, 0, 0}, true, ""},
        {MarlekMode(), "12", "1", {2026, 12, 13, 0, 0, 0}, false, "' (not older than 1 weeks)"},
        {MarlekMode(), "12", "1", {2026, 12, 12, 23, 0, 0}, true, ""},
        {MarlekMode(), "13", "07", {2026, 5, 31, 0, 0, 0}, true, ""},
        {MarlekMode(), "13", "07", {2026, 6, 1, 0, 0, 0}, false, "' (not older than 7 months)"},
        {MarlekMode(), "01", "99", {2026, 12, 15, 7, 0, 0}, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.options) + " " + c.count + " " + FormatMonthDayYear(c.modified));
        TaskWorld w(c.mode);
        w.sim.f.folder.Write("old.txt", "O");
        w.folders.modified["old.txt"] = c.modified;
        w.Event()[fldOptions] = c.options;
        w.Event()[fldAgeCount] = c.count;
        w.FileTask(3, w.Dir() + "*.txt", "", "");
        w.Run();
        EXPECT_EQ(w.Has("old.txt"), !c.handled);
        if (!c.handled) {
            // Runner and main program word the skip line differently, but both name the full path.
            const std::string start = c.mode.isRunner ? "Do not delete '" : "Do not copy/move/delete '";
            EXPECT_TRUE(Contains(w.Log(), start + w.Dir() + "old.txt" + c.skipLine)) << w.Log();
        }
    }
}

TEST(DoTaskFileOpt, AgeTestOnCopySkipsYesterdaysFile) {
    // With a three-day test, new.txt from 12/14 crosses one midnight and is skipped. old.txt from
    // 12/1 crosses fourteen and is copied into "sub".
    TaskWorld w;
    w.sim.f.folder.Write("new.txt", "N");
    w.sim.f.folder.Write("old.txt", "O");
    std::filesystem::create_directory(std::filesystem::path(w.Dir().substr(0, w.Dir().size() - 1)) / "sub");
    w.folders.modified["new.txt"] = {2026, 12, 14, 12, 0, 0};
    w.folders.modified["old.txt"] = {2026, 12, 1, 12, 0, 0};
    w.Event()[fldOptions] = "11";
    w.Event()[fldAgeCount] = "3";
    w.FileTask(0, w.Dir() + "*.txt", "", w.Dir() + "sub");
    w.Run();
    EXPECT_TRUE(w.Has("sub/old.txt"));
    EXPECT_FALSE(w.Has("sub/new.txt"));
    EXPECT_TRUE(Contains(w.Log(), "Do not copy/move/delete '" + w.Dir() + "new.txt' (not older than 3 days)"))
        << w.Log();
}

TEST(DoTaskFileOpt, UnknownAgeIsNeverOldEnough) {
    // Two ways to fail: an unreadable time under "11", and a second digit "9" with a readable
    // time. Both return "Bad date comparison" and leave the file undeleted.
    for (const char* options : {"11", "19"}) {
        SCOPED_TRACE(options);
        TaskWorld w;
        w.sim.f.folder.Write("a.txt", "A");
        w.folders.unreadable.insert("a.txt");
        if (std::string(options) == "19") w.folders.unreadable.clear();
        w.Event()[fldOptions] = options;
        w.FileTask(3, w.Dir() + "a.txt", "", "");
        EXPECT_EQ(w.Run(), "Bad date comparison");
        EXPECT_TRUE(w.Has("a.txt"));
    }
}

// ---- helpers ----------------------------------------------------------------

TEST(MatchesFileMask, WildcardsAndLetterCase) {
    // Matching ignores letter case. * matches any run, even an empty one, and ? exactly one
    // character. Dots are ordinary characters, so "*.*" matches "a.b.c". The whole name must
    // match, so "*.htm" rejects "report.html" and an empty mask matches nothing but an empty name.
    const struct {
        const char* name;
        const char* mask;
        bool matches;
    } cases[] = {
        {"report.txt", "*.txt", true},   {"report.txt", "*.TXT", true},  {"report.txt.bak", "*.txt", false},
        {"report.html", "*.htm", false}, {"a.txt", "?.txt", true},       {"ab.txt", "?.txt", false},
        {"a.txt", "a.txt", true},        {"a.txt", "b.txt", false},      {"abcabd", "*abd", true},
        {"x", "*", true},                {"a.b.c", "*.*", true},          {"abc", "a*c*", true},
        {"abc", "a*d", false},           {"", "*", true},                 {"a", "", false},
    };
    for (const auto& c : cases) EXPECT_EQ(MatchesFileMask(c.name, c.mask), c.matches) << c.name << " ~ " << c.mask;
}

TEST(DateIntervalsBetween, CountsBoundariesNotElapsedTime) {
    // Counts boundaries, not time. 23:59 to 00:01 is one day and one hour. Leap 2024 gives 2/28 to
    // 3/1 two days. Weeks count Sundays crossed: 12/1 to 12/29 crosses 6, 13, 20 and 27, so four.
    // 1/31 to 2/1 is one month. A reversed range gives -1, and "yyyy" gives no value.
    const struct {
        const char* interval;
        LocalDateTime from, to;
        std::optional<long> count;
    } cases[] = {
        {"d", {2026, 12, 14, 23, 59, 0}, {2026, 12, 15, 0, 1, 0}, 1},
        {"d", {2024, 2, 28, 0, 0, 0}, {2024, 3, 1, 0, 0, 0}, 2},
        {"d", {2026, 12, 31, 0, 0, 0}, {2027, 1, 1, 0, 0, 0}, 1},
        {"h", {2026, 12, 14, 23, 59, 0}, {2026, 12, 15, 0, 1, 0}, 1},
        {"h", {2026, 12, 15, 7, 0, 0}, {2026, 12, 15, 7, 59, 0}, 0},
        {"ww", {2026, 12, 12, 0, 0, 0}, {2026, 12, 13, 0, 0, 0}, 1},  // Saturday to Sunday
        {"ww", {2026, 12, 13, 0, 0, 0}, {2026, 12, 19, 0, 0, 0}, 0},  // Sunday to Saturday
        {"ww", {2026, 12, 1, 0, 0, 0}, {2026, 12, 29, 0, 0, 0}, 4},
        {"m", {2026, 1, 31, 0, 0, 0}, {2026, 2, 1, 0, 0, 0}, 1},
        {"m", {2025, 12, 1, 0, 0, 0}, {2026, 12, 31, 0, 0, 0}, 12},
        {"d", {2026, 12, 16, 0, 0, 0}, {2026, 12, 15, 0, 0, 0}, -1},
        {"yyyy", {2026, 1, 1, 0, 0, 0}, {2026, 1, 1, 0, 0, 0}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.interval) + " " + FormatMonthDayYear(c.from) + " " + FormatMonthDayYear(c.to));
        EXPECT_EQ(DateIntervalsBetween(c.interval, c.from, c.to), c.count);
    }
}

}  // namespace
}  // namespace tavrix
