/*
 * Turns the event table into what the list window shows, and reacts to clicks, typing and in-place
 * edits there. RebuildEventList fills RowMap with one entry per event, sorts it by the EventSort
 * setting and moves gSelectedRow to the row now showing the same event. SelectedEventIndex,
 * StepMarkersFor and ClickListRow read rows through that map, so they see the order of the last
 * rebuild. Sort keys for the schedule sort begin with one prefix byte chosen from the described
 * schedule. Enable and kind edits go through EventTable.Edit and return the stored text for the
 * cell.
 */
#include "mainwin/event_list_model.h"

#include <algorithm>
#include <cstdio>

#include "core/event_fields.h"
#include "core/event_table.h"
#include "core/path_routines.h"
#include "core/schedule_description.h"

namespace tavrix {
namespace {

// Lowers only A to Z; every other byte, including those above 127, compares as it is, so the
// case-blind tests below fold ASCII letters only.
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

const EventRecord* EventAt(const Core& core, int index) {
    if (index < 0 || std::size_t(index) >= core.EventTable.size()) return nullptr;
    return &core.EventTable[std::size_t(index)];
}

// A sort key of one prefix byte followed by the text, so the prefix decides the order before any
// of the text is compared.
std::string Prefixed(unsigned char prefix, std::string_view text) {
    std::string key(1, char(prefix));
    key += text;
    return key;
}

// The schedule kinds that the first three characters of a description name,
// in the order the schedule sort shows them.
struct LeadPrefix {
    std::string_view lead;
    unsigned char prefix;
};
// The prefixes rise by one in the order listed, so weekday and weekday-pair schedules sort in this
// order; only the first lead that starts the description counts.
constexpr LeadPrefix kLeadPrefixes[] = {
    {"Mon", 58}, {"Tue", 59}, {"Wed", 60}, {"Thu", 61}, {"Fri", 62}, {"Sat", 63}, {"Sun", 64}, {"S.M", 65},
    {"S.T", 66}, {"S.W", 67}, {"S.F", 68}, {"M.T", 69}, {"M.W", 70}, {"M.F", 71}, {"T.W", 72}, {"T.T", 73},
    {"T.F", 74}, {"T.S", 75}, {"W.T", 76}, {"W.F", 77}, {"W.S", 78}, {"W.M", 79}, {"F.S", 80}, {"F.M", 81},
    {"F.T", 82}, {"F.W", 83}, {"Wee", 84}, {"Eve", 85}, {"1st", 86}, {"2nd", 87}, {"3rd", 88}, {"4th", 89},
    {"Las", 90},
};
// Never sorts after every other key, then On Window, then file-change schedules; one-date and
// unmatched schedules share the date prefix. Month-day prefixes are the base plus the day, so days
// 1 to 31 give 91 to 121, between the Last weeks and the dates.
constexpr unsigned char kNeverPrefix = 128, kWindowPrefix = 127, kFileChangePrefix = 126, kDatePrefix = 122;
constexpr unsigned char kMonthDayBase = 90;

// Sorts 0, 1 and 2 key on the name, the enable text and the kind's first letter, and 4 on the
// schedule text passed in; any other value, 3 included, gives every event an empty key.
std::string SortKeyOf(const EventRecord& e, long eventSort, std::string_view description) {
    switch (eventSort) {
        case 0: return e[fldDescription];
        case 1: return e[fldEnable];
        case 2: return e[fldType].substr(0, 1);
        case 4: return ScheduleSortKey(e, description);
        default: return std::string();
    }
}

struct KindRow {
    std::string_view kind;
    std::string_view cycleButton;
    std::string_view popupButton;
    std::string_view menu;
};
// The first row (Event) is also what CaptionsForKind falls back to for a kind not listed here.
constexpr KindRow kKindCaptions[] = {
    {EventType::Event, "Edit Event", "Edit Event", "E&vent"},
    {EventType::Alarm, "Edit Alarm", "Edit Alarm", "&Alarm"},
    {EventType::Task, "Edit Task", "Edit Task", "&Task"},
    {EventType::Multi, "Edit List", "Edit List", "&List"},
    {EventType::Backup, "Edit Backup", "Edit Backup", "&Backup"},
    {EventType::Inet, "Edit INet", "Edit Inet", "&Internet"},
};

}  // namespace

// ---- Text tests -------------------------------------------------------------

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    return true;
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && EqualsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

// Tries every start position; an empty part matches any text, even an empty one.
bool ContainsIgnoringCase(std::string_view text, std::string_view part) {
    if (part.size() > text.size()) return false;
    for (std::size_t i = 0; i + part.size() <= text.size(); ++i)
        if (EqualsIgnoringCase(text.substr(i, part.size()), part)) return true;
    return false;
}

// ---- Rows and keys ----------------------------------------------------------

EventRowCells EventRowTexts(const Core& core, int eventIndex) {
    EventRowCells cells;
    for (int c = 0; c < kListColumnCount; ++c) cells[std::size_t(c)] = EventCellText(core, eventIndex, c);
    return cells;
}

std::string EventCellText(const Core& core, int eventIndex, int column) {
    // The number column needs no record, so even an index outside the table gets its number; the
    // other columns of such an index are empty.
    if (column == colNumber) return std::to_string(eventIndex);
    const EventRecord* e = EventAt(core, eventIndex);
    if (!e) return std::string();
    switch (column) {
        case colDescription: return (*e)[fldDescription];
        case colWhen: return DescribeSchedule(*e, core.svc.format);
        case colType: return (*e)[fldType];
        case colEnable: return (*e)[fldEnable];
        default: return std::string();
    }
}

SortDirection SortDirectionOf(long eventSort) {
    switch (eventSort) {
        case 0: case 2: case 4: return SortDirection::Ascending;
        case 1: return SortDirection::Descending;
        default: return SortDirection::None;
    }
}

// The tests run in a fixed order and the first that holds chooses the prefix: Never and On Window
// are found anywhere in the text, so they win over the schedule type.
std::string ScheduleSortKey(const EventRecord& e, std::string_view d) {
    if (ContainsIgnoringCase(d, "Never")) return Prefixed(kNeverPrefix, d);
    if (ContainsIgnoringCase(d, "On Window")) return Prefixed(kWindowPrefix, d);
    if (e[fldScheduleType] == ScheduleType::FileChange) return Prefixed(kFileChangePrefix, d);
    if (e[fldScheduleType] == ScheduleType::OneDate) {
        if (const auto date = OneDateOf(e[fldDateSpec])) {
            char ymd[16];
            // Zero-padded year, month and day make text order the same as date order; the
            // description follows to order events on the same date.
            std::snprintf(ymd, sizeof ymd, "%04d/%02d/%02d", date->year, date->month, date->day);
            return Prefixed(kDatePrefix, ymd) + std::string(d);
        }
    }
    if (ContainsIgnoringCase(d, " of Mo ")) {
        // "Last of Mo" reads as day 0 and shares the prefix of "Last" weeks.
        const long day = long(LeadingNumber(d.substr(0, 3)));
        // The clamp keeps the prefix within an unsigned byte for any number read; a day of 15
        // gives 90 + 15 = 105.
        return Prefixed(static_cast<unsigned char>(std::clamp<long>(kMonthDayBase + day, 1, 255)), d);
    }
    for (const LeadPrefix& lead : kLeadPrefixes)
        if (StartsWithIgnoringCase(d, lead.lead)) return Prefixed(lead.prefix, d);
    // Nothing matched: the first ten characters of the description, after the date prefix, place
    // it among the one-date events, and the full text follows.
    return Prefixed(kDatePrefix, d.substr(0, 10)) + std::string(d);
}

std::string EventSortKey(const Core& core, int eventIndex, long eventSort) {
    const EventRecord* e = EventAt(core, eventIndex);
    if (!e) return std::string();
    // Only the schedule sort needs the described schedule, so the other sorts skip describing it.
    const std::string description = eventSort == 4 ? DescribeSchedule(*e, core.svc.format) : std::string();
    return SortKeyOf(*e, eventSort, description);
}

std::optional<int> SelectedEventIndex(const Core& core) {
    // Both the row and the event it maps to must exist; a row past RowMap or an entry past the
    // table gives no event.
    if (core.gSelectedRow < 0 || std::size_t(core.gSelectedRow) >= core.RowMap.size()) return std::nullopt;
    const int index = core.RowMap[std::size_t(core.gSelectedRow)].EventIndex;
    if (!EventAt(core, index)) return std::nullopt;
    return index;
}

std::vector<std::string> RebuildEventList(Core& core, long shownRows, bool loading) {
    // RowMap only grows: entries beyond the last event keep their old contents and are neither
    // rebuilt nor sorted, which is why StepMarkersFor reads at most gLastEvent() + 1 rows.
    const int last = core.EventTable.gLastEvent();
    const std::size_t rows = std::size_t(last) + 1;
    if (core.RowMap.size() < rows) core.RowMap.resize(rows);

    // The list still shows the old row map, so its row names the event to keep.
    const bool atEnd = shownRows - 1 < core.gSelectedRow;
    // The selected row's event is read before the map is rebuilt; with no valid selected row it
    // stays event 0.
    int kept = 0;
    if (!atEnd && core.gSelectedRow >= 0 && std::size_t(core.gSelectedRow) < core.RowMap.size())
        kept = core.RowMap[std::size_t(core.gSelectedRow)].EventIndex;

    const long eventSort = core.settings.EventSort;
    // The When texts are kept by event index, computed once for both the sort keys and the
    // returned column, then reordered by row at the end.
    std::vector<std::string> whenByEvent(rows);
    for (std::size_t i = 0; i < rows; ++i) {
        whenByEvent[i] = EventCellText(core, int(i), colWhen);
        RowMapEntry& entry = core.RowMap[i];
        entry.EventIndex = int(i);
        const EventRecord* e = EventAt(core, int(i));
        entry.SortKey = e ? SortKeyOf(*e, eventSort, whenByEvent[i]) : std::string();
    }
    // std::string compares its bytes as unsigned values, which the schedule
    // sort's prefixes rely on; the stable sort keeps equal keys in file order.
    const auto first = core.RowMap.begin(), end = first + std::ptrdiff_t(rows);
    switch (SortDirectionOf(eventSort)) {
        case SortDirection::Ascending:
            std::stable_sort(first, end, [](const RowMapEntry& a, const RowMapEntry& b) { return a.SortKey < b.SortKey; });
            break;
        case SortDirection::Descending:
            std::stable_sort(first, end, [](const RowMapEntry& a, const RowMapEntry& b) { return b.SortKey < a.SortKey; });
            break;
        case SortDirection::None:
            break;
    }

    std::vector<std::string> when;
    when.reserve(rows);
    // Each event's text moves into the row that now shows it, so the result lines up with RowMap
    // row by row.
    for (std::size_t r = 0; r < rows; ++r) when.push_back(std::move(whenByEvent[std::size_t(core.RowMap[r].EventIndex)]));

    long selected = core.gSelectedRow;
    // Loading selects the first row; a selection past the shown rows (10 shown, row 10 selected)
    // goes to last - 1; otherwise the row now showing the kept event is chosen, and the clamp
    // below bounds all three.
    if (loading) {
        selected = 0;
    } else if (atEnd) {
        selected = long(last) - 1;
    } else {
        for (std::size_t r = 0; r < rows; ++r)
            if (core.RowMap[r].EventIndex == kept) {
                selected = long(r);
                break;
            }
    }
    // A smaller table (another file opened) must not leave the selection on a
    // row that no longer exists: every command reads its event through it.
    core.gSelectedRow = std::clamp<long>(selected, 0, last);
    return when;
}

// ---- Clicks -----------------------------------------------------------------

StepMarkers StepMarkersFor(const Core& core, int eventIndex) {
    StepMarkers markers;
    const EventRecord* e = EventAt(core, eventIndex);
    // Only Multi events have steps; any other kind gets no slots and no markers.
    if (!e || !EqualsIgnoringCase((*e)[fldType], EventType::Multi)) return markers;
    const auto steps = SplitStepList((*e)[fldKeystrokes]);
    markers.slots = int(steps.size());
    // RowMap may be longer than the table, so only rows that map a current event are searched.
    const std::size_t rows = std::min(core.RowMap.size(), std::size_t(core.EventTable.gLastEvent()) + 1);
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const std::string& step = steps[i];
        // Empty pieces and delays name no event; each other step marks the first row showing the
        // event its leading number names, and a step whose event is not found gets no marker but
        // still counts as a slot.
        if (step.empty() || step[0] == 'D' || step[0] == 'd') continue;
        const double target = LeadingNumber(step);
        for (std::size_t r = 0; r < rows; ++r)
            if (core.RowMap[r].EventIndex == target) {
                markers.shown.push_back({int(i), long(r)});
                break;
            }
    }
    return markers;
}

std::optional<RowClick> ClickListRow(Core& core, long row, long& lastClickedRow) {
    // The selection moves on every click, but a second click on the same row returns nothing and
    // leaves the captions as they are; lastClickedRow changes only for a new row.
    core.gSelectedRow = row;
    if (row == lastClickedRow) return std::nullopt;
    const auto index = SelectedEventIndex(core);
    RowClick click;
    const std::string kind = index ? core.EventTable[std::size_t(*index)][fldType].str() : std::string();
    if (index) click.markers = StepMarkersFor(core, *index);
    // "&Event" would take the letter of the "&Edit Event" button.
    click.menuCaption = EqualsIgnoringCase(kind, EventType::Event) ? CaptionsForKind(kind, false).menu : "&" + kind;
    // With no event for the row the kind is empty, giving "Edit " here and "&" as the menu
    // caption.
    click.buttonCaption = "Edit " + kind;
    lastClickedRow = row;
    return click;
}

// ---- Typing in a list ---------------------------------------------------------

std::optional<long> TypeAhead::Type(char typed, std::uint64_t nowMs, long caret, long rows,
                                    const std::function<bool(long, std::string_view)>& startsWith) {
    // Typed characters build up until a pause longer than kPauseMs starts a new prefix; the key is
    // recorded even when the list has no rows.
    if (!typed_.empty() && nowMs - lastMs_ > kPauseMs) typed_.clear();
    typed_ += typed;
    lastMs_ = nowMs;
    if (rows <= 0) return std::nullopt;
    caret = std::clamp(caret, 0L, rows - 1);
    const auto search = [&](std::string_view prefix, long from) -> std::optional<long> {
        for (long step = 0; step < rows; ++step) {
            // The search wraps round from its start row, so each row is tried once.
            const long row = (from + step) % rows;
            if (startsWith(row, prefix)) return row;
        }
        return std::nullopt;
    };
    // A single character looks from the row after the caret, so pressing it again moves on to the
    // next match.
    if (typed_.size() == 1) return search(typed_, caret + 1);
    // A longer prefix starts at the caret, so the current row stays chosen while it still matches.
    if (const auto row = search(typed_, caret)) return row;
    // A run of one repeated letter that matches nothing as a whole (typing b, b) falls back to
    // stepping through the rows that start with that letter.
    if (typed_.find_first_not_of(typed_[0]) == std::string::npos) return search(typed_.substr(0, 1), caret + 1);
    return std::nullopt;
}

// ---- Edits ------------------------------------------------------------------

KindCaptions CaptionsForKind(std::string_view kind, bool fromPopup) {
    // The last row whose kind matches wins; with none, the Event row is used.
    const KindRow* row = &kKindCaptions[0];
    for (const KindRow& k : kKindCaptions)
        if (EqualsIgnoringCase(k.kind, kind)) row = &k;
    return {std::string(fromPopup ? row->popupButton : row->cycleButton), std::string(row->menu)};
}

std::string ToggleEventEnable(Core& core, int eventIndex) {
    const EventRecord* e = EventAt(core, eventIndex);
    if (!e) return std::string();
    // Enabled becomes "off" and anything else "ON"; the field as stored afterwards is returned for
    // the cell.
    const char* toggled = IsEventEnabled((*e)[fldEnable]) ? "off" : "ON";
    core.EventTable.Edit(std::size_t(eventIndex))[fldEnable] = toggled;
    return (*e)[fldEnable];
}

std::string SetEventEnable(Core& core, int eventIndex, bool on) {
    const EventRecord* e = EventAt(core, eventIndex);
    if (!e) return std::string();
    // The test is exact, so "on" or "off" is rewritten to "ON" or "Off", while an equal text is
    // left with no edit.
    if ((*e)[fldEnable] != (on ? "ON" : "Off")) core.EventTable.Edit(std::size_t(eventIndex))[fldEnable] = on ? "ON" : "Off";
    return (*e)[fldEnable];
}

std::string CycleEventKind(Core& core, int eventIndex) {
    const EventRecord* e = EventAt(core, eventIndex);
    if (!e) return std::string();
    // An unknown kind becomes Event; a known one moves to the next in EventType::All, the last
    // wrapping round to the first.
    std::string_view next = EventType::Event;
    for (std::size_t i = 0; i < EventType::All.size(); ++i)
        if (EqualsIgnoringCase((*e)[fldType], EventType::All[i])) next = EventType::All[(i + 1) % EventType::All.size()];
    core.EventTable.Edit(std::size_t(eventIndex))[fldType] = std::string(next);
    return (*e)[fldType];
}

bool EventCanRun(Core& core, int eventIndex) {
    const EventRecord* found = EventAt(core, eventIndex);
    if (!found) return false;
    const EventRecord& e = *found;
    const std::string& kind = e[fldType];
    // An Event can run with a program, a command line or a window title to close.
    if (EqualsIgnoringCase(kind, EventType::Event))
        return !e[fldProgram].empty() || !e[fldCmdLine].empty() || !e[fldKillTitle].empty();
    // An alarm with no message can still run when its sound is on and its wave file exists; with
    // no file service that test fails.
    if (EqualsIgnoringCase(kind, EventType::Alarm))
        return !e[fldMessage].empty() ||
               (e[fldWaveOn] == "T" && core.svc.fs && FileExists(*core.svc.fs, JoinPath(e[fldWaveDir], e[fldWaveFile])));
    // Only a send-keys task needs keystrokes; any other task code can run.
    if (EqualsIgnoringCase(kind, EventType::Task)) return e[fldTask] != TaskCode::SendKey || !e[fldKeystrokes].empty();
    // A list needs the step-list prefix, matched with case here, and at least one separator.
    if (EqualsIgnoringCase(kind, EventType::Multi))
        return e[fldKeystrokes].compare(0, kStepListPrefix.size(), kStepListPrefix) == 0 &&
               e[fldKeystrokes].find(kStepSeparator) != std::string::npos;
    // A backup needs both folders named and present, which needs the file service.
    if (EqualsIgnoringCase(kind, EventType::Backup))
        return !e[fldProgramDir].empty() && !e[fldWorkDir].empty() && core.svc.fs &&
               DirExists(*core.svc.fs, e[fldProgramDir]) && DirExists(*core.svc.fs, e[fldWorkDir]);
    // Kinds not named above are not checked and count as able to run.
    return true;
}

}  // namespace tavrix
