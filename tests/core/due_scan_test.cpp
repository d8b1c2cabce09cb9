#include "core/due_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <random>
#include <stdexcept>

#include "core/calendar.h"
#include "core/data_file_reload.h"
#include "core/event_fields.h"
#include "core/scan_handover_record.h"
#include "core/scan_window.h"
#include "core/schedule_test_events.h"
#include "core/scheduler_fakes.h"
#include "core/window_titles.h"
#include "core/test_support.h"

namespace tavrix {
namespace {

using namespace test;

class DueScanTest : public ::testing::Test, protected test::DueScanWorld {
protected:
    void SetUp() override {
        f.core.settings.DataFilePath = f.folder.dir();
        f.core.settings.DataFileName = "scan.edf";
    }
    int Add(const EventRecord& e) {
        test::Reshape(f.core, [&](EventList& t) { t.push_back(e); });
        return f.core.EventTable.gLastEvent();
    }
    void Scan() { CheckDueEvents(f.core, services); }
    // A case that goes over the same times again starts from events that
    // have not run; a stamp at or after a slot says it ran already.
    void ForgetStamps() {
        f.core.EventTable.EditShape([](EventList& t) {
            for (EventRecord& e : t) e[fldLastRunDate] = e[fldLastRunTime] = "";
        });
    }
    // One scan in each of the next n seconds.
    void ScanEachSecond(int n) {
        for (int i = 0; i < n; ++i) {
            clock.PassSeconds(1);
            Scan();
        }
    }
    std::vector<std::string> Runs() const {
        std::vector<std::string> out;
        for (const auto& r : dispatcher.runs) out.push_back(std::to_string(r.index) + " " + r.at + " " + r.trigger);
        return out;
    }
};

using Lines = std::vector<std::string>;

TEST_F(DueScanTest, EveryEventDueInTheSecondRunsInIndexOrderWithItsTrigger) {
    Add(Ev("Weekly", "0100000", kNoRepeat, "10:00:00"));
    EventRecord off = Ev("Weekly", "0100000", kNoRepeat, "10:00:00");
    off[fldEnable] = "Off";
    Add(off);
    Add(Ev("Month Day", "0000005", kNoRepeat, "10:00:00"));
    Add(Ev("One Date", "0000000", kNoRepeat, "09:00:00", "01-05-2026", Rep(2, 1, 1)));
    Add(Ev("Weekly", "0100000", kNoRepeat, "10:00:01"));
    Scan();
    EXPECT_EQ(Runs(), (Lines{"0 10:00:00 Weekly", "2 10:00:00 Month Day", "3 10:00:00 One Date - Repeat"}));
    for (const auto& r : dispatcher.runs) {
        EXPECT_EQ(r.runIndex, r.index);
        EXPECT_EQ(r.runTrigger, r.trigger);
        EXPECT_TRUE(r.busy) << "the scan holds mBusy through its runs";
    }
    EXPECT_FALSE(f.core.scheduler.mBusy);
    ScanEachSecond(1);
    EXPECT_EQ(dispatcher.runs.size(), 4u);
    EXPECT_EQ(dispatcher.runs.back().index, 4);
}

TEST_F(DueScanTest, OnlyOnInAnyLetterCaseEnables) {
    for (const char* value : {"on", "ON", "oN", "Off", "off", "", "ONE", " ON"}) {
        EventRecord e = Ev("Weekly", "0100000", kNoRepeat, "10:00:00");
        e[fldEnable] = value;
        Add(e);
    }
    Scan();
    EXPECT_EQ(dispatcher.Indices(), (std::vector<int>{0, 1, 2}));
}

TEST_F(DueScanTest, RunnerComparesNamesExactlyAndRecordsNoTrigger) {
    f.core.mode = WexloMode();
    f.core.scheduler.gRunTrigger = "earlier";
    Add(Ev("weekly", "0100000", kNoRepeat, "10:00:00"));
    Add(Ev("Weekly", "0100000", kNoRepeat, "10:00:00"));
    Scan();
    ASSERT_EQ(dispatcher.runs.size(), 1u);
    EXPECT_EQ(dispatcher.runs[0].index, 1);
    EXPECT_EQ(dispatcher.runs[0].trigger, "");
    EXPECT_EQ(f.core.scheduler.gRunTrigger, "earlier");
}

TEST_F(DueScanTest, LateScanRunsEachEventOnceForItsLatestSlotOldestFirst) {
    Add(Ev("Weekly", "0100000", kNoRepeat, "10:03:00"));
    Add(Ev("Weekly", "0100000", kNoRepeat, "10:01:00"));
    Add(Ev("Weekly", "0100000", kNoRepeat, "10:00:00"));
    Add(Ev("Weekly", "0100000", Rep(10, 0, 2), "09:59:00"));  // repeats at 10:01, 10:03, 10:05
    Scan();
    EXPECT_EQ(Runs(), (Lines{"2 10:00:00 Weekly"}));
    clock.PassSeconds(300);  // a long run held the scan off
    Scan();
    EXPECT_EQ(Runs(), (Lines{"2 10:00:00 Weekly", "1 10:05:00 Weekly", "0 10:05:00 Weekly",
                             "3 10:05:00 Weekly - Repeat"}));
}

// However the seconds since the last scan came about, an event repeating every
// minute runs once for them, and each other event due in them runs once too.
TEST_F(DueScanTest, CatchUpRunsAFrequentEventOnceWhateverTheGap) {
    struct Case {
        const char* why;
        int startHour, startMinute;
        std::function<void(test::SchedulerClock&)> move;
        Lines expected;
    };
    const Case cases[] = {
        {"a five-minute hold", 10, 0, [](test::SchedulerClock& c) { c.PassSeconds(300); },
         {"1 10:05:00 Monday 10:02", "0 10:05:00 Monday every minute - Repeat"}},
        {"the skipped hour of daylight saving time", 1, 59,
         [](test::SchedulerClock& c) { c.ChangeTo(2026, 1, 5, 3, 0, 0); },
         {"1 03:00:00 Monday 02:30", "0 03:00:00 Monday every minute - Repeat"}},
        {"a clock set three hours forward", 10, 0, [](test::SchedulerClock& c) { c.ChangeTo(2026, 1, 5, 13, 0, 0); },
         {"1 13:00:00 Monday 10:02", "0 13:00:00 Monday every minute - Repeat"}},
    };
    for (const Case& c : cases) {
        f.core.EventTable.Replace({});
        dispatcher.runs.clear();
        f.core.scheduler.due = DueScanMemory{};
        clock.Start(2026, 1, 5, c.startHour, c.startMinute, 0);
        EventRecord often = Ev("Weekly", "0100000", Rep(1440, 0, 1), "00:00:00");
        often[fldDescription] = "Monday every minute";
        EventRecord once = Ev("Weekly", "0100000", kNoRepeat, c.startHour == 1 ? "02:30:00" : "10:02:00");
        once[fldDescription] = c.startHour == 1 ? "Monday 02:30" : "Monday 10:02";
        Add(often);
        Add(once);
        Scan();
        dispatcher.runs.clear();
        c.move(clock);
        Scan();
        Lines got;
        for (const auto& r : dispatcher.runs)
            got.push_back(std::to_string(r.index) + " " + r.at + " " + f.core.EventTable[r.index][fldDescription] +
                          (r.trigger.find("Repeat") != std::string::npos ? " - Repeat" : ""));
        EXPECT_EQ(got, c.expected) << c.why;
    }
}

// A program that takes the scheduling over from another in the second that
// one ran a slot in (the main program loads at once after the runner it
// stopped) does not run that slot again; what fell due while it loaded is
// caught up, once each.
TEST_F(DueScanTest, ATakeOverGoesOnFromTheSecondAfterTheOtherSchedulersLast) {
    Add(Ev("Weekly", "0100000", kNoRepeat, "10:00:00"));  // the other program ran it
    Add(Ev("Weekly", "0100000", kNoRepeat, "10:00:01"));  // due while this one loaded
    Add(Ev("Weekly", "0100000", Rep(5, 0, 1), "09:58:00"));  // every minute: its 10:00 slot was the other's
    Add(Ev("Weekly", "0100000", kNoRepeat, "10:00:02"));
    TakeOverScanning(f.core);
    clock.Pass(400);
    Scan();
    EXPECT_EQ(Runs(), Lines{}) << "a slot of the second of the take-over ran again";
    clock.PassSeconds(2);
    Scan();
    EXPECT_EQ(Runs(), (Lines{"1 10:00:02 Weekly", "3 10:00:02 Weekly"}));
    ScanEachSecond(58);
    EXPECT_EQ(Runs(), (Lines{"1 10:00:02 Weekly", "3 10:00:02 Weekly", "2 10:01:00 Weekly - Repeat"}));
}

// The main program exits to the runner in the second it ran a slot in; its
// exit and the runner's start take two seconds. The runner goes on from the
// main program's last second: that slot does not run again, and those of the
// two seconds between run once each.
TEST_F(DueScanTest, TheRunnerGoesOnFromTheSecondTheMainProgramLeftAtItsExit) {
    Add(Ev("Weekly", "0100000", kNoRepeat, "10:00:00"));
    Add(Ev("Weekly", "0100000", kNoRepeat, "10:00:01"));
    Add(Ev("Weekly", "0100000", kNoRepeat, "10:00:02"));
    Add(Ev("Weekly", "0100000", kNoRepeat, "10:00:03"));
    Scan();
    ASSERT_EQ(Runs(), Lines{"0 10:00:00 Weekly"});
    LeaveScanRecord(f.core, kScanRecordName);
    ASSERT_TRUE(f.folder.Exists(kScanRecordName));

    // The runner: a scheduler of its own, which has scanned nothing yet.
    f.core.scheduler.due = DueScanMemory{};
    dispatcher.runs.clear();
    clock.PassSeconds(2);
    GoOnFromScanRecord(f.core, kScanRecordName);
    Scan();
    EXPECT_EQ(Runs(), (Lines{"1 10:00:02 Weekly", "2 10:00:02 Weekly"}));
    EXPECT_FALSE(f.folder.Exists(kScanRecordName)) << "a record is used once";
    ScanEachSecond(1);
    EXPECT_EQ(Runs(), (Lines{"1 10:00:02 Weekly", "2 10:00:02 Weekly", "3 10:00:03 Weekly"}));
}

// A stop accepted during one of a scan's runs ends the scan there. The record
// names what has run, so the other program runs exactly the rest: in the
// second of the stop, and when the scan was catching several seconds up.
TEST_F(DueScanTest, AStopBetweenTheRunsOfAScanLeavesTheOtherProgramExactlyTheRest) {
    const struct {
        const char* what;
        int scanLate;   // seconds the stopped scan catches up
        int stopAfter;  // runs made before the stop
        Lines rest;     // what the other program runs at its first scan, two seconds on
    } cases[] = {
        {"between two events of one second", 0, 1, {"1 10:00:02 Weekly", "2 10:00:02 Weekly", "3 10:00:02 Weekly"}},
        {"after the last of the second", 0, 2, {"2 10:00:02 Weekly", "3 10:00:02 Weekly"}},
        {"catching up, in its last second", 2, 3, {"3 10:00:04 Weekly", "4 10:00:04 Weekly"}},
        {"catching up, before its last second", 2, 2, {"2 10:00:04 Weekly", "3 10:00:04 Weekly", "4 10:00:04 Weekly"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        f.core.EventTable.Replace({});
        for (const char* at : {"10:00:00", "10:00:00", "10:00:02", "10:00:02", "10:00:03"})
            Add(Ev("Weekly", "0100000", kNoRepeat, at));
        f.core.scheduler.due = DueScanMemory{};
        f.core.gExiting = false;
        dispatcher.runs.clear();
        clock.Start(2026, 1, 5, 9, 59, 59);
        Scan();
        clock.PassSeconds(1 + c.scanLate);
        dispatcher.during = [&](Core& core, int) {
            if (int(dispatcher.runs.size()) == c.stopAfter) core.gExiting = true;
        };
        Scan();
        dispatcher.during = nullptr;
        ASSERT_EQ(int(dispatcher.runs.size()), c.stopAfter);
        std::vector<int> ran = dispatcher.Indices();
        LeaveScanRecord(f.core, kScanRecordName);

        // The other program, which has scanned nothing yet.
        f.core.scheduler.due = DueScanMemory{};
        f.core.gExiting = false;
        dispatcher.runs.clear();
        clock.PassSeconds(2);
        ASSERT_TRUE(GoOnFromScanRecord(f.core, kScanRecordName));
        // Leaving again before its first scan hands on the same.
        LeaveScanRecord(f.core, kScanRecordName);
        f.core.scheduler.due = DueScanMemory{};
        ASSERT_TRUE(GoOnFromScanRecord(f.core, kScanRecordName));
        Scan();
        EXPECT_EQ(Runs(), c.rest);
        ScanEachSecond(2);
        for (int index : dispatcher.Indices()) ran.push_back(index);
        std::sort(ran.begin(), ran.end());
        EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 3, 4})) << "each slot runs once, in one program or the other";
    }
}

// A record that cannot be the main program's last second at a hand-over now
// is dropped: the runner starts at its first second, as without one.
TEST_F(DueScanTest, ARecordTooOldFromTheFutureOrUnreadableIsDropped) {
    Add(Ev("Weekly", "0100000", kNoRepeat, "09:58:00"));  // would be caught up from an old record
    Add(Ev("Weekly", "0100000", kNoRepeat, "10:00:00"));
    const std::int64_t now = LocalSerial(f.clock.Now());
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"older than the catch-up", std::to_string(now - kCatchUpSeconds - 60) + "\r\n"},
        {"from the future", std::to_string(now + 5) + "\r\n"},
        {"not a number", "10:00:00\r\n"},
        {"empty", ""},
        {"too long", std::string(40, '9')},
        {"an event that is no place", std::to_string(now - 1) + "\r\nProbe\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        f.core.scheduler.due = DueScanMemory{};
        ForgetStamps();
        dispatcher.runs.clear();
        f.folder.Write(kScanRecordName, c.text);
        GoOnFromScanRecord(f.core, kScanRecordName);
        Scan();
        EXPECT_EQ(Runs(), Lines{"1 10:00:00 Weekly"});
        EXPECT_FALSE(f.folder.Exists(kScanRecordName));
    }
    // One that cannot be removed would be gone on from at every later start.
    f.core.scheduler.due = DueScanMemory{};
    ForgetStamps();
    dispatcher.runs.clear();
    f.folder.Write(kScanRecordName, std::to_string(now - 150) + "\r\n");
    f.fs.fail = [](const std::string& op, const std::string&) {
        return op == "Remove" ? MakeError(kErrPermissionDenied) : ErrorInfo{};
    };
    GoOnFromScanRecord(f.core, kScanRecordName);
    Scan();
    EXPECT_EQ(Runs(), Lines{"1 10:00:00 Weekly"}) << "a record that stays was used";
    f.fs.fail = nullptr;
    // The main program's own start drops one that no runner took.
    f.folder.Write(kScanRecordName, std::to_string(now) + "\r\n");
    DropScanRecord(f.core, kScanRecordName);
    EXPECT_FALSE(f.folder.Exists(kScanRecordName));
}

TEST_F(DueScanTest, SixMinuteGapLeavesTheOlderSlotsToTheMissedCheck) {
    Add(Ev("Weekly", "0100000", kNoRepeat, "10:00:30"));
    Add(Ev("Weekly", "0100000", kNoRepeat, "10:00:59"));
    Add(Ev("Weekly", "0100000", kNoRepeat, "10:01:00"));
    Add(Ev("Weekly", "0100000", kNoRepeat, "10:05:59"));
    Scan();
    clock.PassSeconds(360);
    Scan();
    EXPECT_EQ(dispatcher.Indices(), (std::vector<int>{2, 3}));
}

TEST_F(DueScanTest, CatchUpFindsTheSameRunsAsAScanEverySecond) {
    std::mt19937 random(20260105);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    for (int i = 0; i < 60; ++i) {
        char hms[16];
        std::snprintf(hms, sizeof hms, "10:%02d:%02d", pick(0, 4), pick(0, 59));
        const std::string repeat = pick(0, 2) == 0 ? std::string(kNoRepeat) : Rep(pick(1, 20), 0, pick(1, 2));
        switch (pick(0, 3)) {
            case 0:
                Add(Ev("Weekly", pick(0, 1) ? "0100000" : "0111110", repeat, hms));
                break;
            case 1:
                Add(Ev("Month Day", "0000005", repeat, hms));
                break;
            case 2:
                Add(Ev("Month Week", "0100000", repeat, hms));
                break;
            default:
                Add(Ev("One Date", "0000000", kNoRepeat, hms, "01-05-2026", repeat));
                break;
        }
    }
    Scan();
    ScanEachSecond(300);
    const Lines everySecond = [&] {
        Lines out;
        for (const auto& r : dispatcher.runs) out.push_back(std::to_string(r.index) + " " + r.trigger);
        return out;
    }();
    ASSERT_GT(everySecond.size(), 60u);
    // Scanned second by second each run happens in its own second; caught up,
    // each event runs once, where its last run fell in that order.
    Lines lastOfEach;
    for (std::size_t k = 0; k < everySecond.size(); ++k) {
        const std::string index = everySecond[k].substr(0, everySecond[k].find(' ') + 1);
        bool later = false;
        for (std::size_t m = k + 1; m < everySecond.size() && !later; ++m) later = everySecond[m].rfind(index, 0) == 0;
        if (!later) lastOfEach.push_back(everySecond[k]);
    }

    dispatcher.runs.clear();
    f.core.scheduler.due = DueScanMemory{};
    ForgetStamps();
    clock.Start(2026, 1, 5, 10, 0, 0);
    Scan();
    clock.PassSeconds(300);
    Scan();
    Lines caughtUp;
    for (const auto& r : dispatcher.runs) caughtUp.push_back(std::to_string(r.index) + " " + r.trigger);
    EXPECT_EQ(caughtUp, lastOfEach);
}

TEST_F(DueScanTest, StartOfDaylightSavingTimeRunsTheSkippedHourAtTheChange) {
    clock.Start(2026, 3, 8, 1, 59, 59);  // a Sunday
    Add(Ev("Weekly", "1000000", kNoRepeat, "03:00:00"));
    Add(Ev("Weekly", "1000000", kNoRepeat, "02:30:00"));
    Add(Ev("Weekly", "1000000", kNoRepeat, "01:30:00"));
    Scan();
    clock.ChangeTo(2026, 3, 8, 3, 0, 0);
    Scan();
    EXPECT_EQ(Runs(), (Lines{"1 03:00:00 Weekly", "0 03:00:00 Weekly"}));
}

TEST_F(DueScanTest, EndOfDaylightSavingTimeDoesNotRunTheRepeatedHourTwice) {
    clock.Start(2026, 11, 1, 2, 29, 58);  // a Sunday
    Add(Ev("Weekly", "1000000", kNoRepeat, "02:30:00"));
    Add(Ev("Weekly", "1000000", kNoRepeat, "03:00:00"));
    Scan();
    ScanEachSecond(4);
    clock.PassSeconds(1797);  // 02:59:59
    Scan();
    clock.ChangeTo(2026, 11, 1, 2, 0, 0);
    Scan();
    clock.PassSeconds(1797);  // 02:29:57 again
    ScanEachSecond(5);
    clock.PassSeconds(1795);  // 02:59:57 again
    ScanEachSecond(3);
    EXPECT_EQ(Runs(), (Lines{"0 02:30:00 Weekly", "1 03:00:00 Weekly"}));
}

TEST_F(DueScanTest, ClockSetBackALittleSkipsSlotsAlreadyScannedButFarBackScansAgain) {
    Add(Ev("Weekly", "0100000", kNoRepeat, "10:00:02"));
    Scan();
    ScanEachSecond(3);
    clock.ChangeTo(2026, 1, 5, 9, 59, 58);
    Scan();
    ScanEachSecond(6);
    EXPECT_EQ(dispatcher.runs.size(), 1u);

    clock.ChangeTo(2026, 1, 5, 4, 0, 0);  // the clock was six hours fast
    Scan();
    clock.PassSeconds(6 * 3600 - 2);
    Scan();
    ScanEachSecond(4);
    EXPECT_EQ(Runs(), (Lines{"0 10:00:02 Weekly", "0 10:00:02 Weekly"}));
}

// Set back an hour, the scan goes on from the new time: a slot repeating every
// minute runs at each of its slots as the clock comes to them again, and a
// slot at an event's own time that ran before the change does not run again,
// also in a program started over the change (its stamp says so). Set back
// further, the clock was wrong before: the slot runs.
TEST_F(DueScanTest, AClockSetBackRunsTheSlotsFromTheNewTimeAndAFixedSlotOnce) {
    clock.Start(2026, 1, 5, 10, 29, 58);
    EventRecord fixed = Ev("Weekly", "0100000", kNoRepeat, "10:30:00");
    fixed[fldDescription] = "Fixed";
    EventRecord often = Ev("Weekly", "0100000", Rep(300, 0, 1), "09:00:00");
    often[fldDescription] = "Every minute";
    Add(fixed);
    Add(often);
    const auto names = [&] {
        Lines out;
        for (const auto& r : dispatcher.runs) out.push_back(r.at + " " + f.core.EventTable[r.index][fldDescription]);
        dispatcher.runs.clear();
        return out;
    };
    Scan();
    ScanEachSecond(67);  // to 10:31:05
    ASSERT_EQ(names(), (Lines{"10:30:00 Fixed", "10:30:00 Every minute", "10:31:00 Every minute"}));

    clock.ChangeTo(2026, 1, 5, 9, 31, 5);
    Scan();
    ScanEachSecond(120);
    EXPECT_EQ(names(), (Lines{"09:32:00 Every minute", "09:33:00 Every minute"})) << "silent after the change";

    for (bool restarted : {false, true}) {
        SCOPED_TRACE(restarted ? "a program started over the change" : "the same program");
        clock.ChangeTo(2026, 1, 5, 9, 33, 5);
        Scan();
        if (restarted) f.core.scheduler.due = DueScanMemory{};
        clock.ChangeTo(2026, 1, 5, 10, 29, 57);  // as an hour on, with the catch-up behind
        Scan();
        dispatcher.runs.clear();
        ScanEachSecond(5);
        EXPECT_EQ(names(), (Lines{"10:30:00 Every minute"})) << "the fixed slot ran a second time";
    }

    clock.ChangeTo(2026, 1, 5, 6, 30, 0);  // four hours: the times before were wrong
    Scan();
    clock.ChangeTo(2026, 1, 5, 10, 29, 59);
    Scan();
    dispatcher.runs.clear();
    ScanEachSecond(2);
    EXPECT_EQ(names(), (Lines{"10:30:00 Fixed", "10:30:00 Every minute"}));
}

// 420 events due at 09:00:00 run one after another for almost six minutes;
// the next scan goes on from the second after the burst's, so the events
// due meanwhile run after it, however long it took.
TEST_F(DueScanTest, ALongBurstGoesOnFromTheSecondItSettled) {
    clock.Start(2026, 1, 5, 8, 59, 59);
    for (int i = 0; i < 420; ++i) Add(Ev("Weekly", "0100000", kNoRepeat, "09:00:00"));
    for (int s = 5; s <= 40; s += 5) Add(Ev("Weekly", "0100000", kNoRepeat, ("09:00:" + TwoDigitText(s)).c_str()));
    Scan();
    dispatcher.during = [&](Core&, int) { clock.Pass(820); };
    ScanEachSecond(1);
    ASSERT_EQ(dispatcher.runs.size(), 420u);
    ScanEachSecond(1);
    ASSERT_EQ(dispatcher.runs.size(), 428u) << f.folder.Read("marlek.log");
    EXPECT_EQ(f.folder.Read("marlek.log").find("given up"), std::string::npos) << f.folder.Read("marlek.log");
}

// Every slot that does not run is named in the log, with why.
TEST_F(DueScanTest, ASlotGivenUpForAnyReasonIsLoggedByName) {
    const auto log = [&] { return f.folder.Exists("marlek.log") ? f.folder.Read("marlek.log") : std::string(); };
    EventRecord held = Ev("Weekly", "0100000", kNoRepeat, "10:00:30");
    held[fldDescription] = "Held";
    EventRecord often = Ev("Weekly", "0100000", Rep(100, 0, 1), "10:00:00");
    often[fldDescription] = "Often";
    EventRecord changed = Ev("Weekly", "0100000", kNoRepeat, "10:06:30");
    changed[fldDescription] = "Changed";
    EventRecord gone = Ev("Weekly", "0100000", kNoRepeat, "10:06:30");
    gone[fldDescription] = "Gone";
    Add(held);
    Add(often);
    Add(changed);
    Add(gone);
    Scan();
    ASSERT_EQ(dispatcher.Indices(), std::vector<int>{1});
    dispatcher.runs.clear();
    clock.PassSeconds(400);  // to 10:06:40: the scan was held past its reach
    dispatcher.during = [&](Core& core, int index) {
        if (index != 1) return;
        core.EventTable.Edit(2)[fldEnable] = "off";
        test::Reshape(core, [&](EventList& t) { t.resize(3); });
    };
    Scan();
    EXPECT_EQ(dispatcher.Indices(), std::vector<int>{1});
    const std::string text = log();
    for (const char* line : {
             "Slot given up: Held at 1/5/2026 10:00:30 (the scan was held longer than it reaches back)",
             "Slot given up: Often at 1/5/2026 10:01:00 (the scan was held longer than it reaches back)",
             "Slot given up: Often at 1/5/2026 10:02:00 and 3 more to 1/5/2026 10:05:00 (a later slot of it runs in "
             "their place)",
             "Slot given up: Changed at 1/5/2026 10:06:30 (the event was changed before its turn came)",
             "Slot given up: Gone at 1/5/2026 10:06:30 (the event is no longer in the table)",
         })
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
}

TEST_F(DueScanTest, ForwardClockChangeBeyondThreeHoursCatchesUpOnlyFiveMinutes) {
    Add(Ev("Weekly", "0100000", kNoRepeat, "11:00:00"));
    Add(Ev("Weekly", "0100000", kNoRepeat, "13:56:00"));
    Add(Ev("Weekly", "0100000", kNoRepeat, "16:26:00"));
    Scan();
    clock.ChangeTo(2026, 1, 5, 12, 0, 0);  // two hours: all of it is scanned
    Scan();
    EXPECT_EQ(dispatcher.Indices(), (std::vector<int>{0}));
    clock.ChangeTo(2026, 1, 5, 16, 30, 0);  // four and a half: the slot at 13:56 is not looked at
    Scan();
    EXPECT_EQ(dispatcher.Indices(), (std::vector<int>{0, 2}));
}

TEST_F(DueScanTest, MinuteRepeatsStopAtMidnight) {
    clock.Start(2026, 1, 5, 23, 54, 59);
    Add(Ev("Weekly", "1111111", Rep(5, 0, 2), "23:55:00"));
    Scan();
    ScanEachSecond(12 * 60);
    EXPECT_EQ(Runs(), (Lines{"0 23:55:00 Weekly", "0 23:57:00 Weekly - Repeat", "0 23:59:00 Weekly - Repeat"}));
}

TEST_F(DueScanTest, CatchUpAcrossMidnightUsesEachSlotsOwnDay) {
    clock.Start(2026, 1, 4, 23, 58, 0);                   // Sunday night
    Add(Ev("Weekly", "1000000", kNoRepeat, "23:59:00"));  // Sundays
    Add(Ev("Weekly", "0100000", kNoRepeat, "00:01:00"));  // Mondays
    Add(Ev("Weekly", "0100000", kNoRepeat, "23:59:30"));  // Mondays: not Sunday night
    Scan();
    clock.PassSeconds(240);
    Scan();
    EXPECT_EQ(dispatcher.Indices(), (std::vector<int>{0, 1}));
}

TEST_F(DueScanTest, ATableChangedDuringARunIsReadAgainBeforeTheNextRun) {
    Add(Ev("Weekly", "0100000", kNoRepeat, "10:00:00"));
    Add(Ev("Weekly", "0100000", kNoRepeat, "10:00:00"));
    Add(Ev("Weekly", "0100000", kNoRepeat, "10:00:00"));
    dispatcher.during = [](Core& core, int index) {
        if (index != 0) return;
        core.EventTable.Edit(1)[fldEnable] = "off";  // a reload brought the other program's edits
        test::Reshape(core, [&](EventList& t) { t.resize(2); });
    };
    Scan();
    EXPECT_EQ(dispatcher.Indices(), (std::vector<int>{0}));
}

TEST_F(DueScanTest, ARunThatFailsDoesNotStopTheOthers) {
    Add(Ev("Weekly", "0100000", kNoRepeat, "10:00:00"));
    Add(Ev("Weekly", "0100000", kNoRepeat, "10:00:00"));
    dispatcher.during = [](Core&, int index) {
        if (index == 0) throw std::runtime_error("run failed");
    };
    Scan();
    EXPECT_EQ(dispatcher.Indices(), (std::vector<int>{0, 1}));
    EXPECT_FALSE(f.core.scheduler.mBusy);
}

TEST_F(DueScanTest, YieldsBetweenRunsByYieldToOthersAndOnceAtTheEnd) {
    for (int i = 0; i < 3; ++i) Add(Ev("Weekly", "0100000", kNoRepeat, "10:00:00"));
    struct Case {
        int yield;
        bool queuePending;
        int pumps;
    };
    for (const Case c : {Case{0, false, 1}, Case{1, false, 3}, Case{2, false, 1}, Case{2, true, 3}}) {
        f.core.settings.YieldToOthers = c.yield;
        f.core.scheduler.gQueuePending = c.queuePending;
        f.core.scheduler.due = DueScanMemory{};
        ForgetStamps();
        pump.pumps = 0;
        Scan();
        EXPECT_EQ(pump.pumps, c.pumps) << "YieldToOthers " << c.yield;
    }
}

TEST_F(DueScanTest, OnWindowRunsWhileTheWindowIsThereOncePerInterval) {
    Add(Watch("On Window", "Untitled - Notepad", "300"));
    Scan();
    EXPECT_TRUE(dispatcher.runs.empty());
    windows.titles.insert("Untitled - Notepad");
    ScanEachSecond(1);
    ScanEachSecond(30);
    ScanEachSecond(1);
    EXPECT_EQ(Runs(), (Lines{"0 10:00:01 On Window", "0 10:00:32 On Window"}));
    EXPECT_EQ(windows.asked.front(), "= Untitled - Notepad");
}

// Stamps written with the marker first, or in a form that reads as no time,
// still hold a 30-minute interval.
TEST_F(DueScanTest, OnWindowKeepsItsIntervalWhateverTheTimeLayout) {
    for (const bool unreadable : {false, true}) {
        test::MarkerFirstFormat format;
        format.unreadable = unreadable;
        f.core.svc.format = &format;
        f.core.EventTable.Replace({});
        dispatcher.runs.clear();
        f.core.scheduler.due = DueScanMemory{};
        clock.Start(2026, 1, 5, 10, 0, 0);
        windows.titles = {"Report - Notepad"};
        Add(Watch("On Window", "Report - Notepad", "301"));
        Scan();
        ScanEachSecond(5);
        EXPECT_EQ(dispatcher.Indices(), std::vector<int>{0}) << (unreadable ? "unreadable" : "marker first");
        f.core.svc.format = &f.format;
    }
}

TEST_F(DueScanTest, OnWindowTargetsMatchExactlyPartlyOrNotAtAll) {
    windows.titles.insert("Report - Notepad");
    Add(Watch("On Window", "Report*", "300"));
    Add(Watch("On Window", "report - notepad", "300"));
    Add(Watch("On Window", "*", "300"));
    Scan();
    EXPECT_EQ(dispatcher.Indices(), (std::vector<int>{0}));
    EXPECT_EQ(windows.asked, (std::vector<std::string>{"~ Report", "= report - notepad"}));
}

// The reference: every question walks the windows again.
class WalkEachTime : public WindowProbe {
public:
    explicit WalkEachTime(test::FakeTitleSource& source) : source_(source) {}
    bool TitleExists(std::string_view title) override {
        TitleSnapshotProbe fresh(source_);
        return fresh.TitleExists(title);
    }
    bool TitleContains(std::string_view text) override {
        TitleSnapshotProbe fresh(source_);
        return fresh.TitleContains(text);
    }

private:
    test::FakeTitleSource& source_;
};

TEST_F(DueScanTest, OneWalkOverTheWindowsPerScanGivesTheHitsOfAWalkPerQuestion) {
    const std::vector<std::string> targets = {"Report - Notepad", "report - NOTEPAD", "Report*", "report*",
                                              "Notepad*",         "Untitled",         "*",       "Calc*"};
    for (int i = 0; i < 120; ++i) Add(Watch("On Window", targets[std::size_t(i) % targets.size()], "301"));
    const EventList table = f.core.EventTable;
    const std::vector<std::vector<std::string>> screens = {
        {"Report - Notepad", "Program Manager"}, {}, {"Calculator", "", "Untitled - Notepad"}};

    std::vector<std::vector<int>> expected;
    {
        test::FakeTitleSource source;
        WalkEachTime eachTime(source);
        DueScanServices reference{dispatcher, eachTime, files};
        for (const auto& screen : screens) {
            source.titles = screen;
            dispatcher.runs.clear();
            CheckDueEvents(f.core, reference);
            expected.push_back(dispatcher.Indices());
            clock.PassSeconds(400);
        }
        EXPECT_GT(source.walks, 100) << "the reference walks for every question";
    }
    ASSERT_FALSE(expected.front().empty());

    f.core.EventTable.Replace(table);
    f.core.scheduler = SchedulerState{};
    clock.Start(2026, 1, 5, 10, 0, 0);
    test::FakeTitleSource source;
    TitleSnapshotProbe snapshot(source);
    DueScanServices once{dispatcher, snapshot, files};
    for (std::size_t k = 0; k < screens.size(); ++k) {
        SCOPED_TRACE("screen " + std::to_string(k));
        source.titles = screens[k];
        dispatcher.runs.clear();
        CheckDueEvents(f.core, once);
        EXPECT_EQ(dispatcher.Indices(), expected[k]);
        EXPECT_EQ(source.walks, int(k) + 1) << "one walk per scan";
        clock.PassSeconds(400);
    }
    EXPECT_EQ(snapshot.walks(), screens.size());
    EXPECT_TRUE(source.askedNow.empty());
}

TEST_F(DueScanTest, ScanWithoutWindowEventsWalksNoWindows) {
    Add(Ev("Weekly", "1111111", kNoRepeat, "10:00:01"));
    Add(Watch("On Window", "Report - Notepad", "301"));
    f.core.EventTable.Edit(1)[fldEnable] = "off";
    test::FakeTitleSource source;
    TitleSnapshotProbe snapshot(source);
    DueScanServices once{dispatcher, snapshot, files};
    CheckDueEvents(f.core, once);
    clock.PassSeconds(1);
    CheckDueEvents(f.core, once);
    EXPECT_EQ(source.walks, 0);
    EXPECT_EQ(dispatcher.Indices(), std::vector<int>{0});
}

// One program's scheduler for the comparison below: the scan as it runs, or
// one told before every scan that the table changed, so that it applies
// every event's rule afresh each time.
struct ComparedScheduler {
    explicit ComparedScheduler(const ProgramMode& mode, bool everyEvent) : f(mode), everyEvent(everyEvent) {
        f.core.settings.DataFilePath = f.folder.dir();
        f.core.settings.DataFileName = "scan.edf";
        f.core.settings.YieldToOthers = 0;
    }
    void Scan() {
        if (everyEvent) f.core.scheduler.due.plan.made = false;
        ++scans;
        CheckDueEvents(f.core, services);
    }
    test::CoreFixture f;
    bool everyEvent;
    test::SchedulerClock clock{f.clock};
    test::RecordingDispatcher dispatcher;
    test::FakeWindows windows;
    test::FakeFiles files;
    DueScanServices services{dispatcher, windows, files};
    int scans = 0;
};

// Every schedule type with repeats in each unit, the month's last days, the
// week of the month, a date long past, disabled events, names in other
// letter cases, fields that describe no schedule, and both watches. Saturday
// 2026-01-31 is the fifth Saturday of its month; the next day is Sunday.
EventList VariedEvents() {
    EventList events = {
        Ev("Weekly", "1111111", Rep(1440, 0, 1), "00:00:00"),  // every minute
        Ev("Weekly", "1111111", Rep(5, 0, 1), "23:58:20"),     // repeats cut at midnight
        Ev("Weekly", "0000001", kNoRepeat, "23:59:45"),        // Saturdays
        Ev("Weekly", "1000000", Rep(5, 1, 1), "00:00:10"),     // Sundays, every hour
        Ev("Weekly", "0000000", Rep(20, 0, 1), "23:58:00"),    // no day
        Ev("Month Day", "0000032", Rep(3, 0, 1), "23:57:50"),  // the last day
        Ev("Month Day", "0000001", Rep(30, 0, 1), "00:01:00"),
        Ev("Month Day", "0000030", Rep(5, 2, 1), "23:58:00"),  // day repeats: the 31st
        Ev("Month Day", "0000024", Rep(3, 3, 1), "23:57:30"),  // week repeats: the 31st
        Ev("Month Day", "0000031", Rep(3, 4, 1), "23:59:00"),  // its month repeats never run
        Ev("Month Week", "0000005", Rep(2, 0, 1), "23:58:40"),  // the fifth Saturday
        Ev("Month Week", "1000000", Rep(10, 0, 2), "00:02:00"),
        Ev("Month Week", "0010000", kNoRepeat, "00:00:00"),  // the first Tuesday: not in these days
        Ev("One Date", "0000000", kNoRepeat, "23:59:10", "01-31-2026", Rep(3, 0, 1)),
        Ev("One Date", "0000000", kNoRepeat, "00:00:00", "02-01-2026", Rep(100, 0, 3)),
        Ev("One Date", "0000000", kNoRepeat, "23:58:50", "12-31-2025", Rep(12, 4, 1)),
        Ev("One Date", "0000000", kNoRepeat, "00:00:50", "01-24-2026", Rep(10, 2, 1)),
        Ev("One Date", "0000000", kNoRepeat, "00:03:00", "01-25-2026", Rep(2, 3, 1)),
        Ev("One Date", "0000000", kNoRepeat, "00:00:00", "01-01-2020", kNoRepeat),  // long past
        Ev("One Date", "0000000", kNoRepeat, "02:30:00", "02-01-2026", Rep(3, 1, 1)),
        Ev("Weekly", "1111111", Rep(1440, 0, 1), "00:00:05"),
        Ev("weekly", "1111111", Rep(1440, 0, 2), "00:00:15"),                         // the runner: no schedule
        Ev("ONE DATE", "0000000", kNoRepeat, "00:00:25", "02-01-2026", Rep(200, 0, 1)),  // nor this
        Ev("Month Day", "0000001", kNoRepeat, "99:00:00"),                            // no run time
        Ev("Daily", "1111111", kNoRepeat, "00:00:00"),
        Watch("On Window", "Report - Notepad", "050"),
        Watch("On Window", "Calc*", "010"),
        Watch("File Change", "C:\\data\\report.txt|1/31/2026 9:00:00 PM|100", "000"),
    };
    events[20][fldEnable] = "off";
    events[0][fldEnable] = "oN";
    events[6][fldDateExclusions] = "02-01-2026+";  // the dispatcher's to refuse, not the scan's
    return events;
}

// The scan looks at an event only from the second it may next be due. Beside
// a scan that applies every rule every time, it starts the same runs, in the
// same order, in every second: across midnight and a month's end, clock
// changes forward and back, a late scan, edits of the table, and watched
// windows and files that change.
TEST(PlannedDueScan, StartsTheSameRunsAsAScanOfEveryEventInEverySecond) {
    for (const ProgramMode& mode : {MarlekMode(), WexloMode()}) {
        SCOPED_TRACE(mode.isRunner ? "runner" : "main program");
        ComparedScheduler planned(mode, false), full(mode, true);
        ComparedScheduler* const both[] = {&planned, &full};
        const auto forBoth = [&](const std::function<void(ComparedScheduler&)>& step) {
            for (ComparedScheduler* s : both) step(*s);
        };
        forBoth([](ComparedScheduler& s) {
            s.f.core.EventTable.Replace(VariedEvents());
            s.files.files["C:\\data\\report.txt"] = WatchedFileState{"1/31/2026 9:00:00 PM", 100};
            s.clock.Start(2026, 1, 31, 23, 57, 0);
        });
        // The second, on both clocks; and what it changes before its scan.
        std::map<int, std::function<void(ComparedScheduler&)>> changes = {
            {40, [](ComparedScheduler& s) { s.windows.titles.insert("Report - Notepad"); }},
            {95, [](ComparedScheduler& s) { s.windows.titles.clear(); }},
            {130, [](ComparedScheduler& s) { s.files.files["C:\\data\\report.txt"].size = 140; }},
            {200, [](ComparedScheduler& s) { s.windows.titles.insert("Calculator"); }},
            // The day code of the event with none, and its run time a few seconds on.
            {320,
             [](ComparedScheduler& s) {
                 EventRecord& e = *s.f.core.EventTable.Edit(4);
                 e[fldDaySpec] = "1111111" + Rep(10, 0, 1);
                 e[fldHour] = "00";
                 e[fldMinute] = "02";
                 e[fldSecond] = "23";
             }},
            {330,
             [](ComparedScheduler& s) {
                 s.f.core.EventTable.Edit(20)[fldEnable] = "ON";
                 s.f.core.EventTable.Edit(0)[fldEnable] = "off";
             }},
            // Removed and added: the events after it move up one place.
            {345,
             [](ComparedScheduler& s) {
                 s.f.core.EventTable.EditShape([&](EventList& t) { t.erase(t.begin() + 1); });
                 s.f.core.EventTable.EditShape([&](EventList& t) { t.push_back(Ev("Weekly", "1111111", Rep(1440, 0, 1), "00:00:45")); });
             }},
            // The last event pasted over the first.
            {350,
             [](ComparedScheduler& s) {
                 const auto first = s.f.core.EventTable.Edit(0);
                 *first = s.f.core.EventTable[s.f.core.EventTable.size() - 1];
                 first->id = NewEventId();
             }},
        };
        int second = 0;
        const auto scanEachSecond = [&](int count) {
            for (int k = 0; k < count; ++k, ++second) {
                forBoth([&](ComparedScheduler& s) {
                    s.clock.PassSeconds(1);
                    if (changes.count(second)) changes[second](s);
                    s.Scan();
                });
                ASSERT_EQ(planned.dispatcher.runs, full.dispatcher.runs)
                    << "second " << second << ", " << planned.clock.Hms() << " (" << planned.dispatcher.runs.size()
                    << " runs against " << full.dispatcher.runs.size() << ")";
            }
        };
        const auto changeClock = [&](int month, int day, int h, int mi) {
            forBoth([&](ComparedScheduler& s) { s.clock.ChangeTo(2026, month, day, h, mi, 0); });
        };
        scanEachSecond(420);        // midnight, the month's end, the edits
        changeClock(2, 1, 2, 29);   // forward two hours and more: the skipped time is caught up
        scanEachSecond(120);
        changeClock(2, 1, 2, 20);   // back a little: slots already looked at do not run again
        scanEachSecond(720);
        changeClock(1, 31, 23, 0);  // back a long way: the slots are looked at again
        scanEachSecond(200);
        forBoth([](ComparedScheduler& s) {
            s.clock.PassSeconds(200);  // a long run held the scan
            s.Scan();
        });
        EXPECT_EQ(planned.dispatcher.runs, full.dispatcher.runs) << "after the late scan";
        scanEachSecond(100);

        EXPECT_GT(planned.dispatcher.runs.size(), 100u);
        for (const char* trigger : {"Weekly - Repeat", "Month Day", "Month Week - Repeat", "One Date - Repeat"}) {
            if (mode.isRunner) break;
            EXPECT_TRUE(std::any_of(planned.dispatcher.runs.begin(), planned.dispatcher.runs.end(),
                                    [&](const test::RunRecord& r) { return r.trigger == trigger; }))
                << "no run of " << trigger;
        }
        EXPECT_EQ(full.f.core.scheduler.due.plan.fullLooks, std::uint64_t(full.scans));
        EXPECT_LT(planned.f.core.scheduler.due.plan.fullLooks, std::uint64_t(planned.scans / 10))
            << "the scan looked at every event most seconds";
    }
}

TEST(TitleSnapshotProbe, AnswersFromOneWalkUntilTheNextScan) {
    test::FakeTitleSource source;
    const std::string longTitle = "Long " + std::string(150, 'x') + " Tail";
    source.titles = {"Report - Notepad", "", longTitle, std::string(1200, 'y')};
    TitleSnapshotProbe probe(source);
    probe.NewScan();
    struct Question {
        bool exact;
        std::string text;
        bool hit;
    } questions[] = {
        {true, "report - notepad", true},  // the exact lookup ignores case
        {true, "Report - Note", false},
        {true, longTitle, true},  // whole titles, however long the search for a part reads
        {true, "", true},          // a window without a title
        {false, "Report", true},
        {false, "report", false},  // the part search keeps case
        {false, "Tail", false},    // past the 127 characters the part search reads
        {false, "Long x", true},
        {false, "", true},  // the first window with a title
    };
    for (const Question& q : questions)
        EXPECT_EQ(q.exact ? probe.TitleExists(q.text) : probe.TitleContains(q.text), q.hit)
            << (q.exact ? "= " : "~ ") << q.text;
    EXPECT_EQ(source.walks, 1);
    EXPECT_TRUE(source.askedNow.empty());

    // Too long to fold: asked of the windows at once, and a title the walk
    // could not read whole is never taken for it.
    EXPECT_TRUE(probe.TitleExists(std::string(1200, 'Y')));
    EXPECT_EQ(source.askedNow, std::vector<std::string>{std::string(1200, 'Y')});

    source.titles = {"Calculator"};
    EXPECT_TRUE(probe.TitleContains("Report")) << "the same scan: the same windows";
    probe.NewScan();
    EXPECT_FALSE(probe.TitleContains("Report"));
    EXPECT_TRUE(probe.TitleExists("CALCULATOR"));
    EXPECT_EQ(source.walks, 2);
}

class FileChangeTest : public DueScanTest {
protected:
    const std::string path = "C:\\data\\report.txt";
    std::string Target(const char* time, const char* size) const { return path + "|" + time + "|" + size; }
};

// The new state is on the record at once, before the run decision; the data
// file is not written for it.
TEST_F(FileChangeTest, AChangeIsStoredAndRecordedAndRunsWhenTheIntervalAllows) {
    const auto recorded = [&] { return f.folder.Exists("scan.edf.runs") ? f.folder.Read("scan.edf.runs") : ""; };
    files.files[path] = {"1/5/2026 9:00:00 AM", 100};
    Add(Watch("File Change", Target("1/5/2026 9:00:00 AM", "100"), "051"));
    Scan();
    EXPECT_TRUE(dispatcher.runs.empty());
    EXPECT_EQ(recorded(), "");

    files.files[path].size = 120;
    ScanEachSecond(1);
    EXPECT_EQ(Runs(), (Lines{"0 10:00:01 File Change"}));
    EXPECT_EQ(f.core.EventTable[0][fldWatchTarget], Target("1/5/2026 9:00:00 AM", "120"));
    EXPECT_NE(recorded().find(Target("1/5/2026 9:00:00 AM", "120")), std::string::npos) << recorded();

    // Touched again within the five minutes: recorded, not run.
    clock.PassSeconds(60);
    files.files[path].timeText = "1/5/2026 10:01:00 AM";
    Scan();
    EXPECT_EQ(dispatcher.runs.size(), 1u);
    EXPECT_EQ(f.core.EventTable[0][fldWatchTarget], Target("1/5/2026 10:01:00 AM", "120"));
    EXPECT_NE(recorded().find(Target("1/5/2026 10:01:00 AM", "120")), std::string::npos) << recorded();
    EXPECT_FALSE(f.folder.Exists("scan.edf")) << "a change wrote the whole data file";
    ScanEachSecond(300);
    EXPECT_EQ(dispatcher.runs.size(), 1u) << "a refused change does not run later";
}

TEST_F(FileChangeTest, TargetsWithoutAFileStateOrAReadableFileAreNoHit) {
    const std::string stored = Target("1/5/2026 9:00:00 AM", "100");
    files.files[path] = {"1/5/2026 9:30:00 AM", 100};
    Add(Watch("File Change", path + "|1/5/2026 9:00:00 AM", "300"));  // no second "|"
    Add(Watch("File Change", "|1/5/2026 9:00:00 AM|100", "300"));
    Add(Watch("File Change", "C:\\data\\gone.txt|1/5/2026 9:00:00 AM|100", "300"));
    Scan();
    EXPECT_EQ(files.reads, 0);
    files.unreadable.insert(path);
    Add(Watch("File Change", stored, "300"));
    ScanEachSecond(1);
    EXPECT_EQ(files.reads, 1);
    EXPECT_TRUE(dispatcher.runs.empty());
    EXPECT_EQ(f.core.EventTable[3][fldWatchTarget], stored);
}

TEST_F(DueScanTest, LoggingDispatcherLogsTheRunAtTheEventsLevelAndStampsIt) {
    f.core.settings.KeepLog = -1;
    EventRecord logged = Ev("Weekly", "0100000", kNoRepeat, "10:00:00");
    logged[fldDescription] = "Nightly copy";
    EventRecord quiet = logged;
    quiet[fldDescription] = "Quiet one";
    quiet[fldLogFlags] = "00000000";
    EventRecord unnamed = logged;
    unnamed[fldDescription] = "";
    Add(logged);
    Add(quiet);
    Add(unnamed);
    LoggingDispatcher logger;
    DueScanServices real{logger, windows, files};
    CheckDueEvents(f.core, real);
    const std::string log = f.folder.Read("marlek.log");
    EXPECT_NE(log.find(" - Due: Nightly copy [trigger Weekly]\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" - Due: Event #2 [trigger Weekly]\r\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("Quiet one"), std::string::npos);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(f.core.EventTable[i][fldLastRunDate], "01-05-2026");
        EXPECT_EQ(f.core.EventTable[i][fldLastRunTime], "10:00:00 AM");
    }
}

}  // namespace
}  // namespace tavrix
