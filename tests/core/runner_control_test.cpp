/*
 * Tests the runner's control and its loop: text commands and service events that pause, resume and
 * stop it, and the close decision under the exit lock and a running event. They also cover the
 * settings it writes, system-event notices, the timing of one loop pass, and the install switches.
 * The scan tests show how a pause, a stop or a kill hands the scan to the main program through the
 * hand-over record and the stamp record. The fake surface and installer record each call as text,
 * so tests compare exact call sequences.
 */
#include "runner/runner_control.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/command_line.h"
#include "core/data_file.h"
#include "core/data_file_io.h"
#include "core/data_file_reload.h"
#include "core/calendar.h"
#include "core/due_scan.h"
#include "core/scan_handover_record.h"
#include "core/event_fields.h"
#include "core/event_table.h"
#include "core/run_stamp_record.h"
#include "core/scheduler_tick.h"
#include "core/scheduler_fakes.h"
#include "core/test_support.h"

namespace tavrix {
namespace {

using test::CoreFixture;

// The runner window: records what the rules did to it, in order.
class FakeSurface : public RunnerSurface {
public:
    // Starts as a busy status, so a test can tell whether a rule changed the text or left it.
    std::string status = "Running (Backup)";
    std::vector<std::string> calls;
    std::string throwOn;  // a call that fails, to show what a failing event body reports

    std::string StatusText() override { return status; }
    void SetStatusText(const std::string& text) override {
        // Maybe runs before the call is recorded, so a call made to fail never appears in calls.
        Maybe("status");
        status = text;
        calls.push_back("status=" + text);
    }
    void PumpPending() override {
        Maybe("pump");
        calls.push_back("pump");
    }
    // Never throws, so a handler's report of a failure can always land as the last recorded call.
    void LogServiceEvent(int type, int id, const std::string& text) override {
        calls.push_back("event " + std::to_string(type) + "/" + std::to_string(id) + " " + text);
    }
    void ShowBriefly() override {
        Maybe("show");
        calls.push_back("show");
    }

private:
    // Throws only when this call's name equals throwOn; an empty throwOn matches none of the three
    // names passed in.
    void Maybe(const std::string& call) {
        if (call == throwOn) throw std::runtime_error("Label3 is gone");
    }
};

struct RunnerTest : ::testing::Test {
    CoreFixture f{WexloMode()};
    Core& core = f.core;
    FakeSurface surface;
    // Reads marlek.log from the fixture folder, or empty text if nothing was logged yet.
    std::string Log() { return f.folder.Exists("marlek.log") ? f.folder.Read("marlek.log") : ""; }
};

TEST_F(RunnerTest, ControlCommandsAreTheThreeExactlyInAnyLetterCase) {
    struct Case {
        std::string text;
        bool startPaused;
        bool accepted;
        bool paused;
        bool exiting;
        std::string status;
    };
    const std::string busy = "Running (Backup)";
    // Only Pause ZR, Resume ZR and KillSelf are accepted, in any letter case. A missing word, a
    // space at either end, a missing space, a second command after CRLF, a trailing NUL or
    // brackets each refuse. KillSelf pauses and sets exiting but leaves the status; Pause sets
    // Paused and Resume clears it.
    const Case cases[] = {
        {"Pause ZR", false, true, true, false, "Paused"},
        {"pause zr", false, true, true, false, "Paused"},
        {"PAUSE ZR", false, true, true, false, "Paused"},
        {"Resume ZR", true, true, false, false, ""},
        {"rEsUmE zR", true, true, false, false, ""},
        {"KillSelf", false, true, true, true, busy},
        {"KILLSELF", true, true, true, true, busy},
        // Refused: the state stays as it was.
        {"Pause", false, false, false, false, busy},
        {"Resume", true, false, true, false, busy},
        {"Pause ZR ", false, false, false, false, busy},
        {" KillSelf", false, false, false, false, busy},
        {"PauseZR", false, false, false, false, busy},
        {"Pause ZR\r\nKillSelf", false, false, false, false, busy},
        {std::string("KillSelf\0", 9), false, false, false, false, busy},
        {"", false, false, false, false, busy},
        {"[KillSelf]", false, false, false, false, busy},
    };
    for (const Case& c : cases) {
        // A fresh fixture and surface per case, so no case sees another's paused flag or status.
        CoreFixture fx{WexloMode()};
        FakeSurface s;
        fx.core.runner.gPaused = c.startPaused;
        const bool accepted = ExecuteRunnerCommand(fx.core, s, c.text);
        SCOPED_TRACE("command \"" + c.text + "\"");
        EXPECT_EQ(accepted, c.accepted);
        EXPECT_EQ(fx.core.runner.gPaused, c.paused);
        EXPECT_EQ(fx.core.gExiting, c.exiting);
        EXPECT_EQ(s.status, c.status);
    }
}

TEST_F(RunnerTest, RefusedCommandIsLoggedAsAShortPrintableExcerpt) {
    // One control byte and 200 letters, so the log must both replace the byte and cut the length.
    const std::string hostile = "Pause\x01ZR" + std::string(200, 'A');
    EXPECT_FALSE(ExecuteRunnerCommand(core, surface, hostile));
    const std::string log = Log();
    EXPECT_NE(log.find("[ZR] "), std::string::npos) << log;
    // The expected excerpt is "Pause?ZR" (8 characters, with the 0x01 shown as "?") plus 32 of the
    // A's, 40 in all, then "...". A run of 33 A's anywhere would mean no cut.
    EXPECT_NE(log.find("Refused control command \"Pause?ZR" + std::string(32, 'A') + "...\""), std::string::npos) << log;
    EXPECT_EQ(log.find('\x01'), std::string::npos) << "a control character reached the log";
    EXPECT_EQ(log.find(std::string(33, 'A')), std::string::npos) << "the whole command was logged";

    // Accepted commands add nothing, so the log must still equal the text captured after the
    // refusal.
    ExecuteRunnerCommand(core, surface, "Pause ZR");
    ExecuteRunnerCommand(core, surface, "Resume ZR");
    EXPECT_EQ(Log(), log) << "accepted commands are not logged";
}

TEST_F(RunnerTest, PauseTwiceChangesNothingTheSecondTime) {
    ASSERT_TRUE(ExecuteRunnerCommand(core, surface, "Pause ZR"));
    // The second pause, in lower case, is accepted yet must add no call to those the first made.
    const auto first = surface.calls;
    ASSERT_TRUE(ExecuteRunnerCommand(core, surface, "pause zr"));
    EXPECT_EQ(surface.calls, first);
    EXPECT_TRUE(core.runner.gPaused);
    EXPECT_EQ(surface.status, "Paused");
}

TEST_F(RunnerTest, CloseIsDecidedByTheExitLockAndTheRunningEvent) {
    struct Case {
        const char* option8;
        bool locked;
        bool running;
        PromptAnswer answer;
        bool accepted;
        std::size_t questions;
        bool announced = false;  // a program taking over said it stops the runner
    };
    // The lock refuses, without asking, only when locked with option 8 equal to DisExit in any
    // case; DisExitX does not match. Otherwise a running event asks once and the answer decides.
    // An announced stop asks nothing and is accepted even mid-run, unless the lock refuses.
    const Case cases[] = {
        {"", false, false, PromptAnswer::No, true, 0},
        {"DisExit", false, false, PromptAnswer::No, true, 0},
        {"DisExit", true, false, PromptAnswer::Yes, false, 0},
        {"disexit", true, true, PromptAnswer::Yes, false, 0},
        {"DisExitX", true, false, PromptAnswer::No, true, 0},
        {"", false, true, PromptAnswer::No, false, 1},
        {"", false, true, PromptAnswer::Yes, true, 1},
        {"DisExit", false, true, PromptAnswer::Yes, true, 1},
        // Nobody may be there to answer: the run ends as a stop ends it.
        {"", false, true, PromptAnswer::No, true, 0, true},
        {"", false, false, PromptAnswer::No, true, 0, true},
        {"DisExit", true, true, PromptAnswer::Yes, false, 0, true},
    };
    for (const Case& c : cases) {
        CoreFixture fx{WexloMode()};
        FakeSurface s;
        fx.core.password.gPwdOptions[8] = c.option8;
        fx.core.password.gLocked = c.locked;
        fx.core.scheduler.mRunInProgress = c.running;
        // The announcement is answered busy or idle by whether a run is in progress, before the
        // close is decided.
        if (c.announced) {
            EXPECT_EQ(AnswerStopAnnouncement(fx.core), c.running ? kRunnerAnswersBusy : kRunnerAnswersIdle);
        }
        // One answer is queued in every case; the questions count shows whether it was actually
        // asked.
        fx.prompt.answers.push_back(c.answer);
        SCOPED_TRACE(std::string("option 8 \"") + c.option8 + "\" locked " + std::to_string(c.locked) + " running " +
                     std::to_string(c.running) + " announced " + std::to_string(c.announced));
        EXPECT_EQ(DecideRunnerClose(fx.core, s), c.accepted);
        EXPECT_EQ(fx.prompt.asked.size(), c.questions);
        // Acceptance sets both the exiting and the paused flag; refusal leaves both false.
        EXPECT_EQ(fx.core.gExiting, c.accepted);
        EXPECT_EQ(fx.core.runner.gPaused, c.accepted);
        if (c.accepted) {
            // The text goes out before the flags end the loop, so DDE clients see it.
            EXPECT_EQ(s.calls, (std::vector<std::string>{"status=Service Stop", "pump"}));
        } else {
            EXPECT_EQ(s.status, "Running (Backup)");
        }
    }
}

TEST_F(RunnerTest, CloseQuestionNamesTheRunningEvent) {
    // Four rows, only row 2 named. Both the unnamed row 3 and index 9, past the table's end, must
    // fall back to "Event #" and the index.
    test::Reshape(core, [&](EventList& t) { t.resize(4); });
    core.EventTable.Edit(2)[fldDescription] = "Nightly copy";
    struct Case {
        int index;
        std::string name;
    };
    for (const Case& c : {Case{2, "Nightly copy"}, Case{3, "Event #3"}, Case{9, "Event #9"}}) {
        core.scheduler.mRunningIndex = c.index;
        const PromptRequest r = RunningEventCloseQuestion(core);
        // The sentences are separated by two carriage returns with no line feed.
        EXPECT_EQ(r.text, "Brastel Service is currently running " + c.name +
                              "\r\rExiting will terminate this event.  Are you sure you want to exit?");
        EXPECT_EQ(r.title, "Brastel Service");
        EXPECT_EQ(r.buttons, PromptButtons::YesNo);
    }
}

TEST_F(RunnerTest, ServicePauseAndContinue) {
    // A pause logs an entry of type 4 and id 110, pumps pending messages, then shows Paused, in
    // that order.
    EXPECT_TRUE(OnServicePause(core, surface));
    EXPECT_TRUE(core.runner.gPaused);
    EXPECT_EQ(surface.calls, (std::vector<std::string>{"event 4/110 Service paused", "pump", "status=Paused"}));

    surface.calls.clear();
    // Continue logs the same type and id and clears the status, without a pump.
    EXPECT_TRUE(OnServiceContinue(core, surface));
    EXPECT_FALSE(core.runner.gPaused);
    EXPECT_EQ(surface.calls, (std::vector<std::string>{"event 4/110 Service continued", "status="}));

    // Start unpauses even from a paused state, and its only surface call is to show the window.
    core.runner.gPaused = true;
    surface.calls.clear();
    EXPECT_TRUE(OnServiceStart(core, surface));
    EXPECT_FALSE(core.runner.gPaused);
    EXPECT_EQ(surface.calls, (std::vector<std::string>{"show"}));
}

TEST_F(RunnerTest, FailingServiceEventIsReportedAndNotCalledASuccess) {
    struct Case {
        const char* failingCall;
        bool (*event)(Core&, RunnerSurface&);
        const char* name;
    };
    // Each handler is made to fail on a surface call it makes: the status text for pause and
    // continue, the show for start.
    const Case cases[] = {
        {"status", OnServicePause, "Service Pause"},
        {"status", OnServiceContinue, "Service Continue"},
        {"show", OnServiceStart, "Service Start"},
    };
    for (const Case& c : cases) {
        FakeSurface s;
        s.throwOn = c.failingCall;
        SCOPED_TRACE(c.name);
        // The handler returns false rather than success. Its last act is a 4/110 entry naming the
        // handler and carrying the exception text.
        EXPECT_FALSE(c.event(core, s));
        ASSERT_FALSE(s.calls.empty());
        EXPECT_EQ(s.calls.back(), std::string("event 4/110 Brastel Service : ") + c.name + ": Label3 is gone");
    }
}

TEST_F(RunnerTest, ServiceStopSavesOnceAndStopsTheLoop) {
    core.settings.DataFilePath = f.folder.dir();
    core.settings.DataFileName = "events.edf";
    // LoadOpt 2 is set so that finding it in marlek.ini proves the stop wrote the settings file.
    core.settings.LoadOpt = 2;
    test::Reshape(core, [&](EventList& t) { t.resize(1); });
    core.EventTable.Edit(0)[fldDescription] = "Only event";

    // One stop sets exiting and paused, saves the data file and the settings, and marks the exit
    // save done.
    OnServiceStop(core, surface);
    EXPECT_TRUE(core.gExiting);
    EXPECT_TRUE(core.runner.gPaused);
    EXPECT_TRUE(core.startup.gSavedAtExit);
    ASSERT_TRUE(f.folder.Exists("events.edf"));
    EXPECT_NE(f.folder.Read("events.edf").find("Only event"), std::string::npos);
    EXPECT_NE(f.folder.Read("marlek.ini").find("LoadOpt=2"), std::string::npos) << f.folder.Read("marlek.ini");

    // The loop's shut-down (or a second Stop) must not write again.
    f.folder.Write("events.edf", "kept");
    // The file is overwritten with a marker. A second stop and the exit save must both leave it as
    // is, once the first stop has marked the save done.
    OnServiceStop(core, surface);
    SaveRunnerAtExit(core);
    EXPECT_EQ(f.folder.Read("events.edf"), "kept");
}

TEST_F(RunnerTest, ReducedSettingsWriterWritesOnlyItsModesKeys) {
    struct Case {
        int mode;
        bool commandLineFile;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    };
    // Mode 0 writes the data-file path and name, unless a command-line file is in use, plus
    // NotifyFlags. Mode 1 drops NotifyFlags, and mode 2 writes NotifyMode in its place. All write
    // ErrorMessage and LoadOpt; the error text starts with a space and is expected after a double
    // quote.
    const Case cases[] = {
        {0, false, {"DataFilePath=C:\\data\\", "DataFileName=mine.edf", "ErrorMessage=\" Error #53", "LoadOpt=-1", "NotifyFlags=0010"},
         {"NotifyMode"}},
        {0, true, {"ErrorMessage=", "LoadOpt=-1", "NotifyFlags=0010"}, {"DataFilePath", "DataFileName", "NotifyMode"}},
        {1, false, {"ErrorMessage=", "LoadOpt=-1"}, {"DataFilePath", "DataFileName", "NotifyFlags", "NotifyMode"}},
        {2, false, {"NotifyMode=Email", "ErrorMessage=", "LoadOpt=-1"}, {"DataFilePath", "DataFileName", "NotifyFlags"}},
    };
    for (const Case& c : cases) {
        CoreFixture fx{WexloMode()};
        Settings& s = fx.core.settings;
        s.DataFilePath = "C:\\data\\";
        s.DataFileName = "mine.edf";
        s.LoadOpt = -1;
        s.NotifyFlags = "0010";
        s.NotifyMode = "Email";
        fx.core.gErrorMessage = " Error #53 File not found In Sub LoadDataFile";
        if (c.commandLineFile) fx.core.dataFile.gCmdLineDataFile = "C:\\other.edf";
        // A key the runner does not own is planted first and must survive the write.
        fx.folder.Write("marlek.ini", "[marlek]\r\nCheckFreq=500\r\n");
        SCOPED_TRACE("mode " + std::to_string(c.mode) + (c.commandLineFile ? " with a command-line file" : ""));
        EXPECT_FALSE(RunnerWriteSetup(fx.core, c.mode).failed());
        const std::string ini = fx.folder.Read("marlek.ini");
        EXPECT_NE(ini.find("CheckFreq=500"), std::string::npos) << "a key the runner does not own was lost\n" << ini;
        for (const auto& key : c.present) EXPECT_NE(ini.find(key), std::string::npos) << key << "\n" << ini;
        for (const auto& key : c.absent) EXPECT_EQ(ini.find(key), std::string::npos) << key << "\n" << ini;
    }
}

TEST_F(RunnerTest, SystemEventNoticeOnlyWhenItsFlagIsOn) {
    struct Case {
        const char* mode;
        const char* flags;
        bool sent;
    };
    // A notice goes out only with a non-empty mode and a 1 as the third flag character. So 0010
    // and 1111 send, 1101 has 0 there, 00 is too short, and an empty mode sends nothing.
    for (const Case& c : {Case{"Email", "0010", true}, Case{"File", "1111", true}, Case{"", "0010", false},
                          Case{"Email", "1101", false}, Case{"Email", "00", false}}) {
        CoreFixture fx{WexloMode()};
        fx.core.settings.NotifyMode = c.mode;
        fx.core.settings.NotifyFlags = c.flags;
        SCOPED_TRACE(std::string(c.mode) + " " + c.flags);
        EXPECT_EQ(PrepareSystemEventNotice(fx.core, "Brastel Loaded"), c.sent);
        if (c.sent) {
            EXPECT_EQ(fx.core.notice.gNotifySubject, "QV Notify: System Event");
            // The body is the fixture's date and time, then the text passed in.
            EXPECT_EQ(fx.core.notice.gNotifyBody, "12/15/2026 at 7:13:05 AM: Brastel Loaded");
        } else {
            EXPECT_EQ(fx.core.notice.gNotifySubject, "");
        }
    }
}

// Counts due scans only; the other parts do nothing, report no data-file change and leave the file
// alone on reload.
class CountingTickParts : public TickParts {
public:
    int scans = 0;
    void ProcessTerminationQueue(Core&) override {}
    void CheckDueEvents(Core&) override { ++scans; }
    void CheckMissedEvents(Core&) override {}
    bool DataFileChanged(Core&) override { return false; }
    ReloadOutcome ReloadDataFile(Core&) override { return ReloadOutcome::LeftAlone; }
    std::string StatusText() override { return ""; }
    void SetStatusText(const std::string&) override {}
};

TEST_F(RunnerTest, LoopPassWaitsTicksUnlessPausedAndYields) {
    struct Case {
        bool paused;
        int yield;
        bool queuePending;
        int scans;
        std::uint64_t yieldWait;  // 0: none
    };
    // Unpaused passes scan once and paused ones not at all. Yield 1 always ends on a 75 ms wait,
    // and yield 2 does only when the queue is pending. With no such wait, the last wait must be
    // something other than 75.
    const Case cases[] = {
        {false, 0, false, 1, 0}, {true, 0, false, 0, 0},  {false, 1, false, 1, 75},
        {true, 1, false, 0, 75}, {false, 2, false, 1, 0}, {false, 2, true, 1, 75},
    };
    for (const Case& c : cases) {
        CoreFixture fx{WexloMode()};
        test::SchedulerClock clock(fx.clock);
        clock.Start(2026, 12, 15, 7, 13, 5);
        test::CountingPump pump(clock);
        fx.core.svc.pump = &pump;
        fx.core.runner.gPaused = c.paused;
        fx.core.settings.YieldToOthers = c.yield;
        fx.core.scheduler.gQueuePending = c.queuePending;
        CountingTickParts parts;
        const std::uint64_t before = fx.clock.ticks;
        SCOPED_TRACE("paused " + std::to_string(c.paused) + " yield " + std::to_string(c.yield));
        RunnerLoopPass(fx.core, pump, parts);
        EXPECT_EQ(parts.scans, c.scans);
        // Every case waits at least 250 ticks, paused or not.
        EXPECT_GE(fx.clock.ticks - before, 250u) << "the pass did not wait CheckFreq";
        // The yield is a wait that a message ends, after the pass's own wait.
        ASSERT_FALSE(pump.waits.empty());
        if (c.yieldWait) EXPECT_EQ(pump.waits.back(), c.yieldWait);
        else EXPECT_NE(pump.waits.back(), 75u);
        // Each plain sleep stays under 75 ms, so any long wait is one a message can end.
        for (std::uint32_t ms : pump.sleeps) EXPECT_LT(ms, 75u) << "a sleep no message can end";
    }
}

TEST_F(RunnerTest, LoopPassReturnsEarlyWhenStopped) {
    test::SchedulerClock clock(f.clock);
    clock.Start(2026, 12, 15, 7, 13, 5);
    test::CountingPump pump(clock);
    core.svc.pump = &pump;
    // With a 1000 ms check frequency, a pass that ran its full wait would take at least 1000
    // ticks.
    core.settings.CheckFreq = 1000;
    core.settings.YieldToOthers = 0;
    // The stop arrives while the pass is pumping messages, before its wait is over.
    pump.onPump = [&] { ExecuteRunnerCommand(core, surface, "KillSelf"); };
    CountingTickParts parts;
    const std::uint64_t before = f.clock.ticks;
    RunnerLoopPass(core, pump, parts);
    // The pass ends short of its full wait and without a scan.
    EXPECT_LT(f.clock.ticks - before, 1000u);
    EXPECT_EQ(parts.scans, 0);
}

// The core's due scan and missed-event check, as the runner's loop ticks them.
class ScanningTickParts : public CoreTickParts {
public:
    using CoreTickParts::CoreTickParts;
    void ProcessTerminationQueue(Core&) override {}
    std::string StatusText() override { return ""; }
    void SetStatusText(const std::string&) override {}
};

// A weekly event due today (Tuesday 2026-12-15) at hh:mm:ss.
EventRecord DueToday(const std::string& name, const char* hms) {
    EventRecord e = NewEventRecord();
    const std::string t = hms;
    e[fldDescription] = name;
    e[fldEnable] = "ON";
    e[fldScheduleType] = "Weekly";
    e[fldDaySpec] = "0010000*-0001001";
    // hms must be zero-padded hh:mm:ss, since hour, minute and second are cut at offsets 0, 3 and
    // 6.
    e[fldHour] = t.substr(0, 2);
    e[fldMinute] = t.substr(3, 2);
    e[fldSecond] = t.substr(6, 2);
    return e;
}

struct RunnerScanTest : RunnerTest {
    // Members are built in declaration order, so the clock exists before the pump, and the
    // dispatcher and fakes exist before the tick parts that take them.
    test::SchedulerClock clock{f.clock};
    test::CountingPump pump{clock};
    test::RecordingDispatcher dispatcher;
    test::FakeWindows windows;
    test::FakeFiles files;
    ScanningTickParts parts{DueScanServices{dispatcher, windows, files}};

    RunnerScanTest() {
        // Every scan test starts at 07:13:00 with no yield and the missed-event check off, unless
        // a test changes them.
        clock.Start(2026, 12, 15, 7, 13, 0);
        core.svc.pump = &pump;
        core.settings.YieldToOthers = 0;
        core.settings.CheckMissed = 0;
    }
    void PassesUntil(const char* hms) {
        // Stops at the target time or after 2000 passes, so a clock that stops moving cannot hang
        // the test. Comparing hh:mm:ss strings orders times because both sides are zero-padded.
        for (int i = 0; i < 2000 && clock.Hms() < hms; ++i) RunnerLoopPass(core, pump, parts);
    }
    // A case that starts over at the same times starts without the stamps
    // the one before left on the record.
    void StartOver() {
        core.scheduler = SchedulerState{};
        // The record's path derives from the data file's save path, so removing it drops stamps a
        // previous case left.
        f.fs.Remove(StampRecordPath(DataFileSavePath(core)));
    }
};

// Paused from 07:13:15 to 07:13:31: the two events due meanwhile do not run at
// the resume (one a second, as the scan's catch-up would have them), the one
// due after it does; the missed-event check then reports the two as it
// reports any missed slot.
TEST_F(RunnerScanTest, APauseHoldsTheEventsDueDuringItAndTheMissedCheckReportsThem) {
    struct Way {
        const char* name;
        std::function<void()> pause, resume;
    };
    const Way ways[] = {
        {"DDE commands", [&] { ExecuteRunnerCommand(core, surface, "Pause ZR"); },
         [&] { ExecuteRunnerCommand(core, surface, "Resume ZR"); }},
        {"service events", [&] { OnServicePause(core, surface); }, [&] { OnServiceContinue(core, surface); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        // Each way starts from an empty log, 07:13:00 and no record, so the missed-event lines it
        // finds are its own.
        f.folder.Write("marlek.log", "");
        clock.Start(2026, 12, 15, 7, 13, 0);
        StartOver();
        dispatcher.runs.clear();
        core.settings.CheckMissed = -1;
        core.settings.RerunOpt = 0;
        core.settings.Recheck = 1;
        core.EventTable.Replace({DueToday("During A", "07:13:20"), DueToday("During B", "07:13:25"),
                           DueToday("After", "07:13:40")});
        core.EventTable.EditShape([](EventList& t) {
            for (EventRecord& e : t) e[fldLastRunDate] = "12-14-2026";
        });
        // Pausing at 07:13:15 holds During A (07:13:20) and During B (07:13:25) until the resume
        // at 07:13:31, so only After (07:13:40) may run. By 07:14:05 the missed check has logged
        // the two held events and not After.
        PassesUntil("07:13:15");
        way.pause();
        PassesUntil("07:13:31");
        EXPECT_TRUE(dispatcher.runs.empty());
        way.resume();
        PassesUntil("07:13:45");
        EXPECT_EQ(dispatcher.Indices(), std::vector<int>{2}) << "a slot of the pause ran at the resume";
        PassesUntil("07:14:05");
        EXPECT_EQ(dispatcher.Indices(), std::vector<int>{2});
        EXPECT_NE(Log().find("During A wasn't run"), std::string::npos) << Log();
        EXPECT_NE(Log().find("During B wasn't run"), std::string::npos) << Log();
        EXPECT_EQ(Log().find("After wasn't run"), std::string::npos) << Log();
    }
}

// The main program stops the runner at its start in the second after the
// runner ran a slot, and starts two seconds later. Only a stop it announced,
// of a runner no pause held, leaves it the runner's last second; it goes on
// from the second after that, so the slots between run once each there.
TEST_F(RunnerScanTest, ARunnerStoppedForTheMainProgramLeavesItTheLastSecondItScanned) {
    struct Case {
        const char* what;
        bool announced;
        bool pausedAtTheStop;
        bool serviceStop;  // through the service control manager, else "KillSelf"
        bool leftRecord;
    };
    const Case cases[] = {
        {"announced, scanning", true, false, false, true},
        {"announced, paused by the user", true, true, false, false},
        {"not announced", false, false, false, false},
        {"the service stopped, not announced", false, false, true, true},
        {"the service stopped while paused", false, true, true, false},
    };
    // A record is left only by an announced KillSelf of an unpaused runner, or by a service stop
    // of an unpaused runner even without announcement. A pause at the stop, or an unannounced
    // KillSelf, leaves none.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clock.Start(2026, 12, 15, 7, 13, 0);
        StartOver();
        core.runner.gPaused = core.gExiting = core.runner.gStopAnnounced = core.runner.gScannedUntilStop = false;
        dispatcher.runs.clear();
        core.EventTable.Replace({DueToday("Runner's", "07:13:10"), DueToday("Between A", "07:13:11"),
                           DueToday("Between B", "07:13:12"), DueToday("Main's", "07:13:13")});
        // Reaches 07:13:10 and runs one more pass there, so the runner has run only its own slot
        // when stopped.
        PassesUntil("07:13:10");
        RunnerLoopPass(core, pump, parts);
        ASSERT_EQ(dispatcher.Indices(), std::vector<int>{0});
        ASSERT_EQ(clock.Hms(), "07:13:10");
        if (c.pausedAtTheStop) ExecuteRunnerCommand(core, surface, "Pause ZR");
        if (c.announced) AnswerStopAnnouncement(core);
        if (c.serviceStop) {
            OnServiceStop(core, surface);
        } else {
            ExecuteRunnerCommand(core, surface, "KillSelf");
        }
        // Called in every case; the cases differ only in whether it writes the record.
        LeaveScanRecordAtStop(core);
        ASSERT_EQ(f.folder.Exists(kRunnerScanRecordName), c.leftRecord);
        if (!c.leftRecord) continue;

        // The main program: a scheduler of its own, which has scanned nothing yet.
        clock.PassSeconds(2);
        core.scheduler = SchedulerState{};
        core.runner.gPaused = core.gExiting = false;
        dispatcher.runs.clear();
        EXPECT_TRUE(GoOnFromScanRecord(core, kRunnerScanRecordName));
        EXPECT_FALSE(f.folder.Exists(kRunnerScanRecordName)) << "a record is used once";
        PassesUntil("07:13:15");
        // Going on from the second after 07:13:10, the slots at 07:13:11, 07:13:12 and 07:13:13
        // each run once by 07:13:15.
        EXPECT_EQ(dispatcher.Indices(), (std::vector<int>{1, 2, 3}));
    }
}

struct StampSaveTest : RunnerScanTest {
    int writes = 0;

    void SetUp() override {
        core.settings.DataFilePath = f.folder.dir();
        core.settings.DataFileName = "events.edf";
        // First is due at 07:13:02 and Second at 07:13:03. The file is saved before the write
        // counter is installed, so that save is not counted.
        core.EventTable.Replace({DueToday("First", "07:13:02"), DueToday("Second", "07:13:03")});
        ASSERT_TRUE(SaveDataFile(core).saved());
        // Counts only atomic writes of events.edf itself, leaving the record's writes out, and
        // lets every write go on.
        f.fs.fail = [this](const std::string& op, const std::string& path) {
            if (op == "WriteAtomically" && path.find("events.edf") != std::string::npos &&
                path.find(".runs") == std::string::npos)
                ++writes;
            return ErrorInfo{};
        };
    }
    std::string File() { return f.folder.Exists("events.edf") ? f.folder.Read("events.edf") : ""; }
    std::string Record() { return f.folder.Exists("events.edf.runs") ? f.folder.Read("events.edf.runs") : ""; }
    // The stamps the record holds, as "place time".
    std::vector<std::string> RecordedStamps() {
        std::vector<std::string> out;
        for (const StampLine& line : ParseStampRecord(Record()))
            if (line.kind == StampLine::Kind::Run) out.push_back(std::to_string(line.place) + " " + line.time);
        return out;
    }
};

// Each stamp is on the record while its run acts, and the data file is not
// written for a run at all; a save takes the stamps in and leaves the record
// only the scan's last second.
TEST_F(StampSaveTest, EachRunsStampIsOnTheRecordBeforeTheRunActsAndTheDataFileIsLeftAlone) {
    std::vector<std::vector<std::string>> seenInside;
    // Snapshots the record from inside each dispatch, while the run acts.
    dispatcher.during = [&](Core&, int) { seenInside.push_back(RecordedStamps()); };
    PassesUntil("07:13:10");
    ASSERT_EQ(dispatcher.Indices(), (std::vector<int>{0, 1}));
    ASSERT_EQ(seenInside.size(), 2u);
    // During First's run the record already holds its stamp at place 0; during Second's it holds
    // both.
    EXPECT_EQ(seenInside[0], (std::vector<std::string>{"0 7:13:02 AM"}));
    EXPECT_EQ(seenInside[1], (std::vector<std::string>{"0 7:13:02 AM", "1 7:13:03 AM"}));
    EXPECT_EQ(writes, 0) << "a run wrote the whole data file";
    // Before any save, the table's stamps are flagged as not yet in the data file.
    EXPECT_TRUE(StampsNotInDataFile(core));

    ASSERT_TRUE(SaveDataFile(core).saved());
    // The save is the first and only data-file write, and it takes both stamps in.
    EXPECT_EQ(writes, 1);
    EXPECT_NE(File().find("7:13:02 AM"), std::string::npos) << File();
    EXPECT_NE(File().find("7:13:03 AM"), std::string::npos) << File();
    EXPECT_TRUE(RecordedStamps().empty()) << Record();
    EXPECT_FALSE(StampsNotInDataFile(core));
    // The record keeps a settled point after the save, equal to where the scheduler's scan stood.
    const auto point = SettledPointOf(ParseStampRecord(Record()));
    ASSERT_TRUE(point) << Record();
    EXPECT_EQ(point->settledUpTo, core.scheduler.due.settledUpTo) << "the save forgot where the scan stood";
}

// The runner ends without its shut-down: killed, or terminated by the main
// program after a step that did not end in time. The main program then loads
// the file the runner left, two seconds on, and goes on from the runner's last
// second: told it is stopped, the runner left its hand-over record; without
// notice, its stamps show how far it got. Each slot runs once. A pause keeps
// no second to go on from.
TEST_F(StampSaveTest, AMainProgramTakingOverAfterAKillGoesOnFromTheRunnersLastSecond) {
    // A runner killed at 07:13:02 after First leaves stamps showing how far it got, so the main
    // program at 07:13:04 runs Second once. One told it is stopped during Second's run has run
    // both, so nothing is left to run. A paused one leaves no second to go on from, so Second's
    // slot is not run.
    const struct {
        const char* what;
        const char* endsAt;
        bool toldInItsSecondRun;
        bool paused;
        std::vector<int> mainRuns;
    } cases[] = {
        {"killed after its first run", "07:13:02", false, false, {1}},
        {"told it is stopped in its second run, then terminated", "07:13:03", true, false, {}},
        {"killed while paused", "07:13:02", false, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        clock.Start(2026, 12, 15, 7, 13, 0);
        // Each case reloads and saves the file, then starts the runner's scheduler with nothing to
        // go on from.
        ASSERT_EQ(LoadDataFile(core).number, 0);
        ASSERT_TRUE(SaveDataFile(core).saved());
        core.scheduler = SchedulerState{};
        core.runner.gPaused = core.gExiting = core.runner.gStopAnnounced = false;
        GoOnAtStart(core, std::nullopt, std::nullopt);
        dispatcher.runs.clear();
        // In the told case the runner answers the stop announcement from inside Second's run.
        dispatcher.during = [&](Core& runner, int index) {
            if (index == 1 && c.toldInItsSecondRun) AnswerStopAnnouncement(runner);
        };
        PassesUntil(c.endsAt);
        dispatcher.during = nullptr;
        if (c.paused) ExecuteRunnerCommand(core, surface, "Pause ZR");

        // The main program, which loads the file the runner left.
        clock.PassSeconds(2);
        core.scheduler = SchedulerState{};
        core.runner.gPaused = core.gExiting = false;
        dispatcher.runs.clear();
        ASSERT_EQ(LoadDataFile(core).number, 0);
        // First's stamp reached only the record, never a saved file, so the load must take it from
        // the record.
        EXPECT_EQ(core.EventTable[0][fldLastRunTime], "7:13:02 AM") << "the runner's stamp was lost";
        // Any hand-over record the runner left is taken and used together with the current second.
        GoOnAtStart(core, TakeScanRecord(core, kRunnerScanRecordName), LocalSerial(f.clock.Now()));
        PassesUntil("07:13:08");
        EXPECT_EQ(dispatcher.Indices(), c.mainRuns);
        // Clears any hand-over record so the next case starts without one.
        DropScanRecord(core, kRunnerScanRecordName);
    }
}

TEST_F(RunnerTest, ExitAfterDelayWaitsItsSecondsAndSavesNothing) {
    test::SchedulerClock clock(f.clock);
    clock.Start(2026, 12, 15, 7, 13, 5);
    test::CountingPump pump(clock);
    core.svc.pump = &pump;
    // A three-second delay must take between 3000 and 3500 ticks.
    core.startup.gExitDelay = 3;
    const std::uint64_t before = f.clock.ticks;
    RunnerExitAfterDelay(core, pump);
    EXPECT_GE(f.clock.ticks - before, 3000u);
    EXPECT_LT(f.clock.ticks - before, 3500u);
    // Only the shutdown line is logged; no settings file is written and no exit save is marked.
    EXPECT_NE(Log().find("[ZR] 12/15/2026"), std::string::npos) << Log();
    EXPECT_NE(Log().find("Brastel Shutdown"), std::string::npos) << Log();
    EXPECT_FALSE(f.folder.Exists("marlek.ini"));
    EXPECT_FALSE(core.startup.gSavedAtExit);
}

}  // namespace
}  // namespace tavrix

namespace tavrix {
namespace {

// Reports a set exists state and set install and uninstall results, and records every call in
// order as text.
class FakeInstaller : public ServiceInstaller {
public:
    bool exists = false;
    bool installWorks = true;
    bool uninstallWorks = true;
    std::vector<std::string> calls;
    bool Exists() override { return exists; }
    bool Install() override {
        calls.push_back("install");
        return installWorks;
    }
    bool Uninstall() override {
        calls.push_back("uninstall");
        return uninstallWorks;
    }
    void ShowMessage(const std::string& text) override { calls.push_back("box " + text); }
    void LogEvent(int type, int id, const std::string& text) override {
        calls.push_back("event " + std::to_string(type) + "/" + std::to_string(id) + " " + text);
    }
};

TEST(ServiceInstallTest, SwitchOutcomesToTextTypeAndId) {
    struct Case {
        const char* commandLine;
        bool exists, works;
        std::vector<std::string> calls;
        bool loadOptTwo;
    };
    const std::string d = "Brastel Service ";
    auto both = [&](const std::string& text, const char* typeId) {
        return std::vector<std::string>{"box " + d + text, std::string("event ") + typeId + " " + d + text};
    };
    auto with = [](std::vector<std::string> first, std::vector<std::string> rest) {
        first.insert(first.end(), rest.begin(), rest.end());
        return first;
    };
    // both() gives a message box and an event-log entry with the same text: 4/110 for success and
    // already-installed notes, 1/109 for failures. with() puts the install or uninstall call
    // before them.
    const Case cases[] = {
        {"-install", true, true, both("is already installed", "4/110"), false},
        {"-install", false, true, with({"install"}, both("installed successfully", "4/110")), true},
        {"-install", false, false, with({"install"}, both("failed to install", "1/109")), false},
        {"-uninstall", false, true, both("failed to uninstall (it wasn't installed)", "4/110"), false},
        {"-uninstall", true, true, with({"uninstall"}, both("uninstalled successfully", "4/110")), false},
        {"-uninstall", true, false, with({"uninstall"}, both("failed to uninstall", "1/109")), false},
        // Silent: neither box nor event-log entry, whatever happened.
        {"-uninstall_E", false, true, {}, false},
        {"-uninstall_E", true, false, {"uninstall"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.commandLine) + (c.exists ? " exists" : "") + (c.works ? "" : " fails"));
        test::CoreFixture fx{WexloMode()};
        fx.core.system.gIsNT = true;
        ParseCommandLine(fx.core, c.commandLine);
        FakeInstaller installer;
        installer.exists = c.exists;
        installer.installWorks = installer.uninstallWorks = c.works;
        // A recognised switch returns true whatever its outcome.
        EXPECT_TRUE(InstallOrUninstallService(fx.core, installer));
        EXPECT_EQ(installer.calls, c.calls);
        // Only a successful install sets LoadOpt to 2.
        EXPECT_EQ(fx.core.settings.LoadOpt == 2, c.loadOptTwo);
        // Only a successful install touches the settings file.
        EXPECT_EQ(fx.folder.Exists("marlek.ini"), c.loadOptTwo);
    }
}

TEST(ServiceInstallTest, NothingHappensOn9xOrWithoutAnExactSwitch) {
    struct Case {
        const char* commandLine;
        bool isNT;
    };
    // A 9x system, a capital letter, a trailing space or no switch each do nothing. The switch is
    // matched in exact case, unlike the runner's commands.
    for (const Case& c : {Case{"-install", false}, Case{"-Install", true}, Case{"-install ", true}, Case{"", true}}) {
        SCOPED_TRACE(c.commandLine);
        test::CoreFixture fx{WexloMode()};
        fx.core.system.gIsNT = c.isNT;
        ParseCommandLine(fx.core, c.commandLine);
        FakeInstaller installer;
        EXPECT_FALSE(InstallOrUninstallService(fx.core, installer));
        EXPECT_TRUE(installer.calls.empty());
    }
}

TEST_F(RunnerTest, EndOfSessionStopsSavesAndLogsOnce) {
    // Neither the DisExit lock nor a run in progress holds off an end of session.
    core.password.gLocked = true;
    core.password.gPwdOptions[8] = "DisExit";
    core.scheduler.mRunInProgress = true;
    EndOfSession(core);
    EXPECT_TRUE(core.gExiting);
    EXPECT_TRUE(core.startup.gSavedAtExit);
    EXPECT_TRUE(f.folder.Exists("marlek.ini"));
    // A second end of session, then the loop's shutdown logging, must not add a second shutdown
    // line.
    EndOfSession(core);
    // The loop, finding gExiting set, ends the runner as usual.
    LogRunnerShutdown(core);
    const std::string log = Log();
    // The first and last occurrences coincide, so the line appears exactly once.
    EXPECT_EQ(log.find("Brastel Shutdown"), log.rfind("Brastel Shutdown")) << log;
    EXPECT_NE(log.find("Brastel Shutdown"), std::string::npos) << log;
}

}  // namespace
}  // namespace tavrix
