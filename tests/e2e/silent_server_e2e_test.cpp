// The real Marlek.exe running an FTP download from a server that accepts the
// connection and never answers: the window keeps answering, an event that
// comes due meanwhile runs on time, and the download ends with its failure
// text within the session's time-outs.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "e2e/e2e_support.h"
#include "resource.h"
#include "win/silent_server.h"

namespace tavrix::e2e {
namespace {

constexpr char kHeader[] = "!Tavrix 3!\r\n";
// Connecting may take the connect time-out and the answer time-out together.
constexpr DWORD kConnectAndAnswerMs = 15000 + 30000;

TEST(SilentServerE2E, ADownloadFromASilentServerHoldsNeitherTheWindowNorTheSchedule) {
    test::SilentServer server;
    ASSERT_NE(server.port, 0);
    ProgramFolder folder;
    folder.CopyProgram("Marlek.exe");
    folder.CopyProgram("recorder.exe");
    const std::string download = "||127.0.0.1:" + std::to_string(server.port) + "|anna|s3cret||/in/report.txt|" +
                                 folder.dir() + "|None";
    const SYSTEMTIME due = LocalTimeIn(20);
    const std::string events =
        EventLines(LocalTimeIn(0), false,
                   {{0, "Fetch report"}, {15, "Inet"}, {38, download}, {39, "Download File (FTP)"}, {41, "0"}}) +
        EventLines(due, true,
                   {{0, "Due meanwhile"},
                    {1, folder.dir()},
                    {2, "recorder.exe"},
                    {3, "/title \"Due meanwhile\" /log \"" + folder.Path("due.log") + "\""},
                    {8, "0.05"}});
    folder.Write("events.edf", kHeader + events);
    folder.Write("marlek.ini", "[marlek]\r\nConfirm=0\r\nuseTips=0\r\nEventSort=3\r\nDataFilePath=" + folder.dir() +
                                   "\r\nDataFileName=events.edf\r\n");
    StartedProcess marlek(folder.Path("Marlek.exe"), "", folder.dir());
    ASSERT_TRUE(marlek.started());
    HWND window = WaitForWindow(marlek.id(), "Tavrix Professional", 30000);
    ASSERT_NE(window, nullptr);
    HWND list = Descendant(window, IDC_COLUMN_LIST_0);
    ASSERT_TRUE(WaitUntil([&] { return ::SendMessageW(list, LB_GETCOUNT, 0, 0) == 2; }));
    // Let the start-up finish first (its first activation and notices).
    ::Sleep(5000);

    // Run Now on the download (row 0): the scans go on while it runs.
    const ULONGLONG started = ::GetTickCount64();
    ASSERT_TRUE(RunNowOfRow(window, 0, 2));
    test::Responsiveness answers(window);

    const std::string failure = "Err: Unable to connect to FTP server.";
    ASSERT_TRUE(WaitUntil([&] { return server.Accepted() > 0; }, 15000)) << "the download never reached the server";
    const DWORD ranAt = folder.WaitForText("due.log", "READY", 60);
    const bool failed = WaitUntil([&] { return folder.Read("marlek.log").find(failure) != std::string::npos; },
                                  kConnectAndAnswerMs + 15000);
    const ULONGLONG ended = ::GetTickCount64();
    const DWORD endedTick = ::GetTickCount();
    answers.Stop();
    const std::string log = folder.Read("marlek.log");
    EXPECT_TRUE(failed) << log;
    EXPECT_LT(ended - started, kConnectAndAnswerMs + 10000) << log;
    EXPECT_EQ(answers.unanswered, 0) << "the window did not answer within a second";
    EXPECT_LT(answers.longestMs, 1000u);

    // The due event ran while the download still waited for the server.
    ASSERT_NE(ranAt, 0u) << "the due event did not run\n" << log;
    SYSTEMTIME now;
    ::GetLocalTime(&now);
    const auto seconds = [](const SYSTEMTIME& t) { return t.wHour * 3600 + t.wMinute * 60 + t.wSecond; };
    const long dueIn = seconds(due) - seconds(now);  // negative: already past
    const long ranAgo = long(DWORD(::GetTickCount() - ranAt) / 1000);
    EXPECT_LE(-dueIn - ranAgo, 6) << "the due event ran late\n" << log;
    EXPECT_LT(long(ranAt - endedTick), 0) << "it ran only after the download had ended";
    EXPECT_TRUE(folder.WaitForText("due.log", "EXIT", 30));
    // A close while the run still ends would be asked about.
    EXPECT_TRUE(WaitUntil([&] { return folder.Read("marlek.log").find("End Task:  Fetch report") != std::string::npos; }));
    ::Sleep(2000);
    CloseMarlek(marlek);
    if (::testing::Test::HasFailure()) ADD_FAILURE() << folder.Read("marlek.log");
}

// The notices of the program's start and end go to an FTP server that never
// answers: a close ends the program within a few seconds all the same, and
// the log says that the shut-down notice was not sent.
TEST(SilentServerE2E, ACloseIsNotHeldByANoticeToASilentServer) {
    test::SilentServer server;
    ASSERT_NE(server.port, 0);
    ProgramFolder folder;
    folder.CopyProgram("Marlek.exe");
    folder.Write("events.edf", kHeader + EventLines(LocalTimeIn(0), false, {{0, "Never due"}, {2, "x.exe"}}));
    folder.Write("marlek.ini", "[marlek]\r\nConfirm=0\r\nuseTips=0\r\nDataFilePath=" + folder.dir() +
                                   "\r\nDataFileName=events.edf\r\n[qv_Notify]\r\nNotifyMode=HTML\r\nNotifyFlags=0010\r\n"
                                   "NotifyFTPaddr=127.0.0.1:" + std::to_string(server.port) + "\r\nnFTPLogin=anna\r\n");
    StartedProcess marlek(folder.Path("Marlek.exe"), "", folder.dir());
    ASSERT_TRUE(marlek.started());
    HWND window = WaitForWindow(marlek.id(), "Tavrix Professional", 30000);
    ASSERT_NE(window, nullptr);
    // The start-up notice is waiting for the server when the close comes.
    ASSERT_TRUE(WaitUntil([&] { return server.Accepted() > 0; }, 15000)) << "no notice reached the server";
    const ULONGLONG asked = ::GetTickCount64();
    ::PostMessageA(window, WM_CLOSE, 0, 0);
    const bool ended = marlek.WaitForExit(30000);
    const ULONGLONG took = ::GetTickCount64() - asked;
    const std::string log = folder.Read("marlek.log");
    ASSERT_TRUE(ended) << log;
    EXPECT_LT(took, 12000u) << log;
    // The start-up notice given up by the close closed a session a moment
    // ago: the shut-down notice is not sent for the ten-second wait, or, had
    // it been asked for later, for the silent server.
    const bool notSent = log.find("The shut-down notification was not sent") != std::string::npos ||
                         log.find("The notice was not sent: the ten-second wait") != std::string::npos;
    EXPECT_TRUE(notSent) << log;
    EXPECT_NE(log.find("Tavrix Shutdown"), std::string::npos) << log;
}

}  // namespace
}  // namespace tavrix::e2e
