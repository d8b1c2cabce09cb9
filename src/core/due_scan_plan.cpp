/*
 * Works out where a scan's wakes start, the earliest second a clock schedule may next run, and
 * whether a stored plan still matches the table. WakeFromAfter feeds NextClockWake, and
 * DueScanPlanHolds checks the table state that ScanEveryEvent recorded.
 */
#include "core/due_scan_plan.h"

namespace tavrix {

WakeFrom WakeFromAfter(std::int64_t windowEnd) {
    const std::int64_t days = FloorDiv(windowEnd + 1, kSecondsPerDay);
    return WakeFrom{windowEnd + 1, days * kSecondsPerDay, CalendarDayOf(days)};
}

std::int64_t NextClockWake(const ClockSchedule& s, const WakeFrom& from) {
    std::int64_t wake = from.dayStart + kSecondsPerDay;
    // ForEachClockRun gets the from-second's offset into its day up to the day's last second, and
    // the lambda keeps the earliest run found.
    ForEachClockRun(s, from.day, int(from.second - from.dayStart), int(kSecondsPerDay - 1),
                    [&](int sec, SlotRun) { wake = std::min(wake, from.dayStart + sec); });
    return wake;
}

std::uintptr_t RecordsAt(const Core& core) { return reinterpret_cast<std::uintptr_t>(core.EventTable.data()); }

bool DueScanPlanHolds(const DueScanPlan& plan, const Core& core, bool caseSensitive, const ScanWindow& window,
                      std::int64_t now) {
    // An empty window (from > to) passes the last test; otherwise a window starting before
    // coveredFrom forces a full look.
    return plan.made && plan.tableChanges == core.EventTable.Changes() && plan.records == RecordsAt(core) &&
           plan.size == core.EventTable.size() && plan.lastEvent == core.EventTable.gLastEvent() &&
           plan.caseSensitive == caseSensitive && plan.madeMinute == FloorDiv(now, 60) &&
           (window.from > window.to || window.from >= plan.coveredFrom);
}

}  // namespace tavrix
