#pragma once
// The stored texts of dates and times read back: last-run stamps and run
// times in whatever form the system's time settings wrote them, the
// "mm-dd-yyyy" date fields, and the modification time a File Change target
// keeps.
#include <optional>
#include <string>
#include <string_view>

#include "core/calendar.h"
#include "core/clock.h"

namespace tavrix {

// A stored time of day as seconds since midnight, in any layout the system's
// time forms write: "7:13:05 AM", "AM 7:13:05", "19:13:05", "19.13", with the
// locale's own markers before or after the time.
std::optional<int> ParseTimeOfDay(std::string_view text, const TimeMarkers& markers = {});

// "mm-dd-yyyy" at the start of the text, and a date that exists.
bool ReadMonthDayYear(std::string_view text, CivilDate& date);

// A run-time field (fldHour, fldMinute, fldSecond) below the limit: ""
// counts 0; anything but one or two digits cannot be a run time.
bool ReadTimeField(std::string_view text, int limit, int& out);

// The modification time text stored in a File Change target: the system's
// short date, a blank and its time.
std::string FileTimeText(const DateTimeFormat& format, const LocalDateTime& modified);

}  // namespace tavrix
