/*
 * Maps a key press to its accelerator command, giving none while a text box has the focus. It also
 * tests whether a typed character is a caption's mnemonic letter.
 */
#include "mainwin/accelerator_filter.h"

namespace tavrix {

std::optional<int> MatchAccelerator(const std::vector<AcceleratorKey>& table, const KeyPress& press,
                                    bool textBoxFocused) {
    if (textBoxFocused) return std::nullopt;
    for (const AcceleratorKey& a : table) {
        if (a.key == press.key && a.shift == press.shift && a.control == press.control && a.alt == press.alt)
            return a.command;
    }
    return std::nullopt;
}

bool MatchesMnemonic(std::string_view caption, char typed) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    // Stops before the last character, so a trailing "&" names no letter. "&&" is skipped as one
    // plain ampersand, and only the first single "&" decides.
    for (std::size_t i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != '&') continue;
        if (caption[i + 1] == '&') {
            ++i;
            continue;
        }
        return typed != '\0' && lower(caption[i + 1]) == lower(typed);
    }
    return false;
}

}  // namespace tavrix
