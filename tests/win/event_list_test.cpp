// The event list in a real frmEvent: the five columns and their headers, the
// sort on a header click, the shared selection and scrolling, the name editor,
// the edits by double-click and pop-up, the step markers, Run Now, the list
// commands with their questions, the file dialogs and desktop shortcuts.
#include <windows.h>
#include <commdlg.h>
#include <dlgs.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/core_state.h"
#include "core/due_scan.h"
#include "core/event_fields.h"
#include "core/event_table.h"
#include "core/test_support.h"
#include "mainwin/event_list_model.h"
#include "mainwin/list_commands_win32.h"
#include "mainwin/main_window_win32.h"
#include "resource.h"
#include "win/file_dialogs_win32.h"
#include "win/message_pump_win32.h"
#include "win/shell_link_win32.h"
#include "win/window_test_support.h"

namespace tavrix {
namespace {

using test::MarlekResources;
using test::NoFiles;
using test::NoWindows;
using test::TextOf;
using test::ThreadWindow;

// A one-character string, so step lists can be built by concatenation.
const std::string kSep(1, kStepSeparator);

using test::RealTimeClock;

// Builds a real main window over the fixture's core. The hooks record what the window asks for
// instead of doing it: dialogs shown, security states applied, runs and commands the list does not
// handle.
class EventListTest : public ::testing::Test {
protected:
    test::CoreFixture f;
    Core& core = f.core;
    RealTimeClock clock;
    Win32MessagePump pump;
    LoggingDispatcher dispatcher;
    NoWindows windows;
    NoFiles files;
    // Declared after dispatcher, windows and files, so those are built before it takes them.
    DueScanServices dueScan{dispatcher, windows, files};
    MainWindowOptions options;
    ListCommandsOptions commands;
    std::vector<MainDialog> dialogs;
    // What the showDialog hook answers; true stands for an accepted password.
    bool passwordAccepted = false;
    int securityApplied = 0;
    std::vector<int> runs;
    std::vector<int> otherCommands;
    HWND hwnd = nullptr;

    // The menu resources must be loadable, or no window can be made. The window gets a fixed place
    // and size, and four events are loaded in the order Charlie, alpha, Bravo, Delta, with mixed
    // case for the sort tests.
    void SetUp() override {
        ASSERT_NE(MarlekResources(), nullptr) << "no menu resources: build Marlek first (error " << ::GetLastError() << ")";
        core.svc.clock = &clock;
        core.svc.pump = &pump;
        core.settings.DataFilePath = f.folder.dir();
        core.settings.DataFileName = "events.edf";
        core.settings.useTips = false;
        core.settings.Confirm = 0;
        core.settings.MainLeft = 600;
        core.settings.MainTop = 600;
        core.settings.MainWidth = 9000;
        core.settings.MainHeight = 6000;
        Events({"Charlie", "alpha", "Bravo", "Delta"});
        options.instance = ::GetModuleHandleA(nullptr);
        options.resources = MarlekResources();
        options.dueScan = &dueScan;
        options.hooks.command = [this](int id) { otherCommands.push_back(id); };
        options.hooks.showDialog = [this](MainDialog d) {
            dialogs.push_back(d);
            return passwordAccepted;
        };
        options.hooks.applySecurityState = [this] { ++securityApplied; };
        options.hooks.runNow = [this](const EventRef& chosen) { runs.push_back(chosen.index); };
        commands.programFileName = "Marlek.exe";
    }
    // Closes the window only if a test left it open; the Alt+X test ends it itself.
    void TearDown() override {
        if (hwnd && ::IsWindow(hwnd)) CloseMainWindowForExit(hwnd);
    }

    // Events named so, weekly at nine, the first one runnable.
    void Events(const std::vector<std::string>& names) {
        // Starts from an empty table, then adds each event through test::Reshape, so the events
        // take indexes 0, 1, 2 in the order of names.
        core.EventTable.Replace({});
        for (const std::string& name : names) {
            EventRecord e = NewEventRecord();
            e[fldDescription] = name;
            e[fldScheduleType] = "Weekly";
            e[fldDaySpec] = "0111110*-0001001";
            e[fldHour] = "09";
            e[fldMinute] = "00";
            e[fldSecond] = "00";
            test::Reshape(core, [&](EventList& t) { t.push_back(e); });
        }
    }
    // Indexes the table in file order, not by list row; after a sort E(i) and row i can differ.
    EventRecord& E(int i) { return *core.EventTable.Edit(std::size_t(i)); }

    // Attaches the list to options and commands, creates the window from them, then pumps 50 ms so
    // its first load and layout are done before the test reads anything.
    void Create() {
        AttachEventList(core, options, commands);
        hwnd = CreateMainWindow(core, options);
        ASSERT_NE(hwnd, nullptr) << "error " << ::GetLastError();
        PumpFor(50);
    }
    // Runs until the deadline. MsgWaitForMultipleObjects with no handles waits up to 10 ms or
    // until input arrives, so the loop neither spins nor leaves messages waiting; a last pump
    // takes what arrived at the end.
    void PumpFor(DWORD ms) {
        const ULONGLONG end = ::GetTickCount64() + ms;
        while (::GetTickCount64() < end) {
            pump.PumpPending();
            ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        }
        pump.PumpPending();
    }
    // SendMessage runs the command before returning, so its effects can be checked on the next
    // line.
    void Command(int id) { ::SendMessageA(hwnd, WM_COMMAND, MAKEWPARAM(id, 0), 0); }

    HWND Frame() const { return ::GetDlgItem(hwnd, IDC_EVENT_LIST_FRAME); }
    // The lists sit in a panel inside the frame, looked up by each column's id.
    HWND List(int c) const { return ::GetDlgItem(::GetDlgItem(Frame(), IDC_EVENT_LIST_PANEL), kColumnListIds[c]); }
    HWND Header(int c) const { return ::GetDlgItem(Frame(), kColumnHeadIds[c]); }
    HWND Editor() const { return ::GetDlgItem(::GetDlgItem(Frame(), IDC_EVENT_LIST_PANEL), IDC_EVENT_NAME_EDITOR); }
    HWND ScrollBar() const { return ::GetDlgItem(Frame(), IDC_EVENT_LIST_SCROLL); }

    std::vector<std::string> Rows(int c) const {
        std::vector<std::string> rows;
        const LRESULT n = ::SendMessageA(List(c), LB_GETCOUNT, 0, 0);
        for (LRESULT r = 0; r < n; ++r) {
            char text[512] = {};
            ::SendMessageA(List(c), LB_GETTEXT, WPARAM(r), reinterpret_cast<LPARAM>(text));
            rows.push_back(text);
        }
        return rows;
    }
    std::string Cell(int c, long row) const {
        const auto rows = Rows(c);
        // A row out of range reads as "<no row>", so a failed comparison shows that instead of
        // reading past the vector.
        return row >= 0 && std::size_t(row) < rows.size() ? rows[std::size_t(row)] : "<no row>";
    }
    long Selected(int c) const { return long(::SendMessageA(List(c), LB_GETCURSEL, 0, 0)); }
    long Top(int c) const { return long(::SendMessageA(List(c), LB_GETTOPINDEX, 0, 0)); }
    // Integer division drops a partly shown row: a 250-pixel list of 16-pixel rows gives 15.
    long WholeRows() const {
        RECT r;
        ::GetClientRect(List(0), &r);
        return r.bottom / long(::SendMessageA(List(0), LB_GETITEMHEIGHT, 0, 0));
    }

    // A click as the mouse makes it, in the middle of the row.
    void Click(int c, long row) {
        // Fails if the row does not exist; LB_GETITEMRECT gives client coordinates, which the
        // mouse messages take.
        RECT item{};
        ASSERT_NE(::SendMessageA(List(c), LB_GETITEMRECT, WPARAM(row), reinterpret_cast<LPARAM>(&item)), LB_ERR);
        const LPARAM at = MAKELPARAM((item.left + item.right) / 2, (item.top + item.bottom) / 2);
        ::SendMessageA(List(c), WM_LBUTTONDOWN, MK_LBUTTON, at);
        ::SendMessageA(List(c), WM_LBUTTONUP, 0, at);
    }
    // Sends a full click first, then the double-click and its button-up, in the order a mouse
    // produces them.
    void DoubleClick(int c, long row) {
        Click(c, row);
        RECT item{};
        ::SendMessageA(List(c), LB_GETITEMRECT, WPARAM(row), reinterpret_cast<LPARAM>(&item));
        const LPARAM at = MAKELPARAM((item.left + item.right) / 2, (item.top + item.bottom) / 2);
        ::SendMessageA(List(c), WM_LBUTTONDBLCLK, MK_LBUTTON, at);
        ::SendMessageA(List(c), WM_LBUTTONUP, 0, at);
    }
    // Sent straight to the window, so no WM_CHAR follows, unlike keys that pass through the queue.
    void Key(HWND w, UINT key) {
        ::SendMessageA(w, WM_KEYDOWN, key, 0);
        ::SendMessageA(w, WM_KEYUP, key, 0);
    }
    // Position 1 of the menu bar holds the event menu, whose caption follows the selected kind.
    std::string EventMenuCaption() const {
        char text[64] = {};
        ::GetMenuStringA(::GetMenu(hwnd), 1, text, sizeof text, MF_BYPOSITION);
        return text;
    }
    // Walks the marker ids upward and stops at the first missing one, keeping only the visible
    // markers.
    std::vector<HWND> VisibleMarkers() const {
        std::vector<HWND> shown;
        HWND panel = ::GetDlgItem(Frame(), IDC_EVENT_LIST_PANEL);
        for (int id = IDC_STEP_MARKER_0; id <= IDC_STEP_MARKER_LAST; ++id) {
            HWND m = ::GetDlgItem(panel, id);
            if (!m) break;
            if (::IsWindowVisible(m)) shown.push_back(m);
        }
        return shown;
    }
    // The list row a marker stands beside.
    long MarkerRow(HWND marker) const {
        // With top row 0, a marker 80 pixels below the list's top and 16-pixel rows, the marker
        // stands beside row 0 + 80 / 16 = 5.
        RECT m, list;
        ::GetWindowRect(marker, &m);
        ::GetWindowRect(List(colDescription), &list);
        const long item = long(::SendMessageA(List(0), LB_GETITEMHEIGHT, 0, 0));
        return Top(0) + (m.top - list.top) / item;
    }
};

TEST_F(EventListTest, ShowsEveryEventInFiveColumnsUnderTheirHeaders) {
    E(1)[fldType] = "Alarm";
    E(2)[fldEnable] = "ON";
    Create();
    // The # column shows each event's index in the table.
    EXPECT_EQ(Rows(colNumber), (std::vector<std::string>{"0", "1", "2", "3"}));
    EXPECT_EQ(Rows(colDescription), (std::vector<std::string>{"Charlie", "alpha", "Bravo", "Delta"}));
    EXPECT_EQ(Cell(colWhen, 0), "Weekdays at 09:00:00");
    EXPECT_EQ(Rows(colType), (std::vector<std::string>{"Event", "Alarm", "Event", "Event"}));
    EXPECT_EQ(Rows(colEnable), (std::vector<std::string>{"Off", "Off", "ON", "Off"}));

    // Left to right: #, Description, When, Type, Enable; each header on its list.
    long lastLeft = -100000;
    for (int c : kColumnScreenOrder) {
        ASSERT_NE(List(c), nullptr) << "column " << c;
        EXPECT_TRUE(::IsWindowVisible(List(c)));
        EXPECT_EQ(TextOf(Header(c)), kColumnHeaders[std::size_t(c)]);
        RECT list, header;
        ::GetWindowRect(List(c), &list);
        ::GetWindowRect(Header(c), &header);
        EXPECT_GT(list.left, lastLeft) << "column " << c;
        // Each header starts one pixel right of its list's left edge.
        EXPECT_EQ(header.left, list.left + 1) << "column " << c;
        EXPECT_LE(header.top, list.top) << "column " << c;
        lastLeft = list.left;
    }
    EXPECT_EQ(Selected(colNumber), 0);
    EXPECT_EQ(TextOf(::GetDlgItem(hwnd, IDC_EDIT_EVENT_BUTTON)), "&Edit Event") << "design caption after the load";
}

TEST_F(EventListTest, HeaderClickSortsAndKeepsTheSelectedEvent) {
    Create();
    Click(colDescription, 2);  // "Bravo", event 2
    ::SendMessageA(Header(colDescription), BM_CLICK, 0, 0);
    EXPECT_EQ(core.settings.EventSort, 0);
    EXPECT_EQ(Rows(colDescription), (std::vector<std::string>{"Bravo", "Charlie", "Delta", "alpha"}))
        << "byte order: capitals first";
    EXPECT_EQ(Rows(colNumber), (std::vector<std::string>{"2", "0", "3", "1"}));
    // Bravo is now the first row, so the selection has followed the event and not stayed on row 2.
    for (int c = 0; c < kListColumnCount; ++c) EXPECT_EQ(Selected(c), 0) << "Bravo's row, column " << c;
    EXPECT_EQ(::GetFocus(), List(colDescription)) << "the released header hands the focus to its list";

    E(1)[fldEnable] = "ON";
    E(3)[fldEnable] = "off";
    ::SendMessageA(Header(colEnable), BM_CLICK, 0, 0);
    // Bytes compared descending: 'o' sorts above 'O', and "Off" above "ON" because 'f' sorts above
    // 'N', giving off, Off, Off, ON.
    EXPECT_EQ(Rows(colEnable), (std::vector<std::string>{"off", "Off", "Off", "ON"}) ) << "descending bytes";
    ::SendMessageA(Header(colNumber), BM_CLICK, 0, 0);
    EXPECT_EQ(Rows(colNumber), (std::vector<std::string>{"0", "1", "2", "3"})) << "file order";
    // Bravo is event 2, so in file order it is back on row 2.
    EXPECT_EQ(Selected(colNumber), 2) << "still Bravo";
}

TEST_F(EventListTest, ClickSelectsTheRowInEveryListAndNamesItsKind) {
    E(1)[fldType] = "Alarm";
    Create();
    Click(colDescription, 0);
    EXPECT_EQ(TextOf(::GetDlgItem(hwnd, IDC_EDIT_EVENT_BUTTON)), "&Edit Event") << "row 0 was clicked last at load";
    Click(colType, 1);
    EXPECT_EQ(core.gSelectedRow, 1);
    for (int c = 0; c < kListColumnCount; ++c) EXPECT_EQ(Selected(c), 1) << "column " << c;
    EXPECT_EQ(TextOf(::GetDlgItem(hwnd, IDC_EDIT_EVENT_BUTTON)), "&Edit Alarm");
    EXPECT_EQ(EventMenuCaption(), "&Alarm");
    // Down in the When list moves the selection in every column.
    Key(List(colWhen), VK_DOWN);
    EXPECT_EQ(core.gSelectedRow, 2);
    for (int c = 0; c < kListColumnCount; ++c) EXPECT_EQ(Selected(c), 2) << "column " << c;
    EXPECT_EQ(EventMenuCaption(), "E&vent") << "a letter of its own beside \"&Edit Event\"";
}

// A letter typed after a pause moves to the next row whose cell in that
// column starts with it, whatever its case, going round past the end, and the
// other lists follow; letters in quick succession search by prefix.
TEST_F(EventListTest, TypedLettersSelectTheRowStartingWithThem) {
    Events({"Charlie", "alpha", "Bravo", "Delta", "Baker"});
    E(3)[fldType] = "Alarm";
    Create();
    Click(colDescription, 0);
    struct Case {
        int column;
        char typed;
        bool pauseBefore;
        long expected;
    } cases[] = {
        {colDescription, 'b', true, 2},   // Bravo
        {colDescription, 'B', true, 4},   // the next one, Baker
        {colDescription, 'b', true, 2},   // round past the end
        {colDescription, 'A', true, 1},   // alpha, whatever the case
        {colDescription, 'z', true, 1},   // nothing starts so: the selection stays
        {colDescription, 'b', true, 2},   // Bravo, and at once
        {colDescription, 'a', false, 4},  // "ba": Baker
        {colType, 'a', true, 3},          // the Alarm
        {colNumber, '4', true, 4},
    };
    for (const Case& c : cases) {
        // Moving the clock past twice the pause makes the next letter start a new search instead
        // of lengthening the prefix. Trace: from Bravo (2), 'B' finds Baker (4), and 'b' again
        // wraps past the end to Bravo.
        if (c.pauseBefore) clock.skipped += 2 * TypeAhead::kPauseMs;
        ::SendMessageA(List(c.column), WM_CHAR, WPARAM(static_cast<unsigned char>(c.typed)), 0);
        EXPECT_EQ(core.gSelectedRow, c.expected) << "typed " << c.typed;
        for (int col = 0; col < kListColumnCount; ++col)
            EXPECT_EQ(Selected(col), c.expected) << "typed " << c.typed << ", column " << col;
    }
}

// The rows shown whole follow the window's size; the selection is brought
// into them and no further, in a short window and in a tall one.
TEST_F(EventListTest, ScrollingKeepsTheSelectionAmongTheVisibleRows) {
    std::vector<std::string> names;
    // 120 events, more than either window height shows whole.
    for (int i = 0; i < 120; ++i) names.push_back("Event " + std::to_string(i));
    Events(names);
    Create();
    for (int height : {330, 700}) {
        SCOPED_TRACE("window height " + std::to_string(height));
        ::SetWindowPos(hwnd, nullptr, 0, 0, 640, height, SWP_NOMOVE | SWP_NOZORDER);
        PumpFor(20);
        const long visible = WholeRows();
        ASSERT_GT(visible, 3);
        Key(List(colDescription), VK_HOME);
        // Starting from row 0, visible − 1 presses of Down reach the last row shown whole.
        for (long i = 0; i < visible - 1; ++i) Key(List(colDescription), VK_DOWN);
        EXPECT_EQ(core.gSelectedRow, visible - 1);
        EXPECT_EQ(Top(colNumber), 0) << "the last whole row needs no scrolling";
        Key(List(colDescription), VK_DOWN);
        EXPECT_EQ(Top(colNumber), 1) << "one row further scrolls one row";

        Key(List(colWhen), VK_END);
        EXPECT_EQ(core.gSelectedRow, 119);
        // After End the top is 120 − visible; with 15 rows visible that is 105, so rows 105 to 119
        // fill the view.
        for (int c = 0; c < kListColumnCount; ++c) EXPECT_EQ(Top(c), 120 - visible) << "column " << c;
        EXPECT_EQ(::GetScrollPos(ScrollBar(), SB_CTL), 120 - visible);

        ::SendMessageA(Frame(), WM_VSCROLL, SB_LINEUP, reinterpret_cast<LPARAM>(ScrollBar()));
        for (int c = 0; c < kListColumnCount; ++c) EXPECT_EQ(Top(c), 119 - visible) << "column " << c;
        ::SendMessageA(List(colType), WM_MOUSEWHEEL, MAKEWPARAM(0, -WHEEL_DELTA), 0);
        for (int c = 0; c < kListColumnCount; ++c) EXPECT_EQ(Top(c), 120 - visible) << "no further than the end";
        ::SendMessageA(Frame(), WM_VSCROLL, SB_TOP, reinterpret_cast<LPARAM>(ScrollBar()));
        EXPECT_EQ(Top(colEnable), 0);

        // A rebuild brings the selection back into view: adding after the
        // last event keeps the row before the new end.
        Command(IDM_EVENT_ADD);
        EXPECT_EQ(Cell(colDescription, 120), "New Event");
        EXPECT_EQ(core.gSelectedRow, 119);
        for (int c = 0; c < kListColumnCount; ++c) EXPECT_EQ(Top(c), 120 - visible) << "column " << c;
        // Brings the table back to 120 events for the next height.
        Command(IDM_EVENT_REMOVE);
    }
}

// A rebuild rewrites only the cells that changed when the row count stays;
// whatever path it takes, every list reads back (LB_GETTEXT) as the table
// says, on the selected row, and the When column makes room for its text.
TEST_F(EventListTest, RebuildShowsTheTableWhateverChanged) {
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i) names.push_back("Event " + std::to_string(i));
    Events(names);
    Create();
    Click(colDescription, 5);
    // Rebuilds the list from the table through the hook, as the program does after a change.
    const auto refresh = [this] { options.hooks.refreshEventList(); };
    const std::string longWhen = "A window title wider than the rest";
    struct Case {
        const char* what;
        std::function<void()> change;
    } cases[] = {
        {"one name", [this] { E(7)[fldDescription] = "Renamed"; }},
        {"every schedule", [this] {
             core.EventTable.EditShape([](EventList& t) {
                 for (EventRecord& e : t) e[fldHour] = "10";
             });
         }},
        {"a few kinds and states", [this] {
             E(0)[fldType] = "Alarm";
             E(39)[fldEnable] = "ON";
         }},
        {"fewer events", [this] {
             // 30 events still include the selected row 5.
             test::Reshape(core, [&](EventList& t) { t.resize(30); });
         }},
        {"more events", [this] {
             for (int i = 0; i < 15; ++i) {
                 EventRecord e = NewEventRecord();
                 e[fldDescription] = "Added " + std::to_string(i);
                 test::Reshape(core, [&](EventList& t) { t.push_back(e); });
             }
         }},
        // The editor's commit rewrites its cell alone; a later rebuild must
        // still know what that cell shows.
        {"a name typed, then put back in the table", [this, &refresh] {
             Click(colDescription, 2);
             Command(IDM_ROW_EDIT_NAME);
             ::SetWindowTextA(Editor(), "Typed");
             Key(Editor(), VK_RETURN);
             ASSERT_EQ(Cell(colDescription, 2), "Typed");
             refresh();
             // Puts the name back in the table only, so the next rebuild must notice that cell 2
             // still shows "Typed".
             E(2)[fldDescription] = "Event 2";
         }},
        {"a long When text", [this, longWhen] {
             E(3)[fldScheduleType] = "On Window";
             E(3)[fldWatchTarget] = longWhen;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        refresh();
        // The row count follows the table: the last event's index plus one.
        const long rows = long(core.EventTable.gLastEvent()) + 1;
        for (int col = 0; col < kListColumnCount; ++col) {
            std::vector<std::string> expected;
            for (long r = 0; r < rows; ++r)
                expected.push_back(EventRowTexts(core, core.RowMap[std::size_t(r)].EventIndex)[std::size_t(col)]);
            EXPECT_EQ(Rows(col), expected) << "column " << col;
            EXPECT_EQ(Selected(col), core.gSelectedRow) << "column " << col;
        }
    }
    const std::string shown = Cell(colWhen, 3);
    ASSERT_NE(shown.find(longWhen), std::string::npos) << shown;
    RECT when{};
    ::GetClientRect(List(colWhen), &when);
    // Measures the shown text in the list's own font, the font the list draws it in.
    HDC dc = ::GetDC(List(colWhen));
    HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageA(List(colWhen), WM_GETFONT, 0, 0)));
    SIZE size{};
    ::GetTextExtentPoint32A(dc, shown.c_str(), int(shown.size()), &size);
    ::SelectObject(dc, old);
    ::ReleaseDC(List(colWhen), dc);
    EXPECT_GE(when.right, size.cx) << "the When column shows its longest text whole";
}

// The three finishes run in turn on the same row. Only Enter stores the name, so the first two
// leave "alpha".
TEST_F(EventListTest, NameEditorStoresOnEnterAndDropsOtherwise) {
    Create();
    Click(colDescription, 1);
    struct Case {
        const char* how;
        std::function<void()> finish;
        const char* expected;
    } cases[] = {
        {"Escape", [this] { Key(Editor(), VK_ESCAPE); }, "alpha"},
        {"focus elsewhere", [this] { ::SetFocus(List(colWhen)); }, "alpha"},
        {"Enter", [this] { Key(Editor(), VK_RETURN); }, "Renamed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        Command(IDM_ROW_EDIT_NAME);
        ASSERT_TRUE(::IsWindowVisible(Editor()));
        EXPECT_EQ(TextOf(Editor()), "alpha");
        RECT editor, item;
        ::GetWindowRect(Editor(), &editor);
        ::SendMessageA(List(colDescription), LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&item));
        ::MapWindowPoints(List(colDescription), HWND_DESKTOP, reinterpret_cast<POINT*>(&item), 2);
        // Within 2 pixels of the selected row's top, in screen coordinates.
        EXPECT_LE(std::abs(editor.top - item.top), 2) << "over the selected row";
        ::SetWindowTextA(Editor(), "Renamed");
        c.finish();
        EXPECT_FALSE(::IsWindowVisible(Editor()));
        EXPECT_EQ(E(1)[fldDescription], c.expected);
        EXPECT_EQ(Cell(colDescription, 1), c.expected);
    }
    // After the Enter the focus is back on the names list.
    EXPECT_EQ(::GetFocus(), List(colDescription));
}

TEST_F(EventListTest, DoubleClicksToggleTheStateAndCycleTheKind) {
    E(0)[fldEnable] = "on";
    E(3)[fldType] = "Weird";
    Create();
    // "on" becomes "off", and "off" then becomes "ON".
    DoubleClick(colEnable, 0);
    EXPECT_EQ(E(0)[fldEnable], "off");
    EXPECT_EQ(Cell(colEnable, 0), "off");
    DoubleClick(colEnable, 0);
    EXPECT_EQ(Cell(colEnable, 0), "ON");

    // Each double-click on Type moves the kind one step: Event to Alarm, Multi to Backup, Backup
    // to Inet, Inet to Event. The Edit button and the event menu follow.
    const struct {
        const char* from;
        const char* to;
        const char* button;
        const char* menu;
    } kinds[] = {{"Event", "Alarm", "&Edit Alarm", "&Alarm"}, {"Multi", "Backup", "&Edit Backup", "&Backup"},
                 {"Backup", "Inet", "&Edit INet", "&Internet"}, {"Inet", "Event", "&Edit Event", "E&vent"}};
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.from);
        E(1)[fldType] = k.from;
        DoubleClick(colType, 1);
        EXPECT_EQ(E(1)[fldType], k.to);
        EXPECT_EQ(Cell(colType, 1), k.to);
        EXPECT_EQ(TextOf(::GetDlgItem(hwnd, IDC_EDIT_EVENT_BUTTON)), k.button);
        EXPECT_EQ(EventMenuCaption(), k.menu);
    }
    DoubleClick(colType, 3);
    EXPECT_EQ(Cell(colType, 3), "Event") << "an unknown kind";

    // The pop-ups of the two columns.
    Click(colType, 2);
    // The pop-up commands act on the selected row, row 2.
    Command(IDM_KIND_INTERNET);
    EXPECT_EQ(Cell(colType, 2), "Inet");
    EXPECT_EQ(TextOf(::GetDlgItem(hwnd, IDC_EDIT_EVENT_BUTTON)), "&Edit Inet");
    Command(IDM_ENABLE_ON);
    EXPECT_EQ(Cell(colEnable, 2), "ON");
    Command(IDM_ENABLE_OFF);
    EXPECT_EQ(E(2)[fldEnable], "Off");
    EXPECT_TRUE(otherCommands.empty()) << "the list's own commands go no further";
}

TEST_F(EventListTest, LockedListAsksForThePasswordInsteadOfEditing) {
    // Properties and Remove are greyed by hand, so only Remove is refused without a question.
    Create();
    ::EnableMenuItem(::GetMenu(hwnd), IDM_EVENT_PROPERTIES, MF_BYCOMMAND | MF_GRAYED);
    ::EnableMenuItem(::GetMenu(hwnd), IDM_EVENT_REMOVE, MF_BYCOMMAND | MF_GRAYED);
    core.password.gLocked = true;
    // The double-click, the kind and the time each ask for the password, giving the three
    // GetPassword dialogs; the greyed Remove asks nothing.
    DoubleClick(colEnable, 1);
    Command(IDM_KIND_MULTI);
    Command(IDM_EVENT_TIME);
    Command(IDM_EVENT_REMOVE);
    EXPECT_EQ(dialogs, (std::vector<MainDialog>{MainDialog::GetPassword, MainDialog::GetPassword,
                                                MainDialog::GetPassword}));
    EXPECT_EQ(E(1)[fldEnable], "Off");
    EXPECT_EQ(E(1)[fldType], "Event");
    EXPECT_EQ(Rows(colNumber).size(), 4u) << "a greyed Remove removes nothing";
    EXPECT_TRUE(core.password.gLocked);

    passwordAccepted = true;
    DoubleClick(colEnable, 1);
    EXPECT_FALSE(core.password.gLocked) << "an accepted password unlocks";
    // One application when the window was first activated and one for this unlock.
    EXPECT_EQ(securityApplied, 1 + 1) << "once at the first activation, once now";
    EXPECT_EQ(E(1)[fldEnable], "Off") << "the double-click itself is not carried out";
    const UINT edit = ::GetMenuState(::GetMenu(hwnd), IDM_EVENT_PROPERTIES, MF_BYCOMMAND);
    EXPECT_EQ(edit & MF_GRAYED, 0u) << "the unlock applied the lock state to the menus";
}

TEST_F(EventListTest, LockedWithoutShoDataHidesTheColumnsAndTheirHeadersUntilUnlocked) {
    // Slot 5 holds HidData, so locking hides the list's data.
    core.password.gPwdOptions = {"False", "Secret42", "AlwFile", "AlwEdit", "AlwRun", "HidData", "AlwSize", "ShoIcon",
                        "AlwExit", "8"};
    Create();
    Command(IDM_PASSWORD_SECURE);
    ASSERT_TRUE(core.password.gLocked);
    for (int c = 0; c < kListColumnCount; ++c) {
        EXPECT_FALSE(::IsWindowVisible(List(c))) << "column " << c;
        EXPECT_FALSE(::IsWindowVisible(Header(c))) << "header " << c;
    }
    passwordAccepted = true;
    // With passwordAccepted set, entering the password unlocks and the columns return.
    Command(IDM_PASSWORD_ENTER);
    ASSERT_FALSE(core.password.gLocked);
    for (int c = 0; c < kListColumnCount; ++c) {
        EXPECT_TRUE(::IsWindowVisible(List(c))) << "column " << c;
        EXPECT_TRUE(::IsWindowVisible(Header(c))) << "header " << c;
    }
}

// The list's pop-up greys its items by the lock's table: locked without
// edits, the six edit items; Run Now and Make Shortcut by their own rules.
// Unlocked, all eight work.
TEST_F(EventListTest, PopUpItemsAreGreyedByTheLock) {
    E(0)[fldProgram] = "notepad.exe";
    // Slot 3 denies edits and slot 4 allows runs, with the list locked from the start.
    core.password.gPwdOptions = {"True", "Secret42", "AlwFile", "DisEdit", "AlwRun", "ShoData", "AlwSize", "ShoIcon",
                        "AlwExit", "8"};
    core.password.gLocked = true;
    Create();
    // Static, because the timer callback below cannot capture; read points it at the ids to check.
    static std::map<int, bool> enabled;
    const std::vector<int> items = {IDM_ROW_PROPERTIES, IDM_ROW_EDIT_NAME, IDM_ROW_RUN_NOW,    IDM_ROW_SHORTCUT,
                                    IDM_ROW_ADD,  IDM_ROW_REMOVE, IDM_ROW_COPY, IDM_ROW_PASTE};
    static const std::vector<int>* read;
    read = &items;
    auto popUp = [&] {
        enabled.clear();
        // Fires inside the pop-up's own loop. Once the menu window (class "#32768") is visible, it
        // records whether each item is greyed, then ends the menu so the right click returns.
        const UINT_PTR timer = ::SetTimer(nullptr, 0, 30, [](HWND, UINT, UINT_PTR, DWORD) {
            HWND menu = ::FindWindowA("#32768", nullptr);
            if (!menu || !::IsWindowVisible(menu)) return;
            auto popup = reinterpret_cast<HMENU>(::SendMessageA(menu, MN_GETHMENU, 0, 0));
            for (int id : *read) enabled[id] = !(::GetMenuState(popup, UINT(id), MF_BYCOMMAND) & MF_GRAYED);
            ::EndMenu();
        });
        RECT item{};
        ::SendMessageA(List(colDescription), LB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&item));
        ::SendMessageA(List(colDescription), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(item.left + 5, item.top + 3));
        PumpFor(50);
        ::KillTimer(nullptr, timer);
    };
    popUp();
    // Locked without edits: the six edit items are greyed, while Run Now (allowed by slot 4) and
    // Make Shortcut stay enabled.
    const std::map<int, bool> locked = {{IDM_ROW_PROPERTIES, false}, {IDM_ROW_EDIT_NAME, false},  {IDM_ROW_RUN_NOW, true},
                                        {IDM_ROW_SHORTCUT, true}, {IDM_ROW_ADD, false}, {IDM_ROW_REMOVE, false},
                                        {IDM_ROW_COPY, false},    {IDM_ROW_PASTE, false}};
    EXPECT_EQ(enabled, locked);
    core.password.gPwdOptions[4] = "DisRun";
    popUp();
    EXPECT_FALSE(enabled[IDM_ROW_RUN_NOW]) << "locked without AlwRun";
    EXPECT_TRUE(enabled[IDM_ROW_SHORTCUT]) << "no slot governs Make Shortcut";
    core.password.gLocked = false;
    popUp();
    // Unlocked, every one of the eight items is enabled.
    EXPECT_EQ(enabled.size(), items.size());
    for (const auto& [id, on] : enabled) EXPECT_TRUE(on) << id;
}

TEST_F(EventListTest, MultiEventMarksTheRowsOfItsSteps) {
    Events({"Zulu", "Yankee", "Xray", "Whiskey", "Victor", "Uniform"});
    E(1)[fldType] = "Multi";
    // The markers land on rows 5 and 3, the events this step list names, with "<-" as their text.
    E(1)[fldKeystrokes] = "<ML>5" + kSep + "D05S" + kSep + kSep + "3" + kSep;
    Create();
    Click(colDescription, 1);
    auto shown = VisibleMarkers();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(TextOf(shown[0]), "<-");
    EXPECT_EQ(MarkerRow(shown[0]), 5);
    EXPECT_EQ(MarkerRow(shown[1]), 3);
    EXPECT_EQ(TextOf(::GetDlgItem(hwnd, IDC_EDIT_EVENT_BUTTON)), "&Edit Multi");

    // Sorted by name the steps' events sit elsewhere; the markers follow.
    ::SendMessageA(Header(colDescription), BM_CLICK, 0, 0);
    shown = VisibleMarkers();
    ASSERT_EQ(shown.size(), 2u);
    // After the sort the markers sit beside the rows whose # cell reads 5 and 3.
    EXPECT_EQ(Cell(colNumber, MarkerRow(shown[0])), "5");
    EXPECT_EQ(Cell(colNumber, MarkerRow(shown[1])), "3");

    Click(colDescription, 0);
    EXPECT_TRUE(VisibleMarkers().empty()) << "another kind of event shows none";
}

TEST_F(EventListTest, RunNowFromThePopUpRunsOnlyWhatCanRun) {
    E(0)[fldProgram] = "notepad.exe";
    Create();
    // Row 0 is selected after the load, and event 0 has a program.
    Command(IDM_ROW_RUN_NOW);
    EXPECT_EQ(runs, std::vector<int>{0}) << "the selected row's event";
    Click(colDescription, 1);
    Command(IDM_ROW_RUN_NOW);
    EXPECT_EQ(runs.size(), 1u) << "an event without a program has nothing to run";
    Click(colDescription, 0);
    core.password.gLocked = true;
    Command(IDM_ROW_RUN_NOW);
    EXPECT_EQ(runs.size(), 1u) << "locked without AlwRun";
    // Slot 4 now allows runs, so the locked list runs the event.
    core.password.gPwdOptions[4] = "AlwRun";
    Command(IDM_ROW_RUN_NOW);
    EXPECT_EQ(runs.size(), 2u);
}

// The pop-up of a right click acts on the selected row, not the one under the pointer.
TEST_F(EventListTest, RightClickPopUpActsOnTheSelectedRow) {
    E(1)[fldProgram] = "notepad.exe";
    Create();
    Click(colDescription, 1);
    RECT item{};
    ::SendMessageA(List(colDescription), LB_GETITEMRECT, 3, reinterpret_cast<LPARAM>(&item));
    // Keys waiting in the queue drive the menu once it tracks: Remove is the sixth item.
    for (int i = 0; i < 6; ++i) ::PostMessageA(hwnd, WM_KEYDOWN, VK_DOWN, 0);
    ::PostMessageA(hwnd, WM_KEYDOWN, VK_RETURN, 0);
    ::SendMessageA(List(colDescription), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(item.left + 5, item.top + 3));
    PumpFor(50);
    EXPECT_EQ(Rows(colDescription), (std::vector<std::string>{"Charlie", "Bravo", "Delta"}));
}

// Space opens the same pop-up as the right button, and it stays open: the
// character the key makes must not reach the menu and close it.
TEST_F(EventListTest, SpaceOpensThePopUpOfTheList) {
    Create();
    // Statics, because the timer callback cannot capture.
    static bool menuSeen;
    static int ticks;
    menuSeen = false;
    ticks = 0;
    const UINT_PTR timer = ::SetTimer(nullptr, 0, 30, [](HWND, UINT, UINT_PTR, DWORD) {
        HWND menu = ::FindWindowA("#32768", nullptr);
        // Counts only a menu still visible on its fourth tick, about 120 ms after the keys, so a
        // menu that opened and closed at once does not pass.
        if (menu && ::IsWindowVisible(menu) && ++ticks == 4) {
            menuSeen = true;
            ::EndMenu();
        }
    });
    for (int c : {colDescription, colEnable, colType}) {
        SCOPED_TRACE(c);
        menuSeen = false;
        ticks = 0;
        ::SetFocus(List(c));
        // As the keyboard delivers it: the key, then the character it makes.
        ::PostMessageA(List(c), WM_KEYDOWN, VK_SPACE, 0x00390001);
        ::PostMessageA(List(c), WM_CHAR, ' ', 0x00390001);
        ::PostMessageA(List(c), WM_KEYUP, VK_SPACE, 0xC0390001);
        PumpFor(400);
        EXPECT_TRUE(menuSeen) << "no pop-up menu stayed open";
    }
    ::KillTimer(nullptr, timer);
}

// A keyboard user's way through the window: the names list has the keys at
// start, Tab and Shift+Tab walk the buttons, the headers and the columns in
// their screen order, the arrows move the row, Enter, Space and Alt with a
// letter press the buttons, and the menu bar keeps its own letters.
TEST_F(EventListTest, KeyboardReachesAndPressesEveryControlOfTheWindow) {
    E(2)[fldType] = "Alarm";
    std::vector<std::string> done;
    // Notes whether the Edit button had the focus when properties were opened, to tell a button
    // press from another path.
    commands.editors.properties = [&](PropertyEditor, int index) {
        done.push_back("properties of " + std::to_string(index) +
                       (::GetFocus() == ::GetDlgItem(hwnd, IDC_EDIT_EVENT_BUTTON) ? " from its button" : ""));
    };
    options.hooks.runNow = [&](const EventRef& chosen) {
        done.push_back("run " + std::to_string(chosen.index) +
                       (::GetFocus() == ::GetDlgItem(hwnd, IDC_RUN_NOW_BUTTON) ? " from its button" : ""));
    };
    // Any menu that opens is noted and closed from inside its own loop.
    static int menusOpened;
    menusOpened = 0;
    // Fires inside any menu loop; GUI_INMENUMODE tells that a menu is tracking, which is then
    // counted and ended.
    const UINT_PTR menuCloser = ::SetTimer(nullptr, 0, 50, [](HWND, UINT, UINT_PTR, DWORD) {
        GUITHREADINFO info{};
        info.cbSize = sizeof info;
        if (!::GetGUIThreadInfo(::GetCurrentThreadId(), &info) || !(info.flags & GUI_INMENUMODE)) return;
        ++menusOpened;
        ::EndMenu();
    });
    Create();
    ::SetForegroundWindow(hwnd);
    PumpFor(100);
    auto name = [&](HWND w) -> std::string {
        for (int c = 0; c < kListColumnCount; ++c) {
            if (w == List(c)) return "list " + std::string(kColumnHeaders[std::size_t(c)]);
            if (w == Header(c)) return "header " + std::string(kColumnHeaders[std::size_t(c)]);
        }
        const int buttons[] = {IDC_EDIT_EVENT_BUTTON, IDC_RUN_NOW_BUTTON, IDC_EXIT_BUTTON};
        for (int n = 0; n < 3; ++n)
            if (w == ::GetDlgItem(hwnd, buttons[n])) return "button " + std::to_string(n);
        return w == hwnd ? "the window" : "another window";
    };
    auto press = [&](std::initializer_list<WORD> chord) {
        EXPECT_TRUE(test::PressKeys(chord)) << ::GetLastError();
        PumpFor(80);
        return name(::GetFocus());
    };
    ASSERT_EQ(name(::GetFocus()), "list Description") << "the names list has the keys at start";

    // From the names list, Tab visits the other lists, the three buttons, the five headers, the #
    // list, and comes back to the names list.
    const std::vector<std::string> forward = {
        "list When",   "list Type",          "list Enable", "button 0",    "button 1",
        "button 2",    "header #",           "header Description",         "header When",
        "header Type", "header Enable",      "list #",      "list Description"};
    for (const std::string& expected : forward) EXPECT_EQ(press({VK_TAB}), expected);
    for (const char* expected : {"list #", "header Enable", "header Type"})
        EXPECT_EQ(press({VK_SHIFT, VK_TAB}), expected) << "Shift+Tab goes back";

    // From header Type, two Tabs reach header Enable and then list #.
    EXPECT_EQ(press({VK_TAB}), "header Enable");
    EXPECT_EQ(press({VK_TAB}), "list #");
    // The selection starts on row 0, so Down gives row 1 and keeps the focus on the list.
    EXPECT_EQ(press({VK_DOWN}), "list #");
    EXPECT_EQ(Selected(colNumber), 1) << "Down moves the row";
    EXPECT_EQ(Selected(colDescription), 1) << "in every column";
    press({VK_DOWN});
    EXPECT_EQ(Selected(colWhen), 2);
    EXPECT_EQ(TextOf(::GetDlgItem(hwnd, IDC_EDIT_EVENT_BUTTON)), "&Edit Alarm") << "the button keeps its letter";

    // Row 2 holds the Alarm, so Alt+E opens properties of event 2 with the focus on the Edit
    // button, and Alt+R runs it.
    EXPECT_EQ(press({VK_MENU, 'E'}), "button 0");
    EXPECT_EQ(press({VK_MENU, 'R'}), "button 1");
    ASSERT_EQ(done, (std::vector<std::string>{"properties of 2 from its button", "run 2 from its button"}));
    EXPECT_EQ(press({VK_SHIFT, VK_TAB}), "button 0");
    press({VK_RETURN});
    ASSERT_EQ(done.size(), 3u) << "Enter presses the focused button";
    EXPECT_EQ(done.back(), "properties of 2 from its button");
    EXPECT_EQ(press({VK_TAB}), "button 1");
    press({VK_SPACE});
    ASSERT_EQ(done.size(), 4u) << "Space presses it too";
    EXPECT_EQ(done.back(), "run 2 from its button");
    // The button letters E and R pressed their buttons without opening a menu.
    EXPECT_EQ(menusOpened, 0) << "a button's letter opened a menu";

    press({VK_MENU, 'F'});
    EXPECT_EQ(menusOpened, 1) << "Alt+F still opens the File menu";

    press({VK_MENU, 'X'});
    // Gives the exit time to destroy the window before IsWindow is checked.
    PumpFor(200);
    ::KillTimer(nullptr, menuCloser);
    EXPECT_FALSE(::IsWindow(hwnd)) << "Alt+X exits";
}

TEST_F(EventListTest, CommandsRedrawTheListAndShowTheirQuestionsAndRefusals) {
    Create();
    Click(colDescription, 1);
    Command(IDM_EVENT_ADD);
    // Add inserts the new event after the selected row 1 and selects it on row 2.
    EXPECT_EQ(Rows(colDescription), (std::vector<std::string>{"Charlie", "alpha", "New Event", "Bravo", "Delta"}));
    EXPECT_EQ(Selected(colWhen), 2);

    // Copies New Event from row 2; the paste below asks first, answered No and then Yes.
    Command(IDM_EVENT_COPY);
    Click(colDescription, 4);
    core.settings.Confirm = 8;
    f.prompt.answers = {PromptAnswer::No, PromptAnswer::Yes};
    Command(IDM_EVENT_PASTE);
    EXPECT_EQ(Cell(colDescription, 4), "Delta") << "No keeps it";
    Command(IDM_EVENT_PASTE);
    EXPECT_EQ(Cell(colDescription, 4), "New Event");
    ASSERT_EQ(f.prompt.asked.size(), 2u);
    EXPECT_EQ(f.prompt.asked[1].text, "Are you sure you want to paste New Event into Delta");
    EXPECT_EQ(f.prompt.asked[1].title, "Paste Event");

    f.prompt.answers = {PromptAnswer::Yes};
    Command(IDM_EVENT_CLEAR);
    EXPECT_EQ(Cell(colDescription, 4), "");
    // Clearing empties the name and sets the state to "off", keeping the selection on row 4.
    EXPECT_EQ(Cell(colEnable, 4), "off");
    EXPECT_EQ(Selected(colNumber), 4);

    core.scheduler.mRunInProgress = true;
    Command(IDM_EVENT_REMOVE);
    // The Clear question and the refusal make four prompts; the refusal is shown as a prompt and
    // nothing is removed.
    ASSERT_EQ(f.prompt.asked.size(), 4u);
    EXPECT_EQ(f.prompt.asked[3].text,
              "Sorry, I can't remove an event while an event is running.  Please try again when it has finished.");
    EXPECT_EQ(Rows(colNumber).size(), 5u);
    core.scheduler.mRunInProgress = false;

    f.prompt.answers = {PromptAnswer::Yes};
    Command(IDM_EVENT_REMOVE);
    EXPECT_EQ(Rows(colDescription), (std::vector<std::string>{"Charlie", "alpha", "New Event", "Bravo"}));
    // Removing the last row selects the row before the new end.
    EXPECT_EQ(Selected(colDescription), 3) << "the row before the end";
    EXPECT_EQ(f.prompt.asked.back().title, "Delete List Item");
}

TEST_F(EventListTest, PropertiesAndScheduleOpenTheEditorsBusyAndRedrawTheRow) {
    std::vector<std::string> opened;
    commands.editors.properties = [&](PropertyEditor editor, int index) {
        // Records whether the busy lock is held while the editor runs.
        opened.push_back("properties " + std::to_string(int(editor)) + " of " + std::to_string(index) +
                         (core.scheduler.mBusy.holders() > 0 ? " busy" : ""));
        E(index)[fldDescription] = "Edited";
    };
    commands.editors.schedule = [&](int index, const std::string& caption) {
        opened.push_back(caption + " of " + std::to_string(index));
        E(index)[fldDaySpec] = "1000001*-0001001";
    };
    E(2)[fldType] = "Strange";
    Create();
    Click(colDescription, 2);
    // A double-click on # opens the properties editor; on When it opens the schedule editor.
    DoubleClick(colNumber, 2);
    DoubleClick(colWhen, 2);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0], "properties 0 of 2 busy") << "an unknown kind is edited as an Event";
    EXPECT_EQ(opened[1], "Event Schedule of 2");
    EXPECT_EQ(Cell(colDescription, 2), "Edited");
    EXPECT_EQ(Cell(colType, 2), "Event");
    EXPECT_EQ(Cell(colWhen, 2), "Weekends at 09:00:00");
    // The busy lock is released once the editors return.
    EXPECT_EQ(core.scheduler.mBusy.holders(), 0);
}

TEST_F(EventListTest, DataFileCommandsUseTheDialogsWithTheirExtensionAndFlags) {
    std::vector<std::pair<OpenFileRequest, win::FileDialogKind>> shown;
    std::optional<OpenFileResult> answer;
    // Intercepts the dialogs; an empty answer stands for Cancel.
    commands.fileDialog = [&](HWND owner, const OpenFileRequest& r, win::FileDialogKind kind) {
        EXPECT_EQ(owner, hwnd);
        shown.push_back({r, kind});
        return answer;
    };
    Create();
    Command(IDM_FILE_SAVE_AS);  // cancelled
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].second, win::FileDialogKind::Save);
    EXPECT_EQ(shown[0].first.title, "Save Event Data File");
    EXPECT_EQ(shown[0].first.flags, 0x80806u);
    EXPECT_EQ(win::DialogDefaultExtension(shown[0].first.defaultExtension), "edf");
    EXPECT_FALSE(f.folder.Exists("copy.edf"));

    answer = OpenFileResult{f.folder.Path("copy.edf"), "copy.edf"};
    Command(IDM_FILE_SAVE_AS);
    EXPECT_TRUE(f.folder.Exists("copy.edf"));
    // The name box shows a leading space before the file name.
    EXPECT_EQ(TextOf(::GetDlgItem(hwnd, IDC_FILE_NAME_BOX)), " copy.edf");

    Events({"Only one"});
    core.settings.DataFileName = "one.edf";
    Command(IDM_FILE_SAVE);
    ASSERT_TRUE(f.folder.Exists("one.edf"));
    EXPECT_EQ(TextOf(::GetDlgItem(hwnd, IDC_FILE_NAME_BOX)), " one.edf");

    answer = OpenFileResult{f.folder.Path("copy.edf"), "copy.edf"};
    f.prompt.answers = {PromptAnswer::No};  // don't save one.edf first
    Command(IDM_FILE_OPEN);
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[2].second, win::FileDialogKind::Open);
    EXPECT_EQ(shown[2].first.title, "Open Event Data File");
    EXPECT_EQ(shown[2].first.flags, 0x283800u);
    // copy.edf holds the four events saved at the second Save As, so opening it brings them back.
    EXPECT_EQ(Rows(colDescription), (std::vector<std::string>{"Charlie", "alpha", "Bravo", "Delta"}));
    EXPECT_EQ(TextOf(::GetDlgItem(hwnd, IDC_FILE_NAME_BOX)), " copy.edf");

    f.prompt.answers = {PromptAnswer::No};
    Command(IDM_FILE_NEW);
    // New, answered No to saving first, loads 21 rows under new.edf with the first row selected.
    EXPECT_EQ(Rows(colNumber).size(), 21u);
    EXPECT_EQ(TextOf(::GetDlgItem(hwnd, IDC_FILE_NAME_BOX)), " new.edf");
    EXPECT_EQ(Selected(colDescription), 0);
}

// The system's own save dialog: a name typed without an extension gets ".edf".
TEST_F(EventListTest, SaveDialogAppendsTheDefaultExtension) {
    OpenFileRequest request = SaveAsDialogRequest(core);
    request.initialFolder = f.folder.dir();
    request.initialName.clear();
    // Under a filter of its own the dialog would take the filter's extension.
    request.pattern = "*.*";
    // Waits for the real dialog, types "copy" into both ids dlgs.h gives for the file name box,
    // whichever the dialog uses, then presses OK.
    const UINT_PTR timer = ::SetTimer(nullptr, 0, 200, [](HWND, UINT, UINT_PTR, DWORD) {
        HWND dialog = ThreadWindow("Save Event Data File");
        if (!dialog) return;
        for (int box : {edt1, cmb13}) ::SendMessageA(dialog, CDM_SETCONTROLTEXT, box, LPARAM("copy"));
        ::PostMessageA(dialog, WM_COMMAND, IDOK, 0);
    });
    // With no owner, the system dialog runs its own loop, in which the timer fires.
    const auto chosen = win::ShowFileDialog(nullptr, request, win::FileDialogKind::Save);
    ::KillTimer(nullptr, timer);
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(chosen->path, f.folder.Path("copy.edf"));
    EXPECT_EQ(chosen->fileTitle, "copy.edf");
}

TEST_F(EventListTest, MakeShortcutWritesACleanedLinkToTheShownEvent) {
    test::TempFolder desktop;
    std::string shortcutFolder = desktop.dir();
    commands.shortcutFolder = [&]() -> std::optional<std::string> { return shortcutFolder; };
    // The second name holds characters a file name cannot, which the shortcut's name drops, giving
    // "Backup nightly".
    Events({"Zulu", "Back:up/ <nightly>?", "Alpha"});
    Create();
    ::SendMessageA(Header(colDescription), BM_CLICK, 0, 0);  // Alpha, Back..., Zulu
    Click(colDescription, 1);
    Command(IDM_EVENT_SHORTCUT);
    const auto link = win::ReadShellLink(desktop.Path("Backup nightly.lnk"));
    ASSERT_TRUE(link.has_value()) << "no link under the cleaned name";
    EXPECT_EQ(link->target, core.gAppDir + "Marlek.exe");
    EXPECT_EQ(link->arguments, "/r1 /x") << "the index of the event in the row, not the row";
    EXPECT_TRUE(f.prompt.asked.empty());

    // A folder that does not exist makes the command report the failure instead of writing a link.
    shortcutFolder = desktop.Path("missing");
    Command(IDM_EVENT_SHORTCUT);
    ASSERT_EQ(f.prompt.asked.size(), 1u);
    EXPECT_EQ(f.prompt.asked[0].text, "Sorry, unable to create desktop shortcut");
}

TEST(ShellLink, WritesAndReadsBackALinkAndRefusesAMissingFolder) {
    test::TempFolder folder;
    const win::ShellLink link{"C:\\Program Files\\Tavrix\\Marlek.exe", "/r12 /x", "C:\\Program Files\\Tavrix"};
    ASSERT_TRUE(win::CreateShellLink(folder.dir(), "Nightly report", link));
    const auto read = win::ReadShellLink(folder.Path("Nightly report.lnk"));
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->target, link.target);
    EXPECT_EQ(read->arguments, link.arguments);
    EXPECT_EQ(read->workingDirectory, link.workingDirectory);

    // Replacing one of the same name.
    ASSERT_TRUE(win::CreateShellLink(folder.dir(), "Nightly report", {link.target, "/r3 /x", ""}));
    EXPECT_EQ(win::ReadShellLink(folder.Path("Nightly report.lnk"))->arguments, "/r3 /x");

    EXPECT_FALSE(win::CreateShellLink(folder.Path("missing"), "Nightly report", link));
    EXPECT_FALSE(win::CreateShellLink(folder.dir(), "..\\escape", link)) << "a path is no link name";
    EXPECT_FALSE(win::ReadShellLink(folder.Path("none.lnk")).has_value());
    const auto desktop = win::DesktopDirectory();
    ASSERT_TRUE(desktop.has_value());
    // The desktop folder found must exist on disk.
    EXPECT_NE(::GetFileAttributesA(desktop->c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(DialogDefaultExtension, TakesTheExtensionOutOfAPattern) {
    EXPECT_EQ(win::DialogDefaultExtension("*.edf"), "edf");
    EXPECT_EQ(win::DialogDefaultExtension(".edf"), "edf");
    EXPECT_EQ(win::DialogDefaultExtension("edf"), "edf");
    // A pattern without a fixed extension gives none.
    EXPECT_EQ(win::DialogDefaultExtension("*.*"), "");
    EXPECT_EQ(win::DialogDefaultExtension(""), "");
}

}  // namespace
}  // namespace tavrix
