/*
 * Keeps the Multi editor's state apart from its window. Load copies the event into the shared work
 * record through edited_, lays out the run-if and cancel-if conditions from their stored kind
 * codes, and splits the step field into rows. Each later change writes straight into the work
 * record fields that FieldsOf names for its condition, while ConditionView only holds what the row
 * shows. Step rows are edited in memory around a selected index and are joined back into the step
 * field only by Ok, which then calls WriteBack. The free functions judge steps against the event
 * table as it is at each call, and EventChooserModel serves the chooser of an event or a delay.
 */
#include "editors/multi_editor_model.h"

#include <algorithm>
#include <utility>

#include "core/path_routines.h"
#include "mainwin/event_list_model.h"

namespace tavrix {
namespace {

// Only the cancel-if list starts with this kind, so a cancel-if code is one more than the run-if
// code of the same shared kind.
constexpr ConditionKind kEventError = {"Event Error", "", ConditionLayout::Nothing, ConditionValue::None, 0};
// Both lists hold these kinds in this order: a run-if code is the position here, and a cancel-if
// code is the position plus one. Amount kinds add minimum, maximum, small step and large step for
// the scroll bar.
constexpr ConditionKind kSharedKinds[] = {
    {"Window Exists", "Window Title", ConditionLayout::Text, ConditionValue::Title, 93},
    {"File Exists", "File Name", ConditionLayout::Text, ConditionValue::File, 94},
    {"File Contains", "File", ConditionLayout::FileAndText, ConditionValue::File, 95},
    {"Phys Memory", "Phys Memory (MB)", ConditionLayout::Amount, ConditionValue::Amount, 96, 1, 256, 1, 10},
    {"Virt Memory", "Virt Memory (MB)", ConditionLayout::Amount, ConditionValue::Amount, 97, 1, 256, 1, 10},
    {"Disk Space", "Disk Free (Meg)", ConditionLayout::Amount, ConditionValue::Amount, 98, 1, 10000, 10, 100},
    {"Window not Exist", "Window Title", ConditionLayout::Text, ConditionValue::Title, 93},
    {"File not Exist", "File Name", ConditionLayout::Text, ConditionValue::File, 94},
    {"Http connect OK", "Server to check", ConditionLayout::Text, ConditionValue::Title, 155},
    {"Http connect Fail", "Server to check", ConditionLayout::Text, ConditionValue::Title, 155},
};
// Ends the cancel-if list only, as code 11; the run-if list has no exit-code kind.
constexpr ConditionKind kAppExitStatus = {"App Exit Status", "App Exit Status", ConditionLayout::ExitCode,
                                          ConditionValue::ExitCode, 171};

// Row 0 serves run-if and row 1 cancel-if; each row names the fields its condition keeps its parts
// in, then the on and off texts that ConditionClicked writes.
constexpr ConditionFields kFields[] = {
    {fldWaveOn, fldStyle, fldMessage, fldKeyDelay, fldKillTitle, fldReloadFile, fldReloadDir, fldProgramDir, "T",
     "F"},
    {fldTask, fldTaskMode, fldKillKeys, fldReloadDelay, fldTaskWindow, fldWaveFile, fldWaveDir, fldProgram, "ExitWin",
     "SendKey"},
};

// The Http kinds also edit the title field, so the caption is what tells a window kind apart: only
// a window kind opens the window picker.
bool IsWindowKind(const ConditionKind& kind) {
    return kind.value == ConditionValue::Title && kind.valueCaption == "Window Title";
}

std::string DelayText(const MultiStep& step) {
    // Characters 1 and 2 of a formatted delay are its two-digit count, so "D05M" gives "Delay 05
    // minutes".
    const std::string digits = FormatStep(step).substr(1, 2);
    return "Delay " + digits + (step.delayUnit == 'M' ? " minutes" : " seconds");
}

// A task event's description comes from its task field; any task other than the three named here
// counts as SendKeys.
std::string TaskDescription(const EventRecord& e) {
    const std::string& task = e[fldTask];
    if (task == "ExitWin") return e[fldTaskMode];
    if (task == "FileOPT") {
        // A function field without '|' is not parsed at all and gets the generic text.
        if (e[fldFileFunction].find('|') == std::string::npos) return "File Function";
        static constexpr std::string_view kWords[] = {"Copy", "Rename", "Recycle", "Delete", "Move"};
        const int op = ParseFileFunction(e[fldFileFunction]).op;
        // An operation number outside 0..4 also falls back to the generic text and never indexes
        // past kWords.
        if (op < 0 || op >= int(std::size(kWords))) return "File Function";
        return std::string(kWords[op]) + " file";
    }
    if (task == "RunCPLA") return "Run Control Panel";
    // With an empty target window the text is plain "SendKeys", otherwise "SendKeys to " and the
    // window title.
    return e[fldTaskWindow].empty() ? "SendKeys" : "SendKeys to " + e[fldTaskWindow];
}

bool InTable(const Core& core, int index) {
    return core.EventTable.Holds(index);
}

bool Exists(const Core& core, const std::string& path) {
    // False without a file service or for an empty path; FileExists is only reached when both are
    // present.
    return core.svc.fs && !path.empty() && FileExists(*core.svc.fs, path);
}

}  // namespace

// ---- Conditions --------------------------------------------------------------------

const std::vector<ConditionKind>& ConditionKinds(int condition) {
    // Built once from the shared kinds, so it has 10 entries with codes 0..9.
    static const std::vector<ConditionKind> runIf(std::begin(kSharedKinds), std::end(kSharedKinds));
    // Event Error, the 10 shared kinds and App Exit Status: 12 entries with codes 0..11.
    static const std::vector<ConditionKind> cancelIf = [] {
        std::vector<ConditionKind> kinds{kEventError};
        kinds.insert(kinds.end(), std::begin(kSharedKinds), std::end(kSharedKinds));
        kinds.push_back(kAppExitStatus);
        return kinds;
    }();
    // Any condition number other than kCancelIf gets the run-if list.
    return condition == kCancelIf ? cancelIf : runIf;
}

const ConditionFields& FieldsOf(int condition) { return kFields[condition == kCancelIf ? 1 : 0]; }

// ---- Steps ----------------------------------------------------------------------------

StepRowKind KindOfRow(const Core& core, const StepRow& row) {
    // A step that cannot be parsed is a placeholder, a delay is a delay whatever the table holds,
    // and an event step is an event only while its index is still in the table.
    const auto step = ParseStep(row.step);
    if (!step) return StepRowKind::Placeholder;
    if (step->isDelay) return StepRowKind::Delay;
    return InTable(core, step->eventIndex) ? StepRowKind::Event : StepRowKind::Placeholder;
}

std::string StepRowText(const Core& core, const StepRow& row) {
    const auto step = ParseStep(row.step);
    switch (KindOfRow(core, row)) {
        case StepRowKind::Delay: return DelayText(*step);
        case StepRowKind::Event: return core.EventTable[std::size_t(step->eventIndex)][fldDescription];
        case StepRowKind::Placeholder: break;
    }
    // Reaching here with a parsed step means its event index is no longer in the table; otherwise
    // the step could not be parsed and its raw text is shown.
    if (step) return "(missing event " + row.step + ")";
    return "(unreadable step \"" + row.step + "\")";
}

std::string EventDescription(const EventRecord& e) {
    const std::string& type = e[fldType];
    // A plain event names its program, or its command line when no program is set.
    if (EqualsIgnoringCase(type, EventType::Event)) {
        if (!e[fldProgram].empty()) return "Runs " + e[fldProgram];
        if (!e[fldCmdLine].empty()) return "Runs " + e[fldCmdLine];
        return "Event";
    }
    // These types show the type name exactly as EventType spells it, not as the record's field
    // spells it.
    for (std::string_view kind : {EventType::Alarm, EventType::Backup, EventType::Multi})
        if (EqualsIgnoringCase(type, kind)) return std::string(kind);
    if (EqualsIgnoringCase(type, EventType::Inet)) return "Inet: " + e[fldInetFunction];
    if (EqualsIgnoringCase(type, EventType::Task)) return TaskDescription(e);
    // A type matching none of the known ones has no description.
    return "";
}

std::string StepRowDescription(const Core& core, const StepRow& row) {
    if (KindOfRow(core, row) != StepRowKind::Event) return "";
    // ParseStep succeeds here, since KindOfRow returned Event only for a parsed step whose index
    // is in the table.
    return EventDescription(core.EventTable[std::size_t(ParseStep(row.step)->eventIndex)]);
}

DelayCheck CheckDelay(std::string_view number, std::string_view unit) {
    const long n = LeadingNumberIn(number, -1, 100);
    // Whatever number the box starts with must lie in 1..99: "0" and "150" are both refused with
    // the range message.
    if (n < 1 || n > 99) return DelayCheck{std::nullopt, std::string(kDelayRangeMessage)};
    // A unit never chosen shows "Seconds" in the list, so it is seconds.
    return DelayCheck{FormatStep(MultiStep{true, 0, int(n), unit == "M" ? 'M' : 'S'}), ""};
}

bool CanBeStep(const Core& core, int eventIndex) {
    // A multi-event is refused as a step, so a multi never runs another multi.
    return InTable(core, eventIndex) &&
           !EqualsIgnoringCase(core.EventTable[std::size_t(eventIndex)][fldType], EventType::Multi);
}

// ---- frmMacro ---------------------------------------------------------------------------

bool MultiEditorModel::Load(int eventIndex) {
    // Every view value is reset first, so a Load that fails leaves an empty editor rather than the
    // last event's rows.
    frame_ = CommonFrameView{};
    conditions_ = {};
    rows_.clear();
    selected_.reset();
    stepsEdited_ = false;
    noTimer_ = false;
    // The frame is loaded only after edited_ has found the event.
    if (!edited_.Load(core_, EditorDialog::Multi, eventIndex)) return false;
    frame_ = LoadCommonFrame(core_, EditorDialog::Multi);
    for (int c : {kRunIf, kCancelIf}) {
        const ConditionFields& f = FieldsOf(c);
        const int count = int(ConditionKinds(c).size());
        // The stored kind code is the position in this condition's list.
        int code = IndexValue(work()[f.kind]);
        // From 11 (run-if) and 12 (cancel-if) on the first kind is taken; a
        // run-if code of 10 is refused by its list and selects nothing.
        if (code >= (c == kRunIf ? 11 : 12)) code = 0;
        // KindChosen also writes the code back, so a code turned into 0 above is stored as "0"; a
        // code with no entry leaves kind unset and LayOut shows nothing.
        if (code >= 0 && code < count) KindChosen(c, code);
        else LayOut(c);
        // Only the exact on text counts as on ("T" for run-if, "ExitWin" for cancel-if); any other
        // text loads as off.
        conditions_[std::size_t(c)].on = work()[f.on] == f.onValue;
    }
    // Each step keeps its exact text, so a step this editor cannot read is written back as it
    // came.
    for (std::string& step : SplitStepList(work()[fldKeystrokes])) rows_.push_back(StepRow{std::move(step)});
    // Only a stored value of 1 turns the no-timer box on.
    noTimer_ = IndexValue(work()[fldSwitch]) == 1;
    return true;
}

void MultiEditorModel::NameChanged(std::string_view text) { work()[fldDescription] = std::string(text); }

void MultiEditorModel::NoTimerClicked(bool checked) {
    noTimer_ = checked;
    // Stores a single character, "1" or "0".
    work()[fldSwitch].assign(1, checked ? '1' : '0');
}

void MultiEditorModel::LogLevelChosen(int index) { StoreLogLevel(work(), index); }

const ConditionKind* MultiEditorModel::KindOf(int c) const {
    const auto& kind = conditions_[std::size_t(c)].kind;
    if (!kind) return nullptr;
    // Null while the stored code names no entry of this condition's list.
    return &ConditionKinds(c)[std::size_t(*kind)];
}

int MultiEditorModel::Clamped(int c, long amount) const {
    const ConditionKind* kind = KindOf(c);
    // Only amount kinds are bounded: for Disk Space 20000 becomes 10000 and 0 becomes 1, while
    // other kinds pass the amount through unchanged.
    if (!kind || kind->layout != ConditionLayout::Amount) return int(amount);
    return int(std::clamp<long>(amount, kind->minimum, kind->maximum));
}

void MultiEditorModel::ConditionClicked(int c, bool checked) {
    const ConditionFields& f = FieldsOf(c);
    conditions_[std::size_t(c)].on = checked;
    work()[f.on] = std::string(checked ? f.onValue : f.offValue);
}

void MultiEditorModel::KindChosen(int c, int index) {
    // An index outside the list changes nothing, neither the field nor the row.
    if (index < 0 || index >= int(ConditionKinds(c).size())) return;
    work()[FieldsOf(c).kind] = std::to_string(index);
    conditions_[std::size_t(c)].kind = index;
    LayOut(c);
}

// The row shows what the fields hold; nothing is stored here, so a file
// that does not exist yet keeps its name.
void MultiEditorModel::LayOut(int c) {
    // Every value is taken from the kind, or zero and empty when there is none, so a row never
    // keeps limits from the kind it had before.
    ConditionView& v = conditions_[std::size_t(c)];
    const ConditionFields& f = FieldsOf(c);
    const ConditionKind* kind = KindOf(c);
    v.layout = kind ? kind->layout : ConditionLayout::Nothing;
    v.valueCaption = kind ? kind->valueCaption : "";
    v.helpTopic = kind ? kind->helpTopic : 0;
    v.minimum = kind ? kind->minimum : 0;
    v.maximum = kind ? kind->maximum : 0;
    v.smallStep = kind ? kind->smallStep : 0;
    v.largeStep = kind ? kind->largeStep : 0;
    v.comparisons = kAmountComparisons;
    v.search.clear();
    v.value.clear();
    switch (v.layout) {
        case ConditionLayout::Text:
            // File kinds show the file field and title kinds the title field, both kept per
            // condition.
            v.value = work()[kind->value == ConditionValue::File ? f.file : f.title];
            break;
        case ConditionLayout::FileAndText:
            if (Exists(core_, JoinPath(work()[f.folder], work()[f.file]))) v.value = work()[f.file];
            // Fields left by a program event show no search text.
            if (!Exists(core_, work()[fldProgramDir] + work()[fldProgram])) v.search = work()[f.search];
            break;
        case ConditionLayout::Amount:
            v.value = work()[f.amount];
            // The stored text is shown as it is, but the bar is set to it within the kind's range:
            // "300" for Phys Memory shows "300" with the bar at 256.
            v.scroll = Clamped(c, long(std::clamp<long long>(WholeNumberOf(v.value), -1, 1000000)));
            SelectComparison(c);
            break;
        case ConditionLayout::ExitCode:
            // An empty exit code shows "0" without writing it to the field.
            v.value = work()[f.amount].empty() ? "0" : work()[f.amount];
            v.comparisons = kExitComparisons;
            SelectComparison(c);
            break;
        case ConditionLayout::Nothing: break;
    }
}

void MultiEditorModel::SelectComparison(int c) {
    const int stored = IndexValue(work()[FieldsOf(c).comparison]);
    // Only a stored 1 selects the second comparison; any other value selects the first.
    conditions_[std::size_t(c)].comparison = stored == 1 ? 1 : 0;
}

void MultiEditorModel::ComparisonChosen(int c, int index) {
    // Only the two entries 0 and 1 exist in either comparison list.
    if (index < 0 || index > 1) return;
    work()[FieldsOf(c).comparison] = std::to_string(index);
    conditions_[std::size_t(c)].comparison = index;
}

std::optional<std::string> MultiEditorModel::ValueChanged(int c, std::string_view text) {
    ConditionView& v = conditions_[std::size_t(c)];
    const ConditionFields& f = FieldsOf(c);
    const ConditionKind* kind = KindOf(c);
    // With no kind the typed text is neither shown back nor stored.
    if (!kind) return std::nullopt;
    v.value = std::string(text);
    switch (kind->value) {
        case ConditionValue::Title: work()[f.title] = v.value; return std::nullopt;
        case ConditionValue::File: StoreFile(f, v.value); return std::nullopt;
        case ConditionValue::ExitCode: work()[f.amount] = v.value; return std::nullopt;
        case ConditionValue::None: return std::nullopt;
        case ConditionValue::Amount: break;
    }
    // An empty amount stores nothing yet; ValueLeft settles it when the box is left.
    if (text.empty()) return std::nullopt;
    // Read as the engine reads the field, and stored as checked: "256.9" is
    // 257 there, out of range here too.
    const long long n = std::clamp<long long>(WholeNumberOf(text), -1, kind->maximum + 1);
    v.scroll = Clamped(c, long(n));
    // An in-range amount is stored as the number read, so typed text such as "020" is stored as
    // "20".
    if (n >= kind->minimum && n <= kind->maximum) {
        work()[f.amount] = std::to_string(n);
        return std::nullopt;
    }
    // Out of range, the clamped amount replaces the text: for Disk Space "50000" becomes "10000"
    // and for Phys Memory "0" becomes "1", stored and returned for the box.
    v.value = std::to_string(v.scroll);
    work()[f.amount] = v.value;
    return v.value;
}

// The engine looks for folder & name: a typed path replaces the folder (a
// picked one would stand in front of it), a bare name keeps it.
void MultiEditorModel::StoreFile(const ConditionFields& f, const std::string& text) {
    // The file field gets whatever follows PathPart's result; when PathPart gives nothing the
    // folder field is left as it was.
    const std::string folder = PathPart(text);
    if (!folder.empty()) work()[f.folder] = folder;
    work()[f.file] = text.substr(folder.size());
}

std::optional<std::string> MultiEditorModel::ValueLeft(int c, std::string_view text) {
    const ConditionKind* kind = KindOf(c);
    if (!kind || kind->value != ConditionValue::Amount || !text.empty()) return std::nullopt;
    // Only an amount box left empty arrives here; "0" is below every amount kind's minimum of 1,
    // so the box becomes "1".
    return ValueChanged(c, "0");
}

void MultiEditorModel::SearchChanged(int c, std::string_view text) {
    conditions_[std::size_t(c)].search = std::string(text);
    work()[FieldsOf(c).search] = std::string(text);
}

std::string MultiEditorModel::Scrolled(int c, int amount) {
    ConditionView& v = conditions_[std::size_t(c)];
    const ConditionKind* kind = KindOf(c);
    // Any layout other than Amount keeps its value and the bar is ignored.
    if (!kind || kind->layout != ConditionLayout::Amount) return v.value;
    v.scroll = Clamped(c, amount);
    v.value = std::to_string(v.scroll);
    work()[FieldsOf(c).amount] = v.value;
    return v.value;
}

bool MultiEditorModel::PicksWindow(int c) const {
    const ConditionKind* kind = KindOf(c);
    return kind && IsWindowKind(*kind);
}

bool MultiEditorModel::PicksFile(int c) const {
    const ConditionKind* kind = KindOf(c);
    return kind && kind->value == ConditionValue::File;
}

FilePickRequest MultiEditorModel::FilePick(int c) const {
    const ConditionFields& f = FieldsOf(c);
    FilePickRequest r;
    r.filter = FilterPairs({{"File", "*.*"}});
    // The picker opens on the stored file and folder, not on the text in the box.
    r.fileName = work()[f.file];
    r.defaultExtension = "*.*";
    r.initialFolder = work()[f.folder];
    r.title = "Select File";
    return r;
}

void MultiEditorModel::FilePicked(int c, const OpenFileResult& result) {
    const ConditionFields& f = FieldsOf(c);
    std::string title = result.fileTitle;
    // Folder and name are stored apart, the folder taken from the full picked path.
    work()[f.folder] = PathPart(result.path);
    work()[f.file] = TrimAtNull(title);
    conditions_[std::size_t(c)].value = work()[f.file];
}

// Only the view is refreshed here, since the picker has already written the title field.
void MultiEditorModel::WindowPicked(int c) { conditions_[std::size_t(c)].value = work()[FieldsOf(c).title]; }

// ---- The step list ------------------------------------------------------------

void MultiEditorModel::Select(std::optional<int> row) {
    // A row outside the list counts as no selection.
    if (row && (*row < 0 || *row >= int(rows_.size()))) row.reset();
    selected_ = row;
}

void MultiEditorModel::Insert(std::string step) {
    // The new row goes right below the selection, or at the top when nothing is selected: with row
    // 2 selected it becomes row 3 and is selected.
    const int at = selected_ ? *selected_ + 1 : 0;
    rows_.insert(rows_.begin() + at, StepRow{std::move(step)});
    selected_ = at;
    stepsEdited_ = true;
}

bool MultiEditorModel::AddEvent(int eventIndex) {
    if (!CanBeStep(core_, eventIndex)) return false;
    Insert(FormatStep(MultiStep{false, eventIndex}));
    return true;
}

bool MultiEditorModel::AddDelay(std::string_view step) {
    const auto parsed = ParseStep(step);
    if (!parsed || !parsed->isDelay) return false;
    Insert(FormatStep(*parsed));
    return true;
}

void MultiEditorModel::Remove() {
    if (!selected_) return;
    const int at = *selected_;
    rows_.erase(rows_.begin() + at);
    // The row above is selected next, so removing row 0 leaves nothing selected even when rows
    // remain.
    selected_ = at == 0 ? std::nullopt : std::optional<int>(at - 1);
    stepsEdited_ = true;
}

void MultiEditorModel::MoveUp() {
    if (!UpEnabled()) return;
    // UpEnabled guarantees a selection above row 0, so the swap stays inside the list.
    std::swap(rows_[std::size_t(*selected_)], rows_[std::size_t(*selected_ - 1)]);
    --*selected_;
    stepsEdited_ = true;
}

void MultiEditorModel::MoveDown() {
    if (!DownEnabled()) return;
    std::swap(rows_[std::size_t(*selected_)], rows_[std::size_t(*selected_ + 1)]);
    ++*selected_;
    stepsEdited_ = true;
}

bool MultiEditorModel::UpEnabled() const { return selected_ && *selected_ > 0; }
bool MultiEditorModel::DownEnabled() const { return selected_ && *selected_ + 1 < int(rows_.size()); }

std::optional<int> MultiEditorModel::Ok() {
    // An unedited list leaves the step field exactly as it was loaded.
    if (stepsEdited_) {
        std::vector<std::string> steps;
        for (const StepRow& row : rows_) steps.push_back(row.step);
        work()[fldKeystrokes] = JoinStepList(steps);
    }
    // The result of WriteBack is returned unchanged.
    return edited_.WriteBack(core_, EditorDialog::Multi);
}

// ---- frmEList ---------------------------------------------------------------------

std::vector<std::string> EventChooserModel::Rows() const {
    std::vector<std::string> rows;
    // Counting stops at the first index the table does not hold, so an event after a gap is not
    // listed.
    for (int i = 0; InTable(core_, i); ++i) rows.push_back(core_.EventTable[std::size_t(i)][fldDescription]);
    return rows;
}

void EventChooserModel::Click(int row) {
    // An index outside the table, such as the -1 the dialog sends when clearing, clears the
    // choice.
    if (InTable(core_, row)) choice_ = row;
    else choice_.reset();
}

std::string EventChooserModel::Description() const {
    if (!choice_ || !InTable(core_, *choice_)) return "";
    return EventDescription(core_.EventTable[std::size_t(*choice_)]);
}

// Only the exact text "M" selects Minutes.
int EventChooserModel::UnitEntry() const { return core_.editors.gEListDelayUnit == "M" ? 1 : 0; }

// Entry 1 keeps "M" and any other entry keeps "S".
void EventChooserModel::UnitChosen(int entry) { core_.editors.gEListDelayUnit.assign(1, entry == 1 ? 'M' : 'S'); }

}  // namespace tavrix
