// The real Marlek.exe and Wexlo.exe, locked, against the rest of what another
// program of the same user can try: read or send on a stored password,
// restart its way past the guess limit, order the runner service about with
// posted messages, and exit to the runner against the exit restriction.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/password_file.h"
#include "e2e/marlek_window_test.h"
#include "editors/notify_options_win32.h"
#include "mainwin/password_dialog_win32.h"
#include "resource.h"
#include "runner/runner_window_win32.h"
#include "win/service_control_win32.h"
#include "win/silent_server.h"

namespace tavrix::e2e {
namespace {

using Options = std::array<std::string, kPwdOptionCount>;

// Locked at start; files allowed, edits and exit not.
const Options kNoExit = {"True", "Open4Me", "AlwFile", "DisEdit", "AlwRun",
                         "ShoData", "AlwSize", "ShoIcon", "DisExit", "16"};

void SetText(HWND window, const std::string& text) {
    const std::wstring wide(text.begin(), text.end());
    ::SendMessageW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wide.c_str()));
}

void Press(HWND dialog, int id) {
    ::PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(dialog, id)));
}

// An FTP server on 127.0.0.1 that greets, asks for the password, refuses it
// and hangs up, keeping everything it was sent.
class RecordingFtpServer {
public:
    RecordingFtpServer() : listener_(test::LoopbackListener(port)) {
        if (port != 0) thread_ = std::thread([this] { Serve(); });
    }
    ~RecordingFtpServer() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (listener_ != INVALID_SOCKET) ::closesocket(listener_);
        ::WSACleanup();
    }
    int port = 0;  // before listener_: the listener sets it
    int Connections() const { return connections_; }
    std::string Received() {
        std::lock_guard<std::mutex> hold(lock_);
        return received_;
    }

private:
    static bool Ready(SOCKET s) {
        fd_set ready;
        FD_ZERO(&ready);
        FD_SET(s, &ready);
        timeval wait{0, 100000};
        return ::select(0, &ready, nullptr, nullptr, &wait) == 1;
    }
    static void Say(SOCKET s, const char* line) { ::send(s, line, int(strlen(line)), 0); }
    void Serve() {
        while (!stop_) {
            if (!Ready(listener_)) continue;
            const SOCKET s = ::accept(listener_, nullptr, nullptr);
            if (s == INVALID_SOCKET) continue;
            ++connections_;
            Say(s, "220 ready\r\n");
            const ULONGLONG end = ::GetTickCount64() + 10000;
            std::string pending;
            for (bool done = false; !done && !stop_ && ::GetTickCount64() < end;) {
                if (!Ready(s)) continue;
                char buf[512];
                const int n = ::recv(s, buf, sizeof buf, 0);
                if (n <= 0) break;
                pending.append(buf, std::size_t(n));
                {
                    std::lock_guard<std::mutex> hold(lock_);
                    received_.append(buf, std::size_t(n));
                }
                for (std::size_t eol; (eol = pending.find('\n')) != std::string::npos; pending.erase(0, eol + 1)) {
                    const std::string line = pending.substr(0, eol);
                    const bool pass = line.rfind("PASS", 0) == 0;
                    Say(s, line.rfind("USER", 0) == 0 ? "331 password please\r\n" : pass ? "530 no\r\n" : "500 no\r\n");
                    done = done || pass;
                }
            }
            ::closesocket(s);
        }
    }
    SOCKET listener_ = INVALID_SOCKET;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    std::mutex lock_;
    std::string received_;
};

class LockedMarlek : public MarlekWindowTest {
protected:

    void Prepare(const Options& options, const std::string& ini = "") {
        folder.CopyProgram("Marlek.exe");
        folder.Write("Marlek.pwd", PasswordOptionsFileOf(options));
        folder.Write("events.edf", "!Tavrix 3!\r\n");
        WriteMarlekSettings(folder);
        if (!ini.empty()) folder.Write("marlek.ini", folder.Read("marlek.ini") + ini);
    }
    void Start() { StartMarlek(); }
    // Unlocks with the password, so the window may be closed, and closes it.
    void UnlockAndClose() {
        Post(IDM_PASSWORD_ENTER);
        HWND question = WaitForWindow(marlek->id(), "Password", 10000);
        ASSERT_NE(question, nullptr);
        PasswordAnswered(question, "Open4Me");
        ASSERT_TRUE(WaitUntil([&] { return !::IsWindow(question); }, 5000));
        CloseMarlek(*marlek);
        window = nullptr;
    }
    void ThreeWrongEntries() {
        Post(IDM_PASSWORD_ENTER);
        HWND question = WaitForWindow(marlek->id(), "Password", 10000);
        ASSERT_NE(question, nullptr);
        for (const char* guess : {"guess one", "guess two", "guess three"}) PasswordAnswered(question, guess);
        struck = ::GetTickCount64();  // the hold begins with the third refusal
        ASSERT_TRUE(WaitUntil([&] { return !::IsWindow(question); }, 5000)) << "three strikes did not close it";
    }
    ULONGLONG struck = 0;
    std::string Activity() const { return ControlText(Descendant(window, IDC_ACTIVITY_LINE)); }
    // The password question a button of the dialog opens. Pressed until it
    // opens: the notice a closing question sends holds the dialog meanwhile.
    HWND AskedAfter(HWND dialog, int button) const {
        HWND question = nullptr;
        WaitUntil([&] {
            Press(dialog, button);
            return (question = WaitForWindow(marlek->id(), "Password", 500)) != nullptr;
        }, 60000);
        return question;
    }
    // The one box of a message of the program's, answered OK.
    void AnswerMessage(const char* what) { ASSERT_TRUE(AnswerOk(marlek->id(), "Tavrix Pro")) << what; }
};

// Options > Notification stays usable while locked and shows no stored
// password. Every notice goes with the settings as stored or confirmed with
// the program password: not with a changed server typed into the dialog,
// whether the notice comes from its Test or OK, from the password question
// another program opens over it, or from a second dialog opened over it.
TEST_F(LockedMarlek, NoNoticeGoesToAServerThePasswordDidNotConfirm) {
    RecordingFtpServer stored, typed;
    ASSERT_NE(stored.port, 0) << "no listener: " << ::WSAGetLastError();
    ASSERT_NE(typed.port, 0) << "no listener: " << ::WSAGetLastError();
    Prepare(kNoExit, "[qv_Notify]\r\nNotifyMode=HTML\r\nNotifyFTPaddr=127.0.0.1:" + std::to_string(stored.port) +
                         "\r\nNotifyFTPDir=/\r\nnFTPLogin=alice\r\nnFTPPass=S3cretFtp!\r\nNotifyFlags=0001\r\n");
    Start();
    Post(IDM_OPTIONS_NOTIFICATION);
    HWND dialog = WaitForWindow(marlek->id(), "Notification Options", 10000);
    ASSERT_NE(dialog, nullptr);
    const std::string shown = ControlText(::GetDlgItem(dialog, kNotifyBox + 3));
    EXPECT_EQ(shown.find("S3cret"), std::string::npos) << "the box gave the stored password away";
    EXPECT_FALSE(shown.empty()) << "no stand-in for the stored password";
    SetText(::GetDlgItem(dialog, kNotifyBox), "127.0.0.1:" + std::to_string(typed.port));

    // Another program opens the password question over the dialog; its
    // Cancel asks for the security notice, which waits while the dialog
    // holds the scans and then goes to the stored server.
    ::PostMessageA(window, WM_APP + 11, 1, 0);
    HWND question = WaitForWindow(marlek->id(), "Password", 10000);
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(::GetWindow(question, GW_OWNER), dialog) << "the question stands over the window the user is in";
    Press(question, kPwdCancel);
    ASSERT_TRUE(WaitUntil([&] { return !::IsWindow(question); }, 10000));
    EXPECT_FALSE(::IsWindowEnabled(window)) << "the question's close freed the main window under the dialog";

    // A second dialog would take the edited server as stored.
    Post(IDM_OPTIONS_NOTIFICATION);
    EXPECT_FALSE(WaitUntil([&] { return CountWindows(marlek->id(), "Notification Options") > 1; }, 2000))
        << "a second Notification Options opened over the first";

    // Test with the changed server asks for the password; refused, it sends nothing.
    question = AskedAfter(dialog, kNotifyTest);
    ASSERT_NE(question, nullptr) << "no password asked for the changed server";
    Press(question, kPwdCancel);
    ASSERT_TRUE(WaitUntil([&] { return !::IsWindow(question); }, 10000));
    Press(dialog, kNotifyCancel);
    ASSERT_TRUE(WaitUntil([&] { return !::IsWindow(dialog); }, 10000));
    EXPECT_TRUE(WaitUntil([&] { return stored.Received().find("PASS S3cretFtp!") != std::string::npos; }, 60000))
        << "the security notice went nowhere: " << stored.Received();
    EXPECT_TRUE(WaitUntil([&] { return stored.Connections() == 2; }, 60000)) << "no notice for the second question";
    EXPECT_EQ(typed.Connections(), 0) << typed.Received();
}

// A locked window with file and edit commands disabled: the notice's file
// set to the data file is kept by no OK without the password, and a stored
// one is never written into.
TEST_F(LockedMarlek, NoNoticeIsAppendedToTheDataFile) {
    Options options = kNoExit;
    options[2] = "DisFile";
    options[8] = "AlwExit";
    Prepare(options);
    const std::string events = folder.Read("events.edf");
    Start();
    Post(IDM_OPTIONS_NOTIFICATION);
    HWND dialog = WaitForWindow(marlek->id(), "Notification Options", 10000);
    ASSERT_NE(dialog, nullptr);
    HWND methods = ::GetDlgItem(dialog, kNotifyMethodList);
    ::SendMessageW(methods, CB_SETCURSEL, 3, 0);
    ::SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(kNotifyMethodList, CBN_SELCHANGE), reinterpret_cast<LPARAM>(methods));
    SetText(::GetDlgItem(dialog, kNotifyBox), folder.Path("events.edf"));
    ::SendMessageW(::GetDlgItem(dialog, kNotifyFlagBox + 3), BM_CLICK, 0, 0);
    HWND question = AskedAfter(dialog, kNotifyOk);
    ASSERT_NE(question, nullptr) << "OK kept another file without the password";
    Press(question, kPwdCancel);
    ASSERT_TRUE(WaitUntil([&] { return !::IsWindow(question); }, 5000));
    Press(dialog, kNotifyCancel);
    ASSERT_TRUE(WaitUntil([&] { return !::IsWindow(dialog); }, 10000));
    // Ctrl+F4 and Cancel: a security event.
    ::PostMessageA(window, WM_APP + 11, 1, 0);
    question = WaitForWindow(marlek->id(), "Password", 10000);
    ASSERT_NE(question, nullptr);
    Press(question, kPwdCancel);
    ASSERT_TRUE(WaitUntil([&] { return folder.Read("marlek.log").find("access denied") != std::string::npos; }));
    UnlockAndClose();
    EXPECT_EQ(folder.Read("events.edf").find("Security event"), std::string::npos) << folder.Read("events.edf");

    // Stored so before: still nothing is written into it.
    WriteMarlekSettings(folder);
    folder.Write("marlek.ini", folder.Read("marlek.ini") + "[qv_Notify]\r\nNotifyMode=TEXT\r\nNotifyFile=" +
                                   folder.Path("events.edf") + "\r\nNotifyFlags=0001\r\n");
    Start();
    ::PostMessageA(window, WM_APP + 11, 1, 0);
    question = WaitForWindow(marlek->id(), "Password", 10000);
    ASSERT_NE(question, nullptr);
    Press(question, kPwdCancel);
    EXPECT_TRUE(WaitUntil([&] { return folder.Read("marlek.log").find("program's own files") != std::string::npos; }))
        << folder.Read("marlek.log");
    UnlockAndClose();
    EXPECT_EQ(folder.Read("events.edf").find("Security event"), std::string::npos) << folder.Read("events.edf");
}

// A hold begun in one process holds in the next: closing and starting again
// opens no question, and the doubled hold of the record is the one logged.
TEST_F(LockedMarlek, ARestartDuringAHoldBuysNoGuesses) {
    Options options = kNoExit;
    options[8] = "AlwExit";
    Prepare(options);
    // Earlier holds have doubled the next one to 40 s.
    folder.Write("Marlek.pwh", "Refused=0\r\nNextHold=40000\r\nHoldEnds=0\r\n");
    Start();
    ThreeWrongEntries();
    EXPECT_TRUE(WaitUntil([&] { return folder.Read("marlek.log").find("waits 40 seconds") != std::string::npos; }))
        << folder.Read("marlek.log");
    CloseMarlek(*marlek);

    Start();
    Post(IDM_PASSWORD_ENTER);
    EXPECT_EQ(WaitForWindow(marlek->id(), "Password", 3000), nullptr) << "the restart ended the hold";
    EXPECT_NE(Activity().find("Too many wrong passwords"), std::string::npos) << Activity();
    CloseMarlek(*marlek);
    window = nullptr;
}

// The hold's message on the activity line goes when the hold ends.
TEST_F(LockedMarlek, TheHoldMessageGoesWhenTheHoldEnds) {
    Options options = kNoExit;
    options[8] = "AlwExit";
    Prepare(options);
    Start();
    ThreeWrongEntries();
    Post(IDM_PASSWORD_ENTER);
    ASSERT_TRUE(WaitUntil([&] { return Activity().find("Too many wrong passwords") != std::string::npos; }, 4000))
        << Activity();
    EXPECT_TRUE(WaitUntil([&] { return Activity().empty(); }, 10000)) << "still there: " << Activity();
    EXPECT_GE(::GetTickCount64() - struck, 4000u) << "gone before the hold ended";
    CloseMarlek(*marlek);
    window = nullptr;
}

// Exit to the runner is an exit: with file commands allowed and exit not, a
// posted command 2005 neither ends the window nor starts the runner.
TEST_F(LockedMarlek, APostedExitToTheRunnerIsRefusedWhileExitIs) {
    Prepare(kNoExit);
    folder.CopyProgram("Wexlo.exe");
    Start();
    Post(IDM_FILE_EXIT_TO_RUNNER);
    EXPECT_FALSE(marlek->WaitForExit(4000)) << "the locked window exited to the runner";
    EXPECT_EQ(::FindWindowA(nullptr, "Brastel Service"), nullptr) << "the runner was started";
    Post(IDM_FILE_EXIT);
    EXPECT_FALSE(marlek->WaitForExit(1500)) << "a posted Exit ended it";
    UnlockAndClose();
}

class LockedRunner : public ::testing::Test {
protected:
    ProgramFolder folder;
    std::unique_ptr<StartedProcess> wexlo;
    HWND window = nullptr;

    void Start() {
        folder.CopyProgram("Wexlo.exe");
        folder.Write("Marlek.pwd", PasswordOptionsFileOf(kNoExit));
        folder.Write("events.edf", "!Tavrix 3!\r\n");
        WriteMarlekSettings(folder);
        wexlo = std::make_unique<StartedProcess>(folder.Path("Wexlo.exe"), "", folder.dir());
        ASSERT_TRUE(wexlo->started()) << wexlo->startError();
        ASSERT_TRUE(WaitUntil([&] { return (window = ::FindWindowA(nullptr, "Brastel Service")) != nullptr; }, 30000));
        ASSERT_TRUE(WaitUntil([&] { return Log().find("Brastel Startup") != std::string::npos; }));
    }
    std::string Log() const { return folder.Read("marlek.log"); }
    std::string Status() const { return ControlText(::GetDlgItem(window, kRunnerLabel3Id)); }
};

// The service's orders come from its control handler only: the same window
// messages posted by another program stop, pause or resume nothing.
TEST_F(LockedRunner, PostedServiceOrdersFromAnotherProgramDoNothing) {
    Start();
    for (UINT message = WM_APP + 10; message <= WM_APP + 13; ++message) ::PostMessageA(window, message, 0, 0);
    ::PostMessageA(window, WM_APP + 12, 0, 0);
    EXPECT_FALSE(wexlo->WaitForExit(4000)) << "a posted stop ended the locked runner";
    EXPECT_TRUE(::IsWindow(window));
    EXPECT_NE(Status(), "Paused") << "a posted pause paused it";
    EXPECT_EQ(Log().find("Brastel Shutdown"), std::string::npos) << Log();
}

// The service control manager's own orders still reach the runner service,
// through its control handler and the queue in its process.
TEST(RunnerService, TheManagersPauseContinueAndStopStillArrive) {
    struct Cleanup {
        ~Cleanup() { win::RemoveService("Wexlo"); }
    } cleanup;
    win::RemoveService("Wexlo");
    ProgramFolder folder;
    folder.CopyProgram("Wexlo.exe");
    folder.Write("events.edf", "!Tavrix 3!\r\n");
    WriteMarlekSettings(folder);
    ASSERT_EQ(win::InstallService("Wexlo", "Brastel Service", "\"" + folder.Path("Wexlo.exe") + "\""),
              win::InstallServiceResult::Created);
    const auto state = [] { return win::ServiceStateText("Wexlo"); };
    ASSERT_TRUE(win::StartServiceByName("Wexlo"));
    ASSERT_TRUE(WaitUntil([&] { return state() == "Running"; }, 60000)) << state();
    ASSERT_TRUE(WaitUntil([&] { return folder.Read("marlek.log").find("Brastel Startup") != std::string::npos; }));
    ASSERT_TRUE(win::PauseServiceByName("Wexlo"));
    EXPECT_TRUE(WaitUntil([&] { return state() == "Paused"; }, 20000)) << state();
    ASSERT_TRUE(win::ContinueServiceByName("Wexlo"));
    EXPECT_TRUE(WaitUntil([&] { return state() == "Running"; }, 20000)) << state();
    ASSERT_TRUE(win::StopServiceByName("Wexlo"));
    EXPECT_TRUE(WaitUntil([&] { return state() == "Stopped"; }, 30000)) << state();
    EXPECT_TRUE(WaitUntil([&] { return folder.Read("marlek.log").find("Brastel Shutdown") != std::string::npos; }))
        << folder.Read("marlek.log");
}

// After a session end the runner writes its shut-down line once.
TEST_F(LockedRunner, ASessionEndLogsTheShutDownOnce) {
    Start();
    DWORD_PTR answer = 0;
    ASSERT_TRUE(::SendMessageTimeoutA(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_NORMAL, 10000, &answer));
    ::SendMessageTimeoutA(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_NORMAL, 10000, &answer);
    EXPECT_TRUE(wexlo->WaitForExit(20000)) << "the session end did not end the runner";
    const std::string log = Log();
    ASSERT_NE(log.find("Brastel Shutdown"), std::string::npos) << log;
    EXPECT_EQ(log.find("Brastel Shutdown"), log.rfind("Brastel Shutdown")) << log;
}

}  // namespace
}  // namespace tavrix::e2e
