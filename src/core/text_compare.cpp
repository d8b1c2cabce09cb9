/*
 * Compares text with letter case aside. All but EqualText fold case through std::tolower, which
 * follows the current C locale, while EqualText folds ASCII letters only.
 */
#include "core/text_compare.h"

#include <algorithm>
#include <cctype>

namespace tavrix {
namespace {

bool SameLetter(char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
}

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

bool SameTextNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), SameLetter);
}

bool EqualText(std::string_view a, std::string_view b, bool caseSensitive) {
    if (a.size() != b.size()) return false;
    if (caseSensitive) return a == b;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Bytes match when they are equal, or when b's byte is an ASCII letter and both agree
        // after setting bit 0x20. So 'A' (0x41) matches 'a' (0x61), but '@' and '`' differ because
        // neither is a letter.
        if (a[i] != b[i] && !(IsAsciiLetter(b[i]) && (a[i] | 0x20) == (b[i] | 0x20))) return false;
    }
    return true;
}

bool ContainsNoCase(std::string_view text, std::string_view part) {
    return std::search(text.begin(), text.end(), part.begin(), part.end(), SameLetter) != text.end();
}

bool EndsWithNoCase(std::string_view text, std::string_view tail) {
    // A tail longer than the text never matches; an empty tail always does.
    return text.size() >= tail.size() && SameTextNoCase(text.substr(text.size() - tail.size()), tail);
}

std::string LowerText(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace tavrix
