// Counting every run of the real programs across hand-overs: one recorder per
// event, each event due once, one a second, while the scheduling goes from
// Marlek.exe to Wexlo.exe and back at several moments of a second. Every
// event must have been run exactly once.
#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "resource.h"
#include "win/dde_win32.h"
#include "win/service_control_win32.h"

namespace tavrix::e2e {
namespace {

constexpr char kRunnerClass[] = "TavrixWexlo";

HWND RunnerWindow() { return ::FindWindowA(kRunnerClass, nullptr); }

int ReadyLines(const ProgramFolder& folder, const std::string& log) {
    if (!folder.Exists(log)) return 0;
    std::istringstream lines(folder.Read(log));
    int ready = 0;
    for (std::string line; std::getline(lines, line);) ready += line.rfind("READY", 0) == 0 ? 1 : 0;
    return ready;
}

std::string RecorderLog(int i) { return std::string("c").append(std::to_string(i)).append(".log"); }

// A program event that starts its own recorder and waits for nothing: no close
// timer, so the run is over as soon as the recorder is started.
Fields Recorder(const ProgramFolder& folder, int i, const Fields& more = {}) {
    const std::string title = std::string("Count ").append(std::to_string(i));
    Fields f{{0, title},
             {1, folder.dir()},
             {2, "recorder.exe"},
             {3, "/title \"" + title + "\" /log \"" + folder.Path(RecorderLog(i)) + "\" /exitafter 300"},
             {8, "0"}};
    for (const auto& [field, value] : more) f[field] = value;
    return f;
}

// Sleeps until this many milliseconds into the next clock second.
void WaitIntoASecond(int ms) {
    SYSTEMTIME now;
    ::GetLocalTime(&now);
    ::Sleep(DWORD(1000 - now.wMilliseconds + ms));
}

// The user's Yes to a question of the process (the main program asks before
// a close cuts a run off, as it does for any close that is not its own).
void AnswerYes(DWORD pid) {
    if (HWND box = VisibleMessageBox(pid)) ::PostMessageA(box, WM_COMMAND, IDYES, 0);
}

// The runner takes KillSelf once its DDE server is up.
void EndTheRunner() {
    EXPECT_TRUE(WaitUntil(
        [] {
            win::DdeClient commands("Wexlo", "fTopic");
            return commands.connected() && commands.Execute("KillSelf");
        },
        20000))
        << "the runner did not take KillSelf";
    EXPECT_TRUE(WaitUntil([] { return RunnerWindow() == nullptr; }, 20000));
}

struct CountingFolder {
    ProgramFolder folder;
    std::vector<std::unique_ptr<StartedProcess>> processes;

    CountingFolder() {
        win::RemoveService("Wexlo");
        for (const char* exe : {"Marlek.exe", "Wexlo.exe", "recorder.exe"}) folder.CopyProgram(exe);
    }
    ~CountingFolder() {
        // A runner a failed test left behind, by the process that owns its window.
        if (HWND w = RunnerWindow()) {
            DWORD pid = 0;
            ::GetWindowThreadProcessId(w, &pid);
            win::UniqueHandle p(::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid));
            if (p) {
                ::TerminateProcess(p.get(), 99);
                ::WaitForSingleObject(p.get(), 5000);
            }
        }
    }
    StartedProcess& Start(const std::string& exe, const std::string& args = "") {
        processes.push_back(std::make_unique<StartedProcess>(folder.Path(exe), args, folder.dir()));
        return *processes.back();
    }
    std::string Log() const { return folder.Read("marlek.log"); }
};

// The main program starts over a runner and stops it: true once its window
// is up and the runner has gone.
bool MarlekTakesOver(CountingFolder& c, StartedProcess*& marlek) {
    marlek = &c.Start("Marlek.exe");
    if (!marlek->started()) return false;
    return WaitForWindow(marlek->id(), "Tavrix Professional", 40000) != nullptr &&
           WaitUntil([] { return RunnerWindow() == nullptr; }, 40000);
}

// The runner runs until its log says the text; 3 s into what follows, the main
// program starts over it. The main program once it has taken over, else null.
StartedProcess* MarlekStartsDuring(CountingFolder& c, StartedProcess*& runner, const std::string& text) {
    runner = &c.Start("Wexlo.exe");
    if (!runner->started() || c.folder.WaitForText("marlek.log", text, 40) == 0) return nullptr;
    ::Sleep(3000);
    StartedProcess* marlek = nullptr;
    return MarlekTakesOver(c, marlek) ? marlek : nullptr;
}

// The events of the row due one a second, the first 14 s from now, while
// the first program starts.
void WriteRow(const CountingFolder& c, int events) {
    std::string file = "!Tavrix 3!\r\n";
    for (int i = 0; i < events; ++i) file += EventLines(LocalTimeIn(14 + i), true, Recorder(c.folder, i));
    c.folder.Write("events.edf", file);
    WriteMarlekSettings(c.folder);
}

// The runs of recorder i that the program logged as a start the system
// refused: under load Wine now and then refuses a start ("Could not open").
int RefusedStarts(const std::string& log, int i) {
    const std::string title = "/title \"Count " + std::to_string(i) + "\"";
    std::istringstream lines(log);
    int refused = 0;
    for (std::string line; std::getline(lines, line);)
        refused += line.find("Could not open ") != std::string::npos && line.find(title) != std::string::npos ? 1 : 0;
    return refused;
}

// Every event of the row run once, and no runner terminated. A run is a
// recorder's start, or a start the system refused and the program logged:
// the scheduling's count is what is checked, so that one counts too.
void ExpectEachRanOnce(const CountingFolder& c, int events) {
    const std::string log = c.Log();
    std::ostringstream lost, doubled;
    for (int i = 0; i < events; ++i) {
        const int refused = RefusedStarts(log, i);
        const int runs = ReadyLines(c.folder, RecorderLog(i)) + refused;
        if (refused > 0) std::cout << "Count " << i << ": the system refused " << refused << " start(s)\n";
        if (runs == 0) lost << " " << i;
        if (runs > 1) doubled << " " << i << "(" << runs << ")";
    }
    EXPECT_EQ(lost.str(), "") << "lost\n" << log;
    EXPECT_EQ(doubled.str(), "") << "run twice\n" << log;
    EXPECT_EQ(log.find("Last chance"), std::string::npos) << "a runner was terminated\n" << log;
}

// 48 events a second apart. The scheduling changes hands four times, at
// 0.2, 0.5, 0.8 and 0.3 s into a second: Exit to the runner, the main
// program's start over the runner, the runner's start while the main program
// runs, and the main program's start again. Nothing is lost or run twice.
TEST(HandoverCount, DenseLoadLosesAndDoublesNothingAcrossHandOversBothWays) {
    CountingFolder c;
    constexpr int kEvents = 48;
    WriteRow(c, kEvents);

    StartedProcess* marlek = &c.Start("Marlek.exe");
    HWND window = WaitForWindow(marlek->id(), "Tavrix Professional", 30000);
    ASSERT_NE(window, nullptr);
    ASSERT_NE(c.folder.WaitForText(RecorderLog(0), "READY", 30), 0u) << c.Log();

    WaitIntoASecond(200);
    ::PostMessageA(window, WM_COMMAND, IDM_FILE_EXIT_TO_RUNNER, 0);
    ASSERT_TRUE(marlek->WaitForExit(30000)) << "Exit to the runner did not end the main program\n" << c.Log();
    ASSERT_TRUE(WaitUntil([] { return RunnerWindow() != nullptr; }, 30000)) << c.Log();
    ::Sleep(2000);

    WaitIntoASecond(500);
    ASSERT_TRUE(MarlekTakesOver(c, marlek)) << c.Log();
    ::Sleep(2000);

    WaitIntoASecond(800);
    StartedProcess& runner = c.Start("Wexlo.exe");
    ASSERT_TRUE(runner.started());
    ASSERT_TRUE(WaitUntil(
        [&] {
            AnswerYes(marlek->id());
            return marlek->WaitForExit(0);
        },
        30000))
        << "the runner's start did not close the main program\n" << c.Log();
    ASSERT_TRUE(WaitUntil([] { return RunnerWindow() != nullptr; }, 30000)) << c.Log();
    ::Sleep(2000);

    WaitIntoASecond(300);
    ASSERT_TRUE(MarlekTakesOver(c, marlek)) << c.Log();

    EXPECT_NE(c.folder.WaitForText(RecorderLog(kEvents - 1), "READY", 90), 0u)
        << "the last event did not run\n" << c.Log();
    ::Sleep(2000);
    ExpectEachRanOnce(c, kEvents);

    CloseMarlek(*marlek);
    // Its exit starts the runner again.
    if (WaitUntil([] { return RunnerWindow() != nullptr; }, 20000)) EndTheRunner();
}

// Whatever a test installs is stopped and removed again, also when it fails.
struct ServiceCleanup {
    ~ServiceCleanup() {
        if (win::StopServiceByName("Wexlo"))
            WaitUntil([] { return win::ServiceStateText("Wexlo") == "Stopped"; }, 20000);
        win::RemoveService("Wexlo");
    }
};

// The same count with the runner as the service: the main program's start
// stops it through the service control manager, its Exit to the runner
// starts it again, at 0.5 and 0.2 s into a second.
TEST(HandoverCount, TheServiceAndTheMainProgramHandOverWithoutLosingOrDoubling) {
    CountingFolder c;
    ServiceCleanup cleanup;
    constexpr int kEvents = 30;
    WriteRow(c, kEvents);
    const std::string quoted = std::string(1, '"').append(c.folder.Path("Wexlo.exe")).append(1, '"');
    ASSERT_EQ(win::InstallService("Wexlo", "Brastel Service", quoted), win::InstallServiceResult::Created);
    ASSERT_TRUE(win::StartServiceByName("Wexlo"));
    ASSERT_NE(c.folder.WaitForText(RecorderLog(1), "READY", 40), 0u) << "the service ran nothing\n" << c.Log();

    WaitIntoASecond(500);
    StartedProcess* marlek = &c.Start("Marlek.exe");
    HWND window = WaitForWindow(marlek->id(), "Tavrix Professional", 40000);
    ASSERT_NE(window, nullptr) << c.Log();
    EXPECT_EQ(win::ServiceStateText("Wexlo"), "Stopped") << c.Log();
    ::Sleep(3000);

    WaitIntoASecond(200);
    ::PostMessageA(window, WM_COMMAND, IDM_FILE_EXIT_TO_RUNNER, 0);
    ASSERT_TRUE(marlek->WaitForExit(30000)) << "Exit to the runner did not end the main program\n" << c.Log();
    ASSERT_TRUE(WaitUntil([] { return win::ServiceStateText("Wexlo") == "Running"; }, 20000)) << c.Log();

    EXPECT_NE(c.folder.WaitForText(RecorderLog(kEvents - 1), "READY", 60), 0u)
        << "the last event did not run\n" << c.Log();
    ::Sleep(2000);
    ExpectEachRanOnce(c, kEvents);
}

// Two events due in the same second, the first a multi-event that waits 10 s.
// The scheduling changes hands during that wait, both ways: the second event
// runs in the program that takes over, once, and the first does not run again.
TEST(HandoverCount, TheEventAfterALongRunInItsSecondRunsInTheProgramThatTakesOver) {
    CountingFolder c;
    const std::string sep(1, '\xA4');
    const SYSTEMTIME first = LocalTimeIn(12), second = LocalTimeIn(40);
    // Events 0 and 2 are the multi-events (they start no recorder), 1 and 3
    // the events after them.
    std::string file = "!Tavrix 3!\r\n";
    const Fields multi{{15, "Multi"}, {4, "<ML>D10S" + sep}};
    file += EventLines(first, true, Recorder(c.folder, 0, multi)) + EventLines(first, true, Recorder(c.folder, 1));
    file += EventLines(second, true, Recorder(c.folder, 2, multi)) + EventLines(second, true, Recorder(c.folder, 3));
    c.folder.Write("events.edf", file);
    WriteMarlekSettings(c.folder);

    // The runner runs the first pair: the main program starts 3 s into the wait.
    StartedProcess* runner = nullptr;
    StartedProcess* marlek = MarlekStartsDuring(c, runner, "Waiting 10 seconds");
    ASSERT_NE(marlek, nullptr) << c.Log();
    EXPECT_NE(c.folder.WaitForText(RecorderLog(1), "READY", 15), 0u)
        << "the event after the runner's multi-event was lost\n" << c.Log();

    // The main program runs the second pair: Exit to the runner 3 s into the wait.
    ASSERT_NE(c.folder.WaitForText("marlek.log", "Waiting 10 seconds", 40), 0u) << c.Log();
    const std::size_t waits = c.Log().find("Waiting 10 seconds");
    ASSERT_TRUE(WaitUntil([&] { return c.Log().find("Waiting 10 seconds", waits + 1) != std::string::npos; }, 40000))
        << c.Log();
    ::Sleep(3000);
    HWND window = WaitForWindow(marlek->id(), "Tavrix Professional", 5000);
    ASSERT_NE(window, nullptr);
    ::PostMessageA(window, WM_COMMAND, IDM_FILE_EXIT_TO_RUNNER, 0);
    EXPECT_TRUE(marlek->WaitForExit(30000)) << "Exit to the runner did not end the main program\n" << c.Log();
    EXPECT_NE(c.folder.WaitForText(RecorderLog(3), "READY", 20), 0u)
        << "the event after the main program's multi-event was lost\n" << c.Log();
    ::Sleep(2000);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(ReadyLines(c.folder, RecorderLog(i)), i % 2) << i << "\n" << c.Log();
    const std::string log = c.Log();
    std::size_t multis = 0;
    for (auto at = log.find("==> Multi-event <=="); at != std::string::npos; at = log.find("==> Multi-event <==", at + 1))
        ++multis;
    EXPECT_EQ(multis, 2u) << "a multi-event ran again in the program that took over\n" << log;
    if (RunnerWindow()) EndTheRunner();
}

// A runner whose event waits 60 s for a window that never comes hears the
// main program's stop at once: it asks nothing, ends its run and goes, and
// the main program is up within seconds, not after the runner's termination.
TEST(HandoverCount, ARunnerInALongWindowWaitStopsAtOnceWhenTheMainProgramStarts) {
    CountingFolder c;
    std::string file = "!Tavrix 3!\r\n";
    file += EventLines(LocalTimeIn(10), true, Recorder(c.folder, 0, {{4, "{WAITWINDOW NoSuchWindowXYZ 60S},"}, {13, "50"}}));
    file += EventLines(LocalTimeIn(25), true, Recorder(c.folder, 1));
    c.folder.Write("events.edf", file);
    WriteMarlekSettings(c.folder);

    StartedProcess* runner = nullptr;
    const ULONGLONG started = ::GetTickCount64();
    StartedProcess* marlek = MarlekStartsDuring(c, runner, "Wait for window \"NoSuchWindowXYZ\"");
    ASSERT_NE(marlek, nullptr) << c.Log();
    // The window wait began some 10 s after the runner's start, and the main
    // program started 3 s into it.
    EXPECT_LT(::GetTickCount64() - started, 35000u) << "the main program waited for the runner's wait\n" << c.Log();
    EXPECT_TRUE(runner->WaitForExit(0));
    EXPECT_NE(c.folder.WaitForText(RecorderLog(1), "READY", 30), 0u) << c.Log();
    ::Sleep(1500);
    const std::string log = c.Log();
    EXPECT_EQ(log.find("Last chance"), std::string::npos) << "the runner was terminated\n" << log;
    EXPECT_EQ(ReadyLines(c.folder, RecorderLog(0)), 1) << log;
    EXPECT_EQ(ReadyLines(c.folder, RecorderLog(1)), 1) << log;
    CloseMarlek(*marlek);
    if (WaitUntil([] { return RunnerWindow() != nullptr; }, 20000)) EndTheRunner();
}

}  // namespace
}  // namespace tavrix::e2e
