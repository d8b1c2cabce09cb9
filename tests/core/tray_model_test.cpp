/*
 * Tests the tray program's decisions: reading and writing its switches in marlek.ini under the
 * settings lock, whether to start, end quietly or end with a message, whether the system offers a
 * notification area, the tip, menu and stop-status rules, and the polling state machine that
 * starts a runner program or service and waits for it to answer. Settings tests use a real
 * temporary folder; the lock-order test sends the same folder through FaultyFileSystem with a hook
 * that fails nothing but records every call.
 */
#include "tray/tray_model.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/test_support.h"

namespace tavrix {
namespace {

TEST(TraySettingsTest, OnlyExactTrueIsTrueAndEmptyKeepsTheDefault) {
    struct Case {
        const char* ini;
        bool show, allow, multi;
    };
    // Defaults are show and allow on, multi off; only the exact text True sets a switch on, so
    // lower-case "true" and -1 turn it off, an empty value keeps the default, and section and key
    // names match in any letter case.
    const Case cases[] = {
        {"", true, true, false},
        {"[Toolbar]\r\nShowTSMsg=False\r\n", false, true, false},
        {"[Toolbar]\r\nShowTSMsg=\r\n[Remote_Options]\r\nAllow_Remote=\r\n", true, true, false},
        {"[Toolbar]\r\nShowTSMsg=true\r\n[Remote_Options]\r\nAllow_Remote=-1\r\nRemote_Multinstance=True\r\n", false,
         false, true},
        {"[remote_options]\r\nallow_remote=False\r\n", true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini);
        test::TempFolder folder;
        // An empty ini text writes no file at all, so the first row checks the defaults for a
        // missing file.
        if (*c.ini) folder.Write("marlek.ini", c.ini);
        const TraySettings s = ReadTraySettings(RealFileSystem(), folder.dir());
        EXPECT_EQ(s.ShowTSMsg, c.show);
        EXPECT_EQ(s.Allow_Remote, c.allow);
        EXPECT_EQ(s.Remote_Multinstance, c.multi);
    }
}

TEST(TraySettingsTest, WritesShowTSMsgAndKeepsTheOtherKeys) {
    test::TempFolder folder;
    folder.Write("marlek.ini", "[marlek]\r\nCheckFreq=500\r\n");
    TraySettings s;
    s.ShowTSMsg = false;
    EXPECT_TRUE(WriteTraySettings(RealFileSystem(), folder.dir(), s));
    // The new section is appended after the existing text with CRLF line ends, leaving the other
    // section untouched.
    EXPECT_EQ(folder.Read("marlek.ini"), "[marlek]\r\nCheckFreq=500\r\n[Toolbar]\r\nShowTSMsg=False\r\n");
    s.ShowTSMsg = true;
    EXPECT_TRUE(WriteTraySettings(RealFileSystem(), folder.dir(), s));
    // The second write is checked only for the value now reading True.
    EXPECT_NE(folder.Read("marlek.ini").find("ShowTSMsg=True"), std::string::npos);
}

// The other programs rewrite marlek.ini inside the settings lock; the tray
// program's read and its read-change-replace happen inside it too.
TEST(TraySettingsTest, ReadsAndWritesInsideTheSettingsLock) {
    test::FaultyFileSystem fs;
    test::TempFolder folder;
    folder.Write("marlek.ini", "[marlek]\r\nLoadOpt=2\r\n");
    std::vector<std::string> calls;
    // The hook returns an empty ErrorInfo, which FaultyFileSystem treats as success, and logs each
    // operation with only the name after the last backslash.
    fs.fail = [&](const std::string& op, const std::string& path) {
        calls.push_back(op + " " + path.substr(path.rfind('\\') + 1));
        return ErrorInfo{};
    };
    ReadTraySettings(fs, folder.dir());
    // ReleaseLock is logged only when the returned lock object is destroyed, so this order shows
    // the lock is also dropped before ReadTraySettings returns.
    EXPECT_EQ(calls, (std::vector<std::string>{"LockForUpdate marlek.ini", "ReadAll marlek.ini", "ReleaseLock marlek.ini"}));
    calls.clear();
    TraySettings s;
    s.ShowTSMsg = false;
    EXPECT_TRUE(WriteTraySettings(fs, folder.dir(), s));
    // ReadAll comes before WriteAtomically inside one held lock, so the replacement is built from
    // the text read under that lock.
    EXPECT_EQ(calls, (std::vector<std::string>{"LockForUpdate marlek.ini", "ReadAll marlek.ini",
                                               "WriteAtomically marlek.ini", "ReleaseLock marlek.ini"}));
    EXPECT_EQ(folder.Read("marlek.ini"), "[marlek]\r\nLoadOpt=2\r\n[Toolbar]\r\nShowTSMsg=False\r\n");
}

TEST(TrayStartTest, SessionAndInstanceRules) {
    struct Case {
        bool remote, allow, multi, previous;
        TrayStart what;
        const char* message;
    };
    // Locally the remote switches are ignored and an earlier instance ends it quietly even with
    // Remote_Multinstance set; in a remote session Allow_Remote off ends with a message, and with
    // an earlier instance only Remote_Multinstance lets it go on.
    const Case cases[] = {
        {false, true, false, false, TrayStart::Go, ""},
        {false, false, false, false, TrayStart::Go, ""},  // the remote switches mean nothing locally
        {false, true, true, true, TrayStart::EndSilently, ""},
        {true, false, true, false, TrayStart::EndWithMessage, "Sorry, remote instances are not allowed"},
        {true, true, false, true, TrayStart::EndWithMessage, "Sorry, multiple (remote) instances are not allowed"},
        {true, true, true, true, TrayStart::Go, ""},
        {true, true, false, false, TrayStart::Go, ""},
    };
    for (const Case& c : cases) {
        TraySettings s;
        s.Allow_Remote = c.allow;
        s.Remote_Multinstance = c.multi;
        const TrayStartDecision d = DecideTrayStart(c.remote, s, c.previous);
        // The four flags print as 0 and 1 digits, e.g. "1101", naming the failing row.
        EXPECT_EQ(d.what, c.what) << c.remote << c.allow << c.multi << c.previous;
        EXPECT_EQ(d.message, c.message);
    }
}

TEST(TrayStartTest, NotificationAreaByVersion) {
    // A notification area needs version 3.51 or later: 3.50 is refused, 3.51 and 4.0 pass, and 4.0
    // passes whichever the first argument is.
    EXPECT_FALSE(TrayCapable(true, 3, 50));
    EXPECT_TRUE(TrayCapable(true, 3, 51));
    EXPECT_TRUE(TrayCapable(true, 4, 0));
    EXPECT_TRUE(TrayCapable(false, 4, 0));
}

TEST(TrayIconTest, TipMenuAndEndingStatus) {
    // An empty state gives a fixed idle tip; any other state is shown as the tip itself.
    EXPECT_EQ(TrayTip(""), "Brastel (idle)");
    EXPECT_EQ(TrayTip("Paused"), "Paused");
    struct Case {
        const char* state;
        bool pause, cont;
    };
    // Only the exact text Paused offers Continue in place of Pause; lower case, empty or other
    // texts offer Pause, and the second separator shows in every case here.
    for (const Case& c : {Case{"Paused", false, true}, Case{"", true, false}, Case{"Running", true, false},
                          Case{"paused", true, false}, Case{"Currently running (Backup)", true, false}}) {
        const TrayMenuState m = TrayMenuFor(c.state);
        EXPECT_EQ(m.showPause, c.pause) << c.state;
        EXPECT_EQ(m.showContinue, c.cont) << c.state;
        EXPECT_TRUE(m.showSep2) << c.state;
    }
    // The status ends the tray when it contains "Service Stop" anywhere, with that letter case;
    // "Service stop" and an empty status do not.
    EXPECT_TRUE(StatusEndsTray("Service Stop"));
    EXPECT_TRUE(StatusEndsTray("xx Service Stop yy"));
    EXPECT_FALSE(StatusEndsTray("Service stop"));
    EXPECT_FALSE(StatusEndsTray(""));
}

using Action = RunnerStartPoll::Action;

// Runs the poll with `world` answering each step, until it is done or the
// time is well past its wait; the actions it took, in order (Wait folded).
std::vector<Action> Drive(RunnerStartPoll& poll,
                          const std::function<RunnerStartPoll::Inputs(std::uint64_t now, int starts)>& world) {
    std::vector<Action> actions;
    // Simulated time advances in kPollMs steps from 0 and stops at 120000 ms or once the poll is
    // done, so a poll that never finishes cannot hang the test.
    for (std::uint64_t now = 0; now < 120000 && !poll.done(); now += RunnerStartPoll::kPollMs) {
        RunnerStartPoll::Inputs in = world(now, poll.starts());
        // nowMs is set here after world answers, so the callback cannot give the poll a different
        // time.
        in.nowMs = now;
        const Action a = poll.Step(in);
        // Runs of Wait fold into one, keeping the expected lists the same whatever kPollMs is.
        if (a != Action::Wait || actions.empty() || actions.back() != Action::Wait) actions.push_back(a);
    }
    return actions;
}

TEST(RunnerStartPollTest, ProgramStartedOnceAndALateAnswerIsLinked) {
    RunnerStartPoll poll(false);
    // Answers 9 s after its start: slow, but within the wait, and alive.
    const auto actions = Drive(poll, [](std::uint64_t now, int) {
        RunnerStartPoll::Inputs in;
        // The other inputs keep their defaults, so the started process never reports an end and
        // gives the poll no reason to start it again.
        in.linked = now >= 9000;
        return in;
    });
    EXPECT_EQ(actions, (std::vector<Action>{Action::StartProgram, Action::Wait, Action::Linked}));
    EXPECT_EQ(poll.starts(), 1);
}

TEST(RunnerStartPollTest, ProgramThatExitsIsStartedAgainFourTimesThenTheMessage) {
    RunnerStartPoll poll(false);
    const auto actions = Drive(poll, [](std::uint64_t, int) {
        RunnerStartPoll::Inputs in;
        in.startedProcessEnded = true;  // e.g. the second copy of a runner that ends at once
        return in;
    });
    // Each step reports an end, so each step starts the program again without any Wait between;
    // the fifth such step gives Fail.
    EXPECT_EQ(actions, (std::vector<Action>{Action::StartProgram, Action::StartProgram, Action::StartProgram,
                                            Action::StartProgram, Action::Fail}));
}

TEST(RunnerStartPollTest, ProgramAliveButSilentIsGivenUpAfterTheWaitWithoutAnotherStart) {
    RunnerStartPoll poll(false);
    // gaveUpAt keeps the time of the last step world answered, which is the step that returned
    // GiveUp.
    std::uint64_t gaveUpAt = 0;
    const auto actions = Drive(poll, [&](std::uint64_t now, int) {
        gaveUpAt = now;
        return RunnerStartPoll::Inputs{};
    });
    EXPECT_EQ(actions, (std::vector<Action>{Action::StartProgram, Action::Wait, Action::GiveUp}));
    // Giving up falls on the first step at or after kWaitMs and within a second of it.
    EXPECT_GE(gaveUpAt, RunnerStartPoll::kWaitMs);
    EXPECT_LT(gaveUpAt, RunnerStartPoll::kWaitMs + 1000);
}

TEST(RunnerStartPollTest, ServiceIsOnlyEverStartedOnceAndNeverBesideAStartingOne) {
    struct Case {
        const char* name;
        const char* state;
        bool accepted;
        std::uint64_t answersAt;  // 0: never
        std::vector<Action> actions;
    };
    // In service mode the poll starts the service only from Stopped, waits for one already in
    // Start Pending without starting it, and gives up at once on Running or Paused; a refused
    // start gives up on the next step with no Wait.
    const Case cases[] = {
        {"stopped: started, answers after 2 s", "Stopped", true, 2000,
         {Action::StartService, Action::Wait, Action::Linked}},
        {"stopped: started, never answers", "Stopped", true, 0, {Action::StartService, Action::Wait, Action::GiveUp}},
        {"start refused", "Stopped", false, 0, {Action::StartService, Action::GiveUp}},
        {"already starting: only waited for", "Start Pending", true, 3000, {Action::Wait, Action::Linked}},
        {"running elsewhere: stop at once", "Running", true, 0, {Action::GiveUp}},
        {"paused elsewhere: stop at once", "Paused", true, 0, {Action::GiveUp}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunnerStartPoll poll(true);
        const auto actions = Drive(poll, [&](std::uint64_t now, int) {
            RunnerStartPoll::Inputs in;
            in.serviceState = c.state;
            in.startAccepted = c.accepted;
            // answersAt 0 leaves linked false at every step, since the && stops on zero.
            in.linked = c.answersAt && now >= c.answersAt;
            return in;
        });
        EXPECT_EQ(actions, c.actions);
        // In every case the service is started at most once.
        EXPECT_LE(poll.starts(), 1);
    }
}

}  // namespace
}  // namespace tavrix
