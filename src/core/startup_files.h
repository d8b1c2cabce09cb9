#pragma once
// The reading of the data file and the password options at start, the same in
// both programs.
#include "core/core_state.h"

namespace tavrix {

// Each read is guarded on its own, so a failure of the first never skips the
// second; a read that broke off leaves its file marked, and the saves at exit
// then leave that file as it is. The main program pumps once between the two.
void LoadStartupFiles(Core& core);

}  // namespace tavrix
