#pragma once
// Whether another program rewrote the event data file since this program last
// loaded or saved it. The file's exact modification time and size are compared
// with what this program recorded then, so a rewrite within the same clock
// minute counts, and a clock change does not fake one.
#include <cstdint>
#include <string>

#include "core/core_state.h"

namespace tavrix {

// False when the file cannot be looked at (missing, say). A file that exists
// while this program has no stamp of its own (its table is the blank fallback)
// counts as changed.
bool DataFileChanged(Core& core);

// A writer that pauses between records leaves a file that reads as whole; the
// file is taken only once two looks this far apart found the same stamp.
inline constexpr std::uint64_t kSettleMs = 2000;
// How long a save that cannot come back later waits for the file to settle,
// and how often it looks meanwhile. Well inside the time the main program
// gives a stopping runner before it ends it.
inline constexpr std::uint64_t kSettleWaitMs = 5000;
inline constexpr std::uint32_t kSettlePollMs = 100;
// How long the main program's start and File Open wait for a file that is
// being written before they take it as it is (its saves then still check it
// again before they replace it).
inline constexpr std::uint64_t kLoadSettleWaitMs = 60000;
// A file last written at least this long ago has settled at the first look.
inline constexpr std::uint64_t kSettledSinceWrittenSeconds = 2;

// A session's end gives a program a few seconds in all: the settle, the read
// and the save must fit in them.
inline constexpr std::uint64_t kSessionEndSettleWaitMs = 3500;

enum class Settling {
    Settled,    // the same stamp as at a look at least kSettleMs ago
    FirstLook,  // a version not seen before: look again in kSettleMs
    Changing,   // it changed since the last look: a writer is at work
};

// Looks at the file and remembers the look. A file that cannot be looked at
// counts as settled: its reading then says what is wrong with it.
Settling DataFileSettling(Core& core, const std::string& path);

}  // namespace tavrix
