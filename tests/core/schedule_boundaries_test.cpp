// The day boundaries where the due scan and the missed-event check must agree:
// the last such weekday of a month, and a One Date on a day its month lacks.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/schedule_rules.h"
#include "core/event_fields.h"
#include "core/event_table.h"
#include "core/missed_events.h"
#include "core/test_support.h"

namespace tavrix {
namespace {

// Every day or date code in this file gets this repeat part after it, so only the day and date
// codes differ between cases.
constexpr const char* kNoRepeat = "*-0001001";

// Runs at 9:00:00; never run unless a stamp is given.
EventRecord At9(const std::string& type, const std::string& daySpec, const std::string& dateSpec,
                const std::string& lastDate = "", const std::string& lastTime = "") {
    // Starts from NewEventRecord, so fields not set here keep their new-record values. Time parts
    // are stored as text. With both stamp fields left empty the event has never run, which the
    // missed-check cases rely on.
    EventRecord e = NewEventRecord();
    e[fldEnable] = "ON";
    e[fldType] = "Alarm";
    e[fldDescription] = "Wake";
    e[fldScheduleType] = type;
    e[fldDaySpec] = daySpec;
    e[fldDateSpec] = dateSpec;
    e[fldHour] = "9";
    e[fldMinute] = "0";
    e[fldSecond] = "0";
    e[fldLastRunDate] = lastDate;
    e[fldLastRunTime] = lastTime;
    return e;
}

// The weekday comes from WeekdayOf so that the date and its weekday agree, as a real clock reading
// would. Seconds stay zero, so each reading falls on the 9:00:00 slot or a whole minute.
LocalDateTime On(int y, int mo, int d, int h = 9, int mi = 0) {
    return LocalDateTime{y, mo, d, h, mi, 0, 0, WeekdayOf(y, mo, d)};
}

// Puts kNoRepeat after a seven-place day code. For example, "0000005" (a 5 in Saturday's place)
// means the last Saturday.
std::string MonthWeek(const char* code) { return std::string(code) + kNoRepeat; }

// One ClockSlotRun probe. The result and the expected SlotRun are compared as ints, so a failure
// prints a number.
struct ScanCase {
    const char* what;
    EventRecord event;
    LocalDateTime at;
    SlotRun expected;
};

// Day codes: the place is the weekday (Sunday first), the digit the week, 5 the last.
TEST(ScheduleBoundaries, TheScanTakesTheLastWeekdayAsTheLastOneEvenInItsFourthWeek) {
    // Each month has a fifth occurrence of the weekday. January 2026 has Saturdays on the 3rd,
    // 10th, 17th, 24th and 31st, so code 5 must pick the 31st, not the 24th. Code 4 must pick the
    // 24th and not the 31st. February 2027 has Sundays only on the 7th, 14th, 21st and 28th, so
    // there its fourth Sunday is also its last.
    const ScanCase cases[] = {
        {"31-day month ending on the day: the 24th is not the last", At9("Month Week", MonthWeek("0000005"), ""),
         On(2026, 1, 24), SlotRun::None},
        {"31-day month ending on the day: the 31st is", At9("Month Week", MonthWeek("0000005"), ""), On(2026, 1, 31),
         SlotRun::Base},
        {"30-day month: the 23rd is not the last", At9("Month Week", MonthWeek("0005000"), ""), On(2026, 9, 23),
         SlotRun::None},
        {"30-day month: the 30th is", At9("Month Week", MonthWeek("0005000"), ""), On(2026, 9, 30), SlotRun::Base},
        {"leap February: the 22nd is not the last", At9("Month Week", MonthWeek("0050000"), ""), On(2028, 2, 22),
         SlotRun::None},
        {"leap February: the 29th is", At9("Month Week", MonthWeek("0050000"), ""), On(2028, 2, 29), SlotRun::Base},
        {"four-week February: its fourth Sunday is its last", At9("Month Week", MonthWeek("5000000"), ""),
         On(2027, 2, 28), SlotRun::Base},
        {"the fourth Saturday stays the fourth when a fifth follows", At9("Month Week", MonthWeek("0000004"), ""),
         On(2026, 1, 24), SlotRun::Base},
        {"the fourth Saturday is not the fifth", At9("Month Week", MonthWeek("0000004"), ""), On(2026, 1, 31),
         SlotRun::None},
    };
    // Each case is checked alone at its own reading, and a mismatch is labelled with the case's
    // text.
    for (const ScanCase& c : cases)
        EXPECT_EQ(int(ClockSlotRun(c.event, c.at, false)), int(c.expected)) << c.what;
}

TEST(ScheduleBoundaries, TheScanNeverRunsAOneDateOnADayItsMonthLacks) {
    // February 30th, rolled over, would land on March 2nd in 2026, and April 31st on May 1st, so
    // those are the days probed. The cases with repeat codes check that repeats anchored on such a
    // date never start. February 29th, 2028 shows that a real leap day still runs.
    const ScanCase cases[] = {
        {"February 30th is not March 2nd", At9("One Date", "", std::string("02-30-2026") + kNoRepeat), On(2026, 3, 2),
         SlotRun::None},
        {"April 31st is not May 1st", At9("One Date", "", std::string("04-31-2026") + kNoRepeat), On(2026, 5, 1),
         SlotRun::None},
        {"nor do its monthly repeats start", At9("One Date", "", "04-31-2026*+0012401"), On(2026, 6, 1), SlotRun::None},
        {"nor its daily ones", At9("One Date", "", "02-30-2026*+0012201"), On(2026, 3, 3), SlotRun::None},
        {"February 29th of a common year is not March 1st", At9("One Date", "", std::string("02-29-2027") + kNoRepeat),
         On(2027, 3, 1), SlotRun::None},
        {"February 29th of a leap year is a day", At9("One Date", "", std::string("02-29-2028") + kNoRepeat),
         On(2028, 2, 29), SlotRun::Base},
    };
    for (const ScanCase& c : cases)
        EXPECT_EQ(int(ClockSlotRun(c.event, c.at, false)), int(c.expected)) << c.what;
}

// One MissedEventText probe for the event at index 0, read at `now`.
struct MissedCase {
    const char* what;
    EventRecord event;
    LocalDateTime now;
    std::string expected;  // "" = not missed
};

TEST(ScheduleBoundaries, TheMissedCheckLooksForTheSameLastWeekdayAndNoLackingDay) {
    // The text expected when today's 9:00:00 slot has passed without a run. Slots on an earlier
    // day give the "when last expected" text instead.
    const std::string today = "wasn't run at the expected time today.  It should have run at 9:00:00 AM";
    // On January 25th at noon the last Saturday (the 31st) is still ahead, so nothing is missed.
    // The stamp 08-26-2026 is August's last Wednesday, so on September 29th the next one, the
    // 30th, is still ahead. In February 2027 the 28th is the last Sunday, so at 10:00 it counts as
    // missed today.
    const MissedCase cases[] = {
        {"the last Saturday is still ahead on the 25th", At9("Month Week", MonthWeek("0000005"), ""),
         On(2026, 1, 25, 12), ""},
        {"the last Saturday passed unrun on the 31st", At9("Month Week", MonthWeek("0000005"), ""),
         On(2026, 1, 31, 9, 30), today},
        {"the last Wednesday of a 30-day month is still ahead on the 29th",
         At9("Month Week", MonthWeek("0005000"), "", "08-26-2026", "9:00:00 AM"), On(2026, 9, 29, 12), ""},
        {"the last Sunday of a four-week February", At9("Month Week", MonthWeek("5000000"), "", "01-31-2027",
                                                        "9:00:00 AM"),
         On(2027, 2, 28, 10), today},
        {"February 30th is never missed", At9("One Date", "", std::string("02-30-2026") + kNoRepeat), On(2026, 3, 5, 12),
         ""},
        {"nor are its monthly repeats", At9("One Date", "", "04-31-2026*+0012401"), On(2026, 6, 2, 12), ""},
        {"February 29th of a leap year is", At9("One Date", "", std::string("02-29-2028") + kNoRepeat),
         On(2028, 3, 1, 12), "wasn't run when last expected.  It should have run on 02-29-2028 at 9:00:00 AM"},
    };
    // One fixture serves every case. Replace leaves each case's event alone in the table, at index
    // 0.
    test::CoreFixture f;
    for (const MissedCase& c : cases) {
        f.core.EventTable.Replace({c.event});
        EXPECT_EQ(MissedEventText(f.core, 0, c.now), c.expected) << c.what;
    }
}

}  // namespace
}  // namespace tavrix
