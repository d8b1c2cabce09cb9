#pragma once
// Stopping a running runner (service stop, close request, "KillSelf", and
// only then termination), starting it again with the tray program, and the
// start-up mode's registry values and service switch. The world is reached
// through RunnerHost, so the escalation and its waits are decided here and
// tested with fakes. Where the scan goes on after such a stop is
// startup_handover.h.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tavrix {

class MessagePump;
class Clock;

inline constexpr std::string_view kRunnerServiceName = "Wexlo";
inline constexpr std::string_view kRunnerServiceDisplayName = "Brastel Service";
inline constexpr std::string_view kRunValueName = "Tavrix";
inline constexpr std::string_view kRunKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr std::string_view kRunServicesKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunServices";

// What owns the window titled "Brastel Service".
enum class RunnerWindowOwner {
    None,     // no such window
    Ours,     // the runner of this program folder
    Foreign,  // another program: never closed, told or terminated
};

enum class StartWindow { Minimized, Normal };

// What a runner says when it is told that it is being stopped.
enum class RunnerActivity {
    Idle,    // between runs: it stops at once
    Busy,    // in the middle of a run, which it finishes or abandons first
    Silent,  // no answer in time: it is in a step that does not take messages
};

// The window message by which a program tells the runner's window that it is
// stopping it (registered by this name). The runner then takes the close
// request that follows without asking, and answers one of these. Its wParam
// is the sender's process id: only the main program or the tray program of
// the runner's own folder is heeded.
inline constexpr char kRunnerStoppingMessage[] = "Tavrix.RunnerStopping";
inline constexpr long kRunnerAnswersIdle = 1;
inline constexpr long kRunnerAnswersBusy = 2;
// Posted by a starting runner to the main window ahead of its close request:
// the exit that follows hands the scheduling over, and leaves its last second.
// Its wParam is the runner's process id: heeded only from the runner of the
// main program's own folder.
inline constexpr char kMainProgramStoppingMessage[] = "Tavrix.MainProgramStopping";

class RunnerHost {
public:
    virtual ~RunnerHost() = default;

    // The service control manager, each with only the rights it needs.
    virtual bool StopService() = 0;  // the stop control was accepted
    virtual bool StartService() = 0;  // the start was accepted, or it already runs
    // "Stopped", "Running", ... as the manager reports it; "" when unknown.
    virtual std::string ServiceState() = 0;

    // Looks for the runner's window and checks whose process it is; the
    // process found is the one the later calls mean.
    virtual RunnerWindowOwner FindRunnerWindow() = 0;
    // Tells the runner found that it is being stopped; asked again while it
    // is busy, so the waits last as long as its run does.
    virtual RunnerActivity TellRunnerStopping() = 0;
    virtual void AskRunnerToClose() = 0;  // WM_CANCELMODE, then WM_CLOSE
    virtual bool SendKillSelf() = 0;      // over a DDE conversation of its own
    // The process found has ended (its saves are done).
    virtual bool RunnerEnded() = 0;
    virtual bool TerminateRunner() = 0;

    // Starts a program from a command line whose path is quoted; true when
    // the process was created.
    virtual bool StartProgram(const std::string& commandLine, StartWindow window) = 0;
    virtual bool ProgramExists(const std::string& path) = 0;

    // HKEY_LOCAL_MACHINE. Removing a value that is not there succeeds.
    virtual bool WriteRegistryString(std::string_view subkey, std::string_view name, const std::string& data) = 0;
    virtual bool RemoveRegistryValue(std::string_view subkey, std::string_view name) = 0;

    virtual void Log(const std::string& text, bool error) = 0;
    virtual void ShowMessage(const std::string& text) = 0;
};

struct StopRunnerWaits {
    std::uint64_t serviceMs = 15000;  // for the service to report it stopped
    std::uint64_t closeMs = 6000;     // for the process to end after the close request
    std::uint64_t killSelfMs = 6000;  // and again after "KillSelf"
    // Each wait goes on while the runner says it is in a run, up to this
    // long. A stopping runner returns from its waits at once; what it cannot
    // break off is a step under way: a program's close grace, a network
    // call's time-outs, a file being zipped. Only past this is it terminated.
    std::uint64_t busyMs = 120000;
    std::uint32_t pollMs = 25;
};

struct StopRunnerOptions {
    bool isNT = false;
    // The main program logs the last resort; the tray program writes no log.
    bool logLastResort = true;
    StopRunnerWaits waits;
};

// True when a runner was found (and is stopped now), or its service accepted
// the stop. Pumps messages while it waits, so DDE conversations complete and
// the program stays responsive.
bool StopRunner(RunnerHost& host, MessagePump& pump, const Clock& clock, const StopRunnerOptions& options);

// The service, else the runner program minimised; after it, outside a remote
// session, the tray program. True when the runner was started.
bool StartRunner(RunnerHost& host, std::string_view appDir, bool remoteSession);

// A program path as a command line takes it: quoted, so a blank in a folder
// name cannot make the system start a shorter path.
std::string QuotedPath(std::string_view path);

enum class StartupStep { WriteRun, DeleteRun, WriteRunServices, DeleteRunServices, InstallService, RemoveService };
// The registry and service steps of a start-up mode, in order; none for a
// mode other than 0, 1 and 2.
std::vector<StartupStep> StartupModeSteps(bool isNT, int mode);

// Writes and removes the start-up values and runs the runner with its service
// switch. False when the registry refused a step: the user has been told and
// the log has the line, and the caller keeps the old mode.
bool SetStartupMode(RunnerHost& host, std::string_view appDir, bool isNT, int mode);

// The service control manager's word for a service state; "" for others.
std::string ServiceStateWord(unsigned long state);

}  // namespace tavrix
