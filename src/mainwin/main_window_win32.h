#pragma once
// frmEvent, the main program's one main window: menus, toolbar buttons, status
// lines, the event list's frame, the tray icon and the scheduler's timer.
#include <windows.h>

#include <functional>

#include "core/core_state.h"
#include "core/due_scan.h"
#include "mainwin/main_window_hooks.h"
#include "mainwin/security_state.h"

namespace tavrix {

inline constexpr char kMainWindowClass[] = "TavrixFrmEvent";

struct MainWindowOptions {
    HINSTANCE instance = nullptr;   // registers the window classes
    HMODULE resources = nullptr;    // menus, accelerators and the icon; `instance` when null
    // What the timer's due scan runs events with (required).
    DueScanServices* dueScan = nullptr;
    MainWindowHooks hooks;
    // Called once the window's own children exist, before its load steps, so
    // the pieces that live inside it (the event list) know the window.
    std::function<void(HWND window)> created;
};

// Loads frmEvent (its load steps run here, the "/R" runs and the "/X" exit
// among them), then shows it normal, or minimised when WindowStyle is exactly
// "Minimized". Returns nullptr when the window cannot be created (or no
// dueScan is given). The window
// closes itself: an accepted close saves, unloads (gExiting := true) and
// destroys it. Questions go through core.svc.prompt, waits through
// core.svc.pump; both must outlive the window.
HWND CreateMainWindow(Core& core, const MainWindowOptions& options);

// The end of the program: carries out a close that is still pending, or
// closes the window from code, without questions (saving unless already saved).
// Does nothing when the window is gone.
void CloseMainWindowForExit(HWND window);

// An exit that the running event itself asks for ("Exit Tavrix"): accepted
// without a question (there is nobody to answer one when it runs unattended)
// and carried out once the run is over.
void ExitMainWindowAfterTheRun(HWND window);
// What a command does now in this window, by the lock's one table: the list,
// its pop-ups and its commands ask here, however the command arrived.
CommandVerdict MainWindowVerdict(HWND window, int commandId);
// ApplySecurityState: what the lock enables, disables, hides and shows, from
// gLocked and the slots (after an unlock elsewhere, as the list's).
void ApplyMainWindowSecurity(HWND window);
// The options the window was created with (its hooks among them); null when
// the window is not a main window or is gone.
const MainWindowOptions* MainWindowOptionsOf(HWND window);
// True from the start of the load until the first activation.
bool MainWindowLoading(HWND window);

// The main window of this thread, or null: the owner a dialog over it takes
// its icon from when it was opened by another dialog.
HWND FindMainWindow();
// gErrorMessage and gErrorHint in the window's error line (Label4), for a
// dialog over it whose step failed.
void ShowErrorLine(const Core& core, HWND window);

}  // namespace tavrix
