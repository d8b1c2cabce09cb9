// The real Wexlo.exe: it starts hidden with its window "Brastel Service", runs
// due program events, answers the DDE control commands and publishes its
// status text, and shuts down saving the settings and the data file.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "win/dde_win32.h"

namespace tavrix::e2e {
namespace {

// A weekly program event for today at `at` that starts the recorder, which
// writes `logName` and is closed after 3 s.
std::string RecorderEventAt(const ProgramFolder& folder, const SYSTEMTIME& at, const std::string& name,
                            const std::string& logName) {
    std::string days = "0000000";
    days[at.wDayOfWeek] = '1';
    std::map<int, std::string> fields{{0, name},
                                      {1, folder.dir()},
                                      {2, "recorder.exe"},
                                      {3, "/title \"" + name + "\" /log \"" + folder.Path(logName) + "\""},
                                      {5, days + "*-0001001"},
                                      {6, TwoDigits(at.wHour)},
                                      {7, TwoDigits(at.wMinute)},
                                      {8, "0.05"},
                                      {9, "ON"},
                                      {13, "01"},
                                      {14, "1"},
                                      {15, "Event"},
                                      {22, TwoDigits(at.wSecond)},
                                      {24, "Weekly"},
                                      {48, "20000000"},
                                      {49, "0|||||||"}};
    std::string lines;
    for (int field = 0; field < 51; ++field) lines += fields[field] + "\r\n";
    return lines;
}

struct TimedEvent {
    int secondsFromNow;
    std::string name;
    std::string logName;
};

// Wexlo and the recorder in a fresh folder, with the events given.
void PrepareRunner(ProgramFolder& folder, const std::vector<TimedEvent>& events) {
    folder.CopyProgram("Wexlo.exe");
    folder.CopyProgram("recorder.exe");
    std::string file = "!Tavrix 3!\r\n";
    for (const TimedEvent& e : events) file += RecorderEventAt(folder, LocalTimeIn(e.secondsFromNow), e.name, e.logName);
    folder.Write("events.edf", file);
    WriteMarlekSettings(folder);
}

struct RunnerWindowSearch {
    DWORD processId;
    HWND found;
};

BOOL CALLBACK MatchRunnerWindow(HWND hwnd, LPARAM lp) {
    auto* search = reinterpret_cast<RunnerWindowSearch*>(lp);
    DWORD pid = 0;
    ::GetWindowThreadProcessId(hwnd, &pid);
    if (pid != search->processId || WindowTitle(hwnd) != "Brastel Service") return TRUE;
    search->found = hwnd;
    return FALSE;
}

// The runner's window, visible or not.
HWND WaitForRunnerWindow(DWORD processId, DWORD timeoutMs) {
    const ULONGLONG deadline = ::GetTickCount64() + timeoutMs;
    do {
        RunnerWindowSearch search{processId, nullptr};
        ::EnumWindows(MatchRunnerWindow, reinterpret_cast<LPARAM>(&search));
        if (search.found) return search.found;
        ::Sleep(50);
    } while (::GetTickCount64() < deadline);
    return nullptr;
}

// A conversation with the runner, retried while it starts up.
std::unique_ptr<win::DdeClient> ConnectToRunner(DWORD timeoutMs = 20000) {
    const ULONGLONG deadline = ::GetTickCount64() + timeoutMs;
    do {
        auto client = std::make_unique<win::DdeClient>("Wexlo", "fTopic");
        if (client->connected()) return client;
        ::Sleep(100);
    } while (::GetTickCount64() < deadline);
    return nullptr;
}

void PumpFor(DWORD ms) {
    const ULONGLONG deadline = ::GetTickCount64() + ms;
    while (::GetTickCount64() < deadline) {
        MSG msg;
        while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageA(&msg);
        ::Sleep(10);
    }
}

// Pumps until the hot link has delivered `text`.
bool WaitForHotText(const std::vector<std::string>& seen, const std::string& text, DWORD ms) {
    const ULONGLONG deadline = ::GetTickCount64() + ms;
    do {
        for (const auto& t : seen)
            if (t == text) return true;
        PumpFor(50);
    } while (::GetTickCount64() < deadline);
    return false;
}

std::string TodayMonthDayYear() {
    SYSTEMTIME now{};
    ::GetLocalTime(&now);
    return TwoDigits(now.wMonth) + "-" + TwoDigits(now.wDay) + "-" + std::to_string(now.wYear);
}

TEST(WexloRunner, RunsDueEventHiddenAndKillSelfSavesAndLogs) {
    ProgramFolder folder;
    PrepareRunner(folder, {{6, "Rec Window", "rec.log"}});
    StartedProcess wexlo(folder.Path("Wexlo.exe"), "", folder.dir());
    ASSERT_TRUE(wexlo.started()) << wexlo.startError();

    HWND window = WaitForRunnerWindow(wexlo.id(), 30000);
    ASSERT_NE(window, nullptr) << "no window titled \"Brastel Service\"";
    EXPECT_FALSE(::IsWindowVisible(window)) << "the runner's window is shown";

    ASSERT_TRUE(folder.WaitForText("rec.log", "READY", 40) != 0) << folder.Read("marlek.log");
    bool gone = false;
    for (int i = 0; i < 300 && !gone; ++i) {
        gone = ::FindWindowA(nullptr, "Rec Window") == nullptr;
        if (!gone) ::Sleep(100);
    }
    EXPECT_TRUE(gone) << "the close timer did not end the program\n" << folder.Read("marlek.log");

    // The run's stamp is on disk soon after the run, long before any
    // shut-down: a runner killed now would not run the event again as missed.
    ASSERT_TRUE(WaitUntil([&] { return DataFileAsLoaded(folder).find(TodayMonthDayYear()) != std::string::npos; }))
        << folder.Read("marlek.log");
    // Then another program adds an event to that file.
    const std::string loaded = folder.Read("events.edf");
    folder.Write("events.edf", loaded + RecorderEventAt(folder, LocalTimeIn(7200), "Added Elsewhere", "other.log"));

    auto client = ConnectToRunner();
    ASSERT_NE(client, nullptr) << "no DDE server \"Wexlo|fTopic\"";
    EXPECT_TRUE(client->Execute("KillSelf"));
    DWORD code = 1;
    ASSERT_TRUE(wexlo.WaitForExit(20000, &code)) << "KillSelf did not end the runner";
    EXPECT_EQ(code, 0u);

    const std::string log = folder.Read("marlek.log");
    const auto startup = log.find("Brastel Startup");
    const auto shutdown = log.find("Brastel Shutdown");
    ASSERT_NE(startup, std::string::npos) << log;
    ASSERT_NE(shutdown, std::string::npos) << log;
    EXPECT_LT(startup, shutdown);
    EXPECT_NE(log.find("Rec Window"), std::string::npos) << log;
    for (std::size_t at = 0, end; at < log.size(); at = end + 1) {
        end = log.find('\n', at);
        if (end == std::string::npos) end = log.size();
        const std::string line = log.substr(at, end - at);
        if (line.find_first_not_of("\r") != std::string::npos) { EXPECT_EQ(line.rfind("[ZR] ", 0), 0u) << line; }
    }
    // Saved at shut-down over the other program's file, not in its place:
    // its event stays, and the run's stamp is on the runner's event.
    const std::string saved = folder.Read("events.edf");
    EXPECT_NE(saved.find("Added Elsewhere"), std::string::npos) << saved << log;
    EXPECT_LT(saved.find(TodayMonthDayYear()), saved.find("Added Elsewhere")) << saved << log;
    EXPECT_NE(log.find("was changed by another program; it was loaded again"), std::string::npos) << log;
    EXPECT_NE(folder.Read("marlek.ini").find("DataFileName=events.edf"), std::string::npos) << folder.Read("marlek.ini");
}

// A status request, then pause and resume on the same conversation: each
// answer belongs to its own transaction (a stray acknowledgement after a
// request once put every later answer one behind).
TEST(WexloRunner, PauseHoldsDueEventsAndResumeLetsThemRun) {
    ProgramFolder folder;
    PrepareRunner(folder, {{12, "Rec During Pause", "paused.log"}, {22, "Rec After Resume", "resumed.log"}});
    StartedProcess wexlo(folder.Path("Wexlo.exe"), "", folder.dir());
    auto client = ConnectToRunner();
    ASSERT_NE(client, nullptr) << "no DDE server \"Wexlo|fTopic\"";

    EXPECT_TRUE(client->Execute("Pause ZR"));
    EXPECT_EQ(client->Request("Label3").value_or("<none>"), "Paused");
    ::Sleep(15000);  // past the first event's time
    EXPECT_FALSE(folder.Exists("paused.log")) << "an event ran while paused\n" << folder.Read("marlek.log");

    EXPECT_TRUE(client->Execute("resume zr")) << "letter case must not matter";
    EXPECT_EQ(client->Request("Label3").value_or("<none>"), "") << folder.Read("marlek.log");
    EXPECT_TRUE(folder.WaitForText("resumed.log", "READY", 30) != 0) << folder.Read("marlek.log");
    // The event due during the pause does not run at the resume either.
    EXPECT_FALSE(folder.Exists("paused.log")) << "a slot of the pause ran at the resume\n" << folder.Read("marlek.log");
    // The runner closes the started program after its time; it must not outlive the test.
    bool gone = false;
    for (int i = 0; i < 300 && !gone; ++i) {
        gone = ::FindWindowA(nullptr, "Rec After Resume") == nullptr;
        if (!gone) ::Sleep(100);
    }
    EXPECT_TRUE(gone) << folder.Read("marlek.log");

    EXPECT_TRUE(client->Execute("KillSelf")) << folder.Read("marlek.log");
    EXPECT_TRUE(wexlo.WaitForExit(20000));
}

TEST(WexloRunner, StatusHotLinkRefusedCommandsAndCloseRequest) {
    ProgramFolder folder;
    PrepareRunner(folder, {{7200, "Not Due Yet", "later.log"}});
    StartedProcess wexlo(folder.Path("Wexlo.exe"), "", folder.dir());
    HWND window = WaitForRunnerWindow(wexlo.id(), 30000);
    ASSERT_NE(window, nullptr);
    auto link = ConnectToRunner();
    ASSERT_NE(link, nullptr);
    // Commands go on a conversation of their own, apart from the hot link.
    auto commands = ConnectToRunner();
    ASSERT_NE(commands, nullptr);
    std::vector<std::string> seen;
    ASSERT_TRUE(link->StartHotLink("Label3", [&](const std::string& text) { seen.push_back(text); }));

    for (const char* refused : {"Pause", "Resume", "Pause ZR;KillSelf", "Exit", ""}) {
        EXPECT_FALSE(commands->Execute(refused)) << "\"" << refused << "\" was accepted";
    }
    EXPECT_FALSE(wexlo.WaitForExit(500)) << "a refused command ended the runner";
    EXPECT_NE(folder.Read("marlek.log").find("Refused control command \"Pause ZR;KillSelf\""), std::string::npos)
        << folder.Read("marlek.log");

    EXPECT_TRUE(commands->Execute("PAUSE ZR"));
    EXPECT_TRUE(WaitForHotText(seen, "Paused", 5000)) << "the hot link did not bring \"Paused\"";
    EXPECT_TRUE(commands->Execute("Resume ZR"));
    EXPECT_TRUE(WaitForHotText(seen, "", 5000)) << "the hot link did not bring the cleared text";

    // The save at shut-down must write the table again.
    ASSERT_TRUE(::DeleteFileA(folder.Path("events.edf").c_str()));
    ::PostMessageA(window, WM_CLOSE, 0, 0);
    EXPECT_TRUE(WaitForHotText(seen, "Service Stop", 5000)) << "the close did not publish \"Service Stop\"";
    ASSERT_TRUE(wexlo.WaitForExit(20000)) << "an accepted close did not end the runner";
    EXPECT_NE(folder.Read("marlek.log").find("Brastel Shutdown"), std::string::npos) << folder.Read("marlek.log");
    EXPECT_NE(folder.Read("events.edf").find("Not Due Yet"), std::string::npos) << "nothing was saved";
}

}  // namespace
}  // namespace tavrix::e2e
