// The real Marlek.exe against a pyftpdlib server on 127.0.0.1 (started as a
// Unix process through Wine's start /unix): an "events run" page notice whose
// upload the server holds for seconds delays no run, and a passive answer
// that names another address does not take the data connection there.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "e2e/e2e_support.h"
#include "resource.h"
#include "win/py_ftp_server.h"
#include "win/silent_server.h"

namespace tavrix::e2e {
namespace {

constexpr char kHeader[] = "!Tavrix 3!\r\n";

std::string NoticeSettings(const ProgramFolder& folder, const test::PyFtpServer& server) {
    return "[marlek]\r\nConfirm=0\r\nuseTips=0\r\nEventSort=3\r\nDataFilePath=" + folder.dir() +
           "\r\nDataFileName=events.edf\r\n[qv_Notify]\r\nNotifyMode=HTML\r\nNotifyFlags=1000\r\nNotifyFTPaddr=" +
           server.Address() + "\r\nnFTPLogin=anna\r\nnFTPPass=s3cret\r\nNotifyFTPDir=/\r\n";
}

Fields Recorder(const ProgramFolder& folder, const std::string& name) {
    return {{0, name},
            {1, folder.dir()},
            {2, "recorder.exe"},
            {3, "/title \"" + name + "\" /log \"" + folder.Path(name + ".log") + "\""},
            {8, "0.05"}};
}

// Two probes 3 s apart, each with an "events run" page notice; the server
// holds the store of the page for 8 s. Each probe runs in its own second,
// the second one while the first one's notice is still being uploaded, and
// the notice still reaches the server after its run.
TEST(FtpNoticeE2E, ANoticeThatTheServerHoldsDelaysNoRun) {
    test::PyFtpServer server;
    test::PyFtpOptions holding;
    holding.holdStoreSeconds = 8;
    if (const std::string why = server.Start(holding); !why.empty()) GTEST_SKIP() << why;
    ProgramFolder folder;
    folder.CopyProgram("Marlek.exe");
    folder.CopyProgram("recorder.exe");
    // Both probes within one minute, the first some 10 s from now.
    int inSeconds = 10;
    while (LocalTimeIn(inSeconds).wSecond > 56) ++inSeconds;
    const ULONGLONG firstDueTick = ::GetTickCount64() + ULONGLONG(inSeconds) * 1000;
    const SYSTEMTIME first = LocalTimeIn(inSeconds);
    SYSTEMTIME second = first;
    second.wSecond = WORD(first.wSecond + 3);
    folder.Write("events.edf", kHeader + EventLines(first, true, Recorder(folder, "Probe one")) +
                                   EventLines(second, true, Recorder(folder, "Probe two")));
    folder.Write("marlek.ini", NoticeSettings(folder, server));
    StartedProcess marlek(folder.Path("Marlek.exe"), "", folder.dir());
    ASSERT_TRUE(marlek.started());
    ASSERT_NE(WaitForWindow(marlek.id(), "Tavrix Professional", 30000), nullptr);

    const DWORD oneAt = folder.WaitForText("Probe one.log", "READY", 40);
    const DWORD twoAt = folder.WaitForText("Probe two.log", "READY", 40);
    const std::string page = server.Root() + "qvnotify.html";
    const bool begun = std::filesystem::exists(std::filesystem::path(server.Root() + "store-begun"));
    const bool uploadedBeforeTwo = std::filesystem::exists(std::filesystem::path(page));
    const bool uploaded = WaitUntil([&] { return test::FileText(page).find("Probe one") != std::string::npos; }, 30000);
    const std::string log = folder.Read("marlek.log");
    ASSERT_NE(oneAt, 0u) << log;
    ASSERT_NE(twoAt, 0u) << log;
    // The tick count of the first sighting, against when each came due (the
    // second a scan first sees; starting a program takes a moment).
    const auto lateMs = [&](DWORD seenAt, int afterFirst) {
        return long(seenAt - DWORD(firstDueTick)) - afterFirst * 1000;
    };
    EXPECT_LT(lateMs(oneAt, 0), 2500) << "the first probe ran late\n" << log;
    EXPECT_LT(lateMs(twoAt, 3), 2500) << "the second probe waited for the notice\n" << log;
    EXPECT_TRUE(begun) << "the notice had begun its upload when the second probe ran\n" << log;
    EXPECT_FALSE(uploadedBeforeTwo) << "the second probe ran only after the notice\n" << log;
    EXPECT_TRUE(uploaded) << "the notice of the first run never reached the server\n" << log;
    CloseMarlek(marlek);
}

// A free port of 127.0.0.1 as the system hands it out now.
int FreePort() {
    int port = 0;
    const SOCKET probe = test::LoopbackListener(port);
    if (probe != INVALID_SOCKET) ::closesocket(probe);
    ::WSACleanup();
    return port;
}

// A passive download from a server whose answer names 127.0.0.5, where a
// listener waits on the same port: the data connection goes to the server
// the program connected to, and the file arrives.
TEST(FtpNoticeE2E, APassiveAnswerNamingAnotherAddressDoesNotTakeTheDataThere) {
    const int passivePort = FreePort();
    ASSERT_NE(passivePort, 0);
    test::PyFtpServer server;
    test::PyFtpOptions masquerading;
    masquerading.namedAddress = "127.0.0.5";
    masquerading.passivePort = passivePort;
    if (const std::string why = server.Start(masquerading); !why.empty()) GTEST_SKIP() << why;
    std::ofstream(std::filesystem::path(server.Root() + "in\\report.txt"), std::ios::binary) << "the report";

    WSADATA wsa;
    ASSERT_EQ(::WSAStartup(MAKEWORD(2, 2), &wsa), 0);
    const SOCKET elsewhere = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(u_short(passivePort));
    at.sin_addr.s_addr = htonl(0x7F000005);
    ASSERT_EQ(::bind(elsewhere, reinterpret_cast<sockaddr*>(&at), sizeof at), 0) << ::WSAGetLastError();
    ASSERT_EQ(::listen(elsewhere, 4), 0);

    ProgramFolder folder;
    folder.CopyProgram("Marlek.exe");
    const std::string download =
        "||" + server.Address() + "|anna|s3cret||/in/report.txt|" + folder.dir() + "|None";
    folder.Write("events.edf",
                 kHeader + EventLines(LocalTimeIn(0), false,
                                      {{0, "Fetch report"}, {15, "Inet"}, {38, download},
                                       {39, "Download File (FTP)"}, {41, "2"}, {46, "1"}}));
    WriteMarlekSettings(folder);
    StartedProcess marlek(folder.Path("Marlek.exe"), "", folder.dir());
    ASSERT_TRUE(marlek.started());
    HWND window = WaitForWindow(marlek.id(), "Tavrix Professional", 30000);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(RunNowOfRow(window, 0, 1));

    const bool ended = WaitUntil([&] { return folder.Read("marlek.log").find("End Task:  Fetch report") != std::string::npos; }, 60000);
    fd_set pending;
    FD_ZERO(&pending);
    FD_SET(elsewhere, &pending);
    timeval now{0, 0};
    const int reached = ::select(0, &pending, nullptr, nullptr, &now);
    ::closesocket(elsewhere);
    ::WSACleanup();
    const std::string log = folder.Read("marlek.log");
    EXPECT_TRUE(ended) << log;
    EXPECT_EQ(reached, 0) << "a data connection went to the address the answer named\n" << log;
    EXPECT_EQ(folder.Exists("report.txt") ? folder.Read("report.txt") : "", "the report") << log;
    // A close while the run still ends (its pause after the end line) would be asked about.
    ::Sleep(2000);
    CloseMarlek(marlek);
}

}  // namespace
}  // namespace tavrix::e2e
