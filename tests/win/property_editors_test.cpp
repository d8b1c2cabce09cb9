// The property editors as a user reaches them: Properties of the real main
// window on an event of the editor's kind, a change, OK (or Cancel), File
// Save, and the data file read back.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/core_state.h"
#include "core/data_file.h"
#include "core/data_file_io.h"
#include "core/due_scan.h"
#include "core/event_table.h"
#include "core/test_support.h"
#include "editors/event_editors_win32.h"
#include "mainwin/list_commands_win32.h"
#include "mainwin/main_window_win32.h"
#include "resource.h"
#include "win/message_pump_win32.h"
#include "win/system_services_win32.h"
#include "win/window_test_support.h"

namespace tavrix {
namespace {

using test::Choose;
using test::Click;
using test::ComboText;
using test::ItemText;
using test::OnceOpen;

// Drives each event editor through the real main window. Open saves the events to a data file,
// builds the main window with the editors from MakeEventEditors and selects row 1. Properties
// sends the Properties command, runs the test's action inside the modal editor, then sends File
// Save, and ExpectOnlyChanged reloads the file in a fresh core to compare every field with the
// saved copy plus the listed changes. EditorHooks stand in for the pickers and the file and folder
// dialogs, so tests see which picker an action opens and what it writes back. PropertiesByKeys and
// RealMessageBoxes drive editors by real key presses where the dialog's own loop must take the
// keys.
class PropertyEditorTest : public ::testing::Test {
protected:
    test::CoreFixture f;
    // An alias for the fixture's core, which every helper below uses.
    Core& core = f.core;
    test::RealTimeClock clock;
    Win32MessagePump pump;
    LoggingDispatcher dispatcher;
    test::NoWindows windows;
    test::NoFiles files;
    // Takes the three members declared just above, which must stay above it so they are built
    // first.
    DueScanServices dueScan{dispatcher, windows, files};
    MainWindowOptions options;
    EditorHooks hooks;
    HWND hwnd = nullptr;

    void SetUp() override {
        // Menus and dialogs come from a separate resource module; without it CreateMainWindow has
        // nothing to build from.
        ASSERT_NE(test::MarlekResources(), nullptr) << "no menu resources: build Marlek first";
        core.svc.clock = &clock;
        core.svc.pump = &pump;
        // The data file goes into the fixture's temporary folder, where ReadBack finds it again.
        core.settings.DataFilePath = f.folder.dir();
        core.settings.DataFileName = "events.edf";
        core.settings.useTips = false;
        core.settings.Confirm = 0;
        options.instance = ::GetModuleHandleA(nullptr);
        options.resources = test::MarlekResources();
        options.dueScan = &dueScan;
        options.hooks.showDialog = [](MainDialog) { return false; };
    }
    void TearDown() override {
        // A test that already closed its window leaves a handle that is no longer a window, so it
        // is not closed twice.
        if (hwnd && ::IsWindow(hwnd)) CloseMainWindowForExit(hwnd);
    }

    // A plain event in row 0 and the edited one in row 1 (then any others),
    // all saved.
    void Open(EventRecord edited, const std::vector<EventRecord>& more = {}) {
        EventRecord first = NewEventRecord();
        first[fldDescription] = "Neighbour";
        // Row 0 is a plain neighbour, row 1 the event under test.
        core.EventTable.Replace({first, edited});
        // Further events go after the two, as rows 2 and up.
        test::Reshape(core, [&](EventList& t) { t.insert(t.end(), more.begin(), more.end()); });
        ASSERT_TRUE(SaveDataFile(core).saved());
        // The copy compared against is read back from disk, so it holds the fields as the file
        // format gives them and not as they were built in memory.
        saved_ = ReadBack();
        ListCommandsOptions commands;
        // Editors are made here with the hooks as they stand, so a test must set its hooks before
        // calling Open.
        commands.editors = MakeEventEditors(core, hooks);
        AttachEventList(core, options, commands);
        hwnd = CreateMainWindow(core, options);
        ASSERT_NE(hwnd, nullptr) << "error " << ::GetLastError();
        // Lets the new window fill its lists before a row is picked.
        pump.PumpPending();
        SelectRow(1);
    }
    void SelectRow(long row) {
        // The event list's first column sits inside a panel inside a frame.
        HWND list = ::GetDlgItem(::GetDlgItem(::GetDlgItem(hwnd, IDC_EVENT_LIST_FRAME), IDC_EVENT_LIST_PANEL), IDC_COLUMN_LIST_0);
        ::SendMessageA(list, LB_SETCURSEL, WPARAM(row), 0);
        ::SendMessageA(::GetParent(list), WM_COMMAND, MAKEWPARAM(IDC_COLUMN_LIST_0, LBN_SELCHANGE), LPARAM(list));
        // LB_SETCURSEL raises no notification, so LBN_SELCHANGE is sent to the list's parent as a
        // click would; the core's selected row is set directly too.
        core.gSelectedRow = row;
    }
    // Properties on the selected row, with the action run inside the dialog.
    void Properties(const std::string& caption, std::function<void(HWND)> action) {
        // The watch is set before the command because SendMessageA only returns after the modal
        // editor has closed.
        OnceOpen watch(caption, std::move(action));
        ::SendMessageA(hwnd, WM_COMMAND, MAKEWPARAM(IDM_EVENT_PROPERTIES, 0), 0);
        // File Save follows even after Cancel, so the file always shows exactly what the editor
        // left in the table.
        ASSERT_TRUE(watch.ran()) << caption << " did not open";
        ::SendMessageA(hwnd, WM_COMMAND, MAKEWPARAM(IDM_FILE_SAVE, 0), 0);
    }
    // Properties on the selected row, driven by real keys: the steps run from
    // inside the dialog's own loop, which takes the dialog keys. False when
    // the dialog did not open.
    bool PropertiesByKeys(const std::string& caption, std::vector<test::ModalScript::Step> steps) {
        test::ModalScript script(caption, std::move(steps));
        ::SendMessageA(hwnd, WM_COMMAND, MAKEWPARAM(IDM_EVENT_PROPERTIES, 0), 0);
        // Unlike Properties, nothing is saved here; callers send File Save themselves.
        return script.finished();
    }
    // The data file as a fresh program reads it.
    std::vector<EventRecord> ReadBack() {
        // A separate fixture shares nothing with the test's core but the file's name and folder.
        test::CoreFixture g;
        g.core.settings.DataFilePath = core.settings.DataFilePath;
        g.core.settings.DataFileName = core.settings.DataFileName;
        // EXPECT rather than ASSERT, since the function must still return a table.
        EXPECT_FALSE(LoadDataFile(g.core).failed());
        return g.core.EventTable;
    }
    // Every field of the file as it was saved, but those named.
    void ExpectOnlyChanged(const std::vector<std::pair<int, std::string>>& changes) {
        const std::vector<EventRecord> now = ReadBack();
        // Rows 0 and 2 onwards must match whole.
        ASSERT_EQ(now.size(), saved_.size());
        EXPECT_EQ(now[0], saved_[0]);
        for (std::size_t i = 2; i < now.size(); ++i) EXPECT_EQ(now[i], saved_[i]) << "event " << i;
        // Row 1 is compared field by field, so a failure names the field, and every field not
        // named must be as saved, including ones no control shows.
        EventRecord expected = saved_[1];
        for (const auto& [field, value] : changes) expected[field] = value;
        for (int field = 0; field < kFieldCount; ++field)
            EXPECT_EQ(now[1][field], expected[field]) << "field " << field;
    }
    std::vector<EventRecord> saved_;
};

EventRecord Alarm() {
    // Built from NewEventRecord so every field not set here keeps its default.
    EventRecord e = NewEventRecord();
    e[fldType] = "Alarm";
    e[fldDescription] = "Tea";
    e[fldMessage] = "Tea is ready";
    // Shown in the style list as "Top/Flashing"; the stored style is the list position plus one,
    // so choosing position 1 stores "2".
    e[fldStyle] = "4";
    // Bar-separated parts; the second is the font size, as the size list shows 14 and the change
    // to 8 lands there.
    e[fldAlarmLook] = "Arial|14|255|\\";
    // With "F" the sound-file browse button is disabled.
    e[fldWaveOn] = "F";
    // Shown in the log list as "Error".
    e[fldLogFlags] = "10000000";
    // A field no alarm control touches, to check that OK passes it through.
    e[fldSpare] = "kept";
    return e;
}

TEST_F(PropertyEditorTest, AlarmEditorShowsTheAlarmAndOkStoresOnlyWhatChanged) {
    Open(Alarm());
    struct Seen {
        std::string name, message, style, size, log;
        bool waveSetEnabled = true;
    } seen;
    // Whatever the action does, Properties saves the file once the editor closes.
    Properties("Alarm Properties", [&](HWND d) {
        seen.name = ItemText(d, IDC_ALARM_NAME);
        seen.message = ItemText(d, IDC_ALARM_TEXT);
        seen.style = ComboText(d, IDC_ALARM_STYLE);
        seen.size = ComboText(d, IDC_ALARM_SIZE);
        seen.log = ComboText(d, IDC_ALARM_LOG);
        seen.waveSetEnabled = ::IsWindowEnabled(::GetDlgItem(d, IDC_ALARM_SOUND_BROWSE)) != FALSE;
        test::Type(d, IDC_ALARM_TEXT, "Tea is cold");
        Choose(d, IDC_ALARM_STYLE, 1);  // Flashing
        Choose(d, IDC_ALARM_SIZE, 0);  // 8 points
        Click(d, IDOK);
    });
    EXPECT_EQ(seen.name, "Tea");
    EXPECT_EQ(seen.message, "Tea is ready");
    EXPECT_EQ(seen.style, "Top/Flashing");
    EXPECT_EQ(seen.size, "14");
    EXPECT_EQ(seen.log, "Error");
    EXPECT_FALSE(seen.waveSetEnabled);
    // The only fields allowed to change; name, wave and log flags stay as saved.
    ExpectOnlyChanged({{fldMessage, "Tea is cold"}, {fldStyle, "2"}, {fldAlarmLook, "Arial|8|255|\\"}});
}

TEST_F(PropertyEditorTest, AlarmEditorCancelLeavesTheFileAsItWas) {
    Open(Alarm());
    Properties("Alarm Properties", [&](HWND d) {
        test::Type(d, IDC_ALARM_NAME, "Coffee");
        Choose(d, IDC_ALARM_STYLE, 7);
        Click(d, IDC_ALARM_ICON_CLEAR);  // clear the icon
        // Cancel drops the new name, the style and the cleared icon.
        Click(d, IDCANCEL);
    });
    ExpectOnlyChanged({});
}

TEST_F(PropertyEditorTest, AlarmEditorStoresAnEmptyLookInFullAndAStrangeStyleAsSimple) {
    EventRecord e = Alarm();
    e[fldAlarmLook] = "";
    // "9" is outside the style list, so the editor shows "Simple", position 0, which OK stores as
    // "1".
    e[fldStyle] = "9";
    Open(e);
    std::string font, size, style;
    Properties("Alarm Properties", [&](HWND d) {
        font = ComboText(d, IDC_ALARM_FONT);
        size = ComboText(d, IDC_ALARM_SIZE);
        style = ComboText(d, IDC_ALARM_STYLE);
        Click(d, IDOK);
    });
    EXPECT_EQ(font, "<none>");
    EXPECT_EQ(size, "<none>");
    EXPECT_EQ(style, "Simple");
    ExpectOnlyChanged({{fldAlarmLook, "|0|0|\\"}, {fldStyle, "1"}});
}

EventRecord Task(const char* code, const char* mode) {
    EventRecord e = NewEventRecord();
    e[fldType] = "Task";
    e[fldDescription] = "Chores";
    // fldTask holds the task kind and fldTaskMode the choice within it.
    e[fldTask] = code;
    e[fldTaskMode] = mode;
    e[fldKeystrokes] = "abc";
    // A two-digit delay, as the send-key delay list writes it.
    e[fldKeyDelay] = "05";
    e[fldTaskWindow] = "Notepad";
    e[fldAskChoice] = "0";
    e[fldAskTime] = "0";
    // Shown in the ignore-errors list as "Window error".
    e[fldIgnoreErrors] = "1";
    e[fldSwitch] = "0";
    // Shown in the log list as "Full".
    e[fldLogFlags] = "20000000";
    // Hand-edited: a part short each, kept as they are.
    e[fldRemoteShutdown] = "SERVER|bye";
    e[fldFileFunction] = "3|C:\\old.log";
    // A run-as value that must pass through unchanged.
    e[fldRunAs] = "kept";
    return e;
}

TEST_F(PropertyEditorTest, TaskEditorShowsASendKeyTaskAndOkStoresOnlyWhatChanged) {
    Open(Task("SendKey", "Reboot Windows"));
    struct Seen {
        std::string window, keys, delay, ignore, log;
        bool sendKeys = false, listShown = true;
    } seen;
    Properties("Task Properties", [&](HWND d) {
        seen.window = ItemText(d, IDC_TASK_WINDOW);
        seen.keys = ItemText(d, IDC_TASK_BOX);
        // The send-key delay list shows the stored "05" as it is.
        seen.delay = ComboText(d, IDC_TASK_COUNT);
        seen.ignore = ComboText(d, IDC_TASK_LINE_LIST);
        seen.log = ComboText(d, IDC_TASK_LOG);
        seen.sendKeys = test::Checked(d, IDC_TASK_KIND_SEND_KEYS);
        // The mode list belongs to other kinds and is hidden for send keys.
        seen.listShown = test::Visible(d, IDC_TASK_MODE);
        test::Type(d, IDC_TASK_WINDOW, "Calculator");
        // Typed as "1,2" and stored with a comma added at the end, "1,2,".
        test::Type(d, IDC_TASK_BOX, "1,2");
        // Position 3 in this layout stores "10".
        Choose(d, IDC_TASK_COUNT, 3);  // 10 seconds
        Click(d, IDOK);
    });
    EXPECT_EQ(seen.window, "Notepad");
    EXPECT_EQ(seen.keys, "abc");
    EXPECT_EQ(seen.delay, "05");
    EXPECT_EQ(seen.ignore, "Window error");
    EXPECT_EQ(seen.log, "Full");
    EXPECT_TRUE(seen.sendKeys);
    EXPECT_FALSE(seen.listShown);
    // The mode "Reboot Windows" stays, though send keys never uses it.
    ExpectOnlyChanged({{fldTaskWindow, "Calculator"}, {fldKeystrokes, "1,2,"}, {fldKeyDelay, "10"}});
}

TEST_F(PropertyEditorTest, TaskEditorKeepsAHibernateTheSystemCannotDo) {
    // Hibernate is shown as not available here; OK must keep it rather than pick another mode.
    Open(Task("ExitWin", "Hibernate"));
    std::string shown;
    Properties("Task Properties", [&](HWND d) {
        shown = ComboText(d, IDC_TASK_MODE);
        Click(d, IDOK);
    });
    EXPECT_EQ(shown, "Hibernate (not available)");
    ExpectOnlyChanged({});
}

TEST_F(PropertyEditorTest, TaskEditorSwitchedToFileFunctionsAndCancelledLeavesTheFile) {
    Open(Task("ExitWin", "Reboot Windows"));
    Properties("Task Properties", [&](HWND d) {
        // The edits switch kind, choose a file operation and type a source, all of which Cancel
        // must drop.
        test::Toggle(d, IDC_TASK_KIND_FILE);
        Choose(d, IDC_TASK_MODE, 1);
        test::Type(d, IDC_TASK_BOX, "C:\\new.log");
        Click(d, IDCANCEL);
    });
    ExpectOnlyChanged({});
}

TEST_F(PropertyEditorTest, TaskEditorRenameStoresEveryPartOfTheFileFunction) {
    // With fldFileFunction "3|C:\old.log" the list shows "Delete File".
    Open(Task("FileOPT", ""));
    std::string op, source;
    Properties("Task Properties", [&](HWND d) {
        op = ComboText(d, IDC_TASK_MODE);
        source = ItemText(d, IDC_TASK_BOX);
        Choose(d, IDC_TASK_MODE, 1);  // Rename File
        test::Type(d, IDC_TASK_LINE_FILE, "new.log");
        Click(d, IDOK);
    });
    EXPECT_EQ(op, "Delete File");
    EXPECT_EQ(source, "C:\\old.log");
    // The two-part value comes back as five parts: operation 1, the source, the new name and two
    // empty parts.
    ExpectOnlyChanged({{fldFileFunction, "1|C:\\old.log|new.log||"}, {fldOptions, Task("", "")[fldOptions]}});
}

// A key pressed in the control as the dialog's modal loop passes it on.
void PressEnter(HWND dialog, int id) {
    HWND control = ::GetDlgItem(dialog, id);
    ::SetFocus(control);
    // Only the key-down is built; a modal loop receiving it from the queue would pass it to
    // IsDialogMessageA first.
    MSG key{control, WM_KEYDOWN, VK_RETURN, 0, 0, {}};
    // The dialog manager turns Enter into the default button's command unless the control asks for
    // the key; what it declines goes to the control.
    if (!::IsDialogMessageA(dialog, &key)) ::DispatchMessageA(&key);
}

// The text colour the dialog gives the box.
COLORREF TextColour(HWND dialog, int id) {
    // A memory DC stands in for the edit box's; the dialog's WM_CTLCOLOREDIT handler sets the text
    // colour on it, and a handler that sets none leaves the DC's default black.
    HDC dc = ::CreateCompatibleDC(nullptr);
    ::SendMessageA(dialog, WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(::GetDlgItem(dialog, id)));
    const COLORREF colour = ::GetTextColor(dc);
    ::DeleteDC(dc);
    return colour;
}

// A double-click at the control's top-left corner, sent straight to it.
void DoubleClick(HWND dialog, int id) { ::SendMessageA(::GetDlgItem(dialog, id), WM_LBUTTONDBLCLK, MK_LBUTTON, 0); }

TEST_F(PropertyEditorTest, TaskEditorStoresWhatEachLayoutEdits) {
    struct Case {
        const char* name;
        EventRecord event;
        std::function<void(HWND)> edit;
        std::vector<std::pair<int, std::string>> changes;
        std::string errorLine = "";  // what the main window's error line begins with
    };
    EventRecord copy = Task("FileOPT", "");
    EventRecord beyond = Task("SendKey", "");
    // "9" is past the end of the ignore-errors list.
    beyond[fldIgnoreErrors] = "9";
    EventRecord steps = Task("SendKey", "");
    // A step list in the form Steps below builds, which the box cannot show.
    steps[fldKeystrokes] = "<ML>3\xa4";
    const Case cases[] = {
        {"remote shut-down",
         Task("ExitWin", "Reboot Windows"),
         [](HWND d) {
             // The force-close box shows for the reboot mode and hides once the remote shut-down
             // mode, position 5, is chosen.
             EXPECT_TRUE(test::Visible(d, IDC_TASK_FORCE_CLOSE));
             Choose(d, IDC_TASK_MODE, 5);
             EXPECT_FALSE(test::Visible(d, IDC_TASK_FORCE_CLOSE));
             // The stored "SERVER|bye" fills the computer and message boxes, and the missing count
             // shows as "01".
             EXPECT_EQ(ItemText(d, IDC_TASK_BOX), "SERVER");
             EXPECT_EQ(ItemText(d, IDC_TASK_LINE_FILE), "bye");
             EXPECT_EQ(ComboText(d, IDC_TASK_COUNT), "01");
             test::Type(d, IDC_TASK_BOX, "SERVER2");
             test::Type(d, IDC_TASK_LINE_FILE, "bye now");
             Choose(d, IDC_TASK_COUNT, 5);
             // The two-part value is written back as five parts, with the count from position 5
             // stored as "30".
             test::Toggle(d, IDC_TASK_REMOTE_FORCE);
         },
         {{fldTaskMode, "Shut Down Remote"}, {fldRemoteShutdown, "SERVER2|bye now|30|-1|0"}}},
        {"control panel after send keys",
         Task("SendKey", "Reboot Windows"),
         [](HWND d) {
             test::Toggle(d, IDC_TASK_KIND_CONTROL_PANEL);
             EXPECT_EQ(ComboText(d, IDC_TASK_MODE), "Mouse Properties");
             EXPECT_EQ(ComboText(d, IDC_TASK_COUNT), "5");
             // The target-window box is hidden for this kind.
             EXPECT_FALSE(test::Visible(d, IDC_TASK_WINDOW));
             // Here the delay list holds plain numbers, so position 3 stores "3", where the
             // send-key layout's position 3 stores "10".
             Choose(d, IDC_TASK_COUNT, 3);
             test::Type(d, IDC_TASK_BOX, "{TAB}");
         },
         {{fldTask, "RunCPLA"}, {fldTaskMode, "Mouse Properties"}, {fldKeyDelay, "3"}, {fldKeystrokes, "{TAB}"}}},
        {"copy with the age test",
         copy,
         [](HWND d) {
             // The age box stays disabled until the age check is on.
             EXPECT_FALSE(test::Enabled(d, IDC_TASK_IF_TEXT));
             // A source that does not exist is drawn in dark red and one that exists in black;
             // this test program's own path serves as one that exists.
             EXPECT_EQ(TextColour(d, IDC_TASK_BOX), RGB(192, 0, 0)) << "the source does not exist";
             char exe[MAX_PATH] = {};
             ::GetModuleFileNameA(nullptr, exe, MAX_PATH);
             test::Type(d, IDC_TASK_BOX, exe);
             EXPECT_EQ(TextColour(d, IDC_TASK_BOX), RGB(0, 0, 0));
             // The source is set back to the stored one, so only the operation, destination and
             // age test differ.
             test::Type(d, IDC_TASK_BOX, "C:\\old.log");
             // Position 0 is a copy, stored as operation 0.
             Choose(d, IDC_TASK_MODE, 0);
             test::Type(d, IDC_TASK_LINE_FILE, "D:\\keep\\");
             test::Toggle(d, IDC_TASK_IF_CHECK);
             EXPECT_TRUE(test::Enabled(d, IDC_TASK_IF_TEXT));
             test::Type(d, IDC_TASK_IF_TEXT, "14");
             // With the age check on, this choice ends up as fldOptions "12", and the typed age
             // goes to fldAgeCount.
             Choose(d, IDC_TASK_COUNT, 2);
         },
         {{fldFileFunction, "0|C:\\old.log||D:\\keep\\|"}, {fldOptions, "12"}, {fldAgeCount, "14"}}},
        {"the common frame and the force flag",
         Task("ExitWin", "Power Off System"),
         [](HWND d) {
             // The answer list stays disabled until asking is turned on.
             EXPECT_FALSE(test::Enabled(d, IDC_TASK_ASK_ANSWER));
             test::Toggle(d, IDC_TASK_ASK);
             EXPECT_TRUE(test::Enabled(d, IDC_TASK_ASK_ANSWER));
             Choose(d, IDC_TASK_ASK_ANSWER, 1);
             Choose(d, IDC_TASK_ASK_TIMEOUT, 3);
             Choose(d, IDC_TASK_LOG, 0);
             // The force flag is stored in fldSwitch, "0" becoming "1".
             test::Toggle(d, IDC_TASK_FORCE_CLOSE);
             // The name box is where PressEnter then acts as OK.
             test::Type(d, IDC_TASK_NAME, "Night");
         },
         {{fldAsk, "T"},
          {fldAskChoice, "1"},
          {fldAskTime, "3"},
          {fldLogFlags, "00000000"},
          {fldSwitch, "1"},
          {fldDescription, "Night"}}},
        // The box does not show a step list; passing through it keeps it.
        {"a step list passed through",
         steps,
         [](HWND d) {
             ::SetFocus(::GetDlgItem(d, IDC_TASK_BOX));
             ::SetFocus(::GetDlgItem(d, IDC_TASK_WINDOW));
             ::SetFocus(::GetDlgItem(d, IDC_TASK_BOX));
         },
         {}},
        // Reported, and the stored position kept.
        {"an ignore-errors position beyond its list",
         beyond,
         [](HWND d) { EXPECT_EQ(ComboText(d, IDC_TASK_LINE_LIST), "<none>"); },
         {},
         " Error #380 Invalid property value In Task Editor Load"},
    };
    for (const Case& c : cases) {
        // Each case opens its own main window on a freshly saved file and closes it at the end, so
        // no case sees another's edits.
        SCOPED_TRACE(c.name);
        core.gErrorMessage.clear();
        Open(c.event);
        Properties("Task Properties", [&](HWND d) {
            c.edit(d);
            // Enter in the name box must close the editor as OK, which the check below confirms.
            PressEnter(d, IDC_TASK_NAME);
        });
        EXPECT_FALSE(test::ThreadWindow("Task Properties")) << "Enter in the name box is OK";
        const std::string errorLine = ItemText(hwnd, IDC_ERROR_LINE);
        // The line must begin with the expected text; when none is expected, the next check wants
        // the line empty.
        EXPECT_EQ(errorLine.substr(0, c.errorLine.size()), c.errorLine);
        if (c.errorLine.empty()) { EXPECT_EQ(errorLine, ""); }
        ExpectOnlyChanged(c.changes);
        // Closed here so the next Open builds a new window; TearDown then finds no window left.
        CloseMainWindowForExit(hwnd);
    }
}

TEST_F(PropertyEditorTest, TaskEditorOkOnASendKeyTaskLeavesTheFileByteIdentical) {
    Open(Task("SendKey", ""));
    // The file as Open saved it, read as raw text.
    const std::string before = f.folder.Read("events.edf");
    Properties("Task Properties", [&](HWND d) { Click(d, IDOK); });
    // OK with no edits, followed by File Save, must leave the file byte for byte as it was.
    EXPECT_EQ(f.folder.Read("events.edf"), before);
}

TEST_F(PropertyEditorTest, TaskEditorBoxesOpenTheirPickersByDoubleClickAndEnter) {
    std::vector<std::string> opened;
    // Each hook records which picker was opened and writes what a user would have picked, so the
    // test sees both the routing and the stored result.
    hooks.pickWindow = [&](HWND, const WindowPickRequest& request) {
        opened.push_back(request.field == WindowPickField::TaskWindow ? "window picker on the task window"
                                                                      : "window picker on another field");
        // The picker writes into the editor's working copy, which the box then shows.
        core.WorkEvent[fldTaskWindow] = "Picked";
        return true;
    };
    hooks.editKeystrokes = [&](HWND) {
        opened.push_back("keystroke editor");
        core.WorkEvent[fldKeystrokes] = "{F5}";
    };
    hooks.showKeyReference = [&](HWND) { opened.push_back("key reference"); };
    hooks.fileDialog = [&](HWND, const OpenFileRequest& r, win::FileDialogKind) -> std::optional<OpenFileResult> {
        opened.push_back("file dialog " + r.title);
        // The folder part, "C:\src\", is remembered in FOPath for the next file dialog.
        return OpenFileResult{"C:\\src\\a.txt", "a.txt"};
    };
    hooks.browseFolder = [&](HWND, const std::string& title) {
        opened.push_back(title);
        // Spaces around the folder; the box stores it trimmed, "D:\dest\".
        return std::string(" D:\\dest\\ ");
    };
    hooks.browseComputer = [&](HWND, const std::string& title) {
        opened.push_back(title);
        return std::string("HOST");
    };
    // A send-key task whose stored mode is the remote shut-down, so switching to the exit kind
    // later brings up the computer box.
    Open(Task("SendKey", "Shut Down Remote"));
    std::vector<std::string> seen;
    std::vector<COLORREF> colours;
    std::vector<std::string> helpBar;
    Properties("Task Properties", [&](HWND d) {
        auto caption = [&](int id) { colours.push_back(win::CaptionColour(::GetDlgItem(d, id))); };
        ::SetFocus(::GetDlgItem(d, IDC_TASK_COUNT));
        // Focus on the delay list lights both its caption and its unit.
        caption(IDC_TASK_COUNT_CAPTION);
        caption(IDC_TASK_COUNT_UNIT);
        ::SetFocus(::GetDlgItem(d, IDC_TASK_WINDOW));
        // With the focus moved to the window box, the delay caption goes back to black (0) and the
        // window caption lights.
        caption(IDC_TASK_COUNT_CAPTION);
        caption(IDC_TASK_WINDOW_CAPTION);
        ::SendMessageA(::GetDlgItem(d, IDC_TASK_BOX_CAPTION), WM_MOUSEMOVE, 0, MAKELPARAM(2, 2));
        // After hovering the box's caption the help bar holds its help text; after hovering the
        // box itself it is empty.
        helpBar.push_back(ItemText(hwnd, IDC_HELP_BAR));
        ::SendMessageA(::GetDlgItem(d, IDC_TASK_BOX), WM_MOUSEMOVE, 0, MAKELPARAM(2, 2));
        helpBar.push_back(ItemText(hwnd, IDC_HELP_BAR));
        // Double-click on the window box opens the window picker for the task-window field.
        DoubleClick(d, IDC_TASK_WINDOW);
        seen.push_back(ItemText(d, IDC_TASK_WINDOW));
        // Enter in the keystroke box opens the keystroke editor instead of closing the dialog.
        PressEnter(d, IDC_TASK_BOX);
        seen.push_back(ItemText(d, IDC_TASK_BOX));
        // Double-click on the box's caption opens the key reference.
        DoubleClick(d, IDC_TASK_BOX_CAPTION);
        test::Toggle(d, IDC_TASK_KIND_FILE);
        Choose(d, IDC_TASK_MODE, 4);  // Move File
        // In the file layout, Enter in the source box opens the file dialog, and Enter in the
        // second box the folder browser.
        PressEnter(d, IDC_TASK_BOX);
        seen.push_back(ItemText(d, IDC_TASK_BOX));
        PressEnter(d, IDC_TASK_LINE_FILE);
        seen.push_back(ItemText(d, IDC_TASK_LINE_FILE));
        test::Toggle(d, IDC_TASK_KIND_EXIT);
        // In the exit layout, with the remote shut-down mode, the caption double-click opens the
        // computer browser.
        DoubleClick(d, IDC_TASK_BOX_CAPTION);
        seen.push_back(ItemText(d, IDC_TASK_BOX));
        PressEnter(d, IDC_TASK_BOX);  // no picker at a remote shut-down: Enter is OK
    });
    EXPECT_FALSE(test::ThreadWindow("Task Properties"));
    EXPECT_EQ(opened, (std::vector<std::string>{"window picker on the task window", "keystroke editor", "key reference",
                                                "file dialog Select File", "Select Destination Directory",
                                                "Select Computer to Shut Down"}));
    EXPECT_EQ(seen, (std::vector<std::string>{"Picked", "{F5}", "C:\\src\\a.txt", "D:\\dest\\", "HOST"}));
    // The folder of the picked file, kept for the next file dialog.
    EXPECT_EQ(core.settings.FOPath, "C:\\src\\");
    // In focus order: delay caption and unit lit, then the delay caption unlit (0) and the window
    // caption lit.
    EXPECT_EQ(colours, (std::vector<COLORREF>{win::kHighlightColour, win::kHighlightColour, 0, win::kHighlightColour}));
    EXPECT_EQ(helpBar, (std::vector<std::string>{"Double-click here for a keystroke formatting reference", ""}));
    // The kind last chosen was the exit kind, so fldTask ends as "ExitWin"; each picker's result
    // is stored and the remote value is filled out to five parts.
    ExpectOnlyChanged({{fldTask, "ExitWin"},
                       {fldTaskWindow, "Picked"},
                       {fldKeystrokes, "{F5}"},
                       {fldFileFunction, "4|C:\\src\\a.txt||D:\\dest\\|"},
                       {fldRemoteShutdown, "HOST|bye|1|0|0"}});
}

TEST_F(PropertyEditorTest, TaskEditorRefusesAnAgeCountThatIsNoNumberAndStaysOpen) {
    EventRecord e = Task("FileOPT", "");
    e[fldOptions] = "11";
    Open(e);
    bool stayed = false;
    std::string shown;
    Properties("Task Properties", [&](HWND d) {
        ::SetFocus(::GetDlgItem(d, IDC_TASK_IF_TEXT));
        test::Type(d, IDC_TASK_IF_TEXT, "ten");
        // Enter in the age box runs its check; "ten" is refused with one message and the box goes
        // back to its previous value.
        PressEnter(d, IDC_TASK_IF_TEXT);
        stayed = test::Visible(d, IDC_TASK_IF_TEXT);
        shown = ItemText(d, IDC_TASK_IF_TEXT);
        // OK after the refusal; only the message and the box are checked here.
        Click(d, IDOK);
    });
    EXPECT_TRUE(stayed);
    EXPECT_EQ(shown, "07");
    // The fixture's prompt records each message the editor asked.
    ASSERT_EQ(f.prompt.asked.size(), 1u);
    EXPECT_EQ(f.prompt.asked[0].text, "The age must be a whole number from 0 to 99999");
}

// "x|y.txt" as a new name would rename the file to "x" at the next load: the
// box refuses it, and the name typed next is the one stored.
TEST_F(PropertyEditorTest, TaskEditorRefusesABarInANewNameAndStaysOpen) {
    Open(Task("FileOPT", ""));
    bool stayed = false;
    std::string shown;
    Properties("Task Properties", [&](HWND d) {
        Choose(d, IDC_TASK_MODE, 1);  // Rename File
        ::SetFocus(::GetDlgItem(d, IDC_TASK_LINE_FILE));
        test::Type(d, IDC_TASK_LINE_FILE, "x|y.txt");
        Click(d, IDOK);
        pump.PumpPending();  // the focus comes back to the box
        stayed = test::Visible(d, IDC_TASK_LINE_FILE);
        shown = ItemText(d, IDC_TASK_LINE_FILE);
        test::Type(d, IDC_TASK_LINE_FILE, "x-y.txt");
        Click(d, IDOK);
    });
    EXPECT_TRUE(stayed);
    // The box goes back to the text it had on entry, empty after the switch to Rename.
    EXPECT_EQ(shown, "");
    ASSERT_EQ(f.prompt.asked.size(), 1u);
    EXPECT_EQ(f.prompt.asked[0].text, kPartSeparatorRefusal);
    // The name typed after the refusal is the one stored.
    ExpectOnlyChanged({{fldFileFunction, "1|C:\\old.log|x-y.txt||"}, {fldOptions, Task("", "")[fldOptions]}});
}

// The program's own message boxes, counted; each is answered by Enter on
// the keyboard once it is up.
class RealMessageBoxes : public win::MessageBoxPrompt {
public:
    // Every message text shown, in order.
    std::vector<std::string> shown;
    // Set while the real box is up; the script's last step waits for it to clear.
    bool open = false;  // a box is on the screen now
    PromptAnswer Ask(const PromptRequest& request) override {
        shown.push_back(request.text);
        // The timer callback cannot capture this, so the title and counters are static, shared by
        // every instance.
        title_ = request.title;
        open = true;
        // Enter once the box has the keyboard, not after a time. A box that
        // came up without the activation (a busy machine) is brought to the
        // front first, or the Enter would go elsewhere and the box stay up.
        // Should the keys never reach it, the box is closed after a while,
        // so the test fails where it would otherwise hang.
        looks_ = 0;
        pressedAt_ = 0;
        // A lambda without captures converts to the TIMERPROC the API wants.
        const UINT_PTR enter = ::SetTimer(nullptr, 0, 50, [](HWND, UINT, UINT_PTR, DWORD) {
            HWND box = test::ThreadWindow(title_);
            if (!box) return;
            // 400 looks at 50 ms each is twenty seconds before the box is closed with OK and the
            // test marked.
            if (++looks_ > 400) {
                closedByTheTest_ = true;
                ::PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
                return;
            }
            // A press is given five seconds to land before another.
            if (pressedAt_ && looks_ - pressedAt_ < 100) return;
            // Keys go to the active window, so a box not yet active is brought forward and tried
            // again on the next tick.
            if (::GetActiveWindow() != box) {
                ::SetForegroundWindow(box);
                return;
            }
            // Remembered so the next press waits the five seconds allowed above.
            pressedAt_ = looks_;
            test::PressKeys({VK_RETURN});
        });
        // The base class shows the real message box; its modal loop dispatches the timer above.
        const PromptAnswer answer = win::MessageBoxPrompt::Ask(request);
        ::KillTimer(nullptr, enter);
        open = false;
        return answer;
    }
    // A box the keys did not close.
    static bool ClosedByTheTest() { return closedByTheTest_; }

private:
    static inline std::string title_;
    static inline int looks_ = 0;
    static inline int pressedAt_ = 0;
    static inline bool closedByTheTest_ = false;
};

// Clicks the control with the mouse, as a user does.
void ClickWithMouse(HWND control) {
    RECT r{};
    ::GetWindowRect(control, &r);
    // Three events: a move, then a press and a release wherever the pointer now is.
    INPUT in[3] = {};
    for (INPUT& i : in) i.type = INPUT_MOUSE;
    // Absolute moves span 0 to 65535 across the primary screen: a centre at x 960 on a screen 1920
    // wide gives 960 × 65535 / 1920 = 32767.
    in[0].mi.dx = LONG((r.left + r.right) / 2 * 65535 / ::GetSystemMetrics(SM_CXSCREEN));
    in[0].mi.dy = LONG((r.top + r.bottom) / 2 * 65535 / ::GetSystemMetrics(SM_CYSCREEN));
    in[0].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    in[1].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    in[2].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    ::SendInput(3, in, sizeof(INPUT));
}

// A "|" typed into a box whose part never holds one, and the box left by
// Tab, by a click on OK or by Enter: one refusal on the program's own
// message box, the box back at the text it had as the user entered it (not
// what was typed before the "|"), the focus in it and the editor open.
TEST_F(PropertyEditorTest, BarInAPartBoxIsRefusedOnceAndTheBoxGoesBackToItsTextAtEntry) {
    struct Case {
        const char* what;
        std::function<void(HWND)> leave;
    };
    const Case cases[] = {
        {"Tab", [](HWND) { test::PressKeys({VK_TAB}); }},
        {"a click on OK", [](HWND d) { ClickWithMouse(::GetDlgItem(d, IDOK)); }},
        {"Enter", [](HWND) { test::PressKeys({VK_RETURN}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Closes the window of the previous case; Open builds a new one.
        if (hwnd) CloseMainWindowForExit(hwnd);
        EventRecord e = Task("FileOPT", "");
        // A rename with "keep.txt" as the new name, the text the box holds on entry.
        e[fldFileFunction] = "1|C:\\old.log|keep.txt||";  // Rename
        Open(e);
        RealMessageBoxes boxes;
        boxes.owner = hwnd;
        // The editor's messages go to real boxes here, answered by real keys; the fixture's
        // recording prompt is put back at the end of each case.
        core.svc.prompt = &boxes;
        std::string shown;
        bool focusBack = false, open = false;
        // Drives the editor by real keys; unlike Properties it saves nothing, so File Save is sent
        // after it.
        PropertiesByKeys("Task Properties",
                         {{0,
                           [&](HWND d) {
                               ::SetForegroundWindow(d);
                               win::FocusControl(d, ::GetDlgItem(d, IDC_TASK_LINE_FILE));
                               // Keys without Shift type lowercase, so the box ends with "ab".
                               for (WORD key : {WORD('A'), WORD('B')}) test::PressKeys({key});
                           }},
                          {0,
                           [&](HWND d) {
                               ::PostMessageA(::GetDlgItem(d, IDC_TASK_LINE_FILE), WM_CHAR, '|', 1);
                               // The bar was posted as a character after "ab"; C follows, and the
                               // case's key or click leaves the box.
                               test::PressKeys({'C'});
                               c.leave(d);
                           },
                           [&](HWND d) { return ItemText(d, IDC_TASK_LINE_FILE).ends_with("ab"); }},
                          // The refusal came and went; a leave that closed the
                          // editor ends the script before this step.
                          {0,
                           [&](HWND d) {
                               open = true;
                               shown = ItemText(d, IDC_TASK_LINE_FILE);
                               focusBack = ::GetFocus() == ::GetDlgItem(d, IDC_TASK_LINE_FILE);
                               // The retyped name, lowercase "new", then Enter as OK.
                               for (WORD key : {WORD('N'), WORD('E'), WORD('W')}) test::PressKeys({key});
                               test::PressKeys({VK_RETURN});
                           },
                           [&](HWND) { return !boxes.shown.empty() && !boxes.open; }}});
        ::SendMessageA(hwnd, WM_COMMAND, MAKEWPARAM(IDM_FILE_SAVE, 0), 0);
        EXPECT_TRUE(open);
        EXPECT_FALSE(RealMessageBoxes::ClosedByTheTest()) << "Enter did not close the refusal";
        EXPECT_EQ(boxes.shown, std::vector<std::string>{std::string(kPartSeparatorRefusal)});
        // The box went back to its text on entry, not to "ab", the text before the bar.
        EXPECT_EQ(shown, "keep.txt");
        EXPECT_TRUE(focusBack);
        EXPECT_EQ(ReadBack()[1][fldFileFunction], "1|C:\\old.log|new||") << "the retyped name, once OK took it";
        core.svc.prompt = &f.prompt;
    }
}

// ---- Backup editor ----------------------------------------------------------------

// source\: a.txt (3000 bytes), b.dat, c.TMP, d.tmp, sub\e.txt; target\ beside it.
class BackupEditorTest : public PropertyEditorTest {
protected:
    std::string source, target;
    void SetUp() override {
        PropertyEditorTest::SetUp();
        char system[MAX_PATH] = {};
        ::GetSystemDirectoryA(system, MAX_PATH);
        core.system.gShell32Path = std::string(system) + "\\shell32.dll";
        source = f.folder.dir() + "source";
        target = f.folder.dir() + "target";
        ::CreateDirectoryA(source.c_str(), nullptr);
        ::CreateDirectoryA((source + "\\sub").c_str(), nullptr);
        ::CreateDirectoryA(target.c_str(), nullptr);
        // a.txt is the only file of more than one byte.
        f.folder.Write("source/a.txt", std::string(3000, 'a'));
        // c.TMP and d.tmp both match the event's "*.tmp" mask despite their letter case, and
        // sub\e.txt is only listed with recursion.
        for (const char* name : {"source/b.dat", "source/c.TMP", "source/d.tmp", "source/sub/e.txt"})
            f.folder.Write(name, "x");
        // One stamp for every file, so the listing looks the same at every run.
        SYSTEMTIME noon{2026, 12, 2, 15, 12, 0, 0, 0};
        FILETIME stamp{};
        ::SystemTimeToFileTime(&noon, &stamp);
        for (const char* name : {"a.txt", "b.dat", "c.TMP", "d.tmp", "sub\\e.txt"}) {
            // FILE_WRITE_ATTRIBUTES is enough for SetFileTime; only the last-write time is set.
            HANDLE file = ::CreateFileA((source + "\\" + name).c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            ::SetFileTime(file, nullptr, nullptr, &stamp);
            ::CloseHandle(file);
        }
    }
    test::ShotMask freeSpace{{IDC_BACKUP_FREE_SPACE}};
    EventRecord Backup() const {
        EventRecord e = NewEventRecord();
        e[fldType] = "Backup";
        e[fldDescription] = "Nightly";
        // The source folder, without a trailing backslash.
        e[fldProgramDir] = source;
        // The target without a trailing backslash; the test that browses for it expects one added.
        e[fldWorkDir] = target;
        e[fldWaveOn] = "F";
        e[fldOptions] = "01";
        // Masks end with a bar; this one leaves a.txt and b.dat in the top folder.
        e[fldExcludeList] = "*.tmp|";
        e[fldAskChoice] = "0";
        e[fldAskTime] = "0";
        e[fldLogFlags] = "10000000";
        e[fldSpare] = "kept";
        return e;
    }
};

TEST_F(BackupEditorTest, ShowsTheBackupAndItsPreviewAndOkStoresOnlyWhatChanged) {
    hooks.browseFolder = [&](HWND, const std::string&) { return target; };
    // Showing sizes is a program setting, not an event field, and starts off here.
    core.settings.ShowFileSize = 0;
    Open(Backup());
    struct Seen {
        std::string name, source, listed, freeSpace, replace, log, relisted, sizes;
        bool min = false, sizeShown = true;
    } seen;
    Properties("Backup Properties", [&](HWND d) {
        seen.name = ItemText(d, IDC_BACKUP_NAME);
        seen.source = ItemText(d, IDC_BACKUP_SOURCE);
        seen.listed = ItemText(d, IDC_BACKUP_LISTING_STATUS);
        seen.freeSpace = ItemText(d, IDC_BACKUP_FREE_SPACE);
        seen.replace = ComboText(d, IDC_BACKUP_REPLACE);
        seen.log = ComboText(d, IDC_BACKUP_LOG);
        seen.min = test::Checked(d, IDC_BACKUP_COMPRESSION_MIN);
        seen.sizeShown = test::Checked(d, IDC_BACKUP_SHOW_SIZE);
        Choose(d, IDC_BACKUP_REPLACE, 2);
        test::Toggle(d, IDC_BACKUP_COMPRESSION_MAX);
        // Toggling recursion is stored in fldWaveOn, "F" becoming "T", and relists with sub\e.txt
        // included.
        test::Toggle(d, IDC_BACKUP_RECURSE);
        seen.relisted = ItemText(d, IDC_BACKUP_LISTING_STATUS);
        test::Toggle(d, IDC_BACKUP_SHOW_SIZE);
        seen.sizes = ItemText(d, IDC_BACKUP_SIZE_COUNT);
        Click(d, IDC_BACKUP_TARGET_BROWSE);  // the destination picked again, as the browser gives it
        Click(d, IDOK);
    });
    EXPECT_EQ(seen.name, "Nightly");
    EXPECT_EQ(seen.source, source);
    // Five files, less the two .tmp ones, less sub\e.txt without recursion.
    EXPECT_EQ(seen.listed, "2 files selected");
    // The free-space text depends on the machine, so only its wording is checked.
    EXPECT_NE(seen.freeSpace.find("GB total, "), std::string::npos) << seen.freeSpace;
    EXPECT_EQ(seen.replace, "Never");
    EXPECT_EQ(seen.log, "Error");
    EXPECT_TRUE(seen.min);
    EXPECT_FALSE(seen.sizeShown);
    EXPECT_EQ(seen.relisted, "3 files in 1 directories selected");
    EXPECT_EQ(seen.sizes, "Total: 2KB");
    // Showing sizes is saved to the settings at once, not through the event.
    EXPECT_EQ(core.settings.ShowFileSize, 1);
    // The browsed target comes back with a backslash added.
    ExpectOnlyChanged({{fldOptions, "22"}, {fldWaveOn, "T"}, {fldWorkDir, target + "\\"}});
}

TEST_F(BackupEditorTest, CancelLeavesTheFileAsItWasAndEscDoesNotClose) {
    Open(Backup());
    bool openAfterEsc = false;
    Properties("Backup Properties", [&](HWND d) {
        test::Type(d, IDC_BACKUP_NAME, "Weekly");
        test::Toggle(d, IDC_BACKUP_RECURSE);
        test::Toggle(d, IDC_BACKUP_SHOW_SIZE);
        ::SendMessageA(d, WM_COMMAND, IDCANCEL, 0);  // what Esc sends
        openAfterEsc = ::IsWindow(d) && ::IsWindowVisible(d);
        // The backup editor's own Cancel button has its own id, apart from IDCANCEL.
        Click(d, IDC_BACKUP_CANCEL);
    });
    EXPECT_TRUE(openAfterEsc);
    // The size toggle was dropped with Cancel.
    EXPECT_EQ(core.settings.ShowFileSize, 0);
    ExpectOnlyChanged({});
}

TEST_F(BackupEditorTest, ExcludedFilesEditsTheMasksAndTheListingFollows) {
    Open(Backup());
    std::string listed;
    Properties("Backup Properties", [&](HWND d) {
        // Made before the click, since the click does not return until the Excluded Files dialog
        // has closed.
        test::ModalScript masks("Excluded Files",
                                {{0, [](HWND x) { test::Type(x, IDC_EXCLUDED_MASK, "abc"); }},
                                 {0, [](HWND x) { Click(x, IDC_EXCLUDED_ADD); }},
                                 {0, [](HWND x) { test::Type(x, IDC_EXCLUDED_MASK, "*.dat"); }},
                                 {0, [](HWND x) { Click(x, IDC_EXCLUDED_ADD); }},
                                 {0, [](HWND x) { test::Type(x, IDC_EXCLUDED_MASK, "*.dat"); }},
                                 {0, [](HWND x) { Click(x, IDC_EXCLUDED_ADD); }},
                                 {0,
                                  [](HWND x) {
                                      ::SendDlgItemMessageA(x, IDC_EXCLUDED_MASKS, LB_SETCURSEL, 0, 0);
                                      // Row 0 is the event's own "*.tmp", so only "*.dat" remains.
                                      Click(x, IDC_EXCLUDED_DELETE);
                                  }},
                                 {0, [](HWND x) { Click(x, IDC_EXCLUDED_CLOSE); }}});
        Click(d, IDC_BACKUP_EXCLUDE);
        EXPECT_TRUE(masks.finished());
        listed = ItemText(d, IDC_BACKUP_LISTING_STATUS);
        Click(d, IDOK);
    });
    // One message for "abc", one for the second "*.dat".
    ASSERT_EQ(f.prompt.asked.size(), 2u);
    EXPECT_EQ(f.prompt.asked[0].text,
              "Please enter a file spec to exclude.  This\rmay be any valid file name or wildcard expression\r"
              "(*.exe, ms*.dll, etc.)");
    EXPECT_EQ(f.prompt.asked[1].text, "*.dat is already in the list.");
    // With "*.tmp" removed and "*.dat" added, a.txt, c.TMP and d.tmp are listed.
    EXPECT_EQ(listed, "3 files selected");
    ExpectOnlyChanged({{fldExcludeList, "*.dat|"}});
}

TEST_F(BackupEditorTest, OkOrClosingDuringAListingOnlyAbortsItAndAListingAskedForMeanwhileFollowsIt) {
    Open(Backup());
    std::string aborted, followed;
    bool openAfterAbort = false;
    Properties("Backup Properties", [&](HWND d) {
        // Waiting in the queue when the listing pumps its first messages.
        ::PostMessageA(d, WM_CLOSE, 0, 0);
        ::PostMessageA(d, WM_COMMAND, IDOK, 0);
        // The toggle starts a listing that pumps messages; the close and OK waiting in the queue
        // abort it without closing the editor.
        test::Toggle(d, IDC_BACKUP_RECURSE);
        aborted = ItemText(d, IDC_BACKUP_LISTING_STATUS);
        openAfterAbort = ::IsWindow(d) && ::IsWindowVisible(d);
        // A click of Recurse during the listing starts no listing inside it.
        ::PostMessageA(d, WM_COMMAND, MAKEWPARAM(IDC_BACKUP_RECURSE, BN_CLICKED),
                       LPARAM(::GetDlgItem(d, IDC_BACKUP_RECURSE)));
        // Toggled back, a listing starts; the posted Recurse click arrives during it and starts
        // none inside, and the listing after it gives the non-recursive count.
        test::Toggle(d, IDC_BACKUP_RECURSE);
        followed = ItemText(d, IDC_BACKUP_LISTING_STATUS);
        Click(d, IDC_BACKUP_CANCEL);
    });
    EXPECT_TRUE(openAfterAbort);
    // The abort came after one file and before any subfolder.
    EXPECT_EQ(aborted, "1 files in 0 directories (listing aborted)");
    EXPECT_EQ(followed, "2 files selected");
    ExpectOnlyChanged({});
}

// ---- Multi-event editor ---------------------------------------------------------

const std::string kSep(1, '\xA4');

std::string Steps(std::initializer_list<const char*> steps) {
    // A multi list starts with "<ML>" and each step ends with kSep: Steps({"0", "D05S"}) is
    // "<ML>0", kSep, "D05S", kSep.
    std::string out = "<ML>";
    for (const char* step : steps) out += step + kSep;
    return out;
}

EventRecord Multi(std::string steps) {
    EventRecord e = NewEventRecord();
    e[fldType] = "Multi";
    e[fldDescription] = "Morning";
    e[fldKeystrokes] = std::move(steps);
    e[fldAskChoice] = "0";
    e[fldAskTime] = "0";
    // Shown as the run-if kind "Phys Memory".
    e[fldStyle] = "3";
    // The run-if amount, shown as "64".
    e[fldKeyDelay] = "64";
    e[fldWaveOn] = "T";
    e[fldTask] = "SendKey";
    e[fldTaskMode] = "0";
    e[fldSpare] = "kept";
    return e;
}

// Event 2 a backup, event 3 another multi.
std::vector<EventRecord> MultiNeighbours() {
    // Event 2, which the chooser may add.
    EventRecord backup = NewEventRecord();
    backup[fldType] = "Backup";
    backup[fldDescription] = "Backup job";
    // Event 3, a multi list, which the chooser refuses.
    EventRecord other = NewEventRecord();
    other[fldType] = "Multi";
    other[fldDescription] = "Other list";
    return {backup, other};
}

std::vector<std::string> ListRows(HWND dialog, int id) {
    std::vector<std::string> rows;
    HWND list = ::GetDlgItem(dialog, id);
    const LRESULT count = ::SendMessageA(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        char text[256] = {};
        ::SendMessageA(list, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
        rows.push_back(text);
    }
    return rows;
}

// A click on a list row: selected, and the dialog hears LBN_SELCHANGE.
void ClickRow(HWND dialog, int id, int row) {
    // The same pairing as SelectRow: LB_SETCURSEL alone tells the dialog nothing.
    HWND list = ::GetDlgItem(dialog, id);
    ::SendMessageA(list, LB_SETCURSEL, WPARAM(row), 0);
    ::SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
}

TEST_F(PropertyEditorTest, MultiEditorAddsMovesAndDelaysStepsAndOkStoresOnlyTheList) {
    Open(Multi(Steps({"0", "D05S"})), MultiNeighbours());
    struct Seen {
        std::vector<std::string> loaded, afterAdd, final;
        std::string runIfKind, amount, description;
        bool upEnabled = true, addedWithoutChoice = true, chooserEmptyAtStart = false, badIdeaKeptOpen = false;
        std::vector<std::string> chooserRows;
        RECT chooser{}, editor{};
    } seen;
    Properties("Multi-List Properties", [&](HWND d) {
        // Steps show as event descriptions or delays: "0" is Neighbour, "D05S" is "Delay 05
        // seconds".
        seen.loaded = ListRows(d, IDC_MULTI_STEPS);
        seen.runIfKind = ComboText(d, IDC_MULTI_RUN_IF_KIND);
        seen.amount = ItemText(d, IDC_MULTI_RUN_IF_VALUE);
        // As loaded, Up is disabled.
        seen.upEnabled = test::Enabled(d, IDC_MULTI_STEP_UP);
        ClickRow(d, IDC_MULTI_STEPS, 0);
        {
            // Set up before Add, which does not return until the chooser closes.
            OnceOpen chooser("Add to Event List", [&](HWND e) {
                ::GetWindowRect(e, &seen.chooser);
                ::GetWindowRect(d, &seen.editor);
                seen.chooserRows = ListRows(e, IDC_CHOOSER_EVENTS);
                seen.chooserEmptyAtStart =
                    ::SendMessageA(::GetDlgItem(e, IDC_CHOOSER_EVENTS), LB_GETCURSEL, 0, 0) == LB_ERR;
                // OK with no row chosen leaves the chooser open.
                Click(e, IDOK);  // no choice yet: nothing to add
                seen.addedWithoutChoice = test::ThreadWindow("Add to Event List") == nullptr;
                // Row 3 is the other multi list, refused with a "Bad Idea" message.
                ClickRow(e, IDC_CHOOSER_EVENTS, 3);
                Click(e, IDOK);  // a multi: refused
                seen.badIdeaKeptOpen = test::ThreadWindow("Add to Event List") != nullptr;
                // Row 2, the backup, goes in after the selected row 0.
                ClickRow(e, IDC_CHOOSER_EVENTS, 2);
                Click(e, IDOK);
            });
            Click(d, IDC_MULTI_STEP_ADD);
            ASSERT_TRUE(chooser.ran());
        }
        seen.afterAdd = ListRows(d, IDC_MULTI_STEPS);
        // The description box shows "Backup" for the added step.
        seen.description = ItemText(d, IDC_MULTI_DESCRIPTION);
        // Up moves the selected new step to the top and keeps it selected.
        Click(d, IDC_MULTI_STEP_UP);  // the backup moves to the top
        {
            OnceOpen chooser("Add to Event List", [&](HWND e) {
                test::Type(e, IDC_CHOOSER_DELAY, "5");
                Choose(e, IDC_CHOOSER_DELAY_UNIT, 1);  // Minutes
                Click(e, IDOK);
            });
            // The delay goes in after the backup, now selected at the top.
            Click(d, IDC_MULTI_STEP_DELAY);
            ASSERT_TRUE(chooser.ran());
        }
        seen.final = ListRows(d, IDC_MULTI_STEPS);
        Click(d, IDOK);
    });
    EXPECT_EQ(seen.loaded, (std::vector<std::string>{"Neighbour", "Delay 05 seconds"}));
    EXPECT_EQ(seen.runIfKind, "Phys Memory");
    EXPECT_EQ(seen.amount, "64");
    EXPECT_FALSE(seen.upEnabled);
    EXPECT_EQ(seen.chooserRows, (std::vector<std::string>{"Neighbour", "Morning", "Backup job", "Other list"}));
    // The chooser's left edge meets the editor's right edge, and their vertical spans overlap.
    EXPECT_EQ(seen.chooser.left, seen.editor.right) << "the chooser opens beside the editor, on its right";
    EXPECT_GT(seen.chooser.bottom, seen.editor.top);
    EXPECT_LT(seen.chooser.top, seen.editor.bottom);
    EXPECT_TRUE(seen.chooserEmptyAtStart);
    EXPECT_FALSE(seen.addedWithoutChoice);
    EXPECT_TRUE(seen.badIdeaKeptOpen);
    ASSERT_EQ(f.prompt.asked.size(), 1u);
    EXPECT_EQ(f.prompt.asked[0].title, "Bad Idea");
    EXPECT_EQ(f.prompt.asked[0].buttons, PromptButtons::Ok);
    EXPECT_EQ(f.prompt.asked[0].icon, PromptIcon::Critical);
    EXPECT_EQ(seen.afterAdd, (std::vector<std::string>{"Neighbour", "Backup job", "Delay 05 seconds"}));
    EXPECT_EQ(seen.description, "Backup");
    EXPECT_EQ(seen.final,
              (std::vector<std::string>{"Backup job", "Delay 05 minutes", "Neighbour", "Delay 05 seconds"}));
    // Stored as event numbers and delay codes: "2" for the backup, "D05M" for five minutes.
    ExpectOnlyChanged({{fldKeystrokes, Steps({"2", "D05M", "0", "D05S"})}});
}

TEST_F(PropertyEditorTest, MultiEditorCancelLeavesTheFileAsItWas) {
    Open(Multi(Steps({"0", "D05S"})), MultiNeighbours());
    std::vector<bool> enabled;
    Properties("Multi-List Properties", [&](HWND d) {
        // A condition's row is enabled only while its box is checked.
        enabled.push_back(test::Enabled(d, IDC_MULTI_RUN_IF_VALUE));
        enabled.push_back(test::Enabled(d, IDC_MULTI_CANCEL_IF_KIND));
        test::Toggle(d, IDC_MULTI_CANCEL_IF);
        enabled.push_back(test::Enabled(d, IDC_MULTI_CANCEL_IF_KIND));
        test::Toggle(d, IDC_MULTI_RUN_IF);
        enabled.push_back(test::Enabled(d, IDC_MULTI_RUN_IF_VALUE));
        test::Type(d, IDC_MULTI_NAME, "Evening");
        ClickRow(d, IDC_MULTI_STEPS, 1);
        Click(d, IDC_MULTI_STEP_REMOVE);
        Choose(d, IDC_MULTI_CANCEL_IF_KIND, 11);
        test::Toggle(d, IDC_MULTI_NO_TIMER_WAIT);
        Click(d, IDCANCEL);
    });
    // Run-if value enabled and cancel-if kind disabled at first, and the reverse after the two
    // toggles.
    EXPECT_EQ(enabled, (std::vector<bool>{true, false, true, false}));
    ExpectOnlyChanged({});
}

TEST_F(PropertyEditorTest, MultiEditorKeepsAStepNamingAMissingEventAsItWas) {
    // Event 17 does not exist and "x" is no step; both are shown but kept as they are.
    Open(Multi(Steps({"17", "x", "0"})), MultiNeighbours());
    std::vector<std::string> rows;
    Properties("Multi-List Properties", [&](HWND d) {
        rows = ListRows(d, IDC_MULTI_STEPS);
        ClickRow(d, IDC_MULTI_STEPS, 2);
        // The selected third row moves above "x".
        Click(d, IDC_MULTI_STEP_UP);
        // An amount emptied and not yet left: OK runs its check first.
        ::SetFocus(::GetDlgItem(d, IDC_MULTI_RUN_IF_VALUE));
        test::Type(d, IDC_MULTI_RUN_IF_VALUE, "");
        Click(d, IDOK);
    });
    EXPECT_EQ(rows, (std::vector<std::string>{"(missing event 17)", "(unreadable step \"x\")", "Neighbour"}));
    // The reordered list is stored, and the emptied amount is stored as "1".
    ExpectOnlyChanged({{fldKeystrokes, Steps({"17", "0", "x"})}, {fldKeyDelay, "1"}});
}

TEST_F(PropertyEditorTest, MultiEditorLaysOutEachConditionKind) {
    struct Case {
        // Kind positions for run-if and cancel-if, and the captions, visible controls and
        // comparison text each pair must show.
        int runIf, cancelIf;
        const char* runCaption;
        const char* cancelCaption;
        bool runComparison, runScroll, runSearch;
        bool cancelValue, cancelComparison;
        const char* cancelComparisonText;
    } cases[] = {
        {0, 0, "Window Title", "", false, false, false, false, false, "<none>"},
        {2, 11, "File", "App Exit Status", false, false, true, true, true, "Equal to"},
        {3, 6, "Phys Memory (MB)", "Disk Free (Meg)", true, true, false, true, true, "At Least"},
        {8, 3, "Server to check", "File", false, false, false, true, false, "<none>"},
    };
    EventRecord e = Multi(Steps({"0", "D05S", "2", "D10M", "3", "17"}));
    // fldTask "ExitWin" enables the cancel-if row.
    e[fldTask] = "ExitWin";
    Open(e, MultiNeighbours());
    std::vector<std::string> problems;
    Properties("Multi-List Properties", [&](HWND d) {
        for (const Case& c : cases) {
            Choose(d, IDC_MULTI_RUN_IF_KIND, c.runIf);
            Choose(d, IDC_MULTI_CANCEL_IF_KIND, c.cancelIf);
            const std::string at = std::to_string(c.runIf) + "/" + std::to_string(c.cancelIf) + ": ";
            // Mismatches are collected rather than asserted, so one run reports every case.
            auto expect = [&](bool ok, const char* what) {
                if (!ok) problems.push_back(at + what);
            };
            expect(ItemText(d, IDC_MULTI_RUN_IF_CAPTION) == c.runCaption, "run-if caption");
            expect(test::Visible(d, IDC_MULTI_RUN_IF_COMPARISON) == c.runComparison, "run-if comparison");
            expect(test::Visible(d, IDC_MULTI_RUN_IF_SCROLL) == c.runScroll, "run-if scroll bar");
            expect(test::Visible(d, IDC_MULTI_RUN_IF_TEXT) == c.runSearch, "run-if search text");
            expect(test::Visible(d, IDC_MULTI_CANCEL_IF_CAPTION) == (c.cancelCaption[0] != 0), "cancel-if caption shown");
            expect(ItemText(d, IDC_MULTI_CANCEL_IF_CAPTION) == c.cancelCaption, "cancel-if caption");
            expect(test::Visible(d, IDC_MULTI_CANCEL_IF_VALUE) == c.cancelValue, "cancel-if value box");
            expect(test::Visible(d, IDC_MULTI_CANCEL_IF_COMPARISON) == c.cancelComparison, "cancel-if comparison");
            if (c.cancelComparison)
                expect(ComboText(d, IDC_MULTI_CANCEL_IF_COMPARISON) == c.cancelComparisonText, "cancel-if comparison text");
            test::PauseForScreenshot();
        }
        Click(d, IDCANCEL);
    });
    EXPECT_TRUE(problems.empty()) << ::testing::PrintToString(problems);
}

TEST_F(PropertyEditorTest, MultiEditorPickersAndScrollBarWriteTheirFields) {
    EventRecord e = Multi(Steps({"0"}));
    e[fldStyle] = "1";  // File Exists
    e[fldReloadFile] = "old.txt";
    e[fldReloadDir] = "C:\\old\\";
    e[fldTaskMode] = "1";  // Window Exists
    e[fldTaskWindow] = "Calc";
    std::string fileTitle, fileName;
    std::optional<WindowPickField> pickField;
    std::string pickTitle;
    // Records the title and starting name the editor passes and returns a file in another folder.
    hooks.fileDialog = [&](HWND, const OpenFileRequest& r, win::FileDialogKind) {
        fileTitle = r.title;
        fileName = r.initialName;
        return std::optional<OpenFileResult>(OpenFileResult{"C:\\flags\\ready.txt", "ready.txt"});
    };
    hooks.pickWindow = [&](HWND, const WindowPickRequest& request) {
        pickField = request.field;
        pickTitle = request.title;
        core.WorkEvent[fldTaskWindow] = "Untitled - Notepad";
        return true;
    };
    Open(e, MultiNeighbours());
    std::string fileBox, windowBox, amount;
    Properties("Multi-List Properties", [&](HWND d) {
        ::SendMessageA(::GetDlgItem(d, IDC_MULTI_RUN_IF_VALUE), WM_LBUTTONDBLCLK, MK_LBUTTON, 0);
        ::SendMessageA(::GetDlgItem(d, IDC_MULTI_CANCEL_IF_VALUE), WM_LBUTTONDBLCLK, MK_LBUTTON, 0);
        // The run-if box shows the file name only; its folder goes to fldReloadDir.
        fileBox = ItemText(d, IDC_MULTI_RUN_IF_VALUE);
        windowBox = ItemText(d, IDC_MULTI_CANCEL_IF_VALUE);
        Choose(d, IDC_MULTI_RUN_IF_KIND, 5);  // Disk Space: steps of 10 and 100
        HWND bar = ::GetDlgItem(d, IDC_MULTI_RUN_IF_SCROLL);
        ::SendMessageA(d, WM_VSCROLL, MAKEWPARAM(SB_PAGEUP, 0), reinterpret_cast<LPARAM>(bar));
        ::SendMessageA(d, WM_VSCROLL, MAKEWPARAM(SB_LINEDOWN, 0), reinterpret_cast<LPARAM>(bar));
        // Page up added 100 and line down took 10: 64 + 100 - 10 = 154.
        amount = ItemText(d, IDC_MULTI_RUN_IF_VALUE);
        Click(d, IDOK);
    });
    EXPECT_EQ(fileTitle, "Select File");
    EXPECT_EQ(fileName, "old.txt");
    EXPECT_EQ(fileBox, "ready.txt");
    // The cancel-if window picker writes the task-window field and starts from the stored title.
    EXPECT_EQ(pickField, WindowPickField::TaskWindow);
    EXPECT_EQ(pickTitle, "Calc");
    EXPECT_EQ(windowBox, "Untitled - Notepad");
    EXPECT_EQ(amount, "154");
    ExpectOnlyChanged({{fldReloadFile, "ready.txt"},
                       {fldReloadDir, "C:\\flags\\"},
                       {fldTaskWindow, "Untitled - Notepad"},
                       {fldStyle, "5"},
                       {fldKeyDelay, "154"}});
}

// The table reloaded while the chooser is open: the row clicked may now be
// another event, so Add asks for a new choice.
TEST_F(PropertyEditorTest, MultiEditorChooserAsksAgainWhenTheTableChangedUnderIt) {
    Open(Multi(Steps({"0"})), MultiNeighbours());
    bool stayedOpen = false;
    std::vector<std::string> rowsAfter, steps;
    Properties("Multi-List Properties", [&](HWND d) {
        OnceOpen chooser("Add to Event List", [&](HWND e) {
            ClickRow(e, IDC_CHOOSER_EVENTS, 2);
            // The table under the open chooser changes, as a reload would.
            core.EventTable.Edit(2)[fldDescription] = "Reloaded";
            // Add refuses the earlier choice, refills the rows and stays open.
            Click(e, IDOK);
            stayedOpen = test::ThreadWindow("Add to Event List") != nullptr;
            rowsAfter = ListRows(e, IDC_CHOOSER_EVENTS);
            Click(e, IDOK);  // no choice after the refill
            Click(e, IDCANCEL);
        });
        Click(d, IDC_MULTI_STEP_ADD);
        steps = ListRows(d, IDC_MULTI_STEPS);
        Click(d, IDCANCEL);
    });
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(rowsAfter, (std::vector<std::string>{"Neighbour", "Morning", "Reloaded", "Other list"}));
    // Cancelling the chooser adds nothing.
    EXPECT_EQ(steps, (std::vector<std::string>{"Neighbour"}));
}

TEST_F(BackupEditorTest, OkStoresASourceTypedIntoTheBoxThatStillHasTheFocus) {
    Open(Backup());
    std::string listedWhileTyping;
    Properties("Backup Properties", [&](HWND d) {
        HWND box = ::GetDlgItem(d, IDC_BACKUP_SOURCE);
        ::SetFocus(box);
        // Typed at the end of the source box, which keeps the focus until OK.
        const int end = ::GetWindowTextLengthA(box);
        ::SendMessageA(box, EM_SETSEL, WPARAM(end), LPARAM(end));
        ::SendMessageA(box, WM_CHAR, WPARAM('2'), 0);
        // Typing alone does not relist.
        listedWhileTyping = ItemText(d, IDC_BACKUP_LISTING_STATUS);
        Click(d, IDOK);
    });
    EXPECT_EQ(listedWhileTyping, "2 files selected") << "typing lists nothing yet";
    // OK takes the box's text though the box never lost the focus.
    ExpectOnlyChanged({{fldProgramDir, source + "2"}});
}

TEST_F(PropertyEditorTest, MultiEditorHighlightsTheCaptionOfTheFocusedBox) {
    EventRecord e = Multi(Steps({"0"}));
    e[fldTask] = "ExitWin";  // the cancel-if row enabled
    e[fldTaskMode] = "3";    // File Contains: a value box and a search box
    Open(e, MultiNeighbours());
    std::vector<std::string> wrong;
    Properties("Multi-List Properties", [&](HWND d) {
        struct Step {
            // The control given the focus and the caption that must then be lit.
            int focus;
            int lit;
        } steps[] = {{IDC_MULTI_RUN_IF_VALUE, IDC_MULTI_RUN_IF_CAPTION},
                     {IDC_MULTI_CANCEL_IF_TEXT, IDC_MULTI_CANCEL_IF_TEXT_CAPTION},
                     {IDC_MULTI_NAME, IDC_MULTI_NAME_CAPTION},
                     {IDC_MULTI_LOG, IDC_MULTI_LOG_CAPTION}};
        const int captions[] = {IDC_MULTI_RUN_IF_CAPTION, IDC_MULTI_CANCEL_IF_TEXT_CAPTION, IDC_MULTI_NAME_CAPTION, IDC_MULTI_LOG_CAPTION};
        for (const Step& step : steps) {
            ::SetFocus(::GetDlgItem(d, step.focus));
            for (int caption : captions) {
                const bool lit = win::CaptionColour(::GetDlgItem(d, caption)) == win::kHighlightColour;
                // Only the caption of the focused box may be lit; every other one checked must be
                // unlit.
                if (lit != (caption == step.lit))
                    wrong.push_back("focus " + std::to_string(step.focus) + ": caption " + std::to_string(caption));
            }
        }
        Click(d, IDCANCEL);
    });
    EXPECT_TRUE(wrong.empty()) << ::testing::PrintToString(wrong);
}

// Alt+D on the first of two steps moves it to the end, where Dn no longer
// applies: the keys go on to Up, and from there Alt+U hands them back to Dn.
// Tab and Esc still work afterwards.
TEST_F(PropertyEditorTest, MultiEditorKeepsTheFocusWhenAMoveButtonGreysOut) {
    Open(Multi(Steps({"0", "D05S"})), MultiNeighbours());
    std::vector<std::string> focus;
    std::vector<std::string> rows;
    bool stillOpen = false;
    // Names the focused control as far as the checks need it.
    auto name = [](HWND d) -> std::string {
        HWND f = ::GetFocus();
        if (f == ::GetDlgItem(d, IDC_MULTI_STEP_UP)) return "Up";
        if (f == ::GetDlgItem(d, IDC_MULTI_STEP_DOWN)) return "Dn";
        if (f == ::GetDlgItem(d, IDC_MULTI_STEPS)) return "list";
        // Focus outside the dialog, or none at all.
        if (!f || (f != d && !::IsChild(d, f))) return "nothing";
        return ::IsWindowEnabled(f) ? "another control" : "a disabled control";
    };
    const bool opened = PropertiesByKeys(
        "Multi-List Properties",
        {{0,
          [&](HWND d) {
              ::SetForegroundWindow(d);
              ::SendMessageA(d, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(::GetDlgItem(d, IDC_MULTI_STEPS)), TRUE);
              // The list has taken the focus by WM_NEXTDLGCTL, as the dialog manager moves it;
              // then the first row is selected.
              ClickRow(d, IDC_MULTI_STEPS, 0);
              // Alt+D presses Dn by its access key; the first step moves to the end, which
              // disables Dn.
              test::PressKeys({VK_MENU, 'D'});
          }},
         {0,
          [&](HWND d) {
              rows = ListRows(d, IDC_MULTI_STEPS);
              focus.push_back(name(d));
              test::PressKeys({VK_MENU, 'U'});
          },
          [&](HWND d) { return ListRows(d, IDC_MULTI_STEPS).front() != "Neighbour"; }},
         {0,
          [&](HWND d) {
              focus.push_back(name(d));
              test::PressKeys({VK_TAB});
          },
          [&](HWND d) { return ListRows(d, IDC_MULTI_STEPS).front() == "Neighbour"; }},
         {0,
          [&](HWND d) {
              focus.push_back(name(d));
              test::PressKeys({VK_ESCAPE});
          },
          [&](HWND d) { return name(d) != "Dn"; }},
         // Esc closes the dialog and ends the script long before this step.
         {5000, [&](HWND d) {
              stillOpen = true;
              Click(d, IDCANCEL);
          }}});
    // finished() is false because Esc closed the dialog before the last step.
    EXPECT_FALSE(opened) << "the last step found the dialog still open";
    EXPECT_FALSE(stillOpen) << "Esc did not close the editor";
    EXPECT_EQ(rows, (std::vector<std::string>{"Delay 05 seconds", "Neighbour"}));
    ASSERT_EQ(focus.size(), 3u);
    EXPECT_EQ(focus[0], "Up") << "after Alt+D moved the step to the end";
    EXPECT_EQ(focus[1], "Dn") << "after Alt+U moved it back to the top";
    EXPECT_NE(focus[2], "nothing") << "Tab found no control";
    EXPECT_NE(focus[2], "a disabled control");
}

// The main window's tick pumps messages while the editor is open: the keys
// that pump takes still reach the dialog manager, so Tab moves on and Esc
// closes.
TEST_F(PropertyEditorTest, MultiEditorTakesTabAndEscFromAPumpNestedInItsLoop) {
    Open(Multi(Steps({"0", "D05S"})), MultiNeighbours());
    HWND before = nullptr, after = nullptr;
    bool closed = false, onList = false;
    Properties("Multi-List Properties", [&](HWND d) {
        ::SetForegroundWindow(d);
        ::SendMessageA(d, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(::GetDlgItem(d, IDC_MULTI_STEPS)), TRUE);
        // Focus was put on the list the dialog manager's way, so Tab has a known start.
        before = ::GetFocus();
        onList = before == ::GetDlgItem(d, IDC_MULTI_STEPS);
        test::PressKeys({VK_TAB});
        // Five seconds for Tab to move the focus, and five more for Esc to close.
        const ULONGLONG bound = ::GetTickCount64() + 5000;
        while (::GetFocus() == before && ::GetTickCount64() < bound) {
            // The main window's pump, as its tick would run it, nested in the editor's loop; keys
            // it takes must still go through the dialog manager.
            pump.PumpPending();
            pump.WaitForMessageOrTimeout(20);
        }
        after = ::GetFocus();
        test::PressKeys({VK_ESCAPE});
        while (test::ThreadWindow("Multi-List Properties") && ::GetTickCount64() < bound + 5000) {
            pump.PumpPending();
            pump.WaitForMessageOrTimeout(20);
        }
        closed = test::ThreadWindow("Multi-List Properties") == nullptr;
        // Closed here so a failing case does not leave the editor open and hang the test.
        if (!closed) Click(d, IDCANCEL);
    });
    EXPECT_TRUE(onList);
    EXPECT_NE(after, before) << "Tab did not move the focus";
    EXPECT_TRUE(closed) << "Esc did not close the editor";
}

}  // namespace
}  // namespace tavrix
