/*
 * Maps the program event's slots in core_.WorkEvent to what the editor's controls show, and stores
 * each control event back into its slot at once. Load resets the view, loads WorkEvent through
 * edited_, splits fldRunAs into runAs_ and snapshots the record in loaded_. The run-as parts stay
 * in runAs_ until Ok joins them into fldRunAs and writes the event back. Pickers start from
 * WorkEvent and remembered folders, and store what they return in both WorkEvent and the view.
 */
#include "editors/program_editor_model.h"

#include <algorithm>

#include "core/event_table.h"
#include "core/password_codec.h"
#include "core/path_routines.h"

namespace tavrix {
namespace {

// Linear search that gives -1 when no entry equals value; the Index functions below turn that -1
// into 0.
template <std::size_t N>
int IndexOf(const std::array<std::string_view, N>& entries, std::string_view value) {
    for (std::size_t i = 0; i < N; ++i)
        if (entries[i] == value) return int(i);
    return -1;
}

std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

constexpr char kProgramPickerTitle[] = "Set program for ";

}  // namespace

// The max with 0 maps an unknown value to the first entry: a stored key delay of "07" selects
// "01", and a style code of "5" selects Normal.
int KeyDelayIndex(std::string_view value) { return std::max(0, IndexOf(kEditKeyDelays, value)); }
int ReloadDelayIndex(std::string_view value) { return std::max(0, IndexOf(kEditReloadDelays, value)); }
int LaunchStyleIndex(std::string_view code) { return std::max(0, IndexOf(kLaunchStyleCodes, code)); }

// Splits flag|user|password|rest on the first three "|": "a|b|c|d|e" gives the flag from
// IndexValue("a"), user "b", password "c" and rest "d|e". With no "|" at all, the whole value is
// the rest and the flag stays 0.
RunAsFields SplitRunAs(std::string_view value) {
    RunAsFields f;
    const auto first = value.find('|');
    if (first == std::string_view::npos) {
        f.rest = std::string(value);
        return f;
    }
    f.flag = IndexValue(value.substr(0, first));
    // Values with fewer than three "|" are not written by the system; their
    // missing parts read as empty.
    std::string_view tail = value.substr(first + 1);
    // Takes the text up to the next "|" and moves tail past it; with no "|" left, tail becomes
    // empty and later parts read as empty.
    auto cut = [&tail]() {
        const auto bar = tail.find('|');
        std::string part(tail.substr(0, bar));
        tail = bar == std::string_view::npos ? std::string_view() : tail.substr(bar + 1);
        return part;
    };
    f.user = cut();
    f.password = cut();
    f.rest = std::string(tail);
    return f;
}

// Always writes all three "|", so a value split from "x" comes back as "0|||x".
std::string JoinRunAs(const RunAsFields& f) {
    return std::to_string(f.flag) + "|" + f.user + "|" + f.password + "|" + f.rest;
}

// "a,b" becomes "a,b,", while "a;b;" and "ab" stay as they are. An empty text has no separator, so
// back() is never reached on it.
std::string WithClosingSeparator(std::string_view keys) {
    std::string out(keys);
    if (out.find_first_of(",;") != std::string::npos && out.back() != ',' && out.back() != ';') out += ',';
    return out;
}

// view_ and runAs_ are reset first, so a failed edited_.Load leaves them at their defaults; that
// failure returns false without touching errorShown.
bool ProgramEditorModel::Load(int eventIndex) {
    view_ = ProgramEditorView{};
    runAs_ = RunAsFields{};
    if (!edited_.Load(core_, EditorDialog::Event, eventIndex)) return false;
    bool errorShown = false;
    EventRecord& w = work();

    runAs_ = SplitRunAs(w[fldRunAs]);
    loaded_ = w;
    runAsPasswordEntered_ = false;
    // Only 0 and 1 are valid flags; any other value is reported, and the check box shows unchecked
    // because only 1 checks it.
    if (runAs_.flag != 0 && runAs_.flag != 1)
        errorShown |= ReportLoadError(core_, EditorDialog::Event, MakeError(kErrInvalidPropertyValue, "Invalid property value"));
    view_.runAsChecked = runAs_.flag == 1;
    view_.runAsUser = runAs_.user;

    view_.cmdLine = w[fldCmdLine];
    view_.killTitle = w[fldKillTitle];
    // A Multi's step list stays out of the box and in the slot.
    if (w[fldKeystrokes].rfind(kStepListPrefix, 0) != 0) view_.keystrokes = KeystrokesChanged(w[fldKeystrokes]);
    view_.killKeys = w[fldKillKeys];
    view_.workDir = w[fldWorkDir];
    view_.reloadFile = w[fldReloadFile];
    view_.program = w[fldProgram];

    // Each index is stored back through its Chosen handler, so a slot the list does not hold is
    // rewritten to the first entry, as a click would.
    view_.keyDelay = KeyDelayIndex(w[fldKeyDelay]);
    KeyDelayChosen(view_.keyDelay);
    view_.style = LaunchStyleIndex(w[fldStyle]);
    StyleChosen(view_.style);
    view_.reloadDelay = ReloadDelayIndex(w[fldReloadDelay]);
    ReloadDelayChosen(view_.reloadDelay);
    view_.frame = LoadCommonFrame(core_, EditorDialog::Event);
    errorShown |= view_.frame.loadError;
    // fldIgnoreErrors holds the list index as a number; outside 0..3 it is reported and
    // view_.ignoreErrors stays empty, leaving the list unselected.
    const int ignore = IndexValue(w[fldIgnoreErrors]);
    if (ignore >= 0 && ignore < int(kEditIgnoreErrors.size())) {
        view_.ignoreErrors = ignore;
        IgnoreErrorsChosen(ignore);
    } else {
        errorShown |= ReportLoadError(core_, EditorDialog::Event, MakeError(kErrInvalidPropertyValue, "Invalid property value"));
    }
    return errorShown;
}

void ProgramEditorModel::NameChanged(std::string_view text) { work()[fldDescription] = std::string(text); }
void ProgramEditorModel::CmdLineChanged(std::string_view text) { work()[fldCmdLine] = std::string(text); }
void ProgramEditorModel::KillTitleChanged(std::string_view text) { work()[fldKillTitle] = std::string(text); }

// Applies the separator rule before storing; the dialog compares the result with the box text to
// know whether to rewrite the box.
std::string ProgramEditorModel::KeystrokesChanged(std::string_view text) {
    std::string keys = WithClosingSeparator(text);
    work()[fldKeystrokes] = keys;
    return keys;
}

void ProgramEditorModel::KeystrokesEdited(std::string_view text) { work()[fldKeystrokes] = std::string(text); }
void ProgramEditorModel::KillKeysChanged(std::string_view text) { work()[fldKillKeys] = std::string(text); }
void ProgramEditorModel::WorkDirChanged(std::string_view text) { work()[fldWorkDir] = std::string(text); }

void ProgramEditorModel::ClearKillTitle() { work()[fldKillTitle].clear(); }

void ProgramEditorModel::ClearReload() {
    work()[fldReloadDir].clear();
    work()[fldReloadFile].clear();
}

void ProgramEditorModel::ClearProgram() {
    work()[fldProgramDir].clear();
    work()[fldProgram].clear();
}

void ProgramEditorModel::KeyDelayChosen(int index) {
    if (index >= 0 && index < int(kEditKeyDelays.size())) work()[fldKeyDelay] = std::string(kEditKeyDelays[index]);
}
void ProgramEditorModel::StyleChosen(int index) {
    if (index >= 0 && index < int(kLaunchStyleCodes.size())) work()[fldStyle] = std::string(kLaunchStyleCodes[index]);
}
void ProgramEditorModel::ReloadDelayChosen(int index) {
    if (index >= 0 && index < int(kEditReloadDelays.size()))
        work()[fldReloadDelay] = std::string(kEditReloadDelays[index]);
}
void ProgramEditorModel::IgnoreErrorsChosen(int index) {
    if (index >= 0 && index < int(kEditIgnoreErrors.size())) work()[fldIgnoreErrors] = std::to_string(index);
}
void ProgramEditorModel::AskChecked(bool checked) { StoreAskChecked(work(), checked); }
void ProgramEditorModel::AskChoiceChosen(int index) { StoreAskChoice(work(), index); }
void ProgramEditorModel::AskTimeChosen(int index) { StoreAskTime(work(), index); }
void ProgramEditorModel::LogLevelChosen(int index) { StoreLogLevel(work(), index); }

void ProgramEditorModel::RunAsChecked(bool checked) { runAs_.flag = checked ? 1 : 0; }
void ProgramEditorModel::RunAsUserChanged(std::string_view text) {
    // A "|" would shift the password and the rest; the box's check refuses it.
    if (!HoldsPartSeparator(text)) runAs_.user = std::string(text);
}

// An empty optional (Cancel) and "" both keep the old password and count as success; without a
// secrets service nothing can be protected, so the result is false.
bool ProgramEditorModel::AccountPasswordTyped(const std::optional<std::string>& typed) {
    if (!typed || typed->empty()) return true;
    if (!core_.svc.secrets) return false;
    // Only the protected form is kept, so no plain password waits in memory
    // for OK or reaches the table.
    const auto stored = ProtectPassword(*core_.svc.secrets, *typed);
    if (!stored) return false;
    runAs_.password = *stored;
    runAsPasswordEntered_ = true;
    return true;
}

// Builds the record as Ok would write it, with fldRunAs joined from runAs_, and lets
// RunAsChangeNeedsPassword compare it with loaded_ under the current lock state.
bool ProgramEditorModel::RunAsPasswordMustBeRetyped() const {
    if (runAsPasswordEntered_) return false;
    EventRecord written = work();
    written[fldRunAs] = JoinRunAs(runAs_);
    return RunAsChangeNeedsPassword(core_.password.gLocked, loaded_, written);
}

// The event's folder when it is non-empty and exists on the file system service; otherwise the
// remembered folder.
std::string ProgramEditorModel::PickFolder(const std::string& field, const std::string& remembered) const {
    if (!field.empty() && core_.svc.fs && DirExists(*core_.svc.fs, field)) return field;
    return remembered;
}

FilePickRequest ProgramEditorModel::ProgramPick() const {
    FilePickRequest r;
    r.filter = FilterPairs({{"Program files", "*.exe;*.com;*.pif;*.bat;*.scr;*.msi"}, {"All files", "*.*"}});
    r.initialFolder = PickFolder(work()[fldProgramDir], core_.settings.SPPath);
    r.fileName = work()[fldProgram];
    r.defaultExtension = "*.exe";
    r.title = kProgramPickerTitle + work()[fldDescription];
    return r;
}

// The folder goes both into the event and into SPPath, so the next program pick starts there; the
// file title passes through TrimAtNull.
void ProgramEditorModel::ProgramPicked(const OpenFileResult& result) {
    const std::string folder = PathPart(result.path);
    std::string title = result.fileTitle;
    work()[fldProgramDir] = folder;
    core_.settings.SPPath = folder;
    work()[fldProgram] = TrimAtNull(title);
    view_.program = work()[fldProgram];
}

FilePickRequest ProgramEditorModel::ReloadPick() const {
    FilePickRequest r;
    r.filter = FilterPairs({{"Program files", "*.exe;*.com;*.pif;*.bat"}});
    r.initialFolder = PickFolder(work()[fldReloadDir], core_.settings.RPPath);
    r.fileName = work()[fldReloadFile];
    r.defaultExtension = "*.exe";
    r.title = "Select program to reload";
    return r;
}

void ProgramEditorModel::ReloadPicked(const OpenFileResult& result) {
    const std::string folder = PathPart(result.path);
    std::string title = result.fileTitle;
    work()[fldReloadDir] = folder;
    core_.settings.RPPath = folder;
    work()[fldReloadFile] = TrimAtNull(title);
    view_.reloadFile = work()[fldReloadFile];
}

// Example: "/p C:\docs\a.txt more" has its dot in ".txt". Cutting three letters past the dot gives
// "/p C:\docs\a.txt", and the loop drops everything up to each blank, leaving "C:\docs\a.txt" to
// split into folder and file. Without a "\" the picker gets no folder or file. Without any dot,
// the whole line is tried as a folder, and CLPath is used otherwise.
FilePickRequest ProgramEditorModel::CommandLinePick() const {
    FilePickRequest r;
    const std::string& cmd = work()[fldCmdLine];
    const auto dot = cmd.find('.');
    if (dot == std::string::npos) {
        r.initialFolder = PickFolder(cmd, core_.settings.CLPath);
    } else {
        // The document: up to its three-letter extension, after the last
        // option that stands before it.
        std::string doc = cmd.substr(0, std::min(cmd.size(), dot + 4));
        for (auto blank = doc.find(' '); blank != std::string::npos; blank = doc.find(' ')) doc.erase(0, blank + 1);
        if (doc.find('\\') != std::string::npos) {
            r.initialFolder = PathPart(doc);
            r.fileName = FilePart(doc);
        }
    }
    r.filter = FilterPairs({{"All files", "*.*"}});
    r.defaultExtension = "*.exe";
    r.title = "Select Command Line File";
    return r;
}

void ProgramEditorModel::CommandLinePicked(const OpenFileResult& result) {
    const std::string folder = PathPart(result.path);
    std::string title = result.fileTitle;
    core_.settings.CLPath = folder;
    work()[fldCmdLine] = JoinPath(folder, TrimAtNull(title));
    view_.cmdLine = work()[fldCmdLine];
}

void ProgramEditorModel::WorkDirBrowsed(const std::string& folder) {
    if (folder.empty()) return;
    work()[fldWorkDir] = folder;
    view_.workDir = folder;
}

WindowPickRequest ProgramEditorModel::WindowPick() const {
    return {WindowPickField::KillTitle, work()[fldKillTitle]};
}

// The title box shows fldKillTitle as the picker left it. A reload program is proposed from
// gLastPickedTitle only when it holds a "\" and both reload slots are empty: "C:\Apps\Tool.EXE"
// gives folder "C:\Apps\" and file "tool.exe".
void ProgramEditorModel::AfterWindowPick() {
    view_.killTitle = work()[fldKillTitle];
    const std::string& picked = core_.editors.gLastPickedTitle;
    const auto slash = picked.rfind('\\');
    if (picked.empty() || slash == std::string::npos) return;
    if (!work()[fldReloadDir].empty() || !work()[fldReloadFile].empty()) return;
    work()[fldReloadDir] = picked.substr(0, slash + 1);
    work()[fldReloadFile] = Lower(picked.substr(slash + 1));
    view_.reloadFile = work()[fldReloadFile];
}

std::string ProgramEditorModel::FullPath() const { return work()[fldProgramDir] + work()[fldProgram]; }

// fldRunAs is rebuilt first because the run-as controls change only runAs_; without this step
// their edits would not reach the event.
std::optional<int> ProgramEditorModel::Ok() {
    work()[fldRunAs] = JoinRunAs(runAs_);
    return edited_.WriteBack(core_, EditorDialog::Event);
}

}  // namespace tavrix
