// Many On Window events over few texts: the due scan asks about each text
// once a second and runs exactly the events a look at each one would run.
#include "core/watched_windows.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/due_scan.h"
#include "core/event_fields.h"
#include "core/scheduler_fakes.h"
#include "core/test_support.h"

namespace tavrix {
namespace {

EventRecord Event(const std::string& type, const std::string& target) {
    EventRecord e{};
    const std::pair<int, std::string> fields[] = {
        {fldDescription, type + " " + target}, {fldType, "Event"},    {fldEnable, "ON"},
        {fldScheduleType, type},               {fldDaySpec, "0000000*-0001001"},
        {fldDateSpec, "01-01-2000*-0001001"},  {fldHour, "00"},       {fldMinute, "00"},
        {fldSecond, "00"},                     {fldWatchTarget, target},
        {fldWatchInterval, "051"},  // again after 5 minutes
        {fldLogFlags, "20000000"},
    };
    for (const auto& [field, value] : fields) e[field] = value;
    return e;
}

struct Screen {
    std::set<std::string> titles;
    std::set<std::string> hit;   // the targets a window has
    std::set<std::string> runs;  // the targets whose events run
};

TEST(WatchedWindows, EachTextIsAskedOnceASecondAndTheHitsRunAsBefore) {
    const std::vector<std::string> targets = {"Report - Notepad", "Report*", "Calculator", "lator*", "*", "x",
                                              "Nowhere"};
    test::DueScanWorld w;
    auto& [f, clock, pump, dispatcher, windows, files, services] = w;
    test::Reshape(f.core, [&](EventList& t) {
        for (int i = 0; i < 700; ++i) t.push_back(Event(i % 50 == 3 ? "Weekly" : "On Window", targets[std::size_t(i) % targets.size()]));
    });
    f.core.EventTable.Edit(10)[fldEnable] = "OFF";  // a "Report - Notepad" watch that never runs

    const std::set<std::string> report = {"Report - Notepad", "Report*"}, calc = {"Calculator", "lator*"};
    std::set<std::string> both = report;
    both.insert(calc.begin(), calc.end());
    const std::vector<Screen> screens = {
        {{}, {}, {}},  // the first scan looks at every event
        {{}, {}, {}},
        {{"Report - Notepad"}, report, report},
        {{"Report - Notepad"}, report, {}},  // the interval has not passed
        {{"Report - Notepad", "Calculator"}, both, calc},
        {{"Untitled"}, {}, {}},
    };
    for (std::size_t k = 0; k < screens.size(); ++k) {
        SCOPED_TRACE("second " + std::to_string(k));
        windows.titles = screens[k].titles;
        windows.asked.clear();
        dispatcher.runs.clear();
        CheckDueEvents(f.core, services);
        std::vector<int> expected;
        std::size_t hitEvents = 0;
        for (int i = 0; i <= f.core.EventTable.gLastEvent(); ++i) {
            const EventRecord& e = f.core.EventTable[std::size_t(i)];
            if (e[fldScheduleType] != "On Window" || e[fldEnable] != "ON") continue;
            if (screens[k].runs.count(e[fldWatchTarget])) expected.push_back(i);
            if (screens[k].hit.count(e[fldWatchTarget])) ++hitEvents;
        }
        EXPECT_EQ(dispatcher.Indices(), expected);
        if (k == 0) continue;
        // The texts that can hit ("*" and "x" are too short), once each, and
        // then the own look of each event whose text a window has.
        EXPECT_EQ(windows.asked.size(), 5 + hitEvents);
        const std::set<std::string> distinct(windows.asked.begin(), windows.asked.end());
        EXPECT_EQ(distinct.size(), 5u);
        clock.PassSeconds(1);
    }
}

// An event whose target changes without the table saying so is looked at
// by its new target within the minute, as every event's rule is.
TEST(WatchedWindows, AChangeThatTheTableDidNotAnnounceIsSeenWithinAMinute) {
    test::DueScanWorld w;
    auto& [f, clock, pump, dispatcher, windows, files, services] = w;
    clock.PassSeconds(30);
    test::Reshape(f.core, [&](EventList& t) { t.push_back(Event("On Window", "Old Title")); });
    windows.titles = {"New Title"};
    CheckDueEvents(f.core, services);
    f.core.EventTable.Edit(0)[fldWatchTarget] = "New Title";
    int ranAt = -1;
    for (int s = 1; s <= 60 && ranAt < 0; ++s) {
        clock.PassSeconds(1);
        CheckDueEvents(f.core, services);
        if (!dispatcher.runs.empty()) ranAt = s;
    }
    EXPECT_GT(ranAt, 0) << "never seen";
    EXPECT_LE(ranAt, 30) << "not seen at the next minute";
}

}  // namespace
}  // namespace tavrix
