#pragma once
// What the property dialogs share without a window: the slots each dialog
// copies between the edited event and WorkEvent, the values of the common
// frame (name, ask-before-run, logging level) and the rules for a failed load
// step.
#include <initializer_list>
#include <optional>
#include <utility>
#include <string>
#include <string_view>

#include "core/core_state.h"
#include "core/error_model.h"

namespace tavrix {

enum class EditorDialog { Event, Alarm, Task, Multi, Backup, Inet, Time };

struct SlotRange {
    int first = 0;
    int last = 0;
};

struct EditorSlots {
    std::string_view form;     // frmEdit, ...
    std::string_view caption;  // "" for frmTime: its caller names the kind
    SlotRange load;
    SlotRange writeBack;  // always inside load
    std::string_view loadSuffix;  // ends the text of a failed load step
};
const EditorSlots& SlotsOf(EditorDialog dialog);

// Copies the dialog's load range of event eventIndex into WorkEvent; the
// other slots keep what an earlier dialog left. Gives the identity of the
// event loaded, nothing when there is no such event (nothing is copied).
std::optional<EventId> LoadWorkEvent(Core& core, EditorDialog dialog, int eventIndex);

// OK: the dialog's write-back range of WorkEvent into the event it was loaded
// from, wherever that event sits now; never into the row selected now. When
// that event has left the table the user is told so and nothing is written.
// Returns the event written.
std::optional<int> WriteBackWorkEvent(Core& core, EditorDialog dialog, EventId opened);

// What an editor carries from its load to its OK: the identity of the event
// it opened. WorkEvent is one for every dialog, so it cannot hold it.
class EditedEvent {
public:
    bool Load(Core& core, EditorDialog dialog, int eventIndex) {
        const auto id = LoadWorkEvent(core, dialog, eventIndex);
        id_ = id.value_or(kNoEventId);
        return id.has_value();
    }
    std::optional<int> WriteBack(Core& core, EditorDialog dialog) const { return WriteBackWorkEvent(core, dialog, id_); }

private:
    EventId id_ = kNoEventId;
};

inline constexpr std::string_view kEditedEventGoneNotice =
    "The event these properties belong to is no longer in the list.  Nothing was stored.";

// While the window is locked, a stored run-as password goes only with what
// it was stored with: when `written` would run as an account with the
// password part that `stored` holds, but runs another program, command line,
// folder or keystrokes, as another user, or as the account where `stored`
// did not, true. A password typed in this opening is a new stored form, and
// needs nothing.
bool RunAsChangeNeedsPassword(bool locked, const EventRecord& stored, const EventRecord& written);
// `written` without its stored run-as password (the flag, the user and the
// rest stay): an account's run with no password runs nothing.
void DropRunAsPassword(EventRecord& written);

// ---- The common frame ------------------------------------------------------

inline constexpr std::string_view kAskChoices[] = {"Yes", "No"};
inline constexpr std::string_view kAskTimeouts[] = {"05", "10", "15", "30", "45", "60"};
inline constexpr std::string_view kLogLevels[] = {"None", "Error", "Full"};

// What the frame's controls show at load. A list index that the list cannot
// select is empty; the dialog then leaves the list without a selection and
// reports an invalid property value (380).
struct CommonFrameView {
    std::string name;
    bool ask = false;
    std::optional<int> askChoice;
    std::optional<int> askTime;
    int logLevel = 2;  // above 2 shows "Full"
    bool loadError = false;  // LoadCommonFrame reported a failed step
};
CommonFrameView ReadCommonFrame(const EventRecord& work);

// Stores a list selection as a click does: the canonical forms "0".."5" and a
// log level digit written into character 1 only.
void StoreAskChecked(EventRecord& work, bool checked);
void StoreAskChoice(EventRecord& work, int index);
void StoreAskTime(EventRecord& work, int index);
void StoreLogLevel(EventRecord& work, int index);

// Load of the common frame: stores the selections it made (so the slots
// hold the canonical forms from then on) and rewrites fldAsk only when it is
// "T". The load errors of lists left without a selection are reported on the
// core (see ReportLoadError).
CommonFrameView LoadCommonFrame(Core& core, EditorDialog dialog);

// ---- Failed load steps -----------------------------------------------------

inline constexpr long kErrInvalidPropertyValue = 380;

// A failed step of a dialog's load: passed over silently for a type
// mismatch (13) or a missing path (76) (frmAlarm also for 380); any other
// error sets gErrorMessage to " Error #<n> <description>" and the dialog's
// suffix (" In frmEdit.Load", " In Task Editor Load", ...).
// True when the error line is to show it.
bool ReportLoadError(Core& core, EditorDialog dialog, const ErrorInfo& error);

// The classic Val of a text as an integer list index.
int IndexValue(std::string_view text);

// ---- File pickers ------------------------------------------------------------

inline constexpr unsigned long kOpenDialogFlags = 0x283800;  // path and file must exist, explorer, long names
inline constexpr unsigned long kSaveDialogFlags = 0x80806;   // overwrite prompt, no read-only box, explorer

// What a dialog hands to the file dialog: the filter as pairs of
// description and pattern, each followed by a NUL.
struct FilePickRequest {
    std::string filter;
    std::string fileName;
    std::string defaultExtension;
    std::string initialFolder;
    std::string title;
    unsigned long flags = kOpenDialogFlags;
    bool save = false;
};
std::string FilterPairs(std::initializer_list<std::pair<std::string_view, std::string_view>> pairs);

}  // namespace tavrix
