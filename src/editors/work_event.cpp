/*
 * Moves event slots between the event table and the shared WorkEvent for each property dialog and
 * checks what an OK may store. LoadWorkEvent copies a dialog's load range and yields the event's
 * identity; WriteBackWorkEvent later finds the event by that identity, overlays the write-back
 * range and, while the program is locked, drops a run-as password that would follow a changed run.
 * The remaining functions read and store the common frame's controls, decide which failed load
 * steps set an error line, and build file dialog filters.
 */
#include "editors/work_event.h"

#include "core/event_table.h"
#include "core/prompt.h"
#include "core/table_routines.h"
#include "mainwin/main_window_rules.h"

namespace tavrix {
namespace {

// Rows are indexed by int(EditorDialog), so their order must follow the enum. Ranges are
// inclusive: frmEdit loads slots 0 to 50 but writes back only 0 to 49, and frmTime loads from slot
// 3 and writes from slot 5.
constexpr EditorSlots kSlots[] = {
    {"frmEdit", "Event Properties", {0, 50}, {0, 49}, " In frmEdit.Load"},
    {"frmAlarm", "Alarm Properties", {0, 50}, {0, 50}, " In frmAlarm.Load"},
    {"frmOther", "Task Properties", {0, 48}, {0, 48}, " In Task Editor Load"},
    {"frmMacro", "Multi-List Properties", {0, 50}, {0, 50}, " In frmMacro.Load"},
    {"frmBackup", "Backup Properties", {0, 50}, {0, 50}, " In Backup Editor Load"},
    {"frmInet", "Internet Functions", {0, 50}, {0, 50}, " In Task Editor Load"},
    {"frmTime", "", {3, 50}, {5, 50}, " In frmTime.Load"},
};

bool ValidEvent(const Core& core, int index) { return index >= 0 && std::size_t(index) < core.EventTable.size(); }

}  // namespace

const EditorSlots& SlotsOf(EditorDialog dialog) { return kSlots[int(dialog)]; }

std::optional<EventId> LoadWorkEvent(Core& core, EditorDialog dialog, int eventIndex) {
    if (!ValidEvent(core, eventIndex)) return std::nullopt;
    const auto& range = SlotsOf(dialog).load;
    const EventId id = EventIdOf(core, eventIndex);
    const EventRecord& event = core.EventTable[std::size_t(eventIndex)];
    for (int slot = range.first; slot <= range.last; ++slot) core.WorkEvent[slot] = event[slot];
    return id;
}

std::optional<int> WriteBackWorkEvent(Core& core, EditorDialog dialog, EventId opened) {
    const auto index = FindEvent(core, opened);
    if (!index || !ValidEvent(core, *index)) {
        if (core.svc.prompt)
            core.svc.prompt->Ask(PromptRequest{std::string(kEditedEventGoneNotice), std::string(kApplicationTitle),
                                               PromptButtons::Ok, PromptIcon::Exclamation, 0});
        return std::nullopt;
    }
    const auto& range = SlotsOf(dialog).writeBack;
    const EventRecord& stored = core.EventTable[std::size_t(*index)];
    bool changed = false;
    // The loop stops at the first differing slot; when none differs the row is left alone and
    // never handed to Edit.
    for (int slot = range.first; slot <= range.last && !changed; ++slot) changed = stored[slot] != core.WorkEvent[slot];
    if (!changed) return index;
    // Starting from the stored row keeps the table's values in every slot outside the write-back
    // range.
    EventRecord written = stored;
    for (int slot = range.first; slot <= range.last; ++slot) written[slot] = core.WorkEvent[slot];
    // Guarded here, where every dialog's OK ends, not at one dialog's buttons.
    if (RunAsChangeNeedsPassword(core.password.gLocked, stored, written)) DropRunAsPassword(written);
    *core.EventTable.Edit(std::size_t(*index)) = std::move(written);
    return index;
}

namespace {

struct RunAsParts {
    bool account = false;  // runs as the user: the flag the engine reads, and a user
    std::string user, password;
};

RunAsParts RunAsOf(const EventRecord& e) {
    // The field reads flag|user|password|rest: "1|bob|pw|x" gives user "bob" and password "pw",
    // and counts as an account run because the flag is 1 and the user is set.
    const std::string_view field = e[fldRunAs];
    const std::size_t first = field.find('|');
    if (first == std::string_view::npos) return {};
    const std::size_t second = field.find('|', first + 1);
    RunAsParts p;
    p.user = std::string(field.substr(first + 1, second == std::string_view::npos ? std::string_view::npos
                                                                                  : second - first - 1));
    if (second != std::string_view::npos) {
        const std::size_t third = field.find('|', second + 1);
        p.password = std::string(
            field.substr(second + 1, third == std::string_view::npos ? std::string_view::npos : third - second - 1));
    }
    p.account = LeadingNumber(field.substr(0, first)) == 1 && !p.user.empty();
    return p;
}

}  // namespace

bool RunAsChangeNeedsPassword(bool locked, const EventRecord& stored, const EventRecord& written) {
    if (!locked) return false;
    const RunAsParts now = RunAsOf(written), before = RunAsOf(stored);
    // Only an account run whose password part is unchanged from the stored row can need the
    // password; a new or empty one needs nothing.
    if (!now.account || now.password.empty() || now.password != before.password) return false;
    if (!before.account || now.user != before.user) return true;
    for (int slot : {fldProgramDir, fldProgram, fldCmdLine, fldWorkDir, fldKeystrokes})
        if (written[slot] != stored[slot]) return true;
    return false;
}

void DropRunAsPassword(EventRecord& written) {
    std::string field = written[fldRunAs];
    const std::size_t first = field.find('|');
    const std::size_t second = first == std::string::npos ? first : field.find('|', first + 1);
    if (second == std::string::npos) return;
    const std::size_t third = field.find('|', second + 1);
    // Empties the text between the second and third bars, so "1|bob|pw|x" becomes "1|bob||x"; with
    // fewer than two bars nothing changes.
    field.erase(second + 1, third == std::string::npos ? std::string::npos : third - second - 1);
    written[fldRunAs] = field;
}

int IndexValue(std::string_view text) {
    const double v = LeadingNumber(text);
    // Values beyond the int range are clamped to its ends; others are truncated toward zero, so
    // 3.9 gives 3.
    if (v >= 2147483647.0) return 2147483647;
    if (v <= -2147483648.0) return -2147483647 - 1;
    return int(v);
}

CommonFrameView ReadCommonFrame(const EventRecord& work) {
    CommonFrameView view;
    view.name = work[fldDescription];
    view.ask = work[fldAsk] == "T";
    const int choice = IndexValue(work[fldAskChoice]);
    if (choice >= 0 && choice < int(std::size(kAskChoices))) view.askChoice = choice;
    const int time = IndexValue(work[fldAskTime]);
    if (time >= 0 && time < int(std::size(kAskTimeouts))) view.askTime = time;
    const std::string& flags = work[fldLogFlags];
    // Only the first character holds the level and an empty field reads as 0; the value is clamped
    // to 0..2, so a leading 7 shows Full.
    const int level = flags.empty() ? 0 : IndexValue(flags.substr(0, 1));
    view.logLevel = level < 0 ? 0 : (level > 2 ? 2 : level);
    return view;
}

void StoreAskChecked(EventRecord& work, bool checked) { work[fldAsk] = checked ? 'T' : 'F'; }
void StoreAskChoice(EventRecord& work, int index) { work[fldAskChoice] = std::to_string(index); }
void StoreAskTime(EventRecord& work, int index) { work[fldAskTime] = std::to_string(index); }

void StoreLogLevel(EventRecord& work, int index) {
    FieldText& flags = work[fldLogFlags];
    const char digit = char('0' + (index < 0 ? 0 : (index > 2 ? 2 : index)));
    if (flags.empty()) flags.assign(1, digit);
    else flags[0] = digit;
}

CommonFrameView LoadCommonFrame(Core& core, EditorDialog dialog) {
    EventRecord& work = core.WorkEvent;
    CommonFrameView view = ReadCommonFrame(work);
    // The Alarm dialog leaves the ask slots unrewritten and unreported; the others rewrite a valid
    // choice or time in index form and report an invalid property value for each one out of range.
    if (dialog != EditorDialog::Alarm) {
        if (view.ask) StoreAskChecked(work, true);
        const ErrorInfo invalid = MakeError(kErrInvalidPropertyValue, "Invalid property value");
        if (view.askChoice) StoreAskChoice(work, *view.askChoice);
        else view.loadError |= ReportLoadError(core, dialog, invalid);
        if (view.askTime) StoreAskTime(work, *view.askTime);
        else view.loadError |= ReportLoadError(core, dialog, invalid);
    }
    // Always stored, so an empty flags field becomes "0" at load.
    StoreLogLevel(work, view.logLevel);
    return view;
}

bool ReportLoadError(Core& core, EditorDialog dialog, const ErrorInfo& error) {
    if (!error.failed()) return false;
    // The silent cases come first, so errors 13 and 76 never set gErrorMessage in any dialog, and
    // Multi never sets it at all.
    if (error.number == kErrTypeMismatch || error.number == kErrPathNotFound) return false;
    if (dialog == EditorDialog::Alarm && error.number == kErrInvalidPropertyValue) return false;
    if (dialog == EditorDialog::Multi) return false;
    // Error 380 in the Task dialog, for instance, gives " Error #380 Invalid property value In
    // Task Editor Load".
    core.gErrorMessage =
        " Error #" + std::to_string(error.number) + " " + error.description + std::string(SlotsOf(dialog).loadSuffix);
    return true;
}

std::string FilterPairs(std::initializer_list<std::pair<std::string_view, std::string_view>> pairs) {
    std::string filter;
    for (const auto& [description, pattern] : pairs) {
        filter.append(description);
        filter += '\0';
        filter.append(pattern);
        filter += '\0';
    }
    // The string's own terminator supplies a second NUL after the last pair, which ends the filter
    // list a Win32 file dialog reads through c_str().
    return filter;
}

}  // namespace tavrix
