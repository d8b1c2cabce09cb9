#include "runner/runner_control.h"

#include <algorithm>
#include <cctype>
#include <exception>

#include "core/data_file.h"
#include "core/calendar.h"
#include "core/data_file_io.h"
#include "core/scan_handover_record.h"
#include "core/scan_window.h"
#include "core/event_fields.h"
#include "core/event_log.h"
#include "core/run_dispatcher.h"
#include "core/run_stamp_record.h"
#include "core/scheduler_tick.h"
#include "core/settings.h"
#include "core/settings_file.h"
#include "core/startup_rules.h"
#include "core/text_compare.h"
#include "core/wait_seconds.h"

namespace tavrix {
namespace {

// A refused command comes from another program; only a short, printable
// excerpt of it goes into the log.
std::string LoggableExcerpt(std::string_view text) {
    constexpr std::size_t kMaxShown = 40;
    std::string shown;
    for (char c : text.substr(0, std::min(text.size(), kMaxShown))) {
        const auto u = static_cast<unsigned char>(c);
        shown += (u < 32 || u == 127) ? '?' : c;
    }
    if (text.size() > kMaxShown) shown += "...";
    return shown;
}

// What a main program that takes over after a stop goes on from: the
// runner's last second, left when it is told it is being stopped. A pause
// holds its slots, which are not the main program's to catch up: then there
// is none.
void KeepScanRecordCurrent(Core& core) {
    if (core.runner.gPaused) {
        DropScanRecord(core, kRunnerScanRecordName);
    } else {
        LeaveScanRecord(core, kRunnerScanRecordName);
    }
}

// The loop ticks again. A pause holds the events due meanwhile: the scan
// does not catch their seconds up.
void Resume(Core& core) {
    if (core.runner.gPaused && !core.gExiting) {
        const std::int64_t now = LocalSerial(core.svc.clock->Now());
        ResumeScanAt(core.scheduler.due, now, core.svc.clock->TickMs());
        RecordScanGoesOnFrom(core, now);
    }
    core.runner.gPaused = false;
}

void Pause(Core& core) {
    if (!core.runner.gPaused) RecordSchedulingHeld(core);
    core.runner.gPaused = true;
    KeepScanRecordCurrent(core);
}

void Stop(Core& core) {
    if (!core.gExiting) core.runner.gScannedUntilStop = !core.runner.gPaused;
    core.runner.gPaused = true;
    core.gExiting = true;
}

std::string ErrorText(const std::exception& e) {
    return dynamic_cast<const std::bad_alloc*>(&e) ? MakeError(kErrOutOfMemory).description : e.what();
}

// A service event whose body fails reports it to the system event log and
// leaves its success flag false.
template <class Body>
bool ServiceEvent(RunnerSurface& surface, std::string_view eventName, Body body) {
    try {
        body();
        return true;
    } catch (const std::exception& e) {
        try {
            surface.LogServiceEvent(kEventLogInformation, kEventIdInformation,
                                    std::string(kRunnerServiceDisplayName) + " : " + std::string(eventName) + ": " +
                                        ErrorText(e));
        } catch (...) {
            // Nothing is left to report to.
        }
        return false;
    }
}

}  // namespace

RunnerCommand ParseRunnerCommand(std::string_view text) {
    if (SameTextNoCase(text, "KillSelf")) return RunnerCommand::KillSelf;
    if (SameTextNoCase(text, "Pause ZR")) return RunnerCommand::Pause;
    if (SameTextNoCase(text, "Resume ZR")) return RunnerCommand::Resume;
    return RunnerCommand::Refused;
}

bool ExecuteRunnerCommand(Core& core, RunnerSurface& surface, std::string_view text) {
    switch (ParseRunnerCommand(text)) {
        case RunnerCommand::KillSelf:
            Stop(core);
            return true;
        case RunnerCommand::Pause:
            if (core.runner.gPaused && surface.StatusText() == "Paused") return true;
            Pause(core);
            surface.SetStatusText("Paused");
            return true;
        case RunnerCommand::Resume:
            Resume(core);
            surface.SetStatusText("");
            return true;
        case RunnerCommand::Refused:
            break;
    }
    WriteLog(core, kNoEvent, "[DT]Refused control command \"" + LoggableExcerpt(text) + "\"", kLogError);
    return false;
}

PromptRequest RunningEventCloseQuestion(const Core& core) {
    const int index = core.scheduler.mRunningIndex;
    std::string name;
    if (index >= 0 && std::size_t(index) < core.EventTable.size()) name = core.EventTable[index][fldDescription];
    if (name.empty()) name = "Event #" + std::to_string(index);
    PromptRequest r;
    r.title = std::string(kRunnerTitle);
    r.text = std::string(kRunnerTitle) + " is currently running " + name + "\r\r" +
             "Exiting will terminate this event.  Are you sure you want to exit?";
    r.buttons = PromptButtons::YesNo;
    return r;
}

bool DecideRunnerClose(Core& core, RunnerSurface& surface) {
    if (SameTextNoCase(core.password.gPwdOptions[8], "DisExit") && core.password.gLocked) return false;
    if (core.scheduler.mRunInProgress && !core.runner.gStopAnnounced) {
        if (!core.svc.prompt || core.svc.prompt->Ask(RunningEventCloseQuestion(core)) != PromptAnswer::Yes) return false;
    }
    surface.SetStatusText("Service Stop");
    surface.PumpPending();
    Stop(core);
    return true;
}

long AnswerStopAnnouncement(Core& core) {
    // It may yet be terminated, in a step that does not end in time.
    if (!core.gExiting) KeepScanRecordCurrent(core);
    core.runner.gStopAnnounced = true;
    return core.scheduler.mRunInProgress ? kRunnerAnswersBusy : kRunnerAnswersIdle;
}

bool OnServiceStart(Core& core, RunnerSurface& surface) {
    return ServiceEvent(surface, "Service Start", [&] {
        Resume(core);
        surface.ShowBriefly();
    });
}

void OnServiceStop(Core& core, RunnerSurface& surface) {
    ServiceEvent(surface, "Service Stop", [&] {
        // The main program takes the scheduling over from the service so; a
        // record that no one takes is dropped by the next start.
        core.runner.gStopAnnounced = true;
        Stop(core);
        SaveRunnerAtExit(core);
    });
}

bool OnServicePause(Core& core, RunnerSurface& surface) {
    return ServiceEvent(surface, "Service Pause", [&] {
        Pause(core);
        surface.LogServiceEvent(kEventLogInformation, kEventIdInformation, "Service paused");
        surface.PumpPending();
        surface.SetStatusText("Paused");
    });
}

bool OnServiceContinue(Core& core, RunnerSurface& surface) {
    return ServiceEvent(surface, "Service Continue", [&] {
        Resume(core);
        surface.LogServiceEvent(kEventLogInformation, kEventIdInformation, "Service continued");
        surface.SetStatusText("");
    });
}

InstallOutcome InstallOutcomeOf(InstallResult result) {
    switch (result) {
        case InstallResult::AlreadyInstalled: return {"is already installed"};
        case InstallResult::Installed: return {"installed successfully"};
        case InstallResult::InstallFailed: return {"failed to install", kEventLogError, kEventIdFailure};
        case InstallResult::NotInstalled: return {"failed to uninstall (it wasn't installed)"};
        case InstallResult::Uninstalled: return {"uninstalled successfully"};
        case InstallResult::UninstallFailed: return {"failed to uninstall", kEventLogError, kEventIdFailure};
    }
    return {};
}

bool InstallOrUninstallService(Core& core, ServiceInstaller& installer) {
    if (!core.system.gIsNT || !core.startup.gInstallModeGiven) return false;
    InstallResult result;
    if (core.startup.gInstallMode == "-install") {
        if (installer.Exists()) {
            result = InstallResult::AlreadyInstalled;
        } else if (installer.Install()) {
            result = InstallResult::Installed;
            core.settings.LoadOpt = 2;
            RunnerWriteSetup(core, 2);
        } else {
            result = InstallResult::InstallFailed;
        }
    } else {
        if (!installer.Exists()) result = InstallResult::NotInstalled;
        else result = installer.Uninstall() ? InstallResult::Uninstalled : InstallResult::UninstallFailed;
        if (core.startup.gInstallMode == "-uninstall_E") return true;
    }
    const InstallOutcome outcome = InstallOutcomeOf(result);
    const std::string text = std::string(kRunnerServiceDisplayName) + " " + outcome.text;
    installer.ShowMessage(text);
    installer.LogEvent(outcome.type, outcome.eventId, text);
    return true;
}

ErrorInfo RunnerWriteSetup(Core& core, int mode) {
    using K = RunnerSetupKey;
    switch (mode) {
        case 0:
            return WriteRunnerSetup(core, {K::DataFilePath, K::DataFileName, K::ErrorMessage, K::LoadOpt, K::NotifyFlags});
        case 2:
            return WriteRunnerSetup(core, {K::NotifyMode, K::ErrorMessage, K::LoadOpt});
        default:
            return WriteRunnerSetup(core, {K::ErrorMessage, K::LoadOpt});
    }
}

void LeaveScanRecordAtStop(Core& core) {
    // Only a main program that takes over announces its stop (or stops the
    // service); a pause's held slots are not for it to catch up.
    if (core.runner.gStopAnnounced && core.runner.gScannedUntilStop) {
        LeaveScanRecord(core, kRunnerScanRecordName);
    } else {
        DropScanRecord(core, kRunnerScanRecordName);  // one kept current meanwhile
    }
}

void SaveRunnerAtExit(Core& core) {
    if (core.startup.gSavedAtExit) return;
    RunnerWriteSetup(core, 0);
    SaveDataFile(core);
    core.startup.gSavedAtExit = true;
}

void EndOfSession(Core& core) {
    if (core.gExiting && core.startup.gSavedAtExit) return;
    Stop(core);
    SaveRunnerAtExit(core);
    LogRunnerShutdown(core);
}

void LogRunnerShutdown(Core& core) {
    if (core.runner.gShutdownLogged) return;
    core.runner.gShutdownLogged = true;
    WriteLog(core, kNoEvent, std::string_view("[DT]Brastel Shutdown"), kLogInfo);
}

bool PrepareSystemEventNotice(Core& core, std::string_view what) {
    const Settings& s = core.settings;
    if (s.NotifyMode.empty() || s.NotifyFlags.size() < 3 || s.NotifyFlags[2] != '1') return false;
    const LocalDateTime now = core.svc.clock->Now();
    core.notice.gNotifySubject = "QV Notify: System Event";
    core.notice.gNotifyBody = core.svc.format->ShortDate(now) + " at " + core.svc.format->TimeText(now) + ": " + std::string(what);
    return true;
}

void RunnerLoopPass(Core& core, MessagePump& pump, TickParts& parts) {
    WaitSeconds(core, pump, double(core.settings.CheckFreq) / 1000.0);
    if (!core.runner.gPaused) {
        try {
            SchedulerTick(core, parts);
        } catch (const std::exception& e) {
            core.gErrorMessage = FormatErrorText(MakeError(kErrInvalidCall, ErrorText(e)), "Main");
        }
    }
    // Yielding is waiting for a message, so a request that comes meanwhile is
    // answered at once instead of after the whole yield.
    const int ms = YieldSleepMs(core.settings.YieldToOthers, core.settings.CheckFreq, core.scheduler.gQueuePending);
    if (ms > 0) pump.WaitForMessageOrTimeout(std::uint64_t(ms));
}

void RunnerExitAfterDelay(Core& core, MessagePump& pump) {
    for (int i = 0; i < core.startup.gExitDelay; ++i) WaitSeconds(core, pump, 1.0);
    LogRunnerShutdown(core);
}

}  // namespace tavrix
