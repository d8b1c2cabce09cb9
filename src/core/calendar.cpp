/*
 * Converts between civil dates and a count of days from 1970-01-01, which is day 0, and between
 * local date-times and a count of seconds on the same base. Month steps, weekdays and the n-th
 * weekday of a month are all worked out from those counts, so callers can do date arithmetic on
 * plain integers.
 */
#include "core/calendar.h"

#include <algorithm>

namespace tavrix {

// Gregorian rule: 2024 and 2000 are leap years, 1900 is not.
bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// A month outside 1 to 12 gives 0 days instead of reading outside the table.
int DaysInMonth(int year, int month) {
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Month must be 1 to 12, as it indexes kOffsets. For 2024-03-01 this gives (2024+506-20+5+2+1)%7 =
// 5, a Friday.
int WeekdayOf(int year, int month, int day) {
    // Sakamoto's method; 0 = Sunday.
    static const int kOffsets[12] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    if (month < 3) year -= 1;
    return (year + year / 4 - year / 100 + year / 400 + kOffsets[month - 1] + day) % 7;
}

// Division that rounds toward minus infinity. FloorDiv(-1, 86400) is -1, where plain division
// gives 0.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Counts days on a year that starts in March, so a leap day falls last in its year. Each era is a
// 400-year block of 146097 days. 1970-01-01 gives 0 and 1969-12-31 gives -1.
std::int64_t DaysFromCivil(int year, int month, int day) {
    const std::int64_t y = year - (month <= 2 ? 1 : 0);
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// Inverse of DaysFromCivil. A March-based month index mp of 10 or 11 is January or February, so
// the year is raised by one for those months.
CivilDate CivilFromDays(std::int64_t days) {
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t doe = days - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const int day = int(doy - (153 * mp + 2) / 5 + 1);
    const int month = int(mp < 10 ? mp + 3 : mp - 9);
    return CivilDate{int(yoe + era * 400 + (month <= 2 ? 1 : 0)), month, day};
}

// C++ % keeps the sign, and the +11 brings it back into range. Day -1 gives (-1+11)%7 = 3, a
// Wednesday.
CalendarDay CalendarDayOf(std::int64_t days) {
    const CivilDate c = CivilFromDays(days);
    const int weekday = int(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
    return CalendarDay{days, c.year, c.month, c.day, weekday, DaysInMonth(c.year, c.month)};
}

// Seconds from local midnight of 1970-01-01, with no time zone or daylight saving applied.
std::int64_t LocalSerial(const LocalDateTime& t) {
    return DaysFromCivil(t.year, t.month, t.day) * kSecondsPerDay + t.hour * 3600 + t.minute * 60 + t.second;
}

// FloorDiv keeps the second of the day in 0 to 86399 for negative serials, so -1 becomes
// 1969-12-31 23:59:59.
LocalDateTime FromLocalSerial(std::int64_t serial) {
    const std::int64_t days = FloorDiv(serial, kSecondsPerDay);
    const int sec = int(serial - days * kSecondsPerDay);
    const CalendarDay d = CalendarDayOf(days);
    return LocalDateTime{d.year, d.month, d.day, sec / 3600, sec / 60 % 60, sec % 60, 0, d.weekday};
}

std::int64_t DaysOf(const LocalDateTime& t) { return DaysFromCivil(t.year, t.month, t.day); }

LocalDateTime DateOf(std::int64_t days) { return FromLocalSerial(days * kSecondsPerDay); }

// The day is clamped to the target month, so 2024-01-31 plus one month is 2024-02-29.
std::int64_t AddMonths(std::int64_t days, long months) {
    const LocalDateTime d = DateOf(days);
    const long total = long(d.year) * 12 + (d.month - 1) + months;
    const int year = int(total / 12);
    const int month = int(total % 12) + 1;
    return DaysFromCivil(year, month, std::min(d.day, DaysInMonth(year, month)));
}

// For Monday (1), week 2 of March 2024, where the 1st is weekday 5: day = 1+(1-5+7)%7 = 4, plus 7
// gives the 11th. A week of 5 or more steps on by whole weeks until IsLastOfItsWeekday accepts the
// day.
int MonthWeekDay(int year, int month, int weekday, int week) {
    const int daysInMonth = DaysInMonth(year, month);
    int day = 1 + (weekday - WeekdayOf(year, month, 1) + 7) % 7;
    if (week >= 5) {
        while (!IsLastOfItsWeekday(day, daysInMonth)) day += 7;
    } else {
        day += 7 * (week - 1);
    }
    return day;
}

}  // namespace tavrix
