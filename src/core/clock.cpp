/*
 * Formats a wall-clock date and time as fixed, zero-padded numeric texts that ignore the locale
 * and the system's own date forms.
 */
#include "core/clock.h"

#include <cstdio>

namespace tavrix {

std::string FormatMonthDayYear(const LocalDateTime& t) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d-%02d-%04d", t.month, t.day, t.year);
    return buf;
}

std::string FormatHms24(const LocalDateTime& t) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", t.hour, t.minute, t.second);
    return buf;
}

}  // namespace tavrix
