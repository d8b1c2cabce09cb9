#include "core/event_store.h"

namespace tavrix {

EventId NewEventId() {
    // One thread touches the tables; the counter only has to never repeat.
    static std::uint64_t last = 0;
    return EventId{++last};
}

}  // namespace tavrix
