#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "core/field_text.h"

namespace tavrix {

constexpr int kFieldCount = 51;

// Which event a hand-off means, whatever happens to the table meanwhile: an
// index names whatever record sits at that place after an Add, a Remove or a
// reload, an identity only the record it was given to. Never stored in the
// data file and never used twice in one process.
// A type of its own, so no index can be passed where an identity is meant.
enum class EventId : std::uint64_t {};
inline constexpr EventId kNoEventId{0};

// The fields of one event, and its identity in memory. Copies keep the
// identity (a copy back from the editor is the same event); a record that
// becomes another event (a load, a Paste) gets a new one.
struct EventRecord : std::array<FieldText, kFieldCount> {
    EventId id = kNoEventId;
};
using EventList = std::vector<EventRecord>;

}  // namespace tavrix
