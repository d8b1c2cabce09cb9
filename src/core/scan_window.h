#pragma once
// The scan window: which local seconds a scan looks at for clock slots, and
// from where the scan goes on after a hold, a hand-over, or a clock that was
// set back or moved forward.
#include <cstdint>

#include "core/core_state.h"
#include "core/scheduler_state.h"

namespace tavrix {

// How far a late scan reaches back to run slots, and how much local time a
// forward clock change may skip and still have its slots run.
inline constexpr int kCatchUpSeconds = 5 * 60;
inline constexpr int kSkippedClockSeconds = 3 * 60 * 60;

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
inline constexpr std::int64_t kGivenUpLookBack = 3 * 60 * 60;

// The window of the scan at local second `now` (the monotonic clock at
// `tick`); the memory moves on to it.
ScanWindow TakeScanWindow(DueScanMemory& m, std::int64_t now, std::uint64_t tick);

// As if `second` had been scanned, the monotonic clock then as far back as
// the local clock: the seconds since are late ones, not a clock change.
void MarkScannedUpTo(DueScanMemory& m, std::int64_t second, std::int64_t now, std::uint64_t tick);

// The scheduler was held (the runner's pause) and goes on at `now`: the scan's
// catch-up starts here, so no slot of the hold runs at the resume; those slots
// are the missed-event check's, as any other missed slot.
void ResumeScanAt(DueScanMemory& m, std::int64_t now, std::uint64_t tick);

// This program takes the scheduling over from one that ran the events until
// now (a runner stopped at the main program's start, a main program the
// runner waited for). The other one may have run a slot of this very second,
// so the first scan here goes on from the next second, as if it had scanned
// this one itself; the seconds after it are caught up as after any late scan.
void TakeOverScanning(Core& core);
// The same for a second taken earlier (before a long load).
void TakeOverScanning(Core& core, std::int64_t second);

}  // namespace tavrix
