// Where a program's scan goes on from when it takes the scheduling over: from
// a hand-over record (.scan) or the run record's settled line (.runs), after
// a hold of its own, a gap in scanning or a clock change. Each case looks at
// which slots the first scans run, one event a slot, so that a rule off by a
// second shows as one slot too many or too few.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/data_file.h"
#include "core/calendar.h"
#include "core/data_file_io.h"
#include "core/due_scan.h"
#include "core/event_fields.h"
#include "core/event_table.h"
#include "core/run_stamp_record.h"
#include "core/scan_handover_record.h"
#include "core/scan_window.h"
#include "core/scheduler_fakes.h"
#include "core/stamp_line_makers.h"
#include "core/test_support.h"

namespace tavrix {
namespace {

using test::SlotEvent;
constexpr char kEachMinute[] = "*+0300001";  // 300 repeats a minute apart

std::int64_t Serial(int h, int m, int s) { return LocalSerial(LocalDateTime{2026, 1, 5, h, m, s, 0, 0}); }

// One program's scheduler over a data file of its own, a Monday morning.
struct Scheduler : test::DueScanWorld {
    Scheduler() {
        f.core.settings.DataFilePath = f.folder.dir();
        f.core.settings.DataFileName = "scan.edf";
    }
    std::int64_t Now() const { return LocalSerial(f.clock.now); }
    // The events as the other program saved them, loaded as at a start.
    void Load(const std::vector<EventRecord>& events) {
        ASSERT_FALSE(WriteDataFileParts(f.fs, DataFileSavePath(f.core), events, events.size()).failed());
        MessagePump* pump = f.core.svc.pump;
        f.core.svc.pump = nullptr;  // the file is whole: nothing to wait for
        ASSERT_FALSE(LoadDataFile(f.core).failed());
        f.core.svc.pump = pump;
    }
    // One event at each of the slots.
    void LoadSlots(const std::vector<std::int64_t>& slots) {
        std::vector<EventRecord> events;
        for (std::int64_t slot : slots) events.push_back(SlotEvent(slot));
        Load(events);
    }
    void Scan() { CheckDueEvents(f.core, services); }
    // The slots run since the last call.
    std::vector<std::int64_t> Ran() {
        std::vector<std::int64_t> out;
        for (const auto& r : dispatcher.runs) out.push_back(r.slot);
        dispatcher.runs.clear();
        return out;
    }
};

// The seconds a rule off by one would tell apart: both sides of each
// boundary, in order, once each.
std::vector<std::int64_t> Probes(const std::vector<std::int64_t>& around) {
    std::vector<std::int64_t> out;
    for (std::int64_t at : around)
        for (std::int64_t s = at - 1; s <= at + 1; ++s) out.push_back(s);
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// Those of the slots from `from` to `to`.
std::vector<std::int64_t> Within(const std::vector<std::int64_t>& slots, std::int64_t from, std::int64_t to) {
    std::vector<std::int64_t> out;
    for (std::int64_t s : slots)
        if (s >= from && s <= to) out.push_back(s);
    return out;
}

std::string ScanRecordText(std::int64_t settled, const std::vector<int>& places = {}) {
    std::string text = std::to_string(settled) + "\r\n";
    for (int place : places) text += std::to_string(place) + "\r\n";
    return text;
}

// A record is gone on from only within the five minutes a hand-over reaches:
// one older, one from a clock that has since been set back, or one that cannot
// be read leaves the starting program at its own first second. `age` is how
// long before the start the record's second was settled.
TEST(ScanHandOver, AHandOverRecordIsGoneOnFromOnlyWithinItsReach) {
    const struct {
        const char* what;
        std::int64_t age;
        const char* before;  // around the record's second
        const char* after;
        bool used;
    } cases[] = {
        {"left in the second of the start", 0, "", "\r\n", true},
        {"a second before", 1, "", "\r\n", true},
        {"just inside the reach", kCatchUpSeconds - 1, "", "\r\n", true},
        {"at the reach", kCatchUpSeconds, "", "\r\n", true},
        {"a second beyond the reach", kCatchUpSeconds + 1, "", "\r\n", false},
        {"an hour old", 3600, "", "\r\n", false},
        {"a second ahead (the clock was set back)", -1, "", "\r\n", false},
        {"an hour ahead (the clock was set back)", -3600, "", "\r\n", false},
        {"a word after its second", 10, "", "x\r\n", false},
        {"a blank before its second", 10, " ", "\r\n", false},
        {"a place that is no number", 10, "", "\r\n1x\r\n", false},
        {"a place below zero", 10, "", "\r\n-1\r\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Scheduler p;
        p.clock.Start(2026, 1, 5, 10, 10, 0);
        const std::int64_t now = p.Now();
        const std::int64_t settled = now - c.age;
        const auto slots = Within(Probes({now - kCatchUpSeconds, now - 60, now, settled + 1}), 0, now);
        p.LoadSlots(slots);
        p.f.folder.Write(kScanRecordName, c.before + std::to_string(settled) + c.after);
        EXPECT_EQ(GoOnFromScanRecord(p.f.core, kScanRecordName), c.used);
        p.Scan();
        EXPECT_EQ(p.Ran(), c.used ? Within(slots, settled + 1, now) : std::vector<std::int64_t>{now});
    }
}

// The same reach for the run record a killed program leaves: the scan goes
// on from the last second its whole lines show settled, when that lies within
// five minutes; a damaged last line leaves the one before it in force.
TEST(ScanHandOver, TheRunRecordsSettledSecondIsGoneOnFromOnlyWithinItsReach) {
    const struct {
        const char* what;
        std::vector<std::int64_t> ages;  // of its settled lines, oldest first
        bool lastDamaged;
        std::optional<std::int64_t> goesOnAfter;  // the age of the line gone on from
    } cases[] = {
        {"a second before", {1}, false, 1},
        {"just inside the reach", {kCatchUpSeconds - 1}, false, kCatchUpSeconds - 1},
        {"at the reach", {kCatchUpSeconds}, false, kCatchUpSeconds},
        {"a second beyond the reach", {kCatchUpSeconds + 1}, false, std::nullopt},
        {"a second ahead (the clock was set back)", {-1}, false, std::nullopt},
        {"an hour ahead (the clock was set back)", {-3600}, false, std::nullopt},
        {"the last line damaged, the one before within reach", {200, 5}, true, 200},
        {"the last line damaged, the one before beyond reach", {400, 5}, true, std::nullopt},
        {"a line beyond reach, then one within", {400, 5}, false, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Scheduler p;
        p.clock.Start(2026, 1, 5, 10, 10, 0);
        const std::int64_t now = p.Now();
        std::string record;
        for (std::int64_t age : c.ages) record += FormatStampLine(test::Settled(now - age));
        if (c.lastDamaged) record[record.size() - 4] ^= 1;  // within the check of the last line
        p.f.folder.Write("scan.edf.runs", record);
        std::vector<std::int64_t> around{now - kCatchUpSeconds, now - 60, now};
        for (std::int64_t age : c.ages) around.push_back(now - age + 1);
        const auto slots = Within(Probes(around), 0, now);
        p.LoadSlots(slots);
        EXPECT_EQ(GoOnFromStampRecord(p.f.core), c.goesOnAfter.has_value());
        p.Scan();
        const std::vector<std::int64_t> expected =
            c.goesOnAfter ? Within(slots, now - *c.goesOnAfter + 1, now) : std::vector<std::int64_t>{now};
        EXPECT_EQ(p.Ran(), expected);
    }
}

// The other program had dispatched every slot of its settled second and some
// of the next: the taking one goes on from that next second without those.
// The events repeat each minute, so no stamp of a slot of theirs says it ran;
// only the record does.
TEST(ScanHandOver, TheSettledSecondAndWhatRanOfTheNextDoNotRunAgain) {
    const std::int64_t settled = Serial(10, 5, 0);
    const std::vector<EventRecord> events = {
        SlotEvent(Serial(9, 0, 0), kEachMinute),  // 0: a slot in the settled second
        SlotEvent(Serial(9, 0, 1), kEachMinute),  // 1, 2: in the next
        SlotEvent(Serial(9, 0, 1), kEachMinute),
        SlotEvent(Serial(9, 0, 2), kEachMinute),  // 3: in the one after
    };
    enum class Left { HandOver, SettledLine, RunLines };
    const struct {
        const char* what;
        Left left;
        std::vector<int> ranInTheNext;
        std::vector<int> runs;
    } cases[] = {
        {"hand-over record, none of the next second ran", Left::HandOver, {}, {1, 2, 3}},
        {"hand-over record, one of the next second ran", Left::HandOver, {1}, {2, 3}},
        {"hand-over record, all of the next second ran", Left::HandOver, {1, 2}, {3}},
        {"settled line, none of the next second ran", Left::SettledLine, {}, {1, 2, 3}},
        {"settled line, one of the next second ran", Left::SettledLine, {2}, {1, 3}},
        {"killed after the stamp of one of the next second", Left::RunLines, {1}, {2, 3}},
        {"killed after the stamps of all of the next second", Left::RunLines, {1, 2}, {3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Scheduler p;
        p.clock.Start(2026, 1, 5, 10, 5, 3);
        std::string record = FormatStampLine(test::Settled(settled - 60));
        if (c.left == Left::SettledLine) record += FormatStampLine(test::Settled(settled, c.ranInTheNext));
        for (int place : c.left == Left::RunLines ? c.ranInTheNext : std::vector<int>{}) {
            StampLine run = test::Stamp(settled + 1, place, EventCheck(events[std::size_t(place)]), "10:05:01 AM");
            run.date = "01-05-2026";
            record += FormatStampLine(run);
        }
        p.f.folder.Write("scan.edf.runs", record);
        p.Load(events);
        std::optional<ScanRecord> handOver;
        if (c.left == Left::HandOver) {
            p.f.folder.Write(kRunnerScanRecordName, ScanRecordText(settled, c.ranInTheNext));
            handOver = TakeScanRecord(p.f.core, kRunnerScanRecordName);
            ASSERT_TRUE(handOver);
        }
        GoOnAtStart(p.f.core, handOver, std::nullopt);
        p.Scan();
        EXPECT_EQ(p.dispatcher.Indices(), c.runs);
        // From there on each slot runs as it comes.
        p.dispatcher.runs.clear();
        p.clock.PassSeconds(57);
        p.Scan();
        EXPECT_EQ(p.dispatcher.Indices(), (std::vector<int>{0})) << "10:06:00";
    }
}

// The same from records a running program wrote: stopped between two runs
// of a second (its hand-over record, or its run record when it was killed
// there), or killed at its start before it scanned anything; and from the run
// record of one that took such a hand-over and was killed before it scanned.
TEST(ScanHandOver, WhatAStoppedProgramLeftIsGoneOnFromExactly) {
    const std::vector<EventRecord> events = {
        SlotEvent(Serial(9, 0, 0), kEachMinute),
        SlotEvent(Serial(9, 0, 1), kEachMinute),
        SlotEvent(Serial(9, 0, 1), kEachMinute),
        SlotEvent(Serial(9, 0, 2), kEachMinute),
    };
    const struct {
        const char* what;
        bool scanned;    // else killed before its first scan
        bool handOver;   // left its hand-over record, else its run record only
        bool relayed;    // the one taking over is killed before its first scan
        std::vector<int> ranThere, runsHere;
    } cases[] = {
        {"stopped between two runs of a second", true, true, false, {0, 1}, {2, 3}},
        {"killed between two runs of a second", true, false, false, {0, 1}, {2, 3}},
        {"killed at its start", false, false, false, {}, {0, 1, 2, 3}},
        {"stopped between two runs, the next killed at its start", true, true, true, {0, 1}, {2, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Scheduler there;
        there.clock.Start(2026, 1, 5, 10, 4, 59);
        if (!c.scanned) there.clock.PassSeconds(1);
        there.Load(events);
        GoOnAtStart(there.f.core, std::nullopt, std::nullopt);
        if (c.scanned) {
            there.Scan();
            there.dispatcher.during = [](Core& core, int index) { core.gExiting = index == 1; };
            for (int i = 0; i < 2; ++i) {
                there.clock.PassSeconds(1);
                there.Scan();
            }
        }
        ASSERT_EQ(there.dispatcher.Indices(), c.ranThere);
        if (c.handOver) LeaveScanRecord(there.f.core, kRunnerScanRecordName);

        Scheduler here;
        here.clock.Start(2026, 1, 5, 10, 5, 3);
        here.f.folder.Write("scan.edf.runs", there.f.folder.Read("scan.edf.runs"));
        here.Load(events);
        std::optional<ScanRecord> handOver;
        if (c.handOver) {
            here.f.folder.Write(kRunnerScanRecordName, there.f.folder.Read(kRunnerScanRecordName));
            handOver = TakeScanRecord(here.f.core, kRunnerScanRecordName);
            ASSERT_TRUE(handOver);
        }
        GoOnAtStart(here.f.core, handOver, std::nullopt);
        if (c.relayed) {
            Scheduler next;
            next.clock.Start(2026, 1, 5, 10, 5, 5);
            next.f.folder.Write("scan.edf.runs", here.f.folder.Read("scan.edf.runs"));
            next.Load(events);
            GoOnAtStart(next.f.core, std::nullopt, std::nullopt);
            next.Scan();
            EXPECT_EQ(next.dispatcher.Indices(), c.runsHere);
            continue;
        }
        here.Scan();
        EXPECT_EQ(here.dispatcher.Indices(), c.runsHere);
    }
}

// A hold (the runner's pause) ends with the scan at the second of the resume:
// the slots of the hold are the missed-event check's, however short or long
// it was, and the resume's own second runs. A gap without a hold (a sleep, a
// long run elsewhere) is caught up back to five minutes.
TEST(ScanHandOver, AResumedScanGoesOnAtTheSecondOfTheResume) {
    const struct {
        const char* what;
        std::int64_t gap;
        bool held;
        std::int64_t firstRun;  // seconds before the resume
    } cases[] = {
        {"held for a minute", 60, true, 0},
        {"held beyond the reach", kCatchUpSeconds + 60, true, 0},
        {"held for two seconds", 2, true, 0},
        {"asleep for a minute", 60, false, 59},
        {"asleep just within the reach", kCatchUpSeconds, false, kCatchUpSeconds - 1},
        {"asleep a second beyond the reach", kCatchUpSeconds + 1, false, kCatchUpSeconds},
        {"asleep two seconds beyond the reach", kCatchUpSeconds + 2, false, kCatchUpSeconds},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Scheduler p;
        p.clock.Start(2026, 1, 5, 10, 0, 0);
        const std::int64_t last = p.Now();
        const std::int64_t resume = last + c.gap;
        const auto slots =
            Within(Probes({last + 1, resume - kCatchUpSeconds, resume - 59, resume}), last + 1, resume + 1);
        p.LoadSlots(slots);
        p.Scan();
        p.clock.PassSeconds(c.gap);
        if (c.held) ResumeScanAt(p.f.core.scheduler.due, p.Now(), p.f.clock.ticks);
        p.Scan();
        p.clock.PassSeconds(1);
        p.Scan();
        EXPECT_EQ(p.Ran(), Within(slots, resume - c.firstRun, resume + 1));
    }
}

// Set back by up to three hours the clock repeats time that ran: a slot at
// an event's own time that ran before does not run again when the clock comes
// to it a second time. Set back further, the time before was wrong, and the
// slot runs again.
TEST(ScanHandOver, AClockSetBackByUpToThreeHoursRunsAFixedSlotOnce) {
    const struct {
        const char* what;
        std::int64_t back;
        bool runsAgain;
    } cases[] = {
        {"a minute", 60, false},
        {"just under three hours", kSkippedClockSeconds - 1, false},
        {"three hours", kSkippedClockSeconds, false},
        {"a second over three hours", kSkippedClockSeconds + 1, true},
        {"four hours", 4 * 3600, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Scheduler p;
        p.clock.Start(2026, 1, 5, 11, 59, 58);
        const std::int64_t slot = Serial(12, 0, 0);
        p.Load({SlotEvent(slot)});
        p.Scan();
        for (int i = 0; i < 3; ++i) {
            p.clock.PassSeconds(1);
            p.Scan();
        }
        ASSERT_EQ(p.Ran(), std::vector<std::int64_t>{slot});
        const LocalDateTime back = FromLocalSerial(p.Now() - c.back);
        p.clock.ChangeTo(back.year, back.month, back.day, back.hour, back.minute, back.second);
        p.Scan();
        // The clock comes to the slot again, the time between it caught up.
        p.clock.ChangeTo(2026, 1, 5, 11, 59, 58);
        p.Scan();
        for (int i = 0; i < 4; ++i) {
            p.clock.PassSeconds(1);
            p.Scan();
        }
        EXPECT_EQ(p.Ran(), c.runsAgain ? std::vector<std::int64_t>{slot} : std::vector<std::int64_t>{});
    }
}

// A program started after the clock was set back knows a slot ran only by
// the event's stamp: one at or after the slot and at most three hours ahead
// of the clock says so; one further ahead was made while the clock was wrong.
TEST(ScanHandOver, AStampAheadOfTheClockSaysTheSlotRanOnlyWithinThreeHours) {
    const struct {
        const char* what;
        const char* stamp;  // the event's last run, on the slot's day
        bool runs;
    } cases[] = {
        {"at the slot", "12:00:00 PM", false},
        {"an hour after it", "1:00:00 PM", false},
        {"three hours after it", "3:00:00 PM", false},
        {"three hours and a second after it", "3:00:01 PM", true},
        {"a second before it", "11:59:59 AM", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Scheduler p;
        p.clock.Start(2026, 1, 5, 11, 59, 58);
        const std::int64_t slot = Serial(12, 0, 0);
        EventRecord e = SlotEvent(slot);
        e[fldLastRunDate] = "01-05-2026";
        e[fldLastRunTime] = c.stamp;
        p.Load({e});
        p.Scan();
        for (int i = 0; i < 4; ++i) {
            p.clock.PassSeconds(1);
            p.Scan();
        }
        EXPECT_EQ(p.Ran(), c.runs ? std::vector<std::int64_t>{slot} : std::vector<std::int64_t>{});
    }
}

// Set forward, the time skipped is scanned when it is up to three hours,
// beyond that only the five minutes of any gap.
TEST(ScanHandOver, AClockSetForwardScansTheSkippedTimeUpToThreeHours) {
    const struct {
        const char* what;
        std::int64_t skipped;
        bool runs;
    } cases[] = {
        {"an hour", 3600, true},
        {"three hours", kSkippedClockSeconds, true},
        {"a second over three hours", kSkippedClockSeconds + 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Scheduler p;
        p.clock.Start(2026, 1, 5, 6, 0, 0);
        const std::int64_t last = p.Now();
        p.Load({SlotEvent(last + 1)});
        p.Scan();
        // One real second passes while the wall clock moves `skipped` more.
        const LocalDateTime to = FromLocalSerial(last + 1 + c.skipped);
        p.clock.ChangeTo(to.year, to.month, to.day, to.hour, to.minute, to.second);
        p.Scan();
        EXPECT_EQ(p.Ran(), c.runs ? std::vector<std::int64_t>{last + 1} : std::vector<std::int64_t>{});
    }
}

}  // namespace
}  // namespace tavrix
