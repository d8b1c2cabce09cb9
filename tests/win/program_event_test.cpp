// Program events and the termination queue on the real system: real programs
// (tests/tools/recorder.cpp) started, watched, closed and ended; the process,
// window and privilege routines; the engine's wait.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/core_state.h"
#include "core/event_log.h"
#include "core/file_system.h"
#include "core/program_fakes.h"
#include "core/test_support.h"
#include "engine/process_routines_win32.h"
#include "engine/program_event.h"
#include "engine/termination_queue.h"
#include "win/message_pump_win32.h"
#include "win/real_core.h"
#include "win/system_services_win32.h"

namespace tavrix {
namespace {

using test::ExeFolder;
using test::RecorderPath;
using test::TempFolder;

// Runs the program-event code and the termination queue against real processes and windows. Each
// RealWorld test fills the fields of its one event and calls DoEvent, which is given real Win32
// process and window actions plus recording fakes for keys, recycle bin and status. The test then
// steps ProcessTerminationQueue by hand, as the ticks would, until the queued slot is free.
// Results are read from outside the queue: a second handle on the started recorder gives its image
// path and exit code, and the recorder's own log file shows which requests reached it. The
// remaining tests call the process start, run-as, window search, delay and shutdown-privilege
// routines directly.
std::string ReadText(const std::string& path) {
    // Binary mode keeps the recorder's \r\n line ends, which the close test matches byte for byte.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    // A file that could not be opened inserts nothing, so the result is an empty string and the
    // callers' find checks fail with the text shown.
    s << in.rdbuf();
    return s.str();
}

using StatusLines = test::RecordingStatus;

// One event, "Recorder", on the real system.
class RealWorld : public ::testing::Test, protected test::RealCore {
protected:
    // The core holds one event; its name is the "Recorder" that heads the error message the run-as
    // test expects.
    RealWorld() : RealCore("Event", "Recorder") {}

    Win32ProcessActions processes;
    Win32WindowActions windows;
    test::RecordingKeys keys;
    test::RecordingRecycleBin bin;
    StatusLines status;
    Notifier notifier;
    // parts and queueParts hold references to the members declared above them and are built after
    // them in declaration order; declaring either before those members would bind it to objects
    // not yet constructed.
    ProgramEventParts parts{processes, windows, keys, bin, status, notifier, kNoWindow, "Tavrix Professional"};
    // kCloseGraceMs is the pause between the queue's close request and its ending the process; the
    // grace test lowers graceMs to time it.
    QueueParts queueParts{windows, processes, status, kCloseGraceMs};

    void SetUp() override {
        // Every test starts the recorder from RecorderPath, so a missing build stops here with the
        // path instead of failing later inside DoEvent.
        ASSERT_NE(::GetFileAttributesA(RecorderPath().c_str()), INVALID_FILE_ATTRIBUTES) << RecorderPath();
    }
    // Runs even after a failed assertion, so no slot stays in use for the next test.
    void TearDown() override { ClearQueue(core.engine.TermQueue); }

    // Copies the recorder into the test folder (a subfolder may hold a blank).
    std::string PlaceRecorder(const std::string& relative) {
        const std::string target = folder.dir() + relative;
        // Only the last folder level is created. For "Program Files\recorder.exe" dir is the test
        // folder plus "Program Files"; for "Program.exe" it is the test folder itself, which
        // exists, so CreateDirectoryA fails harmlessly.
        const std::string dir = target.substr(0, target.find_last_of('\\'));
        ::CreateDirectoryA(dir.c_str(), nullptr);
        // FALSE lets the copy overwrite a recorder left there earlier.
        EXPECT_TRUE(::CopyFileA(RecorderPath().c_str(), target.c_str(), FALSE)) << ::GetLastError();
        return target;
    }

    // Runs queue passes, as the ticks would, until slot 1 is free.
    std::chrono::milliseconds PassUntilFree(std::chrono::seconds limit) {
        const auto start = std::chrono::steady_clock::now();
        // Every test queues one program, and it lands in slot 1. The loop stops when that slot is
        // released or the limit passes, and it returns the time either way, so callers check InUse
        // themselves.
        while (core.engine.TermQueue[1].InUse == 1 && std::chrono::steady_clock::now() - start < limit) {
            ProcessTerminationQueue(core, queueParts);
            // Pending messages are handled between passes, as the main loop would between ticks.
            pump.PumpPending();
            ::Sleep(50);
        }
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    }

    // A second handle on the queued process, to read its exit code after the queue let go.
    win::UniqueHandle HoldQueuedProcess() {
        EXPECT_TRUE(core.engine.TermQueue[1].ProcessHandle);
        // An empty handle makes the later ImageOf and ExitCodeOf calls fail visibly instead of
        // touching a null pointer.
        if (!core.engine.TermQueue[1].ProcessHandle) return {};
        // Opened by process id while the queue still holds the process. SYNCHRONIZE allows the
        // wait, and limited query rights allow reading the image name and exit code, both still
        // readable after the queue has closed its own handle.
        return win::UniqueHandle(::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE,
                                               core.engine.TermQueue[1].ProcessHandle->Id()));
    }
    static std::string ImageOf(const win::UniqueHandle& h) {
        char path[MAX_PATH] = {};
        DWORD size = MAX_PATH;
        // size goes in as the buffer length and comes back as the characters written; a failed
        // query, for example on an empty handle, gives an empty string.
        return ::QueryFullProcessImageNameA(h.get(), 0, path, &size) ? std::string(path, size) : std::string();
    }
    static DWORD ExitCodeOf(const win::UniqueHandle& h) {
        ::WaitForSingleObject(h.get(), 5000);
        // The wait bounds a process still closing to five seconds. 12345 stays if
        // GetExitCodeProcess fails, so a failed read matches neither 7 nor 0.
        DWORD code = 12345;
        ::GetExitCodeProcess(h.get(), &code);
        return code;
    }
};

TEST_F(RealWorld, QuotedProgramStartsInItsWorkingFolderAndTheQueueClosesIt) {
    // fldProgramDir plus fldProgram give a path containing a space; the planted Program.exe in the
    // folder above lets ImageOf tell whether the path was quoted when the program was started.
    const std::string program = PlaceRecorder("Program Files\\recorder.exe");
    PlaceRecorder("Program.exe");  // what an unquoted command line would start
    const std::string work = folder.dir() + "work";
    ::CreateDirectoryA(work.c_str(), nullptr);
    Event()[fldProgramDir] = folder.dir() + "Program Files\\";
    Event()[fldProgram] = "recorder.exe";
    // A log named without a folder lands in the program's working folder.
    Event()[fldCmdLine] = "/title TavrixProgramEvent1 /exit 7 /log recorded.txt";
    Event()[fldWorkDir] = work;
    Event()[fldTerminateAfter] = "0.02";
    Event()[fldKeyDelay] = "05";
    // With HideCursor set, the show count checked below must still end where it started.
    core.settings.HideCursor = 1;

    // The current folder is read before and after, since the event's working folder must not leak
    // into this process.
    char cwdBefore[MAX_PATH] = {};
    ::GetCurrentDirectoryA(MAX_PATH, cwdBefore);
    ::ShowCursor(FALSE);
    // ShowCursor returns the new count, so FALSE then TRUE reads the current count and leaves it
    // unchanged: from 0 it goes to -1 and back to 0, and cursorBefore is 0.
    const int cursorBefore = ::ShowCursor(TRUE);

    // kStillActive: the program is still running and has been handed to the queue.
    EXPECT_EQ(DoEvent(core, parts), kStillActive) << Log();
    ASSERT_EQ(core.engine.TermQueue[1].InUse, 1) << Log();
    // The queue kept the window whose title the recorder was given with /title.
    EXPECT_EQ(windows.Title(core.engine.TermQueue[1].WindowHandle), "TavrixProgramEvent1");
    win::UniqueHandle held = HoldQueuedProcess();
    EXPECT_EQ(ImageOf(held), program) << "the quoted path, not the planted Program.exe";

    char cwdAfter[MAX_PATH] = {};
    ::GetCurrentDirectoryA(MAX_PATH, cwdAfter);
    // The working folder goes to the started process only; this process's current folder must not
    // move.
    EXPECT_STREQ(cwdAfter, cwdBefore) << "this program's own folder is not changed";
    ::ShowCursor(FALSE);
    EXPECT_EQ(::ShowCursor(TRUE), cursorBefore) << "the pointer's show count is back where it was";

    // Twenty seconds covers the terminate-after wait, the close request and the recorder's exit.
    PassUntilFree(std::chrono::seconds(20));
    EXPECT_NE(core.engine.TermQueue[1].InUse, 1) << Log();
    // /exit 7 is the code the recorder ends with when it honours the close; a process the queue
    // ends gives 0, as the grace test checks.
    EXPECT_EQ(ExitCodeOf(held), 7u) << "closed by its window, not ended";
    EXPECT_NE(Log().find("Closed \"" + program + "\" /title"), std::string::npos) << Log();
    const std::string recorded = ReadText(work + "\\recorded.txt");
    // READY followed by CLOSE shows the close request arrived after the recorder had started up.
    EXPECT_NE(recorded.find("READY\r\nCLOSE\r\n"), std::string::npos) << recorded;
}

TEST_F(RealWorld, ProgramIgnoringCloseIsEndedAfterTheGraceTime) {
    // One second instead of the default keeps the grace wait short enough to time.
    queueParts.graceMs = 1000;
    const std::string recorded = folder.dir() + "recorded.txt";
    Event()[fldProgramDir] = ExeFolder() + "bin\\";
    Event()[fldProgram] = "recorder.exe";
    // /ignoreclose makes the recorder log the close request and stay open, so only the queue's end
    // can stop it, and the /exit 7 it would use on a close never shows.
    Event()[fldCmdLine] = "/title TavrixProgramEvent2 /ignoreclose /exit 7 /log " + recorded;
    Event()[fldTerminateAfter] = "0.01";
    Event()[fldKeyDelay] = "05";
    DoEvent(core, parts);
    ASSERT_EQ(core.engine.TermQueue[1].InUse, 1) << Log();
    win::UniqueHandle held = HoldQueuedProcess();

    const auto start = std::chrono::steady_clock::now();
    // Passes run until the queue has sent its close request, so the time measured next starts at
    // the request and leaves out the terminate-after wait.
    while (!core.engine.TermQueue[1].CloseRequestedTick && std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) {
        ProcessTerminationQueue(core, queueParts);
        ::Sleep(20);
    }
    ASSERT_TRUE(core.engine.TermQueue[1].CloseRequestedTick) << "asked to close first";
    const auto waited = PassUntilFree(std::chrono::seconds(10));
    EXPECT_NE(core.engine.TermQueue[1].InUse, 1);
    // 900 rather than 1000 leaves room for the request having been sent up to one pass before the
    // timing began, and for tick rounding.
    EXPECT_GE(waited.count(), 900) << "not ended before the grace time";
    // Zero is the exit code the queue's end gives; a close would have given 7.
    EXPECT_EQ(ExitCodeOf(held), 0u) << "ended by the queue";
    EXPECT_EQ(windows.FindByTitle("TavrixProgramEvent2"), kNoWindow);
    EXPECT_NE(ReadText(recorded).find("CLOSE"), std::string::npos) << "the close request reached it";
    EXPECT_NE(Log().find("Closed "), std::string::npos) << Log();
}

TEST_F(RealWorld, DocumentOpenedThroughTheShellIsWatchedByItsProcessHandle) {
    const std::string program = PlaceRecorder("Shell Docs\\recorder.exe");
    // With no program set, the command line is a path handed to the shell to open, which the log
    // reports as "Opened:".
    Event()[fldCmdLine] = program;
    Event()[fldTerminateAfter] = "0.02";
    Event()[fldKeyDelay] = "05";
    DoEvent(core, parts);
    ASSERT_EQ(core.engine.TermQueue[1].InUse, 1) << Log();
    // The queue must keep the process handle the shell returned, not watch the window alone.
    ASSERT_TRUE(core.engine.TermQueue[1].ProcessHandle) << "the shell's process handle is kept";
    // The queued window belongs to the very process the shell started.
    EXPECT_EQ(windows.ProcessIdOf(core.engine.TermQueue[1].WindowHandle), core.engine.TermQueue[1].ProcessHandle->Id());
    EXPECT_EQ(Log().find("No process from the shell"), std::string::npos) << Log();
    EXPECT_NE(Log().find("Opened: \"" + program + "\""), std::string::npos) << Log();
    PassUntilFree(std::chrono::seconds(20));
    EXPECT_NE(core.engine.TermQueue[1].InUse, 1);
    // Without /title the recorder's window is looked for by the title "Recorder"; none may be
    // left.
    EXPECT_EQ(windows.FindByTitle("Recorder"), kNoWindow);
}

TEST_F(RealWorld, ProcessHandlesAreNarrowAndTellRunningByWaiting) {
    // 259 is STILL_ACTIVE, the value GetExitCodeProcess also reports for a running process, so
    // Status can only tell running from ended by waiting on the handle.
    StartResult r = processes.Start("\"" + RecorderPath() + "\" /exit 259 /exitafter 1", SW_SHOWNORMAL, "");
    ASSERT_TRUE(r.process) << r.error.number;
    ASSERT_TRUE(r.process->WaitForExit(10000));
    const ProcessStatus st = r.process->Status();
    EXPECT_TRUE(st.readable);
    EXPECT_FALSE(st.running) << "a program that ended with 259 has still ended";
    EXPECT_EQ(st.exitCode, 259);

    StartResult live = processes.Start("\"" + RecorderPath() + "\" /title TavrixProgramEvent4", SW_SHOWNORMAL, "");
    ASSERT_TRUE(live.process);
    // The native handle is only reachable through the Win32 class.
    auto* native = dynamic_cast<Win32Process*>(live.process.get());
    ASSERT_NE(native, nullptr);
    DWORD flags = 0;
    ASSERT_TRUE(::GetHandleInformation(native->native(), &flags));
    // The handle is not inheritable, so programs started later do not receive it.
    EXPECT_EQ(flags & HANDLE_FLAG_INHERIT, 0u);
    char byte = 0;
    SIZE_T read = 0;
    // Any read of the process's memory must be refused for lack of rights, whatever the address.
    EXPECT_FALSE(::ReadProcessMemory(native->native(), reinterpret_cast<void*>(0x10000), &byte, 1, &read));
    EXPECT_EQ(::GetLastError(), DWORD(ERROR_ACCESS_DENIED)) << "the handle carries no memory rights";
    EXPECT_TRUE(live.process->Status().running);
    // The handle does carry the rights to end the process and to wait for it.
    EXPECT_TRUE(live.process->Terminate());
    EXPECT_TRUE(live.process->WaitForExit(5000));

    // A missing program gives no process and kErrFileNotFound rather than an empty success.
    StartResult missing = processes.Start("\"" + folder.dir() + "none.exe\"", SW_SHOWNORMAL, "");
    EXPECT_FALSE(missing.process);
    EXPECT_EQ(missing.error.number, kErrFileNotFound);
}

// Stands in for LogonUserA: it fails and leaves last-error at 0, so RunAsUser must report a
// failure that the system gave no code for.
BOOL WINAPI LogonFailsWithoutCode(LPCSTR, LPCSTR, LPCSTR, DWORD, DWORD, PHANDLE) {
    ::SetLastError(0);
    return FALSE;
}
// Stands in for CreateProcessWithLogonW, with the same failure and no code.
BOOL WINAPI LogonWithProfileFailsWithoutCode(LPCWSTR, LPCWSTR, LPCWSTR, DWORD, LPCWSTR, LPWSTR, DWORD, LPVOID,
                                             LPCWSTR, LPSTARTUPINFOW, LPPROCESS_INFORMATION) {
    ::SetLastError(0);
    return FALSE;
}

TEST_F(RealWorld, RunAsUserReportsACallThatFailsWithoutAnErrorCode) {
    RunAsCalls calls;
    calls.logonUser = &LogonFailsWithoutCode;
    calls.createProcessWithLogon = &LogonWithProfileFailsWithoutCode;
    core.engine.gRunAsProcess = 4242;  // from an earlier call
    ProcessPtr started;
    const long result = RunAsUser(core, "nobody", "wrong", "", "\"" + RecorderPath() + "\"", "", &started, calls);
    // A nonzero error number comes back even though neither call set one.
    EXPECT_NE(result, 0);
    EXPECT_EQ(core.engine.gRunAsProcess, 0) << "never the process of an earlier call";
    EXPECT_FALSE(started);
    // The returned number appears after "Err #" in the LogonUser line, and the second method is
    // logged as well, so both were tried.
    EXPECT_NE(Log().find("Err #" + std::to_string(result) + ". LogonUser() failed with error "), std::string::npos)
        << Log();
    EXPECT_NE(Log().find(". CreateProcessWithLogonW() failed with error "), std::string::npos) << Log();
}

TEST_F(RealWorld, RunAsUserWithAWrongPasswordStartsNothing) {
    // A real system refuses the log-on; Wine accepts it and then fails the
    // start. Either way nothing runs, and the second method is tried too.
    core.engine.gRunAsProcess = 4242;
    ProcessPtr started;
    // The account does not exist, so however the system refuses, no recorder may run and the stale
    // process id must be cleared.
    const long result =
        RunAsUser(core, "nobody-here", "wrong", "", "\"" + RecorderPath() + "\" /exit 3", "", &started);
    EXPECT_NE(result, 0);
    EXPECT_FALSE(started);
    EXPECT_EQ(core.engine.gRunAsProcess, 0);
    EXPECT_NE(Log().find("Err #" + std::to_string(result) + ". "), std::string::npos) << Log();
    EXPECT_NE(Log().find(". CreateProcessWithLogonW() failed with error "), std::string::npos) << Log();
}

TEST_F(RealWorld, ARunAsEventWhoseLogOnFailsStartsNothingAsThisAccount) {
    // Once the program itself and once a document: neither may fall back to
    // this account, which in the service is the system's own.
    const std::string program = PlaceRecorder("recorder.exe");
    // The document case opens this text file through the shell, with no program named.
    folder.Write("report.txt", "numbers");
    const struct {
        const char* what;
        std::string program, cmdLine;
    } cases[] = {
        {"program", "recorder.exe", "/title TavrixRunAsRefused /log ran.txt"},
        {"document", "", folder.dir() + "report.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every field is set again in each case, so the two runs share nothing.
        Event()[fldProgramDir] = folder.dir();
        Event()[fldProgram] = c.program;
        Event()[fldCmdLine] = c.cmdLine;
        Event()[fldWorkDir] = folder.dir();
        Event()[fldTerminateAfter] = "0.02";
        // The credentials are packed by FormatRunAs with the core's protector, in the form the
        // event field stores; the dereference assumes the packing succeeded.
        Event()[fldRunAs] = *FormatRunAs(RunAs{true, "nobody-here", "wrong", "", "", {}}, protector);
        core.gErrorMessage.clear();
        // Only the log written after this point belongs to the current case.
        const std::string logBefore = Log();
        // DoEvent gives -1 for the refused run-as in both cases.
        EXPECT_EQ(DoEvent(core, parts), -1) << Log();
        const std::string log = Log().substr(logBefore.size());
        EXPECT_NE(log.find("RunAs User nobody-here failed"), std::string::npos) << log;
        EXPECT_NE(log.find("Err #"), std::string::npos) << "the system's reason\n" << log;
        EXPECT_EQ(log.find("Opened:"), std::string::npos) << log;
        // rfind from position 0 is a prefix test: the message must begin with this text.
        EXPECT_EQ(core.gErrorMessage.rfind("Error in Recorder.  RunAs User nobody-here failed; not run. Error #", 0), 0u)
            << core.gErrorMessage;
        EXPECT_NE(core.engine.TermQueue[1].InUse, 1) << "nothing to watch";
        ::Sleep(300);
        // After 300 ms a wrongly started recorder would have written ran.txt in the working folder
        // or shown its window.
        EXPECT_FALSE(folder.Exists("ran.txt")) << "the recorder ran";
        EXPECT_EQ(::FindWindowA(nullptr, "TavrixRunAsRefused"), nullptr);
    }
}

// Every message goes to DefWindowProcA; the probe windows need no behaviour of their own.
LRESULT CALLBACK PlainProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcA(h, m, w, l); }

HWND MakeWindow(const char* title) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = PlainProc;
    wc.hInstance = ::GetModuleHandleA(nullptr);
    wc.lpszClassName = "TavrixProbeWindow";
    ::RegisterClassA(&wc);
    // The class stays registered after the first call, so later RegisterClassA calls fail
    // harmlessly and this still finds it. Without WS_VISIBLE the probe never shows on screen.
    return ::CreateWindowExA(0, wc.lpszClassName, title, WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                             wc.hInstance, nullptr);
}

TEST_F(RealWorld, WindowsAreFoundByPartOfTheirTitleAndByInstance) {
    HWND w = MakeWindow("Tavrix FindLike Probe 7");
    ASSERT_NE(w, nullptr);
    // A part of the title, in the right letter case, finds the window.
    EXPECT_EQ(FindWindowLike(core, "FindLike Probe"), w);
    EXPECT_NE(FindWindowLike(core, "findlike probe"), w) << "the letter case counts";
    // The instance is the low 16 bits of the window's module handle read as signed: a low word of
    // 0xFFFE becomes -2. The check below compares the found window reduced the same way, since any
    // window sharing that value may be returned.
    const long instance = std::int16_t(std::uint16_t(::GetWindowLongPtrA(w, GWLP_HINSTANCE) & 0xFFFF));
    const HWND byInstance = FindWindowByInstance(core, instance);
    ASSERT_NE(byInstance, nullptr);
    EXPECT_EQ(std::int16_t(std::uint16_t(::GetWindowLongPtrA(byInstance, GWLP_HINSTANCE) & 0xFFFF)), instance);
    // Once the program is exiting, the search returns nothing.
    core.gExiting = true;
    EXPECT_EQ(FindWindowLike(core, "FindLike Probe"), nullptr) << "an exiting program finds nothing";
    ::DestroyWindow(w);
}

// Timer callbacks set on no window carry no user pointer, so the core and pump reach DuringDelay
// through gTimer; -1 marks a time not yet taken.
struct TimerContext {
    Core* core;
    Win32MessagePump* pump;
    double nestedDelayMs = -1;
    double innerWaitMs = -1;
};
TimerContext* gTimer = nullptr;

double MsSince(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

void CALLBACK DuringDelay(HWND, UINT, UINT_PTR id, DWORD) {
    ::KillTimer(nullptr, id);
    // The timer was killed first so the callback runs once, even though its own waits dispatch
    // further timer messages.
    auto t = std::chrono::steady_clock::now();
    // A nested five-second DelaySeconds; the test expects it to return at once.
    DelaySeconds(*gTimer->core, 5);
    gTimer->nestedDelayMs = MsSince(t);
    t = std::chrono::steady_clock::now();
    // WaitSeconds keeps a guard of its own, so this one waits the full 0.1 s.
    WaitSeconds(*gTimer->core, *gTimer->pump, 0.1);
    gTimer->innerWaitMs = MsSince(t);
}

std::uint64_t ThreadCpuMs() {
    FILETIME created, ended, kernel, user;
    ::GetThreadTimes(::GetCurrentThread(), &created, &ended, &kernel, &user);
    // FILETIME counts 100-nanosecond units, so dividing by 10000 gives milliseconds: 3,000,000
    // units are 300 ms.
    auto ms = [](const FILETIME& f) { return ((std::uint64_t(f.dwHighDateTime) << 32) | f.dwLowDateTime) / 10000; };
    return ms(kernel) + ms(user);
}

TEST_F(RealWorld, DelaySecondsBlocksBetweenMessagesAndDoesNotNest) {
    TimerContext ctx{&core, &pump};
    gTimer = &ctx;
    ::SetTimer(nullptr, 0, 50, &DuringDelay);
    // The timer set above has no window, so only a message loop on this thread dispatches it;
    // DuringDelay running proves DelaySeconds dispatches messages while it waits.
    const std::uint64_t cpuBefore = ThreadCpuMs();
    const auto start = std::chrono::steady_clock::now();
    DelaySeconds(core, 0.6);
    const double elapsed = MsSince(start);
    const std::uint64_t cpu = ThreadCpuMs() - cpuBefore;
    gTimer = nullptr;

    // 590 leaves room for tick rounding below the 600 ms asked for.
    EXPECT_GE(elapsed, 590);
    EXPECT_LT(elapsed, 3000);
    EXPECT_GE(ctx.nestedDelayMs, 0) << "the timer ran inside the wait";
    EXPECT_LT(ctx.nestedDelayMs, 50) << "a DelaySeconds inside DelaySeconds returns at once";
    EXPECT_GE(ctx.innerWaitMs, 90) << "WaitSeconds has a guard of its own";
    // A busy loop would spend most of the 600 ms on the CPU; a blocking wait spends almost none.
    EXPECT_LT(cpu, 300u) << "the wait must not spin";
    // The guard flag is cleared again once the outer call returns.
    EXPECT_FALSE(core.engine.gDelaySecondsActive);

    const auto quick = std::chrono::steady_clock::now();
    // A zero or negative time returns without waiting.
    DelaySeconds(core, 0);
    DelaySeconds(core, -1);
    EXPECT_LT(MsSince(quick), 50);
}

TEST_F(RealWorld, ShutdownPrivilegeIsEnabledWithoutComplaint) {
    EnableShutdownPrivilege(core, false);
    EXPECT_EQ(Log().find("Unable to"), std::string::npos) << Log();
    HANDLE token = nullptr;
    ASSERT_TRUE(::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token));
    win::UniqueHandle owner(token);
    LUID luid{};
    // The privilege is looked up by its system name to get the LUID that PrivilegeCheck needs.
    ASSERT_TRUE(::LookupPrivilegeValueA(nullptr, "SeShutdownPrivilege", &luid));
    // One privilege, all required; PrivilegeCheck sets enabled only if the token has it enabled.
    PRIVILEGE_SET set{1, PRIVILEGE_SET_ALL_NECESSARY, {{luid, 0}}};
    BOOL enabled = FALSE;
    ASSERT_TRUE(::PrivilegeCheck(token, &set, &enabled));
    EXPECT_TRUE(enabled);
}

}  // namespace
}  // namespace tavrix
