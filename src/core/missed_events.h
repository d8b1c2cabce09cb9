#pragma once
// The missed-event check: for every enabled clock-scheduled event it works out
// the slot the event should last have run in (this week, this month, or the
// one date and its repeats), compares it with the last-run stamp and logs,
// notifies or reruns each miss as RerunOpt says. It looks back only that short
// way and works in whole minutes.
#include "core/core_state.h"
#include "core/run_dispatcher.h"
#include "core/slot_dispatcher.h"

namespace tavrix {

struct MissedCheckServices {
    RunDispatcher& dispatcher;
    Notifier& notifier;
};

// One pass over the table. Every event found missed is stamped with now,
// whatever RerunOpt says. A call made while a pass is under way (from the
// message pumping of a rerun) returns at once.
void CheckMissedEvents(Core& core, MissedCheckServices& services);

// The verdict for one event at `now`: empty when it is not missed, else the
// text that follows the event's type and name in the log line.
std::string MissedEventText(const Core& core, int index, const LocalDateTime& now);

}  // namespace tavrix
