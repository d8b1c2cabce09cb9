#pragma once
// The scheduler's heartbeat. The main window's timer and the runner's loop
// call SchedulerTick; it serves the termination queue, runs the due scan once
// per clock second and the missed-event check every Recheck minutes (unless
// mBusy or gTimerDisabled holds them off), clears transient status texts and
// reloads the data file another program changed. The pieces other parts of the
// program build come in through TickParts, so the order and cadence live here.
#include <functional>
#include <string>

#include "core/core_state.h"
#include "core/data_file_reload.h"
#include "core/due_scan.h"
#include "core/run_dispatcher.h"

namespace tavrix {

class TickParts {
public:
    virtual ~TickParts() = default;
    // One pass over the termination queue (called while gQueuePending is set).
    virtual void ProcessTerminationQueue(Core& core) = 0;
    virtual void CheckDueEvents(Core& core) = 0;
    virtual void CheckMissedEvents(Core& core) = 0;
    virtual bool DataFileChanged(Core& core) = 0;
    // The changed file has stayed the same since a look a while ago; a file
    // that has not is looked at again a little later.
    virtual bool DataFileSettled(Core&) { return true; }
    // Loads the data file again and counts its events; what became of the
    // table: replaced, kept (the user kept the edits), left alone (the file
    // was not whole) or still under way.
    virtual ReloadOutcome ReloadDataFile(Core& core) = 0;
    // A reload reads the file a step at a time and has not brought it in
    // yet; each tick calls ReloadDataFile again to go on with it.
    virtual bool ReloadUnderWay(Core&) { return false; }
    // The notices that waited behind the runs (none is under way now).
    virtual void SendWaitingNotices(Core&) {}
    // The activity line: the main window's status line, the runner's status text.
    virtual std::string StatusText() = 0;
    virtual void SetStatusText(const std::string& text) = 0;

    // The main window's own parts; the runner has none of them.
    // Adds the tray icon when the window is minimised without one.
    virtual void CheckTrayIcon(Core&) {}
    virtual void SetClockText(const std::string&) {}
    // Rebuilds the list, selects the selected row again, shows the file name.
    virtual void RefreshAfterReload(Core&) {}
};

// TickParts with the core's own pieces filled in: the due scan, the change
// test and the reload. The platform side adds the rest.
class CoreTickParts : public TickParts {
public:
    // Without a notifier, missed events that RerunOpt 1 reports go nowhere.
    explicit CoreTickParts(DueScanServices services, Notifier* notifier = nullptr)
        : services_(services), notifier_(notifier) {}
    void CheckDueEvents(Core& core) override;
    void CheckMissedEvents(Core& core) override;
    bool DataFileChanged(Core& core) override;
    bool DataFileSettled(Core& core) override;
    ReloadOutcome ReloadDataFile(Core& core) override;
    bool ReloadUnderWay(Core& core) override;
    void SendWaitingNotices(Core& core) override;
    void SetReloadPace(const ReloadPace& pace) { reloadPace_ = pace; }

private:
    DueScanServices services_;
    ReloadPace reloadPace_;
    Notifier* notifier_;
    Notifier silent_;
};

inline constexpr int kReloadCheckSeconds = 15;

// One tick, main program or runner (core.mode.isRunner). Waits and message
// processing go through core.svc.pump.
void SchedulerTick(Core& core, TickParts& parts);

// " Tue, 12/15/2026  07:13:05"
std::string ClockLabelText(const DateTimeFormat& format, const LocalDateTime& now);
// Writes the clock text when it differs from the one written last.
void UpdateClockLabel(Core& core, TickParts& parts);

// The /X switch: waits gExitDelay seconds (pumping), saves the data file and
// the settings unless already saved at exit, then ends the process.
void ExitAfterDelay(Core& core, const std::function<void()>& endProcess);

}  // namespace tavrix
