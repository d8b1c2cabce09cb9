#pragma once
// The event list inside frmEvent's frame Picture2: five side-by-side list
// boxes (#, Description, When, Type, Enable) under their header buttons, one
// shared scroll bar, the name editor and the step markers of a Multi event.
// The rows, keys and edits come from event_list_model.h; this class keeps the
// controls in step with them.
#include <windows.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "core/core_state.h"
#include "mainwin/event_list_model.h"
#include "resource.h"
#include "win/handles.h"

namespace tavrix {

// The column whose control among these has the id; -1 for another control.
inline int ColumnOfControl(const int (&ids)[kListColumnCount], int id) {
    for (int c = 0; c < kListColumnCount; ++c)
        if (ids[c] == id) return c;
    return -1;
}

// The hourglass while the list or one of its commands works.
class WaitCursor {
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

class EventListWindow {
public:
    // runCommand carries out a command of the Event menu (IDM_EVENT_PROPERTIES,
    // IDM_EVENT_TIME, IDM_EVENT_ADD, ...) that a double-click or a pop-up asks for.
    EventListWindow(Core& core, std::function<void(int commandId)> runCommand);
    EventListWindow(const EventListWindow&) = delete;
    EventListWindow& operator=(const EventListWindow&) = delete;

    // The window the list lives in; called once its children exist.
    void Attach(HWND mainWindow);
    // AddControls: the headers, the lists, the scroll bar, the editor.
    void AddControls();
    // RefreshEventList: rebuilds RowMap and the five lists, keeps the
    // selection, sizes the columns and scrolls the selection into view.
    void Refresh();

    // The commands of the list's pop-ups (IDM_ROW_*, IDM_KIND_*, IDM_ENABLE_*);
    // false for any other id. A posted command runs whatever its item's state,
    // so each checks its own rules.
    bool HandleCommand(int id);

    // The cells of the row that shows this event take its current values.
    void RedrawEvent(int eventIndex);
    // Every list selects this row, which is scrolled into view.
    void SelectRow(long row);
    // The Edit Name command: the name editor over the selected row.
    void EditName();

    // Whether the lock allows edits, as it allows Properties.
    bool EditingAllowed() const;
    // The password dialog; an accepted password unlocks the window.
    void AskForPassword();

    HWND mainWindow() const { return main_; }

private:
    static LRESULT CALLBACK FrameProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    static LRESULT CALLBACK PanelProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    static LRESULT CALLBACK ChildProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    LRESULT OnFrame(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    LRESULT OnPanel(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    LRESULT OnChild(HWND hwnd, WNDPROC old, UINT msg, WPARAM wp, LPARAM lp);
    void Subclass(HWND child);

    void Layout();
    void UpdateScrollBar();
    void OnScroll(WPARAM request);
    void ScrollTo(long top);
    void EnsureVisible(long row);
    long VisibleRows() const;
    long RowCount() const;
    // The text width of the When column's longest cell, in the lists' font.
    long WidestWhenCell() const;
    int ColumnOf(HWND list) const;

    void OnSelectionChange(int column);
    void OnDoubleClick(int column);
    void ShowPopup(int column, bool fromKey);
    // The cell shows what the table holds now: it is drawn again.
    void RedrawCell(int column, long row);
    // What a cell shows: the table's value for the event of that row.
    std::string CellText(int column, long row) const;
    // The lists hold no texts of their own: they draw and answer LB_GETTEXT
    // from the table, so a rebuild of any size is one count.
    void DrawCell(const DRAWITEMSTRUCT& item);
    LRESULT AnswerTextRequest(int column, UINT msg, WPARAM row, LPARAM buffer) const;
    // Typed characters select the row whose cell starts with them, as a list
    // of texts does.
    void SelectByCharacter(HWND list, int column, char typed);
    long CellWidth(const std::string& text) const;
    long RowOfEvent(int eventIndex) const;
    void ApplyCaptions(const std::string& button, const std::string& menu);
    void ShowMarkers(const StepMarkers& markers);
    void PlaceMarkers();
    void PlaceEditor();
    void CommitName();
    void DropName(bool refocus);
    void ClearHelpLine();
    void ClearToolbar();
    void SetKind(std::string_view kind);
    void SetEnable(bool on);
    void RunSelected();
    bool RunAllowed() const;
    static bool OwnsCommand(int id);

    Core& core_;
    std::function<void(int)> runCommand_;
    HWND main_ = nullptr;
    HWND frame_ = nullptr;  // Picture2
    HWND panel_ = nullptr;  // picList
    HWND scroll_ = nullptr; // VScroll1
    HWND text1_ = nullptr;
    TypeAhead typeAhead_;
    std::array<HWND, kListColumnCount> lists_{};
    std::array<HWND, kListColumnCount> headers_{};
    // A subclassed child finds its owner and its own procedure through
    // GWLP_USERDATA: the lists take every row through their procedure, and a
    // window property costs a trip to the window server on each message.
    struct ChildLink {
        EventListWindow* owner = nullptr;
        WNDPROC old = nullptr;
    };
    std::array<ChildLink, 2 * kListColumnCount + 1> links_{};
    std::size_t linkCount_ = 0;
    std::vector<long> whenWidths_;  // the pixel width of each row's When cell
    std::vector<HWND> markers_;   // tMM(0..)
    std::vector<long> markerRows_;  // the row each marker points at; -1 none
    bool markersShown_ = false;
    bool popupCanRun_ = true;  // the selected event could run at the last right-click
    win::UniqueFont boldFont_;
    win::UniqueMenu popups_;
    WNDPROC frameProc_ = nullptr;
    win::UniqueBrush white_;
    long itemHeight_ = 13;  // a list row, the step of every scroll
    long top_ = 0;          // the first visible row of every list
    long rowCount_ = 0;     // the rows every list has, RowMap's first ones
    bool syncing_ = false;
    long mLastClickedRow = 0;
    // The name editor: the event and row it edits, and what was typed.
    bool editing_ = false;
    int editEvent_ = -1;
    long editRow_ = -1;
    std::string mEditName;
};

}  // namespace tavrix
