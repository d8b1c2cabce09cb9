#pragma once
// The due scan: once per clock second it finds every event whose schedule
// comes due and hands each, oldest slot first and in index order within a
// second, to the run dispatcher; seconds caught up run each event once, for its
// latest slot in them. Clock schedules are rules over the local date
// and time; watch schedules poll a window or a file through probes.
#include "core/core_state.h"
#include "core/schedule_probes.h"
#include "core/slot_dispatcher.h"

namespace tavrix {

struct DueScanServices {
    RunDispatcher& dispatcher;
    WindowProbe& windows;
    FileProbe& files;
};

// Scans the local seconds since the last scan (the late ones back to
// kCatchUpSeconds, local time skipped by a forward clock change back to
// kSkippedClockSeconds more), never one second twice, plus the watch schedules
// at the current second, and runs what is due. Holds mBusy throughout; pumps
// core.svc.pump between runs (by YieldToOthers) and once at the end.
// A clock event is looked at again only from the second its rule may next run
// (DueScanPlan); every change of the table (EventTable.Changes(), which edits
// and loads raise) and every new local minute look at each event again.
void CheckDueEvents(Core& core, DueScanServices& services);

// YieldToOthers 1, or 2 while the termination queue has work: give pending
// messages their turn.
bool YieldWanted(const Core& core);

}  // namespace tavrix
