#pragma once
// What the runner decides when it is told something: the DDE control
// commands, the service control manager's events, a close of its window, the
// save at shut-down and one pass of its loop. The window and the service layer
// only carry the requests here and show the results.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/core_state.h"
#include "core/runner_start_stop.h"

namespace tavrix {

class MessagePump;
class TickParts;

// The DDE identity other programs address as "Wexlo|fTopic".
inline constexpr std::string_view kRunnerDdeService = "wexlo";
inline constexpr std::string_view kRunnerDdeTopic = "fTopic";
inline constexpr std::string_view kRunnerStatusItem = "Label3";
inline constexpr std::string_view kRunnerCommandItem = "frmWexlo";

inline constexpr int kEventLogInformation = 4;
inline constexpr int kEventLogError = 1;
inline constexpr int kEventIdInformation = 110;
inline constexpr int kEventIdFailure = 109;

enum class RunnerCommand { Refused, KillSelf, Pause, Resume };

// One of the three commands, letter case aside, and nothing more.
RunnerCommand ParseRunnerCommand(std::string_view text);

// The runner window as the rules see it.
class RunnerSurface {
public:
    virtual ~RunnerSurface() = default;
    virtual std::string StatusText() = 0;
    // Label3, also published to the DDE hot links.
    virtual void SetStatusText(const std::string& text) = 0;
    // Processes pending messages once, so DDE clients see a new status text.
    virtual void PumpPending() = 0;
    // An entry in the system's application event log.
    virtual void LogServiceEvent(int type, int eventId, const std::string& text) = 0;
    // The service's Start shows the window (it hides itself again at once).
    virtual void ShowBriefly() = 0;
};

// Carries out a control command; false when it is refused (the client's
// execute fails). A refusal changes nothing but the log.
bool ExecuteRunnerCommand(Core& core, RunnerSurface& surface, std::string_view text);

// The question asked before a close ends a running event.
PromptRequest RunningEventCloseQuestion(const Core& core);

// A close request of the runner window. True when accepted: "Service Stop" is
// published and the pause and exit flags are set. A close that a stopping
// program announced asks no question about a running event.
bool DecideRunnerClose(Core& core, RunnerSurface& surface);

// The answer to a program that says it is stopping the runner: busy while a
// run is under way. Marks the stop as announced.
long AnswerStopAnnouncement(Core& core);

// The service control manager's events. The ones with a success flag return it.
bool OnServiceStart(Core& core, RunnerSurface& surface);
void OnServiceStop(Core& core, RunnerSurface& surface);
bool OnServicePause(Core& core, RunnerSurface& surface);
bool OnServiceContinue(Core& core, RunnerSurface& surface);

// The outcome of a service switch: the text after the display name, the
// event-log type and id.
enum class InstallResult { AlreadyInstalled, Installed, InstallFailed, NotInstalled, Uninstalled, UninstallFailed };
struct InstallOutcome {
    std::string text;
    int type = kEventLogInformation;
    int eventId = kEventIdInformation;
};
InstallOutcome InstallOutcomeOf(InstallResult result);

// The service control manager as the install switches use it.
class ServiceInstaller {
public:
    virtual ~ServiceInstaller() = default;
    virtual bool Exists() = 0;
    // Interactive, automatic start, the runner's quoted path.
    virtual bool Install() = 0;
    virtual bool Uninstall() = 0;
    virtual void ShowMessage(const std::string& text) = 0;
    virtual void LogEvent(int type, int eventId, const std::string& text) = 0;
};

// With an install switch on Windows NT: installs or removes the service,
// reports it (not for "-uninstall_E") and returns true: the runner then ends.
// Otherwise false and nothing is done.
bool InstallOrUninstallService(Core& core, ServiceInstaller& installer);

// The runner's reduced settings writer: 0 at every orderly shut-down, 1 around
// a mail logon, 2 after a service install.
ErrorInfo RunnerWriteSetup(Core& core, int mode);

// Settings and data file, once per run.
void SaveRunnerAtExit(Core& core);

// A runner stopped by the main program at its start leaves it the last
// second it scanned, so that no slot of the hand-over is lost or run twice.
void LeaveScanRecordAtStop(Core& core);


// The session ends: stop, save and write the shut-down line now, since the
// process may not see its loop again.
void EndOfSession(Core& core);

// "[DT]Brastel Shutdown", once per run however the runner ends.
void LogRunnerShutdown(Core& core);

// When system-event notifications are wanted: fills the subject and the body
// ("<date> at <time>: <what>") and returns true.
bool PrepareSystemEventNotice(Core& core, std::string_view what);

// One pass of the loop: wait CheckFreq, tick unless paused, yield. A failing
// tick leaves its text as the last error and the loop goes on.
void RunnerLoopPass(Core& core, MessagePump& pump, TickParts& parts);

// The /X exit: gExitDelay one-second waits, then the shut-down line. Nothing
// is saved; the caller ends the process.
void RunnerExitAfterDelay(Core& core, MessagePump& pump);

}  // namespace tavrix
