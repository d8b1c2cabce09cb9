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
#include "engine/process_control.h"

namespace tavrix {

struct Core;

inline constexpr int kTermQueueSlots = 50;
// Time a program gets between the close request and being ended.
inline constexpr std::uint64_t kCloseGraceMs = 10'000;

struct TermSlot {
    long InUse = 0;  // 1 = a queued program; anything else = free
    long EventIndex = 0;  // where the event sat when queued, for the texts
    // The event that queued the program: the slot outlives the run by minutes,
    // and an Add, a Remove or a reload meanwhile moves or replaces events.
    EventId Event = kNoEventId;
    long StartTimer = 0;    // seconds since midnight when queued
    long EndTimer = 0;      // seconds since midnight when due; passes 86400 after midnight
    LocalDateTime EndTime;  // when due, as the user reads it
    // Released when the slot is freed, emptied or filled again.
    ProcessPtr ProcessHandle;
    WindowId WindowHandle = kNoWindow;
    std::string Command;
    std::string EventName;

    // The expiry test runs on the monotonic clock, so neither a clock change
    // nor midnight moves a deadline.
    std::uint64_t EndTick = 0;
    // Whose window WindowHandle was when queued: a handle the system has since
    // given to another program's window is never posted to.
    std::uint32_t WindowProcessId = 0;
    // Set once the close request is posted; the grace time runs from here.
    std::optional<std::uint64_t> CloseRequestedTick;
};

// Slots 1..50, as every reader and writer numbers them.
class TermQueueTable {
public:
    TermSlot& operator[](int slot) { return slots_.at(std::size_t(slot)); }
    const TermSlot& operator[](int slot) const { return slots_.at(std::size_t(slot)); }

    // Held while a pass runs. A pass serves each slot without pumping, so a
    // pass started from a pump inside another (a multi-event waiting for its
    // step's program) serves the slots too, and neither sees a slot half done.
    BusyCount passes;

private:
    std::array<TermSlot, kTermQueueSlots + 1> slots_;  // slot 0 is never used
};

struct QueuedProgram {
    int eventIndex = 0;  // the event's identity is taken from the table when queued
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
