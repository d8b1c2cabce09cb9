/*
 * Builds the readable schedule text from an event's stored fields. Watch types get their own text.
 * Clock types get a day part chosen by type, read from fixed places of the day code, followed by
 * the stored run time unless that day part is "Never".
 */
#include "core/schedule_description.h"

#include <string>

#include "core/core_state.h"
#include "core/event_fields.h"
#include "core/event_table.h"
#include "core/path_routines.h"

namespace tavrix {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Characters from a 1-based place, as many as there are.
std::string_view Mid(std::string_view text, std::size_t start, std::size_t length) {
    // A place of 0 or beyond the end gives an empty view; substr cuts the length at the end, so
    // Mid("ab", 2, 5) is "b".
    if (start == 0 || start > text.size()) return {};
    return text.substr(start - 1, length);
}

std::string OrdinalSuffix(long n) {
    // 11, 12 and 13 fall to the default and read "th".
    switch (n) {
        case 1: case 21: case 31: return "st";
        case 2: case 22: return "nd";
        case 3: case 23: return "rd";
        default: return "th";
    }
}

std::string WindowDayPart(std::string_view target) {
    // An empty target reads "Never", and a single blank reads "Never " with the blank kept.
    if (target.empty() || target == " ") return "Never" + std::string(target);
    return "On Window " + std::string(target);
}

std::string FileDayPart(std::string_view target) {
    const auto bar = target.find('|');
    // WatchHit stores the target as path|time|size, so the path is the text before the first bar.
    if (bar == std::string_view::npos) return "Never";
    return "File " + FilePart(target.substr(0, bar)) + " changes";
}

std::string OneDateDayPart(std::string_view dateSpec, const DateTimeFormat* format) {
    const auto date = OneDateOf(dateSpec);
    if (!date) return "Unspecified";
    return format ? format->ShortDate(*date) : FormatMonthDayYear(*date);
}

std::string MonthDayPart(std::string_view dayCode) {
    // Characters 6 and 7 hold the day number: "15" reads "15th of Mo" and "32" reads "Last of Mo".
    const long v = long(LeadingNumber(Mid(dayCode, 6, 2)));
    if (v > 32) return "Never";
    if (v == 32) return "Last of Mo";
    return std::to_string(v) + OrdinalSuffix(v) + " of Mo";
}

std::string MonthWeekDayPart(std::string_view dayCode) {
    const double c = LeadingNumber(Mid(dayCode, 1, 7));
    // The week digit stands at the weekday's place, so the number's size names
    // the day and its first digit the week.
    static constexpr struct {
        double low;
        const char* day;
    } kDays[] = {{1000000, "Sun"}, {100000, "Mon"}, {10000, "Tue"}, {1000, "Wed"},
                 {100, "Thu"},     {10, "Fri"},     {1, "Sat"}};
    const char* day = nullptr;
    for (const auto& d : kDays)
        if (c >= d.low && c <= 7 * d.low) {
            day = d.day;
            break;
        }
    if (!day) return "Never";
    static constexpr const char* kWeeks[] = {"1st ", "2nd ", "3rd ", "4th ", "Last "};
    const int first = std::to_string(static_cast<long long>(c)).front() - '0';
    return std::string(first >= 1 && first <= 5 ? kWeeks[first - 1] : "") + day;
}

std::string WeeklyDayPart(std::string_view dayCode) {
    const std::string_view code = Mid(dayCode, 1, 7);
    const double c = LeadingNumber(code);
    static constexpr struct {
        double code;
        const char* text;
    } kNamed[] = {{0, "Never"},          {1, "Saturdays"},      {10, "Fridays"},      {100, "Thursdays"},
                  {1000, "Wednesdays"},  {10000, "Tuesdays"},   {100000, "Mondays"},  {1000000, "Sundays"},
                  {111110, "Weekdays"},  {1000001, "Weekends"}, {1111111, "Everyday"}};
    // Codes are compared as numbers, so leading zeros do not count: 0111110 is 111110 and reads
    // "Weekdays".
    for (const auto& named : kNamed)
        if (c == named.code) return named.text;
    static constexpr std::string_view kLetters = "SMTWTFS";
    std::string out;
    // Any other code lists the letter of each day marked 1, joined by dots: 0101010 gives "M.W.F",
    // and a code with no 1 gives an empty text.
    for (std::size_t i = 0; i < code.size(); ++i)
        if (code[i] == '1') {
            out += kLetters[i];
            out += '.';
        }
    if (!out.empty()) out.pop_back();
    return out;
}

}  // namespace

std::optional<LocalDateTime> OneDateOf(std::string_view dateField) {
    if (dateField.size() < 10 || dateField[2] != '-' || dateField[5] != '-') return std::nullopt;
    for (std::size_t i : {0, 1, 3, 4, 6, 7, 8, 9})
        if (!IsDigit(dateField[i])) return std::nullopt;
    const int month = int(LeadingNumber(dateField.substr(0, 2)));
    const int day = int(LeadingNumber(dateField.substr(3, 2)));
    const int year = int(LeadingNumber(dateField.substr(6, 4)));
    // A day the calendar does not have would be shown as some other day.
    if (year < 100 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) return std::nullopt;
    // "02-30-2023" is turned away above, while "02-28-2023 x" gives that date.
    return LocalDateTime{year, month, day, 0, 0, 0, 0, WeekdayOf(year, month, day)};
}

std::string DescribeSchedule(const EventRecord& e, const DateTimeFormat* format) {
    const std::string& type = e[fldScheduleType];
    if (type == ScheduleType::OnWindow) return WindowDayPart(e[fldWatchTarget]);
    if (type == ScheduleType::FileChange) return FileDayPart(e[fldWatchTarget]);

    std::string day;
    if (type == ScheduleType::OneDate) day = OneDateDayPart(e[fldDateSpec], format);
    else if (type == ScheduleType::MonthDay) day = MonthDayPart(e[fldDaySpec]);
    else if (type == ScheduleType::MonthWeek) day = MonthWeekDayPart(e[fldDaySpec]);
    else day = WeeklyDayPart(e[fldDaySpec]);
    // The hour, minute and second are appended as stored, with no padding.
    if (day == "Never") return day;
    return day + " at " + e[fldHour] + ":" + e[fldMinute] + ":" + e[fldSecond];
}

std::string DescribeSchedule(const Core& core, int index, int /*mode*/) {
    // mode is not read.
    if (index < 0 || std::size_t(index) >= core.EventTable.size()) return std::string();
    return DescribeSchedule(core.EventTable[std::size_t(index)], core.svc.format);
}

}  // namespace tavrix
