/*
 * Table-driven checks of two parsers: ParseTimeOfDay, turning a time text into seconds since
 * midnight or nullopt, and ReadMonthDayYear, reading a month-day-year date into a CivilDate. Each
 * row pairs an input with the expected result, and the input is streamed into any failure message
 * so the failing row is named.
 */
#include "core/time_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <tuple>

namespace tavrix {
namespace {

TEST(LocalTime, StoredTimesOfDay) {
    struct Case {
        const char* text;
        std::optional<int> seconds;
    };
    // Twelve-hour texts map 12 AM to hour 0 and 12 PM to hour 12, the marker may come first or
    // last in either letter case, and '.' works as a separator; an empty text, a word, a lone
    // number, a date prefix and hour 25 are all rejected.
    const Case cases[] = {{"7:13:05 AM", 7 * 3600 + 13 * 60 + 5},
                          {"7:13:05 PM", 19 * 3600 + 13 * 60 + 5},
                          {"12:00:00 AM", 0},
                          {"12:30:00 PM", 12 * 3600 + 1800},
                          {"19:13:05", 19 * 3600 + 13 * 60 + 5},
                          {"7:13 pm", 19 * 3600 + 13 * 60},
                          {"AM 10:00:09", 10 * 3600 + 9},
                          {"PM 1:05:00", 13 * 3600 + 300},
                          {"PM 12:05:00", 12 * 3600 + 300},
                          {"AM 12:05:00", 300},
                          {"19.13.05", 19 * 3600 + 13 * 60 + 5},
                          {"07:13", 7 * 3600 + 13 * 60},
                          {"", std::nullopt},
                          {"noon", std::nullopt},
                          {"10", std::nullopt},
                          {"2026-01-05 10:00", std::nullopt},
                          {"25:00:00", std::nullopt}};
    for (const Case& c : cases) EXPECT_EQ(ParseTimeOfDay(c.text), c.seconds) << c.text;

    // Markers in the locale's own words, first or last (bytes of its code page).
    const TimeMarkers eastAsian{"\xC9\xCF\xCE\xE7", "\xCF\xC2\xCE\xE7"};
    // Passed in, the locale's own markers act first or last as AM and PM do, and a 24-hour text
    // without any marker still parses.
    const Case own[] = {{"\xC9\xCF\xCE\xE7 10:00:09", 10 * 3600 + 9},
                        {"\xCF\xC2\xCE\xE7 3:00:09", 15 * 3600 + 9},
                        {"3:00:09 \xCF\xC2\xCE\xE7", 15 * 3600 + 9},
                        {"15:00:09", 15 * 3600 + 9}};
    for (const Case& c : own) EXPECT_EQ(ParseTimeOfDay(c.text, eastAsian), c.seconds) << c.text;
}

TEST(StoredDates, MonthDayYearAtTheStartOfAFieldAndOnlyDatesThatExist) {
    struct Case {
        const char* text;
        bool read;
        int year, month, day;
    };
    // Only two-digit month, two-digit day and four-digit year joined by '-' are read, trailing
    // text after the year is allowed, year 0 is allowed, and a day must exist in its month and
    // year: February 29 passes in 2028 but not 2027.
    const Case cases[] = {
        {"01-05-2026", true, 2026, 1, 5},        {"02-29-2028*+0002401", true, 2028, 2, 29},
        {"12-31-0000", true, 0, 12, 31},         {"02-29-2027", false, 0, 0, 0},
        {"04-31-2026", false, 0, 0, 0},          {"13-01-2026", false, 0, 0, 0},
        {"00-10-2026", false, 0, 0, 0},          {"01-00-2026", false, 0, 0, 0},
        {"1-05-2026", false, 0, 0, 0},           {"01/05/2026", false, 0, 0, 0},
        {"01-0a-2026", false, 0, 0, 0},          {"01-05-26", false, 0, 0, 0},
        {"", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        CivilDate date{};
        // ASSERT stops at the first wrong read-or-not answer, before that row's date fields are
        // compared.
        ASSERT_EQ(ReadMonthDayYear(c.text, date), c.read) << c.text;
        // The date is compared only for rows that read; a refused row's date is left unchecked.
        if (c.read) EXPECT_EQ(std::make_tuple(date.year, date.month, date.day), std::make_tuple(c.year, c.month, c.day));
    }
}

}  // namespace
}  // namespace tavrix
