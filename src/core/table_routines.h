#pragma once
// The event table as the program's routines reach it through Core: the
// normalising at the end of a load, events named by identity across a pump,
// and the selected event of the list.
#include <optional>

#include "core/core_state.h"

namespace tavrix {

// Brings every event to the current encodings and defaults (the runner keeps
// a few values the main program rewrites). Today's date comes from the clock.
void NormalizeEventFields(Core& core);

// The identity of the event at index (given one now when it has none yet);
// kNoEventId when the index names no event.
EventId EventIdOf(Core& core, int index);
// Where the event with this identity sits now: hint first (the index it had),
// then the whole table. Empty when it is gone (a Remove, a reload, a New).
std::optional<int> FindEvent(const Core& core, EventId id, int hint = -1);

// An event named by its identity, with the index it had when it was named.
struct EventRef {
    EventId id = kNoEventId;
    int index = -1;
    static EventRef At(Core& core, int index) { return EventRef{EventIdOf(core, index), index}; }
    // Where the event sits now, and the index kept up to date; empty when gone.
    std::optional<int> Resolve(const Core& core);
    explicit operator bool() const { return id != kNoEventId; }
};

// The event of the selected list row (RowMap(gSelectedRow)), named by its
// identity before a command pumps messages; empty when the row names no event.
EventRef SelectedEvent(Core& core);

// Lets pending messages run (the user's clicks and keys that came before a
// command) while the table keeps its shape: a reload waits, and Add, Remove,
// Clear, Paste, New and Open refuse. The selection read afterwards names the
// event the user sees selected, in the table as it is.
void PumpHoldingTheTable(Core& core);

}  // namespace tavrix
