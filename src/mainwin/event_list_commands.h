#pragma once
// The Event menu's commands on the selected row and the File menu's data-file
// commands, without the window. Each gives a result that tells the window what
// to redraw and, when the command was refused or failed, the message to show.
// Questions go through core.svc.prompt; the window pumps pending messages and
// sets the pointer around the calls.
//
// Add, Remove, Clear, Paste, New and Open refuse while an event runs: they
// move or replace the events the running one and the run dispatcher refer to.
#include <optional>
#include <string>
#include <string_view>

#include "core/core_state.h"
#include "core/event_record.h"
#include "core/event_table.h"
#include "core/prompt.h"
#include "core/table_routines.h"

namespace tavrix {

enum class ListCommandStatus {
    Done,
    Cancelled,       // the user said No or cancelled a dialog
    Refused,         // an event is running
    NothingToPaste,  // Paste before any Copy
    NoEvent,         // the selected row names no event
    Failed,          // a save or load failed; gErrorMessage says why
};

struct ListCommandResult {
    ListCommandStatus status = ListCommandStatus::Done;
    bool rebuildList = false;          // RefreshEventList
    std::optional<int> redrawEvent;    // this event's row shows its new cells
    std::optional<long> selectRow;     // List1(0) selects this row afterwards
    bool dataFileLabel = false;        // Label5 shows DataFileLabelText
    std::optional<PromptRequest> notice;  // a message box for the user
    bool done() const { return status == ListCommandStatus::Done; }
};

// Confirm bit 8: Remove, Clear and Paste ask first.
inline constexpr long kConfirmListEdits = 8;

// Rewrites the step lists of every Multi event after the event at sel was
// added after (AfterAdd) or removed (AfterRemove): later steps follow their
// events, steps of a removed event go, delays stay, and empty pieces and text
// after the last separator are dropped.
enum class StepRenumber { AfterAdd, AfterRemove };
void RenumberStepLists(EventList& table, int sel, StepRenumber rule);

ListCommandResult AddEvent(Core& core);
// Removing the only event leaves one event, emptied as Clear empties it.
ListCommandResult RemoveEvent(Core& core);
// Clear and Paste act on the event chosen (named before the command pumped
// messages), or on none when it has left the table; the forms without it take
// the selection now. Both refuse while an event is running, as Add and Remove do.
ListCommandResult ClearEvent(Core& core);
ListCommandResult ClearEvent(Core& core, const EventRef& chosen);
ListCommandResult CopyEvent(Core& core);
// Before any Copy there is nothing to paste, and the event is left alone.
ListCommandResult PasteEvent(Core& core);
ListCommandResult PasteEvent(Core& core, const EventRef& chosen);

// The values Clear leaves in an event.
EventRecord ClearedEventRecord();

// File New: a fresh table of 21 events and the first free name "new.edf",
// "new1.edf", ... in DataFilePath. Nothing is written until a save.
ListCommandResult NewDataFile(Core& core);
// The first of those names that no file in the folder has.
std::string FreeNewDataFileName(Core& core, std::string_view folder);
// File Open (OpenDataFileDialog).
ListCommandResult OpenDataFile(Core& core);
// File Save.
ListCommandResult SaveDataFileCommand(Core& core);
// File Save As: the window shows the save dialog of SaveAsDialogRequest and
// hands over its answer (empty = Cancel).
OpenFileRequest SaveAsDialogRequest(const Core& core);
ListCommandResult SaveDataFileAs(Core& core, const std::optional<OpenFileResult>& chosen);
// Label5: " " & DataFileName.
std::string DataFileLabelText(const Core& core);

// Properties: the dialog that edits the event's kind. An unknown kind is made
// an Event first.
enum class PropertyEditor { Event, Alarm, Task, Multi, Backup, Inet };
std::optional<PropertyEditor> PropertyEditorFor(Core& core, int eventIndex);
// The schedule editor's caption: the kind and " Schedule".
std::string ScheduleEditorCaption(const Core& core, int eventIndex);

// Make Shortcut: what the shell-link routine is given.
struct ShortcutRequest {
    std::string folder;     // relative to the Start menu's programs folder
    std::string linkName;   // a plain file name, never a path
    std::string target;     // gAppDir & the program file
    std::string arguments;  // "/r<index> /x": run that event at start and exit
};
inline constexpr std::string_view kShortcutFolder = "..\\..\\Desktop";
inline constexpr std::size_t kMaxShortcutNameLength = 100;
// Empty when the selected row names no event.
std::optional<ShortcutRequest> DesktopShortcutFor(const Core& core, std::string_view programFileName);
// The link's file name from the event's name: no path separators, reserved
// characters, "..", leading dots or trailing dots and blanks, at most
// kMaxShortcutNameLength characters; "Event #<index>" when nothing usable is
// left or the name is a device name.
std::string ShortcutLinkName(std::string_view description, int eventIndex);
// The message when the shell-link routine reports 0.
PromptRequest ShortcutFailedNotice();

}  // namespace tavrix
