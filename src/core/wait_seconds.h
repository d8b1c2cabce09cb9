#pragma once
// The message-pumping wait on which every pause of the scheduler and the engine
// rests. It measures on the monotonic clock and blocks between messages, so it
// neither spins nor is stretched or cut short by a clock change or midnight.
#include <cstdint>

#include "core/core_state.h"

namespace tavrix {

// The program's message queue, as a wait sees it.
class MessagePump {
public:
    virtual ~MessagePump() = default;
    // Dispatches every message already waiting.
    virtual void PumpPending() = 0;
    // Returns when a message arrives or after ms milliseconds, whichever is first.
    virtual void WaitForMessageOrTimeout(std::uint64_t ms) = 0;
    // Gives up the processor for ms milliseconds.
    virtual void SleepMs(std::uint32_t ms) = 0;
};

// Pumps messages for the given seconds or until core.gExiting is set. Returns
// at once for 0 or less and when another wait on the same guard runs further up
// the stack: handlers run inside the pumping, and only the outermost wait waits.
void WaitSeconds(Core& core, MessagePump& pump, double seconds);

// One pause of a poll, ms long whatever arrives meanwhile, so the poll's count
// still measures its time. Where polls take messages (ProgramMode) it pumps
// throughout and does not nest-guard or end early: its caller decides whether
// a stop ends the poll. Elsewhere a plain sleep.
void PollPause(Core& core, std::uint32_t ms);

// The same wait on a guard flag of the caller's, for a wait that may nest once
// inside a scheduler wait (and the other way round).
void WaitSecondsGuarded(Core& core, MessagePump& pump, double seconds, bool& guard);

}  // namespace tavrix
