/*
 * Checks two keyboard helpers against tables of cases: the accelerator matcher, which maps a key
 * press to a command number, and the mnemonic matcher, which decides whether a typed character
 * presses a menu caption. The accelerator test looks up each press twice, once with the focus on
 * the list and once with a text box focused. Every case expects no command in a text box, so there
 * the text box keeps all of these keys, Ctrl+N and Ctrl+R included.
 */
#include "mainwin/accelerator_filter.h"

#include <gtest/gtest.h>

#include <vector>

namespace tavrix {
namespace {

constexpr unsigned kInsert = 0x2D, kDelete = 0x2E, kF4 = 0x73;

// Each entry reads as key, Shift, Ctrl, Alt and command number, going by the presses that match
// them: Shift+Ins hits the entry with its second field set, Ctrl+Shift+F4 the one with the second
// and third, and Alt+Del misses the entry whose fourth field is false.
const std::vector<AcceleratorKey> kTable = {
    {'N', false, true, false, 1},   {'C', false, true, false, 2}, {'V', false, true, false, 3},
    {'X', false, true, false, 4},   {kInsert, true, false, false, 5}, {kDelete, false, false, false, 6},
    {kF4, true, true, false, 7},    {'R', false, true, false, 8},
};

TEST(MatchAccelerator, EveryKeyBelongsToAFocusedTextBox) {
    struct Case {
        const char* what;
        KeyPress press;
        int inList;    // command with the focus on the list (0 = none)
        int inText;    // with a text box focused
    };
    const std::vector<Case> cases = {
        {"Del", {kDelete}, 6, 0},
        {"Ctrl+C", {'C', false, true}, 2, 0},
        {"Ctrl+V", {'V', false, true}, 3, 0},
        {"Ctrl+X", {'X', false, true}, 4, 0},
        {"Shift+Ins", {kInsert, true}, 5, 0},
        {"Ctrl+N", {'N', false, true}, 1, 0},
        {"Ctrl+R", {'R', false, true}, 8, 0},
        {"Ctrl+Shift+F4", {kF4, true, true}, 7, 0},
        {"plain C is no accelerator", {'C'}, 0, 0},
        {"Ctrl+Shift+C is another key", {'C', true, true}, 0, 0},
        {"Alt+Del is another key", {kDelete, false, false, true}, 0, 0},
    };
    for (const Case& c : cases) {
        // value_or(0) turns "no match" into 0, so one column of the table holds both a command and
        // its absence.
        EXPECT_EQ(MatchAccelerator(kTable, c.press, false).value_or(0), c.inList) << c.what;
        EXPECT_EQ(MatchAccelerator(kTable, c.press, true).value_or(0), c.inText) << c.what << " in a text box";
    }
}

TEST(MatchesMnemonic, TheLetterAfterASingleAmpersandInEitherCase) {
    struct Case {
        const char* caption;
        char typed;
        bool presses;
    };
    // A doubled "&&" is a literal ampersand and sets no mnemonic, so "A&&B" ignores 'b' while
    // "Save && &Quit" answers to 'q'; a trailing "&" has no letter after it, and an empty caption
    // matches nothing.
    const std::vector<Case> cases = {
        {"&Edit Event", 'e', true},  {"&Edit Event", 'E', true}, {"E&xit", 'x', true},
        {"E&xit", 'e', false},       {"&Run Now", 'n', false},  {"Edit Alarm", 'e', false},
        {"Save && &Quit", 'q', true}, {"Save && &Quit", 's', false}, {"A&&B", 'b', false},
        {"Trailing&", '\0', false},  {"", 'a', false},
    };
    for (const Case& c : cases) EXPECT_EQ(MatchesMnemonic(c.caption, c.typed), c.presses) << c.caption << " / " << c.typed;
}

}  // namespace
}  // namespace tavrix
