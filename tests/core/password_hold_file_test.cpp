// The password question's hold record: a restart goes on with the wrong
// entries and the hold where the last process left them, a damaged or
// edited record buys nothing, and the record reads back as written.
#include "core/password_hold_file.h"

#include <gtest/gtest.h>

#include "core/calendar.h"
#include "core/password_file.h"
#include "core/test_support.h"

namespace tavrix {
namespace {

using Decision = PasswordGate::Decision;

struct HoldFixture : test::CoreFixture {
    HoldFixture() { clock.Set(2026, 12, 16, 21, 0, 0); }
    // A new process: a fresh gate and a tick count that began elsewhere.
    void Restart(std::uint64_t ticks) {
        core.password.passwordGate = PasswordGate{};
        clock.ticks = ticks;
        LoadPasswordHold(core);
    }
    void Later(int seconds) {
        clock.ticks += std::uint64_t(seconds) * 1000;
        clock.now = FromLocalSerial(LocalSerial(clock.now) + seconds);
    }
    // A question closed after so many wrong entries, saved as the dialog does.
    std::uint64_t Close(int wrong, bool accepted = false) {
        core.password.passwordGate.Opened();
        const std::uint64_t hold = core.password.passwordGate.Closed(wrong, accepted, clock.ticks);
        SavePasswordHold(core);
        return hold;
    }
};

TEST(PasswordHoldFile, ARestartDuringAHoldBuysNoGuesses) {
    HoldFixture f;
    f.clock.ticks = 500000;
    ASSERT_EQ(f.Close(3), 5000u);
    f.Later(2);
    f.Restart(1000);
    EXPECT_EQ(f.core.password.passwordGate.Request(f.clock.ticks), Decision::Wait) << "the hold ended with the process";
    EXPECT_GE(f.core.password.passwordGate.WaitLeftMs(f.clock.ticks), 2000u);
    EXPECT_LE(f.core.password.passwordGate.WaitLeftMs(f.clock.ticks), 4000u);
    f.Later(4);
    EXPECT_EQ(f.core.password.passwordGate.Request(f.clock.ticks), Decision::Open);
    // The doubling went on across the restart too.
    EXPECT_EQ(f.Close(3), 10000u);

    // Two wrong entries, a restart, one more: that is the third.
    f.Later(11);
    f.Close(2);
    f.Restart(77);
    EXPECT_EQ(f.core.password.passwordGate.Request(f.clock.ticks), Decision::Open);
    EXPECT_EQ(f.Close(1), 20000u) << "the count of wrong entries started again";

    // An accepted password clears it all, for the next start as well.
    f.Later(21);
    f.Close(0, true);
    f.Restart(5);
    EXPECT_EQ(f.core.password.passwordGate.Keep(f.clock.ticks), PasswordGate::Lasting{});
}

TEST(PasswordHoldFile, TheRecordReadsBackAndADamagedOneChangesNothing) {
    const PasswordHoldRecord record{2, 40000, 1797454800};
    EXPECT_EQ(FormatPasswordHoldRecord(record), "Refused=2\r\nNextHold=40000\r\nHoldEnds=1797454800\r\n");
    EXPECT_EQ(ParsePasswordHoldRecord(FormatPasswordHoldRecord(record)), record);
    for (const char* damaged : {"", "Refused=2\r\n", "Refused=x\r\nNextHold=1\r\nHoldEnds=1\r\n",
                                "Refused=-1\r\nNextHold=1\r\nHoldEnds=1\r\n", "NextHold=1\r\nRefused=1\r\nHoldEnds=1\r\n"})
        EXPECT_FALSE(ParsePasswordHoldRecord(damaged).has_value()) << damaged;

    HoldFixture f;
    f.folder.Write("Marlek.pwh", "garbage");
    f.Restart(0);
    EXPECT_EQ(f.core.password.passwordGate.Keep(0), PasswordGate::Lasting{});
}

// A record edited by hand (or a clock set back) holds no longer than the
// longest hold, and no count reaches a hold without a wrong entry.
TEST(PasswordHoldFile, AnEditedRecordIsBroughtIntoRange) {
    HoldFixture f;
    f.folder.Write("Marlek.pwh", "Refused=9\r\nNextHold=999999999\r\nHoldEnds=99999999999\r\n");
    f.Restart(0);
    const PasswordGate::Lasting kept = f.core.password.passwordGate.Keep(0);
    EXPECT_EQ(kept.wrong, kWrongEntriesPerHold - 1);
    EXPECT_EQ(kept.nextHoldMs, kLongestPasswordHoldMs);
    EXPECT_EQ(kept.waitLeftMs, kLongestPasswordHoldMs);
}

// The reset marker is the way out of a forgotten password: the hold of the
// guesses before it ends with it, also when the record cannot be removed.
TEST(PasswordHoldFile, AResetClearsTheCountAndTheHold) {
    for (const bool removable : {true, false}) {
        HoldFixture f;
        f.clock.ticks = 9000;
        f.Close(3);
        f.Close(2);
        ASSERT_EQ(f.core.password.passwordGate.Request(f.clock.ticks), Decision::Wait);
        if (!removable)
            f.fs.fail = [](const std::string& op, const std::string& path) {
                return op == "Remove" && path.ends_with("Marlek.pwh") ? MakeError(kErrPermissionDenied) : ErrorInfo{};
            };
        f.folder.Write("Marlek.pdf", "");
        f.Restart(100);
        LoadPasswordFile(f.core);
        LoadPasswordHold(f.core);
        EXPECT_EQ(f.core.password.passwordGate.Request(f.clock.ticks), Decision::Open) << removable;
        EXPECT_EQ(f.core.password.passwordGate.Keep(f.clock.ticks), PasswordGate::Lasting{}) << removable;
        f.Restart(200);
        EXPECT_EQ(f.core.password.passwordGate.Keep(f.clock.ticks), PasswordGate::Lasting{}) << "the record held on";
        EXPECT_NE(f.folder.Read("marlek.log").find("password protection reset: wrong passwords and their hold cleared"),
                  std::string::npos)
            << f.folder.Read("marlek.log");
    }
}

TEST(PasswordHoldFile, TheRunnerNeitherReadsNorWritesIt) {
    test::CoreFixture f(WexloMode());
    f.core.password.passwordGate.Closed(3, false, 0);
    SavePasswordHold(f.core);
    EXPECT_FALSE(f.folder.Exists("Marlek.pwh"));
}

}  // namespace
}  // namespace tavrix
