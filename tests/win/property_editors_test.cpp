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
#include "core/due_scan.h"
#include "core/event_table.h"
#include "core/test_support.h"
#include "editors/event_editors_win32.h"
#include "mainwin/list_commands_win32.h"
#include "mainwin/main_window_win32.h"
#include "resource.h"
#include "win/message_pump_win32.h"
#include "win/window_test_support.h"

namespace tavrix {
namespace {

using test::Choose;
using test::Click;
using test::ComboText;
using test::ItemText;
using test::OnceOpen;

class PropertyEditorTest : public ::testing::Test {
protected:
    test::CoreFixture f;
    Core& core = f.core;
    test::RealTimeClock clock;
    Win32MessagePump pump;
    LoggingDispatcher dispatcher;
    test::NoWindows windows;
    test::NoFiles files;
    DueScanServices dueScan{dispatcher, windows, files};
    MainWindowOptions options;
    EditorHooks hooks;
    HWND hwnd = nullptr;

    void SetUp() override {
        ASSERT_NE(test::MarlekResources(), nullptr) << "no menu resources: build Marlek first";
        core.svc.clock = &clock;
        core.svc.pump = &pump;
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
        if (hwnd && ::IsWindow(hwnd)) CloseMainWindowForExit(hwnd);
    }

    // A plain event in row 0 and the edited one in row 1, both saved.
    void Open(EventRecord edited) {
        EventRecord first = NewEventRecord();
        first[fldDescription] = "Neighbour";
        core.EventTable = {first, edited};
        UpdateEventCount(core);
        ASSERT_TRUE(SaveDataFile(core).saved());
        saved_ = ReadBack();
        ListCommandsOptions commands;
        commands.editors = MakeEventEditors(core, hooks);
        AttachEventList(core, options, commands);
        hwnd = CreateMainWindow(core, options);
        ASSERT_NE(hwnd, nullptr) << "error " << ::GetLastError();
        pump.PumpPending();
        SelectRow(1);
    }
    void SelectRow(long row) {
        HWND list = ::GetDlgItem(::GetDlgItem(::GetDlgItem(hwnd, IDC_PICTURE2), IDC_PICLIST), IDC_LIST1_0);
        ::SendMessageA(list, LB_SETCURSEL, WPARAM(row), 0);
        ::SendMessageA(::GetParent(list), WM_COMMAND, MAKEWPARAM(IDC_LIST1_0, LBN_SELCHANGE), LPARAM(list));
        core.gSelectedRow = row;
    }
    // Properties on the selected row, with the action run inside the dialog.
    void Properties(const std::string& caption, std::function<void(HWND)> action) {
        OnceOpen watch(caption, std::move(action));
        ::SendMessageA(hwnd, WM_COMMAND, MAKEWPARAM(IDM_MNUEDIT, 0), 0);
        ASSERT_TRUE(watch.ran()) << caption << " did not open";
        ::SendMessageA(hwnd, WM_COMMAND, MAKEWPARAM(IDM_MNUSAVE, 0), 0);
    }
    // The data file as a fresh program reads it.
    std::vector<EventRecord> ReadBack() {
        test::CoreFixture g;
        g.core.settings.DataFilePath = core.settings.DataFilePath;
        g.core.settings.DataFileName = core.settings.DataFileName;
        EXPECT_FALSE(LoadDataFile(g.core).failed());
        return g.core.EventTable;
    }
    // Every field of the file as it was saved, but those named.
    void ExpectOnlyChanged(const std::vector<std::pair<int, std::string>>& changes) {
        const std::vector<EventRecord> now = ReadBack();
        ASSERT_EQ(now.size(), saved_.size());
        EXPECT_EQ(now[0], saved_[0]);
        EventRecord expected = saved_[1];
        for (const auto& [field, value] : changes) expected[field] = value;
        for (int field = 0; field < kFieldCount; ++field)
            EXPECT_EQ(now[1][field], expected[field]) << "field " << field;
    }
    std::vector<EventRecord> saved_;
};

EventRecord Alarm() {
    EventRecord e = NewEventRecord();
    e[fldType] = "Alarm";
    e[fldDescription] = "Tea";
    e[fldMessage] = "Tea is ready";
    e[fldStyle] = "4";
    e[fldAlarmLook] = "Arial|14|255|\\";
    e[fldWaveOn] = "F";
    e[fldLogFlags] = "10000000";
    e[fldSpare] = "kept";
    return e;
}

TEST_F(PropertyEditorTest, AlarmEditorShowsTheAlarmAndOkStoresOnlyWhatChanged) {
    Open(Alarm());
    struct Seen {
        std::string name, message, style, size, log;
        bool waveSetEnabled = true;
    } seen;
    Properties("Alarm Properties", [&](HWND d) {
        seen.name = ItemText(d, IDC_ALARM_TEXT1);
        seen.message = ItemText(d, IDC_ALARM_TEXT2);
        seen.style = ComboText(d, IDC_ALARM_COMBO5);
        seen.size = ComboText(d, IDC_ALARM_COMBO3);
        seen.log = ComboText(d, IDC_ALARM_COMBO2);
        seen.waveSetEnabled = ::IsWindowEnabled(::GetDlgItem(d, IDC_ALARM_COMMAND2_0)) != FALSE;
        test::Type(d, IDC_ALARM_TEXT2, "Tea is cold");
        Choose(d, IDC_ALARM_COMBO5, 1);  // Flashing
        Choose(d, IDC_ALARM_COMBO3, 0);  // 8 points
        Click(d, IDOK);
    });
    EXPECT_EQ(seen.name, "Tea");
    EXPECT_EQ(seen.message, "Tea is ready");
    EXPECT_EQ(seen.style, "Top/Flashing");
    EXPECT_EQ(seen.size, "14");
    EXPECT_EQ(seen.log, "Error");
    EXPECT_FALSE(seen.waveSetEnabled);
    ExpectOnlyChanged({{fldMessage, "Tea is cold"}, {fldStyle, "2"}, {fldAlarmLook, "Arial|8|255|\\"}});
}

TEST_F(PropertyEditorTest, AlarmEditorCancelLeavesTheFileAsItWas) {
    Open(Alarm());
    Properties("Alarm Properties", [&](HWND d) {
        test::Type(d, IDC_ALARM_TEXT1, "Coffee");
        Choose(d, IDC_ALARM_COMBO5, 7);
        Click(d, IDC_ALARM_COMMAND2_3);  // clear the icon
        Click(d, IDCANCEL);
    });
    ExpectOnlyChanged({});
}

TEST_F(PropertyEditorTest, AlarmEditorStoresAnEmptyLookInFullAndAStrangeStyleAsSimple) {
    EventRecord e = Alarm();
    e[fldAlarmLook] = "";
    e[fldStyle] = "9";
    Open(e);
    std::string font, size, style;
    Properties("Alarm Properties", [&](HWND d) {
        font = ComboText(d, IDC_ALARM_COMBO1);
        size = ComboText(d, IDC_ALARM_COMBO3);
        style = ComboText(d, IDC_ALARM_COMBO5);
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
    e[fldTask] = code;
    e[fldTaskMode] = mode;
    e[fldKeystrokes] = "abc";
    e[fldKeyDelay] = "05";
    e[fldTaskWindow] = "Notepad";
    e[fldAskChoice] = "0";
    e[fldAskTime] = "0";
    e[fldIgnoreErrors] = "1";
    e[fldSwitch] = "0";
    e[fldLogFlags] = "20000000";
    // Hand-edited: a part short each, kept as they are.
    e[fldRemoteShutdown] = "SERVER|bye";
    e[fldFileFunction] = "3|C:\\old.log";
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
        seen.window = ItemText(d, IDC_TASK_TEXT6);
        seen.keys = ItemText(d, IDC_TASK_TEXT4);
        seen.delay = ComboText(d, IDC_TASK_COMBO5);
        seen.ignore = ComboText(d, IDC_TASK_COMBO2);
        seen.log = ComboText(d, IDC_TASK_COMBO3);
        seen.sendKeys = test::Checked(d, IDC_TASK_OPTION3D1_0 + 1);
        seen.listShown = test::Visible(d, IDC_TASK_COMBO6);
        test::Type(d, IDC_TASK_TEXT6, "Calculator");
        test::Type(d, IDC_TASK_TEXT4, "1,2");
        Choose(d, IDC_TASK_COMBO5, 3);  // 10 seconds
        Click(d, IDOK);
    });
    EXPECT_EQ(seen.window, "Notepad");
    EXPECT_EQ(seen.keys, "abc");
    EXPECT_EQ(seen.delay, "05");
    EXPECT_EQ(seen.ignore, "Window error");
    EXPECT_EQ(seen.log, "Full");
    EXPECT_TRUE(seen.sendKeys);
    EXPECT_FALSE(seen.listShown);
    ExpectOnlyChanged({{fldTaskWindow, "Calculator"}, {fldKeystrokes, "1,2,"}, {fldKeyDelay, "10"}});
}

TEST_F(PropertyEditorTest, TaskEditorKeepsAHibernateTheSystemCannotDo) {
    Open(Task("ExitWin", "Hibernate"));
    std::string shown;
    Properties("Task Properties", [&](HWND d) {
        shown = ComboText(d, IDC_TASK_COMBO6);
        Click(d, IDOK);
    });
    EXPECT_EQ(shown, "Hibernate (not available)");
    ExpectOnlyChanged({});
}

TEST_F(PropertyEditorTest, TaskEditorSwitchedToFileFunctionsAndCancelledLeavesTheFile) {
    Open(Task("ExitWin", "Reboot Windows"));
    Properties("Task Properties", [&](HWND d) {
        test::Toggle(d, IDC_TASK_OPTION3D1_0 + 3);
        Choose(d, IDC_TASK_COMBO6, 1);
        test::Type(d, IDC_TASK_TEXT4, "C:\\new.log");
        Click(d, IDCANCEL);
    });
    ExpectOnlyChanged({});
}

TEST_F(PropertyEditorTest, TaskEditorRenameStoresEveryPartOfTheFileFunction) {
    Open(Task("FileOPT", ""));
    std::string op, source;
    Properties("Task Properties", [&](HWND d) {
        op = ComboText(d, IDC_TASK_COMBO6);
        source = ItemText(d, IDC_TASK_TEXT4);
        Choose(d, IDC_TASK_COMBO6, 1);  // Rename File
        test::Type(d, IDC_TASK_TXTFILE, "new.log");
        Click(d, IDOK);
    });
    EXPECT_EQ(op, "Delete File");
    EXPECT_EQ(source, "C:\\old.log");
    ExpectOnlyChanged({{fldFileFunction, "1|C:\\old.log|new.log||"}, {fldOptions, Task("", "")[fldOptions]}});
}

}  // namespace
}  // namespace tavrix
