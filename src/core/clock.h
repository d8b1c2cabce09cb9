#pragma once
// The decision code never asks the system for the time itself: it is handed a
// Clock, so tests can put it on any date, across midnight or a clock change.
#include <cstdint>
#include <string>

#include "core/calendar.h"

namespace tavrix {

class Clock {
public:
    virtual ~Clock() = default;
    virtual LocalDateTime Now() const = 0;
    // Monotonic milliseconds: unaffected by clock changes, for measuring waits.
    virtual std::uint64_t TickMs() const = 0;
};

// The words a 12-hour time carries for the morning and the afternoon; a
// locale may put them before the time or after it.
struct TimeMarkers {
    std::string am = "AM";
    std::string pm = "PM";
};

// Texts in the system's own date and time forms.
class DateTimeFormat {
public:
    virtual ~DateTimeFormat() = default;
    virtual TimeMarkers Markers() const { return {}; }
    virtual std::string ShortDate(const LocalDateTime& t) const = 0;  // "12/15/2026"
    virtual std::string LongDate(const LocalDateTime& t) const = 0;   // "Tuesday, December 15, 2026"
    virtual std::string TimeText(const LocalDateTime& t) const = 0;   // "7:13:05 AM"
};

// "mm-dd-yyyy", whatever the locale.
std::string FormatMonthDayYear(const LocalDateTime& t);
// "hh:mm:ss", 24-hour.
std::string FormatHms24(const LocalDateTime& t);

}  // namespace tavrix
