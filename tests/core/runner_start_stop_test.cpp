/*
 * Tests the routines that stop, start and set the start-up mode of the runner, using a fake host
 * and a fake clock. Each host call is recorded with the fake time it came at, and no wait costs
 * real time. ClockPump moves the shared FakeClock whenever the code under test waits or sleeps.
 * FakeHost reads that same clock to decide when the service reports Stopped, whether the runner
 * answers Busy and when it has ended. The table cases compare exact lists of calls, starts and
 * registry writes, so an added, dropped or reordered host call fails them.
 */
#include "core/runner_start_stop.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/test_support.h"
#include "core/wait_seconds.h"

namespace tavrix {
namespace {

using test::FakeClock;

// Sleeping moves the fake clock, so the waits run in no real time.
class ClockPump : public MessagePump {
public:
    explicit ClockPump(FakeClock& clock) : clock_(clock) {}
    int pumps = 0;
    // Only counts pumps; the tray test expects more than 100 of them across its 12000 ms of
    // waiting.
    void PumpPending() override { ++pumps; }
    // No message ever arrives early, so each wait uses up its whole timeout and a wait of N ms
    // moves ticks by exactly N.
    void WaitForMessageOrTimeout(std::uint64_t ms) override { clock_.ticks += ms; }
    void SleepMs(std::uint32_t ms) override { clock_.ticks += ms; }

private:
    FakeClock& clock_;
};

// A runner that ends a given time after one of the requests (or never), and a
// record of every call with the fake time it came at.
class FakeHost : public RunnerHost {
public:
    explicit FakeHost(FakeClock& clock) : clock_(clock) {}

    bool serviceStopAccepted = false;
    // Empty means that once the stop is accepted the service stays Stop Pending for ever.
    // Otherwise it reports Stopped this many ms after the accepted stop.
    std::optional<std::uint64_t> serviceStopsAfterMs;
    bool serviceStartAccepted = false;
    RunnerWindowOwner owner = RunnerWindowOwner::Ours;
    // Empty means the runner never ends by this route; either timer running out is enough for
    // RunnerEnded.
    std::optional<std::uint64_t> endsAfterCloseMs;
    std::optional<std::uint64_t> endsAfterKillSelfMs;
    // Compared by exact string equality against the whole command line.
    std::vector<std::string> startsRefused;  // command lines whose start fails
    bool registryRefuses = false;
    bool runnerPresent = true;
    // The runner is in a run until then (it answers Busy); empty: idle.
    std::optional<std::uint64_t> busyUntilMs;
    bool silent = false;  // never answers in time

    // Each entry is "<what> @<ticks>", built by Record.
    std::vector<std::string> calls;
    std::vector<std::string> logs;
    std::vector<std::string> messages;
    std::vector<std::string> starts;
    std::vector<std::string> registry;

    bool StopService() override {
        Record("stop service");
        // Only an accepted stop sets the moment ServiceState measures from; after a refused stop
        // the service keeps reporting Running.
        if (serviceStopAccepted) stopAt_ = clock_.ticks;
        return serviceStopAccepted;
    }
    bool StartService() override {
        Record("start service");
        return serviceStartAccepted;
    }
    std::string ServiceState() override {
        if (!stopAt_) return "Running";
        // For a stop accepted at 0 with serviceStopsAfterMs 3000, the state is Stop Pending at
        // 2999 and Stopped from 3000 on.
        return serviceStopsAfterMs && clock_.ticks >= *stopAt_ + *serviceStopsAfterMs ? "Stopped" : "Stop Pending";
    }
    RunnerWindowOwner FindRunnerWindow() override {
        Record("find window");
        return owner;
    }
    RunnerActivity TellRunnerStopping() override {
        Record("told");
        if (silent) return RunnerActivity::Silent;
        // A run ending at 50000 answers Busy at 48000 and Idle from 50000.
        return busyUntilMs && clock_.ticks < *busyUntilMs ? RunnerActivity::Busy : RunnerActivity::Idle;
    }
    void AskRunnerToClose() override {
        Record("close");
        closeAt_ = clock_.ticks;
    }
    bool SendKillSelf() override {
        Record("KillSelf");
        killAt_ = clock_.ticks;
        return true;
    }
    bool RunnerEnded() override {
        // For a close asked at 0 with endsAfterCloseMs 2000, the runner counts as ended from tick
        // 2000; KillSelf works the same way from killAt_.
        return (closeAt_ && endsAfterCloseMs && clock_.ticks >= *closeAt_ + *endsAfterCloseMs) ||
               (killAt_ && endsAfterKillSelfMs && clock_.ticks >= *killAt_ + *endsAfterKillSelfMs);
    }
    bool TerminateRunner() override {
        Record("terminate");
        return true;
    }
    bool StartProgram(const std::string& commandLine, StartWindow) override {
        // The start is recorded before the refusal check, so a refused command line still appears
        // in starts.
        starts.push_back(commandLine);
        for (const std::string& refused : startsRefused)
            if (refused == commandLine) return false;
        return true;
    }
    bool ProgramExists(const std::string&) override { return runnerPresent; }
    bool WriteRegistryString(std::string_view subkey, std::string_view name, const std::string& data) override {
        registry.push_back("set " + std::string(subkey) + " " + std::string(name) + "=" + data);
        return !registryRefuses;
    }
    bool RemoveRegistryValue(std::string_view subkey, std::string_view name) override {
        registry.push_back("delete " + std::string(subkey) + " " + std::string(name));
        return !registryRefuses;
    }
    void Log(const std::string& text, bool) override { logs.push_back(text); }
    void ShowMessage(const std::string& text) override { messages.push_back(text); }

private:
    void Record(const std::string& what) { calls.push_back(what + " @" + std::to_string(clock_.ticks)); }
    FakeClock& clock_;
    std::optional<std::uint64_t> stopAt_, closeAt_, killAt_;
};

// The fixture host and pump share one clock; the table tests build a fresh host per case but reuse
// pump and options.
struct StopRunnerTest : ::testing::Test {
    FakeClock clock;
    ClockPump pump{clock};
    FakeHost host{clock};
    StopRunnerOptions options;
    bool Stop() { return StopRunner(host, pump, clock, options); }
};

TEST_F(StopRunnerTest, EscalatesOnlyAsFarAsTheRunnerNeeds) {
    struct Case {
        const char* name;
        bool isNT;
        bool serviceStop;
        std::optional<std::uint64_t> serviceStopsAfter, endsAfterClose, endsAfterKillSelf;
        RunnerWindowOwner owner;
        bool result;
        std::vector<std::string> calls;
        bool lastResortLogged;
    };
    using O = RunnerWindowOwner;
    // The expected times show the waits used: 6000 ms after the close before KillSelf, 6000 ms
    // after KillSelf before terminating, and 15000 ms for the service to report Stopped before
    // falling back to the window path.
    const Case cases[] = {
        {"service stops after 3 s: told first, so it leaves its last second", true, true, 3000, {}, {}, O::Ours, true,
         {"find window @0", "told @0", "stop service @0"}, false},
        {"no service on NT: the window path", true, false, {}, 0, {}, O::Ours, true,
         {"find window @0", "told @0", "stop service @0", "close @0"}, false},
        {"9x: no service stop is tried", false, true, 0, 0, {}, O::Ours, true,
         {"find window @0", "told @0", "close @0"}, false},
        {"closes 2 s after the request: waited for, not terminated", false, false, {}, 2000, {}, O::Ours, true,
         {"find window @0", "told @0", "close @0"}, false},
        {"refuses the close, KillSelf ends it after 1 s", false, false, {}, {}, 1000, O::Ours, true,
         {"find window @0", "told @0", "close @0", "told @6000", "KillSelf @6000"}, false},
        {"never ends: terminated once, after both waits", false, false, {}, {}, {}, O::Ours, true,
         {"find window @0", "told @0", "close @0", "told @6000", "KillSelf @6000", "told @12000", "terminate @12000"},
         true},
        {"no runner at all", true, false, {}, {}, {}, O::None, false, {"find window @0", "stop service @0"}, false},
        {"a foreign window with the runner's title is never touched", false, false, {}, {}, {}, O::Foreign, false,
         {"find window @0"}, false},
        {"a service that never reports stopped: then the window path", true, true, {}, 500, {}, O::Ours, true,
         {"find window @0", "told @0", "stop service @0", "told @15000", "close @15000"}, false},
        {"a service with no window to tell, whose \"Stopped\" comes late: it was stopped", true, true, 20000, {}, {},
         O::None, true, {"find window @0", "stop service @0"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The clock is shared across cases, so it must restart at 0 or the "@" times in the
        // expected calls would not match.
        clock.ticks = 0;
        FakeHost h(clock);
        h.serviceStopAccepted = c.serviceStop;
        h.serviceStopsAfterMs = c.serviceStopsAfter;
        h.endsAfterCloseMs = c.endsAfterClose;
        h.endsAfterKillSelfMs = c.endsAfterKillSelf;
        h.owner = c.owner;
        // Only isNT is set per case; the other options keep their defaults, under which the "never
        // ends" case is expected to log the last-resort line.
        options.isNT = c.isNT;
        EXPECT_EQ(StopRunner(h, pump, clock, options), c.result);
        EXPECT_EQ(h.calls, c.calls);
        bool logged = false;
        // Counts a log line only if it equals the last-resort text exactly.
        for (const std::string& l : h.logs) logged |= l == "Last chance... trying to hijack and terminate Brastel thread";
        EXPECT_EQ(logged, c.lastResortLogged);
    }
}

// A runner in the middle of a run (a multi-event waiting on a delay step) is
// told first, so the close asks nothing, and then given the time its run takes
// to end as a stop ends it; it is not terminated while it says it is busy.
TEST_F(StopRunnerTest, ARunnerInARunIsWaitedForUntilItEndsWithinTheBound) {
    struct Case {
        const char* name;
        std::optional<std::uint64_t> busyUntil, endsAfterClose, endsAfterKillSelf;
        bool silent;
        std::string last;  // the last call
        std::uint64_t lastAt;
    };
    // The 126000 of the last two cases fits a 120000 ms bound for a busy or silent runner plus
    // KillSelf's own 6000 ms wait.
    const Case cases[] = {
        {"its run ends at 50 s and it exits 2 s later: no KillSelf, no termination", 50000, 52000, {}, false,
         "told", 48000},
        {"its run ends at 50 s but it ignores the close: KillSelf once it is idle", 50000, {}, 1000, false,
         "KillSelf", 60000},
        {"busy for ever: terminated once the bound and KillSelf's own wait are over", 10'000'000, {}, {}, false,
         "terminate", 126000},
        {"never answers (a step that takes no messages): waited for as busy, up to the bound", {}, {}, {}, true,
         "terminate", 126000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clock.ticks = 0;
        FakeHost h(clock);
        h.busyUntilMs = c.busyUntil;
        h.silent = c.silent;
        h.endsAfterCloseMs = c.endsAfterClose;
        h.endsAfterKillSelfMs = c.endsAfterKillSelf;
        // Every case here ends the runner one way or another, so the stop always reports success.
        EXPECT_TRUE(StopRunner(h, pump, clock, options));
        ASSERT_GE(h.calls.size(), 3u);
        // Being told must come before the close, so the close reaches a runner that already knows
        // it is stopping.
        EXPECT_EQ(h.calls[1], "told @0") << "the close came before the runner was told";
        EXPECT_EQ(h.calls[2], "close @0");
        EXPECT_EQ(h.calls.back(), c.last + " @" + std::to_string(c.lastAt));
        int terminations = 0;
        // rfind with position 0 is a starts-with test.
        for (const std::string& call : h.calls) terminations += call.rfind("terminate", 0) == 0 ? 1 : 0;
        EXPECT_EQ(terminations, c.last == "terminate" ? 1 : 0);
        int waitLines = 0;
        // The waiting line is expected exactly once, however long the runner stays busy or silent.
        for (const std::string& l : h.logs) waitLines += l == "[DT]Brastel is finishing a run; waiting for it to stop";
        EXPECT_EQ(waitLines, 1);
    }
}

TEST_F(StopRunnerTest, WaitsPumpMessagesAndTheTrayVariantLogsNoLastResort) {
    // The host defaults never let the runner end and accept no service stop, so the stop runs all
    // the way to terminate at 12000 while this flag suppresses every log line.
    options.logLastResort = false;
    EXPECT_TRUE(Stop());
    EXPECT_EQ(host.calls.back(), "terminate @12000");
    EXPECT_TRUE(host.logs.empty());
    // The runner's DDE answer and the close arrive only while we pump.
    EXPECT_GT(pump.pumps, 100);
}

TEST_F(StopRunnerTest, NoLogLineWhenNoRunnerIsFound) {
    host.owner = RunnerWindowOwner::None;
    options.isNT = true;
    EXPECT_FALSE(Stop());
    EXPECT_TRUE(host.logs.empty());
}

TEST(StartRunnerTest, ServiceElseProgramThenTrayProgramOutsideRemoteSessions) {
    struct Case {
        const char* name;
        bool serviceStarts;
        bool runnerStarts;
        bool remote;
        bool result;
        std::vector<std::string> starts;
        bool failureLogged;
    };
    // Built as the install directory from the call below plus the file name, in quotes, because
    // the path contains a space.
    const std::string runner = "\"C:\\Program Files\\Tavrix\\wexlo.exe\"";
    const std::string tray = "\"C:\\Program Files\\Tavrix\\Nimbo.exe\"";
    const Case cases[] = {
        {"service", true, true, false, true, {tray}, false},
        {"program", false, true, false, true, {runner, tray}, false},
        {"remote session: no tray program", false, true, true, true, {runner}, false},
        {"nothing starts", false, false, false, false, {runner}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeClock clock;
        FakeHost host(clock);
        host.serviceStartAccepted = c.serviceStarts;
        // Refusing the runner's start makes StartRunner fail, skip the tray program and log the
        // failure first.
        if (!c.runnerStarts) host.startsRefused.push_back(runner);
        EXPECT_EQ(StartRunner(host, "C:\\Program Files\\Tavrix\\", c.remote), c.result);
        EXPECT_EQ(host.starts, c.starts);
        EXPECT_EQ(!host.logs.empty() && host.logs[0] == "Unable to start Brastel!", c.failureLogged);
    }
}

TEST(SetStartupModeTest, RegistryAndServiceStepsForBothFamilies) {
    const std::string run = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run Tavrix";
    const std::string services = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunServices Tavrix";
    const std::string tray = "\"C:\\Program Files\\Tavrix\\nimbo.exe\"";
    const std::string runner = "\"C:\\Program Files\\Tavrix\\wexlo.exe\"";
    struct Case {
        bool isNT;
        int mode;
        std::vector<std::string> registry;
        std::vector<std::string> starts;
    };
    // On NT, the service is handled by running the runner with -install or -uninstall_E. On 9x,
    // the RunServices value is written or deleted instead, and nothing is started.
    const Case cases[] = {
        {true, 0, {"delete " + run}, {runner + " -uninstall_E"}},
        {true, 1, {"set " + run + "=" + tray}, {runner + " -uninstall_E"}},
        {true, 2, {"set " + run + "=" + tray}, {runner + " -install"}},
        {false, 0, {"delete " + run, "delete " + services}, {}},
        {false, 1, {"delete " + services, "set " + run + "=" + tray}, {}},
        {false, 2, {"set " + run + "=" + tray, "set " + services + "=" + runner}, {}},
        {true, 3, {}, {}},
        {false, -1, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.isNT ? "NT" : "9x") + " mode " + std::to_string(c.mode));
        FakeClock clock;
        FakeHost host(clock);
        EXPECT_TRUE(SetStartupMode(host, "C:\\Program Files\\Tavrix\\", c.isNT, c.mode));
        EXPECT_EQ(host.registry, c.registry);
        EXPECT_EQ(host.starts, c.starts);
        EXPECT_TRUE(host.messages.empty());
    }
}

TEST(SetStartupModeTest, DriveRootGetsOneBackslash) {
    FakeClock clock;
    FakeHost host(clock);
    SetStartupMode(host, "D:\\", false, 2);
    ASSERT_EQ(host.registry.size(), 2u);
    // The directory's own trailing backslash is reused, so a drive root gives "D:\nimbo.exe" and
    // not a doubled separator.
    EXPECT_EQ(host.registry[0], "set SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run Tavrix=\"D:\\nimbo.exe\"");
    EXPECT_EQ(host.registry[1], "set SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunServices Tavrix=\"D:\\wexlo.exe\"");
}

TEST(SetStartupModeTest, MissingRunnerStillWritesTheRunValueThenSaysWhatItCannotDo) {
    FakeClock clock;
    FakeHost host(clock);
    host.runnerPresent = false;
    // A missing runner does not fail the call: the Run value is still written, then a message says
    // why the service step was skipped.
    EXPECT_TRUE(SetStartupMode(host, "C:\\T\\", true, 2));
    EXPECT_EQ(host.registry.size(), 1u);
    EXPECT_TRUE(host.starts.empty());
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0], "Cannot find \"wexlo.exe\" (required to install Tavrix service)");
    host.messages.clear();
    // The message names the step that was skipped, install or uninstall, by mode.
    SetStartupMode(host, "C:\\T\\", true, 0);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0], "Cannot find \"wexlo.exe\" (required to uninstall Tavrix service)");
}

TEST(SetStartupModeTest, RefusedRegistryIsReportedLoggedAndFails) {
    FakeClock clock;
    FakeHost host(clock);
    host.registryRefuses = true;
    // The 9x mode-1 path deletes RunServices and then writes Run; with both refused, the message
    // lists them in that order.
    EXPECT_FALSE(SetStartupMode(host, "C:\\T\\", false, 1));
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_NE(host.messages[0].find("RunServices, Run"), std::string::npos) << host.messages[0];
    ASSERT_EQ(host.logs.size(), 1u);
    // The log line is checked only for its prefix; the rest of its text is not part of the
    // contract.
    EXPECT_EQ(host.logs[0].rfind("[DT]Start-up setting not changed", 0), 0u) << host.logs[0];
}

TEST(ServiceStateWordTest, ManagerStatesToWords) {
    // The state numbers run from 1 to 7; 0 and 8, just outside that range, map to an empty word.
    const std::pair<unsigned long, const char*> cases[] = {
        {0, ""}, {1, "Stopped"}, {2, "Start Pending"}, {3, "Stop Pending"}, {4, "Running"},
        {5, "Coninue Pending"}, {6, "Pause Pending"}, {7, "Paused"}, {8, ""},
    };
    for (const auto& [state, word] : cases) EXPECT_EQ(ServiceStateWord(state), word) << state;
}

}  // namespace
}  // namespace tavrix
