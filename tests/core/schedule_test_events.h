#pragma once
// Events with clock and watch schedules, and local times, written the way the
// schedule tests read best.
#include <cstdio>
#include <string>

#include "core/calendar.h"
#include "core/event_fields.h"
#include "core/event_record.h"

namespace tavrix::test {

inline const char* const kNoRepeat = "*-0001001";

inline std::string Rep(int count, int unit, int gap) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "*+%04d%d%02d", count, unit, gap);
    return buf;
}

inline std::string TwoDigitText(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

// A clock-scheduled event: day code and repeat code, run time "hh:mm:ss", and
// for One Date the date and its repeat code.
inline EventRecord Ev(const std::string& type, const std::string& dayCode, const std::string& repeat, const char* hms,
                      const std::string& date = "01-01-2000", const std::string& dateRepeat = kNoRepeat) {
    EventRecord e{};
    const std::string t = hms;
    e[fldDescription] = type + " at " + t;
    e[fldType] = "Event";
    e[fldEnable] = "ON";
    e[fldScheduleType] = type;
    e[fldDaySpec] = dayCode + repeat;
    e[fldDateSpec] = date + dateRepeat;
    e[fldHour] = t.substr(0, 2);
    e[fldMinute] = t.substr(3, 2);
    e[fldSecond] = t.substr(6, 2);
    e[fldLogFlags] = "20000000";
    return e;
}

inline EventRecord Watch(const std::string& type, const std::string& target, const std::string& interval) {
    EventRecord e = Ev(type, "0000000", kNoRepeat, "00:00:00");
    e[fldWatchTarget] = target;
    e[fldWatchInterval] = interval;
    return e;
}

// "2026-01-05 10:00:00"
inline LocalDateTime At(const char* when) {
    LocalDateTime t;
    std::sscanf(when, "%d-%d-%d %d:%d:%d", &t.year, &t.month, &t.day, &t.hour, &t.minute, &t.second);
    t.dayOfWeek = WeekdayOf(t.year, t.month, t.day);
    return t;
}

}  // namespace tavrix::test
