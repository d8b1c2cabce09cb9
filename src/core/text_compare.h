#pragma once
// Comparisons of text with letter case aside, for the stored words, paths and
// commands that the system matches so (ASCII letters, byte by byte).
#include <string>
#include <string_view>

namespace tavrix {

bool SameTextNoCase(std::string_view a, std::string_view b);
// Exact, or ASCII letters with case aside, without the locale: the one
// compare of stored words the runner (exact) and the main program make, cheap
// enough for the scan to ask it of every event every second.
bool EqualText(std::string_view a, std::string_view b, bool caseSensitive);
bool ContainsNoCase(std::string_view text, std::string_view part);
bool EndsWithNoCase(std::string_view text, std::string_view tail);
// The text with its ASCII capitals made small: for comparing, not showing.
std::string LowerText(std::string_view text);

}  // namespace tavrix
