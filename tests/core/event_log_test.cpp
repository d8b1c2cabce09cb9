/*
 * Exercises WriteLog and RotateLog against a fixture core with a fake folder, clock, file-system
 * hook and prompt. WriteLog appends a line plus "\r\n" to marlek.log unless the event's log flags
 * or KeepLog silence it. It expands a leading "[DT]" into the clock's date and time, hands that
 * text back to the caller, and in the runner's mode prefixes the file copy with "[ZR] ". A
 * "CheckLogSize" line or a direct RotateLog call moves a log above 64000 bytes to eventlog.old,
 * pushing older copies down through eventlog.ol1 to ol9. On a failed step the main program prompts
 * and stops, while the runner logs the error and carries on.
 */
#include "core/event_log.h"

#include <gtest/gtest.h>

#include "core/event_fields.h"
#include "core/test_support.h"

namespace tavrix {
namespace {

using test::CoreFixture;

constexpr const char* kLog = "marlek.log";

class EventLogTest : public ::testing::Test {
protected:
    // Defaults to the main program's mode; RunnerLogTest passes the runner's mode, and the fixture
    // is built from it before any test body runs.
    explicit EventLogTest(const ProgramMode& mode = MarlekMode()) : f(mode) {}

    // One blank record per string with only its log flags set, so event i is governed by the i-th
    // string.
    void SetEvents(std::initializer_list<const char*> logFlags) {
        f.core.EventTable.Replace(EventList(logFlags.size(), EventRecord{}));
        std::size_t i = 0;
        for (const char* flags : logFlags) f.core.EventTable.Edit(i++)[fldLogFlags] = flags;
    }
    std::string Log() const { return f.folder.Read(kLog); }

    CoreFixture f;
};

// Per the cases, flags beginning "2" pass both info and error lines, "1" only errors, while "0",
// an empty string, "7" or "x" block both kinds.
TEST_F(EventLogTest, EachEventsLevelDecidesWhichLinesAreWritten) {
    struct Case {
        const char* flags;
        int kind;
        bool written;
    } cases[] = {
        {"20000000", kLogInfo, true},  {"20000000", kLogError, true}, {"10000000", kLogInfo, false},
        {"10000000", kLogError, true}, {"00000000", kLogError, false}, {"", kLogError, false},
        {"7", kLogError, false},       {"x", kLogError, false},
    };
    for (const auto& c : cases) {
        SetEvents({c.flags});
        // Truncated before each case so the expectation sees only this call's output.
        f.folder.Write(kLog, "");
        WriteLog(f.core, 0, "line", c.kind);
        EXPECT_EQ(Log(), c.written ? "line\r\n" : "") << c.flags << " kind " << c.kind;
    }
}

// With two events, index 2 is one past the last; kNoEvent, -7, 2 and 99 all skip the flag check,
// while event 1's "0" flags still silence its error line.
TEST_F(EventLogTest, LinesOfNoEventOrOfAnIndexOutsideTheTableAreAlwaysWritten) {
    SetEvents({"0", "0"});
    WriteLog(f.core, kNoEvent, "none", kLogInfo);
    WriteLog(f.core, -7, "below", kLogInfo);
    WriteLog(f.core, 2, "past the last event", kLogInfo);
    WriteLog(f.core, 99, "past the table", kLogInfo);
    WriteLog(f.core, 1, "silenced", kLogError);
    EXPECT_EQ(Log(), "none\r\nbelow\r\npast the last event\r\npast the table\r\n");
}

// The expansion is "M/D/YYYY at HH:MM:SS - " with month and day unpadded, so 2027-01-02 07:03:04
// gives "1/2/2027 at 07:03:04 - ", and it overwrites the caller's string.
TEST_F(EventLogTest, DateTimeMarkerIsExpandedAndHandedBack) {
    f.clock.Set(2026, 12, 15, 14, 5, 9);
    std::string text = "[DT]Tavrix Startup";
    WriteLog(f.core, kNoEvent, text, kLogInfo);
    EXPECT_EQ(text, "12/15/2026 at 14:05:09 - Tavrix Startup");

    f.clock.Set(2027, 1, 2, 7, 3, 4);
    WriteLog(f.core, kNoEvent, "[DT]", kLogInfo);
    WriteLog(f.core, kNoEvent, "not [DT] at the start", kLogInfo);
    EXPECT_EQ(Log(),
              "12/15/2026 at 14:05:09 - Tavrix Startup\r\n"
              "1/2/2027 at 07:03:04 - \r\n"
              "not [DT] at the start\r\n");
}

// With KeepLog 0 the call reports no failure, leaves the caller's text unexpanded and skips
// rotation, even for a log one byte over the limit.
TEST_F(EventLogTest, KeepLogZeroWritesNothingAndDoesNotRotate) {
    f.core.settings.KeepLog = 0;
    f.folder.Write(kLog, std::string(64001, 'x'));
    std::string text = "[DT]hidden";
    EXPECT_FALSE(WriteLog(f.core, kNoEvent, text, kLogError).failed());
    WriteLog(f.core, kNoEvent, "CheckLogSize", kLogInfo);
    EXPECT_EQ(text, "[DT]hidden");
    EXPECT_EQ(Log().size(), 64001u);
    EXPECT_FALSE(f.folder.Exists("eventlog.old"));
}

TEST_F(EventLogTest, AFailedAppendIsReturned) {
    // An empty ErrorInfo lets the operation succeed; anything else is returned as that operation's
    // failure.
    f.fs.fail = [](const std::string& op, const std::string&) {
        return op == "Append" ? MakeError(kErrPermissionDenied) : ErrorInfo{};
    };
    EXPECT_EQ(WriteLog(f.core, kNoEvent, "lost", kLogInfo).number, kErrPermissionDenied);
}

class RunnerLogTest : public EventLogTest {
protected:
    RunnerLogTest() : EventLogTest(WexloMode()) {}
};

// The "[ZR] " prefix goes only into the file, not into the returned text, and an empty line is
// written as a bare "\r\n".
TEST_F(RunnerLogTest, NonEmptyLinesCarryThePrefixAndTheCallerKeepsItsText) {
    std::string text = "[DT]Brastel Startup";
    WriteLog(f.core, kNoEvent, text, kLogInfo);
    EXPECT_EQ(text, "12/15/2026 at 07:13:05 - Brastel Startup");
    WriteLog(f.core, kNoEvent, "", kLogInfo);
    WriteLog(f.core, kNoEvent, "plain", kLogError);
    EXPECT_EQ(Log(), "[ZR] 12/15/2026 at 07:13:05 - Brastel Startup\r\n\r\n[ZR] plain\r\n");
}

// 64000 bytes is kept, 64001 rotates and leaves an empty live log; with no log at all RotateLog
// succeeds and creates nothing.
TEST_F(EventLogTest, RotatesFromSixtyFourThousandAndOneBytes) {
    struct Case {
        std::size_t size;
        bool rotated;
    } cases[] = {{0, false}, {64000, false}, {64001, true}, {200000, true}};
    for (const auto& c : cases) {
        CoreFixture g;
        g.folder.Write(kLog, std::string(c.size, 'x'));
        EXPECT_FALSE(RotateLog(g.core).failed());
        EXPECT_EQ(g.folder.Exists("eventlog.old"), c.rotated) << c.size;
        EXPECT_EQ(g.folder.Read(kLog).size(), c.rotated ? 0u : c.size) << c.size;
    }
    CoreFixture none;
    EXPECT_FALSE(RotateLog(none.core).failed());
    EXPECT_FALSE(none.folder.Exists(kLog));
}

// Numbered copies shift only when eventlog.old already exists; here ol3 is untouched and no ol1
// appears.
TEST_F(EventLogTest, WithoutAnOldCopyTheLogSimplyBecomesIt) {
    const std::string big(64001, 'n');
    f.folder.Write(kLog, big);
    f.folder.Write("eventlog.ol3", "three");
    WriteLog(f.core, kNoEvent, "CheckLogSize", kLogInfo);
    EXPECT_EQ(f.folder.Read("eventlog.old"), big);
    EXPECT_EQ(f.folder.Read("eventlog.ol3"), "three");
    EXPECT_FALSE(f.folder.Exists("eventlog.ol1"));
    EXPECT_FALSE(f.folder.Exists("eventlog.ol4"));
    EXPECT_TRUE(f.folder.Exists(kLog));
    EXPECT_EQ(Log(), "");
}

// Each copy holds its own name as content, so after a rotation every file shows where it came
// from.
void WriteFullChain(const test::TempFolder& folder) {
    folder.Write(kLog, std::string(64001, 'c'));
    folder.Write("eventlog.old", "old");
    for (int n = 1; n <= 9; ++n) folder.Write("eventlog.ol" + std::to_string(n), "ol" + std::to_string(n));
}

// ol9's content is dropped, ol8 to ol1 each move one number down, eventlog.old becomes ol1 and the
// log becomes eventlog.old; no ol10 is made and nothing is prompted.
TEST_F(EventLogTest, WithAllTenCopiesTheOldestGoesAndEachMovesUp) {
    WriteFullChain(f.folder);
    EXPECT_FALSE(RotateLog(f.core).failed());
    EXPECT_EQ(Log(), "");
    EXPECT_EQ(f.folder.Read("eventlog.old"), std::string(64001, 'c'));
    EXPECT_EQ(f.folder.Read("eventlog.ol1"), "old");
    for (int n = 2; n <= 9; ++n)
        EXPECT_EQ(f.folder.Read("eventlog.ol" + std::to_string(n)), "ol" + std::to_string(n - 1)) << n;
    EXPECT_FALSE(f.folder.Exists("eventlog.ol10"));
    EXPECT_TRUE(f.prompt.asked.empty());
}

// gExiting blocks only the rotation; the line is still appended to the oversized log.
TEST_F(EventLogTest, NoRotationWhileExitingButLinesAreStillWritten) {
    f.core.gExiting = true;
    f.folder.Write(kLog, std::string(64001, 'x'));
    WriteLog(f.core, kNoEvent, "CheckLogSize", kLogInfo);
    EXPECT_FALSE(f.folder.Exists("eventlog.old"));
    WriteLog(f.core, kNoEvent, "[DT]Tavrix Shutdown", kLogInfo);
    EXPECT_EQ(Log(), std::string(64001, 'x') + "12/15/2026 at 07:13:05 - Tavrix Shutdown\r\n");
}

// The rename of the third numbered copy fails.
ErrorInfo FailMovingThird(const std::string& op, const std::string& path) {
    const std::string suffix = "eventlog.ol3";
    // Matched on the end of the path, so any folder in front of the name still counts.
    if (op == "Rename" && path.size() >= suffix.size() && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0)
        return MakeError(kErrPathFileAccess);
    return {};
}

// Moves run from the highest number: ol8 to ol9 down to ol4 to ol5 succeed, ol3 to ol4 fails, one
// Ok prompt with error 75 follows and nothing else runs.
TEST_F(EventLogTest, MainProgramReportsTheFirstFailingStepAndStops) {
    WriteFullChain(f.folder);
    f.fs.fail = FailMovingThird;
    EXPECT_EQ(RotateLog(f.core).number, kErrPathFileAccess);
    ASSERT_EQ(f.prompt.asked.size(), 1u);
    EXPECT_EQ(f.prompt.asked[0].text, "Error #75 - Path/File access error");
    EXPECT_EQ(f.prompt.asked[0].buttons, PromptButtons::Ok);
    // The steps before stay done; nothing after was tried.
    EXPECT_EQ(f.folder.Read("eventlog.ol9"), "ol8");
    EXPECT_EQ(f.folder.Read("eventlog.ol5"), "ol4");
    EXPECT_FALSE(f.folder.Exists("eventlog.ol4"));
    EXPECT_EQ(f.folder.Read("eventlog.ol3"), "ol3");
    EXPECT_EQ(f.folder.Read("eventlog.old"), "old");
    EXPECT_EQ(Log().size(), 64001u);
}

// The runner prompts nothing and still returns the error, but continues: ol2 moves into ol3's
// place, replacing the copy that could not move, and the rotation finishes.
TEST_F(RunnerLogTest, RunnerSkipsAFailingStepAndGoesOn) {
    WriteFullChain(f.folder);
    f.fs.fail = FailMovingThird;
    EXPECT_EQ(RotateLog(f.core).number, kErrPathFileAccess);
    EXPECT_TRUE(f.prompt.asked.empty());
    EXPECT_EQ(f.folder.Read("eventlog.ol9"), "ol8");
    EXPECT_EQ(f.folder.Read("eventlog.ol3"), "ol2");
    EXPECT_EQ(f.folder.Read("eventlog.ol1"), "old");
    EXPECT_EQ(f.folder.Read("eventlog.old"), std::string(64001, 'c'));
    EXPECT_EQ(Log(), "");
}

// The log cannot be moved aside (the other program holds it open): it stays,
// whole, and the failure is reported; the runner, which shows no box, logs it.
TEST(EventLogRotation, AFailedMoveKeepsTheLiveLog) {
    // Both modes return error 70 and make no eventlog.old; the runner appends its error line to
    // the still oversized log, the main program prompts instead and leaves the log as it was.
    for (const ProgramMode& mode : {MarlekMode(), WexloMode()}) {
        CoreFixture g(mode);
        const std::string lines(64001, 'k');
        g.folder.Write(kLog, lines);
        g.fs.fail = [](const std::string& op, const std::string& path) {
            const std::string suffix = "marlek.log";
            if (op == "Rename" && path.size() >= suffix.size() &&
                path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0)
                return MakeError(kErrPermissionDenied);
            return ErrorInfo{};
        };
        EXPECT_EQ(RotateLog(g.core).number, kErrPermissionDenied) << mode.isRunner;
        EXPECT_FALSE(g.folder.Exists("eventlog.old"));
        const std::string log = g.folder.Read(kLog);
        EXPECT_EQ(log.substr(0, lines.size()), lines) << mode.isRunner;
        if (mode.isRunner) {
            EXPECT_EQ(log.substr(lines.size()),
                      "[ZR] 12/15/2026 at 07:13:05 -  Error #70 Permission denied In Sub RotateLog\r\n");
            EXPECT_TRUE(g.prompt.asked.empty());
        } else {
            EXPECT_EQ(log.size(), lines.size());
            ASSERT_EQ(g.prompt.asked.size(), 1u);
            EXPECT_EQ(g.prompt.asked[0].text, "Error #70 - Permission denied");
        }
    }
}

}  // namespace
}  // namespace tavrix
