// Marlek: the main program's entry. Start-up and shut-down run in the order the
// other programs rely on (log lines, saves, the single-instance rules).
#include <windows.h>

#include <exception>
#include <functional>
#include <optional>
#include <utility>

#include "core/command_line.h"
#include "core/core_state.h"
#include "core/data_file.h"
#include "core/data_file_io.h"
#include "core/event_log.h"
#include "core/event_table.h"
#include "core/path_routines.h"
#include "core/settings.h"
#include "core/settings_file.h"
#include "core/startup_rules.h"
#include "core/due_scan.h"
#include "core/scan_handover_record.h"
#include "core/schedule_probes.h"
#include "core/startup_handover.h"
#include "core/missed_events.h"
#include "core/password_file.h"
#include "core/startup_files.h"
#include "mainwin/main_window_rules.h"
#include "mainwin/about_box_win32.h"
#include "mainwin/list_commands_win32.h"
#include "mainwin/log_viewer_win32.h"
#include "mainwin/main_window_win32.h"
#include "mainwin/print_dialog_win32.h"
#include "mainwin/queue_window_win32.h"
#include "editors/event_editors_win32.h"
#include "editors/key_ref_win32.h"
#include "editors/notify_options_win32.h"
#include "mainwin/password_dialog_win32.h"
#include "mainwin/password_dialogs_win32.h"
#include "engine/main_engine_win32.h"
#include "engine/options_dialog_win32.h"
#include "engine/zip_backup.h"
#include "resource.h"
#include "core/runner_start_stop.h"
#include "win/dialog_routines_win32.h"
#include "win/message_pump_win32.h"
#include "win/runner_host_win32.h"
#include "win/service_control_win32.h"
#include "win/schedule_probes_win32.h"
#include "win/startup_win32.h"
#include "win/system_services_win32.h"

namespace tavrix {
namespace {


// The platform services for one run. Core keeps only pointers to these members, and they are
// declared before core in RunMarlek, so they are destroyed after it.
struct MarlekServices {
    win::SystemClock clock;
    win::SystemDateTimeFormat format;
    win::MessageBoxPrompt prompt;
    win::MachineSecretProtector secrets;
    Win32MessagePump pump;
};

// A failing step never stops start-up or shut-down: its text is kept as the
// last error and the next step runs.
void Guarded(Core& core, const std::function<void()>& step) {
    // std::bad_alloc is caught first because it also derives from std::exception. Each failure
    // overwrites gErrorMessage, so only the latest is kept, and exceptions not derived from
    // std::exception are not caught here.
    try {
        step();
    } catch (const std::bad_alloc&) {
        core.gErrorMessage = FormatErrorText(MakeError(kErrOutOfMemory), "Main");
    } catch (const std::exception& e) {
        core.gErrorMessage = FormatErrorText(MakeError(kErrInvalidCall, e.what()), "Main");
    }
}

// Looks for any top-level window with the main window title. A minimized one is restored before it
// is brought to the front, and true tells the caller to end this copy.
bool RestoreOtherMainWindow() {
    HWND other = ::FindWindowA(nullptr, kMainWindowTitle.data());
    if (!other) return false;
    if (::IsIconic(other)) ::ShowWindow(other, SW_RESTORE);
    ::SetForegroundWindow(other);
    return true;
}

// Copies the text into a std::string for WriteLog. The empty text gives the blank line written
// after both the start-up and the shut-down lines.
void LogLine(Core& core, const char* text) {
    std::string line = text;
    WriteLog(core, -1, line, 1);
}

// Each save is guarded on its own, so a failing settings write still lets the data and password
// files be saved. gSavedAtExit is set even after a failure, so the exit path does not run the
// saves again.
void SaveAll(Core& core) {
    Guarded(core, [&] { WriteSetup(core, 0); });
    Guarded(core, [&] { SaveDataFile(core); });
    Guarded(core, [&] { SavePasswordFile(core); });
    core.startup.gSavedAtExit = true;
}

// Start-up order is system facts, settings, command line, single-instance checks with the runner
// stopped, hand-over, data load, then the main window. After the message loop come the saves, the
// runner's restart and the end of the hand-over.
int RunMarlek(HINSTANCE instance, const char* commandLine) {
    MarlekServices services;
    Core core;
    core.mode = MarlekMode();
    // From here on, every core routine reaches the file system, clock, prompts, secrets and pump
    // through these pointers.
    core.svc.fs = &RealFileSystem();
    core.svc.clock = &services.clock;
    core.svc.format = &services.format;
    core.svc.prompt = &services.prompt;
    core.svc.secrets = &services.secrets;
    core.svc.pump = &services.pump;

    Guarded(core, [&] { win::ReadWindowsVersion(core); });
    core.system.gSystemDir = win::SystemFolder();
    const std::string exePath = win::ProgramPath();
    Guarded(core, [&] { core.gAppDir = JoinPath(PathPart(exePath), ""); });
    // Session capabilities are probed only when gIsWin2000XP is set, so this step has to come
    // after ReadWindowsVersion.
    if (core.system.gIsWin2000XP) Guarded(core, [&] { win::DetectSessionCaps(core); });
    Guarded(core, [&] { win::DetectShellFolderApi(core); });
    Guarded(core, [&] {
        win::InitScreenMetrics(core);
        // Screen size in twips is the pixel count times the per-pixel factor; 1024 pixels across
        // with a factor of 15 gives 15360 twips. It shares one guarded step with
        // InitScreenMetrics, so a throw there leaves both sizes unset.
        core.system.gScreenWidthTwips = long(::GetSystemMetrics(SM_CXSCREEN) * core.system.gTwipsPerPixelX);
        core.system.gScreenHeightTwips = long(::GetSystemMetrics(SM_CYSCREEN) * core.system.gTwipsPerPixelY);
    });
    // Before the settings are read: a save killed inside its replace may
    // have left them only in a temporary.
    Guarded(core, [&] { RecoverSettingsFile(core); });
    Guarded(core, [&] { ReadSetup(core); });
    // A null command line counts as empty. ParseCommandLine runs only for a non-empty one and only
    // after ReadSetup, so what it sets overrides the values just read.
    const std::string args = commandLine ? commandLine : "";
    if (!args.empty()) Guarded(core, [&] { ParseCommandLine(core, args); });

    win::Win32RunnerHost runnerHost(core.gAppDir);
    // The runner host's lines go into the event log with no event, errors as kLogError. Its
    // messages use the program's own prompt and title.
    runnerHost.log = [&core](const std::string& text, bool error) {
        WriteLog(core, kNoEvent, text, error ? kLogError : kLogInfo);
    };
    runnerHost.message = [&services](const std::string& text) {
        PromptRequest r;
        r.text = text;
        r.title = std::string(kApplicationTitle);
        services.prompt.Ask(r);
    };
    // Both session branches share this stop. Its result becomes gRunnerWasRunning, which decides
    // at exit whether the runner is started again.
    auto stopRunner = [&] {
        StopRunnerOptions stop;
        stop.isNT = core.system.gIsNT;
        return StopRunner(runnerHost, services.pump, services.clock, stop);
    };

    // The mutex lives until the process ends, marking this copy as running.
    win::SingleInstance instanceMark("Marlek", exePath);
    // Only a run with both the run and exit switches skips the local single-instance checks; it
    // still meets the remote-session checks.
    const bool runAndExit = core.startup.gRunSwitch && core.startup.gExitSwitch;
    if (core.system.gRemoteSession) {
        if (!core.settings.Allow_Remote) {
            PromptRequest r;
            r.text = std::string("Sorry, remote sessions are currently disabled. You need to enable\r") +
                     "remote sessions (Options -> Remote -> Allow remote sessions) on\r" +
                     "the local machine before you can run " + std::string(kApplicationTitle) + " from a\r" + "remote session.";
            r.title = std::string(kApplicationTitle);
            services.prompt.Ask(r);
            return 0;
        }
        // Another copy is known by an earlier instance's mutex or by a window with the main title.
        // It ends this copy unless Remote_Multinstance is on or this is a run-and-exit.
        const bool otherCopy = instanceMark.previousInstanceRuns() || ::FindWindowA(nullptr, kMainWindowTitle.data());
        if (otherCopy && !core.settings.Remote_Multinstance && !runAndExit) return 0;
        Guarded(core, [&] { core.startup.gRunnerWasRunning = stopRunner(); });
        // Checked again after the runner was stopped, and a runner service reported as "Running"
        // counts too. A true value makes the hand-over use BesideAnother.
        core.startup.gOtherCopyActive = instanceMark.previousInstanceRuns() || ::FindWindowA(nullptr, kMainWindowTitle.data()) ||
                                win::ServiceStateText(kRunnerServiceName) == "Running";
    } else if (!runAndExit) {
        // Locally, an earlier instance ends this copy silently, and an existing main window is
        // brought forward before this copy ends. Only when neither is found is the runner stopped.
        if (instanceMark.previousInstanceRuns()) return 0;
        if (RestoreOtherMainWindow()) return 0;
        Guarded(core, [&] { core.startup.gRunnerWasRunning = stopRunner(); });
        if (core.startup.gRunnerWasRunning) services.pump.PumpPending();
    }

    // A runner stopped here ran the events until now: its record and the
    // second it stopped at are taken at once, and gone on from after the load.
    ScanHandOver handOver{kMainProgramSide, runAndExit              ? HandOverPart::RunsAndExits
                                            : core.startup.gOtherCopyActive ? HandOverPart::BesideAnother
                                                                    : HandOverPart::Schedules};
    // The part chosen above is RunsAndExits for a run-and-exit, BesideAnother when another copy is
    // active, and Schedules otherwise. TakeHandOver is also told whether the runner was stopped
    // here.
    Guarded(core, [&] {
        TakeHandOver(core, handOver, core.startup.gRunnerWasRunning ? OtherProgram::Stopped : OtherProgram::NotRunning);
    });
    LogLine(core, "[DT]Tavrix Startup");
    LogLine(core, "");
    // The wait cursor and a pump pass happen only for a start without the run switch.
    if (!core.startup.gRunSwitch) {
        ::SetCursor(::LoadCursor(nullptr, IDC_WAIT));
        services.pump.PumpPending();
    }
    LoadStartupFiles(core);
    Guarded(core, [&] { GoOnAfterLoad(core, handOver); });
    core.password.gLocked = ProtectionOnAtStartup(core);

    MainEngine engine(core);
    win::TopLevelTitleSource windowTitles(core);
    TitleSnapshotProbe windowProbe(windowTitles);
    win::WatchedFileProbe fileProbe(services.format);
    DueScanServices dueScan{engine.dispatcher(), windowProbe, fileProbe};
    MainWindowOptions options;
    options.instance = instance;
    options.dueScan = &dueScan;
    // The hooks capture core, engine and other locals by reference. That holds because the main
    // window and its loop end inside this function, before those locals go.
    options.hooks.runNow = [&](const EventRef& chosen) { engine.dispatcher().RunNow(core, chosen); };
    options.hooks.runStartupEvents = [&] { engine.dispatcher().RunStartupEvents(core); };
    options.hooks.processTerminationQueue = [&] { engine.ProcessQueue(core); };
    options.hooks.queuedCount = [&] { return CountQueued(core.engine.TermQueue); };
    options.hooks.clearQueue = [&] { ClearQueue(core.engine.TermQueue); };
    MissedCheckServices missedCheck{engine.dispatcher(), engine.notifier()};
    options.hooks.checkMissedEvents = [&] { CheckMissedEvents(core, missedCheck); };
    options.hooks.savePasswordFile = [&] { SavePasswordFile(core); };
    options.hooks.sendNotification = [&] {
        std::string method;
        engine.notifier().SendNotification(core, method);
    };
    options.hooks.sendClosingNotification = [&] { engine.SendClosingNotice(core, true); };
    options.hooks.sendWaitingNoticesAtClose = [&] { engine.SendClosingNotice(core, false); };
    options.hooks.sendWaitingNotices = [&] { engine.notifier().SendWaitingNotices(core); };
    options.hooks.setStartupMode = [&](int mode) {
        return SetStartupMode(runnerHost, core.gAppDir, core.system.gIsNT, mode);
    };

    // mainWindow stays null until CreateMainWindow returns. The dialog and help hooks capture it
    // by reference, so they see the handle once it is set.
    HWND mainWindow = nullptr;
    // The options, notify, password question and print dialogs return their own result. The other
    // listed dialogs return true, and an unlisted one returns false.
    options.hooks.showDialog = [&](MainDialog dialog) {
        switch (dialog) {
            case MainDialog::Queue: ShowQueueWindow(core, mainWindow); return true;
            case MainDialog::LogView: ShowLogViewer(core, mainWindow); return true;
            case MainDialog::KeyReference: ShowKeyReference(core, mainWindow, KeyReferencePage::Keys); return true;
            case MainDialog::TipOfTheDay:
                ShowKeyReference(core, mainWindow, KeyReferencePage::TipOfTheDay);
                return true;
            case MainDialog::Preferences: return ShowOptionsDialog(core, mainWindow, kPreferencesFace);
            case MainDialog::TimerOptions: return ShowOptionsDialog(core, mainWindow, kTimerFace);
            case MainDialog::RemoteOptions: return ShowOptionsDialog(core, mainWindow, kRemoteFace);
            case MainDialog::About: ShowAboutBox(mainWindow); return true;
            case MainDialog::Notify:
                // The notify dialog gets a callback so it can ask for the password over its own
                // window.
                return ShowNotifyOptions(core, mainWindow, engine.notifier(),
                                         [&](HWND over) { return ShowPasswordQuestion(core, over, engine.notifier()); });
            // Another program can ask for it over an open dialog: owned by the
            // main window, its close would free the window under that dialog.
            case MainDialog::GetPassword:
                return ShowPasswordQuestion(core, win::UserWindow(mainWindow), engine.notifier());
            case MainDialog::PasswordOptions: ShowPasswordOptions(core, mainWindow); return true;
            case MainDialog::Print: return ShowPrintDialog(core, mainWindow);
            default: return false;
        }
    };
    options.hooks.abortBackup = [&core] { AbortBackup(core); };
    options.hooks.showHelp = [&](unsigned command, unsigned long data) {
        win::ShowHelp(core, mainWindow, command, data);
    };
    ListCommandsOptions listCommands;
    listCommands.editors = MakeEventEditors(core);
    AttachEventList(core, options, std::move(listCommands));

    // gStartingUp is true only while the main window is being created.
    core.startup.gStartingUp = true;
    Guarded(core, [&] { mainWindow = CreateMainWindow(core, options); });
    // Prompts are owned by the main window from here on. endProgram lets the engine close that
    // window through ExitMainWindowAfterTheRun.
    services.prompt.owner = mainWindow;
    engine.AttachWindow(mainWindow);
    engine.endProgram = [&mainWindow](Core&) { ExitMainWindowAfterTheRun(mainWindow); };
    core.startup.gStartingUp = false;
    // A window that failed to open, whether by a null handle or a throw, sets gExiting. The loop
    // is then skipped, but the saves and hand-over below still run.
    if (!mainWindow) core.gExiting = true;

    while (!core.gExiting) {
        // Each pass handles everything queued first, then checks for an exit or WM_QUIT before
        // blocking again.
        services.pump.PumpPending();
        if (core.gExiting || services.pump.QuitReceived()) break;
        // Block until the next message instead of spinning on an empty queue.
        // That wait is the yield to other programs too: a sleep here would
        // only hold every click and key back by the sleep's length.
        services.pump.WaitForMessageOrTimeout(INFINITE);
    }
    Guarded(core, [&] { CloseMainWindowForExit(mainWindow); });
    // The window is gone, so any later prompt gets no owner.
    services.prompt.owner = nullptr;

    // The saves run here unless something already ran them and set gSavedAtExit.
    if (!core.startup.gSavedAtExit) SaveAll(core);
    // For example, if the runner was stopped at start-up and nothing has started it since,
    // gRunnerWasRunning is true, gRunnerStarted is false, and the runner is started again below.
    const bool startsRunner = (core.startup.gExitToRunner || core.startup.gRunnerWasRunning) && !core.startup.gRunnerStarted;
    // The scan record is left before StartRunner runs, for a runner about to start or one already
    // taking over.
    if (startsRunner || core.startup.gRunnerTakingOver) Guarded(core, [&] { LeaveScanRecord(core, handOver.side.leaves); });
    if (startsRunner) {
        Guarded(core, [&] { core.startup.gRunnerStarted = StartRunner(runnerHost, core.gAppDir, core.system.gRemoteSession); });
    }
    // A hand-over's record says where the runner goes on; without one the
    // user stopped the scheduling, and no later start goes on from here.
    Guarded(core, [&] { SchedulingEndsAtExit(core, handOver); });
    LogLine(core, "[DT]Tavrix Shutdown");
    LogLine(core, "");
    return 0;
}

}  // namespace
}  // namespace tavrix

// Library search is restricted before anything else loads. ExitProcess then ends the process with
// RunMarlek's code.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) {
    tavrix::win::UseSafeLibrarySearch();
    const int code = tavrix::RunMarlek(instance, commandLine);
    // No window handler may run after the shut-down line.
    ::ExitProcess(UINT(code));
}
