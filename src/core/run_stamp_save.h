#pragma once
// When the runner writes its run stamps to the data file. A runner ended from
// outside (a kill, a crash, the end of a session) saves nothing more, and a
// stamp that never reached the file makes the missed check of its next start
// run that slot a second time. So a scheduled run's stamp is written before
// the run acts, and whatever else stamped an event (the missed check, a
// watched file) soon after, between ticks.
#include <cstdint>

#include "core/core_state.h"

namespace tavrix {

// Between ticks the stamps go out at most this often,
inline constexpr std::uint64_t kStampSaveGapMs = 3000;
// and, after a save that failed or was declined, not before this long.
inline constexpr std::uint64_t kStampSaveRetryMs = 60000;

// The save itself, the same as at shut-down, and when the next may follow.
// True when it saved. The runner's saves keep its hand-over record current.
bool SaveRunStamps(Core& core);

// What a main program that takes over after a kill goes on from: the runner's
// last second, kept beside the data file at each save of its stamps and when it
// is told it is being stopped. A pause holds its slots, which are not the
// main program's to catch up: then there is none.
void KeepScanRecordCurrent(Core& core);

// A scheduled run has just been stamped and is about to act: in a program
// whose mode saves stamps at once, the stamp goes to the file now, unless the
// stamps are not this program's to write (held for the main program, the
// shut-down save made), the run is nested in another one, a reload waits for
// the table (its save carries the stamp), or a failed save waits for its retry.
bool SaveRunStampsBeforeRun(Core& core);

}  // namespace tavrix
