#pragma once
// Whether another program rewrote the event data file since this program last
// loaded or saved it. The file's exact modification time and size are compared
// with what this program recorded then, so a rewrite within the same clock
// minute counts, and a clock change does not fake one.
#include "core/core_state.h"

namespace tavrix {

// False when the file cannot be looked at (missing, say). A file that exists
// while this program has no stamp of its own (its table is the blank fallback)
// counts as changed.
bool DataFileChanged(Core& core);

}  // namespace tavrix
