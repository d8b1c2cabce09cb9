// The three real programs handing the scheduling to each other: Wexlo.exe
// installing its service, Marlek.exe stopping a running runner and starting
// it again at its exit (with Nimbo.exe), and Nimbo.exe showing, pausing and
// continuing the runner and ending with it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "resource.h"
#include "win/dde_win32.h"
#include "win/service_control_win32.h"

namespace tavrix::e2e {
namespace {

void PumpFor(DWORD ms) {
    const ULONGLONG deadline = ::GetTickCount64() + ms;
    do {
        MSG msg;
        while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageA(&msg);
        ::Sleep(10);
    } while (::GetTickCount64() < deadline);
}

// Pumps our own queue while it waits, so a window of ours sees what is sent.
template <class Pred>
bool PumpUntil(DWORD timeoutMs, Pred done) {
    const ULONGLONG deadline = ::GetTickCount64() + timeoutMs;
    for (;;) {
        if (done()) return true;
        if (::GetTickCount64() >= deadline) return false;
        PumpFor(25);
    }
}

struct Found {
    std::string title;
    std::string className;
    DWORD excludePid;
    HWND hwnd;
};

BOOL CALLBACK MatchTop(HWND hwnd, LPARAM lp) {
    auto* f = reinterpret_cast<Found*>(lp);
    DWORD pid = 0;
    ::GetWindowThreadProcessId(hwnd, &pid);
    if (pid == f->excludePid) return TRUE;
    char cls[128] = {};
    ::GetClassNameA(hwnd, cls, sizeof cls);
    if (!f->title.empty() && WindowTitle(hwnd) != f->title) return TRUE;
    if (!f->className.empty() && f->className != cls) return TRUE;
    f->hwnd = hwnd;
    return FALSE;
}

// A top-level window of another process, visible or not.
HWND FindTop(const std::string& title, const std::string& className = "") {
    Found f{title, className, ::GetCurrentProcessId(), nullptr};
    ::EnumWindows(MatchTop, reinterpret_cast<LPARAM>(&f));
    return f.hwnd;
}

std::string ChildText(HWND parent, int id) {
    HWND child = ::GetDlgItem(parent, id);
    char buf[256] = {};
    if (child) ::SendMessageTimeoutA(child, WM_GETTEXT, sizeof buf, reinterpret_cast<LPARAM>(buf), SMTO_NORMAL, 2000,
                                     nullptr);
    return buf;
}

// The text of a message box shown by the process, or "" when none shows.
std::string MessageBoxText(DWORD pid, HWND* box) {
    HWND found = VisibleMessageBox(pid);
    if (box) *box = found;
    return found ? ChildText(found, 0xFFFF) : "";
}

// Runs Wexlo.exe with a service switch and answers its message box; the box's text.
std::string RunServiceSwitch(const ProgramFolder& folder, const std::string& sw) {
    StartedProcess wexlo(folder.Path("Wexlo.exe"), sw, folder.dir());
    if (!wexlo.started()) return "<not started>";
    std::string text;
    HWND box = nullptr;
    PumpUntil(20000, [&] {
        text = MessageBoxText(wexlo.id(), &box);
        return !text.empty() || wexlo.WaitForExit(0);
    });
    if (box) ::PostMessageA(box, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(wexlo.WaitForExit(10000)) << sw << " did not end the runner";
    return text;
}

// Whatever a test installs is removed again, also when it fails.
struct ServiceCleanup {
    ~ServiceCleanup() { win::RemoveService("Wexlo"); }
};

bool SameNoCase(const std::string& a, const std::string& b) { return ::lstrcmpiA(a.c_str(), b.c_str()) == 0; }

TEST(ServiceInstall, InstallReadsBackQuotedAndAutomaticThenAlreadyThereThenRemoved) {
    ServiceCleanup cleanup;
    win::RemoveService("Wexlo");
    ProgramFolder folder;
    folder.CopyProgram("Wexlo.exe");
    WriteMarlekSettings(folder);

    EXPECT_EQ(RunServiceSwitch(folder, "-install"), "Brastel Service installed successfully");
    win::ServiceConfig config;
    ASSERT_TRUE(win::ReadServiceConfig("Wexlo", config)) << "no service after -install";
    EXPECT_TRUE(SameNoCase(config.imagePath, "\"" + folder.Path("Wexlo.exe") + "\"")) << config.imagePath;
    EXPECT_EQ(config.startType, DWORD(SERVICE_AUTO_START));
    EXPECT_EQ(config.serviceType, DWORD(SERVICE_WIN32_OWN_PROCESS | SERVICE_INTERACTIVE_PROCESS));
    EXPECT_EQ(config.displayName, "Brastel Service");
    EXPECT_NE(folder.Read("marlek.ini").find("LoadOpt=2"), std::string::npos) << folder.Read("marlek.ini");

    EXPECT_EQ(RunServiceSwitch(folder, "-install"), "Brastel Service is already installed");
    EXPECT_EQ(RunServiceSwitch(folder, "-uninstall"), "Brastel Service uninstalled successfully");
    EXPECT_FALSE(win::ServiceExists("Wexlo"));
    EXPECT_EQ(RunServiceSwitch(folder, "-uninstall"), "Brastel Service failed to uninstall (it wasn't installed)");
    // Silent: no box, and the process ends by itself.
    EXPECT_EQ(RunServiceSwitch(folder, "-uninstall_E"), "");
}

LRESULT CALLBACK ForeignProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_CLOSE) {
        ::SetWindowLongPtrA(hwnd, GWLP_USERDATA, 1);
        return 0;
    }
    return ::DefWindowProcA(hwnd, msg, wp, lp);
}

// A program of someone else's that happens to own a window with the runner's title.
HWND MakeForeignRunnerWindow() {
    WNDCLASSA wc{};
    wc.lpfnWndProc = ForeignProc;
    wc.hInstance = ::GetModuleHandleA(nullptr);
    wc.lpszClassName = "ForeignBrastel";
    ::RegisterClassA(&wc);
    return ::CreateWindowExA(0, "ForeignBrastel", "Brastel Service", WS_OVERLAPPED, 0, 0, 50, 50, nullptr, nullptr,
                             wc.hInstance, nullptr);
}

HWND WaitForTop(const std::string& title, const std::string& cls, DWORD ms) {
    HWND found = nullptr;
    PumpUntil(ms, [&] { return (found = FindTop(title, cls)) != nullptr; });
    return found;
}

bool WaitGone(const std::string& title, const std::string& cls, DWORD ms) {
    return PumpUntil(ms, [&] { return FindTop(title, cls) == nullptr; });
}

// Ends what a failed test left running, by the window's own process.
void EndByWindow(const std::string& title, const std::string& cls) {
    for (int i = 0; i < 5; ++i) {
        HWND w = FindTop(title, cls);
        if (!w) return;
        DWORD pid = 0;
        ::GetWindowThreadProcessId(w, &pid);
        win::UniqueHandle p(::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid));
        if (p) {
            ::TerminateProcess(p.get(), 99);
            ::WaitForSingleObject(p.get(), 5000);
        }
    }
}

struct EndLeftovers {
    ~EndLeftovers() {
        EndByWindow("", "TavrixNimbo");
        EndByWindow("", "TavrixWexlo");
    }
};

TEST(Handover, MarlekStopsTheRunnerAndStartsItWithTheTrayAtExit) {
    EndLeftovers leftovers;
    ProgramFolder folder;
    for (const char* exe : {"Marlek.exe", "Wexlo.exe", "Nimbo.exe"}) folder.CopyProgram(exe);
    folder.Write("events.edf", "!Tavrix 3!\r\n" + EventLines(LocalTimeIn(7200), false, {{0, "Kept Event"}}));
    WriteMarlekSettings(folder);

    HWND foreign = MakeForeignRunnerWindow();
    ASSERT_NE(foreign, nullptr);
    StartedProcess wexlo(folder.Path("Wexlo.exe"), "", folder.dir());
    ASSERT_NE(WaitForTop("Brastel Service", "TavrixWexlo", 30000), nullptr) << folder.Read("marlek.log");

    StartedProcess marlek(folder.Path("Marlek.exe"), "", folder.dir());
    EXPECT_TRUE(wexlo.WaitForExit(30000)) << "Marlek did not stop the runner\n" << folder.Read("marlek.log");
    ASSERT_NE(WaitForWindow(marlek.id(), "Tavrix Professional", 30000), nullptr);
    std::string log = folder.Read("marlek.log");
    // The runner saved and went before the main program loaded the data file.
    ASSERT_NE(log.find("Brastel Shutdown"), std::string::npos) << log;
    EXPECT_LT(log.find("Brastel Shutdown"), log.find("Tavrix Startup")) << log;
    EXPECT_EQ(log.find("Last chance"), std::string::npos) << "the runner was terminated\n" << log;
    PumpFor(100);
    EXPECT_EQ(::GetWindowLongPtrA(foreign, GWLP_USERDATA), 0) << "the foreign window was asked to close";
    // The tray program would take it for the runner's window.
    ::DestroyWindow(foreign);

    CloseMarlek(marlek);
    HWND runner = WaitForTop("Brastel Service", "TavrixWexlo", 30000);
    ASSERT_NE(runner, nullptr) << "Marlek's exit did not start the runner\n" << folder.Read("marlek.log");
    HWND tray = WaitForTop("", "TavrixNimbo", 30000);
    ASSERT_NE(tray, nullptr) << "the tray program was not started";

    // The tray program's status label is the icon's tip text.
    EXPECT_TRUE(PumpUntil(10000, [&] { return ChildText(tray, IDC_NIMBO_STATUS).empty(); }));
    ::PostMessageA(tray, WM_COMMAND, IDM_NIMBO_PAUSE, 0);
    EXPECT_TRUE(PumpUntil(10000, [&] { return ChildText(tray, IDC_NIMBO_STATUS) == "Paused"; }))
        << ChildText(tray, IDC_NIMBO_STATUS);
    ::PostMessageA(tray, WM_COMMAND, IDM_NIMBO_CONTINUE, 0);
    EXPECT_TRUE(PumpUntil(10000, [&] { return ChildText(tray, IDC_NIMBO_STATUS).empty(); }))
        << ChildText(tray, IDC_NIMBO_STATUS);

    // KillSelf ends the runner, and the tray program goes with its window.
    {
        win::DdeClient commands("Wexlo", "fTopic");
        ASSERT_TRUE(commands.connected());
        EXPECT_TRUE(commands.Execute("KillSelf"));
    }
    EXPECT_TRUE(WaitGone("Brastel Service", "TavrixWexlo", 20000));
    EXPECT_TRUE(WaitGone("", "TavrixNimbo", 20000)) << "the tray program outlived the runner";
    EXPECT_NE(folder.Read("events.edf").find("Kept Event"), std::string::npos);
}

int CountOf(const std::string& text, const std::string& what) {
    int n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

// A probe: a program event whose every run starts the recorder, which
// appends "READY" to its own log and ends half a second later.
Fields Probe(const ProgramFolder& folder, const std::string& title, const std::string& log) {
    return {{0, title},
            {1, folder.dir()},
            {2, "recorder.exe"},
            {3, "/title \"" + title + "\" /log \"" + folder.Path(log) + "\" /exitafter 500"}};
}

// The main program starts while the runner is in the middle of a run (a
// multi-event waiting on its 40-second delay step). The runner is told it is
// being stopped, asks nothing, abandons the run at its wait, saves and ends;
// the main program's missed-event check, told to rerun what was missed,
// then finds every stamp in the file: each event ran once.
TEST(Handover, MarlekTakingOverDuringARunLeavesEveryEventRunOnce) {
    EndLeftovers leftovers;
    win::RemoveService("Wexlo");
    ProgramFolder folder;
    for (const char* exe : {"Marlek.exe", "Wexlo.exe", "recorder.exe"}) folder.CopyProgram(exe);
    const std::string sep(1, '\xA4');
    Fields multi{{0, "Long Multi"}, {15, "Multi"}, {4, "<ML>D40S" + sep + "2" + sep}};
    folder.Write("events.edf", "!Tavrix 3!\r\n" + EventLines(LocalTimeIn(10), true, Probe(folder, "Probe Zero", "p0.log")) +
                                   EventLines(LocalTimeIn(13), true, Probe(folder, "Probe One", "p1.log")) +
                                   EventLines(LocalTimeIn(13), false, Probe(folder, "Probe Step", "p2.log")) +
                                   EventLines(LocalTimeIn(16), true, multi));
    WriteMarlekSettings(folder, "CheckMissed=-1\r\nRerunOpt=2\r\n");

    StartedProcess wexlo(folder.Path("Wexlo.exe"), "", folder.dir());
    ASSERT_TRUE(wexlo.started()) << wexlo.startError();
    ASSERT_NE(folder.WaitForText("marlek.log", "Waiting 40 seconds", 60), 0u) << folder.Read("marlek.log");
    ASSERT_NE(folder.WaitForText("p0.log", "READY", 5), 0u) << folder.Read("marlek.log");
    ASSERT_NE(folder.WaitForText("p1.log", "READY", 5), 0u) << folder.Read("marlek.log");

    StartedProcess marlek(folder.Path("Marlek.exe"), "", folder.dir());
    ASSERT_TRUE(marlek.started()) << marlek.startError();
    std::string box;
    const bool ended = PumpUntil(30000, [&] {
        if (box.empty()) box = MessageBoxText(wexlo.id(), nullptr);
        return wexlo.WaitForExit(0);
    });
    EXPECT_TRUE(ended) << "the runner did not end\n" << folder.Read("marlek.log");
    EXPECT_EQ(box, "") << "the runner asked a question nobody was there to answer";
    ASSERT_NE(WaitForWindow(marlek.id(), "Tavrix Professional", 30000), nullptr);
    // The main program's first ticks run the missed-event check.
    PumpFor(6000);

    const std::string log = folder.Read("marlek.log");
    EXPECT_EQ(log.find("Last chance"), std::string::npos) << "the runner was terminated\n" << log;
    ASSERT_NE(log.find("Brastel Shutdown"), std::string::npos) << log;
    EXPECT_LT(log.find("Brastel Shutdown"), log.find("Tavrix Startup")) << log;
    EXPECT_EQ(CountOf(folder.Read("p0.log"), "READY"), 1) << log;
    EXPECT_EQ(CountOf(folder.Read("p1.log"), "READY"), 1) << log;
    EXPECT_FALSE(folder.Exists("p2.log")) << "the abandoned multi-event's step ran\n" << log;
    EXPECT_EQ(CountOf(log, "==> Multi-event <=="), 1) << log;
    EXPECT_EQ(log.find("Running missed event"), std::string::npos) << log;

    CloseMarlek(marlek);
    // Its exit starts the runner again; that one is ended as it should be.
    if (WaitForTop("Brastel Service", "TavrixWexlo", 20000)) {
        win::DdeClient commands("Wexlo", "fTopic");
        if (commands.connected()) commands.Execute("KillSelf");
        WaitGone("Brastel Service", "TavrixWexlo", 20000);
    }
}

// A row of probes a second apart, the first `kFirst` seconds from now.
constexpr int kFirst = 8, kProbes = 8;
void WriteProbeRow(ProgramFolder& folder) {
    for (const char* exe : {"Marlek.exe", "Wexlo.exe", "recorder.exe"}) folder.CopyProgram(exe);
    std::string file = "!Tavrix 3!\r\n";
    for (int i = 0; i < kProbes; ++i)
        file += EventLines(LocalTimeIn(kFirst + i), true,
                           Probe(folder, "Probe " + std::to_string(i), "p" + std::to_string(i) + ".log"));
    folder.Write("events.edf", file);
    WriteMarlekSettings(folder);
}

// After the second probe has run, waits until a third of the way into the
// next second: that second's probe has run by then. False when no probe ran.
bool WaitIntoTheThirdProbesSecond(const ProgramFolder& folder) {
    if (folder.WaitForText("p1.log", "READY", 20) == 0) return false;
    SYSTEMTIME now;
    ::GetLocalTime(&now);
    ::Sleep(1000 - now.wMilliseconds + 300);
    return true;
}

// Waits for the last probe, then checks that each one ran exactly once.
void ExpectEveryProbeRanOnce(const ProgramFolder& folder) {
    EXPECT_NE(folder.WaitForText("p" + std::to_string(kProbes - 1) + ".log", "READY", 20), 0u)
        << "the last probe did not run\n" << folder.Read("marlek.log");
    PumpFor(2000);
    const std::string log = folder.Read("marlek.log");
    for (int i = 0; i < kProbes; ++i) {
        const std::string name = "p" + std::to_string(i) + ".log";
        EXPECT_EQ(folder.Exists(name) ? CountOf(folder.Read(name), "READY") : 0, 1) << "probe " << i << "\n" << log;
    }
}

// A runner just started shows its window before its DDE server is up.
void EndTheRunner() {
    EXPECT_TRUE(PumpUntil(20000, [] {
        win::DdeClient commands("Wexlo", "fTopic");
        return commands.connected() && commands.Execute("KillSelf");
    })) << "the runner did not take KillSelf";
    EXPECT_TRUE(WaitGone("Brastel Service", "TavrixWexlo", 20000));
}

// Exit to the runner in the middle of a row of events a second apart: the
// runner goes on from the main program's last second, so the seconds of the
// hand-over (the main program's save and exit, the runner's start) are
// neither lost nor run twice, with the missed-event check off.
TEST(Handover, ExitToTheRunnerRunsEverySecondOfTheHandOverOnce) {
    EndLeftovers leftovers;
    win::RemoveService("Wexlo");
    ProgramFolder folder;
    WriteProbeRow(folder);

    StartedProcess marlek(folder.Path("Marlek.exe"), "", folder.dir());
    ASSERT_TRUE(marlek.started()) << marlek.startError();
    HWND window = WaitForWindow(marlek.id(), "Tavrix Professional", 30000);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(WaitIntoTheThirdProbesSecond(folder)) << "no probe ran\n" << folder.Read("marlek.log");
    ::PostMessageA(window, WM_COMMAND, IDM_FILE_EXIT_TO_RUNNER, 0);
    EXPECT_TRUE(marlek.WaitForExit(20000)) << "Exit to the runner did not end the main program\n"
                                           << MessageBoxText(marlek.id(), nullptr) << folder.Read("marlek.log");
    ASSERT_NE(WaitForTop("Brastel Service", "TavrixWexlo", 20000), nullptr) << "no runner\n" << folder.Read("marlek.log");
    ExpectEveryProbeRanOnce(folder);
    EndTheRunner();
}

// The other way: the main program starts in the middle of the row and stops
// the runner, which saves and ends; the main program goes on from the
// runner's last second, so no second of the runner's shut-down and the main
// program's start is lost or run twice.
TEST(Handover, TheMainProgramTakingOverFromTheRunnerRunsEverySecondOnce) {
    EndLeftovers leftovers;
    win::RemoveService("Wexlo");
    ProgramFolder folder;
    WriteProbeRow(folder);

    StartedProcess wexlo(folder.Path("Wexlo.exe"), "", folder.dir());
    ASSERT_TRUE(wexlo.started()) << wexlo.startError();
    ASSERT_TRUE(WaitIntoTheThirdProbesSecond(folder)) << "no probe ran\n" << folder.Read("marlek.log");
    StartedProcess marlek(folder.Path("Marlek.exe"), "", folder.dir());
    ASSERT_TRUE(marlek.started()) << marlek.startError();
    EXPECT_TRUE(wexlo.WaitForExit(20000)) << "the main program did not stop the runner\n" << folder.Read("marlek.log");
    ASSERT_NE(WaitForWindow(marlek.id(), "Tavrix Professional", 30000), nullptr);
    ExpectEveryProbeRanOnce(folder);

    CloseMarlek(marlek);
    // Its exit starts the runner again.
    if (WaitForTop("Brastel Service", "TavrixWexlo", 20000)) EndTheRunner();
}

// A service switch while a runner runs does its work and reports it; it does
// not end silently as a second copy of the runner would.
TEST(ServiceInstall, SwitchesWhileARunnerRunsDoTheirWorkAndSaySo) {
    ServiceCleanup cleanup;
    EndLeftovers leftovers;
    win::RemoveService("Wexlo");
    ProgramFolder folder;
    folder.CopyProgram("Wexlo.exe");
    WriteMarlekSettings(folder);
    StartedProcess runner(folder.Path("Wexlo.exe"), "", folder.dir());
    ASSERT_NE(WaitForTop("Brastel Service", "TavrixWexlo", 30000), nullptr) << folder.Read("marlek.log");

    EXPECT_EQ(RunServiceSwitch(folder, "-install"), "Brastel Service installed successfully");
    EXPECT_TRUE(win::ServiceExists("Wexlo"));
    EXPECT_EQ(RunServiceSwitch(folder, "-uninstall"), "Brastel Service uninstalled successfully");
    EXPECT_FALSE(win::ServiceExists("Wexlo"));
    EXPECT_FALSE(runner.WaitForExit(0)) << "the switch ended the runner that was running";

    win::DdeClient commands("Wexlo", "fTopic");
    ASSERT_TRUE(commands.connected());
    EXPECT_TRUE(commands.Execute("KillSelf"));
    EXPECT_TRUE(runner.WaitForExit(20000));
}

TEST(Handover, TrayStartsASlowRunnerOnceAndLinksItWithoutAMessage) {
    EndLeftovers leftovers;
    win::RemoveService("Wexlo");
    ProgramFolder folder;
    for (const char* exe : {"Wexlo.exe", "Nimbo.exe"}) folder.CopyProgram(exe);
    WriteMarlekSettings(folder);
    StartedProcess nimbo(folder.Path("Nimbo.exe"), "", folder.dir());
    HWND tray = WaitForTop("", "TavrixNimbo", 30000);
    ASSERT_NE(tray, nullptr);
    HWND runner = WaitForTop("Brastel Service", "TavrixWexlo", 30000);
    ASSERT_NE(runner, nullptr) << "the tray program started no runner";
    // The runner's window comes up before its DDE server does: until the
    // runner answers, a pause from the tray goes nowhere, so it is asked again.
    ULONGLONG lastAsked = 0;
    EXPECT_TRUE(PumpUntil(20000, [&] {
        if (::GetTickCount64() - lastAsked > 2000) {
            lastAsked = ::GetTickCount64();
            ::PostMessageA(tray, WM_COMMAND, IDM_NIMBO_PAUSE, 0);
        }
        return ChildText(tray, IDC_NIMBO_STATUS) == "Paused";
    })) << "not linked: " << ChildText(tray, IDC_NIMBO_STATUS);
    EXPECT_EQ(MessageBoxText(nimbo.id(), nullptr), "");
    // One runner only: a second start would have ended at once, but none was made.
    EXPECT_EQ(folder.Read("marlek.log").find("Brastel Startup"), folder.Read("marlek.log").rfind("Brastel Startup"))
        << folder.Read("marlek.log");

    // Exit Brastel stops the runner without terminating it, then the tray ends.
    ::PostMessageA(tray, WM_COMMAND, IDM_NIMBO_EXIT, 0);
    EXPECT_TRUE(nimbo.WaitForExit(30000));
    EXPECT_TRUE(WaitGone("Brastel Service", "TavrixWexlo", 20000));
    EXPECT_NE(folder.Read("marlek.log").find("Brastel Shutdown"), std::string::npos) << folder.Read("marlek.log");
    EXPECT_NE(folder.Read("marlek.ini").find("ShowTSMsg=True"), std::string::npos) << folder.Read("marlek.ini");
}

}  // namespace
}  // namespace tavrix::e2e
