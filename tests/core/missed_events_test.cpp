/*
 * Tests for missed-event detection and handling: MissedEventText gives, for one row of the core's
 * event table and a local time, the reason that row's run was missed, or an empty string.
 * CheckMissedEvents walks the table, reads the fake clock, and for each missed row logs, notifies
 * or dispatches a run according to RerunOpt, then stamps the row with the clock's date and time.
 * Rows are built from an EventSpec by MakeEvent and loaded with EventTable.Replace, so row 0 is
 * the row under test unless a test loads several. The last tests drive the same check through
 * SchedulerTick's parts instead of calling it directly.
 */
#include "core/missed_events.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/event_fields.h"
#include "core/event_table.h"
#include "core/scheduler_fakes.h"
#include "core/scheduler_tick.h"
#include "core/test_support.h"

namespace tavrix {
namespace {

// Plain calendar fields with a 24-hour hour; the case {2026, 12, 14, 23, 30, 0} is 11:30 PM, which
// is why its expected text names 11:00:00 PM.
struct When {
    int y, mo, d, h, mi, s;
};

// Schedule fields for one record, copied as text by MakeEvent; an empty lastDate and lastTime
// stand for a record that has never run, as the "never run" cases use them.
struct EventSpec {
    std::string type;     // fldScheduleType
    std::string daySpec;  // fldDaySpec
    // Filled only by the "One Date" cases, as a MM-DD-YYYY date followed by the same kind of
    // suffix the day specs carry.
    std::string dateSpec;
    // The run time in 24-hour form; MakeEvent writes each part as undecorated decimal text, so 9
    // becomes "9", not "09".
    int h, mi, s;
    // The cases write lastDate as MM-DD-YYYY and lastTime as "h:mm:ss AM", except one that puts
    // the marker first.
    std::string lastDate;
    std::string lastTime;
};

// Starts from NewEventRecord so every field it does not set keeps its default, then enables the
// row and makes it an Alarm; the type and name together give the "Alarm Wake" prefix that the
// checked log and notification texts begin with.
EventRecord MakeEvent(const EventSpec& schedule, const std::string& name = "Wake") {
    EventRecord e = NewEventRecord();
    e[fldEnable] = "ON";
    e[fldType] = "Alarm";
    e[fldDescription] = name;
    e[fldScheduleType] = schedule.type;
    e[fldDaySpec] = schedule.daySpec;
    e[fldDateSpec] = schedule.dateSpec;
    // An hour of 25 is passed through unchecked here; the last verdict case relies on that to
    // build a run time that cannot exist.
    e[fldHour] = std::to_string(schedule.h);
    e[fldMinute] = std::to_string(schedule.mi);
    e[fldSecond] = std::to_string(schedule.s);
    e[fldLastRunDate] = schedule.lastDate;
    e[fldLastRunTime] = schedule.lastTime;
    return e;
}

// The weekday is computed from the date with WeekdayOf rather than passed in, so a case can never
// carry a weekday that disagrees with its date; the seventh field is always 0.
LocalDateTime At(const When& w) {
    return LocalDateTime{w.y, w.mo, w.d, w.h, w.mi, w.s, 0, WeekdayOf(w.y, w.mo, w.d)};
}

// Appended after the seven day flags or the date in every case that is not meant to repeat; the
// repeating cases carry a suffix starting "*+" in its place.
constexpr const char* kNoRepeat = "*-0001001";
// Flags at index 1 and 3 are set, so the row is due on Monday and Wednesday only.
const std::string kMonWed = std::string("0101000") + kNoRepeat;  // Sunday first

// One row of the verdict table: what is printed when the case fails, the record, the check time,
// and the exact reason text.
struct VerdictCase {
    const char* what;
    EventSpec event;
    When now;
    // The reason alone, without the "Alarm Wake" prefix; the check adds that prefix when it logs
    // or notifies.
    std::string expected;  // "" = not missed
};

// December 2026: the 1st is a Tuesday, the 15th a Tuesday.
const std::vector<VerdictCase> kVerdicts = {
    {"weekly: the earlier flagged day of this week was missed",
     {"Weekly", kMonWed, "", 10, 0, 0, "12-09-2026", "10:00:00 AM"},
     {2026, 12, 15, 9, 0, 0},
     "wasn't run on the expected date (before today)"},
    {"weekly: today's slot passed unrun",
     {"Weekly", kMonWed, "", 10, 0, 0, "12-14-2026", "10:00:00 AM"},
     {2026, 12, 16, 10, 5, 0},
     "wasn't run at the expected time today.  It should have run at 10:00:00 AM"},
    {"weekly: still in the slot's minute",
     {"Weekly", kMonWed, "", 10, 0, 0, "12-14-2026", "10:00:00 AM"},
     {2026, 12, 16, 10, 0, 40},
     ""},
    {"weekly: last week is not looked at",
     {"Weekly", std::string("0000001") + kNoRepeat, "", 10, 0, 0, "", ""},
     {2026, 12, 17, 12, 0, 0},
     ""},
    {"weekly: ran today but an hourly repeat was missed",
     {"Weekly", "0100000*+0003101", "", 8, 0, 0, "12-14-2026", "9:00:05 AM"},
     {2026, 12, 14, 11, 30, 0},
     "wasn't run at the expected time on 12-14-2026\rThis was last run at 9:00:05 AM, but should have run at "
     "11:00:00 AM"},
    {"weekly: ran at the latest repeat",
     {"Weekly", "0100000*+0003101", "", 8, 0, 0, "12-14-2026", "11:00:01 AM"},
     {2026, 12, 14, 11, 30, 0},
     ""},
    {"weekly: Sunday itself is the start of the week",
     {"Weekly", std::string("1000000") + kNoRepeat, "", 6, 0, 0, "12-06-2026", "6:00:00 AM"},
     {2026, 12, 19, 23, 0, 0},
     "wasn't run on the expected date (before today)"},
    {"month day: the day is still ahead this month",
     {"Month Day", std::string("0000020") + kNoRepeat, "", 10, 0, 0, "11-20-2026", "10:00:00 AM"},
     {2026, 12, 10, 12, 0, 0},
     ""},
    {"month day: the 31st in a 30-day month never comes",
     {"Month Day", std::string("0000031") + kNoRepeat, "", 10, 0, 0, "", ""},
     {2026, 11, 30, 23, 0, 0},
     ""},
    {"month day: daily repeats move the expected day to today",
     {"Month Day", "0000005*+0003201", "", 8, 0, 0, "12-06-2026", "8:00:00 AM"},
     {2026, 12, 7, 12, 0, 0},
     "wasn't run at the expected time today.  It should have run at 8:00:00 AM"},
    {"month day: missed earlier this month",
     {"Month Day", std::string("0000010") + kNoRepeat, "", 10, 0, 0, "11-10-2026", "10:00:00 AM"},
     {2026, 12, 15, 12, 0, 0},
     "wasn't run on the expected date (12/10/2026)"},
    {"month day: the last day of the month",
     {"Month Day", std::string("0000032") + kNoRepeat, "", 21, 0, 0, "01-31-2026", "9:00:00 PM"},
     {2026, 2, 28, 22, 0, 0},
     "wasn't run at the expected time today.  It should have run at 9:00:00 PM"},
    {"month day: ran before its time on its day",
     {"Month Day", std::string("0000010") + kNoRepeat, "", 10, 0, 0, "12-10-2026", "9:00:00 AM"},
     {2026, 12, 11, 8, 0, 0},
     "wasn't run at the expected time on 12-10-2026.  It was last run at 9:00:00 AM, but should have run at "
     "10:00:00 AM"},
    {"month week: never run, checked on the slot day before its time",
     {"Month Week", std::string("0020000") + kNoRepeat, "", 9, 0, 0, "", ""},
     {2026, 12, 8, 7, 0, 0},
     ""},
    {"month week: never run, checked on the slot day after its time",
     {"Month Week", std::string("0020000") + kNoRepeat, "", 9, 0, 0, "", ""},
     {2026, 12, 8, 9, 1, 0},
     "wasn't run at the expected time today.  It should have run at 9:00:00 AM"},
    {"month week: never run, the slot was earlier this month",
     {"Month Week", std::string("0020000") + kNoRepeat, "", 9, 0, 0, "", ""},
     {2026, 12, 9, 7, 0, 0},
     "wasn't run on the last expected day.  It should have run on Tuesday"},
    {"weekly: a stamp written with the marker first",
     {"Weekly", kMonWed, "", 10, 0, 0, "12-16-2026", "AM 10:00:03"},
     {2026, 12, 16, 11, 0, 0},
     ""},
    {"month week: ran in its slot",
     {"Month Week", std::string("0020000") + kNoRepeat, "", 9, 0, 0, "12-08-2026", "9:00:00 AM"},
     {2026, 12, 20, 7, 0, 0},
     ""},
    {"month week: the slot is still ahead",
     {"Month Week", std::string("0040000") + kNoRepeat, "", 9, 0, 0, "11-24-2026", "9:00:00 AM"},
     {2026, 12, 20, 7, 0, 0},
     ""},
    {"month week: last month's run does not count for this month",
     {"Month Week", std::string("0200000") + kNoRepeat, "", 9, 0, 0, "11-30-2026", "9:00:00 AM"},
     {2026, 12, 20, 7, 0, 0},
     "wasn't run on the last expected day.  It should have run on Monday"},
    {"month week: the last Monday falls in the fourth week",
     {"Month Week", std::string("0500000") + kNoRepeat, "", 9, 0, 0, "11-30-2026", "9:00:00 AM"},
     {2026, 12, 29, 7, 0, 0},
     "wasn't run on the last expected day.  It should have run on Monday"},
    {"month week: a run after the slot in a week that starts on Tuesday",
     {"Month Week", std::string("0002000") + kNoRepeat, "", 9, 0, 0, "12-13-2026", "9:00:00 AM"},
     {2026, 12, 15, 7, 0, 0},
     ""},
    {"month week: today is the slot and its time passed",
     {"Month Week", std::string("0030000") + kNoRepeat, "", 9, 0, 0, "11-17-2026", "9:00:00 AM"},
     {2026, 12, 15, 9, 30, 0},
     "wasn't run at the expected time today.  It should have run at 9:00:00 AM"},
    {"month week: a morning run before the slot's time is not a miss yet",
     {"Month Week", std::string("0030000") + kNoRepeat, "", 9, 0, 0, "12-15-2026", "6:00:00 AM"},
     {2026, 12, 15, 8, 30, 0},
     ""},
    {"one date: ran on its date at its time",
     {"One Date", "", std::string("12-14-2026") + kNoRepeat, 10, 0, 0, "12-14-2026", "10:00:00 AM"},
     {2026, 12, 14, 18, 0, 0},
     ""},
    {"one date: not run on its date",
     {"One Date", "", std::string("12-14-2026") + kNoRepeat, 10, 0, 0, "12-01-2026", "10:00:00 AM"},
     {2026, 12, 15, 8, 0, 0},
     "wasn't run when last expected.  It should have run on 12-14-2026 at 10:00:00 AM"},
    {"one date: in the future",
     {"One Date", "", std::string("12-24-2026") + kNoRepeat, 10, 0, 0, "", ""},
     {2026, 12, 15, 8, 0, 0},
     ""},
    {"one date: weekly repeats advance the date, shown in the short form",
     {"One Date", "", "12-01-2026*+0005301", 10, 0, 0, "12-08-2026", "10:00:00 AM"},
     {2026, 12, 16, 8, 0, 0},
     "wasn't run when last expected.  It should have run on 12/15/2026 at 10:00:00 AM"},
    {"one date: repeats stop after their count",
     {"One Date", "", "12-01-2026*+0001301", 10, 0, 0, "12-08-2026", "10:00:00 AM"},
     {2026, 12, 16, 8, 0, 0},
     ""},
    {"one date: a monthly repeat from the 31st ends on February's last day",
     {"One Date", "", "01-31-2026*+0012401", 10, 0, 0, "01-31-2026", "10:00:00 AM"},
     {2026, 3, 1, 8, 0, 0},
     "wasn't run when last expected.  It should have run on 2/28/2026 at 10:00:00 AM"},
    {"one date: an hourly repeat before midnight",
     {"One Date", "", "12-14-2026*+0005101", 22, 0, 0, "12-14-2026", "10:00:00 PM"},
     {2026, 12, 14, 23, 30, 0},
     "wasn't run at the expected time today.  It should have run at 11:00:00 PM"},
    {"one date: repeats that would pass midnight are not looked for the next day",
     {"One Date", "", "12-14-2026*+0005101", 22, 0, 0, "12-14-2026", "11:00:00 PM"},
     {2026, 12, 15, 0, 30, 0},
     ""},
    {"weekly: across midnight the new day has its own slot",
     {"Weekly", "0011000*-0001001", "", 23, 59, 0, "12-15-2026", "11:59:00 PM"},
     {2026, 12, 16, 0, 5, 0},
     ""},
    {"file change is never missed",
     {"File Change", std::string("0101000") + kNoRepeat, "", 10, 0, 0, "", ""},
     {2026, 12, 16, 12, 0, 0},
     ""},
    {"an empty schedule type is never missed",
     {"", std::string("0101000") + kNoRepeat, "", 10, 0, 0, "", ""},
     {2026, 12, 16, 12, 0, 0},
     ""},
    {"on window",
     {"On Window", std::string("0101000") + kNoRepeat, "", 10, 0, 0, "", ""},
     {2026, 12, 16, 12, 0, 0},
     ""},
    {"a run time that is no time",
     {"Weekly", kMonWed, "", 25, 0, 0, "", ""},
     {2026, 12, 16, 12, 0, 0},
     ""},
};

// One fixture serves every case, because Replace discards the previous row and leaves the new one
// at index 0. In the first case the row is due Monday and Wednesday at 10:00, last ran Wednesday
// the 9th, and is checked Tuesday the 15th at 9:00, so Monday the 14th passed unrun and the reason
// is "before today".
TEST(MissedEventVerdict, EachScheduleTypeAcrossAGap) {
    test::CoreFixture f;
    for (const auto& c : kVerdicts) {
        f.core.EventTable.Replace({MakeEvent(c.event)});
        EXPECT_EQ(MissedEventText(f.core, 0, At(c.now)), c.expected) << c.what;
    }
}

// Enable is read without regard to case and an empty value counts as off; a lower-case schedule
// type still counts in MarlekMode but makes the row never missed in WexloMode.
TEST(MissedEventVerdict, DisabledEventsAndCaseOfTheScheduleType) {
    // The mode changes how the type is matched, so each case needs its own fixture built with that
    // mode.
    struct Case {
        const char* enable;
        const char* type;
        ProgramMode mode;
        bool missed;
    } cases[] = {
        {"ON", "Weekly", MarlekMode(), true},   {"on", "Weekly", MarlekMode(), true},
        {"OFF", "Weekly", MarlekMode(), false}, {"", "Weekly", MarlekMode(), false},
        {"ON", "weekly", MarlekMode(), true},   {"ON", "weekly", WexloMode(), false},
        {"on", "Weekly", WexloMode(), true},
    };
    // The fixture takes the mode in its constructor, so it is rebuilt for every case rather than
    // shared.
    for (const auto& c : cases) {
        test::CoreFixture f(c.mode);
        EventRecord e = MakeEvent({c.type, kMonWed, "", 10, 0, 0, "12-09-2026", "10:00:00 AM"});
        e[fldEnable] = c.enable;
        f.core.EventTable.Replace({e});
        // Uses the same date pair as the first verdict case: last run Wednesday the 9th, checked
        // Tuesday the 15th at 9:00, with Monday the 14th missed. Only whether the text is empty is
        // compared.
        EXPECT_EQ(!MissedEventText(f.core, 0, At({2026, 12, 15, 9, 0, 0})).empty(), c.missed)
            << c.enable << " " << c.type << " runner " << c.mode.isRunner;
    }
}

// Local time that a clock change skips or repeats. The check goes by the wall
// clock it is shown.
TEST(MissedEventVerdict, DaylightSavingChanges) {
    // March 8 and November 1, 2026 are both Sundays, matching the Sunday-only flags. A fall-back
    // check at 1:10 against a 1:30 stamp of the same day means the stamp is later than the clock,
    // and that must not count as a miss.
    struct Case {
        const char* what;
        EventSpec event;
        When now;
        bool missed;
    } cases[] = {
        {"spring forward: a slot in the skipped hour is late after the change",
         {"Weekly", std::string("1000000") + kNoRepeat, "", 2, 30, 0, "03-01-2026", "2:30:00 AM"},
         {2026, 3, 8, 3, 5, 0},
         true},
        {"spring forward: before the change it is not yet due",
         {"Weekly", std::string("1000000") + kNoRepeat, "", 2, 30, 0, "03-01-2026", "2:30:00 AM"},
         {2026, 3, 8, 1, 59, 0},
         false},
        {"fall back: the repeated hour does not make the first run a miss",
         {"Weekly", std::string("1000000") + kNoRepeat, "", 1, 30, 0, "11-01-2026", "1:30:00 AM"},
         {2026, 11, 1, 1, 45, 0},
         false},
        {"fall back: the slot of the repeated hour ran before the change",
         {"Weekly", std::string("1000000") + kNoRepeat, "", 1, 30, 0, "11-01-2026", "1:30:00 AM"},
         {2026, 11, 1, 1, 10, 0},
         false},
    };
    // A fresh fixture per case, so no row or stamp carries over between the clock-change cases.
    for (const auto& c : cases) {
        test::CoreFixture f;
        f.core.EventTable.Replace({MakeEvent(c.event)});
        EXPECT_EQ(!MissedEventText(f.core, 0, At(c.now)).empty(), c.missed) << c.what;
    }
}

// Records the subject and body the check left in core.notice at the moment of the call. It expects
// the method argument to arrive empty and writes the NotifyMode setting back into it.
class RecordingNotifier : public Notifier {
public:
    std::vector<std::string> subjects, bodies;
    void SendNotification(Core& core, std::string& method) override {
        EXPECT_EQ(method, "");
        subjects.push_back(core.notice.gNotifySubject);
        bodies.push_back(core.notice.gNotifyBody);
        method = core.settings.NotifyMode;
    }
};

// Holds shared parts for the check tests. Members are built in declaration order, so services must
// stay below dispatcher and notifier, whose references it takes.
class MissedCheckTest : public ::testing::Test {
protected:
    // Defaults to MarlekMode; RunnerMissedCheckTest passes WexloMode through this constructor.
    explicit MissedCheckTest(const ProgramMode& mode = MarlekMode()) : f(mode) {}

    test::CoreFixture f;
    test::RecordingDispatcher dispatcher;
    RecordingNotifier notifier;
    MissedCheckServices services{dispatcher, notifier};

    // CheckMissedEvents reads this fake clock both to judge a miss and to stamp the row, which is
    // why the stamp later equals the time set here.
    void Now(const When& w) { f.clock.now = At(w); }
    void Table(std::vector<EventRecord> events) {
        f.core.EventTable.Replace(std::move(events));
    }
    // An absent log file reads as the empty string, so "nothing logged" compares equal to "".
    std::string Log() const { return f.folder.Exists("marlek.log") ? f.folder.Read("marlek.log") : ""; }
    void Check() { CheckMissedEvents(f.core, services); }
};

// Wednesday 10:05, Monday's run done, Wednesday's 10:00 not.
const EventSpec kMissedToday{"Weekly", kMonWed, "", 10, 0, 0, "12-14-2026", "10:00:00 AM"};
// The "Alarm Wake" prefix joined to the reason from the "today's slot passed unrun" verdict, for a
// check at Wednesday 10:05.
const std::string kTodayText = "Alarm Wake wasn't run at the expected time today.  It should have run at 10:00:00 AM";

// RerunOpt 0 only logs, and 2 logs with a "Running" prefix and dispatches one run. With 1, a
// notification is sent only when NotifyMode is non-empty and the first NotifyFlags character is 1.
// RerunOpt 7 does none of these. Every case still stamps the row.
TEST_F(MissedCheckTest, RerunOptionsLogNotifyOrRunAndAlwaysStamp) {
    struct Case {
        int rerunOpt;
        const char* notifyMode;
        const char* notifyFlags;
        std::string log;
        int notifications;
        int runs;
    } cases[] = {
        {0, "", "0000", "Missed event - " + kTodayText + "\r\n\r\n", 0, 0},
        {1, "Email", "1000", "", 1, 0},
        {1, "", "1000", "", 0, 0},
        {1, "Email", "0111", "", 0, 0},
        {2, "", "0000", "Running missed event - " + kTodayText + "\r\n\r\n", 0, 1},
        {7, "Email", "1111", "", 0, 0},
    };
    // Each case builds its own fixture, dispatcher and notifier, so the counts of notifications
    // and runs start from zero.
    for (const auto& c : cases) {
        test::CoreFixture g;
        test::RecordingDispatcher runs;
        RecordingNotifier sent;
        MissedCheckServices s{runs, sent};
        g.core.settings.RerunOpt = c.rerunOpt;
        g.core.settings.NotifyMode = c.notifyMode;
        g.core.settings.NotifyFlags = c.notifyFlags;
        g.core.EventTable.Replace({MakeEvent(kMissedToday)});
        g.clock.now = At({2026, 12, 16, 10, 5, 0});
        CheckMissedEvents(g.core, s);
        const std::string option = "RerunOpt " + std::to_string(c.rerunOpt) + " " + c.notifyMode;
        EXPECT_EQ(g.folder.Exists("marlek.log") ? g.folder.Read("marlek.log") : "", c.log) << option;
        ASSERT_EQ(int(sent.subjects.size()), c.notifications) << option;
        if (c.notifications) {
            EXPECT_EQ(sent.subjects[0], "QV Notify: Missed Event");
            EXPECT_EQ(sent.bodies[0], kTodayText);
        }
        EXPECT_EQ(int(runs.runs.size()), c.runs) << option;
        // The stamp is checked in every case, including those where nothing was logged, sent or
        // run.
        EXPECT_EQ(g.core.EventTable[0][fldLastRunDate], "12-16-2026") << option;
        EXPECT_EQ(g.core.EventTable[0][fldLastRunTime], "10:05:00 AM") << option;
    }
}

// The 10:05 check reports and stamps the row 12-16-2026 10:05:00 AM; at 11:05 that stamp is after
// the 10:00 slot, so the log keeps a single line.
TEST_F(MissedCheckTest, TodaysMissIsNotReportedAgainAfterTheStamp) {
    Table({MakeEvent(kMissedToday)});
    Now({2026, 12, 16, 10, 5, 0});
    Check();
    Now({2026, 12, 16, 11, 5, 0});
    Check();
    EXPECT_EQ(Log(), "Missed event - " + kTodayText + "\r\n\r\n");
}

// Monday's slot missed: checks through Tuesday report it once, whatever the
// option; Wednesday's own slot is a new miss.
TEST_F(MissedCheckTest, AnEarlierDaysMissIsReportedOnceWhateverTheOption) {
    // Last run Wednesday the 9th, so on Tuesday the 15th, Monday the 14th's slot is the missed
    // one.
    const EventSpec monday{"Weekly", kMonWed, "", 10, 0, 0, "12-09-2026", "10:00:00 AM"};
    const std::string earlier = "Alarm Wake wasn't run on the expected date (before today)";
    const std::string wednesday = "Alarm Wake wasn't run at the expected time today.  It should have run at 10:00:00 AM";
    struct Case {
        int rerunOpt;
        std::string log;
        int notifications, runs;
    } cases[] = {
        {0, "Missed event - " + earlier + "\r\n\r\nMissed event - " + wednesday + "\r\n\r\n", 0, 0},
        {1, "", 2, 0},
        {2, "Running missed event - " + earlier + "\r\n\r\nRunning missed event - " + wednesday + "\r\n\r\n", 0, 2},
    };
    // The Tuesday 9:00 check reports Monday's miss and stamps Tuesday. The later Tuesday checks
    // see that stamp and stay silent. At Wednesday 10:05 the stamp is still Tuesday, so
    // Wednesday's own slot is the second report, and 11:05 adds nothing.
    for (const Case& c : cases) {
        test::CoreFixture g;
        test::RecordingDispatcher runs;
        RecordingNotifier sent;
        MissedCheckServices s{runs, sent};
        g.core.settings.RerunOpt = c.rerunOpt;
        // A non-empty mode and a first flag of 1, so RerunOpt 1 sends one notification per report,
        // two in all.
        g.core.settings.NotifyMode = "File";
        g.core.settings.NotifyFlags = "1000";
        g.core.EventTable.Replace({MakeEvent(monday)});
        for (const When& w : {When{2026, 12, 15, 9, 0, 0}, When{2026, 12, 15, 10, 0, 0}, When{2026, 12, 15, 11, 0, 0},
                              When{2026, 12, 15, 15, 0, 0}, When{2026, 12, 16, 10, 5, 0}, When{2026, 12, 16, 11, 5, 0}}) {
            g.clock.now = At(w);
            CheckMissedEvents(g.core, s);
        }
        const std::string option = "RerunOpt " + std::to_string(c.rerunOpt);
        EXPECT_EQ(g.folder.Exists("marlek.log") ? g.folder.Read("marlek.log") : "", c.log) << option;
        EXPECT_EQ(int(sent.bodies.size()), c.notifications) << option;
        EXPECT_EQ(int(runs.runs.size()), c.runs) << option;
    }
}

// Stamps in the locale's marker-first layout, or in a form that cannot be read
// at all, do not make today's miss come back at every check.
TEST_F(MissedCheckTest, StampsInAnyTimeLayoutEndTheMissOfTheirDay) {
    // Each check's stamp is written in the format installed here. Over three checks on one day,
    // exactly one run of row 0 must be dispatched, whether that stamp can be read back or not.
    for (const bool unreadable : {false, true}) {
        test::CoreFixture g;
        test::MarkerFirstFormat format;
        format.markers = TimeMarkers{"AM", "PM"};
        format.unreadable = unreadable;
        g.core.svc.format = &format;
        test::RecordingDispatcher runs;
        // Reuses the fixture's notifier; with RerunOpt 2 the check runs the event rather than
        // notifying.
        MissedCheckServices s{runs, notifier};
        g.core.settings.RerunOpt = 2;
        g.core.EventTable.Replace({MakeEvent(kMissedToday)});
        for (const When& w : {When{2026, 12, 16, 10, 5, 0}, When{2026, 12, 16, 10, 30, 0}, When{2026, 12, 16, 11, 5, 0}}) {
            g.clock.now = At(w);
            CheckMissedEvents(g.core, s);
        }
        EXPECT_EQ(runs.Indices(), std::vector<int>{0}) << (unreadable ? "unreadable" : "marker first");
    }
}

// Row 0 already ran today at 10:00 and row 1 is disabled, so only row 2 is reported. Having no
// name, it is shown as "#2", its row index. Rows that were not reported keep their old stamps.
TEST_F(MissedCheckTest, UnnamedEventsAndOnlyMissedOnesAreReported) {
    EventRecord unnamed = MakeEvent(kMissedToday, "");
    EventRecord fine = MakeEvent({"Weekly", kMonWed, "", 10, 0, 0, "12-16-2026", "10:00:00 AM"}, "Fine");
    EventRecord off = MakeEvent(kMissedToday, "Off");
    off[fldEnable] = "OFF";
    Table({fine, off, unnamed});
    f.core.settings.RerunOpt = 2;
    Now({2026, 12, 16, 10, 5, 0});
    Check();
    EXPECT_EQ(Log(),
              "Running missed event - Alarm #2 wasn't run at the expected time today.  It should have run at "
              "10:00:00 AM\r\n\r\n");
    ASSERT_EQ(dispatcher.runs.size(), 1u);
    EXPECT_EQ(dispatcher.runs[0].index, 2);
    EXPECT_EQ(dispatcher.runs[0].runIndex, 2);
    // The dispatched trigger carries the row's schedule type; the runner test below expects it
    // empty.
    EXPECT_EQ(dispatcher.runs[0].trigger, "Weekly");
    EXPECT_EQ(f.core.EventTable[0][fldLastRunTime], "10:00:00 AM");
    EXPECT_EQ(f.core.EventTable[1][fldLastRunDate], "12-14-2026");
}

// The hook runs a check from inside each dispatched run. The depths {1, 1} show that the nested
// check dispatched nothing, so B was run by the outer loop after A's run returned.
TEST_F(MissedCheckTest, ACheckStartedInsideARerunDoesNothing) {
    Table({MakeEvent(kMissedToday, "A"), MakeEvent(kMissedToday, "B")});
    f.core.settings.RerunOpt = 2;
    Now({2026, 12, 16, 10, 5, 0});
    int depth = 0;
    std::vector<int> depths;  // how deep in runs each run started
    // Called while a dispatched run is under way, with the core and an int.
    dispatcher.during = [&](Core& core, int) {
        depths.push_back(++depth);
        CheckMissedEvents(core, services);
        --depth;
    };
    Check();
    EXPECT_EQ(depths, (std::vector<int>{1, 1})) << "B must not run inside A's run";
    EXPECT_EQ(dispatcher.Indices(), (std::vector<int>{0, 1}));
    // And a later check finds both stamped.
    Check();
    EXPECT_EQ(dispatcher.runs.size(), 2u);
}

// The hook cuts the table to one row during the first run. The check then dispatches no more rows
// and still stamps row 0 with the clock's 10:05.
TEST_F(MissedCheckTest, ATableThatShrinksDuringARerunEndsTheCheck) {
    Table({MakeEvent(kMissedToday, "A"), MakeEvent(kMissedToday, "B"), MakeEvent(kMissedToday, "C")});
    f.core.settings.RerunOpt = 2;
    Now({2026, 12, 16, 10, 5, 0});
    dispatcher.during = [](Core& core, int) {
        test::Reshape(core, [&](EventList& t) { t.resize(1); });
    };
    Check();
    EXPECT_EQ(dispatcher.Indices(), std::vector<int>{0});
    EXPECT_EQ(f.core.EventTable[0][fldLastRunTime], "10:05:00 AM");
}

// Switches the shared fixture to WexloMode, whose checks change the log prefix and the run
// trigger.
class RunnerMissedCheckTest : public MissedCheckTest {
protected:
    RunnerMissedCheckTest() : MissedCheckTest(WexloMode()) {}
};

// In this mode the log line gains a "[ZR] " prefix and the run is dispatched with an empty
// trigger.
TEST_F(RunnerMissedCheckTest, LogsWithTheRunnerPrefixAndRunsWithoutATrigger) {
    Table({MakeEvent(kMissedToday)});
    f.core.settings.RerunOpt = 2;
    Now({2026, 12, 16, 10, 5, 0});
    Check();
    EXPECT_EQ(Log(), "[ZR] Running missed event - " + kTodayText + "\r\n\r\n");
    ASSERT_EQ(dispatcher.runs.size(), 1u);
    EXPECT_EQ(dispatcher.runs[0].trigger, "");
}

// The tick's own parts run the check: first tick, then every Recheck minutes.
TEST_F(RunnerMissedCheckTest, TheTickRunsTheCheckThroughTheCoreParts) {
    // Turns every other tick duty into a no-op, so the only effect a tick can have on the notifier
    // is the missed-event check.
    struct Parts : CoreTickParts {
        using CoreTickParts::CoreTickParts;
        void ProcessTerminationQueue(Core&) override {}
        void CheckDueEvents(Core&) override {}
        std::string StatusText() override { return ""; }
        void SetStatusText(const std::string&) override {}
    };
    test::FakeWindows windows;
    test::FakeFiles files;
    // The parts share the fixture's dispatcher and notifier, so results land in the same recorders
    // the direct checks use.
    Parts parts(DueScanServices{dispatcher, windows, files}, &notifier);
    f.core.settings.CheckMissed = -1;
    f.core.settings.Recheck = 60;
    f.core.settings.RerunOpt = 1;
    f.core.settings.NotifyMode = "File";
    f.core.settings.NotifyFlags = "1000";
    f.core.settings.YieldToOthers = 0;
    Table({MakeEvent(kMissedToday)});
    Now({2026, 12, 16, 10, 5, 0});
    // The first tick at 10:05 runs the check at once and sends one notification for Wednesday's
    // missed slot.
    SchedulerTick(f.core, parts);
    ASSERT_EQ(notifier.bodies, std::vector<std::string>{kTodayText});
    // A new miss later that day waits for the next check.
    f.core.EventTable.Edit(0)[fldLastRunDate] = "12-14-2026";
    Now({2026, 12, 16, 10, 30, 0});
    // At 10:30, 25 minutes after the first check and inside the 60 set as Recheck, the tick does
    // not check.
    SchedulerTick(f.core, parts);
    EXPECT_EQ(notifier.bodies.size(), 1u);
    // At 11:05, 60 after the first check, the tick checks again and sends the second notification.
    Now({2026, 12, 16, 11, 5, 0});
    SchedulerTick(f.core, parts);
    EXPECT_EQ(notifier.bodies.size(), 2u);
}

}  // namespace
}  // namespace tavrix
