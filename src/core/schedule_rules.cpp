#include "core/schedule_rules.h"

#include <string>

#include "core/event_fields.h"
#include "core/path_routines.h"
#include "core/text_compare.h"
#include "core/time_text.h"
#include "core/watched_windows.h"

namespace tavrix {
namespace {

// j * gap whole units after the base for some j in 1..count.
bool IsRepeatStep(std::int64_t units, const RepeatCode& r, std::int64_t unitsPerGap) {
    const std::int64_t gap = std::int64_t(r.gap) * unitsPerGap;
    return units > 0 && units % gap == 0 && units / gap <= r.count;
}

// Size text as stored: its leading number.
std::uint64_t StoredSize(std::string_view text) {
    const double v = LeadingNumber(text);
    // 2^64 and beyond have no 64-bit value; no file is that large anyway.
    if (!(v > 0)) return 0;
    return v < 18446744073709551616.0 ? std::uint64_t(v) : ~std::uint64_t(0);
}

}  // namespace

bool ReadDayRule(const EventRecord& e, ScheduleKind kind, ClockSchedule& s) {
    s.kind = kind;
    const std::string_view daySpec = e[fldDaySpec];
    switch (kind) {
        case ScheduleKind::Weekly:
            s.dayCode = daySpec.substr(0, std::min<std::size_t>(7, daySpec.size()));
            break;
        case ScheduleKind::MonthDay:
            s.monthDay = MonthDayOf(daySpec);
            if (s.monthDay < 1 || s.monthDay > 32) return false;
            break;
        case ScheduleKind::MonthWeek:
            s.monthWeek = MonthWeekOf(daySpec);
            if (s.monthWeek.weekday == 0) return false;
            break;
        case ScheduleKind::OneDate: {
            const std::string_view dateSpec = e[fldDateSpec];
            if (!ReadMonthDayYear(dateSpec, s.dateParts)) return false;
            s.date = DaysFromCivil(s.dateParts.year, s.dateParts.month, s.dateParts.day);
            s.repeatFlag = dateSpec.size() > 11 && dateSpec[11] == '+';
            return true;
        }
        default:
            return false;
    }
    s.repeatFlag = daySpec.size() > 8 && daySpec[8] == '+';
    return true;
}

bool MayRunOn(const ClockSchedule& s, const CalendarDay& d) {
    switch (s.kind) {
        case ScheduleKind::Weekly:
            return std::size_t(d.weekday) < s.dayCode.size() && s.dayCode[d.weekday] == '1';
        case ScheduleKind::MonthDay: {
            const int target = s.monthDay == 32 ? d.daysInMonth : s.monthDay;
            return d.day == target || (s.repeatFlag && target < d.day);
        }
        case ScheduleKind::MonthWeek:
            return d.weekday == s.monthWeek.weekday - 1;
        case ScheduleKind::OneDate:
            return d.days == s.date || (s.repeatFlag && s.date < d.days);
        default:
            return false;
    }
}

bool ReadRunTimeOfDay(const EventRecord& e, int& runAt) {
    int h = 0, m = 0, s = 0;
    if (!ReadTimeField(e[fldHour], 24, h) || !ReadTimeField(e[fldMinute], 60, m) || !ReadTimeField(e[fldSecond], 60, s))
        return false;
    runAt = h * 3600 + m * 60 + s;
    return true;
}

bool ReadRunTime(const EventRecord& e, ClockSchedule& s) {
    if (!ReadRunTimeOfDay(e, s.runAt)) return false;
    s.repeat = RepeatCode{};
    if (s.repeatFlag) {
        const bool oneDate = s.kind == ScheduleKind::OneDate;
        s.repeat = ParseRepeatCode(std::string_view(e[oneDate ? fldDateSpec : fldDaySpec]).substr(oneDate ? 10 : 7));
    }
    // A code without a usable count or gap repeats nothing.
    if (s.repeat.count < 1 || s.repeat.gap < 1) s.repeat.on = false;
    return true;
}

void ClassifyDay(const ClockSchedule& s, const CalendarDay& d, bool& baseDay, bool& repeatDay) {
    baseDay = repeatDay = false;
    const RepeatCode& r = s.repeat;
    switch (s.kind) {
        case ScheduleKind::Weekly:
            baseDay = MayRunOn(s, d);
            break;
        case ScheduleKind::MonthDay: {
            const int target = s.monthDay == 32 ? d.daysInMonth : s.monthDay;
            baseDay = d.day == target;
            // Day repeats compare day numbers, so they stay inside the month.
            if (r.on && (r.unit == 2 || r.unit == 3) && target < d.day)
                repeatDay = IsRepeatStep(d.day - target, r, r.unit == 3 ? 7 : 1);
            break;
        }
        case ScheduleKind::MonthWeek:
            if (d.weekday == s.monthWeek.weekday - 1) {
                // Week 5 is the month's last such weekday, its fourth where it has no fifth:
                // a "last Friday" comes every month.
                baseDay = s.monthWeek.week == 5 ? IsLastOfItsWeekday(d.day, d.daysInMonth)
                                                 : WeekOfMonth(d.day) == s.monthWeek.week;
            }
            break;
        case ScheduleKind::OneDate:
            baseDay = d.days == s.date;
            if (r.on && s.date < d.days) {
                if (r.unit == 2 || r.unit == 3) {
                    repeatDay = IsRepeatStep(d.days - s.date, r, r.unit == 3 ? 7 : 1);
                } else if (r.unit == 4) {
                    // The day of D, cut to the month's last day where the month is shorter.
                    const std::int64_t months = (std::int64_t(d.year) * 12 + d.month) -
                                                (std::int64_t(s.dateParts.year) * 12 + s.dateParts.month);
                    repeatDay = IsRepeatStep(months, r, 1) && d.day == std::min(s.dateParts.day, d.daysInMonth);
                }
            }
            break;
        default:
            break;
    }
}

bool WatchHit(EventRecord& e, ScheduleKind kind, WindowProbe& windows, FileProbe& files, WatchedFileState& file,
              bool caseSensitive, bool& targetChanged) {
    const std::string_view target = e[fldWatchTarget];
    if (kind == ScheduleKind::OnWindow) return WindowTargetHit(windows, target);
    const auto bar1 = target.find('|');
    if (bar1 == std::string_view::npos || bar1 == 0) return false;
    const auto bar2 = target.find('|', bar1 + 1);
    if (bar2 == std::string_view::npos) return false;
    const std::string_view path = target.substr(0, bar1);
    if (!files.Exists(path)) return false;
    // A file that vanished or is locked after the existence test is looked at
    // again next second rather than counted as changed.
    if (!files.Read(path, file)) return false;
    const std::string_view storedTime = target.substr(bar1 + 1, bar2 - bar1 - 1);
    if (file.size == StoredSize(target.substr(bar2 + 1)) && EqualText(file.timeText, storedTime, caseSensitive))
        return false;
    e[fldWatchTarget] = std::string(path) + "|" + file.timeText + "|" + std::to_string(file.size);
    targetChanged = true;
    return true;
}

ScheduleKind ClassifySchedule(std::string_view type, bool caseSensitive) {
    // By length first: one comparison for any text.
    std::string_view name;
    ScheduleKind kind = ScheduleKind::None;
    switch (type.size()) {
        case 6:
            name = ScheduleType::Weekly, kind = ScheduleKind::Weekly;
            break;
        case 8:
            name = ScheduleType::OneDate, kind = ScheduleKind::OneDate;
            break;
        case 9:
            if ((type[1] | 0x20) == 'o') {
                name = ScheduleType::MonthDay, kind = ScheduleKind::MonthDay;
            } else {
                name = ScheduleType::OnWindow, kind = ScheduleKind::OnWindow;
            }
            break;
        case 10:
            name = ScheduleType::MonthWeek, kind = ScheduleKind::MonthWeek;
            break;
        case 11:
            name = ScheduleType::FileChange, kind = ScheduleKind::FileChange;
            break;
        default:
            return ScheduleKind::None;
    }
    return EqualText(type, name, caseSensitive) ? kind : ScheduleKind::None;
}

SlotRun ClockSlotRun(const EventRecord& event, const LocalDateTime& at, bool caseSensitive) {
    const ScheduleKind kind = ClassifySchedule(event[fldScheduleType], caseSensitive);
    ClockSchedule s;
    const CalendarDay day = CalendarDayOf(DaysFromCivil(at.year, at.month, at.day));
    if (!IsClock(kind) || !ReadDayRule(event, kind, s) || !MayRunOn(s, day) || !ReadRunTime(event, s))
        return SlotRun::None;
    const int sec = at.hour * 3600 + at.minute * 60 + at.second;
    SlotRun found = SlotRun::None;
    ForEachClockRun(s, day, sec, sec, [&](int, SlotRun run) { found = run; });
    return found;
}

bool WatchRunDue(const EventRecord& e, const LocalDateTime& now, bool caseSensitive, const DateTimeFormat& format) {
    if (!EqualText(e[fldLastRunDate], FormatMonthDayYear(now), caseSensitive)) return true;
    if (e[fldLastRunTime].empty()) return true;
    const TimeMarkers markers = format.Markers();
    const auto last = ParseTimeOfDay(e[fldLastRunTime], markers);
    if (!last) {
        // An unreadable stamp of today counts as long ago only when the stamp
        // this run writes can be read back; otherwise every second would run
        // the event again, and once a day is the safe reading.
        return ParseTimeOfDay(format.TimeText(now), markers).has_value();
    }
    const int nowSec = now.hour * 3600 + now.minute * 60 + now.second;
    if (nowSec <= *last) return true;  // the clock was set back below the last run
    const auto gap = ParseWatchInterval(e[fldWatchInterval]).GapSeconds();
    return gap && nowSec > *last + *gap;
}

}  // namespace tavrix
