/*
 * Checks ClockSlotRun and WatchRunDue. ClockSlotRun says whether a clock-scheduled event has its
 * base run, one of its repeats, or nothing on a given local second. WatchRunDue decides whether a
 * watch event runs again, given its last-run stamp. Ev builds each event from a schedule type, a
 * seven-character day code followed by a repeat code from Rep or kNoRepeat, and an hh:mm:ss time;
 * One Date events also carry a date and its own repeat code. The expectations read Rep(count,
 * unit, gap) as count repeats every gap units, with unit 0 minutes, 1 hours, 2 days, 3 weeks and 4
 * months.
 */
#include "core/schedule_rules.h"

#include <gtest/gtest.h>

#include <initializer_list>

#include "core/event_fields.h"
#include "core/schedule_test_events.h"
#include "core/test_support.h"

namespace tavrix {
namespace {

using namespace test;

// One probe: a local time in the "yyyy-mm-dd hh:mm:ss" form At parses, and the run kind
// ClockSlotRun must report at that second.
struct SlotCase {
    const char* when;
    SlotRun expected;
};

// Evaluates one event at every probe with the third argument false and compares the enums as ints,
// so a failure prints plain numbers; the message names the schedule type, day spec and date spec,
// so the failing row can be found.
void ExpectSlots(const EventRecord& e, std::initializer_list<SlotCase> cases) {
    for (const SlotCase& c : cases) {
        EXPECT_EQ(int(ClockSlotRun(e, At(c.when), false)), int(c.expected))
            << e[fldScheduleType] << " " << e[fldDaySpec] << " " << e[fldDateSpec] << " at " << c.when;
    }
}

// Short names that keep each probe of the tables below on one line.
constexpr SlotRun None = SlotRun::None;
constexpr SlotRun Base = SlotRun::Base;
constexpr SlotRun Repeat = SlotRun::Repeat;

// 2026-01-05 is a Monday; January 2026 has five Fridays (2..30), February four (6..27).

TEST(ScheduleRules, WeeklyRunsOnFlaggedDaysWithMinuteAndHourRepeatsBeforeMidnight) {
    // Index 1 of the day code is flagged, which is Monday 2026-01-05 here. Rep(3, 0, 15) gives
    // minute repeats at 10:15, 10:30 and 10:45 after the 10:00:00 base. 10:20 lies off the
    // 15-minute step, and one second either side of the base is no run, so slots match to the
    // second.
    ExpectSlots(Ev("Weekly", "0100000", Rep(3, 0, 15), "10:00:00"), {{"2026-01-05 10:00:00", Base},
                                                                     {"2026-01-05 09:59:59", None},
                                                                     {"2026-01-05 10:00:01", None},
                                                                     {"2026-01-05 10:15:00", Repeat},
                                                                     {"2026-01-05 10:45:00", Repeat},
                                                                     {"2026-01-05 10:20:00", None},
                                                                     {"2026-01-05 11:00:00", None},  // beyond the count
                                                                     {"2026-01-06 10:00:00", None},
                                                                     {"2026-01-06 10:15:00", None}});
    // Hourly repeats from 22:00 reach 23:00 the same day. The repeats that would fall at 00:00 and
    // 01:00 the next day do not run, though every day is flagged and the count of five is not used
    // up.
    ExpectSlots(Ev("Weekly", "1111111", Rep(5, 1, 1), "22:00:00"),
                {{"2026-01-05 23:00:00", Repeat}, {"2026-01-06 00:00:00", None}, {"2026-01-06 01:00:00", None}});
    // A base at 23:59:30 still runs, but its minute repeats at 00:00:30 and 00:01:30 fall on the
    // next day and do not run.
    ExpectSlots(Ev("Weekly", "1111111", Rep(5, 0, 1), "23:59:30"),
                {{"2026-01-05 23:59:30", Base}, {"2026-01-06 00:00:30", None}, {"2026-01-06 00:01:30", None}});
    // Day units do not repeat a weekly schedule; no flag, no run.
    ExpectSlots(Ev("Weekly", "0100000", Rep(3, 2, 1), "10:00:00"), {{"2026-01-06 10:00:00", None}});
    // An all-zero day code with no repeat runs on no day.
    ExpectSlots(Ev("Weekly", "0000000", kNoRepeat, "10:00:00"), {{"2026-01-05 10:00:00", None}});
}

// For Month Day the last two digits of the day code give the day of the month; the expectations
// make 32 the month's last day, and repeats stay inside the month.
TEST(ScheduleRules, MonthDayDayNumberLastDayAndDayRepeatsWithinTheMonth) {
    // Day 15 with Rep(3, 2, 2) repeats on the 17th, 19th and 21st. The 23rd would be a fourth
    // repeat, and the 16th is off the two-day step. February starts over with its own base on the
    // 15th.
    ExpectSlots(Ev("Month Day", "0000015", Rep(3, 2, 2), "08:00:00"), {{"2026-01-15 08:00:00", Base},
                                                                       {"2026-01-16 08:00:00", None},
                                                                       {"2026-01-17 08:00:00", Repeat},
                                                                       {"2026-01-21 08:00:00", Repeat},
                                                                       {"2026-01-23 08:00:00", None},
                                                                       {"2026-01-17 08:00:01", None},
                                                                       {"2026-02-15 08:00:00", Base},
                                                                       {"2026-02-17 08:00:00", Repeat}});
    // Day 1 with weekly repeats runs on 8 and 15 March; 22 March would be a third repeat with a
    // count of two.
    ExpectSlots(Ev("Month Day", "0000001", Rep(2, 3, 1), "08:00:00"),
                {{"2026-03-08 08:00:00", Repeat}, {"2026-03-15 08:00:00", Repeat}, {"2026-03-22 08:00:00", None}});
    // Day 32 follows each month's length: 28 February 2027, 29 February 2028 (a leap year, so its
    // 28th does not match), 30 April and 31 January.
    ExpectSlots(Ev("Month Day", "0000032", kNoRepeat, "08:00:00"), {{"2027-02-28 08:00:00", Base},
                                                                    {"2028-02-28 08:00:00", None},
                                                                    {"2028-02-29 08:00:00", Base},
                                                                    {"2026-04-30 08:00:00", Base},
                                                                    {"2026-01-30 08:00:00", None},
                                                                    {"2026-01-31 08:00:00", Base}});
    // Day 31 is not moved into a shorter month: April has no run on the 30th or on 1 May, and May
    // runs on its 31st.
    ExpectSlots(Ev("Month Day", "0000031", kNoRepeat, "08:00:00"),
                {{"2026-04-30 08:00:00", None}, {"2026-05-01 08:00:00", None}, {"2026-05-31 08:00:00", Base}});
    // Day 30 with daily repeats: the 31st is the first repeat, but the ones that would fall on 1
    // and 2 February do not run.
    ExpectSlots(Ev("Month Day", "0000030", Rep(5, 2, 1), "08:00:00"), {{"2026-01-30 08:00:00", Base},
                                                                       {"2026-01-31 08:00:00", Repeat},
                                                                       {"2026-02-01 08:00:00", None},
                                                                       {"2026-02-02 08:00:00", None}});
    // Three-hourly repeats from 08:00 on day 10 run at 11:00 and 14:00. 17:00 would be a third
    // repeat, and the next day has none.
    ExpectSlots(Ev("Month Day", "0000010", Rep(2, 1, 3), "08:00:00"), {{"2026-01-10 11:00:00", Repeat},
                                                                       {"2026-01-10 14:00:00", Repeat},
                                                                       {"2026-01-10 17:00:00", None},
                                                                       {"2026-01-11 11:00:00", None}});
}

// For Month Week the flagged position picks the weekday (index 5 Friday, index 2 Tuesday) and its
// digit the occurrence; the expectations read 5 as the last one.
TEST(ScheduleRules, MonthWeekFirstToFourthAndLastOccurrence) {
    // One 30-minute repeat after the base: 30 January at 10:30, in a month with five Fridays.
    const EventRecord lastFriday = Ev("Month Week", "0000050", Rep(1, 0, 30), "10:00:00");
    ExpectSlots(lastFriday, {{"2026-01-30 10:00:00", Base},
                             {"2026-01-30 10:30:00", Repeat},
                             {"2026-01-23 10:00:00", None},
                             {"2026-02-27 10:00:00", Base},  // a month with four Fridays has a last one too
                             {"2026-02-20 10:00:00", None},
                             {"2026-01-29 10:00:00", None}});
    // Occurrence 4 is the fourth Friday even where a fifth follows, so 23 January matches and 30
    // January does not; in February the fourth Friday is also the last, the 27th.
    ExpectSlots(Ev("Month Week", "0000040", kNoRepeat, "10:00:00"),
                {{"2026-01-23 10:00:00", Base}, {"2026-01-30 10:00:00", None}, {"2026-02-27 10:00:00", Base}});
    // The first Friday of January 2026 is the 2nd; the second Friday, the 9th, does not match.
    ExpectSlots(Ev("Month Week", "0000010", kNoRepeat, "10:00:00"),
                {{"2026-01-02 10:00:00", Base}, {"2026-01-09 10:00:00", None}});
    // The second Tuesday is 13 January; the 6th is the first.
    ExpectSlots(Ev("Month Week", "0020000", kNoRepeat, "10:00:00"),
                {{"2026-01-13 10:00:00", Base}, {"2026-01-06 10:00:00", None}});
}

TEST(ScheduleRules, OneDateWithRepeatsOverDaysWeeksAndMonthEnds) {
    // The date's repeat code follows the date in the date spec. Rep(2, 0, 30) adds 09:30 and 10:00
    // on 15 June, 10:30 would be a third repeat, and nothing carries over to the next day.
    ExpectSlots(Ev("One Date", "0000000", kNoRepeat, "09:00:00", "06-15-2026", Rep(2, 0, 30)),
                {{"2026-06-15 09:00:00", Base},
                 {"2026-06-15 09:30:00", Repeat},
                 {"2026-06-15 10:00:00", Repeat},
                 {"2026-06-15 10:30:00", None},
                 {"2026-06-16 09:00:00", None},
                 {"2026-06-16 09:30:00", None}});
    // Without repeats the date runs once: neither the next day nor the same date a year later
    // matches.
    ExpectSlots(Ev("One Date", "0000000", kNoRepeat, "09:00:00", "06-15-2026"),
                {{"2026-06-16 09:00:00", None}, {"2027-06-15 09:00:00", None}});
    // Two-day repeats from 15 June run on the 17th and 19th. The 16th is off the step, the 21st is
    // beyond the count, and a second late is no run.
    ExpectSlots(Ev("One Date", "0000000", kNoRepeat, "09:00:00", "06-15-2026", Rep(2, 2, 2)),
                {{"2026-06-16 09:00:00", None},
                 {"2026-06-17 09:00:00", Repeat},
                 {"2026-06-19 09:00:00", Repeat},
                 {"2026-06-21 09:00:00", None},
                 {"2026-06-17 09:00:01", None}});
    // Weekly repeats from Monday 15 June run on 22 and 29 June; 6 July would be a third.
    ExpectSlots(Ev("One Date", "0000000", kNoRepeat, "09:00:00", "06-15-2026", Rep(2, 3, 1)),
                {{"2026-06-22 09:00:00", Repeat}, {"2026-06-29 09:00:00", Repeat}, {"2026-07-06 09:00:00", None}});
    // Monthly repeats keep the day of the date, cut to shorter months.
    ExpectSlots(Ev("One Date", "0000000", kNoRepeat, "09:00:00", "12-31-2026", Rep(14, 4, 1)),
                {{"2026-12-31 09:00:00", Base},
                 {"2027-01-31 09:00:00", Repeat},
                 {"2027-02-28 09:00:00", Repeat},
                 {"2027-03-03 09:00:00", None},
                 {"2027-03-31 09:00:00", Repeat},
                 {"2027-04-30 09:00:00", Repeat},
                 {"2027-05-01 09:00:00", None},
                 {"2028-02-28 09:00:00", None},
                 {"2028-02-29 09:00:00", Repeat},
                 {"2028-03-31 09:00:00", None}});
    // Every second month from 31 January 2027 runs on 31 March and 31 May; February falls between
    // the steps.
    ExpectSlots(Ev("One Date", "0000000", kNoRepeat, "09:00:00", "01-31-2027", Rep(6, 4, 2)),
                {{"2027-02-28 09:00:00", None}, {"2027-03-31 09:00:00", Repeat}, {"2027-05-31 09:00:00", Repeat}});
    // A twelve-month gap from 29 February 2028 repeats yearly, cut to 28 February in 2029 and
    // 2030; 2031 would be a third repeat.
    ExpectSlots(Ev("One Date", "0000000", kNoRepeat, "09:00:00", "02-29-2028", Rep(2, 4, 12)),
                {{"2029-02-28 09:00:00", Repeat}, {"2030-02-28 09:00:00", Repeat}, {"2031-02-28 09:00:00", None}});
}

TEST(ScheduleRules, FieldsThatDescribeNoScheduleAreNeverDue) {
    const char* monday10 = "2026-01-05 10:00:00";
    // Each record in the loop spoils one field: an hour that is not a number, hour 24, an empty or
    // unknown schedule type, a Month Day day of 0 or with letters, a Month Week digit of 8, or a
    // One Date date that does not exist.
    EventRecord badHour = Ev("Weekly", "0100000", kNoRepeat, "10:00:00");
    badHour[fldHour] = "1x";
    EventRecord hour24 = Ev("Weekly", "1111111", kNoRepeat, "10:00:00");
    hour24[fldHour] = "24";
    EventRecord noSeconds = Ev("Weekly", "0100000", kNoRepeat, "10:00:00");
    noSeconds[fldSecond] = "";
    for (const EventRecord& e :
         {badHour, hour24, Ev("", "1111111", kNoRepeat, "10:00:00"), Ev("Daily", "1111111", kNoRepeat, "10:00:00"),
          Ev("Month Day", "0000000", kNoRepeat, "10:00:00"), Ev("Month Day", "00000ab", kNoRepeat, "10:00:00"),
          Ev("Month Week", "0080000", kNoRepeat, "10:00:00"),
          Ev("One Date", "0000000", kNoRepeat, "10:00:00", "02-30-2026")}) {
        EXPECT_EQ(int(ClockSlotRun(e, At(monday10), false)), int(None)) << e[fldScheduleType] << " " << e[fldDaySpec];
    }
    // An empty seconds field does not void the schedule; the event still has its base at 10:00:00.
    EXPECT_EQ(int(ClockSlotRun(noSeconds, At(monday10), false)), int(Base));
    // Schedule names ignore letter case in the main program only.
    const EventRecord lower = Ev("weekly", "0100000", kNoRepeat, "10:00:00");
    EXPECT_EQ(int(ClockSlotRun(lower, At(monday10), false)), int(Base));
    // With the third argument true, the lowercase type describes no schedule at all.
    EXPECT_EQ(int(ClockSlotRun(lower, At(monday10), true)), int(None));
}

// The expectations read the interval as two digits and a unit digit: "300" is 30 seconds, "051" 5
// minutes, "022" 2 hours and "301" 30 minutes. A run is due only once more than the interval has
// passed: at exactly 10:00:30 after a 10:00:00 run it is not, a second later it is.
TEST(WatchRules, RunDecisionAfterAHit) {
    struct Case {
        const char* lastDate;
        const char* lastTime;
        const char* interval;
        const char* now;
        bool due;
    };
    // A same-day stamp with an empty or unreadable time is due, and so is a now equal to the
    // stamp.
    const Case cases[] = {
        {"01-04-2026", "10:00:00 AM", "300", "2026-01-05 10:00:05", true},  // last run on another day
        {"01-05-2026", "", "300", "2026-01-05 10:00:05", true},
        {"01-05-2026", "10:00:00 AM", "300", "2026-01-05 10:00:30", false},
        {"01-05-2026", "10:00:00 AM", "300", "2026-01-05 10:00:31", true},
        {"01-05-2026", "10:00:00 AM", "300", "2026-01-05 09:59:00", true},  // clock set back below the last run
        {"01-05-2026", "10:00:00 AM", "300", "2026-01-05 10:00:00", true},
        {"01-05-2026", "10:00:00 AM", "051", "2026-01-05 10:05:00", false},
        {"01-05-2026", "10:00:00 AM", "051", "2026-01-05 10:05:01", true},
        {"01-05-2026", "10:00:00 AM", "022", "2026-01-05 12:00:01", true},
        {"01-05-2026", "10:00:00 AM", "022", "2026-01-05 11:59:59", false},
        {"01-05-2026", "10:00:00 AM", "057", "2026-01-05 23:59:59", false},  // other units: once a day
        {"01-05-2026", "11:00:00 PM", "022", "2026-01-05 23:59:59", false},  // L + N past midnight
        {"01-05-2026", "not a time", "300", "2026-01-05 10:00:05", true},
        {"01-05-2026", "AM 10:00:09", "301", "2026-01-05 10:00:10", false},  // marker first
        {"01-05-2026", "AM 10:00:09", "301", "2026-01-05 10:30:10", true},
    };
    // This format also reads a stamp with the AM/PM marker first: "AM 10:00:09" with 30 minutes is
    // not due a second later, but is due thirty minutes on.
    const test::EnUsFormat enUs;
    for (const Case& c : cases) {
        EventRecord e = Watch("On Window", "Notepad", c.interval);
        e[fldLastRunDate] = c.lastDate;
        e[fldLastRunTime] = c.lastTime;
        EXPECT_EQ(WatchRunDue(e, At(c.now), false, enUs), c.due) << c.lastTime << " " << c.interval << " " << c.now;
    }
    // Where the system's own stamps cannot be read back, an unreadable stamp of
    // today means the event ran today: reading it as long ago would run it
    // every second.
    test::MarkerFirstFormat unreadable;
    unreadable.unreadable = true;
    EventRecord e = Watch("On Window", "Notepad", "301");
    e[fldLastRunDate] = "01-05-2026";
    e[fldLastRunTime] = "tea time";
    EXPECT_FALSE(WatchRunDue(e, At("2026-01-05 10:00:05"), false, unreadable));
    // The same unreadable stamp on the previous date is due, because the date alone shows the last
    // run was on another day.
    EXPECT_TRUE(WatchRunDue(e, At("2026-01-06 10:00:05"), false, unreadable));
}

}  // namespace
}  // namespace tavrix
