/*
 * Connects the event list's menu and pop-up commands to the portable commands and shows their
 * results in the main window. Handle screens the ids it knows and asks MainWindowVerdict whether
 * the lock lets the command run. It then calls a portable command and gives its ListCommandResult
 * to Apply, which shows any notice, updates the error line and file label, and refreshes, redraws
 * or selects list rows. AttachEventList builds one shared EventListParts and chains its handlers
 * ahead of the window's existing created, addControls and command hooks.
 */
#include "mainwin/list_commands_win32.h"

#include <utility>

#include "core/event_table.h"
#include "core/path_routines.h"
#include "core/wait_seconds.h"
#include "mainwin/main_window_rules.h"
#include "resource.h"
#include "win/shell_link_win32.h"
#include "win/system_services_win32.h"

namespace tavrix {
namespace {

// n is the count of characters copied, so the view stops before the terminating null and FilePart
// sees only the path.
std::string ThisProgramFileName() {
    char path[MAX_PATH * 2] = {};
    const DWORD n = ::GetModuleFileNameA(nullptr, path, sizeof path);
    return FilePart(std::string_view(path, n));
}

// The file dialog of the portable Open goes through core.svc.prompt; while it
// runs, the prompt shows the window's own dialog and asks the rest as before.
class DialogPrompt : public Prompt {
public:
    DialogPrompt(Prompt& inner, std::function<std::optional<OpenFileResult>(const OpenFileRequest&)> dialog)
        : inner_(inner), dialog_(std::move(dialog)) {}
    // Ordinary questions pass through to the wrapped prompt; only OpenFile goes to the dialog
    // function.
    PromptAnswer Ask(const PromptRequest& request) override { return inner_.Ask(request); }
    std::optional<OpenFileResult> OpenFile(const OpenFileRequest& request) override { return dialog_(request); }

private:
    Prompt& inner_;
    std::function<std::optional<OpenFileResult>(const OpenFileRequest&)> dialog_;
};

// Puts the replacement in core.svc.prompt for the scope and restores the previous pointer in the
// destructor, even when the command throws.
class PromptSwap {
public:
    PromptSwap(Core& core, Prompt& replacement) : core_(core), old_(core.svc.prompt) {
        core_.svc.prompt = &replacement;
    }
    ~PromptSwap() { core_.svc.prompt = old_; }
    PromptSwap(const PromptSwap&) = delete;
    PromptSwap& operator=(const PromptSwap&) = delete;

private:
    Core& core_;
    Prompt* old_;
};

// The event list and its commands, alive as long as the window's hooks.
struct EventListParts {
    // list is built first by declaration order, and its callback reaches commands through this;
    // commands then takes a reference to the finished list.
    EventListParts(Core& core, ListCommandsOptions options)
        : list(core, [this](int id) { commands.Handle(id); }), commands(core, list, std::move(options)) {}
    // commands sees each id first; ids it does not claim fall to the list's own handling.
    bool Handle(int id) { return commands.Handle(id) || list.HandleCommand(id); }

    EventListWindow list;
    ListCommands commands;
};

}  // namespace

// An empty programFileName is filled once, here, with this executable's file name.
ListCommands::ListCommands(Core& core, EventListWindow& list, ListCommandsOptions options)
    : core_(core), list_(list), options_(std::move(options)) {
    if (options_.programFileName.empty()) options_.programFileName = ThisProgramFileName();
}

// Runs pending messages only when a pump service is set; without one it does nothing.
void ListCommands::Pump() {
    if (core_.svc.pump) core_.svc.pump->PumpPending();
}

// The first switch answers false for ids outside the Event and File commands, so AttachEventList's
// hook passes them to the command hook set before.
bool ListCommands::Handle(int id) {
    switch (id) {
        case IDM_EVENT_ADD: case IDM_EVENT_REMOVE: case IDM_EVENT_CLEAR: case IDM_EVENT_COPY: case IDM_EVENT_PASTE:
        case IDM_EVENT_PROPERTIES: case IDM_EVENT_TIME: case IDM_EVENT_SHORTCUT:
        case IDM_FILE_NEW: case IDM_FILE_OPEN: case IDM_FILE_SAVE: case IDM_FILE_SAVE_AS: break;
        default: return false;
    }
    // The list's double-clicks and pop-ups come here past the window's
    // dispatcher: the lock is asked here too. Time asks for the password.
    switch (MainWindowVerdict(list_.mainWindow(), id)) {
        case CommandVerdict::Run: break;
        // A refused command still answers true: the id was recognised, so it does not reach the
        // next hook.
        case CommandVerdict::Refuse: return true;
        // Asks for the password instead of running; the command itself is not carried out in this
        // call.
        case CommandVerdict::AskPassword: list_.AskForPassword(); return true;
    }
    switch (id) {
        case IDM_EVENT_ADD: Apply(AddEvent(core_)); break;
        case IDM_EVENT_REMOVE: Apply(RemoveEvent(core_)); break;
        case IDM_EVENT_CLEAR:
            // Clear and Paste pump through PumpHoldingTheTable rather than Pump, then read
            // SelectedEvent afterwards, so they act on the selection as it stands after the
            // pending messages.
            PumpHoldingTheTable(core_);
            Apply(ClearEvent(core_, SelectedEvent(core_)));
            break;
        case IDM_EVENT_COPY:
            Pump();
            Apply(CopyEvent(core_));
            break;
        case IDM_EVENT_PASTE:
            PumpHoldingTheTable(core_);
            Apply(PasteEvent(core_, SelectedEvent(core_)));
            break;
        case IDM_EVENT_PROPERTIES: Properties(); break;
        case IDM_EVENT_TIME: Schedule(); break;
        case IDM_EVENT_SHORTCUT: MakeShortcut(); break;
        case IDM_FILE_NEW: Apply(NewDataFile(core_)); break;
        case IDM_FILE_OPEN: Open(); break;
        case IDM_FILE_SAVE: {
            // Pending messages run before saving, and the wait cursor lasts only for the save's
            // scope.
            Pump();
            WaitCursor wait;
            Apply(SaveDataFileCommand(core_));
            break;
        }
        case IDM_FILE_SAVE_AS: SaveAs(); break;
        default: break;
    }
    return true;
}

// The notice comes first, then the error line, which is written only on failure with a non-empty
// gErrorMessage. The list is rebuilt before the redraw and selection, so those apply to the
// rebuilt rows.
void ListCommands::Apply(const ListCommandResult& result) {
    if (result.notice && core_.svc.prompt) core_.svc.prompt->Ask(*result.notice);
    HWND main = list_.mainWindow();
    if (result.status == ListCommandStatus::Failed && !core_.gErrorMessage.empty())
        if (HWND label4 = ::GetDlgItem(main, IDC_ERROR_LINE)) ::SetWindowTextA(label4, ErrorLineText(core_).c_str());
    if (result.rebuildList) list_.Refresh();
    if (result.redrawEvent) list_.RedrawEvent(*result.redrawEvent);
    if (result.selectRow) list_.SelectRow(*result.selectRow);
    if (result.dataFileLabel)
        if (HWND label5 = ::GetDlgItem(main, IDC_FILE_NAME_BOX)) ::SetWindowTextA(label5, DataFileLabelText(core_).c_str());
}

// editorOpen_ stops a second editor while one is open; its guard is released on every return path,
// including an empty selection.
void ListCommands::Properties() {
    if (editorOpen_) return;
    BusyGuard open(editorOpen_);
    PumpHoldingTheTable(core_);
    WaitCursor wait;
    const auto selected = SelectedEventIndex(core_);
    // No selected event: nothing opens and nothing is redrawn.
    if (!selected) return;
    {
        // The editor writes back to this event: the table keeps its shape
        // while the dialog is open.
        BusyGuard busy(core_.scheduler.mBusy);
        // mBusy and tableLock are held only while the editor runs and are released before the
        // redraw below.
        TableLock editing(core_.scheduler.tableLock);
        const auto editor = PropertyEditorFor(core_, *selected);
        // With no properties editor in the options nothing opens, yet the event is still redrawn.
        if (editor && options_.editors.properties) options_.editors.properties(*editor, *selected);
    }
    // An unknown kind became an Event above, so the kind's cell is redrawn too.
    list_.RedrawEvent(*selected);
}

// Works like Properties without the pump first; the schedule editor gets the index and the caption
// from ScheduleEditorCaption.
void ListCommands::Schedule() {
    if (editorOpen_) return;
    BusyGuard open(editorOpen_);
    WaitCursor wait;
    const auto selected = SelectedEventIndex(core_);
    if (!selected) return;
    {
        BusyGuard busy(core_.scheduler.mBusy);
        TableLock editing(core_.scheduler.tableLock);
        if (options_.editors.schedule) options_.editors.schedule(*selected, ScheduleEditorCaption(core_, *selected));
    }
    list_.RedrawEvent(*selected);
}

// Pumps before and after, and ends quietly when DesktopShortcutFor gives no request. A missing
// folder and a failed link both show ShortcutFailedNotice when a prompt exists.
void ListCommands::MakeShortcut() {
    WaitCursor wait;
    Pump();
    const auto request = DesktopShortcutFor(core_, options_.programFileName);
    if (!request) return;
    // The link goes straight into the desktop folder; the shell's own look-up
    // replaces the path relative to the Start menu.
    const auto folder = options_.shortcutFolder ? options_.shortcutFolder() : win::DesktopDirectory();
    // The link's working folder is the target's own folder.
    const win::ShellLink link{request->target, request->arguments, PathPart(request->target)};
    if (!folder || !win::CreateShellLink(*folder, request->linkName, link))
        if (core_.svc.prompt) core_.svc.prompt->Ask(ShortcutFailedNotice());
    Pump();
}

// The owner is UserWindow of the main window; a fileDialog in the options replaces the system's
// dialogs for both Open and Save.
std::optional<OpenFileResult> ListCommands::ShowDialog(const OpenFileRequest& request, win::FileDialogKind kind) {
    HWND owner = win::UserWindow(list_.mainWindow());
    if (options_.fileDialog) return options_.fileDialog(owner, request, kind);
    return win::ShowFileDialog(owner, request, kind);
}

// Without a prompt there is nothing for DialogPrompt to wrap, so Open does nothing.
void ListCommands::Open() {
    if (!core_.svc.prompt) return;
    DialogPrompt prompt(*core_.svc.prompt,
                        [this](const OpenFileRequest& r) { return ShowDialog(r, win::FileDialogKind::Open); });
    ListCommandResult result;
    {
        // The swap ends before Apply, so any notice Apply shows goes through the original prompt.
        PromptSwap swap(core_, prompt);
        result = OpenDataFile(core_);
    }
    Apply(result);
}

// SaveDataFileAs receives the dialog's answer as it is, empty or not.
void ListCommands::SaveAs() {
    const auto chosen = ShowDialog(SaveAsDialogRequest(core_), win::FileDialogKind::Save);
    Apply(SaveDataFileAs(core_, chosen));
}

// Each replaced hook keeps the one it replaces and calls it after the list's part;
// refreshEventList is replaced outright. The lambdas' shared_ptr copies keep parts alive as long
// as any of these hooks lives.
void AttachEventList(Core& core, MainWindowOptions& options, ListCommandsOptions commands) {
    auto parts = std::make_shared<EventListParts>(core, std::move(commands));
    auto created = std::move(options.created);
    options.created = [parts, created](HWND window) {
        parts->list.Attach(window);
        if (created) created(window);
    };
    auto addControls = std::move(options.hooks.addControls);
    options.hooks.addControls = [parts, addControls] {
        parts->list.AddControls();
        if (addControls) addControls();
    };
    options.hooks.refreshEventList = [parts] { parts->list.Refresh(); };
    auto command = std::move(options.hooks.command);
    options.hooks.command = [parts, command](int id) {
        if (!parts->Handle(id) && command) command(id);
    };
}

}  // namespace tavrix
