// DoTask on the real system: file operations on real files through the real
// folder listing, keys typed into the recorder tool (bin\recorder.exe), and
// "Exit Tavrix" through the main engine with a fake ender. Nothing here ends
// the session: the shut-down service is a recording fake.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/core_state.h"
#include "core/event_log.h"
#include "core/file_system.h"
#include "core/program_fakes.h"
#include "core/test_support.h"
#include "engine/main_engine_win32.h"
#include "engine/process_routines_win32.h"
#include "engine/recycle_bin_win32.h"
#include "engine/send_keys_win32.h"
#include "engine/task_actions_win32.h"
#include "engine/task_event.h"
#include "win/message_pump_win32.h"
#include "win/real_core.h"
#include "win/system_services_win32.h"
#include "win/window_test_support.h"

namespace tavrix {
namespace {

using test::RecorderPath;
using test::TempFolder;

// Reads a whole file that another process may still hold open for writing: sharing both read and
// write lets the open succeed while the recorder keeps its log open. An empty string comes back
// when the file cannot be opened, which the wait loop below treats like a log without "READY" yet.
std::string ReadShared(const std::string& path) {
    HANDLE file = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return "";
    std::string bytes;
    char buf[4096];
    // ReadFile reports success with `got` at 0 once the end is reached, which is what ends the
    // loop; a failed read ends it as well, leaving whatever was read so far.
    DWORD got = 0;
    while (::ReadFile(file, buf, sizeof buf, &got, nullptr) && got > 0) bytes.append(buf, got);
    ::CloseHandle(file);
    return bytes;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A shutdown service that counts each call it gets and refuses every session end, hibernation and
// remote shutdown with a permission error. A task may therefore reach it without anything ending,
// and `calls` shows whether it was reached at all.
class NeverShutDown : public SystemShutdown {
public:
    int calls = 0;
    void EnableShutdownPrivilege(Core&, bool) override { ++calls; }
    ErrorInfo EndSession(SessionEnd, bool) override { return Refuse(); }
    ErrorInfo Hibernate(bool) override { return Refuse(); }
    ErrorInfo ShutDownRemote(const RemoteShutdown&) override { return Refuse(); }

private:
    // Refusals count toward `calls` just as privilege requests do, so one counter covers every
    // kind of contact.
    ErrorInfo Refuse() {
        ++calls;
        return MakeError(kErrPermissionDenied);
    }
};

using StatusLines = test::RecordingStatus;

// One task, "Chores", on the real system.
class TaskActionsTest : public ::testing::Test, protected test::RealCore {
protected:
    TaskActionsTest() : RealCore("Task", "Chores") {}

    Win32ProcessActions processes;
    Win32WindowActions windows;
    win::SendInputSender keys;
    win::ShellRecycleBin bin;
    StatusLines status;
    Notifier notifier;
    NeverShutDown shutdown;
    Win32FolderLister folders;
    int endings = 0;
    // The services DoTask receives. The ender passed here only counts into `endings`, so an exit
    // task run through these parts ends nothing.
    TaskParts parts{processes, windows, keys,    bin, status, notifier, shutdown, folders,
                    [this](Core&) { ++endings; }, {}};

    // Gives the event a run trigger and creates the "sub" folder that copy and move tasks aim at.
    // The result of CreateDirectory is not checked.
    void SetUp() override {
        core.scheduler.gRunTrigger = "Weekly";
        ::CreateDirectoryA(folder.Path("sub").c_str(), nullptr);
    }

    // Turns the event into a file-operation task with `op` as the operation. In the tests below, 0
    // copies, 4 moves and 3 deletes, as their assertions show. The third FileFunction field stays
    // empty.
    void FileTask(int op, const std::string& source, const std::string& destination) {
        Event()[fldTask] = "FileOPT";
        Event()[fldFileFunction] = FormatFileFunction(FileFunction{op, source, "", destination});
    }
    // Sets a file's modification time some days back.
    bool Age(const std::string& name, int days) {
        // Opened for attribute writes only and with no sharing, so the call fails while another
        // handle holds the file, and Age then returns false.
        HANDLE file = ::CreateFileA(folder.Path(name).c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0,
                                    nullptr);
        if (file == INVALID_HANDLE_VALUE) return false;
        FILETIME now;
        ::GetSystemTimeAsFileTime(&now);
        ULARGE_INTEGER t{{now.dwLowDateTime, now.dwHighDateTime}};
        // FILETIME counts 100-nanosecond units, so one day is 24 * 3600 * 10,000,000 =
        // 864,000,000,000 units; two days back subtracts 1,728,000,000,000.
        t.QuadPart -= ULONGLONG(days) * 24 * 3600 * 10'000'000ULL;
        const FILETIME then{t.LowPart, t.HighPart};
        // Only the last-write time is set; the creation and access times are passed as null and
        // stay as they are.
        const bool ok = ::SetFileTime(file, nullptr, nullptr, &then) != 0;
        ::CloseHandle(file);
        return ok;
    }
};

// Each session end maps to its own EWX constant, and EWX_FORCE is OR-ed in only when `force` is
// true, e.g. LogOff with force gives EWX_LOGOFF | EWX_FORCE.
TEST(ExitWindowsFlags, EachSessionEndAndForce) {
    const struct {
        SessionEnd how;
        bool force;
        UINT flags;
    } cases[] = {
        {SessionEnd::LogOff, false, EWX_LOGOFF},       {SessionEnd::LogOff, true, EWX_LOGOFF | EWX_FORCE},
        {SessionEnd::ShutDown, false, EWX_SHUTDOWN},   {SessionEnd::Reboot, true, EWX_REBOOT | EWX_FORCE},
        {SessionEnd::PowerOff, false, EWX_POWEROFF},
    };
    for (const auto& c : cases) EXPECT_EQ(ExitWindowsFlags(c.how, c.force), c.flags) << int(c.how) << c.force;
}

TEST_F(TaskActionsTest, ListingHoldsOrdinaryFilesWithTheirLocalTimes) {
    folder.Write("plain.txt", "p");
    folder.Write("secret.txt", "s");
    ASSERT_TRUE(::SetFileAttributesA(folder.Path("secret.txt").c_str(), FILE_ATTRIBUTE_HIDDEN));
    ASSERT_TRUE(Age("plain.txt", 2));
    const auto files = folders.FilesIn(folder.dir());
    // The listing must leave out the "sub" folder and the hidden file, so only plain.txt is left.
    ASSERT_EQ(files.size(), 1u);  // not "sub", not the hidden file
    EXPECT_EQ(files[0].name, "plain.txt");
    ASSERT_TRUE(files[0].modified.has_value());
    const LocalDateTime now = clock.Now();
    const auto hours = DateIntervalsBetween("h", *files[0].modified, now);
    ASSERT_TRUE(hours.has_value());
    // plain.txt was aged by 48 hours; the hour of slack on each side absorbs rounding in the
    // interval count and the time the test itself takes.
    EXPECT_GE(*hours, 47);
    EXPECT_LE(*hours, 49);
}

TEST_F(TaskActionsTest, CopyMoveAndDeleteRealFiles) {
    folder.Write("a.txt", "alpha");
    folder.Write("b.txt", "beta");
    folder.Write("page.html", "keep me");

    // Copy: both .txt files land in sub while a.txt stays where it was.
    FileTask(0, folder.Path("*.txt"), folder.Path("sub"));
    EXPECT_EQ(DoTask(core, parts), "");
    EXPECT_EQ(folder.Read("sub\\a.txt"), "alpha");
    EXPECT_EQ(folder.Read("sub\\b.txt"), "beta");
    EXPECT_TRUE(folder.Exists("a.txt"));

    // Move: a.txt is rewritten after the task is set up but before it runs, so the contents in sub
    // show the move used the file as it stood at run time and replaced the earlier copy.
    FileTask(4, folder.Path("a.txt"), folder.Path("sub"));
    folder.Write("a.txt", "alpha two");
    EXPECT_EQ(DoTask(core, parts), "");
    EXPECT_FALSE(folder.Exists("a.txt"));
    EXPECT_EQ(folder.Read("sub\\a.txt"), "alpha two");

    // A short-name alias of "page.html" must not make "*.htm" match it.
    FileTask(3, folder.Path("*.htm"), "");
    // A delete that matches nothing returns this message and touches no file.
    EXPECT_EQ(DoTask(core, parts), "No files named " + folder.Path("*.htm"));
    EXPECT_TRUE(folder.Exists("page.html"));

    FileTask(3, folder.Path("sub\\*.txt"), "");
    EXPECT_EQ(DoTask(core, parts), "");
    EXPECT_FALSE(folder.Exists("sub\\a.txt"));
    EXPECT_FALSE(folder.Exists("sub\\b.txt"));
    // The log names every deleted file by its full path.
    EXPECT_TRUE(Contains(Log(), "Delete file: '" + folder.Path("sub\\b.txt") + "'")) << Log();
    // None of the file operations called the shutdown service.
    EXPECT_EQ(shutdown.calls, 0);
}

TEST_F(TaskActionsTest, AgeTestReadsTheRealModificationTime) {
    folder.Write("old.log", "o");
    folder.Write("new.log", "n");
    ASSERT_TRUE(Age("old.log", 5));
    // With these options and an age of 3 days the delete skips anything not older than that:
    // old.log, aged 5 days, goes, while new.log, just written, stays and the log states why.
    Event()[fldOptions] = "11";
    Event()[fldAgeCount] = "3";
    FileTask(3, folder.Path("*.log"), "");
    DoTask(core, parts);
    EXPECT_FALSE(folder.Exists("old.log"));
    EXPECT_TRUE(folder.Exists("new.log"));
    EXPECT_TRUE(Contains(Log(), "Do not copy/move/delete '" + folder.Path("new.log") + "' (not older than 3 days)"))
        << Log();
}

TEST_F(TaskActionsTest, SendKeyTypesIntoTheRecorder) {
    // The recorder must already be built next to the test binary; the test stops here otherwise.
    ASSERT_NE(::GetFileAttributesA(RecorderPath().c_str()), INVALID_FILE_ATTRIBUTES) << RecorderPath();
    const std::string title = "Tavrix task keys";
    const std::string keyLog = folder.Path("keys.log");
    StartResult started =
        processes.Start("\"" + RecorderPath() + "\" /title \"" + title + "\" /log \"" + keyLog + "\"", SW_SHOWNORMAL, "");
    ASSERT_TRUE(started.process) << started.error.description;
    HWND window = nullptr;
    // Waits up to 200 rounds of 50 ms, about 10 seconds, for the recorder to write "READY" to its
    // log and for its window to be found by title.
    for (int i = 0; i < 200 && !window; ++i) {
        if (Contains(ReadShared(keyLog), "READY")) window = ::FindWindowA(nullptr, title.c_str());
        if (!window) ::Sleep(50);
    }
    // After this the window is minimized, so the task itself has to bring it forward; the
    // "Activate" line in the log confirms it did.
    ASSERT_NE(window, nullptr);
    ::ShowWindow(window, SW_MINIMIZE);

    Event()[fldTask] = "SendKey";
    Event()[fldTaskWindow] = title;
    Event()[fldKeyDelay] = "0";
    // The recorder logs each character as "CHAR" plus a decimal code, so Enter shows up as code 13
    // and "Hi,{ENTER}," is expected to yield "Hi\r".
    Event()[fldKeystrokes] = "Hi,{ENTER},";
    EXPECT_EQ(DoTask(core, parts), "");

    const std::string lines = ReadShared(keyLog);
    std::string typed;
    std::istringstream in(lines);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("CHAR ", 0) == 0) typed.push_back(char(std::stoi(line.substr(5))));
    EXPECT_EQ(typed, "Hi\r") << lines;
    EXPECT_TRUE(Contains(lines, "KEYDOWN 13")) << lines;
    EXPECT_TRUE(Contains(Log(), "Activate: \"" + title + "\"")) << Log();
    // The log shows the keystrokes as "**", not as the text that was sent.
    EXPECT_TRUE(Contains(Log(), "Send: ** to \"" + title + "\"")) << Log();
    // The recorder is ended here and waited on for up to 5 seconds so that it does not outlive the
    // test.
    started.process->Terminate();
    started.process->WaitForExit(5000);
}

// One event on the real clock and file system, for the engine's own DoTask.
struct EngineTaskCore {
    TempFolder folder;
    win::SystemClock clock;
    win::SystemDateTimeFormat format;
    Win32MessagePump pump;
    Core core;
    StatusLines status;
    // The engine is built from `core` and `status`, which are declared above it, so they exist
    // before the engine's initializer runs; moving these fields below it would hand the engine
    // unconstructed objects.
    MainEngine engine{core, status, "Brastel Service"};

    explicit EngineTaskCore(const char* type) {
        // Real file system, clock, format and pump are wired in before the table is reshaped, and
        // the log goes to the temp folder through gAppDir.
        core.svc.fs = &RealFileSystem();
        core.svc.clock = &clock;
        core.svc.format = &format;
        core.svc.pump = &pump;
        core.gAppDir = folder.dir();
        // The table is cut to exactly one event, whose type and log flags are then set through
        // Edit.
        test::Reshape(core, [&](EventList& t) { t.resize(1); });
        core.EventTable.Edit(0)[fldType] = type;
        core.EventTable.Edit(0)[fldLogFlags] = "2";
    }
};

// With an ender set, "Exit Tavrix" calls it once with the same Core, leaves gExiting false and
// writes "Exiting Tavrix" to the log file in the app folder.
TEST(MainEngineTask, ExitTavrixGoesThroughTheEnderAndNothingElse) {
    EngineTaskCore t("Task");
    Core& core = t.core;
    core.EventTable.Edit(0)[fldTask] = "ExitWin";
    core.EventTable.Edit(0)[fldTaskMode] = "Exit Tavrix";
    MainEngine& engine = t.engine;
    int endings = 0;
    engine.endProgram = [&](Core& c) {
        ++endings;
        EXPECT_EQ(&c, &core);
    };
    engine.DoTask(core);
    EXPECT_EQ(endings, 1);
    EXPECT_FALSE(core.gExiting);
    EXPECT_TRUE(Contains(t.folder.Read("marlek.log"), "Exiting Tavrix"));

    // Without an ender (the runner sets none), the exit flag ends the program.
    engine.endProgram = nullptr;
    // The same task a second time with no ender does not touch the counter and sets gExiting
    // instead.
    engine.DoTask(core);
    EXPECT_EQ(endings, 1);
    EXPECT_TRUE(core.gExiting);
}

// With no sendEmail routine, DoTask reports "is not available" in gErrorMessage; once a routine is
// set, the same event calls it exactly once.
TEST(MainEngineTask, InetWithoutRoutinesIsReportedNotAvailable) {
    EngineTaskCore t("Inet");
    t.core.EventTable.Edit(0)[fldInetFunction] = "Send Email (MAPI)";
    t.engine.inet.sendEmail = nullptr;
    t.engine.DoTask(t.core);
    EXPECT_TRUE(Contains(t.core.gErrorMessage, "is not available")) << t.core.gErrorMessage;
    int mails = 0;
    t.engine.inet.sendEmail = [&](Core&, int) { ++mails; };
    t.engine.DoTask(t.core);
    EXPECT_EQ(mails, 1);
}

}  // namespace
}  // namespace tavrix
