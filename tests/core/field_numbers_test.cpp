// Numbers read from the data file reach integer fields clamped to what each
// field allows: a file may hold any run of digits, and under the sanitizers a
// conversion out of range stops the test.
#include <string>

#include <gtest/gtest.h>

#include "core/event_table.h"
#include "engine/alarm_model.h"
#include "engine/keystroke_list.h"
#include "engine/program_event.h"

namespace tavrix {
namespace {

const std::string kHuge = std::string(400, '9');  // beyond every double: reads as infinity

TEST(FieldNumbers, LeadingNumberInStaysInsideItsBounds) {
    struct Case {
        std::string text;
        long low, high, expected;
    } const cases[] = {
        {"42", 0, 100, 42},
        {"42.9", 0, 100, 42},
        {"-3", 0, 100, 0},
        {"3000000000", kInt32Least, kInt32Most, kInt32Most},
        {"-3000000000", kInt32Least, kInt32Most, kInt32Least},
        {kHuge, kInt32Least, kInt32Most, kInt32Most},
        {"-" + kHuge, kInt32Least, kInt32Most, kInt32Least},
        {"", 5, 10, 5},
        {"x", -10, 10, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(LeadingNumberIn(c.text, c.low, c.high), c.expected) << c.text;
}

TEST(FieldNumbers, DecodersClampWhatTheFileHolds) {
    // A warning the system would read as negative sent the shutdown at once.
    EXPECT_EQ(ParseRemoteShutdown("PC1|bye|3000000000|0|0").warningSeconds, kMostShutdownWarningSeconds);
    EXPECT_EQ(ParseRemoteShutdown("PC1|bye|-5|0|0").warningSeconds, 0);
    EXPECT_EQ(ParseRemoteShutdown("PC1|bye|" + kHuge + "|1|0").warningSeconds, kMostShutdownWarningSeconds);
    EXPECT_EQ(ParseRemoteShutdown("PC1|bye|30|1|0").warningSeconds, 30);

    struct LookCase {
        std::string look;
        int fontSize;
        long colour;
    } const looks[] = {
        {"Arial|12|255|", 12, 255},
        {"Arial|" + kHuge + "|" + kHuge + "|", int(kMostFontSize), kMostColour},
        {"Arial|-7|-" + kHuge + "|", 0, kLeastColour},
        {"Arial|10|-2147483643|", 10, -2147483643L},  // the system colour &H80000005
    };
    for (const auto& c : looks) {
        const AlarmLook parsed = ParseAlarmLook(c.look);
        EXPECT_EQ(parsed.fontSize, c.fontSize) << c.look;
        EXPECT_EQ(parsed.colour, c.colour) << c.look;
        const AlarmLookParts read = ReadAlarmLook(c.look);
        EXPECT_EQ(read.fontSize, c.fontSize) << c.look;
        EXPECT_EQ(read.colour, c.colour) << c.look;
    }
    EXPECT_TRUE(DecodeAlarmColour(ReadAlarmLook("Arial|10|-2147483643|").colour).system);

    EXPECT_EQ(ParseFileFunction(kHuge + "|a|b|c|").op, kInt32Most);

    struct SecondsCase {
        std::string minutes;
        long alarm, program;
    } const seconds[] = {
        {"2", 120, 120},
        {"0.5", 30, 30},
        {"-4", 0, 0},
        {"99999999999", kInt32Most, kInt32Most},
        {kHuge, kInt32Most, kInt32Most},
    };
    for (const auto& c : seconds) {
        EXPECT_EQ(AlarmCloseSeconds(c.minutes), c.alarm) << c.minutes;
        EXPECT_EQ(CloseTimerSeconds(c.minutes), c.program) << c.minutes;
    }

    EXPECT_FALSE(ChecksFromIgnoreErrors(kHuge).windowCheckOff);
    EXPECT_TRUE(ChecksFromIgnoreErrors("3").windowCheckOff);
}

}  // namespace
}  // namespace tavrix
