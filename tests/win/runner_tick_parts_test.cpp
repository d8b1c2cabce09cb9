// The runner's own tick parts, with the real engine behind them: the first
// tick runs the missed-event check in runner form.
#include <gtest/gtest.h>

#include <string>

#include "core/event_fields.h"
#include "core/scheduler_tick.h"
#include "runner/runner_tick_parts_win32.h"
#include "win/real_core.h"
#include "win/window_test_support.h"

namespace tavrix {
namespace {

// An EngineStatus that drops both the activity text and the error line, so the engine can run here
// with no status display.
class SilentStatus : public EngineStatus {
public:
    void SetActivityText(const std::string&) override {}
    void SetErrorLine(const std::string&) override {}
};

// A RunnerSurface that only keeps its status text; pumping, service-event logging and showing do
// nothing, so SchedulerTick can run the runner's parts with no real window.
class StatusOnly : public RunnerSurface {
public:
    std::string text;
    std::string StatusText() override { return text; }
    void SetStatusText(const std::string& t) override { text = t; }
    void PumpPending() override {}
    void LogServiceEvent(int, int, const std::string&) override {}
    void ShowBriefly() override {}
};

// Each case runs one whole tick on a fresh RealCore, and the two expected log lines differ only by
// RerunOpt: 0 reports the missed event and 2 reruns it.
TEST(RunnerTickParts, TheFirstTickReportsOrRerunsWhatWasMissedInRunnerForm) {
    struct Case {
        int rerunOpt;
        const char* line;
    } cases[] = {{0, "[ZR] Missed event - Nothing Wake wasn't run at the expected time today."},
                 {2, "[ZR] Running missed event - Nothing Wake wasn't run at the expected time today."}};
    for (const Case& c : cases) {
        test::RealCore real("Nothing", "Wake");
        Core& core = real.core;
        core.mode = WexloMode();
        core.settings.CheckMissed = -1;
        core.settings.RerunOpt = c.rerunOpt;
        // Every day at 00:00:01, last run years ago: today's slot has passed unrun.
        EventRecord& e = real.Event();
        e[fldEnable] = "ON";
        e[fldScheduleType] = "Weekly";
        e[fldDaySpec] = "1111111*-0001001";
        e[fldHour] = "0";
        e[fldMinute] = "0";
        e[fldSecond] = "1";
        // The last run is set far in the past so that today's slot counts as unrun; the final
        // check then needs this stamp to have been overwritten.
        e[fldLastRunDate] = "01-06-2020";
        e[fldLastRunTime] = "3:00:00 AM";
        SYSTEMTIME now{};
        ::GetLocalTime(&now);
        // The slot is at 00:00:01, so in the first two minutes after midnight it may not count as
        // missed yet; the case is skipped there rather than failed.
        if (now.wHour == 0 && now.wMinute < 2) GTEST_SKIP() << "too close to midnight for a slot of today to be missed";
        SilentStatus status;
        MainEngine engine(core, status, "Brastel Service");
        StatusOnly window;
        test::NoWindows windows;
        test::NoFiles files;
        // The due scan gets the engine's dispatcher and stubs for windows and files, so only the
        // missed-event path reaches the real system.
        RunnerTickParts parts(DueScanServices{engine.dispatcher(), windows, files}, engine, window);
        SchedulerTick(core, parts);
        // Log returns an empty string when marlek.log was never written, and each expected line is
        // found as a substring of the whole log.
        const std::string log = real.Log();
        EXPECT_NE(log.find(c.line), std::string::npos) << log;
        EXPECT_NE(core.EventTable[0][fldLastRunDate], "01-06-2020") << "the check stamps what it reported";
    }
}

}  // namespace
}  // namespace tavrix
