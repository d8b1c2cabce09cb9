#pragma once
// The schedule rules: which seconds a clock schedule (Weekly, Month Day,
// Month Week, One Date, with their repeats) names, and when a watch schedule
// (On Window, File Change) has a hit and runs. The due scan applies them
// forwards, the missed-event check and the editors ask them about one slot.
#include <algorithm>
#include <cstdint>
#include <string_view>

#include "core/calendar.h"
#include "core/clock.h"
#include "core/event_record.h"
#include "core/event_table.h"
#include "core/schedule_probes.h"

namespace tavrix {

enum class ScheduleKind { None, Weekly, MonthDay, MonthWeek, OneDate, OnWindow, FileChange };
ScheduleKind ClassifySchedule(std::string_view scheduleType, bool caseSensitive);

enum class SlotRun { None, Base, Repeat };

// Whether a clock schedule runs its event at this local second.
SlotRun ClockSlotRun(const EventRecord& event, const LocalDateTime& at, bool caseSensitive);

// The run decision of a watch schedule after a hit: L is fldLastRunTime,
// the interval fldWatchInterval. The format is the one the stamps are written
// in (its markers read them back).
bool WatchRunDue(const EventRecord& event, const LocalDateTime& now, bool caseSensitive,
                 const DateTimeFormat& format);

// --- The pieces the due scan applies event by event. ---

// IsEventEnabled's rule, without the upper-cased copy: the scan asks it of
// every event every second.
inline bool EventSwitchedOn(std::string_view v) {
    return v.size() == 2 && (v[0] | 0x20) == 'o' && (v[1] | 0x20) == 'n';
}

inline bool IsWatch(ScheduleKind k) { return k == ScheduleKind::OnWindow || k == ScheduleKind::FileChange; }

inline bool IsClock(ScheduleKind k) { return k != ScheduleKind::None && !IsWatch(k); }

// A clock schedule read from its fields. The day rule is read first; the run
// time and the repeat code only for events that may run on a scanned day.
struct ClockSchedule {
    ScheduleKind kind = ScheduleKind::None;
    std::string_view dayCode;  // Weekly
    int monthDay = 0;          // Month Day, 32 = last
    MonthWeek monthWeek;       // Month Week
    std::int64_t date = 0;     // One Date, days since 1970
    CivilDate dateParts{};
    bool repeatFlag = false;  // the repeat code says "+"
    RepeatCode repeat;
    int runAt = 0;  // T, seconds after midnight
};

// Reads the day rule of a clock schedule of that kind; false when the day
// code or the date can never come due.
bool ReadDayRule(const EventRecord& e, ScheduleKind kind, ClockSchedule& s);

// Whether the schedule could run on the day at all, by the day rule alone.
bool MayRunOn(const ClockSchedule& s, const CalendarDay& d);

// The run time T (seconds after midnight) alone; false when it cannot be read.
bool ReadRunTimeOfDay(const EventRecord& e, int& runAt);

// The run time and the repeat code; false when the run time cannot be read.
bool ReadRunTime(const EventRecord& e, ClockSchedule& s);

// Whether the day is one of the schedule's base days (T and its minute and
// hour repeats run), and whether it is a day-repeat day (only T runs).
void ClassifyDay(const ClockSchedule& s, const CalendarDay& d, bool& baseDay, bool& repeatDay);

// Calls emit(secondOfDay, run) for every run of the schedule on day d between
// the seconds from and to (inclusive), in time order.
template <class Emit>
void ForEachClockRun(const ClockSchedule& s, const CalendarDay& d, int from, int to, Emit&& emit) {
    bool baseDay, repeatDay;
    ClassifyDay(s, d, baseDay, repeatDay);
    const int t = s.runAt;
    if (baseDay) {
        if (t >= from && t <= to) emit(t, SlotRun::Base);
        const RepeatCode& r = s.repeat;
        if (r.on && (r.unit == 0 || r.unit == 1)) {
            // Repeats that would carry past midnight never run.
            const std::int64_t gap = std::int64_t(r.gap) * (r.unit == 0 ? 60 : 3600);
            const std::int64_t first = from <= t + gap ? 1 : (from - t + gap - 1) / gap;
            const std::int64_t last = std::min<std::int64_t>(r.count, (to - t) / gap);
            for (std::int64_t j = first; j <= last; ++j) emit(int(t + j * gap), SlotRun::Repeat);
        }
    }
    if (repeatDay && t >= from && t <= to) emit(t, SlotRun::Repeat);
}

// The hit test of a watch schedule. A File Change hit records the file's new
// state in the event at once, whatever the run decision says: the file's
// state is left in `file` and targetChanged set.
bool WatchHit(EventRecord& e, ScheduleKind kind, WindowProbe& windows, FileProbe& files, WatchedFileState& file,
              bool caseSensitive, bool& targetChanged);

}  // namespace tavrix
