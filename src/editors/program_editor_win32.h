#pragma once
// frmEdit, "Event Properties": the property dialog of "Event" events.
#include <windows.h>

#include <functional>
#include <optional>
#include <string>

#include "core/core_state.h"
#include "core/prompt.h"
#include "win/file_dialogs_win32.h"

namespace tavrix {

// The dialogs frmEdit opens in turn. An empty one falls back to the system's
// dialog (file dialogs, folder browser, window picker) or does nothing (the
// keystroke editor and reference, the set-password dialog, until they exist).
struct ProgramEditorHooks {
    std::function<std::optional<OpenFileResult>(HWND owner, const OpenFileRequest&, win::FileDialogKind)> fileDialog;
    std::function<std::string(HWND owner, const std::string& title)> browseFolder;
    std::function<void(HWND owner)> pickWindow;        // frmTasks on WorkEvent
    std::function<void(HWND owner)> editKeystrokes;    // frmKeyEdit, gKeyEditMode 1
    std::function<void(HWND owner)> showKeyReference;  // frmKeyRef
    std::function<void(HWND owner)> setPassword;       // frmSetPwd in account mode (gSetPwdMode 42)
};

// Shows the dialog modally for the event over the main window; true when OK
// wrote it back.
bool ShowProgramEditor(Core& core, HWND mainWindow, int eventIndex, const ProgramEditorHooks& hooks = {});

}  // namespace tavrix
