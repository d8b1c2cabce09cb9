#include "core/time_text.h"

#include "core/text_compare.h"

namespace tavrix {
namespace {

int DigitsAt(std::string_view text, std::size_t from, std::size_t count) {
    int value = 0;
    for (std::size_t i = from; i < from + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool HasMarker(std::string_view text, std::string_view marker) {
    if (marker.empty() || marker.size() > text.size()) return false;
    for (std::size_t at = 0; at + marker.size() <= text.size(); ++at) {
        if (EqualText(text.substr(at, marker.size()), marker, false)) return true;
    }
    return false;
}

std::string_view TrimBlanks(std::string_view t) {
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
    return t;
}

}  // namespace

std::optional<int> ParseTimeOfDay(std::string_view text, const TimeMarkers& markers) {
    // Up to three groups of digits; the text before the first and after the
    // last is where a locale puts its marker (and, in some, a unit word).
    std::size_t i = 0;
    while (i < text.size() && !IsDigit(text[i])) ++i;
    const std::string_view before = TrimBlanks(text.substr(0, i));
    int parts[3] = {0, 0, 0};
    int count = 0;
    std::size_t end = i;
    while (count < 3 && i < text.size() && IsDigit(text[i])) {
        const std::size_t start = i;
        int value = 0;
        while (i < text.size() && IsDigit(text[i]) && i - start < 2) value = value * 10 + (text[i++] - '0');
        if (i < text.size() && IsDigit(text[i])) return std::nullopt;  // no time part has three digits
        parts[count++] = value;
        end = i;
        // A separator is a short run of anything but blanks and digits.
        std::size_t sep = i;
        while (sep < text.size() && sep - i < 4 && !IsDigit(text[sep]) && text[sep] != ' ') ++sep;
        if (sep == i || sep >= text.size() || !IsDigit(text[sep])) break;
        i = sep;
    }
    if (count < 2) return std::nullopt;
    if (before.size() > 16) return std::nullopt;  // a time among other words is no stamp
    const std::string_view after = TrimBlanks(text.substr(end));
    int h = parts[0];
    const int m = parts[1], s = parts[2];
    auto startsWith = [](std::string_view t, char letter) {
        return !t.empty() && (t.front() == letter || t.front() == char(letter + ('a' - 'A')));
    };
    // The locale's own words first; then the "A"/"P" that the Latin ones start with.
    const bool pm = HasMarker(before, markers.pm) || HasMarker(after, markers.pm) ||
                    (!HasMarker(before, markers.am) && !HasMarker(after, markers.am) &&
                     (startsWith(before, 'P') || startsWith(after, 'P')));
    const bool am = !pm && (HasMarker(before, markers.am) || HasMarker(after, markers.am) || startsWith(before, 'A') ||
                            startsWith(after, 'A'));
    if (pm && h < 12) h += 12;
    if (am && h == 12) h = 0;
    if (h > 23 || m > 59 || s > 59) return std::nullopt;
    return h * 3600 + m * 60 + s;
}

bool ReadMonthDayYear(std::string_view text, CivilDate& date) {
    if (text.size() < 10 || text[2] != '-' || text[5] != '-') return false;
    date = CivilDate{DigitsAt(text, 6, 4), DigitsAt(text, 0, 2), DigitsAt(text, 3, 2)};
    return date.year >= 0 && date.month >= 1 && date.month <= 12 && date.day >= 1 &&
           date.day <= DaysInMonth(date.year, date.month);
}

bool ReadTimeField(std::string_view text, int limit, int& out) {
    if (text.size() > 2) return false;
    out = text.empty() ? 0 : DigitsAt(text, 0, text.size());
    return out >= 0 && out < limit;
}

std::string FileTimeText(const DateTimeFormat& format, const LocalDateTime& modified) {
    return format.ShortDate(modified) + " " + format.TimeText(modified);
}

}  // namespace tavrix
