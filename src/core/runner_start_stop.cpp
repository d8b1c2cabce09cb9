/*
 * Stops, starts and registers the runner through a RunnerHost. A stop first tells the runner it is
 * being stopped, then stops the service on NT, then works on the runner window's process: a close
 * request, a kill-self message, and at last forced termination. Each wait is a StopWaits::For,
 * which pumps messages between polls and, past its own time, goes on while the runner reports a
 * run. The window owner is looked up once and reused by every step and every activity probe.
 * Starting prefers the service to the program, and SetStartupMode carries out StartupModeSteps,
 * reporting refused registry values together.
 */
#include "core/runner_start_stop.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <utility>

#include "core/clock.h"
#include "core/wait_seconds.h"

namespace tavrix {
namespace {

// Strips every trailing backslash, so "C:\" becomes "C:"; SetStartupMode then adds exactly one
// back.
std::string WithoutTrailingBackslash(std::string_view dir) {
    std::string d(dir);
    while (!d.empty() && d.back() == '\\') d.pop_back();
    return d;
}

// The waits of one stop. Past its plain time each wait goes on as long as
// the runner says it is in a run, up to one bound for the whole stop; a run
// that ends leaves the runner the plain time again to save and go.
class StopWaits {
public:
    StopWaits(RunnerHost& host, MessagePump& pump, const Clock& clock, const StopRunnerWaits& w,
              std::function<RunnerActivity()> activity)
        : host_(host), pump_(pump), clock_(clock), w_(w), activity_(std::move(activity)),
          busyEnd_(clock.TickMs() + w.busyMs) {}

    bool For(std::uint64_t ms, const std::function<bool()>& done) {
        const std::uint64_t start = clock_.TickMs();
        // The bound is never shorter than the plain time, so a wait begun after busyEnd_ still
        // gets its full ms.
        const std::uint64_t bound = std::max(start + ms, busyEnd_);
        std::uint64_t deadline = start + ms;
        bool wasBusy = false;
        for (;;) {
            if (done()) return true;
            const std::uint64_t now = clock_.TickMs();
            if (now >= deadline) {
                if (now >= bound) return false;
                if (activity_() == RunnerActivity::Idle) {
                    // Idle and never seen busy in this wait: the plain time is up and the wait
                    // fails.
                    if (!wasBusy) return false;
                    // A run has just ended: one more plain span is granted, and the wait fails
                    // only if the runner is idle again at its end.
                    wasBusy = false;
                } else {
                    wasBusy = true;
                    // The busy message goes out once per stop, not once per wait or span.
                    if (!logged_) host_.Log("[DT]Brastel is finishing a run; waiting for it to stop", false);
                    logged_ = true;
                }
                // Example: busyMs 30000 and a wait of 5000 starting with the StopWaits at tick 0;
                // busy at 5000 moves the deadline to 10000, idle at 10000 grants 15000, and idle
                // again at 15000 returns false. Activity is probed only at a deadline, once per
                // span.
                deadline = std::min(bound, now + ms);
            }
            pump_.PumpPending();
            pump_.SleepMs(w_.pollMs);
        }
    }

private:
    RunnerHost& host_;
    MessagePump& pump_;
    const Clock& clock_;
    const StopRunnerWaits& w_;
    std::function<RunnerActivity()> activity_;
    std::uint64_t busyEnd_;
    bool logged_ = false;
};

}  // namespace

bool StopRunner(RunnerHost& host, MessagePump& pump, const Clock& clock, const StopRunnerOptions& options) {
    const StopRunnerWaits& w = options.waits;
    // Looked for once: the process found is the one every later step means.
    std::optional<RunnerWindowOwner> owner;
    const auto findWindow = [&] {
        if (!owner) owner = host.FindRunnerWindow();
        return *owner;
    };
    const auto activity = [&] {
        // Asking about activity is TellRunnerStopping itself, put only to our runner; a foreign or
        // missing window counts as idle, so waits then keep only their plain time.
        return findWindow() == RunnerWindowOwner::Ours ? host.TellRunnerStopping() : RunnerActivity::Idle;
    };
    StopWaits wait(host, pump, clock, w, activity);

    // Told first, whatever stops it: a runner that knows it is being taken
    // over leaves the last second it ran, and its close asks no question that
    // nobody is there to answer, however busy it is.
    if (findWindow() == RunnerWindowOwner::Ours) host.TellRunnerStopping();

    bool serviceAccepted = false;
    if (options.isNT && host.StopService()) {
        // Accepted: the service saves and ends on its own, however long
        // "Stopped" takes to be reported.
        serviceAccepted = true;
        // The data file is only ours to load after it reports stopped.
        if (wait.For(w.serviceMs, [&] {
                const std::string state = host.ServiceState();
                return state == "Stopped" || state.empty();
            }))
            return true;
        host.Log("[DT]Brastel service did not report it stopped", true);
    }

    // Returns true when the service accepted the stop, even without "Stopped", and no runner
    // window is left. findWindow has set owner here, which the dereference below relies on.
    if (findWindow() == RunnerWindowOwner::None) return serviceAccepted;
    if (*owner == RunnerWindowOwner::Foreign) {
        host.Log("[DT]A window titled \"Brastel Service\" belongs to another program; left alone", true);
        return serviceAccepted;
    }

    const auto ended = [&] { return host.RunnerEnded(); };
    host.AskRunnerToClose();
    pump.PumpPending();
    // The kill-self message is sent only when the close was not done in time, and termination only
    // after that wait ran out too.
    if (wait.For(w.closeMs, ended)) return true;

    host.SendKillSelf();
    pump.PumpPending();
    if (wait.For(w.killSelfMs, ended)) return true;

    if (options.logLastResort) host.Log("Last chance... trying to hijack and terminate Brastel thread", false);
    // Termination is not waited for; the stop counts as done.
    host.TerminateRunner();
    return true;
}

bool StartRunner(RunnerHost& host, std::string_view appDir, bool remoteSession) {
    const std::string dir(appDir);
    bool started = host.StartService();
    if (!started) {
        // appDir is joined as given, with no separator added.
        started = host.StartProgram(QuotedPath(dir + "wexlo.exe"), StartWindow::Minimized);
        if (!started) host.Log("Unable to start Brastel!", true);
    }
    // The second program starts only after the runner did, and never in a remote session.
    if (started && !remoteSession) host.StartProgram(QuotedPath(dir + "Nimbo.exe"), StartWindow::Minimized);
    return started;
}

std::string QuotedPath(std::string_view path) { return std::string("\"").append(path).append("\""); }

// Mode 0 removes both start-up entries, 1 keeps only the Run value, and 2 sets both; on NT the
// second entry is the service, elsewhere a RunServices value. Any other mode gives no steps, and
// SetStartupMode then returns true without changing anything.
std::vector<StartupStep> StartupModeSteps(bool isNT, int mode) {
    using S = StartupStep;
    if (isNT) {
        switch (mode) {
            case 0: return {S::DeleteRun, S::RemoveService};
            case 1: return {S::WriteRun, S::RemoveService};
            case 2: return {S::WriteRun, S::InstallService};
            default: return {};
        }
    }
    switch (mode) {
        case 0: return {S::DeleteRun, S::DeleteRunServices};
        case 1: return {S::DeleteRunServices, S::WriteRun};
        case 2: return {S::WriteRun, S::WriteRunServices};
        default: return {};
    }
}

bool SetStartupMode(RunnerHost& host, std::string_view appDir, bool isNT, int mode) {
    // One backslash between folder and name, also at a drive's root.
    const std::string dir = WithoutTrailingBackslash(appDir) + "\\";
    const std::string runner = dir + "wexlo.exe";
    std::vector<std::string> refused;
    // Steps run in order, and a refused one does not stop the rest.
    for (StartupStep step : StartupModeSteps(isNT, mode)) {
        switch (step) {
            case StartupStep::WriteRun:
                if (!host.WriteRegistryString(kRunKey, kRunValueName, QuotedPath(dir + "nimbo.exe")))
                    refused.push_back("Run");
                break;
            case StartupStep::DeleteRun:
                if (!host.RemoveRegistryValue(kRunKey, kRunValueName)) refused.push_back("Run");
                break;
            case StartupStep::WriteRunServices:
                if (!host.WriteRegistryString(kRunServicesKey, kRunValueName, QuotedPath(runner)))
                    refused.push_back("RunServices");
                break;
            case StartupStep::DeleteRunServices:
                if (!host.RemoveRegistryValue(kRunServicesKey, kRunValueName)) refused.push_back("RunServices");
                break;
            case StartupStep::InstallService:
            case StartupStep::RemoveService: {
                const bool install = step == StartupStep::InstallService;
                // A missing runner is only shown in a message and is not counted as refused, so it
                // does not make the result false.
                if (!host.ProgramExists(runner)) {
                    host.ShowMessage(std::string("Cannot find \"wexlo.exe\" (required to ") +
                                     (install ? "install" : "uninstall") + " Tavrix service)");
                    break;
                }
                host.StartProgram(QuotedPath(runner) + (install ? " -install" : " -uninstall_E"),
                                  StartWindow::Minimized);
                break;
            }
        }
    }
    if (refused.empty()) return true;
    std::string keys;
    // Joins the refused names with commas, e.g. both refused gives "Run, RunServices".
    for (const std::string& k : refused) keys += (keys.empty() ? "" : ", ") + k;
    const std::string where = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion (" + keys + ")";
    host.Log("[DT]Start-up setting not changed: the registry refused the value \"Tavrix\" under " + where, true);
    host.ShowMessage("Sorry, I couldn't change how Tavrix starts: the registry refused the value \"Tavrix\" under " +
                     where + ".\rYou may need administrator rights for this setting.");
    return false;
}

// States 1 to 7 get words; any other number gives an empty string.
std::string ServiceStateWord(unsigned long state) {
    switch (state) {
        case 1: return "Stopped";
        case 2: return "Start Pending";
        case 3: return "Stop Pending";
        case 4: return "Running";
        case 5: return "Coninue Pending";
        case 6: return "Pause Pending";
        case 7: return "Paused";
        default: return "";
    }
}

}  // namespace tavrix
