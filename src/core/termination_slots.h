#pragma once
// The termination queue's slots as the core holds them; the passes over them
// are the engine's (engine/termination_queue.h).
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "core/clock.h"
#include "core/event_record.h"
#include "core/process_handle.h"
#include "core/scheduler_state.h"

namespace tavrix {

inline constexpr int kTermQueueSlots = 50;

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

}  // namespace tavrix
