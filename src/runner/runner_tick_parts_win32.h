#pragma once
// The runner's pieces of the scheduler tick: the engine's termination queue,
// its status text on the runner window, and the core's due scan, reload and
// missed-event check. The missed check matters most here: the runner as a
// service is what runs after a reboot, when slots were missed.
#include <string>

#include "core/scheduler_tick.h"
#include "engine/main_engine_win32.h"
#include "runner/runner_control.h"

namespace tavrix {

class RunnerTickParts : public CoreTickParts {
public:
    // Missed events that RerunOpt 1 reports go through the engine's notifier.
    RunnerTickParts(DueScanServices services, MainEngine& engine, RunnerSurface& window)
        : CoreTickParts(services, &engine.notifier()), engine_(engine), window_(window) {}
    void ProcessTerminationQueue(Core& core) override { engine_.ProcessQueue(core); }
    std::string StatusText() override { return window_.StatusText(); }
    void SetStatusText(const std::string& text) override { window_.SetStatusText(text); }

private:
    MainEngine& engine_;
    RunnerSurface& window_;
};

}  // namespace tavrix
