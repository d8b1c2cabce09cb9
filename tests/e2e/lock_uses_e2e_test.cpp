// The real Marlek.exe and Wexlo.exe where a secret, a right or a count is
// used: each wrong password is on disk the moment it is refused (a kill buys
// no guesses), a hash line the program did not write opens nothing, the
// window answers while a password is checked, a locked window changes no
// command that runs with another account's password, and the programs' stop
// announcements count only from each other.
#include <windows.h>

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "core/password_file.h"
#include "e2e/marlek_window_test.h"
#include "resource.h"

namespace tavrix::e2e {
namespace {

using Options = std::array<std::string, kPwdOptionCount>;

// Locked at start; everything allowed but the password options.
const Options kLockedAllowing = {"True", "Open4Me", "AlwFile", "AlwEdit", "AlwRun",
                                 "ShoData", "AlwSize", "ShoIcon", "AlwExit", "16"};

class LockedWindow : public MarlekWindowTest {
protected:
    void Prepare(const Options& options, const std::string& events = "!Tavrix 3!\r\n") {
        folder.CopyProgram("Marlek.exe");
        folder.Write("Marlek.pwd", PasswordOptionsFileOf(options));
        folder.Write("events.edf", events);
        WriteMarlekSettings(folder);
    }
    void Start() { StartMarlek(); }
    // As taskkill /F does: nothing of the program runs after it.
    void Kill() {
        marlek.reset();
        window = nullptr;
    }
    HWND Question(DWORD ms = 10000) const { return Shown("Password", ms); }
    std::string Activity() const { return ControlText(Descendant(window, IDC_ACTIVITY_LINE)); }
};

// Two wrong entries and the process killed: the next start goes on from
// them, so the third brings the hold. The third refused and a kill at once:
// the denied event and the hold are already on disk, and the start after it
// opens no question.
TEST_F(LockedWindow, AKillAfterWrongEntriesBuysNoGuesses) {
    Prepare(kLockedAllowing);
    Start();
    Post(IDM_PASSWORD_ENTER);
    HWND question = Question();
    ASSERT_NE(question, nullptr);
    ASSERT_TRUE(PasswordAnswered(question, "guess one"));
    ASSERT_TRUE(PasswordAnswered(question, "guess two"));
    ASSERT_TRUE(::IsWindow(question));
    EXPECT_NE(PasswordMessage(question), " Three strikes...   YOU'RE OUT!");
    Kill();
    EXPECT_NE(folder.Read("Marlek.pwh").find("Refused=2\r\n"), std::string::npos) << folder.Read("Marlek.pwh");

    Start();
    Post(IDM_PASSWORD_ENTER);
    question = Question();
    ASSERT_NE(question, nullptr);
    ASSERT_TRUE(PasswordAnswered(question, "guess three"));
    ASSERT_TRUE(::IsWindow(question)) << "closed before the strikes showed";
    EXPECT_EQ(PasswordMessage(question), " Three strikes...   YOU'RE OUT!") << "the third guess began no hold";
    Kill();
    const std::string log = Log();
    EXPECT_NE(log.find("3 passwords refused"), std::string::npos) << log;
    EXPECT_NE(log.find("Security event, access denied"), std::string::npos) << log;
    EXPECT_EQ(folder.Read("Marlek.pwh").find("HoldEnds=0\r\n"), std::string::npos) << folder.Read("Marlek.pwh");

    Start();
    Post(IDM_PASSWORD_ENTER);
    EXPECT_TRUE(WaitUntil([&] { return Activity().find("Too many wrong passwords") != std::string::npos; }, 5000))
        << Activity();
    EXPECT_EQ(Question(500), nullptr) << "the restart ended the hold";
    CloseMarlek(*marlek);
    window = nullptr;
}

// A hash with a round count this program does not write is no password of
// any kind: the file is said to be damaged, and the line's own text opens
// nothing.
TEST_F(LockedWindow, AHashLineThisProgramDidNotWriteOpensNothing) {
    Options crafted = kLockedAllowing;
    crafted[1] = "PH1:600001:c2FsdHNhbHRzYWx0c2FsdA==:a2V5a2V5a2V5a2V5a2V5a2V5a2V5a2V5a2V5a2V5a2U=";
    Prepare(crafted);
    Start();
    HWND box = WaitForWindow(marlek->id(), "Tavrix Pro", 10000);
    ASSERT_NE(box, nullptr) << "nothing said the file is damaged";
    EXPECT_TRUE(WaitUntil([&] { return Log().find("Password options cannot be read") != std::string::npos; }))
        << Log();
    ::PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    ASSERT_TRUE(WaitUntil([&] { return !::IsWindow(box); }, 5000));

    Post(IDM_PASSWORD_ENTER);
    HWND question = Question();
    ASSERT_NE(question, nullptr);
    ASSERT_TRUE(PasswordAnswered(question, crafted[1]));
    EXPECT_TRUE(::IsWindow(question)) << "the line's own text was taken as the password";
    EXPECT_EQ(Log().find("access granted"), std::string::npos) << Log();
    Kill();
}

// While the hash of an entry is derived (its rounds take about a second
// here), the question says so and the main window and the question answer
// within a quarter of a second; the wrong entry is refused when it is done.
TEST_F(LockedWindow, TheWindowAnswersWhileAPasswordIsChecked) {
    Prepare(kLockedAllowing);
    Start();
    Post(IDM_PASSWORD_ENTER);
    HWND question = Question();
    ASSERT_NE(question, nullptr);
    TypePassword(question, "a wrong guess");
    ASSERT_TRUE(WaitUntil([&] { return PasswordMessage(question) == kPasswordChecking; }, 5000))
        << "the question did not say it is checking: " << PasswordMessage(question);
    // Another program's word that the check is done (and matched) is no answer.
    ::PostMessageA(question, WM_APP + 1, 1, 1);
    int answered = 0, late = 0;
    while (::IsWindow(question) && PasswordMessage(question) == kPasswordChecking) {
        for (HWND target : {window, question}) {
            DWORD_PTR result = 0;
            if (::SendMessageTimeoutA(target, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 250, &result)) ++answered;
            else ++late;
        }
    }
    EXPECT_GT(answered, 0);
    EXPECT_EQ(late, 0) << "unanswered for a quarter of a second during the check";
    ASSERT_TRUE(::IsWindow(question));
    EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(question, kPwdOk))) << "no new entry after the check";
    ASSERT_TRUE(PasswordAnswered(question, "Open4Me"));
    EXPECT_TRUE(WaitUntil([&] { return !::IsWindow(question); }, 5000)) << PasswordMessage(question);
    CloseMarlek(*marlek);
    window = nullptr;
}

// A run as another account, edited while locked: a changed command line is
// not saved with the account's stored password.
TEST_F(LockedWindow, AChangedCommandNeverKeepsTheAccountsStoredPassword) {
    const SYSTEMTIME at = LocalTimeIn(3600);
    Prepare(kLockedAllowing, "!Tavrix 3!\r\n" + EventLines(at, false,
                                                            {{0, "Harmless"},
                                                             {2, "cmd.exe"},
                                                             {3, "/c echo harmless"},
                                                             {49, "1|admin|Adm1nPw!|"}}));
    Start();
    Post(IDM_EVENT_PROPERTIES);
    HWND editor = WaitForWindow(marlek->id(), "Event Properties", 10000);
    ASSERT_NE(editor, nullptr);
    ::SendMessageW(::GetDlgItem(editor, IDC_PROGRAM_CMD_LINE), WM_SETTEXT, 0,
                   reinterpret_cast<LPARAM>(L"/c copy secret.txt stolen.txt"));
    ::PostMessageW(::GetDlgItem(editor, IDOK), BM_CLICK, 0, 0);
    ASSERT_TRUE(AnswerOk(marlek->id(), "Tavrix Pro")) << "OK with the changed command asked nothing";
    if (::IsWindow(editor)) ::PostMessageW(::GetDlgItem(editor, IDCANCEL), BM_CLICK, 0, 0);
    ASSERT_TRUE(WaitUntil([&] { return !::IsWindow(editor); }, 5000));
    CloseMarlek(*marlek);
    window = nullptr;
    const std::vector<std::string> lines = LinesOf(folder.Read("events.edf"));
    ASSERT_GT(lines.size(), 50u);
    const std::string command = lines[1 + 3], runAs = lines[1 + 49];
    ASSERT_EQ(runAs.rfind("1|admin|", 0), 0u) << runAs;
    const std::string password = runAs.substr(8, runAs.find('|', 8) - 8);
    EXPECT_FALSE(command != "/c echo harmless" && !password.empty())
        << "saved to run " << command << " with the stored password: " << runAs;
    EXPECT_EQ(command, "/c echo harmless");
}

// The same run changed by another way, past the program editor: made a
// Task, its keys changed in the task editor, and made an Event again. Where
// every editor's OK ends, the stored password is dropped from the changed run.
TEST_F(LockedWindow, KeysChangedInAnotherEditorDropTheAccountsStoredPassword) {
    Prepare(kLockedAllowing, "!Tavrix 3!\r\n" + EventLines(LocalTimeIn(3600), false,
                                                            {{0, "Harmless"},
                                                             {2, "cmd.exe"},
                                                             {3, "/c echo harmless"},
                                                             {26, "SendKey"},
                                                             {49, "1|admin|Adm1nPw!|"}}));
    Start();
    Post(IDM_KIND_TASK);
    Post(IDM_EVENT_PROPERTIES);
    HWND editor = WaitForWindow(marlek->id(), "Task Properties", 10000);
    ASSERT_NE(editor, nullptr);
    ::SendMessageW(::GetDlgItem(editor, IDC_TASK_BOX), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"copy secret~"));
    ::PostMessageW(::GetDlgItem(editor, IDOK), BM_CLICK, 0, 0);
    ASSERT_TRUE(WaitUntil([&] { return !::IsWindow(editor); }, 5000));
    Post(IDM_KIND_EVENT);
    CloseMarlek(*marlek);
    window = nullptr;
    const std::vector<std::string> lines = LinesOf(folder.Read("events.edf"));
    ASSERT_GT(lines.size(), 50u);
    EXPECT_EQ(lines[1 + 15], "Event");
    EXPECT_EQ(lines[1 + 4], "copy secret~") << "the keys were not changed";
    EXPECT_EQ(lines[1 + 49], "1|admin||") << "the changed run kept the stored password";
}

// "Tavrix.MainProgramStopping" from a program that is not this folder's
// runner: the exit after it is an ordinary one and hands no second over.
TEST(StopAnnouncements, TheMainWindowHeedsOnlyItsOwnRunner) {
    ProgramFolder folder;
    folder.CopyProgram("Marlek.exe");
    folder.Write("events.edf", "!Tavrix 3!\r\n");
    WriteMarlekSettings(folder);
    StartedProcess marlek(folder.Path("Marlek.exe"), "", folder.dir());
    ASSERT_TRUE(marlek.started()) << marlek.startError();
    HWND window = WaitForWindow(marlek.id(), "Tavrix Professional", 30000);
    ASSERT_NE(window, nullptr);
    // A second has been scanned once the clock has moved on: there is one to hand over.
    const std::string clock = ControlText(Descendant(window, IDC_DATE_TIME_BOX));
    ASSERT_TRUE(WaitUntil([&] { return ControlText(Descendant(window, IDC_DATE_TIME_BOX)) != clock; }, 10000));
    const UINT stopping = ::RegisterWindowMessageA("Tavrix.MainProgramStopping");
    for (WPARAM sender : {WPARAM(0), WPARAM(::GetCurrentProcessId()), WPARAM(marlek.id())})
        ::PostMessageA(window, stopping, sender, 0);
    CloseMarlek(marlek);
    EXPECT_FALSE(folder.Exists("marlek.scan")) << "a foreign message made the exit a hand-over";
}

// "Tavrix.RunnerStopping" from a program that is not this folder's main or
// tray program: the runner does not answer it, and a close during a run
// still asks first.
TEST(StopAnnouncements, TheRunnerHeedsOnlyItsOwnMainAndTrayPrograms) {
    ProgramFolder folder;
    folder.CopyProgram("Wexlo.exe");
    folder.CopyProgram("recorder.exe");
    // A run that waits a minute for a window that never comes.
    folder.Write("events.edf", "!Tavrix 3!\r\n" + EventLines(LocalTimeIn(2), true,
                                                               {{0, "Rec"},
                                                                {1, folder.dir()},
                                                                {2, "recorder.exe"},
                                                                {3, "/title \"Rec\" /log \"" + folder.Path("rec.log") +
                                                                        "\" /exitafter 300"},
                                                                {4, "{WAITWINDOW NoSuchWindowXYZ 60S},"},
                                                                {8, "0"},
                                                                {13, "50"}}));
    WriteMarlekSettings(folder);
    StartedProcess wexlo(folder.Path("Wexlo.exe"), "", folder.dir());
    ASSERT_TRUE(wexlo.started()) << wexlo.startError();
    HWND window = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (window = ::FindWindowA(nullptr, "Brastel Service")) != nullptr; }, 30000));
    ASSERT_NE(folder.WaitForText("marlek.log", "Wait for window \"NoSuchWindowXYZ\"", 40), 0u)
        << folder.Read("marlek.log");
    const UINT stopping = ::RegisterWindowMessageA("Tavrix.RunnerStopping");
    for (WPARAM sender : {WPARAM(0), WPARAM(::GetCurrentProcessId())}) {
        DWORD_PTR answer = 99;
        ASSERT_TRUE(::SendMessageTimeoutA(window, stopping, sender, 0, SMTO_ABORTIFHUNG, 10000, &answer));
        EXPECT_EQ(answer, 0u) << "answered a foreign sender";
    }
    ::PostMessageA(window, WM_CLOSE, 0, 0);
    HWND question = nullptr;
    EXPECT_TRUE(WaitUntil([&] { return (question = VisibleMessageBox(wexlo.id())) != nullptr || wexlo.WaitForExit(0); }))
        << "no question";
    ASSERT_NE(question, nullptr) << "a foreign announcement spared the close its question during a run";
    ::PostMessageA(question, WM_COMMAND, IDYES, 0);
    EXPECT_TRUE(wexlo.WaitForExit(30000));
}

}  // namespace
}  // namespace tavrix::e2e
