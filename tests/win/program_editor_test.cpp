// The program event editor and the window picker on a real desktop: what the
// controls show, what OK and Cancel leave in the event, and the picker's list.
#include "editors/program_editor_win32.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "core/test_support.h"
#include "editors/window_picker_win32.h"
#include "resource.h"
#include "window_test_support.h"

namespace tavrix {
namespace {

using test::TextOf;
using test::ThreadWindow;

using test::Click;
using test::ComboText;
using test::OnceOpen;

// Row 0 is an empty record, and row 1, the selected one, carries a value in each field the editor
// shows. The file dialog hook records every request and always answers D:\Apps\calc.exe, so no
// real dialog opens.
struct EditorFixture : test::CoreFixture {
    ProgramEditorHooks hooks;
    std::vector<OpenFileRequest> asked;
    EditorFixture() {
        EventRecord e;
        e[fldDescription] = "Notes";
        e[fldProgramDir] = "C:\\Windows\\";
        e[fldProgram] = "notepad.exe";
        e[fldCmdLine] = "/p C:\\Docs\\today.txt";
        e[fldKeystrokes] = "abc;def";
        e[fldKeyDelay] = "30";
        e[fldStyle] = "2";
        e[fldType] = "Event";
        e[fldReloadDelay] = "45";
        e[fldAsk] = "T";
        e[fldAskChoice] = "1";
        e[fldAskTime] = "3";
        e[fldIgnoreErrors] = "2";
        e[fldLogFlags] = "10000000";
        // The fixture's protector is set as core.svc.secrets below, alongside this run-as value.
        e[fldRunAs] = "1|admin|PW1:stored|rest";
        e[fldSpare] = "spare";
        // Replace puts this record at index 1, the row the tests open.
        core.EventTable.Replace({EventRecord{}, e});
        core.RowMap = {{0, ""}, {1, ""}};
        core.gSelectedRow = 1;
        core.svc.secrets = &protector;
        hooks.fileDialog = [this](HWND, const OpenFileRequest& r, win::FileDialogKind) -> std::optional<OpenFileResult> {
            asked.push_back(r);
            return OpenFileResult{"D:\\Apps\\calc.exe", "calc.exe"};
        };
    }
};

// Stored codes show as their list texts, for example style 2 as Minimized and ask time 3 as 30. OK
// writes the new name and the picked program and leaves fields the script did not touch as they
// were.
TEST(ProgramEditorDialog, ShowsTheEventAndOkWritesTheEditedNameAndProgram) {
    EditorFixture f;
    const EventRecord before = f.core.EventTable[1];
    struct Seen {
        std::string name, cmdLine, program, keys, style, keyDelay, reloadDelay, answer, timeout, ignore, log, user;
        bool ask = false, runAs = false, passEnabled = false;
    } seen;
    OnceOpen watch("Event Properties", [&](HWND d) {
        seen.name = TextOf(::GetDlgItem(d, IDC_PROGRAM_NAME));
        seen.cmdLine = TextOf(::GetDlgItem(d, IDC_PROGRAM_CMD_LINE));
        seen.program = TextOf(::GetDlgItem(d, IDC_PROGRAM_PATH));
        seen.keys = TextOf(::GetDlgItem(d, IDC_PROGRAM_KEYSTROKES));
        seen.style = ComboText(d, IDC_PROGRAM_WINDOW_STYLE);
        seen.keyDelay = ComboText(d, IDC_PROGRAM_DELAY);
        seen.reloadDelay = ComboText(d, IDC_PROGRAM_KILL_DELAY);
        seen.answer = ComboText(d, IDC_PROGRAM_ASK_ANSWER);
        seen.timeout = ComboText(d, IDC_PROGRAM_ASK_TIMEOUT);
        seen.ignore = ComboText(d, IDC_PROGRAM_IGNORE_ERRORS);
        seen.log = ComboText(d, IDC_PROGRAM_LOG);
        seen.user = TextOf(::GetDlgItem(d, IDC_PROGRAM_RUN_AS));
        seen.ask = ::IsDlgButtonChecked(d, IDC_PROGRAM_ASK) == BST_CHECKED;
        seen.runAs = ::IsDlgButtonChecked(d, IDC_PROGRAM_RUN_AS_CHECK) == BST_CHECKED;
        // The password box is enabled because the run-as box opens checked.
        seen.passEnabled = ::IsWindowEnabled(::GetDlgItem(d, IDC_PROGRAM_RUN_AS_PASSWORD)) != FALSE;
        ::SetWindowTextA(::GetDlgItem(d, IDC_PROGRAM_NAME), "Renamed");
        // The name was typed just before, so the file dialog's title already uses "Renamed".
        Click(d, IDC_PROGRAM_PATH_SET);
        Click(d, IDOK);
    });
    EXPECT_TRUE(ShowProgramEditor(f.core, nullptr, 1, f.hooks));
    ASSERT_TRUE(watch.ran());
    EXPECT_EQ(seen.name, "Notes");
    EXPECT_EQ(seen.cmdLine, "/p C:\\Docs\\today.txt");
    EXPECT_EQ(seen.program, "notepad.exe");
    // The keystrokes show with a comma after the stored text, and OK saves them that way.
    EXPECT_EQ(seen.keys, "abc;def,");
    EXPECT_EQ(seen.style, "Minimized");
    EXPECT_EQ(seen.keyDelay, "30");
    EXPECT_EQ(seen.reloadDelay, "45");
    EXPECT_EQ(seen.answer, "No");
    EXPECT_EQ(seen.timeout, "30");
    EXPECT_EQ(seen.ignore, "Program error");
    EXPECT_EQ(seen.log, "Error");
    EXPECT_EQ(seen.user, "admin");
    EXPECT_TRUE(seen.ask);
    EXPECT_TRUE(seen.runAs);
    EXPECT_TRUE(seen.passEnabled);

    ASSERT_EQ(f.asked.size(), 1u);
    EXPECT_EQ(f.asked[0].title, "Set program for Renamed");
    EXPECT_EQ(f.asked[0].flags, 0x283800u);
    const EventRecord& e = f.core.EventTable[1];
    EXPECT_EQ(e[fldDescription], "Renamed");
    // The answered full path is split into folder, kept with its closing backslash, and program
    // name.
    EXPECT_EQ(e[fldProgramDir], "D:\\Apps\\");
    EXPECT_EQ(e[fldProgram], "calc.exe");
    // The folder is also kept in the settings as SPPath.
    EXPECT_EQ(f.core.settings.SPPath, "D:\\Apps\\");
    EXPECT_EQ(e[fldKeystrokes], "abc;def,");
    // Compared with the value from before the edit, so saving through OK left the run-as value as
    // stored.
    EXPECT_EQ(e[fldRunAs], before[fldRunAs]);
    EXPECT_EQ(e[fldSpare], "spare");
    EXPECT_EQ(e[fldCmdLine], before[fldCmdLine]);
}

// Typed text, the Clear button and the run-as box are all changed before Cancel, and the dialog
// then returns false.
TEST(ProgramEditorDialog, CancelAfterEditsLeavesTheEventUnchanged) {
    EditorFixture f;
    const EventRecord before = f.core.EventTable[1];
    OnceOpen watch("Event Properties", [&](HWND d) {
        ::SetWindowTextA(::GetDlgItem(d, IDC_PROGRAM_NAME), "Changed");
        ::SetWindowTextA(::GetDlgItem(d, IDC_PROGRAM_CMD_LINE), "other");
        Click(d, IDC_PROGRAM_PATH_CLEAR);  // clear the program
        Click(d, IDC_PROGRAM_RUN_AS_CHECK);
        Click(d, IDCANCEL);
    });
    EXPECT_FALSE(ShowProgramEditor(f.core, nullptr, 1, f.hooks));
    ASSERT_TRUE(watch.ran());
    // The whole record is compared, so any field written on Cancel fails the test.
    EXPECT_EQ(f.core.EventTable[1], before);
}

// The picker's Cancel changes nothing: neither the title nor the reload file
// proposed from a title that was clicked before Cancel.
TEST(ProgramEditorDialog, WindowPickerCancelProposesNothing) {
    // false plays a picker closed with Cancel, and true one closed with Select. In both, a title
    // was clicked in the list first.
    for (bool select : {false, true}) {
        SCOPED_TRACE(select ? "Select" : "Cancel");
        EditorFixture f;
        f.core.EventTable.Edit(1)[fldKillTitle] = "Old title";
        std::string openedOn;
        // The hook stands in for the picker. It always leaves a last picked title behind, and only
        // on Select writes it into WorkEvent.
        f.hooks.pickWindow = [&](HWND, const WindowPickRequest& request) {
            EXPECT_EQ(request.field, WindowPickField::KillTitle);
            openedOn = request.title;
            f.core.editors.gLastPickedTitle = "C:\\Docs\\Report.TXT";  // clicked in the list
            if (select) f.core.WorkEvent[fldKillTitle] = f.core.editors.gLastPickedTitle;
            return select;
        };
        // The picker opens on a double-click sent straight to the kill title field.
        OnceOpen watch("Event Properties", [&](HWND d) {
            ::SendMessageA(::GetDlgItem(d, IDC_PROGRAM_KILL_TITLE), WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(3, 3));
            Click(d, IDOK);
        });
        // Both runs end with OK, so the editor saves whatever the picker left.
        EXPECT_TRUE(ShowProgramEditor(f.core, nullptr, 1, f.hooks));
        ASSERT_TRUE(watch.ran());
        EXPECT_EQ(openedOn, "Old title") << "the picker starts from the field's own value";
        const EventRecord& e = f.core.EventTable[1];
        EXPECT_EQ(e[fldKillTitle], select ? "C:\\Docs\\Report.TXT" : "Old title");
        // On Select, the reload file and folder are proposed from the picked path, with the name
        // lowercased to report.txt. On Cancel they stay empty, although gLastPickedTitle holds the
        // clicked path.
        EXPECT_EQ(e[fldReloadFile], select ? "report.txt" : "");
        EXPECT_EQ(e[fldReloadDir], select ? "C:\\Docs\\" : "");
    }
}

// Default handling only is enough for a top-level window that just shows a title.
LRESULT CALLBACK PlainProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return ::DefWindowProcA(w, m, wp, lp); }

// Select stays disabled until a row is highlighted, and pressed anyway (a
// posted command, Enter) it writes nothing.
TEST(WindowPickerDialog, SelectNeedsAHighlightedRow) {
    // No editor is open here, so the picker writes into f.core.WorkEvent directly.
    test::CoreFixture f;
    f.core.WorkEvent[fldKillTitle] = "before";
    bool enabledAtOpen = true, enabledAfterClick = false, stillOpen = false;
    OnceOpen watch("Window List", [&](HWND d) {
        // The command is sent rather than posted, so the picker has handled it before stillOpen is
        // read.
        enabledAtOpen = ::IsWindowEnabled(::GetDlgItem(d, IDOK)) != FALSE;
        ::SendMessageA(d, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        stillOpen = ::IsWindow(d) && ::IsWindowVisible(d);
        HWND list = ::GetDlgItem(d, IDC_PICKER_WINDOWS);
        // LB_SETCURSEL does not notify the parent, so the selection change a click would raise is
        // sent by hand.
        if (::SendMessageA(list, LB_GETCOUNT, 0, 0) > 0) {
            ::SendMessageA(list, LB_SETCURSEL, 0, 0);
            ::SendMessageA(d, WM_COMMAND, MAKEWPARAM(IDC_PICKER_WINDOWS, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
            enabledAfterClick = ::IsWindowEnabled(::GetDlgItem(d, IDOK)) != FALSE;
        } else {
            enabledAfterClick = true;  // nothing to click on this desktop
        }
        Click(d, IDCANCEL);
    });
    // The title matches no window, so no row starts highlighted. The picker is then cancelled and
    // returns false.
    EXPECT_FALSE(ShowWindowPicker(f.core, nullptr, {WindowPickField::KillTitle, "No window has this title"}));
    ASSERT_TRUE(watch.ran());
    EXPECT_FALSE(enabledAtOpen) << "no row highlighted";
    EXPECT_TRUE(stillOpen) << "Select without a row must not close the picker";
    EXPECT_TRUE(enabledAfterClick);
    // Select, while disabled, wrote nothing.
    EXPECT_EQ(f.core.WorkEvent[fldKillTitle], "before");
}

TEST(WindowPickerDialog, ListsAnOpenWindowAndSelectWritesItsTitle) {
    // A class of the test's own, so it owns top-level windows with known titles.
    WNDCLASSA wc{};
    wc.lpfnWndProc = &PlainProc;
    wc.hInstance = ::GetModuleHandleA(nullptr);
    wc.lpszClassName = "TavrixPickerTestWindow";
    ::RegisterClassA(&wc);
    const char kTitle[] = "Picker Test Window";
    HWND top = ::CreateWindowExA(0, wc.lpszClassName, kTitle, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 200, 120,
                                 nullptr, nullptr, wc.hInstance, nullptr);
    ASSERT_NE(top, nullptr) << ::GetLastError();
    // The child makes top listed, while lonely, which has no child, stays out of the default list.
    HWND child = ::CreateWindowExA(0, "STATIC", "inside", WS_CHILD | WS_VISIBLE, 0, 0, 50, 20, top, nullptr,
                                   wc.hInstance, nullptr);
    ASSERT_NE(child, nullptr);
    HWND lonely = ::CreateWindowExA(0, wc.lpszClassName, "Picker Lonely Window", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20,
                                    20, 200, 120, nullptr, nullptr, wc.hInstance, nullptr);

    // The request names the title highlighted at opening and the field Select
    // writes (the model's tests go through every field); the others stay.
    test::CoreFixture f;
    // All three fields start as "before", so only WatchTarget, the requested field, may change.
    for (Field field : {fldKillTitle, fldTaskWindow, fldWatchTarget}) f.core.WorkEvent[field] = "before";
    std::vector<std::string> rows;
    int mine = -1;
    LRESULT highlighted = LB_ERR;
    OnceOpen watch("Window List", [&](HWND d) {
        HWND list = ::GetDlgItem(d, IDC_PICKER_WINDOWS);
        const LRESULT count = ::SendMessageA(list, LB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i) {
            // Each row is read as narrow text into a 512-byte buffer.
            char buffer[512] = {};
            ::SendMessageA(list, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(buffer));
            rows.push_back(buffer);
            if (rows.back() == kTitle) mine = int(i);
        }
        highlighted = ::SendMessageA(list, LB_GETCURSEL, 0, 0);
        // If the test window is missing, Cancel closes the picker so that the asserts below report
        // it.
        Click(d, mine < 0 ? IDCANCEL : IDOK);
    });
    const bool selected = ShowWindowPicker(f.core, nullptr, {WindowPickField::WatchTarget, kTitle});
    ASSERT_TRUE(watch.ran());
    ASSERT_GE(mine, 0) << "the test window is not listed";
    EXPECT_EQ(highlighted, mine) << "the request's title is highlighted at opening";
    EXPECT_TRUE(selected);
    // No child windows: listed only with "Show all tasks".
    EXPECT_EQ(std::find(rows.begin(), rows.end(), "Picker Lonely Window"), rows.end());
    // The picker's own window is not in its list.
    EXPECT_EQ(std::find(rows.begin(), rows.end(), "Window List"), rows.end());
    EXPECT_EQ(f.core.WorkEvent[fldWatchTarget], kTitle);
    EXPECT_EQ(f.core.WorkEvent[fldKillTitle], "before");
    EXPECT_EQ(f.core.WorkEvent[fldTaskWindow], "before");
    // Select also records the title as gLastPickedTitle.
    EXPECT_EQ(f.core.editors.gLastPickedTitle, kTitle);
    ::DestroyWindow(lonely);
    ::DestroyWindow(top);
}

}  // namespace
}  // namespace tavrix
