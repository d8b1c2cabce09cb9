#pragma once
// The reading of the data file and the password options at start, the same in
// both programs.
#include <cstdint>

#include "core/core_state.h"

namespace tavrix {

// Each read is guarded on its own, so a failure of the first never skips the
// second; a read that broke off leaves its file marked, and the saves at exit
// then leave that file as it is. The main program pumps once between the two.
void LoadStartupFiles(Core& core);

// A save that was killed leaves its temporary file beside the data file (or
// the settings) for good. Those of ours not written for a while are removed;
// one still being written is open and cannot be, and its age protects the
// moment between its closing and its rename. Logs what it removed.
inline constexpr std::uint64_t kLeftoverTemporaryAgeSeconds = 120;
void RemoveLeftoverTemporaries(Core& core);

}  // namespace tavrix
