#pragma once
// Calendar arithmetic on local wall-clock dates and times: no zone and no
// clock, so the due scan, the missed-event check and every caller of the
// clock count days, months and weekdays alike.
#include <cstdint>

namespace tavrix {

struct LocalDateTime {
    int year = 2000;
    int month = 1;   // 1..12
    int day = 1;     // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
    int dayOfWeek = 6;  // 0 = Sunday .. 6 = Saturday
};

inline constexpr std::int64_t kSecondsPerDay = 86400;

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);
// Day of the week (0 = Sunday) of a Gregorian date.
int WeekdayOf(int year, int month, int day);

// Rounds towards minus infinity, so seconds before 1970 fall on their own day.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b);

struct CivilDate {
    int year, month, day;
};

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
std::int64_t DaysFromCivil(int year, int month, int day);
CivilDate CivilFromDays(std::int64_t days);

// What the schedule rules need to know about one calendar day.
struct CalendarDay {
    std::int64_t days;  // since 1970-01-01
    int year, month, day;
    int weekday;  // 0 = Sunday
    int daysInMonth;
};
CalendarDay CalendarDayOf(std::int64_t days);

// Local wall-clock time as seconds since 1970-01-01 00:00:00 of the same wall
// clock: no zone, so a clock change shows up as a jump in these numbers.
std::int64_t LocalSerial(const LocalDateTime& t);
LocalDateTime FromLocalSerial(std::int64_t serial);

// The day of a date (its time aside), as days since 1970-01-01, and the
// midnight that starts such a day.
std::int64_t DaysOf(const LocalDateTime& t);
LocalDateTime DateOf(std::int64_t days);

// The same day of the month so many months on, cut to that month's last day
// where it is shorter.
std::int64_t AddMonths(std::int64_t days, long months);

// The week-th (1..4) such weekday (0 = Sunday) of a month; week 5 and above
// is its last one, which is the fourth where the month has no fifth.
int MonthWeekDay(int year, int month, int weekday, int week);

// Whether a day is the last of its weekday in a month of that many days.
inline bool IsLastOfItsWeekday(int day, int daysInMonth) { return day + 7 > daysInMonth; }

}  // namespace tavrix
