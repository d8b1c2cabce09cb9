// The real Marlek.exe and Wexlo.exe, locked, against what another program of
// the same user can send them: commands posted from the instant the window
// exists, an end of the session nobody asked about, a stack of password
// requests, quick guessing, and options files of other letter case.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/password_file.h"
#include "e2e/marlek_window_test.h"
#include "resource.h"

namespace tavrix::e2e {
namespace {

constexpr int kFields = 51;
using Options = std::array<std::string, kPwdOptionCount>;

// Locked at start without the edit commands; files and exit allowed.
const Options kNoEdit = {"True", "Open4Me", "AlwFile", "DisEdit", "AlwRun",
                         "ShoData", "AlwSize", "ShoIcon", "AlwExit", "16"};

std::string OneEventFile() {
    std::string file = "!Tavrix 3!\r\n";
    for (int field = 0; field < kFields; ++field) {
        std::string value;
        switch (field) {
            case 0: value = "Charlie"; break;
            case 2: value = "notepad.exe"; break;
            case 5: value = "0111110*-0001001"; break;
            case 6: value = "09"; break;
            case 7: value = "00"; break;
            case 9: value = "off"; break;
            case 15: value = "Event"; break;
            case 22: value = "00"; break;
            case 24: value = "Weekly"; break;
            default: break;
        }
        file += value + "\r\n";
    }
    return file;
}

// One cell of another process's list (wide, so the text crosses).
std::string Cell(HWND list, int row) {
    const LRESULT length = ::SendMessageW(list, LB_GETTEXTLEN, WPARAM(row), 0);
    if (length == LB_ERR) return "<no row>";
    std::wstring text(std::size_t(length) + 1, L'\0');
    ::SendMessageW(list, LB_GETTEXT, WPARAM(row), reinterpret_cast<LPARAM>(text.data()));
    return std::string(text.begin(), text.begin() + length);
}

class LockE2E : public MarlekWindowTest {
protected:
    void Prepare(const Options& options, const std::string& extraSettings = "") {
        folder.CopyProgram("Marlek.exe");
        folder.Write("Marlek.pwd", PasswordOptionsFileOf(options));
        folder.Write("events.edf", OneEventFile());
        WriteMarlekSettings(folder, "EventSort=3\r\n" + extraSettings);
    }
    void Start() { StartMarlek(); }
    void TearDown() override {
        if (!marlek || !window || !::IsWindow(window)) return;
        for (HWND q; (q = Shown("Password", 200)) != nullptr;) CancelPassword(q);
        ::PostMessageA(window, WM_CLOSE, 0, 0);
        EXPECT_TRUE(marlek->WaitForExit(30000)) << "Marlek did not end after WM_CLOSE";
    }
    HWND List(int column) const { return Descendant(window, kColumnListIds[column]); }
};

// A tool that watches for the window and posts at once, before the first
// activation: Enable On and Type Task to the window, then a double-click and
// Enter to the list as soon as it exists. None of them edits the event.
TEST_F(LockE2E, CommandsPostedFromTheFirstInstantEditNothing) {
    Prepare(kNoEdit);
    std::atomic<int> posted{0};
    std::thread tool([&] {
        HWND target = nullptr;
        const ULONGLONG deadline = ::GetTickCount64() + 30000;
        while (!target && ::GetTickCount64() < deadline) target = ::FindWindowA(nullptr, "Tavrix Professional");
        if (!target) return;
        ::PostMessageA(target, WM_COMMAND, MAKEWPARAM(IDM_ENABLE_ON, 0), 0);
        ::PostMessageA(target, WM_COMMAND, MAKEWPARAM(IDM_KIND_TASK, 0), 0);
        posted = 1;
        HWND list = nullptr;
        while (!list && ::GetTickCount64() < deadline) list = Descendant(target, IDC_COLUMN_LIST_0);
        if (!list) return;
        ::PostMessageA(::GetParent(list), WM_COMMAND, MAKEWPARAM(IDC_COLUMN_LIST_0, LBN_DBLCLK), LPARAM(list));
        ::PostMessageA(list, WM_KEYDOWN, VK_RETURN, 0);
        posted = 2;
    });
    Start();
    tool.join();
    ASSERT_EQ(posted.load(), 2) << "the tool did not get its messages in";
    // The posted requests ask for the password; the one question is refused.
    HWND question = WaitForWindow(marlek->id(), "Password", 5000);
    EXPECT_EQ(WaitForWindow(marlek->id(), "Event Properties", 2000), nullptr) << "a posted double-click opened it";
    EXPECT_LE(CountWindows(marlek->id(), "Password"), 1);
    if (question) CancelPassword(question);
    EXPECT_EQ(Cell(List(1), 0), "off") << "a posted Enable On changed the event";
    EXPECT_EQ(Cell(List(2), 0), "Event") << "a posted Type Task changed the event";
    EXPECT_EQ(Cell(List(0), 0), "Charlie");
}

// Locked against exiting, with files and edits allowed (a close would save).
const Options kNoExit = {"True", "Open4Me", "AlwFile", "AlwEdit", "AlwRun",
                         "ShoData", "AlwSize", "ShoIcon", "DisExit", "16"};

TEST_F(LockE2E, AnEndOfSessionNobodyAskedAboutClosesNothing) {
    Prepare(kNoExit);
    Start();
    const std::string settings = folder.Read("marlek.ini");
    ::PostMessageA(window, WM_ENDSESSION, TRUE, 0);
    ::PostMessageA(window, WM_QUERYENDSESSION, 0, 0);
    ::PostMessageA(window, WM_ENDSESSION, TRUE, 0);
    EXPECT_FALSE(marlek->WaitForExit(3000)) << "a posted WM_ENDSESSION ended the locked program";
    EXPECT_EQ(folder.Read("marlek.ini"), settings) << "a posted WM_ENDSESSION saved";

    // The system asks, waiting for the answer, then ends the session.
    DWORD_PTR answer = 0;
    ASSERT_TRUE(::SendMessageTimeoutA(window, WM_QUERYENDSESSION, 0, 0, SMTO_NORMAL, 10000, &answer));
    EXPECT_NE(answer, 0u) << "the session end was refused";
    ::SendMessageTimeoutA(window, WM_ENDSESSION, TRUE, 0, SMTO_NORMAL, 10000, &answer);
    EXPECT_TRUE(marlek->WaitForExit(30000)) << "the asked-for end of the session did not end it";
    EXPECT_NE(folder.Read("marlek.ini").find("CheckFreq="), std::string::npos) << "not saved at the session end";
    window = nullptr;
}

TEST(LockRunnerE2E, AnEndOfSessionNobodyAskedAboutLeavesTheRunnerRunning) {
    ProgramFolder folder;
    folder.CopyProgram("Wexlo.exe");
    folder.Write("events.edf", OneEventFile());
    WriteMarlekSettings(folder);
    StartedProcess wexlo(folder.Path("Wexlo.exe"), "", folder.dir());
    ASSERT_TRUE(wexlo.started()) << wexlo.startError();
    HWND window = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (window = ::FindWindowA(nullptr, "Brastel Service")) != nullptr; }, 30000));
    ASSERT_TRUE(WaitUntil([&] { return folder.Read("marlek.log").find("Brastel Startup") != std::string::npos; }));

    ::PostMessageA(window, WM_ENDSESSION, TRUE, 0);
    ::PostMessageA(window, WM_QUERYENDSESSION, 0, 0);
    ::PostMessageA(window, WM_ENDSESSION, TRUE, 0);
    EXPECT_FALSE(wexlo.WaitForExit(3000)) << "a posted WM_ENDSESSION ended the runner";
    EXPECT_EQ(folder.Read("marlek.log").find("Brastel Shutdown"), std::string::npos) << folder.Read("marlek.log");

    DWORD_PTR answer = 0;
    ASSERT_TRUE(::SendMessageTimeoutA(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_NORMAL, 10000, &answer));
    EXPECT_NE(answer, 0u);
    ::SendMessageTimeoutA(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_NORMAL, 10000, &answer);
    EXPECT_TRUE(wexlo.WaitForExit(20000)) << "the asked-for end of the session did not end the runner";
    EXPECT_NE(folder.Read("marlek.log").find("Brastel Shutdown"), std::string::npos) << folder.Read("marlek.log");
}

TEST_F(LockE2E, FourPostedRequestsOpenOneQuestion) {
    Prepare(kNoEdit);
    Start();
    for (int i = 0; i < 4; ++i) Post(i % 2 ? IDM_TRAY_ENTER_PASSWORD : IDM_PASSWORD_ENTER);
    HWND question = WaitForWindow(marlek->id(), "Password", 10000);
    ASSERT_NE(question, nullptr) << "no password question";
    ::Sleep(1500);
    EXPECT_EQ(CountWindows(marlek->id(), "Password"), 1) << "the requests stacked their questions";
    CancelPassword(question);
    ::Sleep(1500);
    EXPECT_EQ(CountWindows(marlek->id(), "Password"), 0) << "another question was waiting under the first";
}

// Three wrong entries hold the next question for 5 s, logged as a security
// event; after the hold the right password opens the lock.
TEST_F(LockE2E, ThreeStrikesHoldTheNextQuestion) {
    Prepare(kNoEdit);
    Start();
    Post(IDM_PASSWORD_ENTER);
    HWND question = WaitForWindow(marlek->id(), "Password", 10000);
    ASSERT_NE(question, nullptr);
    for (const char* guess : {"guess one", "guess two", "guess three"}) PasswordAnswered(question, guess);
    ASSERT_TRUE(WaitUntil([&] { return !::IsWindow(question); }, 5000)) << "three strikes did not close it";
    const ULONGLONG struck = ::GetTickCount64();
    Post(IDM_PASSWORD_ENTER);
    EXPECT_EQ(WaitForWindow(marlek->id(), "Password", 2500), nullptr) << "a question opened during the hold";
    EXPECT_NE(Log().find("Security event, 3 passwords refused: the next password question waits 5 seconds"), std::string::npos)
        << Log();

    ::Sleep(DWORD(std::max<LONGLONG>(0, LONGLONG(struck + 5500) - LONGLONG(::GetTickCount64()))));
    Post(IDM_PASSWORD_ENTER);
    question = WaitForWindow(marlek->id(), "Password", 10000);
    ASSERT_NE(question, nullptr) << "no question after the hold";
    PasswordAnswered(question, "Open4Me");
    EXPECT_TRUE(WaitUntil([&] { return !::IsWindow(question); }, 5000));
    EXPECT_TRUE(WaitUntil([&] { return Log().find("Security event, access granted") != std::string::npos; })) << Log();
}

// "true" in small letters is the word for protection on, not a damaged file:
// the window is locked with its password at hand and says nothing about a reset.
TEST_F(LockE2E, AFirstLineInSmallLettersLocksWithItsPasswordAtHand) {
    Options options = kNoEdit;
    options[0] = "true";
    Prepare(options);
    Start();
    EXPECT_EQ(WaitForWindow(marlek->id(), "Tavrix Pro", 3000), nullptr) << "taken as a damaged options file";
    EXPECT_EQ(Log().find("cannot be read"), std::string::npos) << Log();
    Post(IDM_EVENT_ADD);
    Post(IDM_PASSWORD_ENTER);
    HWND question = WaitForWindow(marlek->id(), "Password", 10000);
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(::SendMessageW(List(3), LB_GETCOUNT, 0, 0), 1) << "locked without edits, Add ran";
    PasswordAnswered(question, "Open4Me");
    ASSERT_TRUE(WaitUntil([&] { return !::IsWindow(question); }, 5000));
    Post(IDM_EVENT_ADD);
    EXPECT_TRUE(WaitUntil([&] { return ::SendMessageW(List(3), LB_GETCOUNT, 0, 0) == 2; })) << "unlocked, Add did not run";
}

// A list the lock hides gives another program no row's text until the
// password shows it again.
TEST_F(LockE2E, AHiddenListAnswersNoRowsText) {
    Options options = kNoEdit;
    options[5] = "HidData";
    Prepare(options);
    Start();
    ASSERT_TRUE(WaitUntil([&] { return List(0) && !::IsWindowVisible(List(0)); })) << "the list shows";
    for (int column = 0; column < 5; ++column) {
        const std::string cell = Cell(List(column), 0);
        EXPECT_TRUE(cell.empty() || cell == "<no row>") << "column " << column << " gave away " << cell;
    }
    Post(IDM_PASSWORD_ENTER);
    HWND question = WaitForWindow(marlek->id(), "Password", 10000);
    ASSERT_NE(question, nullptr);
    PasswordAnswered(question, "Open4Me");
    ASSERT_TRUE(WaitUntil([&] { return ::IsWindowVisible(List(0)) != FALSE; })) << "unlocked, the list stays hidden";
    EXPECT_EQ(Cell(List(0), 0), "Charlie");
}

// The reset marker is the way out of a forgotten password: the wrong entries
// before it and their hold go with it, and the log says so.
TEST_F(LockE2E, AResetEndsTheHoldOfTheForgottenPassword) {
    Prepare(kNoEdit, "DefaultPassword=Reset4Us\r\n");
    folder.Write("Marlek.pwh", "Refused=2\r\nNextHold=40000\r\nHoldEnds=99999999999\r\n");
    folder.Write("Marlek.pdf", "");
    Start();
    EXPECT_FALSE(folder.Exists("Marlek.pdf"));
    Post(IDM_PASSWORD_SECURE);
    // Secure pumps before it locks: asked until the lock is on.
    HWND question = nullptr;
    WaitUntil([&] {
        Post(IDM_PASSWORD_ENTER);
        return (question = WaitForWindow(marlek->id(), "Password", 250)) != nullptr;
    }, 10000);
    ASSERT_NE(question, nullptr) << "the hold outlived the reset";
    PasswordAnswered(question, "wrong one");
    CancelPassword(question);
    Post(IDM_PASSWORD_ENTER);
    question = WaitForWindow(marlek->id(), "Password", 10000);
    ASSERT_NE(question, nullptr) << "the wrong entries before the reset still count";
    PasswordAnswered(question, "Reset4Us");
    EXPECT_TRUE(WaitUntil([&] { return !::IsWindow(question); }, 5000)) << "the installation's password was refused";
    EXPECT_NE(Log().find("password protection reset: wrong passwords and their hold cleared"), std::string::npos)
        << Log();
}

}  // namespace
}  // namespace tavrix::e2e
