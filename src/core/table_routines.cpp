/*
 * Reaches the event table through Core: normalising after a load, finding events by identity
 * rather than position, and pumping messages under the table lock. EventRef keeps an identity with
 * its last-known index, and Resolve refreshes that index through FindEvent after a pump may have
 * moved events.
 */
#include "core/table_routines.h"

#include <string>

#include "core/clock.h"
#include "core/event_table.h"
#include "core/wait_seconds.h"

namespace tavrix {

void NormalizeEventFields(Core& core) {
    const bool runner = core.mode.isRunner;
    // The main program dates an undated event today; the runner keeps its old
    // fixed date. Without a clock an undated event stays undated.
    std::string emptyDate;
    // Without a clock, the main program passes an empty date to NormalizeOneEvent.
    if (runner) emptyDate = "03-30-1967";
    else if (core.svc.clock) emptyDate = FormatMonthDayYear(core.svc.clock->Now());
    core.EventTable.NormalizeEach([&](EventRecord& e) { NormalizeOneEvent(e, runner, emptyDate); });
}

EventId EventIdOf(Core& core, int index) { return core.EventTable.IdentityOf(index); }

std::optional<int> FindEvent(const Core& core, EventId id, int hint) {
    if (id == kNoEventId) return std::nullopt;
    const EventStore& table = core.EventTable;
    // The hint is tried first, so an event that has not moved costs one compare; only otherwise is
    // the whole table scanned.
    if (hint >= 0 && std::size_t(hint) < table.size() && table[std::size_t(hint)].id == id) return hint;
    for (std::size_t i = 0; i < table.size(); ++i)
        if (table[i].id == id) return int(i);
    return std::nullopt;
}

std::optional<int> EventRef::Resolve(const Core& core) {
    const auto now = FindEvent(core, id, index);
    if (now) index = *now;
    return now;
}

EventRef SelectedEvent(Core& core) {
    if (core.gSelectedRow < 0 || std::size_t(core.gSelectedRow) >= core.RowMap.size()) return {};
    const int index = core.RowMap[std::size_t(core.gSelectedRow)].EventIndex;
    if (!core.EventTable.Holds(index)) return {};
    return EventRef::At(core, index);
}

void PumpHoldingTheTable(Core& core) {
    TableLock held(core.scheduler.tableLock);
    if (core.svc.pump) core.svc.pump->PumpPending();
}

}  // namespace tavrix
