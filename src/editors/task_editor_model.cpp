/*
 * Holds the task dialog's state for one event. It loads a working copy of the event record,
 * spreads its fields into a view the window shows, and writes each control's edit back into the
 * record as it happens. The task kind decides the list entries and the layout through the free
 * functions. CodeChosen clears both lists and rebuilds them through ListChosen and
 * SecondListChosen, and each of these ends in Relayout. The remote-shutdown and file-function
 * fields are parsed into remote_ and file_ on Load, and Ok reformats them only when one of their
 * parts was marked changed.
 */
#include "editors/task_editor_model.h"

#include "core/path_routines.h"
#include "editors/program_editor_model.h"
#include "mainwin/main_window_rules.h"

namespace tavrix {
namespace {

// Reported once for each stored value on Load that falls outside the choices the dialog offers.
const ErrorInfo kInvalidValue = MakeError(kErrInvalidPropertyValue, "Invalid property value");
// Five digits caps the count at 99999, which is the bound the refusal message in AgeCountLeft
// names.
constexpr std::size_t kAgeDigits = 5;

// The engine reads the count's leading number, so a count of no digits would
// make every file old enough.
bool IsAgeCount(std::string_view text) {
    // For example, "120" passes, while "", "123456", "-1" and "1.5" all fail.
    return !text.empty() && text.size() <= kAgeDigits &&
           text.find_first_not_of("0123456789") == std::string_view::npos;
}

// rfind at position 0 tests only the prefix; keys beginning "<ML>" are a step list rather than
// keys shown in the box.
bool StartsWithMultiLine(const std::string& keys) { return keys.rfind("<ML>", 0) == 0; }

// Maps stored seconds to their entry in kTaskDelays. The search starts at 1, so entry 0 is never
// matched and serves as the fallback when no delay equals the seconds.
int WarnPosition(long seconds) {
    for (std::size_t i = 1; i < kTaskDelays.size(); ++i)
        if (IndexValue(kTaskDelays[i]) == seconds) return int(i);
    return 0;
}

}  // namespace

// A code's index in TaskCode::All is its TaskKind; any code not in the table reads as ExitWin.
TaskKind TaskCodeOf(std::string_view stored) {
    for (std::size_t i = 0; i < TaskCode::All.size(); ++i)
        if (TaskCode::All[i] == stored) return TaskKind(i);
    return TaskKind::ExitWin;
}

// Finds the list position of a stored caption. Captions that share a row hold the same position in
// each kind's list, so "Reboot Windows" and "Recycle File" both give 2. Captions that no case
// matches give 0.
int TaskListIndex(TaskKind code, std::string_view caption, bool hibernateListed) {
    static constexpr std::string_view kShared[][3] = {
        {"Control Panel", "Log Off Windows", "Copy File"},
        {"Regional Settings", "Shut Down Windows", "Rename File"},
        {"Mouse Properties", "Reboot Windows", "Recycle File"},
        {"System Properties", "Power Off System", "Delete File"},
        {"Date/Time Properties", "Exit Tavrix", "Move File"},
    };
    for (int position = 0; position < 5; ++position)
        for (std::string_view c : kShared[position])
            if (c == caption) return position;
    // Position 5 holds the next shared pair, checked before the kind-specific cases.
    if (caption == "Multimedia Properties" || caption == "Shut Down Remote") return 5;
    if (code == TaskKind::ExitWin) {
        // An ExitWin event may store this caption instead of "Exit Tavrix"; both select position
        // 4.
        if (caption == "Exit Marlek") return 4;
        // Where hibernation is not listed, a stored "Hibernate" falls back to position 0.
        if (caption == "Hibernate") return hibernateListed ? kHibernate : 0;
        return 0;
    }
    // The search starts at 6 because positions 0 to 5 are matched by the shared captions above.
    if (code == TaskKind::RunCPLA)
        for (std::size_t i = 6; i < kCplApplets.size(); ++i)
            if (kCplApplets[i] == caption) return int(i);
    return 0;
}

std::vector<std::string> TaskListEntries(TaskKind code, bool hibernateShown) {
    std::vector<std::string> out;
    auto add = [&out](const auto& list, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) out.emplace_back(list[i]);
    };
    switch (code) {
        // Unless hibernation is shown, the last entry of kExitModes is left out of the list.
        case TaskKind::ExitWin: add(kExitModes, hibernateShown ? kExitModes.size() : kExitModes.size() - 1); break;
        case TaskKind::RunCPLA: add(kCplApplets, kCplApplets.size()); break;
        case TaskKind::FileOPT: add(kFileOps, kFileOps.size()); break;
        // A keystroke task has no first list, so its entries stay empty.
        case TaskKind::SendKey: break;
    }
    return out;
}

// Builds the second list. Remote shutdown and keystrokes get the delays, applets get "Default" and
// the tab numbers, and file functions get the age units. Any other exit mode gets an empty list.
std::vector<std::string> TaskSecondListEntries(TaskKind code, int listPosition) {
    std::vector<std::string> out;
    switch (code) {
        case TaskKind::ExitWin:
            if (listPosition == kShutDownRemote)
                for (auto d : kTaskDelays) out.emplace_back(d);
            break;
        case TaskKind::SendKey:
            for (auto d : kTaskDelays) out.emplace_back(d);
            break;
        case TaskKind::RunCPLA:
            out.emplace_back("Default");
            // Entry i is tab i for i from 1 to 20, which CodeChosen relies on when it selects a
            // stored tab by its number.
            for (int tab = 1; tab <= 20; ++tab) out.push_back(std::to_string(tab));
            break;
        case TaskKind::FileOPT:
            for (auto u : kAgeUnits) out.emplace_back(u);
            break;
    }
    return out;
}

// Fields a case does not set keep TaskLayout's defaults; Relayout passes -1 when no list position
// is chosen.
TaskLayout TaskLayoutFor(TaskKind code, int listPosition) {
    TaskLayout l;
    switch (code) {
        case TaskKind::ExitWin:
            l.listCaption = "Exit Mode";
            if (listPosition == kShutDownRemote) {
                l.boxCaption = "Machine";
                l.boxWidth = 150;
                l.lineCaption = "Message";
                l.fileBox = true;
                l.fileBoxWidth = 187;
                l.unitCaption0 = "Warn for";
                l.unitCaption1 = "seconds";
                l.secondList = true;
                l.remoteFlags = true;
            } else {
                l.force = listPosition != 4;  // "Exit Tavrix" closes no other program
            }
            break;
        case TaskKind::SendKey:
            l.boxCaption = "Keystrokes";
            l.lineCaption = "Ignore errors";
            l.ignoreErrors = true;
            l.unitCaption0 = "Delay";
            l.unitCaption1 = "seconds";
            l.secondList = true;
            l.window = true;
            break;
        case TaskKind::RunCPLA:
            l.listCaption = "CP Applet";
            l.boxCaption = "Keystrokes";
            l.lineCaption = "Ignore errors";
            l.ignoreErrors = true;
            l.unitCaption0 = "Tab #";
            l.secondList = true;
            break;
        case TaskKind::FileOPT:
            l.listCaption = "Function";
            l.ageTest = true;
            l.secondList = true;
            l.unitCaption1 = "or older";
            switch (listPosition) {
                case 0:
                case 4:
                    l.boxCaption = "Source";
                    l.lineCaption = "Destination";
                    l.fileBox = true;
                    break;
                case 1:
                    l.boxCaption = "Source";
                    l.lineCaption = "New Name";
                    l.fileBox = true;
                    l.fileBoxWidth = 150;
                    break;
                case 2:
                case 3: l.boxCaption = "File"; break;
                default: l.boxCaption = "Source"; break;  // an operation the list does not hold
            }
            break;
    }
    return l;
}

// Returns true when any stored value was reported as invalid, here or in the common frame. It
// returns false both on a clean load and when the record itself cannot be loaded.
bool TaskEditorModel::Load(int eventIndex) {
    view_ = TaskEditorView{};
    remote_ = RemoteShutdown{};
    file_ = FileFunction{};
    // All flags are cleared so edits to a previous event cannot reach the next Ok.
    remoteChanged_ = fileChanged_ = loadError_ = ageTyped_ = false;
    if (!edited_.Load(core_, EditorDialog::Task, eventIndex)) return false;
    EventRecord& w = work();
    // The last age count known good; AgeCountLeft restores it when a typed count is refused.
    acceptedAge_ = w[fldAgeCount];
    // Parts a hand-edited field lacks read as empty, and the field itself
    // is rewritten only when one of its parts is edited here.
    remote_ = ParseRemoteShutdown(w[fldRemoteShutdown]);
    view_.remoteForce = remote_.force;
    view_.remoteReboot = remote_.reboot;
    file_ = ParseFileFunction(w[fldFileFunction]);
    // For file functions, no list position after this means the stored operation lay outside
    // kFileOps.
    CodeChosen(TaskCodeOf(w[fldTask]));
    if (view_.code == TaskKind::FileOPT && !view_.listPosition)
        loadError_ |= ReportLoadError(core_, EditorDialog::Task, kInvalidValue);
    view_.window = w[fldTaskWindow];
    view_.frame = LoadCommonFrame(core_, EditorDialog::Task);
    const int ignore = IndexValue(w[fldIgnoreErrors]);
    // An index outside kEditIgnoreErrors is reported and leaves the view's choice as reset above.
    if (ignore >= 0 && ignore < int(kEditIgnoreErrors.size())) IgnoreErrorsChosen(ignore);
    else loadError_ |= ReportLoadError(core_, EditorDialog::Task, kInvalidValue);
    const int force = IndexValue(w[fldSwitch]);
    // "1" sets force, "0" leaves it clear, and any other value is reported.
    if (force == 1) ForceClicked(true);
    else if (force != 0) loadError_ |= ReportLoadError(core_, EditorDialog::Task, kInvalidValue);
    return loadError_ || view_.frame.loadError;
}

// The stored code is rewritten from the table, so an unknown code read as ExitWin is saved as
// ExitWin. Both lists and positions are cleared so no entry from the previous kind survives.
void TaskEditorModel::CodeChosen(TaskKind code) {
    EventRecord& w = work();
    view_.code = code;
    w[fldTask] = std::string(TaskCode::All[std::size_t(code)]);
    view_.list.clear();
    view_.listPosition.reset();
    view_.secondList.clear();
    view_.secondPosition.reset();
    switch (code) {
        case TaskKind::ExitWin: {
            // A stored "Hibernate" stays what it is where the system cannot
            // hibernate; the list says so instead of changing it.
            const bool unavailable = !hibernateListed() && w[fldTaskMode] == "Hibernate";
            view_.list = TaskListEntries(code, hibernateListed() || unavailable);
            // When hibernation is unavailable, the full list is kept but the entry at kHibernate
            // is relabeled, and that entry is then selected.
            if (unavailable) view_.list[kHibernate] = std::string(kHibernateUnavailable);
            ListChosen(unavailable ? kHibernate : TaskListIndex(code, w[fldTaskMode], hibernateListed()));
            break;
        }
        case TaskKind::SendKey: {
            ShowBoxKeys();
            view_.secondList = TaskSecondListEntries(code, 0);
            int position = 0;
            // The last matching delay wins; a stored delay matching none selects entry 0.
            for (std::size_t i = 0; i < kTaskDelays.size(); ++i)
                if (kTaskDelays[i] == w[fldKeyDelay]) position = int(i);
            SecondListChosen(position);
            break;
        }
        case TaskKind::RunCPLA: {
            view_.list = TaskListEntries(code, false);
            ListChosen(TaskListIndex(code, w[fldTaskMode], hibernateListed()));
            ShowBoxKeys();
            view_.secondList = TaskSecondListEntries(code, 0);
            const int tab = IndexValue(w[fldKeyDelay]);
            // "Default", or any number outside 1 to 20, selects entry 0, "Default".
            SecondListChosen(w[fldKeyDelay] != "Default" && tab > 0 && tab < 21 ? tab : 0);
            break;
        }
        case TaskKind::FileOPT: {
            const std::string& options = w[fldOptions];
            // Options hold one digit per setting: character 0 is the age test ('1' is on) and
            // character 1 is the age unit.
            view_.ageTest = !options.empty() && IndexValue(options.substr(0, 1)) == 1;
            view_.secondList = TaskSecondListEntries(code, 0);
            const int unit = options.size() > 1 ? IndexValue(options.substr(1, 1)) : 0;
            // An out-of-range unit leaves the second list unselected.
            if (unit >= 0 && unit < int(kAgeUnits.size())) SecondListChosen(unit);
            view_.list = TaskListEntries(code, false);
            view_.ageCount = w[fldAgeCount];
            // A valid operation fills both boxes through ListChosen. Otherwise only the source is
            // shown and the list stays unselected, which Load then reports.
            if (file_.op >= 0 && file_.op < int(kFileOps.size())) {
                ListChosen(file_.op);
            } else {
                view_.box = file_.source;
                CheckSource();
            }
            break;
        }
    }
    Relayout();
}

// A position outside the current list changes nothing, not even the layout.
void TaskEditorModel::ListChosen(int position) {
    if (position < 0 || position >= int(view_.list.size())) return;
    EventRecord& w = work();
    view_.listPosition = position;
    switch (view_.code) {
        case TaskKind::ExitWin:
            w[fldTaskMode] = std::string(kExitModes[std::size_t(position)]);
            view_.secondList = TaskSecondListEntries(view_.code, position);
            // Cleared for every exit mode; only remote shutdown selects a warning delay below.
            view_.secondPosition.reset();
            if (position == kShutDownRemote) {
                view_.box = remote_.machine;
                view_.fileBox = remote_.message;
                SecondListChosen(WarnPosition(remote_.warningSeconds));
            }
            break;
        case TaskKind::RunCPLA: w[fldTaskMode] = std::string(kCplApplets[std::size_t(position)]); break;
        case TaskKind::FileOPT:
            // Only a real change marks the file field for rewriting by Ok.
            if (file_.op != position) {
                file_.op = position;
                fileChanged_ = true;
            }
            view_.box = file_.source;
            // Rename shows the new name, copy and move show the destination, and the others show
            // an empty second box.
            view_.fileBox = position == 1 ? file_.newName : (position == 0 || position == 4 ? file_.destination : "");
            CheckSource();
            break;
        case TaskKind::SendKey: break;
    }
    Relayout();
}

void TaskEditorModel::SecondListChosen(int index) {
    if (index < 0 || index >= int(view_.secondList.size())) return;
    view_.secondPosition = index;
    const std::string& entry = view_.secondList[std::size_t(index)];
    switch (view_.code) {
        case TaskKind::ExitWin:
            // The warning delay is changed only at remote shutdown, and it is marked changed only
            // when the seconds differ.
            if (AtRemote() && remote_.warningSeconds != IndexValue(entry)) {
                remote_.warningSeconds = IndexValue(entry);
                remoteChanged_ = true;
            }
            break;
        // The unit index is stored as a digit, so entry 2 writes '2' into options character 1.
        case TaskKind::FileOPT: SetOption(1, char('0' + index)); break;
        case TaskKind::SendKey:
        case TaskKind::RunCPLA: work()[fldKeyDelay] = entry; break;
    }
}

void TaskEditorModel::SetOption(std::size_t character, char digit) {
    std::string options = work()[fldOptions];
    // Short options are padded with '0', so setting character 1 of "" first gives "00".
    if (options.size() <= character) options.resize(character + 1, '0');
    options[character] = digit;
    work()[fldOptions] = options;
}

void TaskEditorModel::Relayout() {
    view_.layout = TaskLayoutFor(view_.code, view_.listPosition.value_or(-1));
}

// The box shows the keys under the same rule as typing in it, so a list
// read from the file or written by the keystroke editor is stored so too.
void TaskEditorModel::ShowBoxKeys() {
    FieldText& keys = work()[fldKeystrokes];
    if (StartsWithMultiLine(keys)) return;
    keys = WithClosingSeparator(keys);
    view_.box = keys;
}

// Only file functions check the source, and only when a file service is present; otherwise the
// flag stays false.
void TaskEditorModel::CheckSource() {
    view_.sourceMissing = view_.code == TaskKind::FileOPT && core_.svc.fs && !FileExists(*core_.svc.fs, view_.box);
}

// Returns the text the box should show, which for keystrokes includes the closing separator added
// here.
std::string TaskEditorModel::BoxChanged(std::string_view text) {
    view_.box = std::string(text);
    view_.sourceMissing = false;
    // A "|" would shift the later parts; the box's check refuses it.
    if (BoxAccepted() && HoldsPartSeparator(text)) return view_.box;
    if (AtRemote()) {
        if (remote_.machine != text) {
            remote_.machine = std::string(text);
            remoteChanged_ = true;
        }
    } else if (view_.code == TaskKind::FileOPT) {
        if (file_.source != text) {
            file_.source = std::string(text);
            fileChanged_ = true;
        }
        CheckSource();
    } else if (view_.code == TaskKind::SendKey || view_.code == TaskKind::RunCPLA) {
        // Keystrokes are written straight to the record with their closing separator.
        view_.box = WithClosingSeparator(text);
        work()[fldKeystrokes] = view_.box;
    }
    return view_.box;
}

// On leaving the box, the raw text replaces the stored keystrokes, without the separator
// BoxChanged adds.
void TaskEditorModel::BoxLeft(std::string_view text) {
    if (view_.code != TaskKind::SendKey && view_.code != TaskKind::RunCPLA) return;
    // A step list is not shown in the box; passing through the box untouched
    // must not replace it with the box's text.
    FieldText& keys = work()[fldKeystrokes];
    if (StartsWithMultiLine(keys) && text == view_.box) return;
    keys = std::string(text);
}

void TaskEditorModel::FileBoxChanged(std::string_view text) {
    view_.fileBox = std::string(text);
    if (FileBoxAccepted() && HoldsPartSeparator(text)) return;
    auto store = [&text](std::string& part, bool& changed) {
        if (part == text) return;
        part = std::string(text);
        changed = true;
    };
    // Outside remote shutdown, only file functions store the second box, and then only for copy,
    // move and rename.
    if (AtRemote()) store(remote_.message, remoteChanged_);
    else if (view_.code != TaskKind::FileOPT) return;
    else if (view_.listPosition == 0 || view_.listPosition == 4) store(file_.destination, fileChanged_);
    else if (view_.listPosition == 1) store(file_.newName, fileChanged_);
}

// The last accepted value of the box, which the window can restore; it is nullopt where the box
// has no check.
std::optional<std::string> TaskEditorModel::BoxAccepted() const {
    if (AtRemote()) return remote_.machine;
    if (view_.code == TaskKind::FileOPT) return file_.source;
    return std::nullopt;
}

std::optional<std::string> TaskEditorModel::FileBoxAccepted() const {
    if (view_.code != TaskKind::FileOPT || AtRemote()) return std::nullopt;
    if (view_.listPosition == 0 || view_.listPosition == 4) return file_.destination;
    if (view_.listPosition == 1) return file_.newName;
    return std::nullopt;
}

void TaskEditorModel::WindowChanged(std::string_view text) {
    view_.window = std::string(text);
    work()[fldTaskWindow] = view_.window;
}

// Each keystroke of the count is stored at once; AgeCountLeft validates only on leaving the box.
void TaskEditorModel::AgeCountChanged(std::string_view text) {
    view_.ageCount = std::string(text);
    work()[fldAgeCount] = view_.ageCount;
    ageTyped_ = true;
}

// Returns false when the count was refused. The refusal message is shown only if a prompt service
// exists, and both the view and the field fall back to acceptedAge_.
bool TaskEditorModel::AgeCountLeft() {
    if (!ageTyped_) return true;
    ageTyped_ = false;
    if (IsAgeCount(view_.ageCount)) {
        acceptedAge_ = view_.ageCount;
        return true;
    }
    if (core_.svc.prompt) {
        PromptRequest box;
        box.text = "The age must be a whole number from 0 to 99999";
        box.title = std::string(kApplicationTitle);
        core_.svc.prompt->Ask(box);
    }
    view_.ageCount = acceptedAge_;
    work()[fldAgeCount] = acceptedAge_;
    return false;
}

void TaskEditorModel::IgnoreErrorsChosen(int index) {
    view_.ignoreErrors = index;
    work()[fldIgnoreErrors] = std::to_string(index);
}

void TaskEditorModel::AgeTestClicked(bool checked) {
    view_.ageTest = checked;
    SetOption(0, checked ? '1' : '0');
}

void TaskEditorModel::ForceClicked(bool checked) {
    view_.force = checked;
    // The switch field holds a single character, '1' or '0'.
    work()[fldSwitch] = checked ? '1' : '0';
}

void TaskEditorModel::RemoteForceClicked(bool checked) {
    view_.remoteForce = checked;
    if (remote_.force != checked) remoteChanged_ = true;
    remote_.force = checked;
}

void TaskEditorModel::RemoteRebootClicked(bool checked) {
    view_.remoteReboot = checked;
    if (remote_.reboot != checked) remoteChanged_ = true;
    remote_.reboot = checked;
}

void TaskEditorModel::NameChanged(std::string_view text) { work()[fldDescription] = std::string(text); }
void TaskEditorModel::AskChecked(bool checked) { StoreAskChecked(work(), checked); }
void TaskEditorModel::AskChoiceChosen(int index) { StoreAskChoice(work(), index); }
void TaskEditorModel::AskTimeChosen(int index) { StoreAskTime(work(), index); }
void TaskEditorModel::LogLevelChosen(int index) { StoreLogLevel(work(), index); }

// Tells the window which dialog a double click on the box opens; outside remote shutdown, an exit
// task opens none.
TaskEditorModel::BoxAction TaskEditorModel::BoxDoubleClicked() const {
    switch (view_.code) {
        case TaskKind::ExitWin: return AtRemote() ? BoxAction::ComputerBrowser : BoxAction::None;
        case TaskKind::SendKey:
        case TaskKind::RunCPLA: return BoxAction::KeystrokeEditor;
        case TaskKind::FileOPT: return BoxAction::SourceFile;
    }
    return BoxAction::None;
}

// Only an exit task ignores Enter in the box.
bool TaskEditorModel::EnterOpensBox() const { return view_.code != TaskKind::ExitWin; }

bool TaskEditorModel::FileBoxBrowses() const {
    return view_.code == TaskKind::FileOPT && (view_.listPosition == 0 || view_.listPosition == 4);
}

// The source's own folder is used when it exists and is neither empty nor the root "\\"; otherwise
// the last folder picked, FOPath, is used.
FilePickRequest TaskEditorModel::SourcePick() const {
    FilePickRequest r;
    const std::string folder = PathPart(file_.source);
    r.filter = FilterPairs({{"All files", "*.*"}});
    r.fileName = FilePart(file_.source);
    r.defaultExtension = "*.";
    const bool usable = !folder.empty() && folder != "\\" && core_.svc.fs && DirExists(*core_.svc.fs, folder);
    r.initialFolder = usable ? folder : core_.settings.FOPath;
    r.title = "Select File";
    return r;
}

// The folder is remembered for the next pick, and the path is cut at its first null before it is
// stored through BoxChanged.
void TaskEditorModel::SourcePicked(const OpenFileResult& result) {
    std::string path = result.path;
    core_.settings.FOPath = PathPart(result.path);
    BoxChanged(TrimAtNull(path));
}

// Leading and trailing spaces are trimmed, so "  C:\x " stores "C:\x"; an empty or all-space
// folder changes nothing.
void TaskEditorModel::DestinationBrowsed(const std::string& folder) {
    const auto first = folder.find_first_not_of(' ');
    if (first == std::string::npos) return;
    FileBoxChanged(folder.substr(first, folder.find_last_not_of(' ') - first + 1));
}

void TaskEditorModel::ComputerBrowsed(const std::string& machine) {
    // An empty name leaves the box and the machine unchanged.
    if (!machine.empty()) BoxChanged(machine);
}

WindowPickRequest TaskEditorModel::WindowPick() const {
    return {WindowPickField::TaskWindow, work()[fldTaskWindow]};
}

// The window picker writes fldTaskWindow itself; this only refreshes the view from the record.
void TaskEditorModel::AfterWindowPick() { view_.window = work()[fldTaskWindow]; }

void TaskEditorModel::AfterKeystrokeEditor() { ShowBoxKeys(); }

// The packed fields are rebuilt only when a part changed, so an untouched hand-edited field is
// written back exactly as read. The result is WriteBack's.
std::optional<int> TaskEditorModel::Ok() {
    if (remoteChanged_) work()[fldRemoteShutdown] = FormatRemoteShutdown(remote_);
    if (fileChanged_) work()[fldFileFunction] = FormatFileFunction(file_);
    return edited_.WriteBack(core_, EditorDialog::Task);
}

}  // namespace tavrix
