#pragma once
// The decisions of the event list that need no window: the texts of a row,
// the sort keys and the row map, the selection a rebuild keeps, the step
// markers of a Multi event and the edits made straight in the list. The list
// window shows what these give and keeps only its controls.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/core_state.h"
#include "core/event_record.h"

namespace tavrix {

// Control indexes of the five lists and their headers.
enum ListColumn : int { colDescription = 0, colEnable = 1, colType = 2, colNumber = 3, colWhen = 4 };
inline constexpr int kListColumnCount = 5;
// Left to right on the screen.
inline constexpr std::array<int, kListColumnCount> kColumnScreenOrder = {colNumber, colDescription, colWhen, colType,
                                                                         colEnable};
inline constexpr std::array<std::string_view, kListColumnCount> kColumnHeaders = {"Description", "Enable", "Type",
                                                                                  "#", "When"};

// The cells of one row, by ListColumn.
using EventRowCells = std::array<std::string, kListColumnCount>;
EventRowCells EventRowTexts(const Core& core, int eventIndex);
// One of them: what the list shows, and gives to LB_GETTEXT, in that cell.
std::string EventCellText(const Core& core, int eventIndex, int column);

// ---- Sorting ---------------------------------------------------------------

// EventSort: 0 name, 1 enabled state, 2 kind, 4 schedule; 3 and any other
// value keep the file order.
enum class SortDirection { None, Ascending, Descending };
SortDirection SortDirectionOf(long eventSort);

// The key of an event under the sort; "" for the file order. Keys compare
// byte by byte as unsigned values, so the schedule sort's highest prefix
// (byte 128, for "Never") comes last.
std::string EventSortKey(const Core& core, int eventIndex, long eventSort);

// The schedule sort's key: a prefix that orders the kinds of schedule, then
// the description. One Date schedules order by the date they store, never by
// a date text of the locale.
std::string ScheduleSortKey(const EventRecord& event, std::string_view description);

// ---- Rebuilding the list ---------------------------------------------------

// The selected event: RowMap(gSelectedRow).EventIndex; empty when the row or
// the event it names does not exist.
std::optional<int> SelectedEventIndex(const Core& core);

// RefreshEventList without the window: rebuilds RowMap for rows 0 ..
// gLastEvent in the order of EventSort (equal keys keep the file order), moves
// gSelectedRow as the list does and gives the rows' When texts in display
// order (the column is made as wide as its longest). shownRows is the number
// of rows the list showed before, which RowMap still describes; while loading
// the first row is selected. The selection always ends on an existing row.
std::vector<std::string> RebuildEventList(Core& core, long shownRows, bool loading);

// ---- Clicking a row --------------------------------------------------------

// Marker slot i belongs to the i-th step of the list; a slot is shown beside
// the row of the event its step names. Delays, empty steps and steps naming
// no shown event have slots but no marker.
struct StepMarker {
    int slot = 0;
    long row = 0;
};
struct StepMarkers {
    int slots = 0;  // the markers the event's step list needs loaded
    std::vector<StepMarker> shown;
};
StepMarkers StepMarkersFor(const Core& core, int eventIndex);

struct RowClick {
    std::string menuCaption;    // the Event menu
    std::string buttonCaption;  // Command1(0)
    StepMarkers markers;        // none shown for any kind but Multi
};
// A click on a row selects it; a click on the row clicked last changes nothing
// more and gives nothing. lastClickedRow is the window's memory of that row,
// 0 before the first click, so row 0 selected at load keeps the design captions.
std::optional<RowClick> ClickListRow(Core& core, long row, long& lastClickedRow);

// ---- Edits in the list -----------------------------------------------------

struct KindCaptions {
    std::string button;  // Command1(0)
    std::string menu;    // the Event menu
};
// After the kind cycles (fromPopup false) or is picked in the kind pop-up.
KindCaptions CaptionsForKind(std::string_view kind, bool fromPopup);

// Double-click on the Enable cell: "ON" in any letters becomes "off", anything
// else "ON". Gives the new text.
std::string ToggleEventEnable(Core& core, int eventIndex);
// The Enable pop-up: "ON" or "Off".
std::string SetEventEnable(Core& core, int eventIndex, bool on);
// Double-click on the Type cell: Event, Alarm, Task, Multi, Backup, Inet and
// round again; an unknown kind becomes Event. Gives the new kind.
std::string CycleEventKind(Core& core, int eventIndex);

// Whether Run Now and Make Shortcut have anything to run.
bool EventCanRun(Core& core, int eventIndex);

// ---- Text tests the list and its commands share -----------------------------

// Letters typed in quick succession search a list by prefix, as a list of
// texts does: the first letter from the row after the caret, the longer
// prefix from the caret on (the row found so far stays while it still
// matches). The same letter typed again goes on to the next row that starts
// with it.
class TypeAhead {
public:
    // A pause longer than this starts a new search.
    static constexpr std::uint64_t kPauseMs = 1000;
    // The row to select for the typed character at nowMs; nothing when no row
    // starts with what was typed. startsWith(row, prefix) tests a row's text.
    std::optional<long> Type(char typed, std::uint64_t nowMs, long caret, long rows,
                             const std::function<bool(long row, std::string_view prefix)>& startsWith);

private:
    std::string typed_;
    std::uint64_t lastMs_ = 0;
};

bool EqualsIgnoringCase(std::string_view a, std::string_view b);
bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix);
bool ContainsIgnoringCase(std::string_view text, std::string_view part);

}  // namespace tavrix
