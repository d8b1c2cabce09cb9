#include "core/due_scan.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "core/data_file.h"
#include "core/data_file_reload.h"
#include "core/error_model.h"
#include "core/event_fields.h"
#include "core/event_log.h"
#include "core/event_table.h"
#include "core/file_system.h"
#include "core/path_routines.h"
#include "core/wait_seconds.h"

namespace tavrix {
namespace {

constexpr std::int64_t kSecondsPerDay = 86400;

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
std::int64_t DaysFromCivil(int year, int month, int day) {
    const std::int64_t y = year - (month <= 2 ? 1 : 0);
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

struct CivilDate {
    int year, month, day;
};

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

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool SameText(std::string_view a, std::string_view b, bool caseSensitive) {
    if (a.size() != b.size()) return false;
    if (caseSensitive) return a == b;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i] && !(IsAsciiLetter(b[i]) && (a[i] | 0x20) == (b[i] | 0x20))) return false;
    }
    return true;
}

// What the rules need to know about one calendar day.
struct Day {
    std::int64_t days;  // since 1970-01-01
    int year, month, day;
    int weekday;  // 0 = Sunday
    int daysInMonth;
};

Day DayOf(std::int64_t days) {
    const CivilDate c = CivilFromDays(days);
    const int weekday = int(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
    return Day{days, c.year, c.month, c.day, weekday, DaysInMonth(c.year, c.month)};
}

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

int DigitsAt(std::string_view text, std::size_t from, std::size_t count) {
    int value = 0;
    for (std::size_t i = from; i < from + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// "mm-dd-yyyy" exactly, and a date that exists.
bool ReadDate(std::string_view text, CivilDate& date) {
    if (text.size() < 10 || text[2] != '-' || text[5] != '-') return false;
    date = CivilDate{DigitsAt(text, 6, 4), DigitsAt(text, 0, 2), DigitsAt(text, 3, 2)};
    return date.year >= 0 && date.month >= 1 && date.month <= 12 && date.day >= 1 &&
           date.day <= DaysInMonth(date.year, date.month);
}

// False when the day code or the date can never come due.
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
            if (!ReadDate(dateSpec, s.dateParts)) return false;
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

// Whether the schedule could run on the day at all, by the day rule alone.
bool MayRunOn(const ClockSchedule& s, const Day& d) {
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

// "" counts 0; anything but one or two digits cannot be a run time.
bool ReadTimeField(std::string_view text, int limit, int& out) {
    if (text.size() > 2) return false;
    out = text.empty() ? 0 : DigitsAt(text, 0, text.size());
    return out >= 0 && out < limit;
}

// The run time and the repeat code; false when the run time cannot be read.
bool ReadRunTime(const EventRecord& e, ClockSchedule& s) {
    int h = 0, m = 0, sec = 0;
    if (!ReadTimeField(e[fldHour], 24, h) || !ReadTimeField(e[fldMinute], 60, m) ||
        !ReadTimeField(e[fldSecond], 60, sec))
        return false;
    s.runAt = h * 3600 + m * 60 + sec;
    s.repeat = RepeatCode{};
    if (s.repeatFlag) {
        const bool oneDate = s.kind == ScheduleKind::OneDate;
        s.repeat = ParseRepeatCode(std::string_view(e[oneDate ? fldDateSpec : fldDaySpec]).substr(oneDate ? 10 : 7));
    }
    // A code without a usable count or gap repeats nothing.
    if (s.repeat.count < 1 || s.repeat.gap < 1) s.repeat.on = false;
    return true;
}

// j * gap whole units after the base for some j in 1..count.
bool IsRepeatStep(std::int64_t units, const RepeatCode& r, std::int64_t unitsPerGap) {
    const std::int64_t gap = std::int64_t(r.gap) * unitsPerGap;
    return units > 0 && units % gap == 0 && units / gap <= r.count;
}

// Whether the day is one of the schedule's base days (T and its minute and
// hour repeats run), and whether it is a day-repeat day (only T runs).
void ClassifyDay(const ClockSchedule& s, const Day& d, bool& baseDay, bool& repeatDay) {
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
                baseDay = s.monthWeek.week == 5 ? d.day + 7 > d.daysInMonth : WeekOfMonth(d.day) == s.monthWeek.week;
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

// Calls emit(secondOfDay, run) for every run of the schedule on day d between
// the seconds from and to (inclusive), in time order.
template <class Emit>
void ForEachClockRun(const ClockSchedule& s, const Day& d, int from, int to, Emit&& emit) {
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

// IsEventEnabled's rule, without the upper-cased copy: the scan asks it of
// every event every second.
bool Enabled(std::string_view v) { return v.size() == 2 && (v[0] | 0x20) == 'o' && (v[1] | 0x20) == 'n'; }

bool IsWatch(ScheduleKind k) { return k == ScheduleKind::OnWindow || k == ScheduleKind::FileChange; }

bool IsClock(ScheduleKind k) { return k != ScheduleKind::None && !IsWatch(k); }

// Size text as stored: its leading number.
std::uint64_t StoredSize(std::string_view text) {
    const double v = LeadingNumber(text);
    // 2^64 and beyond have no 64-bit value; no file is that large anyway.
    if (!(v > 0)) return 0;
    return v < 18446744073709551616.0 ? std::uint64_t(v) : ~std::uint64_t(0);
}

// The hit test of a watch schedule. A File Change hit records the file's new
// state in the event at once, whatever the run decision says.
bool WatchHit(EventRecord& e, ScheduleKind kind, DueScanServices& services, WatchedFileState& file, bool caseSensitive,
              bool& targetChanged) {
    const std::string_view target = e[fldWatchTarget];
    if (kind == ScheduleKind::OnWindow) return WindowTargetHit(services.windows, target);
    const auto bar1 = target.find('|');
    if (bar1 == std::string_view::npos || bar1 == 0) return false;
    const auto bar2 = target.find('|', bar1 + 1);
    if (bar2 == std::string_view::npos) return false;
    const std::string_view path = target.substr(0, bar1);
    if (!services.files.Exists(path)) return false;
    // A file that vanished or is locked after the existence test is looked at
    // again next second rather than counted as changed.
    if (!services.files.Read(path, file)) return false;
    const std::string_view storedTime = target.substr(bar1 + 1, bar2 - bar1 - 1);
    if (file.size == StoredSize(target.substr(bar2 + 1)) && SameText(file.timeText, storedTime, caseSensitive))
        return false;
    e[fldWatchTarget] = std::string(path) + "|" + file.timeText + "|" + std::to_string(file.size);
    targetChanged = true;
    return true;
}

struct DueHit {
    std::int64_t at;  // local second of the slot
    int index;
    SlotRun run;
    EventId id = kNoEventId;  // the event found due, wherever it sits when it comes to run
    std::string name;         // and its name then, for a line if it does not run
};

// Which local seconds this scan looks at for clock slots; from > to means
// none. Slots before runFrom lie beyond the reach: they are given up, and
// said so, not run.
struct ScanWindow {
    std::int64_t from = 1;
    std::int64_t to = 0;
    std::int64_t runFrom = 1;
    // The seconds after the last scan that are not looked at at all.
    std::int64_t unseenFrom = 1, unseenTo = 0;
};

// How far back before the reach the scan still looks, to name the slots it
// gives up; older ones are the missed-event check's to report.
constexpr std::int64_t kGivenUpLookBack = 3 * 60 * 60;

ScanWindow TakeScanWindow(DueScanMemory& m, std::int64_t now, std::uint64_t tick) {
    ScanWindow w{now, now, now};
    if (m.scannedOnce) {
        if (now <= m.lastScanned) {
            // The clock was set back: the scan goes on from the new time. A
            // slot at an event's own time that ran already in the repeated
            // time is told by its stamp (RanAlready). A clock set back
            // further was wrong before: its stamps ahead of now count for
            // nothing.
            if (now == m.lastScanned) w.from = w.to + 1;
            if (m.lastScanned - now > kSkippedClockSeconds)
                m.farSetBackFrom = std::max(m.farSetBackFrom.value_or(m.highestScanned), m.highestScanned);
        } else {
            const std::int64_t localGap = now - m.lastScanned;
            const std::int64_t realGap =
                tick >= m.lastScanTick ? std::int64_t((tick - m.lastScanTick + 500) / 1000) : 0;
            // Local time that passed while hardly any real time did was skipped
            // by a forward clock change; it is scanned on top of the late seconds.
            const std::int64_t skipped = localGap - realGap;
            // The reach bounds a gap in scanning: the seconds the last scan's
            // own runs took are no gap, however long they were.
            const std::int64_t ranFor = m.lastScanEndTick >= m.lastScanTick
                                            ? std::int64_t((m.lastScanEndTick - m.lastScanTick) / 1000)
                                            : 0;
            std::int64_t reach = kCatchUpSeconds + ranFor;
            if (skipped > 0 && skipped <= kSkippedClockSeconds) reach += skipped;
            w.runFrom = std::max(m.lastScanned + 1, now - reach);
            // The window spans two calendar days at most.
            w.from = std::max({m.lastScanned + 1, w.runFrom - kGivenUpLookBack, now - kSecondsPerDay + 1});
            w.runFrom = std::max(w.runFrom, w.from);
            if (w.from > m.lastScanned + 1) {
                w.unseenFrom = m.lastScanned + 1;
                w.unseenTo = w.from - 1;
            }
        }
    }
    if (m.farSetBackFrom && now > *m.farSetBackFrom) m.farSetBackFrom.reset();
    m.scannedOnce = true;
    m.lastScanned = now;
    m.lastScanTick = tick;
    m.lastScanEndTick = tick;
    m.highestScanned = std::max(m.highestScanned, now);
    return w;
}

// As if `second` had been scanned, the monotonic clock then as far back as
// the local clock: the seconds since are late ones, not a clock change.
void MarkScannedUpTo(DueScanMemory& m, std::int64_t second, std::int64_t now, std::uint64_t tick) {
    const std::uint64_t back = std::uint64_t(now - second) * 1000;
    m.lastScanned = m.scannedOnce ? std::max(m.lastScanned, second) : second;
    m.lastScanTick = tick >= back ? tick - back : 0;
    m.lastScanEndTick = m.lastScanTick;
    m.highestScanned = std::max(m.highestScanned, second);
    m.scannedOnce = true;
    m.settledUpTo = m.lastScanned;
    m.takenInNextSecond.clear();
}

}  // namespace

void ResumeScanAt(DueScanMemory& m, std::int64_t now, std::uint64_t tick) {
    if (!m.scannedOnce) return;
    // As if the second before the resume had just been scanned.
    MarkScannedUpTo(m, now - 1, now, tick);
}

namespace {

std::string ScanRecordPath(const Core& core, std::string_view name) { return core.gAppDir + std::string(name); }

// One whole number per line, nothing else on it.
template <class Number>
bool ReadRecordLine(std::string_view line, Number& value) {
    const auto [stop, error] = std::from_chars(line.data(), line.data() + line.size(), value);
    return error == std::errc() && stop == line.data() + line.size();
}

std::optional<ScanRecord> ParseScanRecord(std::string_view text) {
    ScanRecord record;
    bool first = true;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find_first_of("\r\n"), text.size());
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end);
        while (!text.empty() && (text.front() == '\r' || text.front() == '\n')) text.remove_prefix(1);
        if (first) {
            if (!ReadRecordLine(line, record.settledUpTo)) return std::nullopt;
            first = false;
            continue;
        }
        int index = 0;
        if (!ReadRecordLine(line, index) || index < 0) return std::nullopt;
        record.ranInNextSecond.push_back(index);
    }
    if (first) return std::nullopt;
    return record;
}

}  // namespace

std::optional<ScanRecord> TakeScanRecord(Core& core, std::string_view name) {
    FileSystem& fs = *core.svc.fs;
    const std::string path = ScanRecordPath(core, name);
    std::string text;
    if (fs.ReadAll(path, text).failed()) return std::nullopt;
    // One that stays would be gone on from again at every later start.
    if (fs.Remove(path).failed()) return std::nullopt;
    const std::int64_t now = LocalSerial(core.svc.clock->Now());
    auto record = ParseScanRecord(text);
    if (!record || record->settledUpTo > now || now - record->settledUpTo > kCatchUpSeconds) return std::nullopt;
    return record;
}

void TakeOverScanning(Core& core) { TakeOverScanning(core, LocalSerial(core.svc.clock->Now())); }

void TakeOverScanning(Core& core, std::int64_t second) {
    const std::int64_t now = LocalSerial(core.svc.clock->Now());
    MarkScannedUpTo(core.scheduler.due, std::min(second, now), now, core.svc.clock->TickMs());
}

void LeaveScanRecord(Core& core, std::string_view name) {
    const DueScanMemory& m = core.scheduler.due;
    if (!m.scannedOnce) return;
    std::string text = std::to_string(m.settledUpTo) + "\r\n";
    // By place in the table, which is the place in the data file saved with it.
    for (EventId id : m.takenInNextSecond) {
        if (const auto index = FindEvent(core, id)) text += std::to_string(*index) + "\r\n";
    }
    const ErrorInfo error = core.svc.fs->WriteAtomically(ScanRecordPath(core, name), text);
    if (error.failed()) WriteLog(core, kNoEvent, "[DT]" + FormatErrorText(error, "LeaveScanRecord"), kLogError);
}

void GoOnFromScanRecord(Core& core, const ScanRecord& record) {
    DueScanMemory& m = core.scheduler.due;
    MarkScannedUpTo(m, record.settledUpTo, LocalSerial(core.svc.clock->Now()), core.svc.clock->TickMs());
    if (m.settledUpTo != record.settledUpTo) return;
    for (int index : record.ranInNextSecond) {
        const EventId id = EventIdOf(core, index);
        if (id != kNoEventId) m.takenInNextSecond.push_back(id);
    }
}

bool GoOnFromScanRecord(Core& core, std::string_view name) {
    const auto record = TakeScanRecord(core, name);
    if (record) GoOnFromScanRecord(core, *record);
    return record.has_value();
}

void DropScanRecord(Core& core, std::string_view name) {
    core.svc.fs->Remove(ScanRecordPath(core, name));  // mostly there is none
}

namespace {

std::string EventName(const Core& core, int index) {
    const std::string_view name = core.EventTable[std::size_t(index)][fldDescription];
    return name.empty() ? "Event #" + std::to_string(index) : std::string(name);
}

std::string SlotText(const Core& core, std::int64_t serial) {
    const LocalDateTime at = FromLocalSerial(serial);
    return core.svc.format->ShortDate(at) + " " + FormatHms24(at);
}

// Slots that do not run are named in the log, whatever the reason: the
// missed-event check may be off, and nothing else would ever tell.
void LogGivenUp(Core& core, const std::string& name, std::int64_t first, std::int64_t last, int count,
                std::string_view why) {
    std::string text = "[DT]Slot given up: " + name + " at " + SlotText(core, first);
    if (count > 1) text += " and " + std::to_string(count - 1) + " more to " + SlotText(core, last);
    WriteLog(core, kNoEvent, text + " (" + std::string(why) + ")", kLogInfo);
}

// The slots of each event among the hits, for one line per event.
struct GivenUp {
    std::int64_t first = 0, last = 0;
    int count = 0;
    void Add(std::int64_t at) {
        if (count++ == 0) first = at;
        last = at;
    }
};

void LogEachGivenUp(Core& core, const std::vector<std::pair<int, GivenUp>>& given, std::string_view why) {
    for (const auto& [index, slots] : given)
        LogGivenUp(core, EventName(core, index), slots.first, slots.last, slots.count, why);
}

// Hits before the reach: given up, one line per event.
void GiveUpHeldSlots(Core& core, std::vector<DueHit>& hits, std::int64_t runFrom) {
    std::vector<std::pair<int, GivenUp>> given;
    std::vector<std::size_t> placeOf;
    for (const DueHit& hit : hits) {
        if (hit.at >= runFrom) continue;
        const std::size_t index = std::size_t(hit.index);
        if (index >= placeOf.size()) placeOf.resize(index + 1, SIZE_MAX);
        if (placeOf[index] == SIZE_MAX) {
            placeOf[index] = given.size();
            given.emplace_back(hit.index, GivenUp{});
        }
        given[placeOf[index]].second.Add(hit.at);
    }
    std::erase_if(hits, [&](const DueHit& hit) { return hit.at < runFrom; });
    LogEachGivenUp(core, given, "the scan was held longer than it reaches back");
}

// Why a hit found at the start of the scan does not run when its turn comes;
// empty when it does. An edit while an earlier run pumped messages may have
// changed the table: the table lock keeps its shape, and the identity makes
// sure the event is still the one found.
std::optional<std::string_view> NoLongerDue(const Core& core, DueHit& hit, bool caseSensitive) {
    const auto now = FindEvent(core, hit.id, hit.index);
    if (!now || *now > core.gLastEvent) return "the event is no longer in the table";
    hit.index = *now;
    const EventRecord& e = core.EventTable[std::size_t(hit.index)];
    constexpr std::string_view kChanged = "the event was changed before its turn came";
    if (!Enabled(e[fldEnable])) return kChanged;
    const ScheduleKind kind = ClassifySchedule(e[fldScheduleType], caseSensitive);
    if (IsWatch(kind)) return std::nullopt;
    if (ClockSlotRun(e, FromLocalSerial(hit.at), caseSensitive) != hit.run) return kChanged;
    return std::nullopt;
}

// Seconds caught up after a hold or a forward clock change run an event once,
// for the latest of its slots in them: a burst of the same event back to back
// is never what a repeating schedule means. Hits arrive in time order per
// event; the earlier ones are given up.
void KeepLatestSlotOfEachEvent(Core& core, std::vector<DueHit>& hits) {
    std::vector<DueHit> kept;
    std::vector<std::size_t> placeOf;
    std::vector<std::pair<int, GivenUp>> given;
    std::vector<std::size_t> givenOf;
    for (const DueHit& hit : hits) {
        const std::size_t index = std::size_t(hit.index);
        if (index >= placeOf.size()) {
            placeOf.resize(index + 1, SIZE_MAX);
            givenOf.resize(index + 1, SIZE_MAX);
        }
        if (placeOf[index] == SIZE_MAX) {
            placeOf[index] = kept.size();
            kept.push_back(hit);
            continue;
        }
        DueHit& latest = kept[placeOf[index]];
        if (givenOf[index] == SIZE_MAX) {
            givenOf[index] = given.size();
            given.emplace_back(hit.index, GivenUp{});
        }
        given[givenOf[index]].second.Add(std::min(hit.at, latest.at));
        if (hit.at >= latest.at) latest = hit;
    }
    hits.swap(kept);
    LogEachGivenUp(core, given, "a later slot of it runs in their place");
}

// The clock was set back and local time repeats: a slot at the event's own
// run time whose stamp says it ran at or after that slot has run already
// (so has one the missed-event check has stamped since). Minute and hour
// repeats go on as the clock does.
bool RanAlready(const Core& core, const EventRecord& e, const DueHit& hit, std::int64_t now, bool caseSensitive) {
    if (!IsClock(ClassifySchedule(e[fldScheduleType], caseSensitive))) return false;
    int h = 0, m = 0, s = 0;
    if (!ReadTimeField(e[fldHour], 24, h) || !ReadTimeField(e[fldMinute], 60, m) || !ReadTimeField(e[fldSecond], 60, s))
        return false;
    if (hit.at - FloorDiv(hit.at, kSecondsPerDay) * kSecondsPerDay != h * 3600 + m * 60 + s) return false;
    CivilDate date;
    if (!ReadDate(e[fldLastRunDate], date)) return false;
    const auto time = ParseTimeOfDay(e[fldLastRunTime], core.svc.format->Markers());
    if (!time) return false;
    const std::int64_t stamp = DaysFromCivil(date.year, date.month, date.day) * kSecondsPerDay + *time;
    if (stamp < hit.at || stamp - now > kSkippedClockSeconds) return false;
    // Stamped while the clock was far ahead: the slot has not run at this time.
    const auto& far = core.scheduler.due.farSetBackFrom;
    return !(far && stamp <= *far && stamp >= now);
}

// The slot the stamp of the run names, for as long as the run lasts; a scan
// nested in it (through a missed check's rerun) gives it back.
class SlotBeingDispatched {
public:
    SlotBeingDispatched(SchedulerState& st, std::int64_t slot) : st_(st), outer_(st.mDispatchingSlot) {
        st_.mDispatchingSlot = slot;
    }
    ~SlotBeingDispatched() { st_.mDispatchingSlot = outer_; }
    SlotBeingDispatched(const SlotBeingDispatched&) = delete;
    SlotBeingDispatched& operator=(const SlotBeingDispatched&) = delete;

private:
    SchedulerState& st_;
    std::optional<std::int64_t> outer_;
};

void PumpOnce(Core& core) {
    if (core.svc.pump) core.svc.pump->PumpPending();
}

bool TakenAlready(const DueScanMemory& m, const DueHit& hit) {
    return hit.at == m.settledUpTo + 1 &&
           std::find(m.takenInNextSecond.begin(), m.takenInNextSecond.end(), hit.id) != m.takenInNextSecond.end();
}

// The hits in time order, those a hand-over says have run taken out: how far
// the runs stand before the first of them goes.
void BeginSettling(DueScanMemory& m, std::vector<DueHit>& hits) {
    std::erase_if(hits, [&](const DueHit& hit) { return TakenAlready(m, hit); });
    if (hits.empty()) {
        m.settledUpTo = std::max(m.settledUpTo, m.lastScanned);
        m.takenInNextSecond.clear();
    } else if (hits.front().at != m.settledUpTo + 1) {
        m.settledUpTo = hits.front().at - 1;
        m.takenInNextSecond.clear();
    }
}

// Hit k goes to the dispatcher (or is dropped): from now on it counts as run
// here, whatever a stop does to the run itself.
void NoteHitTaken(DueScanMemory& m, const std::vector<DueHit>& hits, std::size_t k) {
    if (k + 1 < hits.size() && hits[k + 1].at == hits[k].at) {
        m.takenInNextSecond.push_back(hits[k].id);
        return;
    }
    m.settledUpTo = k + 1 < hits.size() ? hits[k + 1].at - 1 : std::max(m.settledUpTo, m.lastScanned);
    m.takenInNextSecond.clear();
}

}  // namespace

std::int64_t LocalSerial(const LocalDateTime& t) {
    return DaysFromCivil(t.year, t.month, t.day) * kSecondsPerDay + t.hour * 3600 + t.minute * 60 + t.second;
}

LocalDateTime FromLocalSerial(std::int64_t serial) {
    const std::int64_t days = FloorDiv(serial, kSecondsPerDay);
    const int sec = int(serial - days * kSecondsPerDay);
    const Day d = DayOf(days);
    return LocalDateTime{d.year, d.month, d.day, sec / 3600, sec / 60 % 60, sec % 60, 0, d.weekday};
}

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool HasMarker(std::string_view text, std::string_view marker) {
    if (marker.empty() || marker.size() > text.size()) return false;
    for (std::size_t at = 0; at + marker.size() <= text.size(); ++at) {
        if (SameText(text.substr(at, marker.size()), marker, false)) return true;
    }
    return false;
}

std::string_view TrimBlanks(std::string_view t) {
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
    return t;
}

}  // namespace

std::optional<int> ParseTimeOfDay(std::string_view text, const TimeMarkers& markers) {
    // Up to three groups of digits; the text before the first and after the
    // last is where a locale puts its marker (and, in some, a unit word).
    std::size_t i = 0;
    while (i < text.size() && !IsDigit(text[i])) ++i;
    const std::string_view before = TrimBlanks(text.substr(0, i));
    int parts[3] = {0, 0, 0};
    int count = 0;
    std::size_t end = i;
    while (count < 3 && i < text.size() && IsDigit(text[i])) {
        const std::size_t start = i;
        int value = 0;
        while (i < text.size() && IsDigit(text[i]) && i - start < 2) value = value * 10 + (text[i++] - '0');
        if (i < text.size() && IsDigit(text[i])) return std::nullopt;  // no time part has three digits
        parts[count++] = value;
        end = i;
        // A separator is a short run of anything but blanks and digits.
        std::size_t sep = i;
        while (sep < text.size() && sep - i < 4 && !IsDigit(text[sep]) && text[sep] != ' ') ++sep;
        if (sep == i || sep >= text.size() || !IsDigit(text[sep])) break;
        i = sep;
    }
    if (count < 2) return std::nullopt;
    if (before.size() > 16) return std::nullopt;  // a time among other words is no stamp
    const std::string_view after = TrimBlanks(text.substr(end));
    int h = parts[0];
    const int m = parts[1], s = parts[2];
    auto startsWith = [](std::string_view t, char letter) {
        return !t.empty() && (t.front() == letter || t.front() == char(letter + ('a' - 'A')));
    };
    // The locale's own words first; then the "A"/"P" that the Latin ones start with.
    const bool pm = HasMarker(before, markers.pm) || HasMarker(after, markers.pm) ||
                    (!HasMarker(before, markers.am) && !HasMarker(after, markers.am) &&
                     (startsWith(before, 'P') || startsWith(after, 'P')));
    const bool am = !pm && (HasMarker(before, markers.am) || HasMarker(after, markers.am) || startsWith(before, 'A') ||
                            startsWith(after, 'A'));
    if (pm && h < 12) h += 12;
    if (am && h == 12) h = 0;
    if (h > 23 || m > 59 || s > 59) return std::nullopt;
    return h * 3600 + m * 60 + s;
}

std::string FileTimeText(const DateTimeFormat& format, const LocalDateTime& modified) {
    return format.ShortDate(modified) + " " + format.TimeText(modified);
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
    return SameText(type, name, caseSensitive) ? kind : ScheduleKind::None;
}

SlotRun ClockSlotRun(const EventRecord& event, const LocalDateTime& at, bool caseSensitive) {
    const ScheduleKind kind = ClassifySchedule(event[fldScheduleType], caseSensitive);
    ClockSchedule s;
    const Day day = DayOf(DaysFromCivil(at.year, at.month, at.day));
    if (!IsClock(kind) || !ReadDayRule(event, kind, s) || !MayRunOn(s, day) || !ReadRunTime(event, s))
        return SlotRun::None;
    const int sec = at.hour * 3600 + at.minute * 60 + at.second;
    SlotRun found = SlotRun::None;
    ForEachClockRun(s, day, sec, sec, [&](int, SlotRun run) { found = run; });
    return found;
}

bool WatchRunDue(const EventRecord& e, const LocalDateTime& now, bool caseSensitive, const DateTimeFormat& format) {
    if (!SameText(e[fldLastRunDate], FormatMonthDayYear(now), caseSensitive)) return true;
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

bool YieldWanted(const Core& core) {
    const int y = core.settings.YieldToOthers;
    return y == 1 || (y == 2 && core.scheduler.gQueuePending);
}

namespace {

// The wake of an event looked at every second (a watch), and of one that can
// never run as its fields stand.
constexpr std::int64_t kEverySecond = std::numeric_limits<std::int64_t>::min();
// The wake of an On Window event: every second too, but only when a window
// has its text.
constexpr std::int64_t kWhenItsWindowIs = kEverySecond + 1;
constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();

// The second after the scan's window: the wakes the scan works out are from there on.
struct WakeFrom {
    std::int64_t second;
    std::int64_t dayStart;
    Day day;
};

WakeFrom WakeFromAfter(std::int64_t windowEnd) {
    const std::int64_t days = FloorDiv(windowEnd + 1, kSecondsPerDay);
    return WakeFrom{windowEnd + 1, days * kSecondsPerDay, DayOf(days)};
}

// The schedule's first run from `from` on that day; without one, the next
// day's start, when the event is looked at again.
std::int64_t NextClockWake(const ClockSchedule& s, const WakeFrom& from) {
    std::int64_t wake = from.dayStart + kSecondsPerDay;
    ForEachClockRun(s, from.day, int(from.second - from.dayStart), int(kSecondsPerDay - 1),
                    [&](int sec, SlotRun) { wake = std::min(wake, from.dayStart + sec); });
    return wake;
}

std::uintptr_t RecordsAt(const Core& core) { return reinterpret_cast<std::uintptr_t>(core.EventTable.data()); }

// The plan may stand in for a look at every event: it was made from this very
// table, in this local minute (so a change that reached the table some other
// way is seen within a minute), and the window lies in the seconds it covers
// (a clock set back leaves them).
bool DueScanPlanHolds(const DueScanPlan& plan, const Core& core, bool caseSensitive, const ScanWindow& window,
                      std::int64_t now) {
    return plan.made && plan.tableChanges == core.tableChanges && plan.records == RecordsAt(core) &&
           plan.size == core.EventTable.size() && plan.lastEvent == core.gLastEvent &&
           plan.caseSensitive == caseSensitive && plan.madeMinute == FloorDiv(now, 60) &&
           (window.from > window.to || window.from >= plan.coveredFrom);
}

// Looks at the events whose wake has come: every second the watches, and
// the clock events whose slot may lie in the window. In index order, as a
// look at every event goes. False when an event turned out to have changed
// without the table saying so.
template <class ScanEvent>
bool ScanByPlan(DueScanPlan& plan, int last, const ScanWindow& window, bool clockWindow, WindowProbe& windows,
                ScanEvent& scanEvent) {
    bool unannounced = false;
    const std::vector<int>& windowHits = plan.windowWatches.Hits(windows);
    std::size_t nextHit = 0;
    if (clockWindow && plan.earliestClockWake <= window.to) {
        std::int64_t earliest = kNever;
        for (int i = 0; i <= last; ++i) {
            std::int64_t& wake = plan.wake[std::size_t(i)];
            const bool windowWatch = wake == kWhenItsWindowIs;
            if (windowWatch) {
                while (nextHit < windowHits.size() && windowHits[nextHit] < i) ++nextHit;
                if (nextHit == windowHits.size() || windowHits[nextHit] != i) continue;
            }
            if (wake <= window.to) {
                const bool watch = wake == kEverySecond || windowWatch;
                wake = scanEvent(i);
                if (watch != (wake == kEverySecond)) unannounced = true;
                if (windowWatch && wake == kEverySecond) wake = kWhenItsWindowIs;
            }
            if (wake != kEverySecond && wake != kWhenItsWindowIs) earliest = std::min(earliest, wake);
        }
        plan.earliestClockWake = earliest;
    } else {
        // Both lists in index order, merged, as a look at every event goes.
        std::size_t nextFile = 0;
        while (nextFile < plan.watches.size() || nextHit < windowHits.size()) {
            const bool file = nextHit == windowHits.size() ||
                              (nextFile < plan.watches.size() && plan.watches[nextFile] < windowHits[nextHit]);
            const int i = file ? plan.watches[nextFile++] : windowHits[nextHit++];
            if (scanEvent(i) != kEverySecond) unannounced = true;
        }
    }
    // An empty window (the clock set back a little) looked at no clock slot.
    if (clockWindow) plan.coveredFrom = window.to + 1;
    return !unannounced;
}

template <class ScanEvent>
void ScanEveryEvent(DueScanPlan& plan, const Core& core, int last, const ScanWindow& window, std::int64_t now,
                    ScanEvent& scanEvent) {
    plan.wake.assign(std::size_t(last + 1), kNever);
    plan.watches.clear();
    plan.windowWatches.Clear();
    plan.caseSensitive = core.mode.caseSensitiveCompare;
    plan.earliestClockWake = kNever;
    for (int i = 0; i <= last; ++i) {
        std::int64_t wake = scanEvent(i);
        if (wake == kEverySecond) {
            const EventRecord& e = core.EventTable[i];
            if (ClassifySchedule(e[fldScheduleType], plan.caseSensitive) == ScheduleKind::OnWindow) {
                wake = kWhenItsWindowIs;
                plan.windowWatches.Add(i, e[fldWatchTarget]);
            } else {
                plan.watches.push_back(i);
            }
        } else {
            plan.earliestClockWake = std::min(plan.earliestClockWake, wake);
        }
        plan.wake[std::size_t(i)] = wake;
    }
    plan.tableChanges = core.tableChanges;
    plan.records = RecordsAt(core);
    plan.size = core.EventTable.size();
    plan.lastEvent = core.gLastEvent;
    plan.caseSensitive = core.mode.caseSensitiveCompare;
    plan.madeMinute = FloorDiv(now, 60);
    plan.coveredFrom = window.to + 1;
    ++plan.fullLooks;
}

}  // namespace

void CheckDueEvents(Core& core, DueScanServices& services) {
    SchedulerState& st = core.scheduler;
    BusyGuard busy(st.mBusy);
    TableLock held(st.mTableLock);
    st.gRunIndex = 0;
    services.windows.NewScan();
    const bool cs = core.mode.caseSensitiveCompare;
    const LocalDateTime now = core.svc.clock->Now();
    const std::int64_t nowSerial = LocalSerial(now);
    const ScanWindow window = TakeScanWindow(st.due, nowSerial, core.svc.clock->TickMs());

    // The window spans at most two calendar days.
    struct Segment {
        Day day;
        std::int64_t dayStart;
        int from, to;
    };
    Segment segments[2];
    int segmentCount = 0;
    for (std::int64_t at = window.from; at <= window.to && segmentCount < 2;) {
        const std::int64_t days = FloorDiv(at, kSecondsPerDay);
        const std::int64_t dayStart = days * kSecondsPerDay;
        const std::int64_t end = std::min(window.to, dayStart + kSecondsPerDay - 1);
        segments[segmentCount++] = Segment{DayOf(days), dayStart, int(at - dayStart), int(end - dayStart)};
        at = end + 1;
    }

    std::vector<DueHit> hits;
    ClockSchedule rule;     // filled afresh for each event
    WatchedFileState file;  // reused, so a steady file costs no allocation
    const WakeFrom wakeFrom = WakeFromAfter(window.to);
    // Applies the event's rule to the window and says when the event needs
    // looking at again.
    const auto scanEvent = [&](int i) -> std::int64_t {
        EventRecord& e = core.EventTable[i];
        if (!Enabled(e[fldEnable])) return kNever;
        const ScheduleKind kind = ClassifySchedule(e[fldScheduleType], cs);
        if (IsWatch(kind)) {
            bool due = false;
            bool changedHere = false;
            try {
                due = WatchHit(e, kind, services, file, cs, changedHere) && WatchRunDue(e, now, cs, *core.svc.format);
            } catch (...) {
                // A failing probe costs this event its second, not the scan.
            }
            // The new state reaches the record before anything runs.
            if (changedHere) NoteRunStamp(core, e);
            if (due) hits.push_back(DueHit{nowSerial, i, SlotRun::Base});
            return kEverySecond;
        }
        if (!IsClock(kind) || !ReadDayRule(e, kind, rule)) return kNever;
        bool mayRun = false;
        for (int k = 0; k < segmentCount; ++k) mayRun = mayRun || MayRunOn(rule, segments[k].day);
        if (!mayRun && !MayRunOn(rule, wakeFrom.day)) return wakeFrom.dayStart + kSecondsPerDay;
        if (!ReadRunTime(e, rule)) return kNever;
        for (int k = 0; mayRun && k < segmentCount; ++k) {
            const Segment& seg = segments[k];
            ForEachClockRun(rule, seg.day, seg.from, seg.to, [&](int sec, SlotRun run) {
                hits.push_back(DueHit{seg.dayStart + sec, i, run});
            });
        }
        return NextClockWake(rule, wakeFrom);
    };

    const int last = std::min(core.gLastEvent, int(core.EventTable.size()) - 1);
    DueScanPlan& plan = st.due.plan;
    const bool planHolds = DueScanPlanHolds(plan, core, cs, window, nowSerial);
    // Not to be trusted again until this look is whole (a throw leaves it so).
    plan.made = false;
    if (planHolds) {
        plan.made = ScanByPlan(plan, last, window, segmentCount > 0, services.windows, scanEvent);
    } else {
        ScanEveryEvent(plan, core, last, window, nowSerial, scanEvent);
        plan.made = true;
    }

    if (window.unseenFrom <= window.unseenTo) {
        WriteLog(core, kNoEvent,
                 "[DT]Slots from " + SlotText(core, window.unseenFrom) + " to " + SlotText(core, window.unseenTo) +
                     " were not looked at: the scan was held; the missed-event check decides about them",
                 kLogInfo);
    }
    GiveUpHeldSlots(core, hits, window.runFrom);
    KeepLatestSlotOfEachEvent(core, hits);
    std::stable_sort(hits.begin(), hits.end(), [](const DueHit& a, const DueHit& b) { return a.at < b.at; });
    for (DueHit& hit : hits) {
        hit.id = EventIdOf(core, hit.index);
        hit.name = EventName(core, hit.index);
    }
    BeginSettling(st.due, hits);
    // Every hit runs in this pass, however many share a second: the next
    // window starts past these seconds, so one put off would be lost.
    for (std::size_t k = 0; k < hits.size(); ++k) {
        DueHit& hit = hits[k];
        if (core.gExiting) break;
        NoteHitTaken(st.due, hits, k);
        if (const auto why = NoLongerDue(core, hit, cs)) {
            LogGivenUp(core, hit.name, hit.at, hit.at, 1, *why);
            continue;
        }
        if (RanAlready(core, core.EventTable[std::size_t(hit.index)], hit, nowSerial, cs)) continue;
        std::string trigger;
        if (!core.mode.isRunner) {
            trigger = core.EventTable[hit.index][fldScheduleType];
            if (hit.run == SlotRun::Repeat) trigger += " - Repeat";
            st.gRunTrigger = trigger;
        }
        st.gRunIndex = hit.index;
        try {
            SlotBeingDispatched slot(st, hit.at);
            services.dispatcher.Run(core, hit.index, trigger, FromLocalSerial(hit.at));
        } catch (...) {
            // The run's own handlers report its failures; the others still run.
        }
        if (k + 1 < hits.size() && YieldWanted(core)) PumpOnce(core);
    }
    st.due.lastScanEndTick = core.svc.clock->TickMs();
    PumpOnce(core);
}

void LoggingDispatcher::Run(Core& core, int eventIndex, const std::string& trigger, const LocalDateTime&) {
    EventRecord& e = core.EventTable[eventIndex];
    std::string line = "[DT]Due:";
    line += e[fldDescription].empty() ? " Event #" + std::to_string(eventIndex) : " " + e[fldDescription];
    if (!trigger.empty()) line += " [trigger " + trigger + "]";
    WriteLog(core, eventIndex, line, kLogInfo);
    StampLastRun(core, e, core.svc.clock->Now());
}

}  // namespace tavrix
