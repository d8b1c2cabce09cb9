#include "mainwin/event_list_commands.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "core/data_file.h"
#include "core/data_file_io.h"
#include "core/data_file_reload.h"
#include "core/event_fields.h"
#include "core/event_log.h"
#include "core/event_table.h"
#include "core/path_routines.h"
#include "core/settings.h"
#include "core/settings_file.h"
#include "core/table_routines.h"
#include "mainwin/event_list_model.h"
#include "mainwin/main_window_rules.h"

namespace tavrix {
namespace {

constexpr int kNewFileEvents = 21;
// A folder name with a wildcard matches a file whatever the number; the search
// must end all the same.
constexpr int kMaxNewFileNumber = 9999;
constexpr unsigned long kSaveDataFileFlags = 0x80806;

ListCommandResult WithStatus(ListCommandStatus status) {
    ListCommandResult r;
    r.status = status;
    return r;
}

PromptRequest Notice(std::string text) {
    PromptRequest n;
    n.text = std::move(text);
    n.title = std::string(kApplicationTitle);
    n.buttons = PromptButtons::Ok;
    n.icon = PromptIcon::Exclamation;
    return n;
}

ListCommandResult WithNotice(ListCommandStatus status, std::string text) {
    ListCommandResult r = WithStatus(status);
    r.notice = Notice(std::move(text));
    return r;
}

// Something holds an event by its place (a run, its question, a scan): the
// table must keep its shape until it lets go.
std::optional<ListCommandResult> RefusedWhileRunning(const Core& core, std::string_view what) {
    if (!TableHeld(core)) return std::nullopt;
    return WithNotice(ListCommandStatus::Refused, "Sorry, I can't " + std::string(what) +
                                                      " while an event is running.  Please try again when it has "
                                                      "finished.");
}

// The selected event, asked about first. The question pumps messages; the
// table lock keeps the table's shape meanwhile, and the event is found again
// by its identity afterwards, so the change that follows (with no pump in
// between) goes to the event the user was asked about or to none.
struct AskedEvent {
    ListCommandResult result;
    std::optional<int> index;
    bool done() const { return index.has_value(); }
};

// The event chosen has left the table (a reload, a New or Open in a pump):
// nothing is changed, and the user and the log are told.
AskedEvent ChosenEventGone(Core& core, const EventRef& chosen, std::string_view what) {
    WriteLog(core, kNoEvent,
             "[DT]" + std::string(what) + " of Event #" + std::to_string(chosen.index) +
                 " not done: the event is no longer in the table",
             kLogInfo);
    return {WithNotice(ListCommandStatus::NoEvent,
                       "Sorry, the event you chose is no longer in the list, so I have changed nothing."),
            std::nullopt};
}

template <class Ask>
AskedEvent AskAboutChosen(Core& core, EventRef chosen, std::string_view what, Ask&& ask) {
    if (!chosen) return {WithStatus(ListCommandStatus::NoEvent), std::nullopt};
    const auto sel = chosen.Resolve(core);
    if (!sel) return ChosenEventGone(core, chosen, what);
    {
        TableLock asking(core.scheduler.tableLock);
        if (!ask(*sel)) return {WithStatus(ListCommandStatus::Cancelled), std::nullopt};
    }
    if (!chosen.Resolve(core)) return ChosenEventGone(core, chosen, what);
    return {ListCommandResult{}, chosen.index};
}

bool ConfirmListEdit(Core& core, std::string text, std::string title) {
    if ((core.settings.Confirm & kConfirmListEdits) == 0) return true;
    return AskCautiously(*core.svc.prompt, std::move(text), std::move(title));
}

// Remove names an unnamed event "Event #5", Clear and Paste "Event # 5".
std::string QuestionName(const Core& core, int index, std::string_view unnamed) {
    const std::string& name = core.EventTable[std::size_t(index)][fldDescription];
    return name.empty() ? std::string(unnamed) + std::to_string(index) : name;
}

std::string SaveQuestionText(const Core& core) {
    return "Do you want to save the current data file " + core.settings.DataFileName + " first?";
}

std::optional<ListCommandResult> SaveFailed(const Core& core, const SaveResult& saved) {
    // The user chose to save nothing over the other program's changes, and
    // so to keep the events shown here.
    if (saved.outcome == SaveOutcome::Cancelled) return WithStatus(ListCommandStatus::Cancelled);
    if (saved.outcome != SaveOutcome::Failed) return std::nullopt;
    return WithNotice(ListCommandStatus::Failed, "Sorry, I couldn't save the data file " +
                                                     core.settings.DataFileName +
                                                     ", so I have kept the events as they are.");
}

ListCommandResult RowChanged(const Core& core, int sel) {
    ListCommandResult r;
    r.redrawEvent = sel;
    r.selectRow = core.gSelectedRow;
    return r;
}

ListCommandResult ListRebuilt() {
    ListCommandResult r;
    r.rebuildList = true;
    return r;
}

OpenFileRequest DataFileDialog(const Core& core, std::string filterName, std::string title, unsigned long flags) {
    OpenFileRequest dialog;
    dialog.filterName = std::move(filterName);
    dialog.pattern = "*.edf;*.dat";
    dialog.defaultExtension = "*.edf";
    dialog.initialFolder = core.settings.DataFilePath;
    dialog.initialName = core.settings.DataFileName;
    dialog.title = std::move(title);
    dialog.flags = flags;
    return dialog;
}

struct DataFileNames {
    std::string path, name, cmdLine;
    explicit DataFileNames(const Core& core)
        : path(core.settings.DataFilePath), name(core.settings.DataFileName), cmdLine(core.dataFile.gCmdLineDataFile) {}
    void Restore(Core& core) const {
        core.settings.DataFilePath = path;
        core.settings.DataFileName = name;
        core.dataFile.gCmdLineDataFile = cmdLine;
    }
};

void UseChosenFile(Core& core, const OpenFileResult& chosen) {
    std::string title = chosen.fileTitle;
    core.settings.DataFilePath = PathPart(chosen.path);
    core.settings.DataFileName = TrimAtNull(title);
}

// Characters no file name may hold.
bool Reserved(char c) {
    return static_cast<unsigned char>(c) < 32 || std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos;
}

void TrimDotsAndBlanks(std::string& name) {
    const auto first = name.find_first_not_of(". ");
    if (first == std::string::npos) {
        name.clear();
        return;
    }
    name.erase(0, first);
    name.erase(name.find_last_not_of(". ") + 1);
}

}  // namespace

// ---- Step lists ---------------------------------------------------------------

void RenumberStepLists(EventList& table, int sel, StepRenumber rule) {
    for (EventRecord& e : table) {
        FieldText& steps = e[fldKeystrokes];
        if (!EqualsIgnoringCase(e[fldType], EventType::Multi) || !StartsWithIgnoringCase(steps, kStepListPrefix))
            continue;
        std::string out(kStepListPrefix);
        std::size_t start = kStepListPrefix.size();
        for (auto end = steps.find(kStepSeparator, start); end != std::string::npos;
             start = end + 1, end = steps.find(kStepSeparator, start)) {
            const std::string_view piece = std::string_view(steps).substr(start, end - start);
            if (piece.empty()) continue;
            const auto step = ParseStep(piece);
            // A delay, or a piece that names no event (kept for the user to
            // see in the editor, never read as event 0).
            if (piece[0] == 'D' || piece[0] == 'd' || !step || step->isDelay) {
                out += piece;
            } else {
                long n = step->eventIndex;
                if (n > sel) n += rule == StepRenumber::AfterAdd ? 1 : -1;
                else if (n == sel && rule == StepRenumber::AfterRemove) continue;
                out += std::to_string(n);
            }
            out += kStepSeparator;
        }
        steps = std::move(out);
    }
}

// ---- Event commands ---------------------------------------------------------

EventRecord ClearedEventRecord() {
    EventRecord e;
    e[fldDaySpec] = "0000000*-01001";
    e[fldLogFlags] = "20000000";
    e[fldType] = std::string(EventType::Event);
    e[fldEnable] = "off";
    return e;
}

ListCommandResult AddEvent(Core& core) {
    if (auto refused = RefusedWhileRunning(core, "add an event")) return *refused;
    const auto sel = SelectedEventIndex(core);
    if (!sel) return WithStatus(ListCommandStatus::NoEvent);
    core.EventTable.EditShape([&](EventList& table) {
        table.insert(table.begin() + std::ptrdiff_t(*sel) + 1, NewEventRecord());
        RenumberStepLists(table, *sel, StepRenumber::AfterAdd);
    });
    ++core.gSelectedRow;
    return ListRebuilt();
}

ListCommandResult RemoveEvent(Core& core) {
    if (auto refused = RefusedWhileRunning(core, "remove an event")) return *refused;
    const auto chosen = AskAboutChosen(core, SelectedEvent(core), "Remove", [&](int sel) {
        return ConfirmListEdit(core, "Are you sure you want to remove " + QuestionName(core, sel, "Event #"),
                               "Delete List Item");
    });
    if (!chosen.done()) return chosen.result;
    const auto sel = chosen.index;
    core.EventTable.EditShape([&](EventList& table) {
        if (table.size() <= 1) {
            // The table always keeps event 0.
            table.assign(1, ClearedEventRecord());
            core.gSelectedRow = 0;
        } else {
            table.erase(table.begin() + std::ptrdiff_t(*sel));
            RenumberStepLists(table, *sel, StepRenumber::AfterRemove);
        }
    });
    if (core.gSelectedRow > core.EventTable.gLastEvent()) --core.gSelectedRow;
    return ListRebuilt();
}

ListCommandResult ClearEvent(Core& core) { return ClearEvent(core, SelectedEvent(core)); }

ListCommandResult ClearEvent(Core& core, const EventRef& selected) {
    // A run holds its event by place and identity; clearing it under the run
    // would leave the run's close timer and after-close step to no event.
    if (auto refused = RefusedWhileRunning(core, "clear an event")) return *refused;
    const auto chosen = AskAboutChosen(core, selected, "Clear", [&](int sel) {
        return ConfirmListEdit(core, "Are you sure you want to clear " + QuestionName(core, sel, "Event # "),
                               "Clear Selected Event");
    });
    if (!chosen.done()) return chosen.result;
    // A cleared record is no longer the event anything held (a queued
    // program's after-close step, an open alarm): it gets a new identity.
    *core.EventTable.Edit(std::size_t(*chosen.index)) = ClearedEventRecord();
    return RowChanged(core, *chosen.index);
}

ListCommandResult CopyEvent(Core& core) {
    const auto sel = SelectedEventIndex(core);
    if (!sel) return WithStatus(ListCommandStatus::NoEvent);
    core.CopyBuffer = core.EventTable[std::size_t(*sel)];
    core.CopyBuffer.id = kNoEventId;
    core.CopyBufferFilled = true;
    return WithStatus(ListCommandStatus::Done);
}

ListCommandResult PasteEvent(Core& core) { return PasteEvent(core, SelectedEvent(core)); }

ListCommandResult PasteEvent(Core& core, const EventRef& selected) {
    if (auto refused = RefusedWhileRunning(core, "paste an event")) return *refused;
    if (!selected) return WithStatus(ListCommandStatus::NoEvent);
    // An empty buffer would wipe the event like a Clear nobody asked for.
    if (!core.CopyBufferFilled)
        return WithNotice(ListCommandStatus::NothingToPaste,
                          "Sorry, there is nothing to paste yet.  Copy an event first, then paste it.");
    const auto chosen = AskAboutChosen(core, selected, "Paste", [&](int at) {
        return ConfirmListEdit(core,
                               "Are you sure you want to paste " + core.CopyBuffer[fldDescription] + " into " +
                                   QuestionName(core, at, "Event # "),
                               "Paste Event");
    });
    if (!chosen.done()) return chosen.result;
    const auto e = core.EventTable.Edit(std::size_t(*chosen.index));
    *e = core.CopyBuffer;
    // Another event now: nothing held for the one that was there, nor for
    // the one copied, may come to mean this record.
    e->id = NewEventId();
    const bool knownKind = std::any_of(EventType::All.begin(), EventType::All.end(),
                                       [&](std::string_view kind) { return EqualsIgnoringCase(e[fldType], kind); });
    if (!knownKind) e[fldType] = std::string(EventType::Event);
    if (!IsEventEnabled(e[fldEnable])) e[fldEnable] = "off";
    return RowChanged(core, *chosen.index);
}

// ---- Data-file commands -----------------------------------------------------

std::string FreeNewDataFileName(Core& core, std::string_view folder) {
    std::string name = "new.edf";
    for (int n = 1; n <= kMaxNewFileNumber && FileExists(*core.svc.fs, JoinPath(folder, name)); ++n)
        name = "new" + std::to_string(n) + ".edf";
    return name;
}

std::string DataFileLabelText(const Core& core) { return " " + core.settings.DataFileName; }

ListCommandResult NewDataFile(Core& core) {
    if (auto refused = RefusedWhileRunning(core, "start a new data file")) return *refused;
    PromptRequest q;
    q.text = SaveQuestionText(core);
    q.title = "Save Changes";
    q.buttons = PromptButtons::YesNoCancel;
    q.icon = PromptIcon::Question;
    PromptAnswer answer;
    {
        ReloadHeldOff heldOff(core);
        answer = core.svc.prompt->Ask(q);
    }
    if (answer == PromptAnswer::Cancel) return WithStatus(ListCommandStatus::Cancelled);
    // A failed save must not be followed by throwing the events away.
    if (answer == PromptAnswer::Yes)
        if (auto failed = SaveFailed(core, SaveDataFile(core))) return *failed;

    // What was unsaved went with the old table; the new one is the user's
    // edit, for nothing of it is in a file yet.
    ForgetUnsavedChanges(core);
    core.EventTable.EditShape([](EventList& table) { table.assign(kNewFileEvents, EventRecord{}); });
    NormalizeEventFields(core);
    core.EventTable.GiveNewIdentities();
    // The user asked for this table; it is no stand-in for a file that failed.
    core.dataFile.gBlankFallbackTable = false;
    core.dataFile.gDataFileStampKnown = false;
    core.settings.DataFileName = FreeNewDataFileName(core, core.settings.DataFilePath);
    core.dataFile.gCmdLineDataFile.clear();

    ListCommandResult r = ListRebuilt();
    r.selectRow = 0;
    r.dataFileLabel = true;
    return r;
}

ListCommandResult OpenDataFile(Core& core) {
    if (auto refused = RefusedWhileRunning(core, "open another data file")) return *refused;
    bool saveFirst;
    {
        ReloadHeldOff heldOff(core);
        saveFirst = AskCautiously(*core.svc.prompt, SaveQuestionText(core), "Save Changes");
    }
    if (saveFirst)
        if (auto failed = SaveFailed(core, SaveDataFile(core))) return *failed;

    std::optional<OpenFileResult> chosen;
    {
        ReloadHeldOff heldOff(core);
        chosen = core.svc.prompt->OpenFile(
            DataFileDialog(core, "Tavrix data file", "Open Event Data File", kOpenDataFileFlags));
    }
    if (!chosen) return WithStatus(ListCommandStatus::Cancelled);

    const DataFileNames before(core);
    UseChosenFile(core, *chosen);
    const std::string path = JoinPath(core.settings.DataFilePath, core.settings.DataFileName);
    if (LoadDataFile(core).failed()) {
        // The old events are still in memory; under the new names the next
        // save would write them over the file that could not be read.
        before.Restore(core);
        ListCommandResult r = WithNotice(ListCommandStatus::Failed,
                                         "Sorry, I couldn't read " + path + ", so I have kept the events you had.");
        r.rebuildList = true;
        return r;
    }
    core.dataFile.gCmdLineDataFile.clear();
    ListCommandResult r = ListRebuilt();
    r.dataFileLabel = true;
    return r;
}

namespace {

// The settings follow the data file's save; a failure of theirs goes to
// the error line too, unless the data file's own failure is there already.
bool WriteSettingsKeepingDataError(Core& core, const SaveResult& data) {
    const std::string dataError = core.gErrorMessage;
    if (!WriteSetup(core, 0).failed()) return false;
    if (data.outcome == SaveOutcome::Failed) core.gErrorMessage = dataError;
    return true;
}

}  // namespace

ListCommandResult SaveDataFileCommand(Core& core) {
    const SaveResult saved = SaveDataFile(core);
    core.dataFile.gCmdLineDataFile.clear();
    const bool setupFailed = WriteSettingsKeepingDataError(core, saved);
    ListCommandResult r = WithStatus(saved.saved() && !setupFailed ? ListCommandStatus::Done
                                     : saved.outcome == SaveOutcome::Cancelled ? ListCommandStatus::Cancelled
                                                                               : ListCommandStatus::Failed);
    r.dataFileLabel = true;
    // The user chose the other program's file: the list shows it now.
    r.rebuildList = saved.outcome == SaveOutcome::Reloaded;
    return r;
}

OpenFileRequest SaveAsDialogRequest(const Core& core) {
    return DataFileDialog(core, "Tavrix data files", "Save Event Data File", kSaveDataFileFlags);
}

ListCommandResult SaveDataFileAs(Core& core, const std::optional<OpenFileResult>& chosen) {
    if (!chosen) return WithStatus(ListCommandStatus::Cancelled);
    const DataFileNames before(core);
    UseChosenFile(core, *chosen);
    const SaveResult saved = SaveDataFile(core);
    if (!saved.saved()) {
        // The settings must not come to name a file that holds none of this.
        before.Restore(core);
        return WithStatus(saved.outcome == SaveOutcome::Failed ? ListCommandStatus::Failed
                                                                : ListCommandStatus::Cancelled);
    }
    core.dataFile.gCmdLineDataFile.clear();
    ListCommandResult r;
    if (WriteSettingsKeepingDataError(core, saved)) r.status = ListCommandStatus::Failed;
    r.dataFileLabel = true;
    return r;
}

// ---- Editors ----------------------------------------------------------------

std::optional<PropertyEditor> PropertyEditorFor(Core& core, int eventIndex) {
    if (eventIndex < 0 || std::size_t(eventIndex) >= core.EventTable.size()) return std::nullopt;
    const FieldText& kind = core.EventTable[std::size_t(eventIndex)][fldType];
    static constexpr PropertyEditor kEditors[] = {PropertyEditor::Event, PropertyEditor::Alarm,  PropertyEditor::Task,
                                                  PropertyEditor::Multi, PropertyEditor::Backup, PropertyEditor::Inet};
    for (std::size_t i = 0; i < EventType::All.size(); ++i)
        if (EqualsIgnoringCase(kind, EventType::All[i])) return kEditors[i];
    // An unknown kind is read as "Event" everywhere; the editor writes it so.
    core.EventTable.RewriteStoredForm(std::size_t(eventIndex), [](EventRecord& e) {
        e[fldType] = std::string(EventType::Event);
        return true;
    });
    return PropertyEditor::Event;
}

std::string ScheduleEditorCaption(const Core& core, int eventIndex) {
    if (eventIndex < 0 || std::size_t(eventIndex) >= core.EventTable.size()) return " Schedule";
    return core.EventTable[std::size_t(eventIndex)][fldType] + " Schedule";
}

// ---- Desktop shortcut -------------------------------------------------------

std::string ShortcutLinkName(std::string_view description, int eventIndex) {
    std::string name;
    for (char c : description)
        if (!Reserved(c)) name += c;
    // ".." may come together again once the pair between was taken out.
    for (auto dots = name.find(".."); dots != std::string::npos; dots = name.find(".."))
        name.erase(dots, 2);
    TrimDotsAndBlanks(name);
    if (name.size() > kMaxShortcutNameLength) {
        name.resize(kMaxShortcutNameLength);
        TrimDotsAndBlanks(name);
    }
    if (name.empty() || IsDeviceName(name)) return "Event #" + std::to_string(eventIndex);
    return name;
}

std::optional<ShortcutRequest> DesktopShortcutFor(const Core& core, std::string_view programFileName) {
    const auto sel = SelectedEventIndex(core);
    if (!sel) return std::nullopt;
    ShortcutRequest link;
    link.folder = std::string(kShortcutFolder);
    link.linkName = ShortcutLinkName(core.EventTable[std::size_t(*sel)][fldDescription], *sel);
    link.target = core.gAppDir + std::string(programFileName);
    link.arguments = "/r" + std::to_string(*sel) + " /x";
    return link;
}

PromptRequest ShortcutFailedNotice() { return Notice("Sorry, unable to create desktop shortcut"); }

}  // namespace tavrix
