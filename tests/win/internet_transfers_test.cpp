// The transfers through WinInet against real servers on 127.0.0.1: the HTTP
// server of Python's standard library and a pyftpdlib FTP server, started as
// Unix processes from here (Wine's start /unix) in a folder under /tmp.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/event_fields.h"
#include "core/password_codec.h"
#include "core/program_fakes.h"
#include "core/test_support.h"
#include "engine/internet_transfers.h"
#include "engine/mail_phone_win32.h"
#include "engine/notifications.h"
#include "engine/pumped_internet_api.h"
#include "engine/wininet_api_win32.h"
#include "win/message_pump_win32.h"
#include "win/system_services_win32.h"
#include "win/silent_server.h"

namespace tavrix {
namespace {

constexpr const char* kPython = "/usr/bin/python3";

// Serves a folder until a stop file appears (or two minutes pass), and
// writes its port, or why it could not start, into a file.
constexpr const char* kServerScript = R"PY(
import os, sys, threading, time
mode, root, portfile, stopfile = sys.argv[1:5]
null = os.open(os.devnull, os.O_WRONLY)
os.dup2(null, 1)
os.dup2(null, 2)
def tell(text):
    with open(portfile + ".part", "w") as f:
        f.write(text)
    os.replace(portfile + ".part", portfile)
deadline = time.time() + 120
def stopping():
    return os.path.exists(stopfile) or time.time() > deadline
if mode == "http":
    import functools, http.server
    class Quiet(http.server.SimpleHTTPRequestHandler):
        def log_message(self, *args):
            pass
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Quiet, directory=root))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    tell(str(server.server_address[1]))
    while not stopping():
        time.sleep(0.1)
    server.shutdown()
else:
    try:
        from pyftpdlib.authorizers import DummyAuthorizer
        from pyftpdlib.handlers import FTPHandler
        from pyftpdlib.servers import FTPServer
    except ImportError:
        tell("no pyftpdlib")
        sys.exit(0)
    import logging
    logging.basicConfig(level=logging.CRITICAL)
    users = DummyAuthorizer()
    users.add_user("anna", "s3cret", root, perm="elradfmw")
    FTPHandler.authorizer = users
    server = FTPServer(("127.0.0.1", 0), FTPHandler)
    tell(str(server.address[1]))
    while not stopping():
        server.serve_forever(timeout=0.1, blocking=False)
    server.close_all()
)PY";

std::string WinPath(const std::string& unixPath) {
    std::string p = "Z:" + unixPath;
    for (char& c : p)
        if (c == '/') c = '\\';
    return p;
}

std::string ReadFileText(const std::string& path) {
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFileText(const std::string& path, const std::string& bytes) {
    std::ofstream out(std::filesystem::path(path), std::ios::binary);
    out << bytes;
}

class LocalServer {
public:
    // "" when it serves; else why not.
    std::string Start(const std::string& mode) {
        if (::GetFileAttributesA(WinPath(kPython).c_str()) == INVALID_FILE_ATTRIBUTES)
            return std::string(kPython) + " is not installed";
        static int counter = 0;
        unix_ = "/tmp/tavrix-inet-" + std::to_string(::GetCurrentProcessId()) + "-" +
                std::to_string(::GetTickCount64()) + "-" + std::to_string(counter++);
        std::filesystem::create_directories(std::filesystem::path(WinPath(unix_ + "/root")));
        WriteFileText(WinPath(unix_ + "/server.py"), kServerScript);
        std::string command = "start.exe /unix " + std::string(kPython) + " " + unix_ + "/server.py " + mode + " " +
                              unix_ + "/root " + unix_ + "/port " + unix_ + "/stop";
        STARTUPINFOA si{};
        si.cb = sizeof(si);
        PROCESS_INFORMATION pi{};
        if (!::CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                              &si, &pi))
            return "start.exe could not run: error " + std::to_string(::GetLastError());
        ::WaitForSingleObject(pi.hProcess, 10000);
        ::CloseHandle(pi.hThread);
        ::CloseHandle(pi.hProcess);
        const std::string portFile = WinPath(unix_ + "/port");
        for (int i = 0; i < 150 && ::GetFileAttributesA(portFile.c_str()) == INVALID_FILE_ATTRIBUTES; ++i) ::Sleep(100);
        const std::string said = ReadFileText(portFile);
        if (said.empty()) return "the " + mode + " server did not start";
        if (said.find_first_not_of("0123456789") != std::string::npos) return said;
        port = std::stoi(said);
        return std::string();
    }
    ~LocalServer() {
        if (unix_.empty()) return;
        WriteFileText(WinPath(unix_ + "/stop"), "");
        ::Sleep(300);
        std::error_code ec;
        std::filesystem::remove_all(std::filesystem::path(WinPath(unix_)), ec);
    }
    // The served folder, as Windows sees it, with a trailing backslash.
    std::string Root() const { return WinPath(unix_ + "/root/"); }
    int port = 0;

private:
    std::string unix_;
};

constexpr int kEvent = 0;

struct Transfer {
    test::CoreFixture f;
    win::SystemClock clock;
    Win32MessagePump pump;
    test::RecordingStatus status;
    Notifier notifier;
    WinInetApi api;
    Win32LocalFolders folders;
    InternetServices inet{api, folders, status, notifier, {}, {}, {}};
    Core& core = f.core;
    test::TempFolder local;

    Transfer() {
        core.svc.clock = &clock;
        core.svc.pump = &pump;
        core.EventTable.resize(1);
        core.gLastEvent = 0;
        core.EventTable[0][fldType] = "Inet";
        core.EventTable[0][fldDescription] = "Transfer";
        core.EventTable[0][fldLogFlags] = "2";
        core.EventTable[0][fldSwitch] = "1";  // passive
        core.EventTable[0][fldOptions] = "0";
    }
    void Params(const std::string& url, const std::string& server, const std::string& password,
                const std::string& localFile, const std::string& ftpDir) {
        core.EventTable[0][fldInetParams] = "|" + url + "|" + server + "|anna|" +
                                            *ProtectPassword(f.protector, password) + "|" + localFile + "|" + ftpDir +
                                            "|" + local.dir() + "|None";
    }
    std::string Log() const { return f.folder.Exists("marlek.log") ? f.folder.Read("marlek.log") : ""; }
};

std::string Bytes(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = char('A' + i % 26);
    return s;
}

TEST(WinInetHttp, DownloadsAFileAndRefusesAnErrorPage) {
    LocalServer server;
    if (const std::string why = server.Start("http"); !why.empty()) GTEST_SKIP() << why;
    WriteFileText(server.Root() + "report.bin", Bytes(10000));
    const std::string base = "http://127.0.0.1:" + std::to_string(server.port) + "/";

    Transfer t;
    t.Params(base + "report.bin", "", "", "", "");
    HttpDownload(t.core, t.inet, kEvent);
    EXPECT_EQ(t.local.Read("report.bin"), Bytes(10000));
    EXPECT_EQ(t.status.LastActivity(), "Downloaded: report.bin to " + t.local.dir());
    EXPECT_TRUE(t.core.gErrorMessage.empty()) << t.core.gErrorMessage;
    EXPECT_NE(t.Log().find(" - URL: " + base + "report.bin\r\n"), std::string::npos);

    Transfer missing;
    missing.Params(base + "missing.bin", "", "", "", "");
    HttpDownload(missing.core, missing.inet, kEvent);
    EXPECT_EQ(missing.core.gErrorMessage, "Could not open location " + base + "missing.bin");
    EXPECT_FALSE(missing.local.Exists("missing.bin")) << "the server's error page is not saved";
}

TEST(WinInetHttp, IsUrlAvailable) {
    LocalServer server;
    if (const std::string why = server.Start("http"); !why.empty()) GTEST_SKIP() << why;
    Transfer t;
    std::string up = "http://127.0.0.1:" + std::to_string(server.port) + "/";
    EXPECT_TRUE(IsUrlAvailable(t.core, t.inet, up));
    std::string down = "http://127.0.0.1:1/";
    EXPECT_FALSE(IsUrlAvailable(t.core, t.inet, down));
}

TEST(WinInetFtp, UploadsMatchesAndDownloadsThemBack) {
    LocalServer server;
    if (const std::string why = server.Start("ftp"); !why.empty()) GTEST_SKIP() << why;
    std::filesystem::create_directory(std::filesystem::path(server.Root() + "in"));
    const std::string host = "127.0.0.1:" + std::to_string(server.port);

    Transfer up;
    up.local.Write("a.log", Bytes(250));
    up.local.Write("b.log", Bytes(5000));
    up.local.Write("c.bin", "skip");
    up.Params("", host, "s3cret", up.local.Path("*.log"), "/in");
    FtpUpload(up.core, up.inet, kEvent);
    EXPECT_TRUE(up.core.gErrorMessage.empty()) << up.core.gErrorMessage;
    EXPECT_EQ(ReadFileText(server.Root() + "in\\a.log"), Bytes(250));
    EXPECT_EQ(ReadFileText(server.Root() + "in\\b.log"), Bytes(5000));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(server.Root() + "in\\c.bin")));
    EXPECT_NE(up.Log().find(" - Upload complete\r\n"), std::string::npos);

    Transfer down;
    down.local.Write("a.log", "already here");
    down.Params("", host, "s3cret", "", "/in/*.log");
    FtpDownload(down.core, down.inet, kEvent);
    EXPECT_EQ(down.local.Read("a.log"), "already here");
    EXPECT_EQ(down.local.Read("a(0).log"), Bytes(250));
    EXPECT_EQ(down.local.Read("b.log"), Bytes(5000));
    EXPECT_EQ(down.status.LastActivity(), "Download complete (2 files, 5.25KB)");
    EXPECT_NE(down.Log().find(" - 2 files found, downloading...\r\n"), std::string::npos);

    Transfer one;
    one.Params("", host, "s3cret", "", "/in/b.log");
    one.core.EventTable[0][fldSwitch] = "0";  // active mode
    FtpDownload(one.core, one.inet, kEvent);
    EXPECT_EQ(one.status.LastActivity(), "Downloaded: b.log (5.00KB)");
    EXPECT_EQ(one.local.Read("b.log"), Bytes(5000));
}

TEST(WinInetFtp, ABadPasswordIsRefused) {
    LocalServer server;
    if (const std::string why = server.Start("ftp"); !why.empty()) GTEST_SKIP() << why;
    Transfer t;
    t.local.Write("a.log", "x");
    t.Params("", "127.0.0.1:" + std::to_string(server.port), "wrong", t.local.Path("a.log"), "");
    FtpUpload(t.core, t.inet, kEvent);
    EXPECT_EQ(t.core.gErrorMessage,
              "Err: Unable to connect to FTP server.  Could be invalid/unreachable address, or bad username/password");
    EXPECT_EQ(t.status.errors.size(), 1u);
}


TEST(WinInetFtp, NotificationPageIsUploadedAndGrowsByOneRowEachTime) {
    LocalServer server;
    if (const std::string why = server.Start("ftp"); !why.empty()) GTEST_SKIP() << why;
    std::filesystem::create_directory(std::filesystem::path(server.Root() + "pub"));
    Transfer t;
    SimpleMapiMail mail("no_mapi_here.dll");
    TapiPhone phone("no_tapi_here.dll");
    NotificationSender sender{NotificationServices{mail, phone, t.inet, t.status, "Tavrix Pro",
                                                   [](Core& c, int mode) { return WriteSetup(c, mode); }}};
    Settings& s = t.core.settings;
    s.NotifyMode = "HTML";
    s.NotifyFTPaddr = "127.0.0.1:" + std::to_string(server.port);
    s.nFTPLogin = "anna";
    s.nFTPPass = "s3cret";
    s.NotifyFTPDir = "/pub";
    for (const char* body : {"first <run>", "second run"}) {
        t.core.gNotifySubject = "QV Notify: Running Event";
        t.core.gNotifyBody = body;
        std::string method;
        // The ten-second rule between sessions is tested on its own; here it would only wait.
        t.inet.state.gLastInetClose.reset();
        sender.SendNotification(t.core, method);
        EXPECT_EQ(t.core.gErrorMessage, "") << body;
        EXPECT_EQ(t.status.LastActivity(), "QV Notify: Uploaded qvnotify.html to " + s.NotifyFTPaddr) << body;
    }
    const std::string page = ReadFileText(server.Root() + "pub\\qvnotify.html");
    EXPECT_EQ(std::count(page.begin(), page.end(), '\n'), 19) << page;
    EXPECT_NE(page.find("<TD BGCOLOR=\"#FCFCFC\">first &lt;run&gt;</TD>"), std::string::npos) << page;
    EXPECT_LT(page.find("first &lt;run&gt;"), page.find("second run"));
    EXPECT_EQ(page.substr(page.rfind("</TABLE>")).find("</HTML>"), 15u) << "the page still ends as a page";
    EXPECT_EQ(t.Log().find("s3cret"), std::string::npos);
}

std::atomic<int> gTicks{0};
void CALLBACK CountTick(HWND, UINT, UINT_PTR, DWORD) { ++gTicks; }

// Every transfer and the page notice against a server that never answers:
// each ends with its own failure text within its time-outs, while the window
// of the thread answers and its timer keeps ticking.
TEST(SilentServerTransfers, EndInTheirTimeOutsWithTheirTextsWhileTheWindowAnswers) {
    test::SilentServer server;
    ASSERT_NE(server.port, 0) << "no listener: error " << ::WSAGetLastError();
    const InternetTimeouts limits{1000, 2000};
    Transfer t;
    auto library = std::make_shared<WinInetApi>();
    library->limits = limits;
    PumpedInternetApi api(library, t.core, WakerOfThisThread(), limits);
    InternetServices inet{api, t.folders, t.status, t.notifier, {}, {}, {}};
    HWND window = ::CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    ASSERT_NE(::SetTimer(window, 1, 100, &CountTick), 0u);

    const std::string server127 = "127.0.0.1:" + std::to_string(server.port);
    struct Run {
        const char* what;
        std::function<void()> run;
        std::function<std::string()> text;
        std::string want;
    };
    SimpleMapiMail mail("no_mapi_here.dll");
    TapiPhone phone("no_tapi_here.dll");
    NotificationSender sender{NotificationServices{mail, phone, inet, t.status, "Tavrix Pro",
                                                   [](Core& c, int mode) { return WriteSetup(c, mode); }}};
    const Run runs[] = {
        {"FTP download", [&] { FtpDownload(t.core, inet, kEvent); }, [&] { return t.status.LastActivity(); },
         "Err: Unable to connect to FTP server."},
        {"FTP upload", [&] { FtpUpload(t.core, inet, kEvent); }, [&] { return t.core.gErrorMessage; },
         "Err: Unable to connect to FTP server.  Could be invalid/unreachable address, or bad username/password"},
        {"HTTP download", [&] { HttpDownload(t.core, inet, kEvent); }, [&] { return t.core.gErrorMessage; },
         "Could not open location http://" + server127 + "/report.bin"},
        {"page notice",
         [&] {
             t.core.settings.NotifyMode = "HTML";
             t.core.settings.NotifyFTPaddr = server127;
             std::string method;
             sender.SendNotification(t.core, method);
         },
         [&] { return t.core.gErrorMessage.empty() ? t.status.LastActivity() : t.core.gErrorMessage; },
         "Notify Err: Unable to connect to FTP server."},
    };
    t.local.Write("up.txt", "data");
    test::Responsiveness answers(window);
    for (const Run& r : runs) {
        SCOPED_TRACE(r.what);
        t.Params("http://" + server127 + "/report.bin", server127, "s3cret", t.local.Path("up.txt"), "/in/a.txt");
        t.core.gErrorMessage.clear();
        inet.state.gLastInetClose.reset();
        const int ticksBefore = gTicks;
        const ULONGLONG start = ::GetTickCount64();
        r.run();
        const ULONGLONG took = ::GetTickCount64() - start;
        EXPECT_EQ(r.text(), r.want);
        // Connecting may take both limits; the transfers' own short waits come on top.
        EXPECT_GE(took, limits.connectMs + limits.dataMs - 100);
        EXPECT_LT(took, limits.connectMs + limits.dataMs + 3000);
        EXPECT_GE(gTicks - ticksBefore, int(took / 100 / 2)) << "the timer stopped during the wait";
    }
    answers.Stop();
    EXPECT_EQ(answers.unanswered, 0);
    EXPECT_LT(answers.longestMs, 1000u) << "asked at " << answers.longestAt;
    EXPECT_GT(answers.asks, 20);
    EXPECT_GE(server.Accepted(), 4u) << "every run reached the server";
    ::KillTimer(window, 1);
    ::DestroyWindow(window);
}

}  // namespace
}  // namespace tavrix
