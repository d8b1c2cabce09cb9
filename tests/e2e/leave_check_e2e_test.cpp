// The real Marlek.exe by keyboard: a bad hour typed into the schedule editor
// is not refused while the user is in another program, only once the focus
// moves on inside the editor, and then once.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "e2e/e2e_support.h"
#include "editors/schedule_editor_win32.h"
#include "resource.h"
#include "win/window_test_support.h"

namespace tavrix::e2e {
namespace {

// Marlek's refusals come in a message box with the program's title.
int RefusalsShown(DWORD processId) {
    struct Count {
        DWORD process;
        int boxes;
    } count{processId, 0};
    ::EnumWindows(
        [](HWND w, LPARAM lp) -> BOOL {
            auto* c = reinterpret_cast<Count*>(lp);
            DWORD owner = 0;
            ::GetWindowThreadProcessId(w, &owner);
            if (owner == c->process && ::IsWindowVisible(w) && WindowTitle(w) == "Tavrix Pro") ++c->boxes;
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&count));
    return count.boxes;
}

TEST(LeaveCheckE2E, ABadHourIsRefusedOnceInsideTheEditorAndNeverOverAnotherProgram) {
    ProgramFolder folder;
    folder.CopyProgram("Marlek.exe");
    const SYSTEMTIME at = LocalTimeIn(7200);
    folder.Write("events.edf", "!Tavrix 3!\r\n" + EventLines(at, false, {{0, "Nightly"}}));
    WriteMarlekSettings(folder, "useTips=0\r\n");
    StartedProcess marlek(folder.Path("Marlek.exe"), "", folder.dir());
    ASSERT_TRUE(marlek.started()) << "CreateProcess error " << marlek.startError();
    HWND window = WaitForWindow(marlek.id(), "Tavrix Professional", 30000);
    ASSERT_NE(window, nullptr) << "no main window";

    ::PostMessageA(window, WM_COMMAND, MAKEWPARAM(IDM_EVENT_TIME, 0), 0);
    HWND editor = WaitForWindow(marlek.id(), "Event Schedule", 15000);
    ASSERT_NE(editor, nullptr) << "no schedule editor";
    HWND hour = ::GetDlgItem(editor, IDC_SCHEDULE_HOUR);
    ::SetForegroundWindow(editor);
    ::PostMessageA(editor, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(hour), TRUE);
    test::PumpMessagesFor(300);
    test::PressKeys({'2'});
    test::PressKeys({'5'});
    test::PumpMessagesFor(300);

    // Another program comes to the front, the bad hour still in the box.
    HWND other = ::CreateWindowExA(0, "EDIT", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 600, 400, 320,
                                   160, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(other, nullptr);
    ::SetForegroundWindow(other);
    ::SetFocus(other);
    test::PumpMessagesFor(1000);
    EXPECT_EQ(::GetForegroundWindow(), other);
    EXPECT_EQ(RefusalsShown(marlek.id()), 0) << "a refusal popped up over the other program";
    test::PressKeys({'X'});  // what the user types there stays there
    test::PumpMessagesFor(300);

    ::SetForegroundWindow(editor);
    test::PumpMessagesFor(500);
    EXPECT_EQ(RefusalsShown(marlek.id()), 0) << "coming back is no leaving of the box";
    test::PressKeys({VK_TAB});
    EXPECT_TRUE(WaitUntil([&] { return RefusalsShown(marlek.id()) == 1; }, 5000)) << "Tab inside the editor checks";
    test::PumpMessagesFor(500);
    EXPECT_EQ(RefusalsShown(marlek.id()), 1) << "one refusal for one attempt";
    test::PressKeys({VK_RETURN});
    EXPECT_TRUE(WaitUntil([&] { return RefusalsShown(marlek.id()) == 0; }, 5000));
    test::PumpMessagesFor(500);
    EXPECT_EQ(RefusalsShown(marlek.id()), 0);
    EXPECT_EQ(WindowTitle(other), "x") << "the other program got the key typed in it";
    char text[16] = {};
    ::SendMessageA(hour, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
    EXPECT_EQ(std::string(text), TwoDigits(at.wHour)) << "the stored hour back in the box";

    ::DestroyWindow(other);
    ::PostMessageA(editor, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    EXPECT_TRUE(WaitUntil([&] { return !::IsWindow(editor); }, 5000));
    CloseMarlek(marlek);
}

}  // namespace
}  // namespace tavrix::e2e
