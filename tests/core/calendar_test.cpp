#include "core/calendar.h"

#include <gtest/gtest.h>

#include <tuple>

#include "core/schedule_test_events.h"

namespace tavrix {
namespace {

using namespace test;

TEST(LocalTime, SerialsRoundTripAndCarryTheWeekday) {
    for (const char* when : {"1970-01-01 00:00:00", "2000-02-29 12:34:56", "2026-12-31 23:59:59", "2028-03-01 00:00:00",
                             "1969-12-31 23:59:59"}) {
        const LocalDateTime t = At(when);
        const LocalDateTime back = FromLocalSerial(LocalSerial(t));
        EXPECT_EQ(std::make_tuple(back.year, back.month, back.day, back.hour, back.minute, back.second, back.dayOfWeek),
                  std::make_tuple(t.year, t.month, t.day, t.hour, t.minute, t.second, t.dayOfWeek))
            << when;
    }
    EXPECT_EQ(LocalSerial(At("2026-03-01 00:00:00")) - LocalSerial(At("2026-02-28 23:59:59")), 1);
}

// The missed-event check finds the day of a Month Week slot here, and the
// scan's rule for the last week is the same: a "last" weekday is the fifth
// where the month has one and the fourth where it has not, never "none".
TEST(Calendar, MonthWeekDayCountsTheWeekdaysOfTheMonthAndLastIsAlwaysThere) {
    struct Case {
        int year, month, weekday, week;
        int day;
    };
    // January 2026 starts on a Thursday and has five Fridays; February four.
    const Case cases[] = {
        {2026, 1, 5, 1, 2},  {2026, 1, 5, 4, 23}, {2026, 1, 5, 5, 30}, {2026, 2, 5, 4, 27}, {2026, 2, 5, 5, 27},
        {2026, 1, 4, 1, 1},  {2026, 1, 3, 1, 7},  {2026, 1, 6, 5, 31}, {2026, 2, 0, 5, 22}, {2028, 2, 2, 5, 29},
        {2027, 2, 2, 5, 23}, {2026, 1, 5, 9, 30},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MonthWeekDay(c.year, c.month, c.weekday, c.week), c.day)
            << c.year << "-" << c.month << " weekday " << c.weekday << " week " << c.week;
        EXPECT_EQ(WeekdayOf(c.year, c.month, MonthWeekDay(c.year, c.month, c.weekday, c.week)), c.weekday);
    }
}

TEST(Calendar, AddMonthsKeepsTheDayOrTheMonthsLastDay) {
    struct Case {
        const char* from;
        long months;
        const char* to;
    };
    const Case cases[] = {
        {"2026-12-31 00:00:00", 1, "2027-01-31 00:00:00"}, {"2026-12-31 00:00:00", 2, "2027-02-28 00:00:00"},
        {"2027-01-31 00:00:00", 13, "2028-02-29 00:00:00"}, {"2026-01-30 00:00:00", 3, "2026-04-30 00:00:00"},
        {"2026-05-15 00:00:00", 0, "2026-05-15 00:00:00"},  {"2026-05-15 00:00:00", 24, "2028-05-15 00:00:00"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AddMonths(DaysOf(At(c.from)), c.months), DaysOf(At(c.to))) << c.from << " + " << c.months;
    }
}

}  // namespace
}  // namespace tavrix
