/*
 * Stops, starts and registers the runner, with every service, process, window and registry action
 * going through a RunnerHost. StopRunner tries the service first on NT, then the runner's window:
 * a close request, then a kill-self message, then forced termination, each waited for by WaitFor,
 * which pumps messages between polls. StartRunner tries the service before launching the program.
 * SetStartupMode turns a mode into StartupModeSteps and carries them out, gathering refused
 * registry values into one log line and one message.
 */
#include "core/runner_handover.h"

#include <functional>

#include "core/clock.h"
#include "core/wait_seconds.h"

namespace tavrix {
namespace {

// Polls until `done` holds or the time is up, pumping between polls.
bool WaitFor(MessagePump& pump, const Clock& clock, std::uint64_t ms, std::uint32_t pollMs,
             const std::function<bool()>& done) {
    const std::uint64_t deadline = clock.TickMs() + ms;
    // The condition is tested before the deadline, so a wait of zero still checks once, and a
    // condition met at the deadline counts as success.
    for (;;) {
        if (done()) return true;
        if (clock.TickMs() >= deadline) return false;
        // Pumping lets this thread's messages be handled during the wait rather than only after
        // it.
        pump.PumpPending();
        pump.SleepMs(pollMs);
    }
}

// Strips every trailing backslash, so "C:\" becomes "C:"; an empty or all-backslash string comes
// back empty.
std::string WithoutTrailingBackslash(std::string_view dir) {
    std::string d(dir);
    while (!d.empty() && d.back() == '\\') d.pop_back();
    return d;
}

}  // namespace

bool StopRunner(RunnerHost& host, MessagePump& pump, const Clock& clock, const StopRunnerOptions& options) {
    const StopRunnerWaits& w = options.waits;
    bool serviceStopped = false;
    if (options.isNT && host.StopService()) {
        // The service saves before it reports stopped; the data file is only
        // ours to load after that.
        serviceStopped = WaitFor(pump, clock, w.serviceMs, w.pollMs, [&] {
            const std::string state = host.ServiceState();
            // An empty state counts as ended just as "Stopped" does, so a state the host cannot
            // name does not keep the wait going to its full time.
            return state == "Stopped" || state.empty();
        });
        if (serviceStopped) return true;
        host.Log("[DT]Brastel service did not report it stopped", true);
    }

    const RunnerWindowOwner owner = host.FindRunnerWindow();
    // Reached only when the service did not stop, so serviceStopped is false here and both early
    // returns report failure.
    if (owner == RunnerWindowOwner::None) return serviceStopped;
    if (owner == RunnerWindowOwner::Foreign) {
        host.Log("[DT]A window titled \"Brastel Service\" belongs to another program; left alone", true);
        return serviceStopped;
    }

    host.AskRunnerToClose();
    pump.PumpPending();
    // Each step is tried only after the previous one's wait ran out.
    if (WaitFor(pump, clock, w.closeMs, w.pollMs, [&] { return host.RunnerEnded(); })) return true;

    host.SendKillSelf();
    pump.PumpPending();
    if (WaitFor(pump, clock, w.killSelfMs, w.pollMs, [&] { return host.RunnerEnded(); })) return true;

    if (options.logLastResort) host.Log("Last chance... trying to hijack and terminate Brastel thread", false);
    host.TerminateRunner();
    // Termination is not waited for; the stop counts as done once it is requested.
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
// second entry is the service, elsewhere a RunServices value. Any other mode gives no steps, so
// SetStartupMode does nothing and returns true.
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
    // Steps run in order, and a refused one does not stop the rest, so every refusal is gathered.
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
                // A missing runner is only reported in a message and is not added to refused, so
                // on its own it does not make the result false.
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
