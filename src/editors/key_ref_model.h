#pragma once
// frmKeyRef's texts and rules apart from the window: the keystroke reference
// (the key-code picture's content and the page of examples) and the tip of
// the day with its numbering.
#include <string>
#include <string_view>
#include <vector>

namespace tavrix {

inline constexpr int kTipCount = 14;
// Where tip 2 sends the reader; a setting of the build like the about box's page.
inline constexpr std::string_view kFaqPageUrl = "https://www.tavrix.example/professional/faq.htm";

// The tip shown at start-up after tipNum: tips 1 to 10 come round in turn.
int StartupTip(int tipNum);
// "&Next Tip" after tipNum: all fourteen in turn.
int NextTip(int tipNum);

// Tip n (1..14, others read as 1) with the application title filled in, its
// parts split by an empty line.
std::string TipText(int tip, std::string_view applicationTitle);
// The help topic of tip n.
int TipHelpContext(int tip);

// The page of examples: six paragraphs, an empty line between two.
std::string KeyExamplesText();

// The key-code picture: key and code in two columns, the modifier signs and
// the notes under them.
struct KeyCodeRow {
    std::string_view leftKey, leftCode, rightKey, rightCode;
};
const std::vector<KeyCodeRow>& KeyCodeTable();
inline constexpr std::string_view kModifierNote = "Shift  +      Control  ^      Alt  %";
inline constexpr std::string_view kRepeatNote =
    "To repeat these keys, put the number of repeats in the braces: {BS 10} means backspace ten times.";
inline constexpr std::string_view kLiteralNote =
    "To use the plus sign, caret, percent sign, tilde or parentheses literally, enclose them in braces.";

}  // namespace tavrix
