// Wexlo: the runner's entry. It runs the main program's scheduler without the
// event list window, hidden or as a service, and is steered by the service
// control manager and by DDE commands through its hidden window.
#include <windows.h>

#include <exception>
#include <functional>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "core/command_line.h"
#include "core/core_state.h"
#include "core/data_file.h"
#include "core/data_file_io.h"
#include "core/due_scan.h"
#include "core/schedule_probes.h"
#include "core/event_log.h"
#include "core/event_table.h"
#include "core/password_file.h"
#include "core/settings_file.h"
#include "core/startup_files.h"
#include "core/startup_handover.h"
#include "core/path_routines.h"
#include "core/scheduler_tick.h"
#include "core/settings.h"
#include "core/wait_seconds.h"
#include "engine/main_engine_win32.h"
#include "mainwin/main_window_rules.h"
#include "runner/runner_control.h"
#include "runner/runner_service_win32.h"
#include "runner/runner_tick_parts_win32.h"
#include "runner/runner_window_win32.h"
#include "win/message_pump_win32.h"
#include "win/runner_host_win32.h"
#include "win/service_control_win32.h"
#include "win/schedule_probes_win32.h"
#include "win/startup_win32.h"
#include "win/system_services_win32.h"

namespace tavrix {
namespace {

struct WexloServices {
    win::SystemClock clock;
    win::SystemDateTimeFormat format;
    win::MessageBoxPrompt prompt;
    win::MachineSecretProtector secrets;
    Win32MessagePump pump;
};

// A failing step is skipped and the next one runs.
void Guarded(Core& core, const std::function<void()>& step) {
    try {
        step();
    } catch (const std::bad_alloc&) {
        core.gErrorMessage = FormatErrorText(MakeError(kErrOutOfMemory), "Main");
    } catch (const std::exception& e) {
        core.gErrorMessage = FormatErrorText(MakeError(kErrInvalidCall, e.what()), "Main");
    }
}

void SendSystemEvent(Core& core, MainEngine& engine, std::string_view what) {
    if (!PrepareSystemEventNotice(core, what)) return;
    std::string method;
    engine.notifier().SendNotification(core, method);
}

// The main program as the runner's start-up meets it: asked to close, then
// waited for until its process has ended, so its last save is in the data
// file before the runner loads it.
class MainProgramWatch {
public:
    // True when a main window was found and asked to close.
    bool AskToClose(Win32MessagePump& pump) {
        const std::string title(kMainWindowTitle);
        HWND main = ::FindWindowA(nullptr, title.c_str());
        if (!main) return false;
        DWORD pid = 0;
        ::GetWindowThreadProcessId(main, &pid);
        process_.reset(::OpenProcess(SYNCHRONIZE, FALSE, pid));
        // Ahead of the close, so that the exit it brings leaves its last second.
        static const UINT takingOver = ::RegisterWindowMessageA(kMainProgramStoppingMessage);
        if (takingOver != 0) ::PostMessageA(main, takingOver, WPARAM(::GetCurrentProcessId()), 0);
        ::PostMessageA(main, WM_CANCELMODE, 0, 0);
        ::PostMessageA(main, WM_CLOSE, 0, 0);
        pump.PumpPending();
        return true;
    }
    bool Gone() const {
        if (process_) return ::WaitForSingleObject(process_.get(), 0) == WAIT_OBJECT_0;
        return ::FindWindowA(nullptr, std::string(kMainWindowTitle).c_str()) == nullptr;
    }
    bool WaitUntilGone(Win32MessagePump& pump, std::uint64_t ms) const {
        const ULONGLONG deadline = ::GetTickCount64() + ms;
        while (!Gone()) {
            if (::GetTickCount64() >= deadline) return false;
            pump.PumpPending();
            pump.SleepMs(20);
        }
        return true;
    }

private:
    win::UniqueHandle process_;
};

constexpr std::uint64_t kMainProgramWaitMs = 20000;
constexpr char kHeldStatus[] = "Tavrix Pro is still open: not scheduling";

// Settings and data file as the user's last save left them, while the runner
// held off for the main program. Nothing of the runner's own is unsaved then.
void LoadDataAfterHold(Core& core) {
    Guarded(core, [&] { LoadDataFile(core); });
    core.startup.gSavedAtExit = false;
}

constexpr ULONGLONG kStopBeforeRemoveMs = 30000;

class Win32ServiceInstaller : public ServiceInstaller {
public:
    Win32ServiceInstaller(std::string exePath, Prompt& prompt) : exePath_(std::move(exePath)), prompt_(prompt) {}
    bool Exists() override { return win::ServiceExists(kRunnerServiceName); }
    bool Install() override {
        return win::InstallService(kRunnerServiceName, kRunnerServiceDisplayName, QuotedPath(exePath_)) ==
               win::InstallServiceResult::Created;
    }
    // A running service is stopped first (it saves as at any stop); removing
    // it while it runs would only mark it, and leave it running.
    bool Uninstall() override {
        const std::string state = win::ServiceStateText(kRunnerServiceName);
        if (!state.empty() && state != "Stopped" && win::StopServiceByName(kRunnerServiceName)) {
            const ULONGLONG deadline = ::GetTickCount64() + kStopBeforeRemoveMs;
            while (win::ServiceStateText(kRunnerServiceName) != "Stopped" && ::GetTickCount64() < deadline) ::Sleep(50);
        }
        return win::RemoveService(kRunnerServiceName);
    }
    void ShowMessage(const std::string& text) override {
        PromptRequest r;
        r.text = text;
        r.title = std::string(kRunnerTitle);
        prompt_.Ask(r);
    }
    void LogEvent(int type, int eventId, const std::string& text) override { ReportServiceEvent(type, eventId, text); }

private:
    std::string exePath_;
    Prompt& prompt_;
};

void LoadSetupAndData(Core& core, const std::string& args) {
    Guarded(core, [&] { RecoverSettingsFile(core); });
    Guarded(core, [&] { ReadSetup(core); });
    Guarded(core, [&] { ::SetCurrentDirectoryA(core.gAppDir.c_str()); });
    // The settings have just replaced the data file names; the one named on
    // the command line takes their place again.
    if (!args.empty()) Guarded(core, [&] { ParseCommandLine(core, args); });
    LoadStartupFiles(core);
    core.password.gLocked = ProtectionOnAtStartup(core);
}

int RunWexlo(HINSTANCE instance, const char* commandLine) {
    WexloServices services;
    Core core;
    core.mode = WexloMode();
    core.svc.fs = &RealFileSystem();
    core.svc.clock = &services.clock;
    core.svc.format = &services.format;
    core.svc.prompt = &services.prompt;
    core.svc.secrets = &services.secrets;
    core.svc.pump = &services.pump;

    core.settings.KeepLog = -1;
    const std::string exePath = win::ProgramPath();
    Guarded(core, [&] { core.gAppDir = JoinPath(PathPart(exePath), ""); });
    const std::string args = commandLine ? commandLine : "";
    if (!args.empty()) Guarded(core, [&] { ParseCommandLine(core, args); });

    // The mutex lives until the process ends, marking this copy as running.
    win::SingleInstance instanceMark("Wexlo", exePath);
    MainProgramWatch mainProgram;
    const bool runAndExit = core.startup.gRunSwitch && core.startup.gExitSwitch;
    OtherProgram mainProgramAtStart = OtherProgram::NotRunning;
    bool installsOnly = false;
    if (!runAndExit) {
        // An install switch on Windows NT does its work and ends, whatever
        // runs: it never schedules, and ending here would say nothing.
        Guarded(core, [&] { win::ReadWindowsVersion(core); });
        installsOnly = core.startup.gInstallModeGiven && core.system.gIsNT;
        if (instanceMark.previousInstanceRuns() && !installsOnly) return 0;
        core.system.gRemoteSession = ::GetSystemMetrics(SM_REMOTESESSION) != 0;
        if (core.system.gRemoteSession && win::ServiceStateText(kRunnerServiceName) == "Running") {
            PromptRequest r;
            r.text = "Brastel service is already running in another session";
            r.title = std::string(kRunnerTitle);
            services.prompt.Ask(r);
            return 0;
        }
        if (!core.startup.gInstallModeGiven && mainProgram.AskToClose(services.pump)) {
            mainProgramAtStart = mainProgram.WaitUntilGone(services.pump, kMainProgramWaitMs) ? OtherProgram::Stopped
                                                                                               : OtherProgram::StillOpen;
        }
    }
    bool heldForMainProgram = mainProgramAtStart == OtherProgram::StillOpen;
    // The main program may have started this runner at its exit, or closed
    // for it; one still open leaves its record when it closes. A copy that
    // only installs or removes the service leaves the records alone.
    ScanHandOver handOver{kRunnerSide, runAndExit ? HandOverPart::RunsAndExits : HandOverPart::Schedules};
    if (!installsOnly) Guarded(core, [&] { TakeHandOver(core, handOver, mainProgramAtStart); });

    Guarded(core, [&] { win::ReadWindowsVersion(core); });
    core.system.gSystemDir = win::SystemFolder();
    Guarded(core, [&] { win::DetectSessionCaps(core); });
    LoadSetupAndData(core, args);
    {
        Win32ServiceInstaller installer(exePath, services.prompt);
        bool handled = false;
        Guarded(core, [&] { handled = InstallOrUninstallService(core, installer); });
        if (handled) return 0;
    }
    Guarded(core, [&] { GoOnAfterLoad(core, handOver); });

    WriteLog(core, kNoEvent, std::string_view("[DT]Brastel Startup"), kLogInfo);
    if (heldForMainProgram) {
        // Its table is not the user's last word yet: neither run nor save it.
        core.startup.gSavedAtExit = true;
        WriteLog(core, kNoEvent, "[DT]" + std::string(kHeldStatus) + " until it closes", kLogError);
    }
    core.password.gLocked = core.password.gPwdOptions[0] != "False";

    RunnerStatus status;
    MainEngine engine(core, status, std::string(kRunnerTitle));
    engine.notifier().services().writeSetup = [](Core& c, int mode) { return RunnerWriteSetup(c, mode); };
    Guarded(core, [&] { SendSystemEvent(core, engine, "Brastel Loaded"); });
    if (core.startup.gRunSwitch) Guarded(core, [&] { engine.dispatcher().RunStartupEvents(core); });
    if (core.startup.gExitSwitch) {
        Guarded(core, [&] { RunnerExitAfterDelay(core, services.pump); });
        return 0;
    }

    std::unique_ptr<RunnerWindow> window;
    Guarded(core, [&] { window = RunnerWindow::Load(instance, core); });
    if (window) {
        status.window = window.get();
        engine.AttachWindow(window->hwnd());
        services.prompt.owner = window->hwnd();
        if (core.system.gIsNT) StartServiceDispatcher(window->hwnd());

        win::TopLevelTitleSource windowTitles(core);
        TitleSnapshotProbe windowProbe(windowTitles);
        win::WatchedFileProbe fileProbe(services.format);
        RunnerTickParts parts(DueScanServices{engine.dispatcher(), windowProbe, fileProbe}, engine, *window);
        if (heldForMainProgram) window->SetStatusText(kHeldStatus);
        while (!core.gExiting) {
            if (heldForMainProgram) {
                WaitSeconds(core, services.pump, double(core.settings.CheckFreq) / 1000.0);
                if (core.gExiting || !mainProgram.Gone()) continue;
                heldForMainProgram = false;
                OtherProgramClosed(core, handOver);
                LoadDataAfterHold(core);
                GoOnAfterLoad(core, handOver);
                WriteLog(core, kNoEvent, std::string_view("[DT]Tavrix Pro has closed; Brastel schedules"), kLogInfo);
                if (window->StatusText() == kHeldStatus) window->SetStatusText("");
                continue;
            }
            RunnerLoopPass(core, services.pump, parts);
        }
    }

    services.prompt.owner = nullptr;
    status.window = nullptr;
    Guarded(core, [&] { window.reset(); });
    Guarded(core, [&] { LeaveScanRecordAtStop(core); });
    Guarded(core, [&] { SaveRunnerAtExit(core); });
    Guarded(core, [&] { SchedulingEndsAtExit(core, handOver); });
    Guarded(core, [&] {
        engine.SendClosingNotice(core, PrepareSystemEventNotice(core, "Brastel Shutdown"));
    });
    LogRunnerShutdown(core);
    ReportServiceStopped();
    return 0;
}

}  // namespace
}  // namespace tavrix

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) {
    tavrix::win::UseSafeLibrarySearch();
    const int code = tavrix::RunWexlo(instance, commandLine);
    // No window handler may run after the shut-down line.
    ::ExitProcess(UINT(code));
}
