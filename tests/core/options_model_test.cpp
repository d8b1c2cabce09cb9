/*
 * Tests the options model functions that move values between Settings and the plain structs behind
 * each options face: preferences, timer and remote session. Reading turns the stored numbers into
 * box states. Storing writes the boxes back in the stored encoding: the confirm bits as a sum, and
 * the flags as -1 or 0. The timer tests also cover parsing a typed box and the refusal prompt
 * returned for a value out of range, and the last test checks each face's caption by index.
 */
#include "engine/options_model.h"

#include <gtest/gtest.h>

#include <string>

namespace tavrix {
namespace {

// Box n of the four is bit n of Confirm, so 5 = 1 + 4 checks boxes 0 and 2. The first flag is
// DoTBar non-zero, the second is StopHelp equal to zero, and the third is HideCursor non-zero.
TEST(OptionsModel, PreferencesShowTheConfirmBitsAndFlags) {
    struct Case {
        long confirm;
        int doTBar, stopHelp, hideCursor;
        PreferencesOptions shown;
    };
    const Case cases[] = {
        {15, -1, 0, 0, {{true, true, true, true}, true, true, false}},
        {0, 0, -1, -1, {{false, false, false, false}, false, false, true}},
        {5, -1, 1, 0, {{true, false, true, false}, true, false, false}},   // any non-zero StopHelp hides the bar
        {10, 1, 0, 1, {{false, true, false, true}, true, true, true}},
        {16 + 2, 0, 0, 0, {{false, true, false, false}, false, true, false}},  // bits beyond the four are not shown
    };
    for (const Case& c : cases) {
        Settings s;
        s.Confirm = c.confirm;
        s.DoTBar = c.doTBar;
        s.StopHelp = c.stopHelp;
        s.HideCursor = c.hideCursor;
        EXPECT_EQ(ReadPreferences(s), c.shown) << "Confirm " << c.confirm;
    }
}

// Storing writes Confirm as the sum of the checked bits, so boxes 1 and 3 give 2 + 8 = 10. Each
// true flag is written as -1 and each false one as 0, except StopHelp, which is inverted: a
// checked second box stores 0.
TEST(OptionsModel, PreferencesOkStoresConfirmSumAndMinusOneFlags) {
    struct Case {
        PreferencesOptions boxes;
        long confirm;
        int doTBar, stopHelp, hideCursor;
    };
    const Case cases[] = {
        {{{true, true, true, true}, true, true, true}, 15, -1, 0, -1},
        {{{false, false, false, false}, false, false, false}, 0, 0, -1, 0},
        {{{false, true, false, true}, true, false, false}, 10, -1, -1, 0},
        {{{true, false, false, false}, false, true, true}, 1, 0, 0, -1},
    };
    for (const Case& c : cases) {
        Settings s;
        // The flags also start at 1, which matches no expected result, so every field must be
        // overwritten.
        s.Confirm = 16 + 32;  // stray bits do not survive OK
        s.DoTBar = 1;
        s.StopHelp = 1;
        s.HideCursor = 1;
        StorePreferences(s, c.boxes);
        EXPECT_EQ(s.Confirm, c.confirm);
        EXPECT_EQ(s.DoTBar, c.doTBar);
        EXPECT_EQ(s.StopHelp, c.stopHelp);
        EXPECT_EQ(s.HideCursor, c.hideCursor);
        // Reading back what was stored gives the boxes again, so store and read undo each other
        // for these values.
        EXPECT_EQ(ReadPreferences(s), c.boxes);
    }
}

TEST(OptionsModel, TimerOkStoresWorkingValuesWithCheckMissedOneOrZero) {
    Settings s;
    s.CheckMissed = -1;  // an older file's true
    // A default Settings reads as CheckFreq 250 and Recheck 60, and a CheckMissed of -1 reads as
    // checked.
    TimerOptions o = ReadTimerOptions(s);
    EXPECT_TRUE(o.checkMissed);
    EXPECT_EQ(o.checkFreq, 250);
    EXPECT_EQ(o.recheck, 60);

    o.checkFreq = 500;
    o.yieldToOthers = 2;
    o.recheck = 1440;
    o.rerunOpt = 2;
    // StoreTimerOptions copies the numbers as given and writes a checked CheckMissed as 1.
    StoreTimerOptions(s, o);
    EXPECT_EQ(s.CheckFreq, 500);
    EXPECT_EQ(s.YieldToOthers, 2);
    EXPECT_EQ(s.Recheck, 1440);
    EXPECT_EQ(s.CheckMissed, 1);
    EXPECT_EQ(s.RerunOpt, 2);

    // Unchecking keeps the other values as they were worked on.
    o.checkMissed = false;
    StoreTimerOptions(s, o);
    EXPECT_EQ(s.CheckMissed, 0);
    EXPECT_EQ(s.Recheck, 1440);
    EXPECT_EQ(s.RerunOpt, 2);
}

TEST(OptionsModel, TimerBoxReadsTheLeadingNumber) {
    struct Case {
        const char* text;
        long number;
    };
    const Case cases[] = {
        {"250", 250}, {"  300", 300}, {"120ms", 120}, {"", 0}, {"abc", 0}, {"-5", -5},
        {"100.4", 100}, {"999.6", 1000}, {"99999999999999", 2147483647L},
    };
    // TimerBoxNumber skips leading spaces, keeps a leading minus and stops at the first character
    // that is not part of the number. It rounds a fraction to the nearest whole number (100.4
    // gives 100, 999.6 gives 1000). Empty or non-numeric text gives 0, and an overflowing value is
    // clamped to 2147483647.
    for (const Case& c : cases) EXPECT_EQ(TimerBoxNumber(c.text), c.number) << '"' << c.text << '"';
}

TEST(OptionsModel, TimerBoxRefusesValuesOutsideItsLimits) {
    Settings s;
    s.CheckFreq = 400;
    s.Recheck = 30;
    // Both messages are compared exactly, line breaks included.
    const std::string freqMessage =
        "Checking frequency must be between 100 and 1000\nmilliseconds. Too quick and I'll explode, too slow and\n"
        "I'll get bored.";
    const std::string recheckMessage = "Recheck timer must be between 1 and 1440 minutes (24 hours)";
    struct Case {
        TimerBox box;
        long typed;
        bool refused;
        long kept;
    };
    // The limits are inclusive: 100 to 1000 for the checking frequency and 1 to 1440 for the
    // recheck. A refused value leaves v.value at the Settings value (400 or 30), while an accepted
    // one passes through.
    const Case cases[] = {
        {TimerBox::CheckFreq, 100, false, 100}, {TimerBox::CheckFreq, 1000, false, 1000},
        {TimerBox::CheckFreq, 50, true, 400},   {TimerBox::CheckFreq, 99, true, 400},
        {TimerBox::CheckFreq, 1001, true, 400}, {TimerBox::CheckFreq, 0, true, 400},
        {TimerBox::Recheck, 1, false, 1},       {TimerBox::Recheck, 1440, false, 1440},
        {TimerBox::Recheck, 0, true, 30},       {TimerBox::Recheck, 1441, true, 30},
        {TimerBox::Recheck, -3, true, 30},
    };
    for (const Case& c : cases) {
        const TimerBoxVerdict v = CheckTimerBox(c.box, c.typed, s);
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(v.value, c.kept);
        // ASSERT ends the case before refusal is dereferenced when its presence is not as
        // expected.
        ASSERT_EQ(v.refusal.has_value(), c.refused);
        if (!c.refused) continue;
        EXPECT_EQ(v.refusal->text, c.box == TimerBox::CheckFreq ? freqMessage : recheckMessage);
        // Every refusal is an OK-only prompt with the exclamation icon and the same title.
        EXPECT_EQ(v.refusal->title, "Sorry, I can't do that");
        EXPECT_EQ(v.refusal->icon, PromptIcon::Exclamation);
        EXPECT_EQ(v.refusal->buttons, PromptButtons::Ok);
    }
}

TEST(OptionsModel, RemoteBoxesRoundTripEachFlagAlone) {
    // Each case sets a different mix of flags, and Settings starts with the opposite of every
    // flag, so a field left unstored fails the test.
    const RemoteOptions cases[] = {
        {true, false, false}, {false, true, false}, {false, false, true}, {false, true, true}, {true, true, true}};
    for (const RemoteOptions& c : cases) {
        Settings s;
        s.Allow_Remote = !c.allowRemote;
        s.Remote_Multinstance = !c.multiInstance;
        s.Remote_Update = !c.updateData;
        StoreRemoteOptions(s, c);
        EXPECT_EQ(s.Allow_Remote, c.allowRemote);
        EXPECT_EQ(s.Remote_Multinstance, c.multiInstance);  // stored even while Allow Remote is off
        EXPECT_EQ(s.Remote_Update, c.updateData);
        EXPECT_EQ(ReadRemoteOptions(s), c);
    }
}

// Faces 0, 1 and 3 each have a caption, and index 2 gives an empty one.
TEST(OptionsModel, CaptionsOfTheOptionFaces) {
    EXPECT_EQ(OptionsCaption(0), "Preferences");
    EXPECT_EQ(OptionsCaption(1), "Timer Options");
    EXPECT_EQ(OptionsCaption(3), "Remote Session Options");
    EXPECT_EQ(OptionsCaption(2), "");  // the run question has its own dialog
}

}  // namespace
}  // namespace tavrix
