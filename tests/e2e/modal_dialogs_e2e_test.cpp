// The real Marlek.exe with an editor open: a refusal box inside the editor
// belongs to the editor and leaves the main window disabled under it, no
// second editor opens from the window below, another program's close request
// waits until the editor is closed and then asks as usual, and the name box
// of the list keeps Ctrl+A for itself.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "e2e/marlek_window_test.h"
#include "editors/schedule_editor_win32.h"
#include "engine/prompts_dialog_win32.h"
#include "resource.h"
#include "win/window_test_support.h"

namespace tavrix::e2e {
namespace {

constexpr char kHeader[] = "!Tavrix 3!\r\n";

class ModalDialogsE2E : public MarlekWindowTest {
protected:

    // Confirm 1 asks before exit, 2 before Run Now.
    void Start(const std::string& events, int confirm = 1) {
        folder.CopyProgram("Marlek.exe");
        folder.Write("events.edf", kHeader + events);
        folder.Write("marlek.ini", "[marlek]\r\nConfirm=" + std::to_string(confirm | 1) +
                                       "\r\nuseTips=False\r\nEventSort=3\r\nDataFilePath=" + folder.dir() +
                                       "\r\nDataFileName=events.edf\r\n");
        StartMarlek();
    }
    void StartWithTwoEvents() {
        const SYSTEMTIME at = LocalTimeIn(7200);
        Start(EventLines(at, false, {{0, "Nightly"}, {24, "One Date"}, {25, "12-24-2027*-0001001"}}) +
              EventLines(at, false, {{0, "Lunch"}, {15, "Alarm"}}));
    }
    void TearDown() override {
        if (!window || !marlek->started()) return;
        ::PostMessageA(window, WM_CLOSE, 0, 0);
        if (HWND box = WaitForWindow(marlek->id(), "Exiting Tavrix Pro", 15000)) Answer(box, IDYES);
        EXPECT_TRUE(marlek->WaitForExit(30000)) << "Marlek did not end";
    }
    static void Answer(HWND box, int button) { ::PostMessageA(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0); }

    // Asks the window below the editor for both editors, then clicks the
    // editor's repeat box: the thread takes its posted messages in order, so
    // once the box has changed the two commands have been handled.
    void AskForSecondEditors(HWND editor) const {
        HWND repeat = ::GetDlgItem(editor, IDC_SCHEDULE_REPEAT);
        const LRESULT before = ::SendMessageA(repeat, BM_GETCHECK, 0, 0);
        Post(IDM_EVENT_PROPERTIES);
        Post(IDM_EVENT_TIME);
        ::PostMessageA(repeat, BM_CLICK, 0, 0);
        ASSERT_TRUE(WaitUntil([&] { return ::SendMessageA(repeat, BM_GETCHECK, 0, 0) != before; }))
            << "the editor's own click never came";
        EXPECT_EQ(::FindWindowA(nullptr, "Alarm Properties"), nullptr) << "a second editor opened";
        EXPECT_EQ(::FindWindowA(nullptr, "Event Properties"), nullptr) << "a second editor opened";
        int schedules = 0;
        for (HWND w = ::FindWindowA(nullptr, "Event Schedule"); w; w = ::FindWindowExA(nullptr, w, nullptr, "Event Schedule"))
            ++schedules;
        EXPECT_EQ(schedules, 1) << "a second schedule editor opened";
    }
};

TEST_F(ModalDialogsE2E, ABoxInsideAnEditorLeavesTheMainWindowUnderIt) {
    StartWithTwoEvents();
    Post(IDM_EVENT_TIME);
    HWND editor = Shown("Event Schedule");
    ASSERT_NE(editor, nullptr) << "no schedule editor";
    ASSERT_FALSE(::IsWindowEnabled(window)) << "the editor is modal over the main window";

    // An hour out of range, typed and left by Tab.
    ::SetForegroundWindow(editor);
    ::PostMessageA(editor, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(::GetDlgItem(editor, IDC_SCHEDULE_HOUR)), TRUE);
    ASSERT_TRUE(WaitUntil([&] { return ::GetForegroundWindow() == editor; }, 5000));
    test::PressKeys({'2'});
    test::PressKeys({'5'});
    test::PressKeys({VK_TAB});
    HWND box = Shown("Tavrix Pro");
    ASSERT_NE(box, nullptr) << "no refusal of hour 25";
    EXPECT_EQ(::GetWindow(box, GW_OWNER), editor) << "the refusal is not the editor's";
    test::PressKeys({VK_RETURN});
    ASSERT_TRUE(WaitUntil([&] { return !::IsWindow(box); }, 5000));
    EXPECT_FALSE(::IsWindowEnabled(window)) << "the box freed the main window under the editor";
    AskForSecondEditors(editor);

    // A date that is none, set into the One Date box and left.
    ::SetWindowTextA(::GetDlgItem(editor, IDC_SCHEDULE_DATE), "2/30/2027");
    ::PostMessageA(editor, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(::GetDlgItem(editor, IDC_SCHEDULE_DATE)), TRUE);
    ::PostMessageA(editor, WM_NEXTDLGCTL, 0, FALSE);
    box = Shown("Tavrix Pro");
    ASSERT_NE(box, nullptr) << "no refusal of the date";
    EXPECT_EQ(::GetWindow(box, GW_OWNER), editor) << "the refusal is not the editor's";
    Answer(box, IDOK);
    ASSERT_TRUE(WaitUntil([&] { return !::IsWindow(box); }, 5000));
    EXPECT_FALSE(::IsWindowEnabled(window)) << "the box freed the main window under the editor";
    AskForSecondEditors(editor);

    ::PostMessageA(editor, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    ASSERT_TRUE(WaitUntil([&] { return !::IsWindow(editor); }, 5000));
    EXPECT_TRUE(WaitUntil([&] { return ::IsWindowEnabled(window) != FALSE; }, 5000));
}

TEST_F(ModalDialogsE2E, ACloseRequestUnderAnEditorWaitsForItThenAsks) {
    StartWithTwoEvents();
    Post(IDM_EVENT_PROPERTIES);
    HWND editor = Shown("Event Properties");
    ASSERT_NE(editor, nullptr) << "no property editor";

    // Handled at once, and nothing asked over the editor.
    DWORD_PTR result = 0;
    ASSERT_NE(::SendMessageTimeoutA(window, WM_CLOSE, 0, 0, SMTO_NORMAL, 10000, &result), 0)
        << "the close request is still being handled (a question over the editor?)";
    // The same for Exit chosen (a posted command reaches the window under the editor).
    ASSERT_NE(::SendMessageTimeoutA(window, WM_COMMAND, MAKEWPARAM(IDM_FILE_EXIT, 0), 0, SMTO_NORMAL, 10000, &result), 0)
        << "Exit is still being handled (a question over the editor?)";
    EXPECT_EQ(::FindWindowA(nullptr, "Exiting Tavrix Pro"), nullptr) << "the exit question stands over the editor";
    EXPECT_FALSE(::IsWindowEnabled(window)) << "the main window came free under the editor";
    EXPECT_TRUE(::IsWindow(editor));

    // Once the editor is gone the request asks as usual; No keeps the program.
    ::PostMessageA(editor, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    HWND question = Shown("Exiting Tavrix Pro");
    ASSERT_NE(question, nullptr) << "the waiting close request never asked";
    EXPECT_FALSE(::IsWindow(editor)) << "asked before the editor closed";
    Answer(question, IDNO);
    ASSERT_TRUE(WaitUntil([&] { return !::IsWindow(question) && ::IsWindowEnabled(window); }, 5000));
    EXPECT_FALSE(marlek->WaitForExit(0)) << "No ended the program";

    // The window works as before: one editor, the window disabled under it.
    Post(IDM_EVENT_PROPERTIES);
    editor = Shown("Event Properties");
    ASSERT_NE(editor, nullptr);
    EXPECT_FALSE(::IsWindowEnabled(window));
    ::PostMessageA(editor, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    ASSERT_TRUE(WaitUntil([&] { return !::IsWindow(editor) && ::IsWindowEnabled(window); }, 5000));
}

TEST_F(ModalDialogsE2E, TheNameBoxKeepsCtrlAAndOpensNothing) {
    StartWithTwoEvents();
    ::SetForegroundWindow(window);
    ASSERT_TRUE(WaitUntil([&] { return ::GetForegroundWindow() == window; }, 5000));
    Post(IDM_ROW_EDIT_NAME);
    HWND box = Descendant(window, IDC_EVENT_NAME_EDITOR);
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return ::IsWindowVisible(box) && ControlText(box) == "Nightly"; }, 5000));

    test::PressKeys({VK_CONTROL, 'A'});
    const auto selection = [&] {
        DWORD from = 0, to = 0;
        ::SendMessageA(box, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
        return std::make_pair(from, to);
    };
    EXPECT_TRUE(WaitUntil([&] { return selection() == std::make_pair(DWORD(0), DWORD(7)); }, 5000))
        << "Ctrl+A did not select the name: " << selection().first << "-" << selection().second;
    // What is typed next replaces it; Ctrl+Z takes that back; Enter keeps the name.
    test::PressKeys({'Q'});
    ASSERT_TRUE(WaitUntil([&] { return ControlText(box) == "q"; }, 5000)) << ControlText(box);
    test::PressKeys({VK_CONTROL, 'Z'});
    EXPECT_TRUE(WaitUntil([&] { return ControlText(box) == "Nightly"; }, 5000)) << "Ctrl+Z: " << ControlText(box);
    test::PressKeys({VK_CONTROL, 'A'});
    test::PressKeys({'Q'});
    ASSERT_TRUE(WaitUntil([&] { return ControlText(box) == "q"; }, 5000)) << ControlText(box);
    EXPECT_EQ(::FindWindowA(nullptr, "Save Event Data File"), nullptr) << "Ctrl+A opened Save As";
    test::PressKeys({VK_RETURN});
    ASSERT_TRUE(WaitUntil([&] { return !::IsWindowVisible(box); }, 5000));
    wchar_t cell[64] = {};
    ::SendMessageW(Descendant(window, IDC_COLUMN_LIST_0), LB_GETTEXT, 0, reinterpret_cast<LPARAM>(cell));
    EXPECT_EQ(std::wstring(cell), L"q");
    EXPECT_EQ(::FindWindowA(nullptr, "Save Event Data File"), nullptr) << "a shortcut opened Save As";
    EXPECT_TRUE(folder.Read("marlek.ini").find("DataFileName=events.edf") != std::string::npos);
}

// A run question that comes due under the Run Now question belongs to that
// box, so its answer leaves the window under the box disabled.
TEST_F(ModalDialogsE2E, AnAskBeforeRunQuestionUnderABoxBelongsToTheBox) {
    Start(EventLines(LocalTimeIn(6), true, {{0, "Due soon"}, {29, "T"}, {34, "1"}}) +
              EventLines(LocalTimeIn(7200), false, {{0, "Chosen"}}),
          2);
    HWND list = Descendant(window, IDC_COLUMN_LIST_0);
    ::SendMessageW(list, LB_SETCURSEL, 1, 0);
    ::SendMessageW(::GetParent(list), WM_COMMAND, MAKEWPARAM(IDC_COLUMN_LIST_0, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
    Post(IDM_EVENT_RUN);
    HWND box = Shown("Run Selected Event");
    ASSERT_NE(box, nullptr) << "no Run Now question";
    HWND question = nullptr;
    ASSERT_TRUE(WaitUntil([&] {
        question = Shown("Tavrix Pro", 0);
        return question && ::GetDlgItem(question, kPromptsNoId);
    }, 30000)) << "the due event did not ask\n" << folder.Read("marlek.log");
    EXPECT_EQ(::GetWindow(question, GW_OWNER), box) << "the run question is not the box's";
    Answer(question, kPromptsNoId);
    ASSERT_TRUE(WaitUntil([&] { return !::IsWindow(question); }, 5000));
    EXPECT_FALSE(::IsWindowEnabled(window)) << "the question freed the main window under the box";
    EXPECT_TRUE(::IsWindow(box));
    Answer(box, IDNO);
    EXPECT_TRUE(WaitUntil([&] { return !::IsWindow(box) && ::IsWindowEnabled(window); }, 5000));
}

}  // namespace
}  // namespace tavrix::e2e
