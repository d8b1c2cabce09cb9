/*
 * Tests the run-stamp record kept beside the data file. They cover the line format and how a torn
 * or altered line is passed over, and the event check that ties a stamp to an event under either
 * program's loader. They also cover how stamp lines find rows that have moved, and how the last
 * lines give the second the scan has settled up to. The fixture-based tests show what a save, a
 * long run without a save, and an orderly exit leave on the record.
 */
#include "core/run_stamp_record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/data_file.h"
#include "core/calendar.h"
#include "core/data_file_io.h"
#include "core/scan_handover_record.h"
#include "core/event_fields.h"
#include "core/event_table.h"
#include "core/stamp_line_makers.h"
#include "core/test_support.h"

namespace tavrix {
namespace {

using test::Settled;
using test::Stamp;

// A line of the Held kind with every other field at its default; the settled-point cases read it
// as a pause.
StampLine Held() {
    StampLine line;
    line.kind = StampLine::Kind::Held;
    return line;
}

// Events built here differ only by description, so the tests can tell rows apart by name alone.
EventRecord Named(const std::string& name) {
    EventRecord e = NewEventRecord();
    e[fldDescription] = name;
    return e;
}

// Joins the formatted lines in order; this text is what the record file holds, so the cases below
// can damage it byte by byte.
std::string Lines(const std::vector<StampLine>& lines) {
    std::string out;
    for (const StampLine& line : lines) out += FormatStampLine(line);
    return out;
}

// A crash or a kill inside an append leaves the line being written cut short
// or torn; that line is passed over and no other.
TEST(StampRecordLines, ALineCutShortOrTornIsPassedOverAndNoOther) {
    // A stamp with no slot that carries a watch field checks that both the missing slot and the
    // watch text survive a format and parse round trip.
    StampLine watched = Stamp(std::nullopt, 3, 0xABCDEF, "7:13:05 AM");
    watched.watch = "C:\\data\\in.txt|12/15/2026 7:13:04 AM|120";
    const std::vector<StampLine> lines = {Stamp(5000, 0, 0x1234, "7:13:02 AM"), watched, Settled(5001, {2, 7}), Held()};
    const std::string good = Lines(lines);
    const std::vector<StampLine> read = ParseStampRecord(good);
    ASSERT_EQ(read.size(), 4u);
    EXPECT_EQ(read[0].slot, std::optional<std::int64_t>(5000));
    EXPECT_EQ(read[0].time, "7:13:02 AM");
    EXPECT_EQ(read[1].slot, std::nullopt);
    EXPECT_EQ(read[1].watch, watched.watch);
    EXPECT_EQ(read[1].event, 0xABCDEFu);
    EXPECT_EQ(read[2].taken, (std::vector<int>{2, 7}));
    EXPECT_EQ(read[3].kind, StampLine::Kind::Held);

    // Finds where the second line's bytes sit in the whole text, so each case can damage exactly
    // that line.
    const std::string second = FormatStampLine(lines[1]);
    const std::size_t secondAt = good.find(second);
    const struct {
        const char* what;
        std::string bytes;
        std::size_t lines;
    } cases[] = {
        {"the last line cut short", good.substr(0, good.size() - 5), 3},
        {"the last line without its end", good.substr(0, good.size() - 2), 3},
        {"a character of a line changed", std::string(good).replace(secondAt + 8, 1, "9"), 3},
        {"zeros where a line was", std::string(good).replace(secondAt, second.size() - 2, second.size() - 2, '\0'), 3},
        {"a line end alone", std::string(good).insert(secondAt, "\r\n"), 4},
    };
    // Cutting five or two bytes off the end drops only the Held line, leaving 3. Changing one byte
    // eight characters into the second line, or zeroing all but its last two bytes, drops only
    // that line. An extra CRLF inserted before it loses nothing, leaving 4.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ParseStampRecord(c.bytes).size(), c.lines);
    }
}

// The two programs' loaders fill in some fields differently; the same event
// of the same file is the same event to both.
TEST(StampRecordLines, BothProgramsKnowAnEventOfTheFileByTheSameCheck) {
    // Both fixtures load the very same bytes, so any difference in the loaded rows comes from the
    // loaders alone.
    test::CoreFixture marlek(MarlekMode());
    test::CoreFixture wexlo(WexloMode());
    EventRecord raw;
    raw[fldDescription] = "Backup";
    raw[fldEnable] = "Off";
    raw[fldScheduleType] = "Weekly";
    raw[fldOptions] = "2";
    raw[fldWatchTarget] = "";
    // The file is the header line followed by one CRLF-ended line per field, in field order.
    std::string file = "!Tavrix 3!\r\n";
    for (const FieldText& field : raw) file += field + "\r\n";
    for (test::CoreFixture* f : {&marlek, &wexlo}) {
        f->clock.Set(2026, 12, 15, 7, 13, 5);
        f->core.settings.DataFilePath = f->folder.dir();
        f->core.settings.DataFileName = "events.edf";
        f->folder.Write("events.edf", file);
        ASSERT_FALSE(LoadDataFile(f->core).failed());
    }
    // Asserts the premise first: the loaders must disagree on this field, or the equal checks
    // below would prove nothing.
    ASSERT_NE(marlek.core.EventTable[0][fldEnable], wexlo.core.EventTable[0][fldEnable]);
    EXPECT_EQ(EventCheck(marlek.core.EventTable[0]), EventCheck(wexlo.core.EventTable[0]));

    // A changed run hour must change the check, while the last-run date and time, which stamps
    // write, must not, or applying one stamp would make the next miss its event.
    EventRecord other = marlek.core.EventTable[0];
    other[fldHour] = "09";
    EXPECT_NE(EventCheck(other), EventCheck(marlek.core.EventTable[0])) << "another run time is another event";
    other = marlek.core.EventTable[0];
    other[fldLastRunDate] = "12-14-2026";
    other[fldLastRunTime] = "9:00:00 AM";
    EXPECT_EQ(EventCheck(other), EventCheck(marlek.core.EventTable[0])) << "the stamps are no part of it";
}

// A stamp goes to the event it was made for: at its place, or where that
// event has moved to; an event changed since gets none. Later lines win.
TEST(StampRecordLines, StampsGoToTheEventTheyWereMadeForInTheirOrder) {
    // The checks come from the events as the stamping program knew them, before the other file
    // inserted a row and changed Charlie.
    std::vector<EventRecord> made = {Named("Alpha"), Named("Bravo"), Named("Charlie")};
    const std::uint64_t alpha = EventCheck(made[0]), bravo = EventCheck(made[1]), charlie = EventCheck(made[2]);
    // The other program's file: an event added before Bravo, Charlie changed.
    std::vector<EventRecord> table = {Named("Alpha"), Named("New"), Named("Bravo"), Named("Charlie")};
    table[3][fldHour] = "11";
    const std::vector<StampLine> lines = {Stamp(1, 0, alpha, "7:00:00 AM"), Stamp(2, 1, bravo, "7:00:01 AM"),
                                          Stamp(3, 2, charlie, "7:00:02 AM"), Stamp(4, 0, alpha, "7:00:03 AM")};
    // Indices 0 and 2 are returned. Alpha stays at 0, and Bravo is found at its new place 2 by its
    // check rather than at its stamped place 1. Charlie's stamp matches no row because its hour
    // changed.
    EXPECT_EQ(ApplyStampLines(table, lines), (std::vector<int>{0, 2}));
    // Alpha was stamped twice; the later line, 7:00:03, wins over 7:00:02.
    EXPECT_EQ(table[0][fldLastRunTime], "7:00:03 AM");
    EXPECT_EQ(table[1][fldLastRunTime], "");
    EXPECT_EQ(table[2][fldLastRunTime], "7:00:01 AM");
    EXPECT_EQ(table[2][fldLastRunDate], "12-15-2026");
    EXPECT_EQ(table[3][fldLastRunTime], "") << "a stamp went to an event changed since";
}

TEST(StampRecordLines, TheLastWordSaysWhereTheScanStands) {
    const struct {
        const char* what;
        std::vector<StampLine> lines;
        std::optional<std::int64_t> settled;
        std::vector<int> taken;
    } cases[] = {
        {"nothing", {}, std::nullopt, {}},
        {"a start", {Settled(99)}, 99, {}},
        {"runs of one second", {Settled(99), Stamp(105, 4, 1, ""), Stamp(105, 2, 1, "")}, 104, {4, 2}},
        {"runs of a later second", {Stamp(105, 4, 1, ""), Stamp(107, 2, 1, "")}, 106, {2}},
        {"stamps of no scan", {Settled(99), Stamp(std::nullopt, 4, 1, "")}, 99, {}},
        {"a pause", {Settled(99), Stamp(105, 4, 1, ""), Held()}, std::nullopt, {}},
        {"a resume", {Held(), Settled(120)}, 120, {}},
        {"the clock set back", {Stamp(105, 4, 1, ""), Stamp(50, 2, 1, "")}, 49, {2}},
    };
    // Settled(99) then two stamps at 105 give 104, with places 4 and 2 already run in second 105.
    // 105 then 107 gives 106, taken {2}. 105 then 50 gives 49, so the last line rules even when
    // time went back. A slotless stamp moves nothing, a trailing Held leaves no point, and a
    // Settled after Held restores one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto point = SettledPointOf(c.lines);
        ASSERT_EQ(point.has_value(), c.settled.has_value());
        if (!point) continue;
        EXPECT_EQ(point->settledUpTo, *c.settled);
        EXPECT_EQ(point->taken, c.taken);
    }
}

// Each test starts at 07:13:05 on 2026-12-15 in the Wexlo mode, with Alpha and Bravo saved to
// events.edf in the fixture's folder.
class StampRecordTest : public ::testing::Test {
protected:
    test::CoreFixture f{WexloMode()};
    void SetUp() override {
        f.clock.Set(2026, 12, 15, 7, 13, 5);
        f.core.settings.DataFilePath = f.folder.dir();
        f.core.settings.DataFileName = "events.edf";
        f.core.EventTable.Replace({Named("Alpha"), Named("Bravo")});
        ASSERT_TRUE(SaveDataFile(f.core).saved());
    }
    // An absent record reads as empty text, which parses to no lines.
    std::string Record() { return f.folder.Exists("events.edf.runs") ? f.folder.Read("events.edf.runs") : ""; }
    std::size_t StampLines() {
        std::size_t n = 0;
        // Counts only Run lines; Settled and Held lines on the record are left out of the count.
        for (const StampLine& line : ParseStampRecord(Record())) n += line.kind == StampLine::Kind::Run;
        return n;
    }
};

// The other program appends a stamp between this one's fold and its save: the
// save keeps that line on the record for the next fold.
TEST_F(StampRecordTest, ASaveCutsOnlyWhatItFoldedIn) {
    StampLastRun(f.core, 0, f.clock.Now());
    ASSERT_EQ(StampLines(), 1u);
    // The hook fires only on the atomic write of the data file, not of the record. At that moment
    // it appends a Bravo stamp, as the other program would between this one's fold and its save.
    // Returning an empty ErrorInfo lets the write go on.
    f.fs.fail = [&](const std::string& op, const std::string& path) {
        if (op == "WriteAtomically" && path.find(".runs") == std::string::npos) {
            f.folder.Write("events.edf.runs",
                           Record() + FormatStampLine(Stamp(std::nullopt, 1, EventCheck(f.core.EventTable[1]),
                                                          "7:13:04 AM")));
        }
        return ErrorInfo{};
    };
    ASSERT_TRUE(SaveDataFile(f.core).saved());
    f.fs.fail = nullptr;
    // Exactly one run line is left: the Alpha stamp was folded in and cut, while the Bravo stamp
    // appended during the save stays.
    EXPECT_EQ(StampLines(), 1u) << Record();
    EXPECT_EQ(f.core.EventTable[1][fldLastRunTime], "");
    // The next fold brings in the kept Bravo stamp; a second fold finds nothing new and returns
    // false.
    EXPECT_TRUE(FoldStampRecord(f.core));
    EXPECT_EQ(f.core.EventTable[1][fldLastRunTime], "7:13:04 AM");
    EXPECT_FALSE(FoldStampRecord(f.core)) << "a line was folded in twice";
}

// A program that runs for long without a save keeps its record small: the
// record is written anew with each event's last stamp, and says the same.
TEST_F(StampRecordTest, ALongRecordIsWrittenAnewWithTheLastStampOfEachEvent) {
    // With the threshold at 4096 bytes and 200 stamps to write, the record must be rewritten along
    // the way and stay under 4096 plus 200 bytes.
    f.core.scheduler.stampRecord.compactAbove = 4096;
    RecordScanGoesOnFrom(f.core, LocalSerial(f.clock.Now()));
    for (int k = 0; k < 200; ++k) {
        // Maps k to 07:mm:ss with mm = k/60 and ss = k%60. The last k, 199, stamps event 1 at
        // 07:03:19, and k = 198 stamps event 0 at 07:03:18.
        f.clock.Set(2026, 12, 15, 7 + k / 3600, k / 60 % 60, k % 60);
        StampLastRun(f.core, k % 2, f.clock.Now());
    }
    EXPECT_LT(Record().size(), std::size_t(4096 + 200));
    // No save happened since SetUp, so the other program can learn these last stamps only from the
    // rewritten record.
    test::CoreFixture other(MarlekMode());
    other.core.settings = f.core.settings;
    other.clock.now = f.clock.now;
    ASSERT_FALSE(LoadDataFile(other.core).failed());
    EXPECT_EQ(other.core.EventTable[0][fldLastRunTime], "7:03:18 AM");
    EXPECT_EQ(other.core.EventTable[1][fldLastRunTime], "7:03:19 AM");
}

// An orderly exit after a save leaves nothing to go on from; one whose save
// failed keeps the stamps, but no second to go on from either.
TEST_F(StampRecordTest, AnOrderlyExitLeavesNoSecondToGoOnFrom) {
    // The same exit runs twice. Once the save works; once the data-file write fails with a
    // disk-full error while the record's own writes still succeed.
    for (bool saveFails : {false, true}) {
        SCOPED_TRACE(saveFails ? "the save failed" : "saved");
        // Starts scheduling with nothing to go on from, as a fresh start would.
        GoOnAtStart(f.core, std::nullopt, std::nullopt);
        StampLastRun(f.core, 0, f.clock.Now());
        if (saveFails) {
            f.fs.fail = [](const std::string& op, const std::string& path) {
                return op == "WriteAtomically" && path.find(".runs") == std::string::npos ? MakeError(kErrDiskFull)
                                                                                          : ErrorInfo{};
            };
        }
        SaveDataFile(f.core);
        f.fs.fail = nullptr;
        // After a good save this leaves no record file; after a failed one it keeps the single
        // stamp.
        RecordSchedulingEnded(f.core);
        EXPECT_EQ(f.folder.Exists("events.edf.runs"), saveFails);
        EXPECT_EQ(StampLines(), saveFails ? 1u : 0u);
        ASSERT_FALSE(LoadDataFile(f.core).failed());
        // Either way the reload offers no second to go on from. Event 0 still shows 7:13:05, from
        // the saved file or from the kept record.
        EXPECT_FALSE(GoOnFromStampRecord(f.core));
        EXPECT_EQ(f.core.EventTable[0][fldLastRunTime], "7:13:05 AM");
        // Clears the scheduler so the second pass starts as the first did.
        f.core.scheduler = SchedulerState{};
    }
}

}  // namespace
}  // namespace tavrix
