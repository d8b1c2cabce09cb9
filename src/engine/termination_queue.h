#pragma once
// TermQueue: the programs that program events started with a close timer.
// Each scheduler tick (while gQueuePending is set) runs one pass, which asks a
// program whose time is up to close, ends it when it still runs a grace time
// later, frees its slot and starts the event's after-close program.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "core/clock.h"
#include "core/event_record.h"
#include "core/scheduler_state.h"
#include "engine/engine_status.h"
#include "core/termination_slots.h"
#include "engine/process_control.h"

namespace tavrix {

struct Core;

// Time a program gets between the close request and being ended.
inline constexpr std::uint64_t kCloseGraceMs = 10'000;

struct QueuedProgram {
    // The run's event, named when the run began: the run pauses (keystroke
    // waits, the wait for its window) before it queues, and a Paste or a
    // reload meanwhile puts another event at its index.
    EventId event = kNoEventId;
    int eventIndex = 0;  // where it sat then, for the texts
    long closeSeconds = 0;
    ProcessPtr process;
    WindowId window = kNoWindow;
    std::uint32_t windowProcessId = 0;
    std::string command;
    std::string eventName;
};

// Fills the first free slot and sets gQueuePending; 0 when all 50 are in use
// (the program's handle is then released).
int QueueProgram(Core& core, QueuedProgram program);

int CountQueued(const TermQueueTable& queue);
// A slot in use holds a program of this event (a multi-event waits for it).
bool IsQueuedFor(const TermQueueTable& queue, EventId event);
// The first slot in use for this event; 0 when none.
int QueuedSlotFor(const TermQueueTable& queue, EventId event);
// Takes the program out of the queue; it keeps running.
void ClearSlot(TermSlot& slot);
// "Clear Event Que": every slot, the programs keep running.
void ClearQueue(TermQueueTable& queue);
// "End Now": the next pass treats the program as due.
void EndSlotNow(TermSlot& slot, const Clock& clock);
// Whole seconds until the slot is due; negative once it is.
long SecondsLeft(const TermSlot& slot, const Clock& clock);

long SecondsSinceMidnight(const LocalDateTime& t);
// The activity text a pass leaves for this many slots in use.
std::string QueueStatusText(int count);

struct QueueParts {
    WindowActions& windows;
    ProcessActions& processes;
    EngineStatus& status;
    std::uint64_t graceMs = kCloseGraceMs;
};

// One pass over the 50 slots. Pumps messages (core.svc.pump) before every slot.
void ProcessTerminationQueue(Core& core, QueueParts& parts);

}  // namespace tavrix
