// Wexlo: the runner's entry. It runs the main program's scheduler without the
// event list window, hidden or as a service, and is steered by the service
// control manager and by DDE commands through its hidden window.
#include <windows.h>

#include <exception>
#include <functional>
#include <memory>

#include "core/command_line.h"
#include "core/core_state.h"
#include "core/data_file.h"
#include "core/due_scan.h"
#include "core/event_log.h"
#include "core/event_table.h"
#include "core/password_file.h"
#include "core/path_routines.h"
#include "core/scheduler_tick.h"
#include "core/settings.h"
#include "engine/main_engine_win32.h"
#include "mainwin/main_window_rules.h"
#include "runner/runner_control.h"
#include "runner/runner_service_win32.h"
#include "runner/runner_window_win32.h"
#include "win/message_pump_win32.h"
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

class RunnerTickParts : public CoreTickParts {
public:
    RunnerTickParts(DueScanServices services, MainEngine& engine, RunnerWindow& window)
        : CoreTickParts(services), engine_(engine), window_(window) {}
    void ProcessTerminationQueue(Core& core) override { engine_.ProcessQueue(core); }
    void CheckMissedEvents(Core&) override {}
    std::string StatusText() override { return window_.StatusText(); }
    void SetStatusText(const std::string& text) override { window_.SetStatusText(text); }

private:
    MainEngine& engine_;
    RunnerWindow& window_;
};

void SendSystemEvent(Core& core, MainEngine& engine, std::string_view what) {
    if (!PrepareSystemEventNotice(core, what)) return;
    std::string method;
    engine.notifier().SendNotification(core, method);
}

// The runner does not wait for the main program to close.
void AskMainWindowToClose(Win32MessagePump& pump) {
    const std::string title(kMainWindowTitle);
    if (HWND main = ::FindWindowA(nullptr, title.c_str())) {
        ::PostMessageA(main, WM_CANCELMODE, 0, 0);
        ::PostMessageA(main, WM_CLOSE, 0, 0);
        pump.PumpPending();
    }
}

void LoadSetupAndData(Core& core, const std::string& args) {
    Guarded(core, [&] { ReadSetup(core); });
    Guarded(core, [&] { ::SetCurrentDirectoryA(core.gAppDir.c_str()); });
    // The settings have just replaced the data file names; the one named on
    // the command line takes their place again.
    if (!args.empty()) Guarded(core, [&] { ParseCommandLine(core, args); });
    Guarded(core, [&] {
        LoadDataFile(core);
        UpdateEventCount(core);
        LoadPasswordFile(core);
    });
    core.gLocked = ProtectionOnAtStartup(core);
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
    if (!(core.gRunSwitch && core.gExitSwitch)) {
        if (instanceMark.previousInstanceRuns()) return 0;
        core.gRemoteSession = ::GetSystemMetrics(SM_REMOTESESSION) != 0;
        if (core.gRemoteSession && ServiceStateText(kRunnerServiceName) == "Running") {
            PromptRequest r;
            r.text = "Brastel service is already running in another session";
            r.title = std::string(kRunnerTitle);
            services.prompt.Ask(r);
            return 0;
        }
        if (!core.gInstallModeGiven) AskMainWindowToClose(services.pump);
    }

    Guarded(core, [&] { win::ReadWindowsVersion(core); });
    Guarded(core, [&] { win::DetectSessionCaps(core); });
    LoadSetupAndData(core, args);

    WriteLog(core, kNoEvent, std::string_view("[DT]Brastel Startup"), kLogInfo);
    core.gLocked = core.gPwdOptions[0] != "False";

    RunnerStatus status;
    MainEngine engine(status, std::string(kRunnerTitle));
    engine.notifier().services().writeSetup = [](Core& c, int mode) { return RunnerWriteSetup(c, mode); };
    Guarded(core, [&] { SendSystemEvent(core, engine, "Brastel Loaded"); });
    if (core.gRunSwitch) Guarded(core, [&] { engine.dispatcher().RunStartupEvents(core); });
    if (core.gExitSwitch) {
        Guarded(core, [&] { RunnerExitAfterDelay(core, services.pump); });
        return 0;
    }

    std::unique_ptr<RunnerWindow> window;
    Guarded(core, [&] { window = RunnerWindow::Load(instance, core); });
    if (window) {
        status.window = window.get();
        engine.AttachWindow(window->hwnd());
        services.prompt.owner = window->hwnd();
        if (core.gIsNT) StartServiceDispatcher(window->hwnd());

        win::TopLevelWindowProbe windowProbe(core);
        win::WatchedFileProbe fileProbe(services.format);
        RunnerTickParts parts(DueScanServices{engine.dispatcher(), windowProbe, fileProbe}, engine, *window);
        while (!core.gExiting) RunnerLoopPass(core, services.pump, parts);
    }

    services.prompt.owner = nullptr;
    status.window = nullptr;
    Guarded(core, [&] { window.reset(); });
    Guarded(core, [&] { SaveRunnerAtExit(core); });
    Guarded(core, [&] { SendSystemEvent(core, engine, "Brastel Shutdown"); });
    WriteLog(core, kNoEvent, std::string_view("[DT]Brastel Shutdown"), kLogInfo);
    ReportServiceStopped();
    return 0;
}

}  // namespace
}  // namespace tavrix

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) {
    const int code = tavrix::RunWexlo(instance, commandLine);
    // No window handler may run after the shut-down line.
    ::ExitProcess(UINT(code));
}
