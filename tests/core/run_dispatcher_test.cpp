/*
 * Exercises the event run dispatcher through fakes that record what it does. A fake engine
 * snapshots the scheduler state at each routine call and can run a hook partway through the call,
 * which lets a test start another run from inside one. A fake question answers from a queue, and a
 * counting notifier captures each notice before passing it on. The fixture builds a core on a fake
 * clock set to a Tuesday morning, appends events with matching display rows, and measures waits in
 * clock ticks. Tests cover scheduled runs, excluded dates, the ask-before-run question, Run Now,
 * runs nested inside another run's pump, the start-up list and the engine's default routines, with
 * separate cases for runner mode.
 */
#include "core/run_dispatcher.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/data_file.h"
#include "core/event_fields.h"
#include "core/missed_events.h"
#include "core/scheduler_fakes.h"
#include "core/run_stamp_record.h"
#include "core/test_support.h"

namespace tavrix {
namespace {

using test::CoreFixture;
using test::CountingPump;
using test::SchedulerClock;

// What one engine routine saw when the dispatcher called it.
struct EngineCall {
    std::string routine;
    int runIndex;
    std::string runTrigger;
    int alarmIndex;
    bool modal;
    // Value of mRunInProgress.runs() when the routine was called, so a run started inside another
    // run shows 2 here.
    int runsInProgress;
    // The defaulted comparison lets a test compare a whole list of calls against the expected list
    // in one check.
    bool operator==(const EngineCall&) const = default;
};

class FakeEngine : public EventEngine {
public:
    std::vector<EngineCall> calls;
    std::function<void(Core&)> during;  // what the routine does while it runs

    void DoEvent(Core& c) override { Record(c, "DoEvent", false); }
    void ShowAlarm(Core& c, bool modal) override { Record(c, "ShowAlarm", modal); }
    void DoTask(Core& c) override { Record(c, "DoTask", false); }
    void DoMacro(Core& c) override { Record(c, "DoMacro", false); }
    void DoBackup(Core& c) override { Record(c, "DoBackup", false); }

    std::vector<std::string> Routines() const {
        std::vector<std::string> out;
        for (const auto& c : calls) out.push_back(c.routine);
        return out;
    }

private:
    // Reads the scheduler state before anything else happens, so each entry shows exactly what the
    // dispatcher had set up when it entered the routine.
    void Record(Core& c, const char* routine, bool modal) {
        const SchedulerState& st = c.scheduler;
        calls.push_back(EngineCall{routine, st.gRunIndex, st.gRunTrigger, c.gAlarmIndex, modal,
                                   st.mRunInProgress.runs()});
        // The hook runs after the call is recorded. A nested run it starts therefore appears after
        // the outer call, and calls stay in start order.
        if (during) during(c);
    }
};

class FakeAsk : public AskBeforeRun {
public:
    std::vector<RunQuestion> asked;
    std::vector<int> runIndexWhenAsked;
    std::vector<RunAnswer> answers;  // taken in order; No by the user when empty

    RunAnswer Ask(Core& c, const RunQuestion& q) override {
        asked.push_back(q);
        runIndexWhenAsked.push_back(c.scheduler.gRunIndex);
        // An empty queue gives a plain No that did not come from a time-out.
        if (answers.empty()) return RunAnswer{false, false};
        const RunAnswer a = answers.front();
        // Removing the front makes the answers a first-in, first-out queue, one per question.
        answers.erase(answers.begin());
        return a;
    }
};

class CountingNotifier : public Notifier {
public:
    struct Sent {
        std::string subject, body;
    };
    std::vector<Sent> sent;
    void SendNotification(Core& c, std::string& method) override {
        // Subject and body are read from c.notice at send time, so they hold what the dispatcher
        // composed just before the send.
        sent.push_back(Sent{c.notice.gNotifySubject, c.notice.gNotifyBody});
        // Forwards to the base notifier, so only observation is added and sending behaves as
        // normal.
        Notifier::SendNotification(c, method);
    }
};

// Builds a minimal enabled record of the given kind. fldAsk is "F" so no question is asked unless
// a test sets "T".
EventRecord Event(const std::string& type, const std::string& name) {
    EventRecord e{};
    e[fldDescription] = name;
    e[fldType] = type;
    e[fldEnable] = "ON";
    e[fldLogFlags] = "20000000";
    e[fldAsk] = "F";
    return e;
}

// A program event due by a weekly schedule at hh:mm:ss.
EventRecord WeeklyEvent(const std::string& name, const std::string& dayCode, const char* h, const char* m,
                        const char* sec) {
    EventRecord e = Event("Event", name);
    e[fldScheduleType] = "Weekly";
    e[fldDaySpec] = dayCode + "*-0001001";
    e[fldHour] = h;
    e[fldMinute] = m;
    e[fldSecond] = sec;
    return e;
}

class RunDispatcherTest : public ::testing::Test {
protected:
    // Main-program mode is the default; the runner fixture passes WexloMode instead.
    explicit RunDispatcherTest(const ProgramMode& mode = MarlekMode()) : f(mode), clock(f.clock), pump(clock) {
        clock.Start(2026, 12, 15, 7, 13, 5);  // a Tuesday
        // Installs the counting pump, so every wait and message pump inside the dispatcher goes
        // through the fake and its onPump hook.
        f.core.svc.pump = &pump;
        f.core.settings.KeepLog = -1;
    }

    int Add(const EventRecord& e) {
        test::Reshape(f.core, [&](EventList& t) { t.push_back(e); });
        // Each row maps to the index of the event just appended. While a test adds every event
        // through Add, row n shows event n, which Run Now tests rely on.
        f.core.RowMap.push_back(RowMapEntry{f.core.EventTable.gLastEvent(), ""});
        return f.core.EventTable.gLastEvent();
    }
    EventRecord& At(int i) { return *f.core.EventTable.Edit(std::size_t(i)); }
    std::string Log() { return f.folder.Read("marlek.log"); }
    void NotifyOn() {
        f.core.settings.NotifyMode = "TEXT";
        f.core.settings.NotifyFlags = "1000";
    }
    // A scheduled run as the due scan hands it over.
    void Scheduled(int i, const std::string& trigger = "Weekly") {
        f.core.scheduler.gRunIndex = i;
        // In runner mode gRunTrigger is left alone and an empty trigger is passed; runner tests
        // expect no trigger to be recorded.
        if (!f.core.mode.isRunner) f.core.scheduler.gRunTrigger = trigger;
        dispatcher.Run(f.core, i, f.core.mode.isRunner ? "" : trigger, f.core.svc.clock->Now());
    }
    // Measures elapsed fake-clock ticks, which the tests read as milliseconds. Waits are therefore
    // checked exactly without real sleeping.
    std::uint64_t TimeOf(const std::function<void()>& what) {
        const std::uint64_t start = f.clock.ticks;
        what();
        return f.clock.ticks - start;
    }

    CoreFixture f;
    SchedulerClock clock;
    CountingPump pump;
    FakeEngine engine;
    FakeAsk ask;
    CountingNotifier notifier;
    // Declared last so the engine, question and notifier it holds references to are already
    // constructed when it is built.
    EventRunDispatcher dispatcher{engine, ask, notifier};
};

class RunnerDispatcherTest : public RunDispatcherTest {
protected:
    RunnerDispatcherTest() : RunDispatcherTest(WexloMode()) {}
};

// ---- The scheduled run -------------------------------------------------------

TEST_F(RunDispatcherTest, ScheduledRunStampsNotifiesRunsThenWaitsWhileMarkedAsRunning) {
    NotifyOn();
    Add(Event("Event", "First"));
    const int i = Add(Event("Event", "Backup the mail"));
    // Starting from 0 makes the hook's check meaningful: it proves the dispatcher sets
    // mRunningIndex to the run's event before it enters the engine.
    f.core.scheduler.mRunningIndex = 0;
    bool stampedBeforeRun = false, notifiedBeforeRun = false;
    // Runs inside DoEvent, so it proves the stamp and the notice both come before the routine.
    // Index 1 is i, the second event added.
    engine.during = [&](Core& c) {
        stampedBeforeRun = c.EventTable[1][fldLastRunDate] == "12-15-2026";
        notifiedBeforeRun = notifier.sent.size() == 1;
        EXPECT_EQ(c.scheduler.mRunningIndex, i);
    };
    const auto waited = TimeOf([&] { Scheduled(i, "Weekly - Repeat"); });

    EXPECT_EQ(engine.calls, (std::vector<EngineCall>{{"DoEvent", i, "Weekly - Repeat", 0, false, 1}}));
    EXPECT_TRUE(stampedBeforeRun);
    EXPECT_TRUE(notifiedBeforeRun);
    EXPECT_EQ(At(i)[fldLastRunDate], "12-15-2026");
    EXPECT_EQ(At(i)[fldLastRunTime], "7:13:05 AM");
    ASSERT_EQ(notifier.sent.size(), 1u);
    EXPECT_EQ(notifier.sent[0].subject, "QV Notify: Running Event");
    EXPECT_EQ(notifier.sent[0].body,
              "12/15/2026 at 7:13:05 AM: Running  Event - Backup the mail (from Weekly - Repeat)");
    // The dispatcher still waits after the routine returns: 750 ticks here, the gap named in the
    // message.
    EXPECT_EQ(waited, 750u) << "(1000 - CheckFreq) ms after the run";
    EXPECT_FALSE(f.core.scheduler.mRunInProgress);
    // The running index is not reset at the end of the run; only the in-progress mark is cleared.
    EXPECT_EQ(f.core.scheduler.mRunningIndex, i) << "keeps the last dispatched event";
    EXPECT_TRUE(ask.asked.empty());
}

// Shows that the main program matches kinds regardless of case ("alarm", "MULTI") and sends Inet
// to DoTask. An unknown or empty kind reaches no routine but is still stamped and notified.
TEST_F(RunDispatcherTest, EachKindGoesToItsRoutineAndAnUnknownKindIsStampedAndNotifiedOnly) {
    NotifyOn();
    struct Case {
        const char* type;
        std::vector<std::string> routines;
    } cases[] = {
        {"Event", {"DoEvent"}},   {"alarm", {"ShowAlarm"}}, {"Task", {"DoTask"}}, {"MULTI", {"DoMacro"}},
        {"Backup", {"DoBackup"}}, {"Inet", {"DoTask"}},     {"Mystery", {}},      {"", {}},
    };
    for (const Case& c : cases) {
        engine.calls.clear();
        notifier.sent.clear();
        // The spacer gives each tested event a nonzero index, so alarmIndex == i cannot pass just
        // because of a default 0.
        Add(Event("Event", "spacer"));
        const int i = Add(Event(c.type, "the one"));
        Scheduled(i);
        EXPECT_EQ(engine.Routines(), c.routines) << c.type;
        EXPECT_EQ(At(i)[fldLastRunDate], "12-15-2026") << c.type;
        EXPECT_EQ(notifier.sent.size(), 1u) << c.type;
        if (!engine.calls.empty() && engine.calls[0].routine == "ShowAlarm") {
            EXPECT_EQ(engine.calls[0].alarmIndex, i);
            EXPECT_FALSE(engine.calls[0].modal) << "a due alarm does not hold up the scheduler";
        }
    }
}

// In the runner "event" in lower case reaches no routine, although it is still stamped and
// notified (two notices in total). The body of the exact match carries no "(from ...)" part.
TEST_F(RunnerDispatcherTest, RunnerComparesKindsExactlyAndLeavesTheTriggerOutOfTheNotice) {
    NotifyOn();
    const int lower = Add(Event("event", "lower"));
    const int exact = Add(Event("Backup", "Nightly"));
    Scheduled(lower);
    EXPECT_TRUE(engine.calls.empty()) << "\"event\" is no kind in the runner";
    Scheduled(exact);
    EXPECT_EQ(engine.Routines(), std::vector<std::string>{"DoBackup"});
    ASSERT_EQ(notifier.sent.size(), 2u);
    EXPECT_EQ(notifier.sent[1].body, "12/15/2026 at 7:13:05 AM: Running  Backup - Nightly");
}

// The cases show a notice needs a non-empty NotifyMode and a flag string starting with "1". The
// run itself happens either way.
TEST_F(RunDispatcherTest, NotificationOnlyWithAModeAndTheRunFlag) {
    struct Case {
        const char* mode;
        const char* flags;
        bool sent;
    } cases[] = {{"TEXT", "1000", true}, {"", "1111", false}, {"TEXT", "0111", false}, {"HTML", "1", true}};
    const int i = Add(Event("Event", "x"));
    for (const Case& c : cases) {
        notifier.sent.clear();
        f.core.settings.NotifyMode = c.mode;
        f.core.settings.NotifyFlags = c.flags;
        Scheduled(i);
        EXPECT_EQ(notifier.sent.size(), c.sent ? 1u : 0u) << c.mode << " " << c.flags;
        EXPECT_EQ(engine.calls.back().runIndex, i);
    }
}

TEST_F(RunDispatcherTest, ANotifierThatMovesTheRunIndexDoesNotMoveTheRun) {
    NotifyOn();
    Add(Event("Event", "other"));
    const int i = Add(Event("Event", "mine"));
    // Resets gRunIndex after sending, like a notifier that pumps messages and lets a scan run.
    struct Moving : CountingNotifier {
        void SendNotification(Core& c, std::string& m) override {
            CountingNotifier::SendNotification(c, m);
            c.scheduler.gRunIndex = 0;
        }
    } moving;
    EventRunDispatcher d{engine, ask, moving};
    d.RunEvent(f.core, i);
    ASSERT_EQ(engine.calls.size(), 1u);
    // The engine still sees i, so the dispatcher keeps the event it was given and does not re-read
    // gRunIndex after notifying.
    EXPECT_EQ(engine.calls[0].runIndex, i);
}

// ---- Excluded dates ----------------------------------------------------------

TEST_F(RunDispatcherTest, AnExcludedDateCancelsTheRunLogsItAndStillWaits) {
    NotifyOn();
    // From these cases: each excluded entry must end with "+", and a final entry without one is
    // ignored. Matching ignores case and surrounding spaces. Numeric dates are read month first, a
    // weekday and an abbreviated month are optional, and the year must match.
    struct Case {
        const char* exclusions;
        bool excluded;
    } cases[] = {
        {"Tuesday, December 15, 2026+", true},
        {"tuesday, DECEMBER 15, 2026+", true},
        {"Monday, December 14, 2026+Tuesday, December 15, 2026+Friday, January 1, 2027+", true},
        {"Tuesday, December 15, 2026", false},  // no "+": no date at all
        {"Monday, December 14, 2026+Tuesday, December 15, 2026", false},
        {"Wednesday, December 16, 2026+", false},
        {"Tuesday, December 15, 2025+", false},
        {"12/15/2026+", true},
        {"12/15/26+", true},
        {"15/12/2026+", false},
        {"December 15, 2026+", true},
        {"Dec 15, 2026+", true},
        {"15 December 2026+", true},
        {"  Tuesday, December 15, 2026 +", true},
        {"not a date+", false},
        {"Ju 15, 2026+", false},
        {"+", false},
    };
    int k = 0;
    for (const Case& c : cases) {
        engine.calls.clear();
        notifier.sent.clear();
        EventRecord e = Event("Event", "Case " + std::to_string(k++));
        e[fldDateExclusions] = c.exclusions;
        const int i = Add(e);
        const auto waited = TimeOf([&] { Scheduled(i); });
        EXPECT_EQ(engine.calls.empty(), c.excluded) << c.exclusions;
        EXPECT_EQ(At(i)[fldLastRunDate].empty(), c.excluded) << c.exclusions;
        EXPECT_EQ(notifier.sent.empty(), c.excluded) << c.exclusions;
        // A cancelled run still takes the same post-run wait as a real one.
        EXPECT_EQ(waited, 750u) << c.exclusions;
        EXPECT_EQ(Log().find(e[fldDescription] + " cancelled.") != std::string::npos, c.excluded) << c.exclusions;
        EXPECT_FALSE(f.core.scheduler.mRunInProgress);
    }
    // Main-program format of the cancellation line: date, "at", zero-padded 24-hour time, " - , ",
    // then the description.
    EXPECT_NE(Log().find("12/15/2026 at 07:13:05 - , Case 0 cancelled.  Today is an excluded date\r\n"),
              std::string::npos)
        << Log();
}

TEST_F(RunDispatcherTest, TheExcludedDateLineFollowsTheEventsLogLevel) {
    EventRecord e = Event("Event", "Quiet");
    e[fldDateExclusions] = "Tuesday, December 15, 2026+";
    e[fldLogFlags] = "10000000";
    // With these log flags the cancellation line, which is information level, is not written.
    Scheduled(Add(e));
    EXPECT_TRUE(engine.calls.empty());
    EXPECT_EQ(Log().find("Quiet"), std::string::npos) << "an information line needs the Full level";
}

TEST_F(RunnerDispatcherTest, RunnerWritesTheExcludedDateLineWithItsOwnDateAndTime) {
    EventRecord e = Event("Event", "Nightly");
    e[fldDateExclusions] = "Tuesday, December 15, 2026+";
    Scheduled(Add(e));
    EXPECT_TRUE(engine.calls.empty());
    // Runner format: "[ZR]" prefix and a comma after the time instead of " - , ".
    EXPECT_NE(Log().find("[ZR] 12/15/2026 at 07:13:05, Nightly cancelled.  Today is an excluded date\r\n"),
              std::string::npos)
        << Log();
}

// "Nightly" runs every day at 23:59:58 but not on Friday, December 24, 2027.
// A scan that comes late (a long run or an open dialog held it) finds the slot
// it missed and hands it over with its own date and time; the exclusion is
// the slot's day's, on whichever side of midnight the run comes.
class ScannedRunTest : public RunDispatcherTest, public ::testing::WithParamInterface<bool> {
protected:
    // The parameter picks the mode: false for the main program, true for the runner.
    ScannedRunTest() : RunDispatcherTest(GetParam() ? WexloMode() : MarlekMode()) {}
    int AddNightly() {
        EventRecord e = WeeklyEvent("Nightly", "1111111", "23", "59", "58");
        e[fldDateExclusions] = "Friday, December 24, 2027+";
        return Add(e);
    }
    // Three events due a second apart, found by one scan that comes late
    // (a long run held it), and run one after another.
    void RunALateBatchOfThree() {
        // Puts the data file in the test folder, so its stamp record "events.edf.runs" is written
        // there too.
        f.core.settings.DataFilePath = f.folder.dir();
        f.core.settings.DataFileName = "events.edf";
        // Starts five seconds before the first of the three slots at 07:13:05, :06 and :07.
        clock.Start(2026, 12, 15, 7, 13, 0);  // a Tuesday
        for (const char* sec : {"05", "06", "07"})
            Add(WeeklyEvent(std::string("At ") + sec, "0010000", "07", "13", sec));
        // The first scan at 07:13:00 finds nothing due. Eight seconds later, at 07:13:08, one scan
        // finds all three slots overdue and runs them in turn.
        CheckDueEvents(f.core, services);
        clock.PassSeconds(8);
        CheckDueEvents(f.core, services);
        ASSERT_EQ(engine.calls.size(), 3u);
    }
    test::FakeWindows windows;
    test::FakeFiles files;
    DueScanServices services{dispatcher, windows, files};
};

TEST_P(ScannedRunTest, AnExcludedDateIsJudgedByTheSlotsOwnDay) {
    struct Case {
        int slotDay;     // of December 2027; the slot is at 23:59:58
        int lateBy;      // seconds between the slot and the scan that finds it
        bool runs;
    };
    const Case cases[] = {
        {23, 0, true},  {23, 1, true},  {23, 8, true},      // the 24th begins meanwhile
        {24, 0, false}, {24, 1, false}, {24, 8, false},     // run on the 25th, for the 24th
        {22, 8, true},  {25, 300, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("slot of December " + std::to_string(c.slotDay) + ", late by " + std::to_string(c.lateBy));
        f.core.EventTable.Replace({});
        engine.calls.clear();
        // Clears the scan's memory so the previous case's slot cannot affect this one.
        f.core.scheduler.due = DueScanMemory{};
        const int i = AddNightly();
        // One second before the 23:59:58 slot. PassSeconds(1 + lateBy) then puts the second scan
        // lateBy seconds after the slot. Example: slot on the 23rd, lateBy 8, gives a scan at
        // 00:00:06 on the 24th, which still runs.
        clock.Start(2027, 12, c.slotDay, 23, 59, 57);
        CheckDueEvents(f.core, services);
        clock.PassSeconds(1 + c.lateBy);
        CheckDueEvents(f.core, services);

        EXPECT_EQ(engine.calls.size(), c.runs ? 1u : 0u);
        EXPECT_EQ(!At(i)[fldLastRunDate].empty(), c.runs);
        if (!c.runs && f.core.mode.isRunner) {
            // The runner's line carries the slot's date and time (the 24th at 23:59:58), not the
            // moment of the scan.
            EXPECT_NE(Log().find("[ZR] 12/24/2027 at 23:59:58, Nightly cancelled.  Today is an excluded date\r\n"),
                      std::string::npos)
                << Log();
        }
    }
}

// The missed check reruns a slot it found unrun; the slot's day decides, not
// the day of the check.
TEST_P(ScannedRunTest, AMissedSlotOfAnExcludedDayIsNotRunTheDayAfter) {
    const int i = AddNightly();
    // Restricted to Fridays, so the only slot between the last run and the check is Friday the
    // 24th, an excluded date.
    At(i)[fldDaySpec] = "0000010*-0001001";  // Fridays only
    // The last run is Friday the 17th, so the slot of the 24th counts as unrun.
    At(i)[fldLastRunDate] = "12-17-2027";
    At(i)[fldLastRunTime] = "11:59:58 PM";
    // A copy with no exclusion shows that the same missed slot does run for an event whose
    // exclusions leave the 24th free.
    EventRecord other = At(i);
    other[fldDescription] = "Weekly report";
    other[fldDateExclusions] = "";
    const int j = Add(other);
    f.core.settings.RerunOpt = 2;
    // Checked just after midnight on the 25th, a day that is not excluded. Only the slot's own day
    // can stop the rerun.
    clock.Start(2027, 12, 25, 0, 0, 30);
    MissedCheckServices missed{dispatcher, notifier};
    CheckMissedEvents(f.core, missed);

    // The missed-run line is still logged for Nightly, although only j reaches the engine.
    EXPECT_NE(Log().find("Running missed event - Event Nightly wasn't run on the expected date"), std::string::npos)
        << Log();
    ASSERT_EQ(engine.calls.size(), 1u) << Log();
    EXPECT_EQ(engine.calls[0].runIndex, j) << "only the slot of a day without exclusion runs";
}

// Either program may be ended from outside at any moment, and a stamp that
// never reached the disk makes its next start's missed check run that slot
// again. Each run of a caught-up batch acts with its own stamp and those of the
// runs before it on the record beside the data file; the data file itself is
// not written for a run (at many events that is megabytes each time).
TEST_P(ScannedRunTest, EachStampIsOnTheRecordBeforeItsRunActs) {
    int dataFileWrites = 0;
    // Used only to watch calls: it counts atomic writes of the data file and returns an empty
    // ErrorInfo, so nothing fails.
    f.fs.fail = [&](const std::string& op, const std::string& path) {
        if (op == "WriteAtomically" && path.find("events.edf") != std::string::npos) ++dataFileWrites;
        return ErrorInfo{};
    };
    std::vector<std::string> stampedOnDisk;  // at each run: "x" per event stamped on disk, "-" per other
    engine.during = [&](Core& c) {
        std::string bytes;
        // Read from disk inside each run, so the marks show what a program ended right then would
        // find on its next start.
        c.svc.fs->ReadAll(f.folder.Path("events.edf.runs"), bytes);
        std::vector<EventRecord> table = c.EventTable;
        // Clears the stamps held in memory, so only stamps read back from the record file count.
        for (EventRecord& e : table) e[fldLastRunDate] = "";
        ApplyStampLines(table, ParseStampRecord(bytes));
        std::string marks;
        for (const EventRecord& e : table) marks += e[fldLastRunDate].empty() ? '-' : 'x';
        stampedOnDisk.push_back(marks);
    };
    ASSERT_NO_FATAL_FAILURE(RunALateBatchOfThree());
    // Each run sees its own stamp and those of the runs before it already on the record: one, then
    // two, then three.
    EXPECT_EQ(stampedOnDisk, (std::vector<std::string>{"x--", "xx-", "xxx"}));
    EXPECT_EQ(dataFileWrites, 0);
}

// A disk that refuses the record's line says so once, not at each run; the
// stamps stay in memory for the next save.
TEST_P(ScannedRunTest, ARecordThatCannotBeWrittenIsReportedOnce) {
    f.fs.fail = [&](const std::string& op, const std::string& path) {
        // Only appends to the ".runs" record fail, and they fail as disk full; every other file
        // operation succeeds.
        return op == "Append" && path.find(".runs") != std::string::npos ? MakeError(kErrDiskFull) : ErrorInfo{};
    };
    ASSERT_NO_FATAL_FAILURE(RunALateBatchOfThree());
    const std::string log = Log();
    std::size_t errors = 0;
    // Counts every occurrence of the error's location text in the log, stepping past each match.
    for (auto at = log.find("In Sub RecordRunStamp"); at != std::string::npos; at = log.find("In Sub RecordRunStamp", at + 1))
        ++errors;
    EXPECT_EQ(errors, 1u) << log;
    // The stamps are kept in memory, flagged as not yet in the data file.
    EXPECT_TRUE(StampsNotInDataFile(f.core));
}

// Runs every ScannedRunTest case once for the main program and once for the runner.
INSTANTIATE_TEST_SUITE_P(MainProgramAndRunner, ScannedRunTest, ::testing::Bool());

// ---- The question -------------------------------------------------------------

TEST_F(RunDispatcherTest, TheQuestionDecidesTheRunAndLeavesItsLinesInTheLog) {
    struct Case {
        const char* what;
        RunAnswer answer;
        bool runs;
        std::vector<std::string> lines;  // after the header, before "Ask to run"
    } cases[] = {
        {"yes", {true, false}, true, {}},
        {"no", {false, false}, false, {"User cancelled Ask me at 7:13:05 AM", ""}},
        {"time-out answering yes", {true, true}, true, {}},
        {"time-out answering no",
         {false, true},
         false,
         {"Tavrix cancelled Ask me at 7:13:05 AM", "Ask before run option set to answer no ", ""}},
    };
    for (const Case& c : cases) {
        // Empties the log so the prefix comparison below starts at this case's first line.
        f.folder.Write("marlek.log", "");
        // Restarts the clock, because the previous case's wait moved it forward and the expected
        // lines use 7:13:05.
        clock.Start(2026, 12, 15, 7, 13, 5);
        engine.calls.clear();
        EventRecord e = Event("Event", "Ask me");
        e[fldAsk] = "T";
        // With these values the question times out after 10 seconds and a time-out answers no, as
        // the timeout table below also shows.
        e[fldAskTime] = "1";
        e[fldAskChoice] = "1";
        const int i = Add(e);
        ask.answers = {c.answer};
        // Preset to the opposite of the expected result, so the check below proves the dispatcher
        // writes mRunApproved in every case.
        f.core.scheduler.mRunApproved = !c.runs;
        Scheduled(i);

        ASSERT_EQ(ask.asked.size(), 1u) << c.what;
        EXPECT_EQ(ask.runIndexWhenAsked.back(), i);
        EXPECT_EQ(ask.asked.back().eventIndex, i);
        EXPECT_EQ(ask.asked.back().timeoutSeconds, 10);
        EXPECT_FALSE(ask.asked.back().timeoutAnswersYes);
        EXPECT_EQ(f.core.scheduler.mRunApproved, c.runs) << c.what;
        EXPECT_EQ(engine.calls.size(), c.runs ? 1u : 0u) << c.what;
        EXPECT_EQ(At(i)[fldLastRunDate].empty(), !c.runs) << c.what;

        std::string expected;
        if (!c.lines.empty()) {
            expected = "12/15/2026 at 07:13:05 - [Ask before run]\r\n";
            for (const auto& line : c.lines) expected += line + "\r\n";
        }
        // The main program logs the result as -1 for a run and 0 for no run. A yes answer, timed
        // out or not, adds no lines before this one.
        expected += "Ask to run event #" + std::to_string(i) + ".  Result=" + (c.runs ? "-1" : "0") + "\r\n";
        EXPECT_EQ(Log().substr(0, expected.size()), expected) << c.what;
        ask.asked.clear();
        ask.runIndexWhenAsked.clear();
    }
}

TEST_F(RunDispatcherTest, WhoIsAskedDependsOnTheAskFlagAndTheKind) {
    struct Case {
        const char* ask;
        const char* type;
        bool asked;
    } cases[] = {{"T", "Event", true}, {"t", "Event", true},  {"T", "Alarm", false}, {"T", "alarm", false},
                 {"F", "Event", false}, {"", "Task", false}, {"True", "Event", false}};
    for (const Case& c : cases) {
        ask.asked.clear();
        EventRecord e = Event(c.type, "q");
        e[fldAsk] = c.ask;
        Add(e);
        ask.answers = {RunAnswer{true, false}};
        // Returns true in every case here: either the question is answered yes or no question is
        // asked.
        EXPECT_TRUE(dispatcher.ConfirmRunEvent(f.core, f.core.EventTable.gLastEvent()));
        EXPECT_EQ(ask.asked.size(), c.asked ? 1u : 0u) << c.ask << " " << c.type;
        // Drops an unused answer so it cannot carry over to the next case.
        ask.answers.clear();
    }
}

TEST_F(RunnerDispatcherTest, RunnerAsksOnlyForAnExactTAndLogsTheAnswerAsTrueOrFalse) {
    EventRecord e = Event("Event", "Service job");
    e[fldAsk] = "t";
    const int lower = Add(e);
    e[fldAsk] = "T";
    const int exact = Add(e);
    // The runner matches only an exact "T", so "t" approves the run without asking.
    EXPECT_TRUE(dispatcher.ConfirmRunEvent(f.core, lower));
    EXPECT_TRUE(ask.asked.empty());
    ask.answers = {RunAnswer{false, false}};
    EXPECT_FALSE(dispatcher.ConfirmRunEvent(f.core, exact));
    ASSERT_EQ(ask.asked.size(), 1u);
    EXPECT_EQ(ask.asked[0].caption, "Brastel Service");
    EXPECT_EQ(ask.asked[0].text.substr(0, 36), "Brastel Service is scheduled to run ");
    // The runner logs the answer as False or True; #1 is the index of the exact event.
    EXPECT_NE(Log().find("[ZR] Ask to run event #1.  Result=False\r\n"), std::string::npos) << Log();
    ask.answers = {RunAnswer{true, false}};
    EXPECT_TRUE(dispatcher.ConfirmRunEvent(f.core, exact));
    EXPECT_NE(Log().find("[ZR] Ask to run event #1.  Result=True\r\n"), std::string::npos) << Log();
}

TEST_F(RunDispatcherTest, TheQuestionNamesWhatTheEventWillDo) {
    Add(Event("Event", "Start mail"));
    EventRecord delayStep = Event("Event", "never shown");
    // The second event's description appears in the expected step list below, so it must sit at
    // index 1.
    Add(delayStep);
    struct Case {
        const char* what;
        EventRecord event;
        std::vector<std::string> kindLines;
    };
    // fldSpare marks "no second field", so one helper sets either one or two fields.
    auto with = [](EventRecord e, Field a, const char* va, Field b = fldSpare, const char* vb = "") {
        e[a] = va;
        if (b != fldSpare) e[b] = vb;
        return e;
    };
    const std::string steps = std::string("<ML>0\xA4" "D05S\xA4" "\xA4" "1\xA4" "77\xA4" "junk\xA4" "0");
    std::vector<Case> cases = {
        {"program", with(Event("Event", "Mail"), fldProgram, "mail.exe", fldCmdLine, "/x"), {"Progr : mail.exe"}},
        {"document", with(Event("Event", "Doc"), fldCmdLine, "c:\\a b.txt"), {"Command : c:\\a b.txt"}},
        {"nothing to start", Event("Event", "Empty"), {}},
        {"exit", with(Event("Task", "Bye"), fldTask, "ExitWin", fldTaskMode, "Shut Down Windows"),
         {"Function : Shut Down Windows"}},
        {"applet", with(Event("Task", "Clock"), fldTask, "RunCPLA", fldTaskMode, "Date/Time Properties"),
         {"Runs: Date/Time Properties"}},
        {"keys", with(Event("Task", "Type"), fldTask, "SendKey", fldTaskWindow, "Untitled - Notepad"),
         {"Send Keys to: Untitled - Notepad"}},
        {"steps", with(Event("Multi", "Morning"), fldKeystrokes, steps.c_str()),
         {"runs : ", "     Start mail", "     never shown"}},
        {"no step list", with(Event("Multi", "Bare"), fldKeystrokes, "0\xA4"), {"runs : "}},
        {"backup", Event("Backup", "Save"), {}},
        {"internet", Event("Inet", "Fetch"), {}},
    };
    for (const Case& c : cases) {
        const int i = Add(c.event);
        // Expected text: the header, the kind and description, any kind-specific lines, then a
        // blank line and the closing question.
        std::string expected = "Tavrix Pro is scheduled to run \n" + c.event[fldType] + ": " + c.event[fldDescription];
        for (const auto& l : c.kindLines) expected += "\n" + l;
        expected += "\n\nIs this OK?";
        const RunQuestion q = BuildRunQuestion(f.core, i);
        EXPECT_EQ(q.text, expected) << c.what;
        EXPECT_EQ(q.caption, "Tavrix Pro");
    }
}

// Traced from the cases: askTime "0" to "5" give 5, 10, 15, 30, 45 and 60 seconds; "", "9" and
// "00" give no timeout. A choice that reads as a nonzero number ("1", "2", " 1 ") makes a time-out
// answer no; anything else ("0", "", "no", "0.0") makes it answer yes.
TEST_F(RunDispatcherTest, TimeOutAndItsAnswerComeFromTheEvent) {
    struct Case {
        const char* askTime;
        const char* askChoice;
        std::optional<int> seconds;
        bool yes;
    } cases[] = {{"0", "0", 5, true},          {"1", "1", 10, false},  {"2", "", 15, true},
                 {"3", "2", 30, false},        {"4", "no", 45, true},  {"5", " 1 ", 60, false},
                 {"", "1", std::nullopt, false}, {"9", "0", std::nullopt, true}, {"00", "0.0", std::nullopt, true}};
    for (const Case& c : cases) {
        EventRecord e = Event("Event", "t");
        e[fldAskTime] = c.askTime;
        e[fldAskChoice] = c.askChoice;
        const RunQuestion q = BuildRunQuestion(f.core, Add(e));
        EXPECT_EQ(q.timeoutSeconds, c.seconds) << c.askTime;
        EXPECT_EQ(q.timeoutAnswersYes, c.yes) << c.askChoice;
    }
}

// ---- Run Now -----------------------------------------------------------------

TEST_F(RunDispatcherTest, RunNowAsksByConfirmAndSkipsDatesQuestionAndStamp) {
    NotifyOn();
    Add(Event("Event", "a"));
    Add(Event("Event", "b"));
    Add(Event("Event", "c"));
    EventRecord e = Event("Event", "new event");
    e[fldAsk] = "T";
    e[fldDateExclusions] = "Tuesday, December 15, 2026+";
    const int i = Add(e);
    // Row 3 shows event 3, because a, b and c took indices 0 to 2.
    f.core.gSelectedRow = i;

    // 15 includes the bit that makes Run Now ask for confirmation; 13 below lacks it.
    f.core.settings.Confirm = 15;
    f.prompt.answers = {PromptAnswer::No};
    // An index of -1 asks for a Run Now of the selected row instead of a scheduled run.
    dispatcher.RunEvent(f.core, -1);
    ASSERT_EQ(f.prompt.asked.size(), 1u);
    // A description of "new event" is shown as "Event #" plus the index (#3); after the rename the
    // real name is used.
    EXPECT_EQ(f.prompt.asked[0].text, "Are you sure you want to run: Event #3");
    EXPECT_EQ(f.prompt.asked[0].title, "Run Selected Event");
    EXPECT_EQ(f.prompt.asked[0].buttons, PromptButtons::YesNo);
    EXPECT_EQ(f.prompt.asked[0].icon, PromptIcon::Question);
    EXPECT_EQ(f.prompt.asked[0].defaultButton, 1) << "No is the default";
    EXPECT_TRUE(engine.calls.empty());
    EXPECT_TRUE(notifier.sent.empty());

    f.prompt.answers = {PromptAnswer::Yes};
    const auto waited = TimeOf([&] { dispatcher.RunEvent(f.core, -1); });
    EXPECT_EQ(engine.calls, (std::vector<EngineCall>{{"DoEvent", i, "Program menu - run now", 0, false, 1}}));
    EXPECT_TRUE(ask.asked.empty());
    // Run Now skips the stamp, the Ask question and the date exclusion, but still waits 750 ticks
    // and sends its own notice.
    EXPECT_EQ(At(i)[fldLastRunDate], "");
    EXPECT_EQ(waited, 750u);
    ASSERT_EQ(notifier.sent.size(), 1u);
    EXPECT_EQ(notifier.sent[0].subject, "QV Notify: User run event");
    EXPECT_EQ(notifier.sent[0].body, "12/15/2026 at 7:13:05 AM: Event #3");

    f.core.settings.Confirm = 13;
    At(i)[fldDescription] = "Mail run";
    dispatcher.RunEvent(f.core, -1);
    EXPECT_EQ(f.prompt.asked.size(), 2u) << "no question without bit 2";
    EXPECT_EQ(engine.calls.size(), 2u);
    EXPECT_EQ(notifier.sent.back().body, "12/15/2026 at 7:13:05 AM: Mail run");
}

TEST_F(RunDispatcherTest, RunNowOfARowThatHoldsNoEventDoesNothing) {
    Add(Event("Event", "a"));
    f.core.settings.Confirm = 0;
    // With one row, -1, 1 and 5 all fall outside the row map.
    for (long row : {-1L, 1L, 5L}) {
        f.core.gSelectedRow = row;
        dispatcher.RunEvent(f.core, -1);
    }
    f.core.gSelectedRow = 0;
    // Row 0 now points at index 9 in a one-event table; that must not run either.
    f.core.RowMap[0].EventIndex = 9;
    dispatcher.RunEvent(f.core, -1);
    EXPECT_TRUE(engine.calls.empty());
    EXPECT_FALSE(f.core.scheduler.mRunInProgress);
}

// Run Now names the selected event before the command pumps messages; what
// the pump does to the table or the rows meanwhile cannot make it run another.
TEST_F(RunDispatcherTest, RunNowRunsTheEventChosenBeforeThePumpOrNoneWhenItLeft) {
    f.core.settings.Confirm = 0;
    Add(Event("Event", "a"));
    Add(Event("Event", "b"));
    Add(Event("Event", "c"));
    f.core.gSelectedRow = 1;
    // Row 1 holds b at this point, so the reference names b.
    const EventRef chosen = SelectedEvent(f.core);
    // The pump: event a goes, so b moves to index 0, and the rows are rebuilt
    // with row 1 showing c.
    test::Reshape(f.core, [&](EventList& t) { t.erase(t.begin()); });
    // After a's removal b is index 0 and c index 1, and the rebuilt rows follow that.
    f.core.RowMap = {{0, ""}, {1, ""}};
    dispatcher.RunNow(f.core, chosen);
    ASSERT_EQ(engine.calls.size(), 1u);
    // It runs b at its new index 0, not whatever now sits at the index it was given.
    EXPECT_EQ(engine.calls[0].runIndex, 0) << "not the event it was given";
    EXPECT_EQ(At(0)[fldDescription], "b");

    // A reload in the pump: every record is another event now.
    const EventRef before = SelectedEvent(f.core);
    // Every record becomes a new event, so the reference taken before no longer resolves. Nothing
    // runs and the miss is logged with index 1.
    f.core.EventTable.GiveNewIdentities();
    dispatcher.RunNow(f.core, before);
    EXPECT_EQ(engine.calls.size(), 1u) << "ran what the row holds after the reload";
    EXPECT_NE(Log().find("Event #1 was not run: the event is no longer in the table"), std::string::npos) << Log();
    EXPECT_FALSE(f.core.scheduler.mRunInProgress);
}

TEST_F(RunnerDispatcherTest, RunnerHasNoRunNow) {
    Add(Event("Event", "a"));
    f.core.settings.Confirm = 0;
    // Run Now does nothing in the runner, even with confirmation off.
    dispatcher.RunEvent(f.core, -1);
    EXPECT_TRUE(engine.calls.empty());
}

// ---- Runs inside runs ----------------------------------------------------------

class NestedRunTest : public RunDispatcherTest {
protected:
    NestedRunTest() {
        Add(Event("Event", "spacer"));  // the scan resets gRunIndex to 0
        outer = Add(Event("Event", "Long program"));
        // Due at exactly the clock's start time, so a scan during the outer run finds it.
        due = Add(WeeklyEvent("Due now", "0010000", "07", "13", "05"));
        // Row equals index because every event was added through Add.
        f.core.gSelectedRow = outer;
        f.core.settings.Confirm = 0;
    }
    // Runs `what` in the first message pump from here on (the handlers it
    // runs pump too), then lets the pump be plain again.
    void OnNextPump(std::function<void()> what) {
        // The mutable done flag makes the action run once: handlers it starts pump again without
        // running it a second time.
        pump.onPump = [what = std::move(what), done = false]() mutable {
            if (done) return;
            done = true;
            what();
        };
    }

    int outer = 0, due = 0;
    test::FakeWindows windows;
    test::FakeFiles files;
    DueScanServices scan{dispatcher, windows, files};
};

TEST_F(NestedRunTest, AScheduledRunFromTheRunNowsPumpGivesTheOuterRunItsStateBack) {
    struct Seen {
        int runIndex, runningIndex, runs;
        std::string trigger;
    } afterWait{};
    engine.during = [&](Core& c) {
        // Only the outer run waits, so the nested DoEvent for due returns at once.
        if (c.scheduler.gRunIndex != outer) return;
        // The program runs for a second; the timer's due scan runs inside the wait.
        OnNextPump([&] { CheckDueEvents(f.core, scan); });
        WaitSeconds(c, *c.svc.pump, 1);
        afterWait = {c.scheduler.gRunIndex, c.scheduler.mRunningIndex, c.scheduler.mRunInProgress.runs(),
                     c.scheduler.gRunTrigger};
    };
    dispatcher.RunEvent(f.core, -1);

    ASSERT_EQ(engine.calls.size(), 2u);
    // The inner run sees two runs in progress and its own index and trigger.
    EXPECT_EQ(engine.calls[1], (EngineCall{"DoEvent", due, "Weekly", 0, false, 2})) << "both runs are counted";
    EXPECT_EQ(At(due)[fldLastRunDate], "12-15-2026");
    // After the wait the outer run's index, running index and trigger are back to its own.
    EXPECT_EQ(afterWait.runIndex, outer) << "the outer run went on with the scheduled run's event";
    EXPECT_EQ(afterWait.runningIndex, outer);
    EXPECT_EQ(afterWait.trigger, "Program menu - run now");
    EXPECT_EQ(afterWait.runs, 1) << "the inner run's end cleared the outer run's mark";
    EXPECT_FALSE(f.core.scheduler.mRunInProgress);
}

TEST_F(NestedRunTest, ARunStartedOutsideThePumpStillRestoresTheOuterRun) {
    // A modal loop inside the engine dispatches the timer without our pump.
    EventRecord declined = Event("Event", "Asks");
    declined[fldAsk] = "T";
    const int asks = Add(declined);
    EventRecord excluded = Event("Event", "Not today");
    excluded[fldDateExclusions] = "Tuesday, December 15, 2026+";
    const int skipped = Add(excluded);
    std::vector<int> seen;
    engine.during = [&](Core& c) {
        if (c.scheduler.gRunIndex != outer) return;
        for (int inner : {due, asks, skipped}) {
            // Sets gRunIndex to 0 as a scan does before handing over a run. Restoring must not
            // depend on gRunIndex still being the outer run's.
            c.scheduler.gRunIndex = 0;  // the scan's reset
            // Calls the dispatcher directly rather than through the pump: due runs, asks is
            // declined (the answer queue is empty), and skipped is excluded.
            Scheduled(inner);
            seen.push_back(c.scheduler.gRunIndex);
            EXPECT_EQ(c.scheduler.gRunTrigger, "Program menu - run now");
            EXPECT_EQ(c.scheduler.mRunningIndex, outer);
            EXPECT_TRUE(c.scheduler.mRunInProgress);
        }
    };
    dispatcher.RunEvent(f.core, -1);
    // Each inner dispatch, whether run, declined or excluded, leaves gRunIndex at the outer event.
    EXPECT_EQ(seen, (std::vector<int>{outer, outer, outer}));
    // The outer run and due, the only inner run that reached the engine.
    EXPECT_EQ(engine.calls.size(), 2u);
}

TEST_F(NestedRunTest, AnAlarmShownByTheInnerRunKeepsItsIndexForItsWindow) {
    const int alarm = Add(Event("Alarm", "Wake up"));
    // Starts at 0 so the final check proves the inner alarm run set gAlarmIndex.
    f.core.gAlarmIndex = 0;
    engine.during = [&](Core& c) {
        if (c.scheduler.gRunIndex != outer) return;
        OnNextPump([&] { Scheduled(alarm); });
        c.svc.pump->PumpPending();
        EXPECT_EQ(c.scheduler.gRunIndex, outer);
    };
    dispatcher.RunEvent(f.core, -1);
    ASSERT_EQ(engine.calls.size(), 2u);
    EXPECT_EQ(engine.calls[1].routine, "ShowAlarm");
    // gRunIndex returns to the outer run, but gAlarmIndex keeps the alarm's index after the inner
    // run ends.
    EXPECT_EQ(f.core.gAlarmIndex, alarm) << "the open alarm window reads its event through gAlarmIndex";
}

TEST_F(NestedRunTest, AScanThatRunsNothingDoesNotMoveTheRunningEvent) {
    // Disabled, so the scan in the pump finds nothing to run.
    f.core.EventTable.Edit(std::size_t(due))[fldEnable] = "OFF";
    int afterPump = -1;
    engine.during = [&](Core& c) {
        OnNextPump([&] { CheckDueEvents(f.core, scan); });
        c.svc.pump->PumpPending();
        afterPump = c.scheduler.gRunIndex;
    };
    dispatcher.RunEvent(f.core, -1);
    EXPECT_EQ(afterPump, outer);
    // The dispatcher's run leaves the core pointing at the fixture's pump again when it ends.
    EXPECT_EQ(f.core.svc.pump, &pump) << "the program's own pump is back after the run";
}

// ---- The /R list ---------------------------------------------------------------

TEST_F(RunDispatcherTest, StartupListRunsTheNamedEventsInOrderWithASecondBetween) {
    NotifyOn();
    const int ev = Add(Event("Event", "Prog"));
    const int alarm = Add(Event("Alarm", "Morning"));
    const int backup = Add(Event("Backup", "Save"));
    const int inet = Add(Event("Inet", "Fetch"));
    EventRecord off = Event("Multi", "Disabled macro");
    off[fldEnable] = "OFF";
    off[fldDateExclusions] = "Tuesday, December 15, 2026+";
    // Disabled and on an excluded date, yet the start-up list still runs it.
    const int multi = Add(off);
    EventRecord asks = Event("Task", "Asks");
    asks[fldAsk] = "T";
    const int declined = Add(asks);
    // Order is macro, alarm, an unknown 99, backup, inet, the declined task, event 0, then -1. 99
    // and -1 name no event and are skipped.
    f.core.startup.gStartupRunList = {std::to_string(multi), "1", "99", std::to_string(backup), std::to_string(inet),
                              std::to_string(declined), "0", "-1"};
    // Five waits of 1000 ticks: after the macro, the alarm, the backup, the inet and event 0. The
    // declined task and the skipped numbers add none.
    const auto waited = TimeOf([&] { dispatcher.RunStartupEvents(f.core); });

    // Each start-up run counts as a run under way, as any other.
    EXPECT_EQ(engine.calls, (std::vector<EngineCall>{{"DoMacro", multi, "Autoevent run at startup", 0, false, 1},
                                                     {"ShowAlarm", alarm, "Autoevent run at startup", alarm, true, 1},
                                                     {"DoEvent", ev, "Autoevent run at startup", alarm, false, 1}}));
    // Backup and Inet are stamped although no routine is called for them; the declined task is not
    // stamped.
    for (int i : {multi, alarm, backup, inet, ev}) EXPECT_EQ(At(i)[fldLastRunDate], "12-15-2026") << i;
    EXPECT_EQ(At(declined)[fldLastRunDate], "");
    EXPECT_EQ(ask.asked.size(), 1u);
    EXPECT_TRUE(notifier.sent.empty()) << "start-up runs are not announced";
    EXPECT_FALSE(f.core.scheduler.mRunInProgress);
    // A second after each of the five runs that another number follows.
    EXPECT_EQ(waited, 5000u);
}

TEST_F(RunnerDispatcherTest, RunnerStartupListAlsoRunsInternetEventsAndRecordsNoTrigger) {
    const int inet = Add(Event("Inet", "Fetch"));
    const int backup = Add(Event("Backup", "Save"));
    f.core.startup.gStartupRunList = {std::to_string(inet), std::to_string(backup)};
    dispatcher.RunStartupEvents(f.core);
    // Only Inet reaches a routine (DoTask) with an empty trigger; Backup is stamped without one.
    EXPECT_EQ(engine.calls, (std::vector<EngineCall>{{"DoTask", inet, "", 0, false, 1}}));
    EXPECT_EQ(At(backup)[fldLastRunDate], "12-15-2026");
}

// ---- The engine's defaults -----------------------------------------------------

TEST_F(RunDispatcherTest, AKindWithoutItsRoutineSaysInTheLogThatItDidNotRun) {
    // The base engine's own routines, which log that a kind cannot be run yet.
    EventEngine bare;
    EventRunDispatcher d{bare, ask, notifier};
    struct Case {
        const char* type;
        const char* name;
        const char* line;
    } cases[] = {
        {"Backup", "Nightly", " - Not run: Nightly (Backup events cannot be run yet)\r\n"},
        {"Task", "", " - Not run: Task #1 (Task events cannot be run yet)\r\n"},
        {"Inet", "Fetch", " - Not run: Fetch (Inet events cannot be run yet)\r\n"},
        {"Multi", "M", " - Not run: M (Multi events cannot be run yet)\r\n"},
        {"Alarm", "A", " - Not run: A (Alarm events cannot be run yet)\r\n"},
        {"Event", "", " - Not run: Event #5 (Event events cannot be run yet)\r\n"},
    };
    for (const Case& c : cases) {
        EventRecord e = Event(c.type, c.name);
        e[fldLogFlags] = "10000000";  // errors only: the line still shows
        d.RunEvent(f.core, Add(e));
        EXPECT_NE(Log().find(c.line), std::string::npos) << c.type << "\n" << Log();
    }
}

}  // namespace
}  // namespace tavrix
