#include "core/startup_handover.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/calendar.h"
#include "core/data_file.h"
#include "core/data_file_io.h"
#include "core/due_scan.h"
#include "core/event_fields.h"
#include "core/event_table.h"
#include "core/run_stamp_record.h"
#include "core/scheduler_fakes.h"
#include "core/startup_files.h"
#include "core/test_support.h"

namespace tavrix {
namespace {

// Tuesday 2026-12-15, local seconds of the day.
std::int64_t At(int h, int m, int s) { return LocalSerial(LocalDateTime{2026, 12, 15, h, m, s, 0, 0}); }

// A weekly event due today at 07:13:ss.
EventRecord DueAt(int second) {
    EventRecord e = NewEventRecord();
    e[fldDescription] = "Due at " + std::to_string(second);
    e[fldEnable] = "ON";
    e[fldScheduleType] = "Weekly";
    e[fldDaySpec] = "0010000*-0001001";
    e[fldHour] = "07";
    e[fldMinute] = "13";
    e[fldSecond] = (second < 10 ? "0" : "") + std::to_string(second);
    return e;
}

// The other program ran the events up to its stop at 07:13:12; this one takes
// its place then, and its load takes two seconds. The five events are due at
// :10, :11, :12, :13 and :15, so each second this start may go on from runs a
// set of them of its own:
//   the hand-over record (:09 settled, the event of :10 run)  {1, 2, 3, 4}
//   the stamp record (:10 settled, the event of :11 run)      {2, 3, 4}
//   the second the other stopped at                           {3, 4}
//   none (the first scan looks at its own second only)        {4}
// A record used that should not be (a stale one, this program's own) goes on
// from further back and runs them all.
struct HandOverWorld {
    test::CoreFixture f;
    Core& core = f.core;
    test::SchedulerClock clock{f.clock};
    test::CountingPump pump{clock};
    test::RecordingDispatcher dispatcher;
    test::FakeWindows windows;
    test::FakeFiles files;
    DueScanServices services{dispatcher, windows, files};

    explicit HandOverWorld(const ProgramMode& mode) : f(mode) {
        core.svc.pump = &pump;
        core.settings.YieldToOthers = 0;
        core.settings.CheckMissed = 0;
        core.settings.DataFilePath = f.folder.dir();
        core.settings.DataFileName = "events.edf";
        clock.Start(2026, 12, 15, 7, 13, 0);
        core.EventTable.Replace({DueAt(10), DueAt(11), DueAt(12), DueAt(13), DueAt(15)});
        EXPECT_TRUE(SaveDataFile(core).saved());
        core.EventTable.Replace({});
        core.scheduler = SchedulerState{};
        clock.Start(2026, 12, 15, 7, 13, 12);
    }

    void WriteStamps(const std::vector<StampLine>& lines) {
        std::string bytes;
        for (const StampLine& line : lines) bytes += FormatStampLine(line);
        f.folder.Write("events.edf.runs", bytes);
    }
    std::string Stamps() const { return f.folder.Exists("events.edf.runs") ? f.folder.Read("events.edf.runs") : ""; }
    // Two seconds after the start, however long the load itself waited.
    void Load() {
        const std::int64_t done = LocalSerial(f.clock.Now()) + 2;
        LoadStartupFiles(core);
        ASSERT_EQ(core.EventTable.size(), 5u);
        ASSERT_LE(LocalSerial(f.clock.Now()), done) << clock.Hms();
        clock.Pass((done - LocalSerial(f.clock.Now())) * 1000 - f.clock.now.millisecond);
    }
    std::vector<int> RunsUntil(const char* hms) {
        for (int i = 0; i < 100 && clock.Hms() < hms; ++i) {
            CheckDueEvents(core, services);
            clock.Pass(250);
        }
        return dispatcher.Indices();
    }
};

std::string ScanRecordText(std::int64_t settled, std::vector<int> ran = {}) {
    std::string text = std::to_string(settled) + "\r\n";
    for (int place : ran) text += std::to_string(place) + "\r\n";
    return text;
}

// The stamp record's word on where the scan stands: settled up to a second
// with the events of the next already run, or held (no second at all).
StampLine Word(std::optional<std::int64_t> settled, std::vector<int> taken = {}) {
    StampLine line;
    line.kind = settled ? StampLine::Kind::Settled : StampLine::Kind::Held;
    line.settledUpTo = settled.value_or(0);
    line.taken = std::move(taken);
    return line;
}

enum class Left { None, Fresh, Stale };

TEST(StartupHandOverTest, TheFirstScanGoesOnFromTheOtherProgramsRecordElseTheStampsElseTheStop) {
    const std::vector<StampLine> noStamps;
    const std::vector<StampLine> stampsInReach = {Word(At(7, 13, 10), {1})};
    const std::vector<StampLine> stampsBeyondReach = {Word(At(7, 8, 0))};
    const std::vector<StampLine> stampsThenHeld = {Word(At(7, 13, 10), {1}), Word(std::nullopt)};
    const HandOverSide main = kMainProgramSide, runner = kRunnerSide;
    constexpr auto kStopped = OtherProgram::Stopped, kNotRunning = OtherProgram::NotRunning;
    constexpr auto kSchedules = HandOverPart::Schedules, kRunsAndExits = HandOverPart::RunsAndExits,
                   kBeside = HandOverPart::BesideAnother;
    struct Case {
        const char* what;
        HandOverSide side;
        OtherProgram other;
        HandOverPart part;
        Left otherRecord;
        std::vector<StampLine> stamps;
        std::vector<int> runs;
        bool recordsLeft;                 // both programs' records are still there
        std::optional<std::int64_t> told;  // the second the stamp record says is settled now
    };
    const Case cases[] = {
        {"runner stopped, its record fresh", main, kStopped, kSchedules, Left::Fresh, stampsInReach, {1, 2, 3, 4},
         false, At(7, 13, 9)},
        {"runner stopped, its record older than the reach", main, kStopped, kSchedules, Left::Stale, stampsInReach,
         {2, 3, 4}, false, At(7, 13, 10)},
        {"runner stopped without a record: its stamps", main, kStopped, kSchedules, Left::None, stampsInReach,
         {2, 3, 4}, false, At(7, 13, 10)},
        {"runner stopped, its stamps beyond the reach", main, kStopped, kSchedules, Left::None, stampsBeyondReach,
         {3, 4}, false, At(7, 13, 12)},
        {"runner stopped, its stamps end held", main, kStopped, kSchedules, Left::None, stampsThenHeld, {3, 4},
         false, At(7, 13, 12)},
        {"no runner, one's record left for a main program that never came", main, kNotRunning, kSchedules,
         Left::Fresh, noStamps, {4}, false, At(7, 13, 13)},
        {"no runner, a killed program's stamps", main, kNotRunning, kSchedules, Left::None, stampsInReach,
         {2, 3, 4}, false, At(7, 13, 10)},
        {"no runner, the stamps of an orderly exit", main, kNotRunning, kSchedules, Left::None, stampsThenHeld, {4},
         false, At(7, 13, 13)},
        {"no runner, nothing at all", main, kNotRunning, kSchedules, Left::None, noStamps, {4}, false, At(7, 13, 13)},
        {"a /run /exit copy that stopped the runner", main, kStopped, kRunsAndExits, Left::Fresh, stampsInReach,
         {3, 4}, true, std::nullopt},
        {"a /run /exit copy beside a runner", main, kNotRunning, kRunsAndExits, Left::Fresh, stampsInReach, {4}, true,
         std::nullopt},
        {"a copy beside another that schedules", main, kStopped, kBeside, Left::Fresh, stampsInReach, {3, 4}, false,
         std::nullopt},
        {"main program closed for the runner, its record fresh", runner, kStopped, kSchedules, Left::Fresh,
         stampsInReach, {1, 2, 3, 4}, false, At(7, 13, 9)},
        {"main program closed for the runner, its stamps beyond the reach", runner, kStopped, kSchedules, Left::None,
         stampsBeyondReach, {3, 4}, false, At(7, 13, 12)},
        {"runner started by the main program at its exit", runner, kNotRunning, kSchedules, Left::Fresh, noStamps,
         {1, 2, 3, 4}, false, At(7, 13, 9)},
        {"runner started with the main program's record older than the reach", runner, kNotRunning, kSchedules,
         Left::Stale, stampsInReach, {2, 3, 4}, false, At(7, 13, 10)},
        {"runner started, nothing at all", runner, kNotRunning, kSchedules, Left::None, noStamps, {4}, false,
         At(7, 13, 13)},
        {"a /run /exit runner", runner, kNotRunning, kRunsAndExits, Left::Fresh, stampsInReach, {4}, true,
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HandOverWorld w(c.side.startedByTheOther ? WexloMode() : MarlekMode());
        const std::string takes(c.side.takes), leaves(c.side.leaves);
        if (c.otherRecord == Left::Fresh) w.f.folder.Write(takes, ScanRecordText(At(7, 13, 9), {0}));
        // Just past the reach when the other stopped.
        if (c.otherRecord == Left::Stale) w.f.folder.Write(takes, ScanRecordText(At(7, 8, 11)));
        // This program's own, from a hand-over that no one took: never gone on from.
        w.f.folder.Write(leaves, ScanRecordText(At(7, 13, 8)));
        if (!c.stamps.empty()) w.WriteStamps(c.stamps);

        ScanHandOver handOver{c.side, c.part};
        TakeHandOver(w.core, handOver, c.other);
        EXPECT_EQ(w.f.folder.Exists(takes), c.recordsLeft && c.otherRecord != Left::None);
        EXPECT_EQ(w.f.folder.Exists(leaves), c.recordsLeft);
        w.Load();
        const std::string stampsAtLoad = w.Stamps();
        GoOnAfterLoad(w.core, handOver);
        if (c.told) {
            const auto point = SettledPointOf(ParseStampRecord(w.Stamps()));
            EXPECT_EQ(point ? point->settledUpTo - At(7, 13, 0) : -1, *c.told - At(7, 13, 0)) << w.Stamps();
        } else {
            EXPECT_EQ(w.Stamps(), stampsAtLoad) << "a copy beside the scheduling one wrote on its stamp record";
        }
        EXPECT_EQ(w.RunsUntil("07:13:17"), c.runs);
    }
}

// The main program was still open when the runner started: the runner
// schedules nothing until it has closed, then goes on from the record it left
// at its close, read with the data file the main program saved.
TEST(StartupHandOverTest, ARunnerHeldForTheMainProgramGoesOnFromTheRecordLeftAtItsClose) {
    HandOverWorld w(WexloMode());
    w.clock.Start(2026, 12, 15, 7, 13, 2);
    w.f.folder.Write(kScanRecordName, ScanRecordText(At(7, 13, 1)));  // an earlier exit's, taken by no one
    w.f.folder.Write(kRunnerScanRecordName, ScanRecordText(At(7, 13, 1)));
    ScanHandOver handOver{kRunnerSide, HandOverPart::Schedules};
    TakeHandOver(w.core, handOver, OtherProgram::StillOpen);
    EXPECT_FALSE(w.f.folder.Exists(kScanRecordName));
    EXPECT_FALSE(w.f.folder.Exists(kRunnerScanRecordName));
    w.Load();
    GoOnAfterLoad(w.core, handOver);
    EXPECT_FALSE(w.core.scheduler.due.scannedOnce);
    EXPECT_EQ(w.Stamps(), "") << "a runner that is held said where it goes on from";

    w.clock.Start(2026, 12, 15, 7, 13, 12);
    w.f.folder.Write(kScanRecordName, ScanRecordText(At(7, 13, 9), {0}));
    OtherProgramClosed(w.core, handOver);
    EXPECT_FALSE(w.f.folder.Exists(kScanRecordName)) << "a record is used once";
    w.Load();
    GoOnAfterLoad(w.core, handOver);
    EXPECT_EQ(w.RunsUntil("07:13:17"), (std::vector<int>{1, 2, 3, 4}));
}

}  // namespace
}  // namespace tavrix
