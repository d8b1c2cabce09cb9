#pragma once
// The engine's own message-pumping wait. It has a guard apart from
// WaitSeconds', so one of each can wait at the same time, while a second
// DelaySeconds started from a handler inside the pumping returns at once.
#include "core/core_state.h"

namespace tavrix {

// Waits on the monotonic clock, blocking between messages (core.svc.pump);
// returns early when gExiting is set, at once for 0 or less.
void DelaySeconds(Core& core, double seconds);

}  // namespace tavrix
