#pragma once
// The short text of an event's schedule in the list's "When" column, its sort
// key and the print-out: a day part and the run time, or what a watch schedule
// waits for. The type names are compared exactly, so a type in other letters
// reads as Weekly, as any unknown type does.
#include <optional>
#include <string>
#include <string_view>

#include "core/clock.h"
#include "core/event_record.h"

namespace tavrix {

struct Core;

// mode is 0 for every caller. "" when the index names no event.
std::string DescribeSchedule(const Core& core, int index, int mode = 0);

// Dates go through the system's short date form; without a formatter the
// date reads "mm-dd-yyyy".
std::string DescribeSchedule(const EventRecord& event, const DateTimeFormat* format);

// The date of a One Date fldDateSpec ("mm-dd-yyyy" and anything after); empty when
// the field is not in that layout or names no calendar day.
std::optional<LocalDateTime> OneDateOf(std::string_view dateSpec);

}  // namespace tavrix
