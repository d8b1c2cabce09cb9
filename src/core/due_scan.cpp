#include "core/due_scan.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/calendar.h"
#include "core/due_scan_plan.h"
#include "core/event_fields.h"
#include "core/event_log.h"
#include "core/event_table.h"
#include "core/run_stamp_record.h"
#include "core/scan_window.h"
#include "core/schedule_rules.h"
#include "core/table_routines.h"
#include "core/time_text.h"
#include "core/wait_seconds.h"

namespace tavrix {
namespace {

struct DueHit {
    std::int64_t at;  // local second of the slot
    int index;
    SlotRun run;
    EventId id = kNoEventId;  // the event found due, wherever it sits when it comes to run
    std::string name;         // and its name then, for a line if it does not run
};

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
    if (!now || *now > core.EventTable.gLastEvent()) return "the event is no longer in the table";
    hit.index = *now;
    const EventRecord& e = core.EventTable[std::size_t(hit.index)];
    constexpr std::string_view kChanged = "the event was changed before its turn came";
    if (!EventSwitchedOn(e[fldEnable])) return kChanged;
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
    int runAt = 0;
    if (!ReadRunTimeOfDay(e, runAt)) return false;
    if (hit.at - FloorDiv(hit.at, kSecondsPerDay) * kSecondsPerDay != runAt) return false;
    CivilDate date;
    if (!ReadMonthDayYear(e[fldLastRunDate], date)) return false;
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
    SlotBeingDispatched(SchedulerState& st, std::int64_t slot) : st_(st), outer_(st.dispatchingSlot) {
        st_.dispatchingSlot = slot;
    }
    ~SlotBeingDispatched() { st_.dispatchingSlot = outer_; }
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

// The window split at midnight: it spans two calendar days at most.
struct DaySegment {
    CalendarDay day;
    std::int64_t dayStart;
    int from, to;  // seconds of that day
};

struct DaySegments {
    DaySegment at[2];
    int count = 0;
};

DaySegments SplitAtMidnight(const ScanWindow& window) {
    DaySegments segments;
    for (std::int64_t at = window.from; at <= window.to && segments.count < 2;) {
        const std::int64_t days = FloorDiv(at, kSecondsPerDay);
        const std::int64_t dayStart = days * kSecondsPerDay;
        const std::int64_t end = std::min(window.to, dayStart + kSecondsPerDay - 1);
        segments.at[segments.count++] =
            DaySegment{CalendarDayOf(days), dayStart, int(at - dayStart), int(end - dayStart)};
        at = end + 1;
    }
    return segments;
}

// One look at an event: applies its rule to the scan's window, adds what is
// due to the hits, and says when the event needs looking at again.
class EventLook {
public:
    EventLook(Core& core, DueScanServices& services, const ScanWindow& window, const LocalDateTime& now,
              std::vector<DueHit>& hits)
        : core_(core),
          services_(services),
          cs_(core.mode.caseSensitiveCompare),
          now_(now),
          nowSerial_(LocalSerial(now)),
          segments_(SplitAtMidnight(window)),
          wakeFrom_(WakeFromAfter(window.to)),
          hits_(hits) {}

    bool WindowHasClockSeconds() const { return segments_.count > 0; }

    std::int64_t operator()(int i) {
        const EventRecord& e = core_.EventTable[std::size_t(i)];
        if (!EventSwitchedOn(e[fldEnable])) return kNever;
        const ScheduleKind kind = ClassifySchedule(e[fldScheduleType], cs_);
        if (IsWatch(kind)) return LookAtWatch(e, kind, i);
        return LookAtClock(e, kind, i);
    }

private:
    std::int64_t LookAtWatch(const EventRecord& e, ScheduleKind kind, int i) {
        bool due = false;
        bool changedHere = false;
        // The watched file's new state is a stamp of ours.
        core_.EventTable.Stamp(std::size_t(i), [&](EventRecord& watch) {
            try {
                due = WatchHit(watch, kind, services_.windows, services_.files, file_, cs_, changedHere) &&
                      WatchRunDue(watch, now_, cs_, *core_.svc.format);
            } catch (...) {
                // A failing probe costs this event its second, not the scan.
            }
            return changedHere;
        });
        // The new state reaches the record before anything runs.
        if (changedHere) RecordRunStamp(core_, e);
        if (due) hits_.push_back(DueHit{nowSerial_, i, SlotRun::Base, kNoEventId, {}});
        return kEverySecond;
    }

    std::int64_t LookAtClock(const EventRecord& e, ScheduleKind kind, int i) {
        if (!IsClock(kind) || !ReadDayRule(e, kind, rule_)) return kNever;
        bool mayRun = false;
        for (int k = 0; k < segments_.count; ++k) mayRun = mayRun || MayRunOn(rule_, segments_.at[k].day);
        if (!mayRun && !MayRunOn(rule_, wakeFrom_.day)) return wakeFrom_.dayStart + kSecondsPerDay;
        if (!ReadRunTime(e, rule_)) return kNever;
        for (int k = 0; mayRun && k < segments_.count; ++k) {
            const DaySegment& seg = segments_.at[k];
            ForEachClockRun(rule_, seg.day, seg.from, seg.to, [&](int sec, SlotRun run) {
                hits_.push_back(DueHit{seg.dayStart + sec, i, run, kNoEventId, {}});
            });
        }
        return NextClockWake(rule_, wakeFrom_);
    }

    Core& core_;
    DueScanServices& services_;
    const bool cs_;
    const LocalDateTime now_;
    const std::int64_t nowSerial_;
    const DaySegments segments_;
    const WakeFrom wakeFrom_;
    std::vector<DueHit>& hits_;
    ClockSchedule rule_;     // filled afresh for each event
    WatchedFileState file_;  // reused, so a steady file costs no allocation
};

// What is due in the window: the events the plan names, or every event when
// the plan does not hold, in index order.
std::vector<DueHit> FindHits(Core& core, DueScanServices& services, const ScanWindow& window,
                             const LocalDateTime& now) {
    std::vector<DueHit> hits;
    EventLook look(core, services, window, now, hits);
    const std::int64_t nowSerial = LocalSerial(now);
    const int last = int(core.EventTable.size()) - 1;
    DueScanPlan& plan = core.scheduler.due.plan;
    const bool planHolds = DueScanPlanHolds(plan, core, core.mode.caseSensitiveCompare, window, nowSerial);
    // Not to be trusted again until this look is whole (a throw leaves it so).
    plan.made = false;
    if (planHolds) {
        plan.made = ScanByPlan(plan, last, window, look.WindowHasClockSeconds(), services.windows, look);
    } else {
        ScanEveryEvent(plan, core, last, window, nowSerial, look);
        plan.made = true;
    }
    return hits;
}

// The hits that will run, in time order, each with the identity it is found
// by when its turn comes; the rest are named in the log.
void SortOutHits(Core& core, const ScanWindow& window, std::vector<DueHit>& hits) {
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
    BeginSettling(core.scheduler.due, hits);
}

// One hit to the dispatcher, with the trigger the main program records.
void DispatchHit(Core& core, DueScanServices& services, const DueHit& hit) {
    SchedulerState& st = core.scheduler;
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
}

// Every hit runs in this pass, however many share a second: the next window
// starts past these seconds, so one put off would be lost.
void DispatchHits(Core& core, DueScanServices& services, std::vector<DueHit>& hits, std::int64_t nowSerial) {
    const bool cs = core.mode.caseSensitiveCompare;
    for (std::size_t k = 0; k < hits.size(); ++k) {
        DueHit& hit = hits[k];
        if (core.gExiting) break;
        NoteHitTaken(core.scheduler.due, hits, k);
        if (const auto why = NoLongerDue(core, hit, cs)) {
            LogGivenUp(core, hit.name, hit.at, hit.at, 1, *why);
            continue;
        }
        if (RanAlready(core, core.EventTable[std::size_t(hit.index)], hit, nowSerial, cs)) continue;
        DispatchHit(core, services, hit);
        if (k + 1 < hits.size() && YieldWanted(core)) PumpOnce(core);
    }
}

}  // namespace

bool YieldWanted(const Core& core) {
    const int y = core.settings.YieldToOthers;
    return y == 1 || (y == 2 && core.scheduler.gQueuePending);
}

void CheckDueEvents(Core& core, DueScanServices& services) {
    SchedulerState& st = core.scheduler;
    BusyGuard busy(st.mBusy);
    TableLock held(st.tableLock);
    st.gRunIndex = 0;
    services.windows.NewScan();
    const LocalDateTime now = core.svc.clock->Now();
    const std::int64_t nowSerial = LocalSerial(now);
    const ScanWindow window = TakeScanWindow(st.due, nowSerial, core.svc.clock->TickMs());
    std::vector<DueHit> hits = FindHits(core, services, window, now);
    SortOutHits(core, window, hits);
    DispatchHits(core, services, hits, nowSerial);
    st.due.lastScanEndTick = core.svc.clock->TickMs();
    PumpOnce(core);
}

}  // namespace tavrix
