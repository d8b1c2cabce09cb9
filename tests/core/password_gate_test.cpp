// The password question's gate: one question at a time, and a hold after
// every three wrong entries that doubles up to five minutes.
#include "core/password_gate.h"

#include <gtest/gtest.h>

#include <vector>

namespace tavrix {
namespace {

using Decision = PasswordGate::Decision;

TEST(PasswordGate, OneQuestionAtATime) {
    PasswordGate gate;
    EXPECT_EQ(gate.Request(0), Decision::Open);
    gate.Opened();
    EXPECT_EQ(gate.Request(10), Decision::AlreadyOpen);
    EXPECT_EQ(gate.Request(10'000'000), Decision::AlreadyOpen) << "however long it stays open";
    gate.Closed(0, false, 20);
    EXPECT_EQ(gate.Request(20), Decision::Open);
}

// Questions closed one after another, each after so many wrong entries (or
// accepted), and the hold each close begins.
TEST(PasswordGate, EveryThirdWrongEntryBeginsAHoldTwiceAsLongAsTheLast) {
    struct Close {
        int wrong;
        bool accepted;
        std::uint64_t hold;
    };
    struct Case {
        const char* what;
        std::vector<Close> closes;
    } const cases[] = {
        {"three strikes, again and again",
         {{3, false, 5000}, {3, false, 10000}, {3, false, 20000}, {3, false, 40000}, {3, false, 80000},
          {3, false, 160000}, {3, false, 300000}, {3, false, 300000}}},
        {"two guesses and a cancel gain nothing", {{2, false, 0}, {2, false, 5000}, {1, false, 0}, {2, false, 10000}}},
        {"time-outs and cancels without a guess count nothing", {{0, false, 0}, {0, false, 0}, {0, false, 0}}},
        {"an accepted password starts afresh",
         {{3, false, 5000}, {3, false, 10000}, {2, true, 0}, {2, false, 0}, {1, false, 5000}}},
        {"an accepted password forgets the guesses before it", {{2, false, 0}, {0, true, 0}, {2, false, 0}}},
    };
    for (const Case& c : cases) {
        PasswordGate gate;
        std::uint64_t now = 1000;
        for (std::size_t i = 0; i < c.closes.size(); ++i) {
            const Close& close = c.closes[i];
            // Each question is asked for once the hold before it is over.
            now += gate.WaitLeftMs(now);
            ASSERT_EQ(gate.Request(now), Decision::Open) << c.what << ", question " << i;
            gate.Opened();
            now += 700;
            EXPECT_EQ(gate.Closed(close.wrong, close.accepted, now), close.hold) << c.what << ", question " << i;
            EXPECT_EQ(gate.WaitLeftMs(now), close.hold) << c.what << ", question " << i;
        }
    }
}

// Entries counted one by one as they are refused: the hold begins with the
// wrong entry that makes three, whichever question it falls in.
TEST(PasswordGate, TheThirdRefusalBeginsTheHoldAtOnce) {
    PasswordGate gate;
    gate.Opened();
    EXPECT_EQ(gate.Refused(1000), 0u);
    EXPECT_EQ(gate.Refused(1100), 0u);
    EXPECT_EQ(gate.Keep(1100), (PasswordGate::Lasting{2, kFirstPasswordHoldMs, 0})) << "kept before the close";
    gate.Closed();
    gate.Opened();
    EXPECT_EQ(gate.Refused(2000), kFirstPasswordHoldMs) << "the first entry of the next question was the third";
    EXPECT_TRUE(gate.open()) << "the hold begins while the question is still open";
    EXPECT_EQ(gate.WaitLeftMs(2000), kFirstPasswordHoldMs);
    gate.Closed();
    EXPECT_EQ(gate.Request(2000), Decision::Wait);
    gate.Opened();
    EXPECT_EQ(gate.Refused(7000), 0u);
    gate.Accepted();
    EXPECT_EQ(gate.Keep(7000), PasswordGate::Lasting{}) << "an accepted password forgets it all";
}

TEST(PasswordGate, ARequestDuringTheHoldWaitsUntilItIsOver) {
    PasswordGate gate;
    gate.Opened();
    ASSERT_EQ(gate.Closed(3, false, 1000), 5000u);
    EXPECT_EQ(gate.Request(1000), Decision::Wait);
    EXPECT_EQ(gate.Request(5999), Decision::Wait);
    EXPECT_EQ(gate.WaitLeftMs(5999), 1u);
    EXPECT_EQ(gate.Request(6000), Decision::Open);
    EXPECT_EQ(PasswordHoldStatusText(1), "Too many wrong passwords: the password can be entered again in 1 second");
    EXPECT_EQ(PasswordHoldStatusText(4001),
              "Too many wrong passwords: the password can be entered again in 5 seconds");
    EXPECT_EQ(PasswordHoldLogLine(300000), "[DT]Security event, 3 passwords refused: the next password question waits 300 seconds");
}

}  // namespace
}  // namespace tavrix
