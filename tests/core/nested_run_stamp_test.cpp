// A run that pumps (a multi-event's wait) lets other runs start inside it: the
// timer's scan runs an event that comes due, the missed-event check reruns
// one, and a save comes in. Every stamp goes to its own event, on the record
// with its own slot, and the save writes the table with all of them.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/calendar.h"
#include "core/data_file.h"
#include "core/data_file_io.h"
#include "core/due_scan.h"
#include "core/event_fields.h"
#include "core/event_table.h"
#include "core/missed_events.h"
#include "core/run_dispatcher.h"
#include "core/run_stamp_record.h"
#include "core/scan_handover_record.h"
#include "core/scheduler_fakes.h"
#include "core/test_support.h"
#include "core/wait_seconds.h"

namespace tavrix {
namespace {

// Runs nothing; a multi-event waits a second, which pumps.
class WaitingEngine : public EventEngine {
public:
    void DoEvent(Core&) override {}
    void DoMacro(Core& core) override { WaitSeconds(core, *core.svc.pump, 1); }
};

// An event of the kind, weekly on Tuesdays at the time.
EventRecord TuesdayEvent(const std::string& type, const std::string& name, int h, int m, int s) {
    EventRecord e = test::SlotEvent(LocalSerial(LocalDateTime{2026, 12, 15, h, m, s, 0, 0}));
    e[fldType] = type;
    e[fldDescription] = name;
    return e;
}

// The stamps of the record as "place slot", the slot "-" for none.
std::vector<std::string> RunLines(const std::string& bytes) {
    std::vector<std::string> out;
    for (const StampLine& line : ParseStampRecord(bytes))
        if (line.kind == StampLine::Kind::Run)
            out.push_back(std::to_string(line.place) + " " + (line.slot ? std::to_string(*line.slot) : "-"));
    return out;
}

TEST(NestedRunStamps, StampsMadeInsideAnotherRunAreEachOnTheirOwnEventAndSaved) {
    enum class Outer { RunNow, StartupList };
    const struct {
        const char* what;
        Outer outer;
        bool runner;
        std::vector<std::string> outerLines;
    } cases[] = {
        {"inside the main program's Run Now", Outer::RunNow, false, {}},
        {"inside the main program's start-up run", Outer::StartupList, false, {"0 -"}},
        {"inside the runner's start-up run", Outer::StartupList, true, {"0 -"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::CoreFixture f(c.runner ? WexloMode() : MarlekMode());
        test::SchedulerClock clock(f.clock);
        test::CountingPump pump(clock);
        WaitingEngine engine;
        struct NoQuestion : AskBeforeRun {
            RunAnswer Ask(Core&, const RunQuestion&) override { return {true, false}; }
        } ask;
        Notifier notifier;
        EventRunDispatcher dispatcher(engine, ask, notifier);
        test::FakeWindows windows;
        test::FakeFiles files;
        DueScanServices scan{dispatcher, windows, files};
        MissedCheckServices missed{dispatcher, notifier};

        clock.Start(2026, 12, 15, 7, 13, 4);  // a Tuesday
        f.core.settings.DataFilePath = f.folder.dir();
        f.core.settings.DataFileName = "events.edf";
        f.core.settings.Confirm = 0;
        f.core.settings.CheckMissed = -1;
        f.core.settings.RerunOpt = 2;
        EventRecord missedOne = TuesdayEvent("Event", "Missed", 7, 0, 0);
        missedOne[fldLastRunDate] = "12-14-2026";
        missedOne[fldLastRunTime] = "7:00:00 AM";
        const std::vector<EventRecord> events = {TuesdayEvent("Multi", "Long multi", 23, 0, 0),
                                                 TuesdayEvent("Event", "Due meanwhile", 7, 13, 5),
                                                 missedOne};
        const std::string path = DataFileSavePath(f.core);
        ASSERT_FALSE(WriteDataFileParts(f.fs, path, events, events.size()).failed());
        ASSERT_FALSE(LoadDataFile(f.core).failed());
        f.core.svc.pump = &pump;
        GoOnAtStart(f.core, std::nullopt, std::nullopt);
        CheckDueEvents(f.core, scan);
        const std::int64_t dueSlot = LocalSerial(f.clock.now) + 1;

        std::vector<std::string> linesBeforeTheSave;
        bool savedInside = false;
        pump.onPump = [&, done = false]() mutable {
            if (done) return;
            done = true;
            clock.PassSeconds(1);  // 07:13:05
            CheckDueEvents(f.core, scan);
            CheckMissedEvents(f.core, missed);
            linesBeforeTheSave = RunLines(f.folder.Read("events.edf.runs"));
            savedInside = SaveDataFile(f.core).saved();
        };
        if (c.outer == Outer::RunNow) {
            dispatcher.RunNow(f.core, EventRef::At(f.core, 0));
        } else {
            f.core.startup.gStartupRunList = {"0"};
            dispatcher.RunStartupEvents(f.core);
        }
        pump.onPump = nullptr;

        std::vector<std::string> expected = c.outerLines;
        for (const std::string& line : {std::to_string(1) + " " + std::to_string(dueSlot), std::string("2 -")})
            expected.push_back(line);
        // The missed check's rerun stamps through the dispatcher, then the check itself.
        expected.push_back("2 -");
        EXPECT_EQ(linesBeforeTheSave, expected);
        EXPECT_TRUE(savedInside) << f.core.gErrorMessage;
        EXPECT_EQ(f.core.EventTable[1][fldLastRunTime], "7:13:05 AM");
        EXPECT_EQ(f.core.EventTable[2][fldLastRunDate], "12-15-2026");

        // The data file alone, as the save inside wrote it, holds every stamp.
        test::CoreFixture other(MarlekMode());
        other.core.settings = f.core.settings;
        other.clock.now = f.clock.now;
        f.fs.Remove(path + ".runs");
        ASSERT_FALSE(LoadDataFile(other.core).failed());
        ASSERT_EQ(other.core.EventTable.size(), 3u);
        EXPECT_EQ(other.core.EventTable[0][fldLastRunDate], c.outerLines.empty() ? "" : "12-15-2026");
        EXPECT_EQ(other.core.EventTable[1][fldLastRunTime], "7:13:05 AM");
        EXPECT_EQ(other.core.EventTable[2][fldLastRunDate], "12-15-2026");
    }
}

}  // namespace
}  // namespace tavrix
