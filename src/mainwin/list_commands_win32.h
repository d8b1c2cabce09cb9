#pragma once
// The Event menu's commands and the File menu's data-file commands in
// frmEvent: each runs its portable command (event_list_commands.h), shows the
// message box its result asks for and brings the list up to date.
#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/core_state.h"
#include "core/prompt.h"
#include "mainwin/event_list_commands.h"
#include "mainwin/event_list_win32.h"
#include "mainwin/main_window_win32.h"
#include "win/file_dialogs_win32.h"

namespace tavrix {

// The property dialogs; until one is given the command opens nothing.
struct EventEditors {
    std::function<void(PropertyEditor editor, int eventIndex)> properties;
    std::function<void(int eventIndex, const std::string& caption)> schedule;
};

struct ListCommandsOptions {
    EventEditors editors;
    // The program a desktop shortcut starts, in gAppDir; empty: this program.
    std::string programFileName;
    // Where desktop shortcuts go; empty: the user's desktop folder.
    std::function<std::optional<std::string>()> shortcutFolder;
    // The open and save dialogs; empty: the system's common dialogs.
    std::function<std::optional<OpenFileResult>(HWND owner, const OpenFileRequest&, win::FileDialogKind)> fileDialog;
};

class ListCommands {
public:
    ListCommands(Core& core, EventListWindow& list, ListCommandsOptions options);
    // Carries out a command of the Event and File menus; false for any other
    // id. A command the lock refuses does nothing: a posted command or an
    // accelerator arrives whatever its menu item's state.
    bool Handle(int id);

private:
    void Apply(const ListCommandResult& result);
    void Properties();
    void Schedule();
    void MakeShortcut();
    void Open();
    void SaveAs();
    void Pump();
    std::optional<OpenFileResult> ShowDialog(const OpenFileRequest& request, win::FileDialogKind kind);

    Core& core_;
    EventListWindow& list_;
    ListCommandsOptions options_;
    // One editor at a time: they share WorkEvent, and a command can still
    // reach the window under an open one (a posted command, a nested pump).
    BusyCount editorOpen_;
};

// Wires the event list and its commands into the main window: fills
// options.created, options.hooks.addControls, refreshEventList and command.
// Command ids that are not the list's go on to the command hook that was set
// before. The window's other hooks (runNow, showDialog, applySecurityState,
// clearBar) are read from the window when needed, so they may be set before
// or after this call.
void AttachEventList(Core& core, MainWindowOptions& options, ListCommandsOptions commands = {});

}  // namespace tavrix
