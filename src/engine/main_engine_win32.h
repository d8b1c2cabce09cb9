#pragma once
// The engine as the main program runs it: the run dispatcher with the
// ask-before-run question, program events with the real process, window and
// key services, the termination queue, and the engine's texts on the main
// window's activity and error lines.
#include <windows.h>

#include "core/core_state.h"
#include "core/run_dispatcher.h"
#include "engine/engine_status.h"
#include "engine/process_routines_win32.h"
#include "engine/program_event.h"
#include "engine/prompts_dialog_win32.h"
#include "engine/recycle_bin_win32.h"
#include "engine/send_keys_win32.h"
#include "engine/termination_queue.h"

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
    MainEngine();
    void DoEvent(Core& core) override;

    // Points the engine's texts, keys and dialogs at the main window.
    void AttachWindow(HWND window);
    void ProcessQueue(Core& core);

    EventRunDispatcher& dispatcher() { return dispatcher_; }

private:
    MainWindowStatus status_;
    Win32ProcessActions processes_;
    Win32WindowActions windows_;
    win::SendInputSender keys_;
    win::ShellRecycleBin recycleBin_;
    Notifier notifier_;
    PromptsDialog question_;
    EventRunDispatcher dispatcher_;
    HWND window_ = nullptr;
};

}  // namespace tavrix
