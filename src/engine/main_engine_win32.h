#pragma once
// The engine as the main program runs it: the run dispatcher with the
// ask-before-run question, program events with the real process, window and
// key services, the termination queue, and the engine's texts on the main
// window's activity and error lines.
#include <windows.h>

#include <functional>
#include <memory>

#include "core/application_title.h"
#include "core/core_state.h"
#include "core/run_dispatcher.h"
#include "core/settings.h"
#include "core/settings_file.h"
#include "engine/alarm_window_win32.h"
#include "engine/engine_status.h"
#include "engine/internet_transfers.h"
#include "engine/mail_phone_win32.h"
#include "engine/notifications.h"
#include "engine/pumped_internet_api.h"
#include "engine/process_routines_win32.h"
#include "engine/program_event.h"
#include "engine/prompts_dialog_win32.h"
#include "engine/recycle_bin_win32.h"
#include "engine/send_keys_win32.h"
#include "engine/task_actions_win32.h"
#include "engine/task_event.h"
#include "engine/termination_queue.h"
#include "engine/wininet_api_win32.h"

namespace tavrix {

// Label3 and Label4 of the main window, once it exists.
class MainWindowStatus : public EngineStatus {
public:
    HWND window = nullptr;
    void SetActivityText(const std::string& text) override;
    void SetErrorLine(const std::string& text) override;
};

class MainEngine : public EventEngine {
public:
    // Its network calls wait through the pump of `core` (the thread that builds it).
    explicit MainEngine(Core& core);
    // The runner's engine: its texts go to `status` (no error line there) and
    // its own window carries `ownTitle`.
    MainEngine(Core& core, EngineStatus& status, std::string ownTitle);
    void DoEvent(Core& core) override;
    void DoMacro(Core& core) override;
    void DoTask(Core& core) override;
    void DoBackup(Core& core) override;

    // The transfer and mail routines of "Inet" events; an empty one is
    // reported as not available.
    InetRoutines inet;
    // How "Exit Tavrix" ends the program; when empty (the runner), the exit
    // flag, which ends the program's loop once the run is over.
    std::function<void(Core&)> endProgram;
    void ShowAlarm(Core& core, bool modal) override;

    // Points the engine's texts, keys and dialogs at the main window.
    void AttachWindow(HWND window);
    void ProcessQueue(Core& core);

    EventRunDispatcher& dispatcher() { return dispatcher_; }
    // The one internet session of the program, shared by the transfers, the
    // multi-events' URL test and the notification upload.
    InternetServices& internet() { return internet_; }
    NotificationSender& notifier() { return notifier_; }
    // The notices still waiting and, with `endNotice`, the notice of the
    // program's end (gNotifySubject and gNotifyBody) after them, with a few
    // seconds in all: a server that does not answer must not hold the end.
    // When it was cut short, the log says that it was not sent.
    void SendClosingNotice(Core& core, bool endNotice);

private:
    // DoEvent with the program's exit code, which a multi-event compares.
    long RunProgramEvent(Core& core);

    MainWindowStatus status_;
    Win32ProcessActions processes_;
    Win32WindowActions windows_;
    win::SendInputSender keys_;
    win::ShellRecycleBin recycleBin_;
    Win32SystemShutdown shutdown_;
    Win32FolderLister folders_;
    SimpleMapiMail mail_;
    TapiPhone phone_;
    PromptsDialog question_;
    WinmmAlarmSound alarmSound_;
    AlarmWindow alarm_{alarmSound_};
    EventRunDispatcher dispatcher_;
    std::shared_ptr<WinInetApi> inetLibrary_ = std::make_shared<WinInetApi>();
    PumpedInternetApi inetApi_;
    Win32LocalFolders localFolders_;
    HWND window_ = nullptr;
    EngineStatus* out_ = &status_;
    std::string ownTitle_ = "Tavrix Professional";
    InternetServices internet_{inetApi_, localFolders_, *out_, notifier_, {}, {}, {}};
    // The runner gives it its own reduced settings writer.
    NotificationSender notifier_{
        NotificationServices{mail_, phone_, internet_, *out_, std::string(kApplicationTitle), [](Core& c, int mode) { return WriteSetup(c, mode); }}};
    void WireInternet();
};

}  // namespace tavrix
