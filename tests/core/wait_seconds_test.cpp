/*
 * Tests WaitSeconds against a fake message pump and clock. FakePump moves both the tick count and
 * the wall clock whenever it pumps, blocks or sleeps, and it records every block time-out and
 * sleep, so each test can check that the wait blocks for what is left instead of spinning. The
 * tests cover fractional and non-positive lengths and the gWaitSecondsActive guard, which makes a
 * wait started from a handler return at once and is down again even after a throw. They also cover
 * gExiting ending a wait, wall-clock jumps, a runner mode that sleeps between rounds, and
 * WaitSecondsGuarded with a caller-owned guard flag.
 */
#include "core/wait_seconds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <vector>

#include "core/test_support.h"

namespace tavrix {
namespace {

// Moves the wall clock along with the ticks, as a real clock does, so a wait
// that read the time of day would see it move too.
void AdvanceWallClock(test::FakeClock& clock, std::uint64_t ms) {
    LocalDateTime& t = clock.now;
    // Carries the added milliseconds upward one unit at a time. For example, 23:59:59.500 plus
    // 1000 ms gives a total of 1500, so millisecond becomes 500, second becomes 0 with a carry of
    // 1, and so on up to hour 0 with one day carried.
    long long total = t.millisecond + static_cast<long long>(ms);
    t.millisecond = int(total % 1000);
    total = t.second + total / 1000;
    t.second = int(total % 60);
    total = t.minute + total / 60;
    t.minute = int(total % 60);
    total = t.hour + total / 60;
    t.hour = int(total % 24);
    // Steps one day at a time so that DaysInMonth handles month ends and the year end. Day 32 of
    // December becomes 1 January of the next year.
    for (long long days = total / 24; days > 0; --days) {
        if (++t.day > DaysInMonth(t.year, t.month)) {
            t.day = 1;
            if (++t.month > 12) t.month = 1, ++t.year;
        }
    }
    // Recomputed because the date may have changed.
    t.dayOfWeek = WeekdayOf(t.year, t.month, t.day);
}

// The message queue of a test: handlers run inside PumpPending and take
// pumpCostMs; a blocked wait ends after its time-out or, when messageEveryMs is
// set, when the next message arrives.
class FakePump : public MessagePump {
public:
    explicit FakePump(test::FakeClock& clock) : clock_(clock) {}

    std::function<void()> onPump;
    // Added to the clock by each PumpPending, so handling messages uses up part of the wait.
    std::uint64_t pumpCostMs = 0;
    // Zero means a block always lasts its full time-out.
    std::uint64_t messageEveryMs = 0;
    int pumps = 0;
    std::vector<std::uint64_t> blocks;
    std::vector<std::uint32_t> sleeps;

    void PumpPending() override {
        ++pumps;
        Advance(pumpCostMs);
        if (onPump) onPump();
    }
    void WaitForMessageOrTimeout(std::uint64_t ms) override {
        blocks.push_back(ms);
        // Measured from the start of each block, so a message cuts the block short only when it
        // comes sooner than the time-out.
        Advance(messageEveryMs != 0 && messageEveryMs < ms ? messageEveryMs : ms);
    }
    void SleepMs(std::uint32_t ms) override {
        sleeps.push_back(ms);
        Advance(ms);
    }
    void Advance(std::uint64_t ms) {
        clock_.ticks += ms;
        AdvanceWallClock(clock_, ms);
    }

private:
    test::FakeClock& clock_;
};

class WaitSecondsTest : public ::testing::Test {
protected:
    test::CoreFixture f;
    FakePump pump{f.clock};
    std::uint64_t start = 0;

    // Starts the ticks away from zero, so a wait that assumed a zero base would show up in
    // Elapsed.
    void SetUp() override { f.clock.ticks = start = 5000; }
    std::uint64_t Elapsed() const { return f.clock.ticks - start; }
};

TEST_F(WaitSecondsTest, BlocksForTheWholeTimeInsteadOfSpinning) {
    WaitSeconds(f.core, pump, 2);
    EXPECT_EQ(Elapsed(), 2000u);
    // One pump before the block and one after it, with a single block for the whole two seconds.
    EXPECT_EQ(pump.pumps, 2);
    EXPECT_EQ(pump.blocks, std::vector<std::uint64_t>{2000});
    EXPECT_TRUE(pump.sleeps.empty()) << "the main program does not sleep per round";
    EXPECT_FALSE(f.core.gWaitSecondsActive);
}

TEST_F(WaitSecondsTest, MessagesAreHandledAndTheRestIsWaitedFor) {
    pump.messageEveryMs = 400;
    pump.pumpCostMs = 30;
    WaitSeconds(f.core, pump, 1.5);
    EXPECT_GE(Elapsed(), 1500u);
    // The last pump runs after the time is up, so its 30 ms may overrun.
    EXPECT_LE(Elapsed(), 1500u + 30u);
    // Each block asks only for what is left.
    EXPECT_EQ(pump.blocks, (std::vector<std::uint64_t>{1470, 1040, 610, 180}));
    // Trace: pump (30), block 1470 ends at 430; pump (460), block 1040 ends at 860; pump (890),
    // block 610 ends at 1290; pump (1320), block 180 ends at 1500; final pump at 1530.
    EXPECT_EQ(pump.pumps, 5);
}

TEST_F(WaitSecondsTest, FractionsOfASecond) {
    WaitSeconds(f.core, pump, 0.25);
    EXPECT_EQ(Elapsed(), 250u);
    pump.blocks.clear();
    WaitSeconds(f.core, pump, 0.0015);
    // 1.5 ms is rounded up to 2 ms rather than down to 0.
    EXPECT_EQ(pump.blocks, std::vector<std::uint64_t>{2}) << "a part of a millisecond still waits";
}

TEST_F(WaitSecondsTest, NothingToWaitForReturnsAtOnce) {
    // NaN must count as nothing to wait for, just like zero or a negative value.
    for (double seconds : {0.0, -1.0, -0.001, std::numeric_limits<double>::quiet_NaN()}) {
        WaitSeconds(f.core, pump, seconds);
        EXPECT_EQ(pump.pumps, 0) << seconds;
        EXPECT_EQ(Elapsed(), 0u) << seconds;
    }
}

TEST_F(WaitSecondsTest, AWaitInsideTheHandlersReturnsAtOnce) {
    int nested = 0;
    std::uint64_t nestedElapsed = 99;
    int pumpsInNested = -1;
    pump.onPump = [&] {
        EXPECT_TRUE(f.core.gWaitSecondsActive);
        // Only the first pump starts a nested wait; later pumps of the outer wait do nothing.
        if (nested++ > 0) return;
        const auto before = f.clock.ticks;
        const int pumpsBefore = pump.pumps;
        WaitSeconds(f.core, pump, 10);
        nestedElapsed = f.clock.ticks - before;
        pumpsInNested = pump.pumps - pumpsBefore;
    };
    WaitSeconds(f.core, pump, 1);
    EXPECT_EQ(nestedElapsed, 0u);
    EXPECT_EQ(pumpsInNested, 0);
    EXPECT_EQ(Elapsed(), 1000u) << "the outer wait still waits its own time";
    EXPECT_FALSE(f.core.gWaitSecondsActive);

    // The guard is down again, so the next wait really waits.
    pump.onPump = nullptr;
    start = f.clock.ticks;
    WaitSeconds(f.core, pump, 3);
    EXPECT_EQ(Elapsed(), 3000u);
}

TEST_F(WaitSecondsTest, AHandlerThatThrowsLeavesTheGuardDown) {
    pump.onPump = [] { throw std::runtime_error("handler failed"); };
    // The exception passes through WaitSeconds unchanged.
    EXPECT_THROW(WaitSeconds(f.core, pump, 1), std::runtime_error);
    EXPECT_FALSE(f.core.gWaitSecondsActive);
}

TEST_F(WaitSecondsTest, ExitingEndsTheWait) {
    pump.messageEveryMs = 100;
    pump.onPump = [&] {
        if (pump.pumps == 3) f.core.gExiting = true;
    };
    WaitSeconds(f.core, pump, 60);
    EXPECT_EQ(pump.pumps, 3);
    EXPECT_EQ(pump.blocks.size(), 2u) << "no block after the exit was asked for";
    // Pumps at 0, 100 and 200. The third pump asks to exit, so the wait returns without a third
    // block.
    EXPECT_EQ(Elapsed(), 200u);

    pump.pumps = 0;
    WaitSeconds(f.core, pump, 60);
    EXPECT_EQ(pump.pumps, 0) << "already exiting: nothing is pumped";
    EXPECT_FALSE(f.core.gWaitSecondsActive);
}

TEST_F(WaitSecondsTest, ClockChangesNeitherStretchNorCutTheWait) {
    struct Jump {
        const char* what;
        int hour, minute, second;
        int dayShift;
    };
    const Jump jumps[] = {
        {"set back an hour", 6, 13, 5, 0},
        {"set forward an hour", 8, 13, 5, 0},
        {"set to just before midnight", 23, 59, 59, 0},
        {"set to the next day", 7, 13, 5, 1},
        {"set to the day before", 7, 13, 5, -1},
    };
    for (const auto& j : jumps) {
        f.clock.Set(2026, 12, 15, 7, 13, 5);
        FakePump jumping(f.clock);
        jumping.messageEveryMs = 250;
        jumping.onPump = [&] {
            // Only the wall clock is set, at the second pump. The wait must still end after 2000
            // ticks, whatever the time of day jumps to.
            if (jumping.pumps == 2) f.clock.Set(2026, 12, 15 + j.dayShift, j.hour, j.minute, j.second);
        };
        start = f.clock.ticks;
        WaitSeconds(f.core, jumping, 2);
        EXPECT_EQ(Elapsed(), 2000u) << j.what;
    }
}

TEST_F(WaitSecondsTest, AWaitAcrossMidnightEndsOnTime) {
    f.clock.Set(2026, 12, 31, 23, 59, 59);
    f.clock.now.millisecond = 500;
    pump.messageEveryMs = 100;
    WaitSeconds(f.core, pump, 1);
    EXPECT_EQ(Elapsed(), 1000u);
    EXPECT_EQ(f.clock.now.year, 2027);
    EXPECT_EQ(f.clock.now.hour, 0);
    EXPECT_EQ(f.clock.now.second, 0);
    // The wall clock crosses into the next year while the wait still lasts exactly 1000 ticks.
    EXPECT_EQ(f.clock.now.millisecond, 500);
}

TEST_F(WaitSecondsTest, AVeryLongWaitBlocksInRounds) {
    pump.onPump = [&] {
        if (pump.pumps == 3) f.core.gExiting = true;
    };
    WaitSeconds(f.core, pump, 1e12);
    ASSERT_EQ(pump.blocks.size(), 2u);
    // The time-out of each block is capped at one bound instead of the full remaining time, so a
    // long wait blocks in rounds. Exiting at the third pump leaves two blocks.
    EXPECT_EQ(pump.blocks[0], 0xFFFFFFFEu);
    EXPECT_EQ(pump.blocks[1], 0xFFFFFFFEu);
}

TEST(WaitSecondsRunner, SleepsOneMillisecondEachRound) {
    test::CoreFixture f(WexloMode());
    FakePump pump(f.clock);
    pump.messageEveryMs = 300;
    WaitSeconds(f.core, pump, 1);
    EXPECT_EQ(pump.sleeps, std::vector<std::uint32_t>(size_t(pump.pumps), 1u));
    // Each round runs pump, then a 1 ms sleep, then a block for the rest. The pumps come at 0,
    // 301, 602, 903 and 1000, and the final sleep brings the ticks to 1001. This fixture does not
    // start the clock at 5000.
    EXPECT_EQ(pump.pumps, 5);  // at 0, 301, 602, 903 and 1000
    EXPECT_EQ(f.clock.ticks, 1001u);
}

TEST(WaitSecondsGuards, AnEngineWaitAndASchedulerWaitNestOnceEach) {
    test::CoreFixture f;
    FakePump pump(f.clock);
    bool engineGuard = false;
    std::uint64_t engineElapsed = 0, innerSchedulerElapsed = 99, innerEngineElapsed = 99;
    int stage = 0;
    pump.onPump = [&] {
        if (stage == 0) {  // a handler of the scheduler wait starts an engine wait
            stage = 1;
            const auto t = f.clock.ticks;
            // Runs inside the first pump of the scheduler wait, with gWaitSecondsActive already
            // raised and engineGuard still down.
            WaitSecondsGuarded(f.core, pump, 0.5, engineGuard);
            engineElapsed = f.clock.ticks - t;
        } else if (stage == 1) {  // a handler inside both waits tries each again
            stage = 2;
            auto t = f.clock.ticks;
            WaitSeconds(f.core, pump, 5);
            innerSchedulerElapsed = f.clock.ticks - t;
            t = f.clock.ticks;
            WaitSecondsGuarded(f.core, pump, 5, engineGuard);
            innerEngineElapsed = f.clock.ticks - t;
        }
    };
    // The 500 ms engine wait runs inside the first pump. The outer wait then blocks for the
    // remaining 1500 ms and ends at 2000.
    WaitSeconds(f.core, pump, 2);
    EXPECT_EQ(engineElapsed, 500u) << "an engine wait inside a scheduler wait waits";
    EXPECT_EQ(innerSchedulerElapsed, 0u);
    EXPECT_EQ(innerEngineElapsed, 0u);
    EXPECT_EQ(f.clock.ticks, 2000u);
    EXPECT_FALSE(engineGuard);
}

}  // namespace
}  // namespace tavrix
