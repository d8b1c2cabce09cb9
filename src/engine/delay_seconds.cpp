/*
 * Runs WaitSecondsGuarded under the engine's own guard flag; without a message pump it returns at
 * once.
 */
#include "engine/delay_seconds.h"

#include "core/wait_seconds.h"

namespace tavrix {

void DelaySeconds(Core& core, double seconds) {
    if (core.svc.pump) WaitSecondsGuarded(core, *core.svc.pump, seconds, core.engine.gDelaySecondsActive);
}

}  // namespace tavrix
