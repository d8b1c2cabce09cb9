#pragma once
// The due scan's plan: what it learnt of the table at its last look at every
// event (the second each clock event may next run, the watches), so that an
// idle second looks only at the events that can be due in it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "core/calendar.h"
#include "core/core_state.h"
#include "core/event_fields.h"
#include "core/scan_window.h"
#include "core/schedule_probes.h"
#include "core/schedule_rules.h"
#include "core/scheduler_state.h"

namespace tavrix {

// The wake of an event looked at every second (a watch), and of one that can
// never run as its fields stand.
inline constexpr std::int64_t kEverySecond = std::numeric_limits<std::int64_t>::min();
// The wake of an On Window event: every second too, but only when a window
// has its text.
inline constexpr std::int64_t kWhenItsWindowIs = kEverySecond + 1;
inline constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();

// The second after the scan's window: the wakes the scan works out are from there on.
struct WakeFrom {
    std::int64_t second;
    std::int64_t dayStart;
    CalendarDay day;
};

// Where the wakes of a scan whose window ends at windowEnd start.
WakeFrom WakeFromAfter(std::int64_t windowEnd);

// The schedule's first run from `from` on that day; without one, the next
// day's start, when the event is looked at again.
std::int64_t NextClockWake(const ClockSchedule& s, const WakeFrom& from);

// Where the table's records lie: a table moved or made anew is another table.
std::uintptr_t RecordsAt(const Core& core);

// The plan may stand in for a look at every event: it was made from this very
// table, in this local minute (so a change that reached the table some other
// way is seen within a minute), and the window lies in the seconds it covers
// (a clock set back leaves them).
bool DueScanPlanHolds(const DueScanPlan& plan, const Core& core, bool caseSensitive, const ScanWindow& window,
                      std::int64_t now);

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
    plan.tableChanges = core.EventTable.Changes();
    plan.records = RecordsAt(core);
    plan.size = core.EventTable.size();
    plan.lastEvent = core.EventTable.gLastEvent();
    plan.caseSensitive = core.mode.caseSensitiveCompare;
    plan.madeMinute = FloorDiv(now, 60);
    plan.coveredFrom = window.to + 1;
    ++plan.fullLooks;
}

}  // namespace tavrix
