#pragma once
// Comparisons of text with letter case aside, for the stored words, paths and
// commands that the system matches so (ASCII letters, byte by byte).
#include <string>
#include <string_view>

namespace tavrix {

bool SameTextNoCase(std::string_view a, std::string_view b);
bool ContainsNoCase(std::string_view text, std::string_view part);
bool EndsWithNoCase(std::string_view text, std::string_view tail);
// The text with its ASCII capitals made small: for comparing, not showing.
std::string LowerText(std::string_view text);

}  // namespace tavrix
