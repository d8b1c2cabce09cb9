/*
 * Checks the text DescribeSchedule gives for an event's schedule, over each schedule type and a
 * range of day, date and watch codes. It also checks OneDateOf, which reads a One Date's stored
 * date. The main table goes through a CoreFixture's event table by index. Other tests call the
 * overload that takes a record and a formatter, to show that time parts are shown as stored and
 * that a One Date's text comes from the formatter, or is the stored date when there is none.
 * Indices outside the table give an empty string.
 */
#include "core/schedule_description.h"

#include <gtest/gtest.h>

#include <string>

#include "core/event_fields.h"
#include "core/test_support.h"

namespace tavrix {
namespace {

using test::CoreFixture;

// The four stored fields that vary, and the text expected for them.
struct DescribeCase {
    const char* type;
    const char* daySpec;
    const char* dateSpec;
    const char* watchTarget;
    const char* expected;
};

// Every event runs at 07:05:00 unless the text says otherwise; the repeat
// codes after the day and date codes never change the text.
const DescribeCase kDescribeCases[] = {
    // A new event, and an unknown or differently written type: the weekly table.
    {"", "0000000*-0001001", "", "", "Never"},
    {"Timer", "0100000*-0001001", "", "", "Mondays at 07:05:00"},
    {"month day", "0000010*-0001001", "", "", "Fridays at 07:05:00"},
    {"ON WINDOW", "0000000*-0001001", "", "Notepad", "Never"},
    // Weekly: the named codes.
    {"Weekly", "1000000*-0001001", "", "", "Sundays at 07:05:00"},
    {"Weekly", "0100000*+0003102", "", "", "Mondays at 07:05:00"},
    {"Weekly", "0010000*-0001001", "", "", "Tuesdays at 07:05:00"},
    {"Weekly", "0001000*-0001001", "", "", "Wednesdays at 07:05:00"},
    {"Weekly", "0000100*-0001001", "", "", "Thursdays at 07:05:00"},
    {"Weekly", "0000010*-0001001", "", "", "Fridays at 07:05:00"},
    {"Weekly", "0000001*+0010030", "", "", "Saturdays at 07:05:00"},
    {"Weekly", "0111110*-0001001", "", "", "Weekdays at 07:05:00"},
    {"Weekly", "1000001*-0001001", "", "", "Weekends at 07:05:00"},
    {"Weekly", "1111111*+0002401", "", "", "Everyday at 07:05:00"},
    {"Weekly", "0000000*+0002401", "", "", "Never"},
    // Weekly: other sets of days are spelt out, letters shared by two days and all.
    {"Weekly", "0010100*-0001001", "", "", "T.T at 07:05:00"},
    {"Weekly", "0101010*-0001001", "", "", "M.W.F at 07:05:00"},
    {"Weekly", "1100000*-0001001", "", "", "S.M at 07:05:00"},
    {"Weekly", "1111110*-0001001", "", "", "S.M.T.W.T.F at 07:05:00"},
    {"Weekly", "0100001*-0001001", "", "", "M.S at 07:05:00"},
    // Month Day: suffixes, the last day and codes past it.
    {"Month Day", "0000001*-0001001", "", "", "1st of Mo at 07:05:00"},
    {"Month Day", "0000002*-0001001", "", "", "2nd of Mo at 07:05:00"},
    {"Month Day", "0000003*-0001001", "", "", "3rd of Mo at 07:05:00"},
    {"Month Day", "0000004*-0001001", "", "", "4th of Mo at 07:05:00"},
    {"Month Day", "0000011*-0001001", "", "", "11th of Mo at 07:05:00"},
    {"Month Day", "0000012*+0002201", "", "", "12th of Mo at 07:05:00"},
    {"Month Day", "0000013*-0001001", "", "", "13th of Mo at 07:05:00"},
    {"Month Day", "0000021*-0001001", "", "", "21st of Mo at 07:05:00"},
    {"Month Day", "0000022*-0001001", "", "", "22nd of Mo at 07:05:00"},
    {"Month Day", "0000023*-0001001", "", "", "23rd of Mo at 07:05:00"},
    {"Month Day", "0000031*-0001001", "", "", "31st of Mo at 07:05:00"},
    {"Month Day", "0000032*-0001001", "", "", "Last of Mo at 07:05:00"},
    {"Month Day", "0000033*-0001001", "", "", "Never"},
    // Month Week: the week digit at the weekday's place.
    {"Month Week", "1000000*-0001001", "", "", "1st Sun at 07:05:00"},
    {"Month Week", "0200000*-0001001", "", "", "2nd Mon at 07:05:00"},
    {"Month Week", "0050000*+0001301", "", "", "Last Tue at 07:05:00"},
    {"Month Week", "0003000*-0001001", "", "", "3rd Wed at 07:05:00"},
    {"Month Week", "0000400*-0001001", "", "", "4th Thu at 07:05:00"},
    {"Month Week", "0000010*-0001001", "", "", "1st Fri at 07:05:00"},
    {"Month Week", "0000005*-0001001", "", "", "Last Sat at 07:05:00"},
    {"Month Week", "0070000*-0001001", "", "", "Tue at 07:05:00"},  // no week word for 7
    {"Month Week", "0000000*-0001001", "", "", "Never"},
    {"Month Week", "8000000*-0001001", "", "", "Never"},
    {"Month Week", "0000009*-0001001", "", "", "Never"},
    // One Date: the system's short date, or "Unspecified" with the time.
    {"One Date", "0000000*-0001001", "12-15-2026*-0001001", "", "12/15/2026 at 07:05:00"},
    {"One Date", "0000000*-0001001", "01-05-2027*+0003401", "", "1/5/2027 at 07:05:00"},
    {"One Date", "0000000*-0001001", "02-29-2028", "", "2/29/2028 at 07:05:00"},
    {"One Date", "0000000*-0001001", "1-5-2027*-0001001", "", "Unspecified at 07:05:00"},
    {"One Date", "0000000*-0001001", "12/15/2026*-0001001", "", "Unspecified at 07:05:00"},
    {"One Date", "0000000*-0001001", "", "", "Unspecified at 07:05:00"},
    // A day the calendar does not have is no date either.
    {"One Date", "0000000*-0001001", "02-30-2026*-0001001", "", "Unspecified at 07:05:00"},
    {"One Date", "0000000*-0001001", "13-01-2026*-0001001", "", "Unspecified at 07:05:00"},
    // Watch schedules have no time part.
    {"On Window", "0000000*-0001001", "", "Untitled - Notepad", "On Window Untitled - Notepad"},
    {"On Window", "0100000*-0001001", "", "", "Never"},
    {"On Window", "0100000*-0001001", "", " ", "Never "},
    {"File Change", "0100000*-0001001", "", "C:\\data\\report.txt|12/1/2026 7:00:00 AM|1234",
     "File report.txt changes"},
    {"File Change", "0100000*-0001001", "", "report.txt||", "File report.txt changes"},
    {"File Change", "0100000*-0001001", "", "C:\\data\\report.txt", "Never"},
    {"File Change", "0100000*-0001001", "", "", "Never"},
};

// Starts from an empty EventRecord rather than NewEventRecord, so only the schedule type, day code
// and time parts are set. Times are passed as text so a test can store them unpadded or empty.
EventRecord Scheduled(const char* type, const char* daySpec, const char* hour, const char* minute,
                      const char* second) {
    EventRecord e;
    e[fldScheduleType] = type;
    e[fldDaySpec] = daySpec;
    e[fldHour] = hour;
    e[fldMinute] = minute;
    e[fldSecond] = second;
    return e;
}

TEST(DescribeSchedule, EveryScheduleTypeAndCode) {
    CoreFixture f;
    for (const DescribeCase& c : kDescribeCases) {
        // "07", "05" and "00" give the "at 07:05:00" that the table's texts expect.
        EventRecord e = Scheduled(c.type, c.daySpec, "07", "05", "00");
        e[fldDateSpec] = c.dateSpec;
        e[fldWatchTarget] = c.watchTarget;
        // An empty record fills index 0, so the case sits at index 1 and the lookup by index is
        // exercised past the first row.
        f.core.EventTable.Replace({EventRecord{}, e});
        EXPECT_EQ(DescribeSchedule(f.core, 1, 0), c.expected)
            << c.type << " / " << c.daySpec << " / " << c.dateSpec << " / " << c.watchTarget;
    }
}

TEST(DescribeSchedule, TimeTextsAreShownAsStored) {
    test::EnUsFormat format;
    // Hour "7", an empty minute and second "5" come out as 7::5. The text neither pads nor fills
    // in the time parts.
    EXPECT_EQ(DescribeSchedule(Scheduled("Weekly", "1111111*-0001001", "7", "", "5"), &format), "Everyday at 7::5");
}

// A locale with another date order: the date is the formatter's, not ours.
class DayFirstFormat : public test::EnUsFormat {
public:
    // Day first, unpadded and dot-separated, so 12-15-2026 becomes 15.12.2026. That differs from
    // both the stored layout and the en-US text.
    std::string ShortDate(const LocalDateTime& t) const override {
        return std::to_string(t.day) + "." + std::to_string(t.month) + "." + std::to_string(t.year);
    }
};

TEST(DescribeSchedule, OneDateUsesTheSystemShortDate) {
    DayFirstFormat dayFirst;
    EventRecord e = Scheduled("One Date", "0000000*-0001001", "23", "59", "59");
    e[fldDateSpec] = "12-15-2026*-0001001";
    EXPECT_EQ(DescribeSchedule(e, &dayFirst), "15.12.2026 at 23:59:59");
    // With no formatter the stored date part is shown as it is, without its repeat code.
    EXPECT_EQ(DescribeSchedule(e, nullptr), "12-15-2026 at 23:59:59");
}

TEST(DescribeSchedule, IndexOutsideTheTableGivesNothing) {
    CoreFixture f;
    // Two empty records: index 1 exists and describes as "Never". Index 2 (the table's size) and
    // -1 are outside it and give "".
    f.core.EventTable.Replace(EventList(2, EventRecord{}));
    EXPECT_EQ(DescribeSchedule(f.core, 1), "Never");
    EXPECT_EQ(DescribeSchedule(f.core, 2), "");
    EXPECT_EQ(DescribeSchedule(f.core, -1), "");
}

TEST(OneDateOf, ReadsTheStoredLayoutOnly) {
    // The repeat code after the date is ignored. March 1st, 2026 is a Sunday, so dayOfWeek 0 shows
    // the weekday is filled Sunday-first.
    const auto date = OneDateOf("03-01-2026*+0002001");
    ASSERT_TRUE(date.has_value());
    EXPECT_EQ(date->year, 2026);
    EXPECT_EQ(date->month, 3);
    EXPECT_EQ(date->day, 1);
    EXPECT_EQ(date->dayOfWeek, 0);  // a Sunday
    // Rejected in turn: a two-digit year, slashes with trailing text, month 00, and February 29th
    // of the common year 2026.
    EXPECT_FALSE(OneDateOf("03-01-26").has_value());
    EXPECT_FALSE(OneDateOf("3/01/2026x").has_value());
    EXPECT_FALSE(OneDateOf("00-10-2026").has_value());
    EXPECT_FALSE(OneDateOf("02-29-2026").has_value());
}

}  // namespace
}  // namespace tavrix
