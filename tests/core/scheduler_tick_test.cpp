/*
 * Tests SchedulerTick by giving it a TickParts whose overrides record each call, so the order and
 * count of each step can be compared. The recorded steps are tray checks, queue passes, due scans,
 * missed checks, data-file checks, reloads and clock writes. SchedulerTickTest owns a core
 * fixture, a SchedulerClock that moves local time and the monotonic ticks together, and a
 * CountingPump whose waits advance that clock; Tick() uses whatever parts `ticking` points at.
 * CoreTickTest switches to CoreParts, which keeps the core's own due scan and data-file reload.
 * Its tests write events.edf in the fixture folder and tick until the table follows the file. The
 * last test covers ExitAfterDelay.
 */
#include "core/scheduler_tick.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "core/data_file.h"
#include "core/data_file_io.h"
#include "core/data_file_reload.h"
#include "core/event_table.h"
#include "core/scheduler_fakes.h"
#include "core/test_support.h"

namespace tavrix {
namespace {

// Counts matches, overlapping ones too, because each search restarts one character after the
// previous match; used to check that a log line appears exactly once.
std::size_t Occurrences(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Counts and orders what the tick asks of the other parts.
class CountingParts : public TickParts {
public:
    // Names of the calls in the order made. The queue pass is recorded as "queue(busy)" when mBusy
    // is set during it, which shows whether the tick holds the scan off around that pass.
    std::vector<std::string> calls;
    std::string status;
    std::vector<std::string> statusWrites;
    std::vector<std::string> clockWrites;
    // What DataFileChanged reports; tests set it true to let the reload path run.
    bool changed = false;
    // Hooks that run inside the due scan and the reload, for tests that must act at that moment.
    std::function<void()> onDueScan, onReload;

    int Count(const std::string& name) const { return int(std::count(calls.begin(), calls.end(), name)); }

    void ProcessTerminationQueue(Core& core) override {
        calls.push_back(core.scheduler.mBusy ? "queue(busy)" : "queue");
    }
    void CheckDueEvents(Core&) override {
        calls.push_back("due");
        if (onDueScan) onDueScan();
    }
    void CheckMissedEvents(Core&) override { calls.push_back("missed"); }
    bool DataFileChanged(Core&) override {
        calls.push_back("changed?");
        return changed;
    }
    ReloadOutcome ReloadDataFile(Core&) override {
        calls.push_back("reload");
        if (onReload) onReload();
        return ReloadOutcome::Replaced;
    }
    // The status text is kept so a test can see what the tick clears; every write is also appended
    // to statusWrites.
    std::string StatusText() override { return status; }
    void SetStatusText(const std::string& text) override {
        status = text;
        statusWrites.push_back(text);
    }
    void CheckTrayIcon(Core&) override { calls.push_back("tray"); }
    void SetClockText(const std::string& text) override {
        calls.push_back("clock");
        clockWrites.push_back(text);
    }
    void RefreshAfterReload(Core&) override { calls.push_back("refresh"); }
};

class SchedulerTickTest : public ::testing::Test {
protected:
    test::CoreFixture f;
    test::SchedulerClock clock{f.clock};
    test::CountingPump pump{clock};
    CountingParts parts;
    // CoreTickTest points this at its own parts in SetUp, so the same Tick() and TickFor() drive
    // either the recording parts or the core's.
    TickParts* ticking = &parts;  // what Tick() ticks with

    void SetUp() override {
        f.core.svc.pump = &pump;
        // CheckMissed -1 turns the missed check on (a case below shows 0 turning it off), and
        // Recheck counts minutes. YieldToOthers 0 keeps the tick from pumping, so the call lists
        // stay exact.
        f.core.settings.CheckMissed = -1;
        f.core.settings.Recheck = 60;
        f.core.settings.YieldToOthers = 0;
        clock.Start(2026, 12, 15, 7, 13, 5);  // a Tuesday
    }
    void Tick() { SchedulerTick(f.core, *ticking); }
    // Ticks every periodMs for the given time, the first one now.
    void TickFor(std::int64_t totalMs, std::int64_t periodMs) {
        // Ticks at 0, periodMs, 2·periodMs and on up to totalMs inclusive, so TickFor(14'750, 250)
        // makes 60 ticks and moves the clock 14.75 s.
        for (std::int64_t t = 0; t <= totalMs; t += periodMs) {
            if (t > 0) clock.Pass(periodMs);
            Tick();
        }
    }
    // The log the core writes into the fixture folder.
    std::string Log() const { return f.folder.Read("marlek.log"); }
};

TEST_F(SchedulerTickTest, FirstTickServesTheQueueThenScansThenChecksMissedEvents) {
    f.core.scheduler.gQueuePending = true;
    // With a queue pending, the tray check comes first, the queue is served before the due scan,
    // and the missed check follows the scan.
    Tick();
    EXPECT_EQ(parts.calls, (std::vector<std::string>{"tray", "queue", "due", "missed"}));
    // The tick records today's weekday, and for this Tuesday the value is 3.
    EXPECT_EQ(f.core.scheduler.mTodayWeekday, 3);
}

TEST_F(SchedulerTickTest, LaterTicksOfTheSameSecondOnlyShowTheClockWhenItsTextChanges) {
    // Ticks at .000, .250 and .500 of 07:13:05: only the first scans. The clock text is written by
    // the second tick, and the third finds the same text and writes nothing.
    Tick();
    clock.Pass(250);
    Tick();
    clock.Pass(250);
    Tick();
    EXPECT_EQ(parts.Count("due"), 1);
    EXPECT_EQ(parts.clockWrites, (std::vector<std::string>{" Tue, 12/15/2026  07:13:05"}));
    clock.Pass(500);
    // 07:13:06 is a new second, so this tick scans again.
    Tick();
    EXPECT_EQ(parts.Count("due"), 2);
    EXPECT_EQ(parts.clockWrites.size(), 1u) << "the scanning tick does not show the clock";
}

TEST_F(SchedulerTickTest, MissedCheckRunsFirstThenEveryRecheckMinutes) {
    struct Case {
        int checkMissed;
        long recheck;
        std::int64_t totalMs, periodMs;
        int checks;
    };
    // Recheck 1 with 1 s ticks checks at 0, 60 and 120 s, and stopping at 119 s leaves two checks.
    // Recheck 1440 with ten-minute ticks checks at 0, 24 and 48 hours, and stopping ten minutes
    // short of 48 hours drops the third.
    const Case cases[] = {
        {-1, 1, 130'000, 1000, 3},  // 0 s, 60 s, 120 s
        {-1, 1, 119'000, 250, 2},
        {-1, 1440, 48LL * 3600'000, 600'000, 3},  // once a day
        {-1, 1440, 48LL * 3600'000 - 600'000, 600'000, 2},
        {0, 1, 130'000, 1000, 0},
    };
    for (const Case& c : cases) {
        parts.calls.clear();
        // Fresh scheduler state and a restarted clock make the first tick of each case a first
        // tick again.
        f.core.scheduler = SchedulerState{};
        f.core.settings.CheckMissed = c.checkMissed;
        f.core.settings.Recheck = c.recheck;
        clock.Start(2026, 12, 15, 7, 13, 5);
        TickFor(c.totalMs, c.periodMs);
        EXPECT_EQ(parts.Count("missed"), c.checks) << "Recheck " << c.recheck << " over " << c.totalMs << " ms";
    }
}

TEST_F(SchedulerTickTest, BusyOrTimerDisabledHoldsOffScanAndMissedCheckButNotTheRest) {
    {
        // While the BusyGuard holds mBusy, the queue is still served and sees the busy flag, and
        // the clock is still shown, but there is no due scan or missed check.
        BusyGuard dialog(f.core.scheduler.mBusy);
        f.core.scheduler.gQueuePending = true;
        Tick();
    }
    EXPECT_EQ(parts.calls, (std::vector<std::string>{"tray", "queue(busy)", "clock"}));

    parts.calls.clear();
    // With the timer disabled and no queue pending, only the tray check and the clock remain.
    f.core.scheduler.gTimerDisabled = true;
    f.core.scheduler.gQueuePending = false;
    clock.PassSeconds(1);
    Tick();
    EXPECT_EQ(parts.calls, (std::vector<std::string>{"tray", "clock"}));

    // The runner has no such switch.
    parts.calls.clear();
    // Runner mode ignores gTimerDisabled, and its call list has no tray check and no clock write.
    f.core.mode = WexloMode();
    clock.PassSeconds(1);
    Tick();
    EXPECT_EQ(parts.calls, (std::vector<std::string>{"due", "missed"}));
}

TEST_F(SchedulerTickTest, ClockSetBackCountsAsElapsedForMissedAndReloadChecks) {
    f.core.settings.Remote_Update = true;
    Tick();
    clock.PassSeconds(10);
    Tick();
    EXPECT_EQ(parts.Count("missed"), 1);
    EXPECT_EQ(parts.Count("changed?"), 0);
    // Local time moves back over an hour while one real second passes. The missed check and the
    // data-file check both run, so the jump counts as enough elapsed time for each.
    clock.ChangeTo(2026, 12, 15, 6, 0, 0);
    Tick();
    EXPECT_EQ(parts.Count("missed"), 2);
    EXPECT_EQ(parts.Count("changed?"), 1);
    // The next second brings neither check again, so the jump counts once, not on every tick.
    clock.PassSeconds(1);
    Tick();
    EXPECT_EQ(parts.Count("missed"), 2);
    EXPECT_EQ(parts.Count("changed?"), 1);
}

TEST_F(SchedulerTickTest, TransientStatusTextsAreBlankedAtTheSecondTick) {
    struct Case {
        bool runner;
        const char* text;
        bool cleared;
    };
    // The main program clears "Err: disk full" and "qv notify: mail sent" but keeps "Running
    // Backup". The runner clears only the "QV Notify:" text written in that case and keeps the
    // other two.
    const Case cases[] = {
        {false, "Err: disk full", true},      {false, "qv notify: mail sent", true}, {false, "Running Backup", false},
        {true, "QV Notify: mail sent", true}, {true, "qv notify: mail sent", false}, {true, "Err: disk full", false},
    };
    for (const Case& c : cases) {
        f.core.mode = c.runner ? WexloMode() : MarlekMode();
        // State is reset so each text meets a first tick, then is cleared, or not, by the tick 250
        // ms later.
        f.core.scheduler = SchedulerState{};
        parts.status = c.text;
        Tick();
        EXPECT_EQ(parts.status, c.text) << "still shown after the first tick";
        clock.Pass(250);
        Tick();
        EXPECT_EQ(parts.status, c.cleared ? "" : c.text) << (c.runner ? "runner: " : "main: ") << c.text;
    }
}

TEST_F(SchedulerTickTest, ReloadLooksEveryFifteenSecondsAndWaitsForTheTableToBeFree) {
    f.core.settings.Remote_Update = true;
    // A command-line data file name is set so the test can show that a finished reload clears it.
    f.core.dataFile.gCmdLineDataFile = "C:\\other.edf";
    parts.changed = true;
    // With a run in progress at the 15-second check, the change is found but the reload is held.
    f.core.scheduler.mRunInProgress = true;
    TickFor(14'750, 250);
    EXPECT_EQ(parts.Count("changed?"), 0) << "the first tick only notes the time";
    clock.Pass(250);
    Tick();
    EXPECT_EQ(parts.Count("changed?"), 1);
    EXPECT_EQ(parts.Count("reload"), 0);
    EXPECT_TRUE(f.core.scheduler.reloadPending);

    // Held by a question or an editor rather than a run: still pending.
    f.core.scheduler.mRunInProgress = false;
    {
        // Holding tableLock keeps the reload pending, and this tick does not call DataFileChanged
        // again.
        TableLock asking(f.core.scheduler.tableLock);
        clock.Pass(250);
        Tick();
        EXPECT_EQ(parts.Count("reload"), 0);
    }
    EXPECT_EQ(parts.Count("changed?"), 1);
    // The first tick with the table free carries the reload out, without
    // waiting for the next fifteen seconds.
    clock.Pass(250);
    // With the table free, the file is checked once more and reloaded on this tick. The list is
    // refreshed, the status shows the updating and complete texts and is then blanked, and the
    // reload is logged.
    Tick();
    EXPECT_EQ(parts.Count("changed?"), 2);
    EXPECT_EQ(parts.Count("reload"), 1);
    EXPECT_FALSE(f.core.scheduler.reloadPending);
    EXPECT_EQ(parts.Count("refresh"), 1);
    EXPECT_EQ(parts.statusWrites, (std::vector<std::string>{"Data file changed... updating", "Update complete", ""}));
    EXPECT_EQ(f.core.dataFile.gCmdLineDataFile, "");
    EXPECT_NE(Log().find(" - Update (reload) data file.\r\n\r\n"), std::string::npos) << Log();
}

TEST_F(SchedulerTickTest, NoReloadChecksInARemoteSession) {
    f.core.settings.Remote_Update = true;
    // gRemoteSession suppresses the check even with Remote_Update on and a changed file, over a
    // whole minute of ticks.
    f.core.system.gRemoteSession = true;
    parts.changed = true;
    TickFor(60'000, 1000);
    EXPECT_EQ(parts.Count("changed?"), 0);
}

TEST_F(SchedulerTickTest, ATickNestedInTheReloadsWaitDoesNotReloadAgain) {
    f.core.settings.Remote_Update = true;
    parts.changed = true;
    int depth = 0;
    // The pump runs one nested tick a second later; the depth guard stops that tick's own pumps
    // from nesting again.
    pump.onPump = [&] {
        if (depth > 0) return;
        ++depth;
        clock.PassSeconds(1);
        Tick();
        --depth;
    };
    Tick();
    clock.PassSeconds(15);
    // This tick, 15 s after the first, finds the change and reloads; the tick nested in its
    // pumping neither checks nor reloads again.
    Tick();
    EXPECT_EQ(parts.Count("reload"), 1);
    EXPECT_EQ(parts.Count("changed?"), 1);
}

TEST_F(SchedulerTickTest, RunnerTickHoldsTheScanOffDuringTheQueuePassAndPumpsInsteadOfAClock) {
    f.core.mode = WexloMode();
    f.core.scheduler.gQueuePending = true;
    // In runner mode the queue pass runs with mBusy set, then the scan and the missed check. The
    // tick 250 ms later serves the queue again, pumps once and writes no clock text.
    Tick();
    clock.Pass(250);
    const int pumpsBefore = pump.pumps;
    Tick();
    EXPECT_EQ(parts.calls, (std::vector<std::string>{"queue(busy)", "due", "missed", "queue(busy)"}));
    EXPECT_EQ(pump.pumps, pumpsBefore + 1);
    EXPECT_TRUE(parts.clockWrites.empty());
}

// The runner's yield is a wait for the next message, never a sleep that a
// message cannot end.
TEST_F(SchedulerTickTest, YieldsByYieldToOthersAndTheRunnerAlsoWaitsForAMessage) {
    struct Case {
        bool runner;
        int yield;
        bool queuePending;
        int pumps;
        std::vector<std::uint64_t> waits;
    };
    const Case cases[] = {
        {false, 0, true, 0, {}}, {false, 1, false, 1, {}},  {false, 2, false, 0, {}},
        {false, 2, true, 1, {}}, {true, 1, false, 1, {75}}, {true, 2, true, 1, {75}},
    };
    for (const Case& c : cases) {
        f.core.mode = c.runner ? WexloMode() : MarlekMode();
        f.core.settings.YieldToOthers = c.yield;
        f.core.settings.CheckFreq = 250;
        f.core.scheduler = SchedulerState{};
        f.core.scheduler.gQueuePending = c.queuePending;
        pump.pumps = 0;
        pump.sleeps.clear();
        pump.waits.clear();
        Tick();  // a scanning tick: the fake scan does not pump
        EXPECT_EQ(pump.pumps, c.pumps) << c.runner << " " << c.yield;
        EXPECT_EQ(pump.waits, c.waits) << c.runner << " " << c.yield;
        EXPECT_TRUE(pump.sleeps.empty()) << c.runner << " " << c.yield;
    }
}

TEST_F(SchedulerTickTest, RunnerReloadShowsNothingAndLogsWithItsPrefix) {
    f.core.mode = WexloMode();
    f.core.settings.Remote_Update = true;
    parts.changed = true;
    // The first tick notes the time, and the tick 15 s later reloads.
    TickFor(15'000, 250);
    EXPECT_EQ(parts.Count("reload"), 1);
    EXPECT_EQ(parts.Count("refresh"), 0);
    EXPECT_TRUE(parts.statusWrites.empty());
    // The runner's log lines carry the "[ZR] " prefix.
    EXPECT_NE(Log().find("[ZR] "), std::string::npos);
    EXPECT_NE(Log().find(" - Update (reload) data file.\r\n\r\n"), std::string::npos) << Log();
}

// The core's own pieces with counting stand-ins for the platform's.
class CoreParts : public CoreTickParts {
public:
    using CoreTickParts::CoreTickParts;
    // Counts the core's due scans and keeps each clock text; the queue pass and missed check do
    // nothing, and StatusText reports empty.
    int scans = 0;
    std::vector<std::string> clock;
    void ProcessTerminationQueue(Core&) override {}
    void CheckDueEvents(Core& core) override {
        ++scans;
        // Counts the scan, then runs the core's own.
        CoreTickParts::CheckDueEvents(core);
    }
    void CheckMissedEvents(Core&) override {}
    std::string StatusText() override { return ""; }
    void SetStatusText(const std::string&) override {}
    void SetClockText(const std::string& text) override { clock.push_back(text); }
};

class CoreTickTest : public SchedulerTickTest {
protected:
    test::RecordingDispatcher dispatcher;
    test::FakeWindows windows;
    test::FakeFiles files;
    // The core's parts are built over the fakes, so a due event's run goes to the recording
    // dispatcher.
    CoreParts core{DueScanServices{dispatcher, windows, files}};

    void SetUp() override {
        SchedulerTickTest::SetUp();
        f.core.settings.DataFilePath = f.folder.dir();
        f.core.settings.DataFileName = "events.edf";
        // A one-event table: a weekly Tuesday event at 07:13:06 with no repeat, one second after
        // the fixture's start.
        f.core.EventTable.Replace({NewEventRecord()});
        EventRecord& e = *f.core.EventTable.Edit(0);
        e[fldEnable] = "ON";
        e[fldScheduleType] = "Weekly";
        e[fldDaySpec] = "0010000*-0001001";  // Tuesdays
        e[fldHour] = "07";
        e[fldMinute] = "13";
        e[fldSecond] = "06";
        ticking = &core;
    }
};

TEST_F(CoreTickTest, ADialogClosingDuringARunDoesNotReleaseTheScansHold) {
    bool busyAfterDialog = false;
    // While the event runs, a dialog's guard is taken and released. mBusy must still be set
    // afterwards because the scan's own hold is still on, and a tick two seconds later inside the
    // run must not scan.
    dispatcher.during = [&](Core& c, int) {
        { BusyGuard dialog(c.scheduler.mBusy); }
        busyAfterDialog = bool(c.scheduler.mBusy);
        clock.PassSeconds(2);
        Tick();  // a tick while the run pumps messages
    };
    // The tick at 07:13:05 scans and finds nothing due; the one at 07:13:06 runs the event.
    Tick();
    clock.PassSeconds(1);
    Tick();
    EXPECT_EQ(dispatcher.runs.size(), 1u);
    EXPECT_TRUE(busyAfterDialog);
    // Both scans come from the outer ticks, and the nested tick wrote the only clock text.
    EXPECT_EQ(core.scans, 2) << "the nested tick only showed the clock";
    EXPECT_EQ(core.clock.size(), 1u);
    // The scan's hold ends with the run.
    EXPECT_FALSE(f.core.scheduler.mBusy);
}

TEST_F(CoreTickTest, ADataFileRewrittenByTheOtherProgramIsReloaded) {
    f.core.settings.Remote_Update = true;
    // Saving first leaves a file this program wrote, before another program appends to it.
    ASSERT_TRUE(SaveDataFile(f.core).saved());
    Tick();
    // The other program adds an event within the same minute.
    std::string bytes = f.folder.Read("events.edf");
    // Appends one record of kFieldCount lines with only the description filled, as another program
    // adding an event would.
    for (int i = 0; i < kFieldCount; ++i) bytes += (i == fldDescription ? "Added elsewhere" : "") + std::string("\r\n");
    f.folder.Write("events.edf", bytes);
    // Over the first 15 s the change is found, but the version first seen then is not taken.
    TickFor(15'000, 250);
    EXPECT_EQ(f.core.EventTable.gLastEvent(), 0) << "taken at the first look, before it could settle";
    // 2.25 s later the unchanged file is taken, and the table has a second event.
    TickFor(2'250, 250);
    ASSERT_EQ(f.core.EventTable.gLastEvent(), 1);
    EXPECT_EQ(f.core.EventTable[1][fldDescription], "Added elsewhere");
    clock.PassSeconds(15);
    // The next check, 15 s later, does not reload the file it just loaded.
    Tick();
    EXPECT_EQ(f.core.EventTable.size(), 2u) << "its own load is no change";
}

// A file too big for one step is read on over the ticks that follow; the
// table, the list and the status line show this program's events until the
// last step, which refreshes the list once and logs the reload once.
TEST_F(CoreTickTest, ALargeFileIsReloadedAStepAtEachTick) {
    class ShowingParts : public CoreParts {
    public:
        using CoreParts::CoreParts;
        std::vector<std::string> status;
        int refreshes = 0;
        void SetStatusText(const std::string& text) override { status.push_back(text); }
        void RefreshAfterReload(Core&) override { ++refreshes; }
    };
    ShowingParts showing{DueScanServices{dispatcher, windows, files}};
    // With this pace the 40 records below cannot be read in one step.
    showing.SetReloadPace(ReloadPace{100, 1'000'000, 2});
    ticking = &showing;
    f.core.settings.Remote_Update = true;
    f.core.EventTable.Edit(0)[fldDescription] = "Mine";
    ASSERT_TRUE(SaveDataFile(f.core).saved());
    Tick();
    // A header line and 40 records of kFieldCount lines each.
    std::string bytes = "!Tavrix 3!\r\n";
    for (int e = 0; e < 40; ++e)
        for (int i = 0; i < kFieldCount; ++i)
            bytes += (i == fldDescription ? "Theirs " + std::to_string(e) : "") + std::string("\r\n");
    f.folder.Write("events.edf", bytes);
    TickFor(17'250, 250);  // the check, and the look once it has settled
    ASSERT_TRUE(ReloadUnderWay(f.core));
    EXPECT_EQ(showing.status, (std::vector<std::string>{"Data file changed... updating"}));
    int ticks = 0;
    // Steps the reload one tick at a time, capped at 1000 ticks; until it ends, the old table
    // stays as it was and the list is not refreshed.
    for (; ReloadUnderWay(f.core) && ticks < 1000; ++ticks) {
        ASSERT_EQ(f.core.EventTable.size(), 1u);
        EXPECT_EQ(f.core.EventTable[0][fldDescription], "Mine");
        EXPECT_EQ(showing.refreshes, 0);
        clock.Pass(250);
        Tick();
    }
    EXPECT_GT(ticks, 5);
    ASSERT_EQ(f.core.EventTable.gLastEvent(), 39);
    EXPECT_EQ(f.core.EventTable[39][fldDescription], "Theirs 39");
    EXPECT_EQ(showing.refreshes, 1);
    EXPECT_EQ(showing.status,
              (std::vector<std::string>{"Data file changed... updating", "Update complete", ""}));
    EXPECT_EQ(Occurrences(Log(), "Update (reload) data file."), 1u) << Log();
    // Another 20 s bring the next check, which must not treat the loaded file as changed.
    TickFor(20'000, 250);
    EXPECT_EQ(showing.refreshes, 1) << "its own load is no change";
}

// The other program: it opens the file truncated, keeps it empty for
// a while, then writes four events. No start-up question, no blank table, no
// other file name; the whole file comes in at the first check after it.
TEST_F(CoreTickTest, AFileBeingRewrittenIsLoadedOnlyOnceItIsWhole) {
    f.core.settings.Remote_Update = true;
    f.core.EventTable.Edit(0)[fldDescription] = "Mine";
    ASSERT_TRUE(SaveDataFile(f.core).saved());
    Tick();
    // The file is emptied, as another program that opens it truncated would leave it.
    f.folder.Write("events.edf", "");
    // These 45 s include three checks. None asks a question, replaces the table or switches to
    // another file, and no reload is logged.
    TickFor(45'000, 250);
    EXPECT_TRUE(f.prompt.asked.empty()) << f.prompt.asked.front().text;
    ASSERT_EQ(f.core.EventTable.size(), 1u);
    EXPECT_EQ(f.core.EventTable[0][fldDescription], "Mine");
    EXPECT_EQ(f.core.settings.DataFilePath, f.folder.dir());
    EXPECT_EQ(f.core.settings.DataFileName, "events.edf");
    EXPECT_EQ(Log().find("Update (reload) data file."), std::string::npos) << Log();

    std::string bytes = "!Tavrix 3!\r\n";
    for (const char* name : {"One", "Two", "Three", "Four"})
        for (int i = 0; i < kFieldCount; ++i) bytes += (i == fldDescription ? name : "") + std::string("\r\n");
    f.folder.Write("events.edf", bytes);
    // Once the four records are written, the next check and the settle time after it load them.
    TickFor(17'500, 250);
    ASSERT_EQ(f.core.EventTable.gLastEvent(), 3);
    EXPECT_EQ(f.core.EventTable[3][fldDescription], "Four");
    EXPECT_EQ(f.core.settings.DataFileName, "events.edf");
    EXPECT_TRUE(f.prompt.asked.empty());
}

// A writer that holds the file open, quiet for a while: the reload finds
// it held and leaves it, and looks again every few seconds until it is let
// go, not only at the next check. A version found cut short is not read
// again, a later one is.
TEST_F(CoreTickTest, AFileLeftAloneIsLookedAtAgainWithinSeconds) {
    f.core.settings.Remote_Update = true;
    ASSERT_TRUE(SaveDataFile(f.core).saved());
    Tick();
    std::string bytes = "!Tavrix 3!\r\n";
    for (const char* name : {"One", "Two"})
        for (int i = 0; i < kFieldCount; ++i) bytes += (i == fldDescription ? name : "") + std::string("\r\n");
    f.folder.Write("events.edf", bytes);
    int reads = 0;
    // Every read of events.edf fails as if the file were open elsewhere; reads counts the tries.
    f.fs.fail = [&](const std::string& op, const std::string& path) {
        if (op != "ReadAll" || path.find("events.edf") == std::string::npos) return ErrorInfo{};
        ++reads;
        return MakeError(kErrFileAlreadyOpen);
    };
    TickFor(17'500, 250);
    // The reload did try, and the table stayed as it was.
    ASSERT_GT(reads, 0);
    EXPECT_EQ(f.core.EventTable.size(), 1u);
    f.fs.fail = nullptr;
    // Within 4.5 s of the file being let go, before the next 15-second check, it is loaded.
    TickFor(4'500, 250);
    ASSERT_EQ(f.core.EventTable.size(), 2u) << Log();
    EXPECT_EQ(f.core.EventTable[1][fldDescription], "Two");

    // The same file four bytes short, as a cut-off write would leave it; it is not taken over the
    // next 20 s.
    f.folder.Write("events.edf", bytes.substr(0, bytes.size() - 4));
    TickFor(20'000, 250);
    EXPECT_EQ(f.core.EventTable.size(), 2u);
    reads = 0;
    // From here reads of events.edf are only counted, not failed.
    f.fs.fail = [&](const std::string& op, const std::string& path) {
        if (op == "ReadAll" && path.find("events.edf") != std::string::npos) ++reads;
        return ErrorInfo{};
    };
    // Over 10 s the cut-short version is not read again.
    TickFor(10'000, 250);
    EXPECT_EQ(reads, 0) << "the version left alone was read again";
    // substr(12) skips the 12-character header line, so this version holds the two records twice:
    // four events.
    f.folder.Write("events.edf", bytes + bytes.substr(12));
    TickFor(4'500, 250);
    EXPECT_EQ(f.core.EventTable.size(), 4u) << Log();
}

// A writer that rewrites the file in whole records with pauses between
// them: every version on the way reads as whole, and none is taken; the last
// is, once it has stayed the same for two seconds. The log says once that the
// file was being written.
TEST_F(CoreTickTest, AFileWrittenInPartsIsLoadedOnlyOnceItHasSettled) {
    f.core.settings.Remote_Update = true;
    ASSERT_TRUE(SaveDataFile(f.core).saved());
    Tick();
    // Brings the clock near the 15-second check, so the parts are written around it.
    TickFor(14'000, 250);
    std::string bytes = "!Tavrix 3!\r\n";
    // Each part adds one record and is followed by 1.5 s of ticks, less than the two seconds a
    // version must stay the same, so no part is taken.
    for (int part = 1; part <= 10; ++part) {
        for (int i = 0; i < kFieldCount; ++i)
            bytes += (i == fldDescription ? "Part " + std::to_string(part) : std::string()) + "\r\n";
        f.folder.Write("events.edf", bytes);
        TickFor(1'500, 250);
        ASSERT_EQ(f.core.EventTable.size(), 1u) << "a partial file was taken after part " << part;
    }
    // After the last part, 4.5 s let the file settle, and all ten records load.
    TickFor(4'500, 250);
    ASSERT_EQ(f.core.EventTable.size(), 10u);
    EXPECT_EQ(f.core.EventTable[9][fldDescription], "Part 10");
    const std::string log = Log();
    const std::string writing = "was changed by another program but is still being written;";
    const auto first = log.find(writing);
    EXPECT_NE(first, std::string::npos) << log;
    // The "still being written" note appears once across all ten versions.
    EXPECT_EQ(log.find(writing, first + 1), std::string::npos) << "said more than once\n" << log;
}

// The File Change save of a scan found the file changed under it: the scan
// holds the table, so the save waits, and the tick after the scan reloads the
// file and then saves it with this program's stamps.
TEST_F(CoreTickTest, ASaveThatWaitedForTheHeldTableFollowsTheNextReload) {
    // Its own stamp is written below; no scan of the seconds to come runs it.
    f.core.EventTable.Edit(0)[fldEnable] = "OFF";
    ASSERT_TRUE(SaveDataFile(f.core).saved());
    // Save and reload, so the table matches the file before another program appends to it.
    ASSERT_FALSE(LoadDataFile(f.core).failed());
    std::string bytes = f.folder.Read("events.edf");
    for (int i = 0; i < kFieldCount; ++i) bytes += (i == fldDescription ? "Added elsewhere" : "") + std::string("\r\n");
    f.folder.Write("events.edf", bytes);
    {
        // The event is stamped and saved while the scan holds the table; the save is declined, and
        // the file stays as the other program wrote it.
        TableLock scanning(f.core.scheduler.tableLock);
        f.core.EventTable.Stamp(0, [](EventRecord& e) {
            e[fldLastRunTime] = "7:13:05 AM";
            return true;
        });
        RecordRunStamp(f.core, f.core.EventTable[0]);
        EXPECT_EQ(SaveDataFile(f.core).outcome, SaveOutcome::Declined);
    }
    EXPECT_EQ(f.folder.Read("events.edf"), bytes);
    // The first tick sees the change but does not take it yet.
    Tick();
    EXPECT_EQ(f.core.EventTable.gLastEvent(), 0) << "taken at the first look, before it could settle";
    clock.Pass(2'250);
    // 2.25 s later the reload runs and keeps this program's stamp on event 0. The waiting save
    // then writes a file with both the other program's event and the stamp.
    Tick();
    ASSERT_EQ(f.core.EventTable.gLastEvent(), 1);
    EXPECT_EQ(f.core.EventTable[0][fldLastRunTime], "7:13:05 AM");
    const std::string saved = f.folder.Read("events.edf");
    EXPECT_NE(saved.find("Added elsewhere\r\n"), std::string::npos);
    EXPECT_NE(saved.find("7:13:05 AM\r\n"), std::string::npos);
    // The waiting save is cleared once carried out.
    EXPECT_FALSE(f.core.dataFile.gSaveAfterReload);
}

// The same save of the user's edits, and the reload that follows asks: kept
// over the file, the edits are saved as the user asked, with the question a
// save asks before it replaces another program's version; cancelled there,
// the file stays theirs and the edits stay. Either way the save is no longer waiting.
class WaitingSaveTest : public CoreTickTest, public ::testing::WithParamInterface<PromptAnswer> {};

TEST_P(WaitingSaveTest, GoesOnWhenTheUserKeepsTheEdits) {
    // Runs once with Yes and once with Cancel as the answer to the save's own question.
    const PromptAnswer overTheirs = GetParam();
    {
        f.core.EventTable.Edit(0)[fldEnable] = "OFF";
        ASSERT_TRUE(SaveDataFile(f.core).saved());
        ASSERT_FALSE(LoadDataFile(f.core).failed());
        std::string theirs = f.folder.Read("events.edf");
        for (int i = 0; i < kFieldCount; ++i) theirs += (i == fldDescription ? "Added elsewhere" : "") + std::string("\r\n");
        f.folder.Write("events.edf", theirs);
        f.core.EventTable.Edit(0)[fldDescription] = "Edited here";
        {
            TableLock held(f.core.scheduler.tableLock);
            EXPECT_EQ(SaveDataFile(f.core).outcome, SaveOutcome::Declined);
        }
        // A save declined over the held table waits for the next reload.
        ASSERT_TRUE(f.core.dataFile.gSaveAfterReload);
        f.prompt.asked.clear();
        // The reload asks first, and No keeps the edits; the waiting save then asks before
        // replacing the other program's version.
        f.prompt.answers = {PromptAnswer::No, overTheirs};  // keep the edits; then the save's own question
        Tick();
        clock.Pass(2'250);
        Tick();
        ASSERT_EQ(f.prompt.asked.size(), 2u) << "the waiting save asked nothing after the edits were kept";
        EXPECT_EQ(f.core.EventTable[0][fldDescription], "Edited here");
        const std::string file = f.folder.Read("events.edf");
        // Yes writes the edits over their version; Cancel leaves their file byte for byte as they
        // wrote it.
        if (overTheirs == PromptAnswer::Yes) {
            EXPECT_NE(file.find("Edited here\r\n"), std::string::npos) << "the save the user asked for was dropped";
            EXPECT_EQ(file.find("Added elsewhere\r\n"), std::string::npos);
        } else {
            EXPECT_EQ(file, theirs);
        }
        EXPECT_FALSE(f.core.dataFile.gSaveAfterReload);
    }
}
// Both answers run the same test body.
INSTANTIATE_TEST_SUITE_P(SavedOverTheirsOrNot, WaitingSaveTest, ::testing::Values(PromptAnswer::Yes, PromptAnswer::Cancel));

TEST_F(SchedulerTickTest, ExitAfterDelayWaitsThenSavesOnceAndEnds) {
    f.core.settings.DataFilePath = f.folder.dir();
    f.core.settings.DataFileName = "events.edf";
    f.core.EventTable.Replace({NewEventRecord()});
    // With a three-second delay, the monotonic ticks must move at least 3000 ms before the end
    // callback runs.
    f.core.startup.gExitDelay = 3;
    int ends = 0;
    const std::uint64_t start = f.clock.ticks;
    ExitAfterDelay(f.core, [&] { ++ends; });
    EXPECT_GE(f.clock.ticks - start, 3000u);
    EXPECT_EQ(ends, 1);
    EXPECT_TRUE(f.core.startup.gSavedAtExit);
    // Ending writes the data file and marlek.ini into the fixture folder.
    EXPECT_TRUE(f.folder.Exists("events.edf"));
    EXPECT_TRUE(f.folder.Exists("marlek.ini"));

    test::CoreFixture saved;
    // A core that has already saved at exit still ends, but writes neither file.
    saved.core.startup.gSavedAtExit = true;
    saved.core.settings.DataFilePath = saved.folder.dir();
    saved.core.settings.DataFileName = "events.edf";
    ExitAfterDelay(saved.core, [&] { ++ends; });
    EXPECT_EQ(ends, 2);
    EXPECT_FALSE(saved.folder.Exists("events.edf"));
    EXPECT_FALSE(saved.folder.Exists("marlek.ini"));
}

}  // namespace
}  // namespace tavrix
