// The transfers through WinInet against real servers on 127.0.0.1: the HTTP
// server of Python's standard library and a pyftpdlib FTP server, started as
// Unix processes from here (Wine's start /unix) in a folder under /tmp.
#include <winsock2.h>
#include <windows.h>
#include <tlhelp32.h>
#include <psapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <iterator>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/event_fields.h"
#include "core/password_codec.h"
#include "core/program_fakes.h"
#include "core/settings_file.h"
#include "core/test_support.h"
#include "engine/internet_transfers.h"
#include "engine/mail_phone_win32.h"
#include "engine/main_engine_win32.h"
#include "engine/notifications.h"
#include "engine/pumped_internet_api.h"
#include "engine/wininet_api_win32.h"
#include "win/handles.h"
#include "win/message_pump_win32.h"
#include "win/system_services_win32.h"
#include "win/py_ftp_server.h"
#include "win/silent_server.h"

namespace tavrix {
namespace {

using test::FileText;

// Binary mode writes the bytes unchanged; the narrow path goes to std::filesystem::path, which
// converts it through the code page.
void WriteFileText(const std::string& path, const std::string& bytes) {
    std::ofstream out(std::filesystem::path(path), std::ios::binary);
    out << bytes;
}

// The only row in each Transfer's table; every transfer call is given it.
constexpr int kEvent = 0;

// One Inet event with a real clock and message pump on the core, so the transfers wait and pump as
// they would in the program; local is the folder downloads land in.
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
        test::Reshape(core, [&](EventList& t) { t.resize(1); });
        core.EventTable.Edit(0)[fldType] = "Inet";
        core.EventTable.Edit(0)[fldDescription] = "Transfer";
        core.EventTable.Edit(0)[fldLogFlags] = "2";
        core.EventTable.Edit(0)[fldSwitch] = "1";  // passive
        core.EventTable.Edit(0)[fldOptions] = "0";
    }
    // Nine parts, with the user fixed as anna, the password stored protected and the download
    // folder always the local folder; an empty argument leaves its part empty.
    void Params(const std::string& url, const std::string& server, const std::string& password,
                const std::string& localFile, const std::string& ftpDir) {
        core.EventTable.Edit(0)[fldInetParams] = "|" + url + "|" + server + "|anna|" +
                                            *ProtectPassword(f.protector, password) + "|" + localFile + "|" + ftpDir +
                                            "|" + local.dir() + "|None";
    }
    // Empty when the transfer wrote no log file, so a find on it simply fails.
    std::string Log() const { return f.folder.Exists("marlek.log") ? f.folder.Read("marlek.log") : ""; }
};

// A transfer through the off-thread calls, the waiting side's limits and the
// library's own.
std::shared_ptr<WinInetApi> LibraryWith(InternetTimeouts limits) {
    auto library = std::make_shared<WinInetApi>();
    library->limits = limits;
    return library;
}

// Members are built in declaration order, not the initializer list's: t first, so t.core exists
// when api takes it, and inet last since it binds api and t's folders, status and notifier.
struct PumpedTransfer {
    explicit PumpedTransfer(InternetTimeouts limits = {}, InternetTimeouts libraryLimits = {})
        : library(LibraryWith(libraryLimits)), api(library, t.core, WakerOfThisThread(), limits) {}
    Transfer t;
    std::shared_ptr<WinInetApi> library;
    PumpedInternetApi api;
    InternetServices inet{api, t.folders, t.status, t.notifier, {}, {}, {}};
};

// Letters A to Z over and over, so a misplaced or lost block shows as a changed byte: Bytes(28)
// ends in "AB".
std::string Bytes(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = char('A' + i % 26);
    return s;
}

// The snapshot holds every thread of the system, as the process id is ignored for
// TH32CS_SNAPTHREAD, so each entry is filtered by its owner.
int ThreadsOfThisProcess() {
    win::UniqueFileHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    int count = 0;
    for (BOOL more = ::Thread32First(snapshot.get(), &entry); more; more = ::Thread32Next(snapshot.get(), &entry))
        count += entry.th32OwnerProcessID == ::GetCurrentProcessId() ? 1 : 0;
    return count;
}

// Pumps this thread's messages until `done` or `ms` pass.
bool PumpUntil(const std::function<bool()>& done, DWORD ms) {
    // done() is checked once more after the loop, so a condition met during the last sleep still
    // counts; this thread's timers and posted messages are dispatched meanwhile.
    const ULONGLONG end = ::GetTickCount64() + ms;
    while (!done() && ::GetTickCount64() < end) {
        MSG msg;
        while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageA(&msg);
        ::Sleep(50);
    }
    return done();
}

TEST(WinInetHttp, DownloadsAFileAndRefusesAnErrorPage) {
    test::PyHttpServer server;
    if (const std::string why = server.Start(); !why.empty()) GTEST_SKIP() << why;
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
    // The 404 answer carries a page from the server; the status text says why it was refused and
    // no file by that name may appear.
    EXPECT_EQ(missing.core.gErrorMessage, "Could not open location " + base + "missing.bin (HTTP status 404)");
    EXPECT_FALSE(missing.local.Exists("missing.bin")) << "the server's error page is not saved";
}

TEST(WinInetHttp, IsUrlAvailable) {
    test::PyHttpServer server;
    if (const std::string why = server.Start(); !why.empty()) GTEST_SKIP() << why;
    Transfer t;
    std::string up = "http://127.0.0.1:" + std::to_string(server.port) + "/";
    EXPECT_TRUE(IsUrlAvailable(t.core, t.inet, up));
    // Port 1 is expected to refuse the connection, so the check is false.
    std::string down = "http://127.0.0.1:1/";
    EXPECT_FALSE(IsUrlAvailable(t.core, t.inet, down));
}

TEST(WinInetFtp, UploadsMatchesAndDownloadsThemBack) {
    test::PyFtpServer server;
    if (const std::string why = server.Start(); !why.empty()) GTEST_SKIP() << why;
    const std::string host = server.Address();

    Transfer up;
    up.local.Write("a.log", Bytes(250));
    up.local.Write("b.log", Bytes(5000));
    up.local.Write("c.bin", "skip");
    // The *.log pattern takes a.log and b.log only; c.bin must not reach the server.
    up.Params("", host, "s3cret", up.local.Path("*.log"), "/in");
    FtpUpload(up.core, up.inet, kEvent);
    EXPECT_TRUE(up.core.gErrorMessage.empty()) << up.core.gErrorMessage;
    EXPECT_EQ(FileText(server.Root() + "in\\a.log"), Bytes(250));
    EXPECT_EQ(FileText(server.Root() + "in\\b.log"), Bytes(5000));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(server.Root() + "in\\c.bin")));
    EXPECT_NE(up.Log().find(" - Upload complete\r\n"), std::string::npos);

    Transfer down;
    // An existing a.log is kept and the download goes to a(0).log beside it.
    down.local.Write("a.log", "already here");
    down.Params("", host, "s3cret", "", "/in/*.log");
    FtpDownload(down.core, down.inet, kEvent);
    EXPECT_EQ(down.local.Read("a.log"), "already here");
    EXPECT_EQ(down.local.Read("a(0).log"), Bytes(250));
    EXPECT_EQ(down.local.Read("b.log"), Bytes(5000));
    // 250 + 5000 = 5250 bytes show as 5.25KB, and 5000 below as 5.00KB: the sizes count a KB as
    // 1000 bytes.
    EXPECT_EQ(down.status.LastActivity(), "Download complete (2 files, 5.25KB)");
    EXPECT_NE(down.Log().find(" - 2 files found, downloading...\r\n"), std::string::npos);

    Transfer one;
    one.Params("", host, "s3cret", "", "/in/b.log");
    one.core.EventTable.Edit(0)[fldSwitch] = "0";  // active mode
    FtpDownload(one.core, one.inet, kEvent);
    EXPECT_EQ(one.status.LastActivity(), "Downloaded: b.log (5.00KB)");
    EXPECT_EQ(one.local.Read("b.log"), Bytes(5000));
}

TEST(WinInetFtp, ABadPasswordIsRefused) {
    test::PyFtpServer server;
    if (const std::string why = server.Start(); !why.empty()) GTEST_SKIP() << why;
    Transfer t;
    t.local.Write("a.log", "x");
    t.Params("", server.Address(), "wrong", t.local.Path("a.log"), "");
    FtpUpload(t.core, t.inet, kEvent);
    EXPECT_EQ(t.core.gErrorMessage,
              "Err: Unable to connect to FTP server.  Could be invalid/unreachable address, or bad username/password");
    // One refusal means exactly one error reported to the status.
    EXPECT_EQ(t.status.errors.size(), 1u);
}


TEST(WinInetFtp, NotificationPageIsUploadedAndGrowsByOneRowEachTime) {
    test::PyFtpServer server;
    if (const std::string why = server.Start(); !why.empty()) GTEST_SKIP() << why;
    std::filesystem::create_directory(std::filesystem::path(server.Root() + "pub"));
    Transfer t;
    // Mail and phone are given library names that do not exist; with the notice mode set to HTML
    // the page goes by FTP.
    SimpleMapiMail mail("no_mapi_here.dll");
    TapiPhone phone("no_tapi_here.dll");
    NotificationSender sender{NotificationServices{mail, phone, t.inet, t.status, "Tavrix Pro",
                                                   [](Core& c, int mode) { return WriteSetup(c, mode); }}};
    Settings& s = t.core.settings;
    s.NotifyMode = "HTML";
    s.NotifyFTPaddr = server.Address();
    s.nFTPLogin = "anna";
    s.nFTPPass = "s3cret";
    s.NotifyFTPDir = "/pub";
    // Sent twice: the page must grow by one row each time, with the first row kept above the
    // second.
    for (const char* body : {"first <run>", "second run"}) {
        t.core.notice.gNotifySubject = "QV Notify: Running Event";
        t.core.notice.gNotifyBody = body;
        std::string method;
        // The ten-second rule between sessions is tested on its own; here it would only wait.
        t.inet.state.gLastInetClose.reset();
        sender.SendNotification(t.core, method);
        EXPECT_EQ(t.core.gErrorMessage, "") << body;
        EXPECT_EQ(t.status.LastActivity(), "QV Notify: Uploaded qvnotify.html to " + s.NotifyFTPaddr) << body;
    }
    const std::string page = FileText(server.Root() + "pub\\qvnotify.html");
    // 19 line ends after the two runs is the page's whole expected shape; a row lost or doubled
    // changes the count.
    EXPECT_EQ(std::count(page.begin(), page.end(), '\n'), 19) << page;
    // The body's angle brackets are escaped in the row's cell.
    EXPECT_NE(page.find("<TD BGCOLOR=\"#FCFCFC\">first &lt;run&gt;</TD>"), std::string::npos) << page;
    EXPECT_LT(page.find("first &lt;run&gt;"), page.find("second run"));
    // Counted from the last </TABLE>, the page must still close with </HTML> at the same distance.
    EXPECT_EQ(page.substr(page.rfind("</TABLE>")).find("</HTML>"), 15u) << "the page still ends as a page";
    // The FTP password appears nowhere in the log.
    EXPECT_EQ(t.Log().find("s3cret"), std::string::npos);
}

// A good copy of the file is there already; a body that ends before its
// framing says it is all there must leave it: no "Downloaded:", no temporary.
TEST(WinInetHttp, ABodyCutAnyWayKeepsTheGoodFile) {
    // 3000 bytes in chunks of 1000 with their framing, ending in the zero-size chunk that
    // lastChunk spells out.
    const std::string chunks = test::Chunked(Bytes(3000), 1000);
    const std::string lastChunk = "0\r\n\r\n";
    struct Case {
        const char* name;
        std::size_t whole;  // announced; 0 for a chunked body
        std::size_t sent;
        test::HttpPlan::End end;
        std::string raw;
        // counts is the tail of the failure text; a chunked body announces no total, so its cases
        // have none.
        std::string counts;
    } const cases[] = {
        {"closed at half", 2000, 1000, test::HttpPlan::End::Close, "", " Only 1000 of 2000 bytes were received."},
        {"reset at half", 200000, 100000, test::HttpPlan::End::Reset, "", " Only 100000 of 200000 bytes were received."},
        {"silent after 100", 1000, 100, test::HttpPlan::End::Hold, "", " Only 100 of 1000 bytes were received."},
        {"chunks, then a close before the last chunk", 0, chunks.size() - lastChunk.size(),
         test::HttpPlan::End::Close, chunks, ""},
        {"a close in the middle of a chunk", 0, 1400, test::HttpPlan::End::Close, chunks, ""},
        {"a reset in the middle of a chunk", 0, 1400, test::HttpPlan::End::Reset, chunks, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::HttpPlan plan;
        // With whole at 0 the body is empty and raw carries the chunked bytes instead.
        plan.body = Bytes(c.whole);
        plan.raw = c.raw;
        if (!c.raw.empty()) plan.head += "\r\nTransfer-Encoding: chunked";
        plan.sent = c.sent;
        plan.end = c.end;
        test::ScriptedHttpServer server(plan);
        ASSERT_NE(server.port, 0);
        Transfer t;
        // The Hold case ends only through the data limit: the server sends 100 of 1000 bytes and
        // then keeps the connection silent.
        t.api.limits = {1000, 1000};  // the silence
        t.local.Write("short.bin", "good old copy");
        t.Params(server.Url("/short.bin"), "", "", "", "");
        HttpDownload(t.core, t.inet, kEvent);
        EXPECT_EQ(t.local.Read("short.bin"), "good old copy");
        EXPECT_EQ(t.status.LastActivity(), "Err: File download error, download aborted." + c.counts);
        EXPECT_EQ(t.Log().find("Downloaded:"), std::string::npos) << t.Log();
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(std::filesystem::path(t.local.dir())),
                                std::filesystem::directory_iterator()),
                  1)
            << "no temporary is left";
    }
}

// The request names the host and port, and a path with a blank or a byte
// outside ASCII goes escaped, as a request line must carry it.
TEST(WinInetHttp, TheRequestCarriesTheHostAndAnEscapedPath) {
    test::HttpPlan plan;
    plan.body = Bytes(100);
    test::ScriptedHttpServer server(plan);
    ASSERT_NE(server.port, 0);
    Transfer t;
    // The path holds a blank and a byte outside ASCII; the query part is expected back as given.
    t.Params(server.Url("/my files/na\xEFve.bin?x=1"), "", "", "", "");
    HttpDownload(t.core, t.inet, kEvent);
    const std::string request = server.LastRequest();
    // rfind from position 0 returns 0 only when the request starts with this line.
    EXPECT_EQ(request.rfind("GET /my%20files/na%EFve.bin?x=1 HTTP/1.1\r\n", 0), 0u) << request;
    // The port goes into the Host header because it is not the default 80.
    EXPECT_NE(request.find("\r\nHost: 127.0.0.1:" + std::to_string(server.port) + "\r\n"), std::string::npos)
        << request;
    EXPECT_NE(request.find("\r\nUser-Agent: Tavrix Pro\r\n"), std::string::npos) << request;
}

// Whole bodies by each framing: a length, the last chunk, a close by a
// server that announced neither.
TEST(WinInetHttp, ABodyWholeByItsFramingIsDownloaded) {
    // Three ways a body shows it is whole: an announced length, the zero-size last chunk (5000
    // bytes in chunks of 777 end with one of 338), or a close from a server that gave neither.
    struct Case {
        const char* name;
        std::string raw;
        bool announce;
        std::string extraHead;
    } const cases[] = {
        {"length", "", true, ""},
        {"chunked", test::Chunked(Bytes(5000), 777), false, "\r\nTransfer-Encoding: chunked"},
        {"until the close", "", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::HttpPlan plan;
        plan.body = Bytes(5000);
        plan.raw = c.raw;
        plan.announceLength = c.announce;
        plan.head += c.extraHead;
        test::ScriptedHttpServer server(plan);
        ASSERT_NE(server.port, 0);
        Transfer t;
        t.local.Write("whole.bin", "old copy");
        t.Params(server.Url("/whole.bin"), "", "", "", "");
        HttpDownload(t.core, t.inet, kEvent);
        EXPECT_EQ(t.status.LastActivity(), "Downloaded: whole.bin to " + t.local.dir()) << t.core.gErrorMessage;
        // EXPECT_TRUE on == keeps a failure from printing both 5000-byte strings.
        EXPECT_TRUE(t.local.Read("whole.bin") == Bytes(5000));
    }
}

TEST(WinInetHttp, AnAnswerThatIsNoFileWritesNothing) {
    struct Case {
        std::string head;
        std::string body;
        std::string raw;
        std::string want;
    } const cases[] = {
        {"HTTP/1.1 302 Found\r\nLocation: file:///etc/passwd", "<html>moved to file</html>", "", " (HTTP status 302)"},
        {"HTTP/1.1 500 Internal Server Error", "<html>moved to file</html>", "", " (HTTP status 500)"},
        {"HTTP/1.1 204 No Content", "", "", " (HTTP status 204)"},
        {"HTTP/1.1 200 OK", "", "", " (HTTP status 200, no body)"},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked", "", "0\r\n\r\n", " (HTTP status 200, no body)"},
    };
    // Each answer that is not a file: a redirect to a file URL, an error, No Content, and a 200
    // with an empty body by length or by chunks; the good copy stays and the error text tells
    // which.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.head);
        test::HttpPlan plan;
        plan.head = c.head;
        plan.body = c.body;
        plan.raw = c.raw;
        test::ScriptedHttpServer server(plan);
        ASSERT_NE(server.port, 0);
        Transfer t;
        t.local.Write("passwd.txt", "good old copy");
        t.Params(server.Url("/passwd.txt"), "", "", "", "");
        HttpDownload(t.core, t.inet, kEvent);
        EXPECT_EQ(t.core.gErrorMessage, "Could not open location " + server.Url("/passwd.txt") + c.want);
        EXPECT_EQ(t.local.Read("passwd.txt"), "good old copy");
        EXPECT_EQ(t.Log().find("Downloaded:"), std::string::npos) << t.Log();
    }
}

// A redirect to the file is followed; a server that redirects to itself is
// left after ten, and no request follows the given-up call.
TEST(WinInetHttp, RedirectsAreFollowedTenAtMost) {
    test::HttpPlan file;
    file.body = Bytes(3000);
    test::ScriptedHttpServer target(file);
    test::HttpPlan moved;
    // The first server only answers with a 301 pointing at the second.
    moved.head = "HTTP/1.1 301 Moved Permanently\r\nLocation: " + target.Url("/there.bin");
    test::ScriptedHttpServer first(moved);
    ASSERT_NE(target.port, 0);
    ASSERT_NE(first.port, 0);
    // The pumped calls follow the redirect across to the other port.
    PumpedTransfer once;
    once.t.Params(first.Url("/here.bin"), "", "", "", "");
    HttpDownload(once.t.core, once.inet, kEvent);
    EXPECT_EQ(once.t.status.LastActivity(), "Downloaded: here.bin to " + once.t.local.dir()) << once.t.core.gErrorMessage;
    EXPECT_TRUE(once.t.local.Read("here.bin") == Bytes(3000));

    test::HttpPlan loop;
    // A relative Location back to the same server, so every request is redirected again.
    loop.head = "HTTP/1.1 302 Found\r\nLocation: /again.bin";
    test::ScriptedHttpServer server(loop);
    ASSERT_NE(server.port, 0);
    // Counted before the transfer so the off-thread calls it starts can be seen to end.
    const int idleThreads = ThreadsOfThisProcess();
    PumpedTransfer pumped;
    Transfer& t = pumped.t;
    t.Params(server.Url("/loop.bin"), "", "", "", "");
    HttpDownload(t.core, pumped.inet, kEvent);
    EXPECT_EQ(t.core.gErrorMessage, "Could not open location " + server.Url("/loop.bin") + " (more than 10 redirects)");
    EXPECT_TRUE(PumpUntil([&] { return ThreadsOfThisProcess() <= idleThreads; }, 20000));
    EXPECT_EQ(server.requests, 11) << "the first request and ten redirects";
    EXPECT_FALSE(t.local.Exists("loop.bin"));
}

// The server sends its 20 bytes one every quarter second: far slower than a
// read's buffer fills, and no silence as long as the limit.
TEST(WinInetHttp, ASlowDripIsNotCut) {
    test::HttpPlan plan;
    plan.body = Bytes(20);
    plan.dripBytes = 1;
    plan.dripMs = 250;
    test::ScriptedHttpServer server(plan);
    ASSERT_NE(server.port, 0);
    // connectMs 1000 and dataMs 2000 for both sides; the whole drip takes 20 × 250 = 5000 ms,
    // longer than either, so only a silence may end a read, never the length of the transfer.
    const InternetTimeouts limits{1000, 2000};
    PumpedTransfer pumped(limits, limits);
    Transfer& t = pumped.t;
    t.Params(server.Url("/drip.bin"), "", "", "", "");
    HttpDownload(t.core, pumped.inet, kEvent);
    EXPECT_EQ(t.status.LastActivity(), "Downloaded: drip.bin to " + t.local.dir()) << t.core.gErrorMessage;
    EXPECT_EQ(t.local.Read("drip.bin"), Bytes(20));
}

// A timer callback carries no pointer of its own, so the core to abort is handed over here and
// cleared after the call.
Core* gAbortingCore = nullptr;
void CALLBACK AbortTransfer(HWND, UINT, UINT_PTR id, DWORD) {
    ::KillTimer(nullptr, id);
    if (gAbortingCore) gAbortingCore->engine.gTransferRunning = false;  // the activity line's double-click
}

// The server sends a part and then nothing: the user's abort ends the wait
// at once, not when the silence reaches its limit.
TEST(WinInetHttp, AnAbortDuringAStalledReadEndsAtOnce) {
    test::HttpPlan plan;
    // More than the library reads ahead when it opens the address.
    plan.body = Bytes(200000);
    plan.sent = 100000;
    plan.end = test::HttpPlan::End::Hold;
    test::ScriptedHttpServer server(plan);
    ASSERT_NE(server.port, 0);
    PumpedTransfer pumped;
    Transfer& t = pumped.t;
    t.Params(server.Url("/stalled.bin"), "", "", "", "");
    gAbortingCore = &t.core;
    // A timer without a window fires only while this thread dispatches messages, so it can run
    // only if the waiting transfer pumps them.
    ASSERT_NE(::SetTimer(nullptr, 0, 2000, &AbortTransfer), 0u);
    const ULONGLONG start = ::GetTickCount64();
    HttpDownload(t.core, pumped.inet, kEvent);
    const ULONGLONG took = ::GetTickCount64() - start;
    gAbortingCore = nullptr;
    EXPECT_EQ(t.core.gErrorMessage, "User aborted download");
    // The abort comes at about 2000 ms; under 5000 means the wait ended on the abort rather than
    // running on.
    EXPECT_LT(took, 5000u) << "the stalled read held the abort";
    EXPECT_FALSE(t.local.Exists("stalled.bin"));
}

TEST(WinInetFtp, AFileCutShortOfItsListingLeavesNothing) {
    test::PyFtpServer server;
    test::PyFtpOptions cut;
    // The server lists each file as larger than it is; here 1000 bytes are listed as 2000, as the
    // error text counts.
    cut.listCutFilesLarger = true;
    if (const std::string why = server.Start(cut); !why.empty()) GTEST_SKIP() << why;
    WriteFileText(server.Root() + "in\\cut.bin", Bytes(1000));
    Transfer t;
    t.Params("", server.Address(), "s3cret", "", "/in/cut.bin");
    FtpDownload(t.core, t.inet, kEvent);
    EXPECT_EQ(t.core.gErrorMessage,
              "Err: Unable to download from FTP. FTP file read error. Only 1000 of 2000 bytes were received.");
    // Zero entries: nothing was written to the local folder before the download.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(std::filesystem::path(t.local.dir())),
                            std::filesystem::directory_iterator()),
              0)
        << "neither the file nor its temporary";
}

// The server sends 500 bytes at a time, 1000 a second: every read waits for
// the next bytes, and the file still arrives whole.
TEST(WinInetFtp, ADownloadFromASlowServerArrivesWhole) {
    test::PyFtpServer server;
    test::PyFtpOptions slow;
    slow.slow = true;
    if (const std::string why = server.Start(slow); !why.empty()) GTEST_SKIP() << why;
    // 3000 bytes at 1000 a second take about three seconds.
    WriteFileText(server.Root() + "in\\slow.bin", Bytes(3000));
    PumpedTransfer pumped;
    Transfer& t = pumped.t;
    t.Params("", server.Address(), "s3cret", "", "/in/slow.bin");
    FtpDownload(t.core, pumped.inet, kEvent);
    EXPECT_EQ(t.status.LastActivity(), "Downloaded: slow.bin (3.00KB)") << t.core.gErrorMessage;
    EXPECT_TRUE(t.local.Read("slow.bin") == Bytes(3000));
}

// Files named like devices are ordinary files on the disk; through their
// plain paths they would open the device. Each goes up whole, and so do the
// files after them.
TEST(WinInetFtp, UploadsFilesNamedLikeDevicesAsTheFilesTheyAre) {
    test::PyFtpServer server;
    if (const std::string why = server.Start(); !why.empty()) GTEST_SKIP() << why;
    // The verbatim prefix passes the path to the file system as it is, so names like COM1 and
    // CON.txt become ordinary files instead of devices.
    const std::string verbatim = "\\\\?\\";
    // The server already holds a COM1 of its own, which the upload must replace.
    WriteFileText(verbatim + server.Root() + "in\\COM1", "the server's copy");
    Transfer up;
    // a.log and z.log are plain names on either side of the device names.
    const char* names[] = {"a.log", "COM1", "CON .log", "CON.txt", "z.log"};
    for (const char* name : names)
        WriteFileText(verbatim + up.local.Path(name), std::string("bytes of ") + name);
    // The pattern * takes all five files.
    up.Params("", server.Address(), "s3cret", up.local.Path("*"), "/in");
    FtpUpload(up.core, up.inet, kEvent);
    EXPECT_TRUE(up.core.gErrorMessage.empty()) << up.core.gErrorMessage;
    for (const char* name : names) {
        std::string got;
        EXPECT_FALSE(RealFileSystem().ReadAll(verbatim + server.Root() + "in\\" + name, got).failed()) << name;
        EXPECT_EQ(got, std::string("bytes of ") + name) << name;
    }
    // Neither CON .log nor CON.txt may arrive under the bare name CON.
    EXPECT_EQ(::GetFileAttributesA((verbatim + server.Root() + "in\\CON").c_str()), INVALID_FILE_ATTRIBUTES);
    // The folders' clean-up goes by plain paths, which would open the devices.
    for (const char* name : names) {
        ::DeleteFileA((verbatim + up.local.Path(name)).c_str());
        ::DeleteFileA((verbatim + server.Root() + "in\\" + name).c_str());
    }
}

// Each call is given up at its limit (the library's own time-outs are the
// same, and its FTP calls do not keep them): ten transfers later neither a
// thread nor a connection of theirs is left.
TEST(SilentServerTransfers, TenGiveUpsLeaveNoThreadsNorConnections) {
    test::SilentServer server;
    ASSERT_NE(server.port, 0);
    // Half a second to connect and one for data, on both the waiting side and the library.
    const InternetTimeouts limits{500, 1000};
    PumpedTransfer pumped(limits, limits);
    Transfer& t = pumped.t;
    const std::string server127 = "127.0.0.1:" + std::to_string(server.port);
    t.Params("http://" + server127 + "/report.bin", server127, "s3cret", "", "/in/a.txt");
    const int idleThreads = ThreadsOfThisProcess();
    for (int i = 0; i < 10; ++i) {
        // Cleared each round so no wait between sessions is added to the ten calls.
        pumped.inet.state.gLastInetClose.reset();
        // Even rounds try FTP, odd ones HTTP: five of each.
        if (i % 2 == 0)
            FtpDownload(t.core, pumped.inet, kEvent);
        else
            HttpDownload(t.core, pumped.inet, kEvent);
    }
    // At least ten accepts: each call reached the server before giving up.
    EXPECT_GE(server.Accepted(), 10u);
    const bool closed = PumpUntil([&] { return server.StillOpen() == 0; }, 20000);
    EXPECT_TRUE(closed) << server.StillOpen() << " of " << server.Accepted() << " connections are still open";
    const bool ended = PumpUntil([&] { return ThreadsOfThisProcess() <= idleThreads; }, 20000);
    EXPECT_TRUE(ended) << ThreadsOfThisProcess() << " threads, " << idleThreads << " before";
}

std::uint64_t PrivateBytes() {
    // The extended struct is passed through a cast to the base type GetProcessMemoryInfo takes; cb
    // tells it the larger size, so PrivateUsage gets filled.
    PROCESS_MEMORY_COUNTERS_EX counters{};
    counters.cb = sizeof counters;
    ::GetProcessMemoryInfo(::GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                           sizeof counters);
    return counters.PrivateUsage;
}

// Servers that send header lines without end, quickly (the head's size
// limit) and slowly (its time limit): each call fails, and after five of
// each no thread, connection or memory of theirs is left.
TEST(SilentServerTransfers, HeadersWithoutEndLeaveNoThreadConnectionOrMemory) {
    for (const DWORD dripMs : {DWORD(1), DWORD(200)}) {
        // Each drip speed gets its own server and transfer, so the counts start fresh for the
        // second.
        SCOPED_TRACE(dripMs);
        test::HttpPlan plan;
        plan.headerDripMs = dripMs;
        test::ScriptedHttpServer server(plan);
        ASSERT_NE(server.port, 0);
        const InternetTimeouts limits{500, 1000};
        PumpedTransfer pumped(limits, limits);
        Transfer& t = pumped.t;
        t.Params(server.Url("/headers.bin"), "", "", "", "");
        const int idleThreads = ThreadsOfThisProcess();
        const std::uint64_t idleBytes = PrivateBytes();
        int mostThreads = 0;
        for (int i = 0; i < 5; ++i) {
            pumped.inet.state.gLastInetClose.reset();
            // Cleared so each call's failure text is its own.
            t.core.gErrorMessage.clear();
            HttpDownload(t.core, pumped.inet, kEvent);
            EXPECT_EQ(t.core.gErrorMessage, "Could not open location " + server.Url("/headers.bin"));
            // The most extra threads seen after any call, compared with the cap below.
            mostThreads = std::max(mostThreads, ThreadsOfThisProcess() - idleThreads);
        }
        EXPECT_LE(mostThreads, 4) << "more workers than their cap";
        // finished counts connections the server saw closed; all five must end.
        EXPECT_TRUE(PumpUntil([&] { return server.finished == 5; }, 20000))
            << server.finished << " of " << server.requests << " connections were closed";
        EXPECT_TRUE(PumpUntil([&] { return ThreadsOfThisProcess() <= idleThreads; }, 20000))
            << ThreadsOfThisProcess() << " threads, " << idleThreads << " before";
        // 8 MiB of slack above the starting private bytes.
        EXPECT_LT(PrivateBytes(), idleBytes + 8 * 1024 * 1024) << "from " << idleBytes;
    }
}

// At a close the notice gets a few seconds in all, then the log says that
// it was not sent.
TEST(SilentServerTransfers, TheClosingNoticeGivesUpWithinAFewSeconds) {
    test::SilentServer server;
    ASSERT_NE(server.port, 0);
    test::CoreFixture f;
    win::SystemClock clock;
    Win32MessagePump pump;
    f.core.svc.clock = &clock;
    f.core.svc.pump = &pump;
    test::RecordingStatus status;
    MainEngine engine(f.core, status, "Brastel Service");
    Settings& s = f.core.settings;
    s.NotifyMode = "HTML";
    // The page notice goes to the server that never answers.
    s.NotifyFTPaddr = "127.0.0.1:" + std::to_string(server.port);
    f.core.notice.gNotifySubject = "QV Notify: System Event";
    f.core.notice.gNotifyBody = "Tavrix Shutdown";
    const ULONGLONG start = ::GetTickCount64();
    engine.SendClosingNotice(f.core, true);
    const ULONGLONG took = ::GetTickCount64() - start;
    // Between 4500 and 8000 ms: the notice uses its few seconds and does not wait past them.
    EXPECT_LT(took, 8000u);
    EXPECT_GE(took, 4500u) << "the notice had its few seconds";
    const std::string log = f.folder.Exists("marlek.log") ? f.folder.Read("marlek.log") : "";
    EXPECT_NE(log.find("The shut-down notification was not sent"), std::string::npos) << log;
    EXPECT_GE(server.Accepted(), 1u);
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
    PumpedTransfer pumped(limits, limits);
    Transfer& t = pumped.t;
    InternetServices& inet = pumped.inet;
    // A hidden popup owns the timer and is the window whose answers Responsiveness measures.
    HWND window = ::CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    // Ticks every 100 ms while messages are dispatched.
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
    // Each run, its failure text and where that text is read: the FTP download reports through the
    // status, the others through the error message, the notice through whichever is set.
    const Run runs[] = {
        {"FTP download", [&] { FtpDownload(t.core, inet, kEvent); }, [&] { return t.status.LastActivity(); },
         "Err: Unable to connect to FTP server."},
        {"FTP upload", [&] { FtpUpload(t.core, inet, kEvent); }, [&] { return t.core.gErrorMessage; },
         "Err: Unable to connect to FTP server.  Could be invalid/unreachable address, or bad username/password"},
        {"HTTP download", [&] { HttpDownload(t.core, inet, kEvent); }, [&] { return t.core.gErrorMessage; },
         "Could not open location http://" + server127 + "/report.bin"},
        {"page notice",
         [&] {
             // The notice settings are set inside the run, as Params touches only the event's
             // parameters.
             t.core.settings.NotifyMode = "HTML";
             t.core.settings.NotifyFTPaddr = server127;
             std::string method;
             sender.SendNotification(t.core, method);
         },
         [&] { return t.core.gErrorMessage.empty() ? t.status.LastActivity() : t.core.gErrorMessage; },
         "Notify Err: Unable to connect to FTP server."},
    };
    t.local.Write("up.txt", "data");
    // Starts measuring how long the window takes to answer while the runs go on.
    test::Responsiveness answers(window);
    for (const Run& r : runs) {
        SCOPED_TRACE(r.what);
        // The same parameters for every run: an upload file that exists, and an FTP folder and URL
        // on the silent server.
        t.Params("http://" + server127 + "/report.bin", server127, "s3cret", t.local.Path("up.txt"), "/in/a.txt");
        t.core.gErrorMessage.clear();
        inet.state.gLastInetClose.reset();
        const int ticksBefore = gTicks;
        const ULONGLONG start = ::GetTickCount64();
        r.run();
        const ULONGLONG took = ::GetTickCount64() - start;
        EXPECT_EQ(r.text(), r.want);
        // Connecting may take both limits (the library's own HTTP time-out may
        // end it after the silence limit); the transfers' own short waits come on top.
        EXPECT_GE(took, limits.dataMs - 100);
        // With limits 1000 and 2000 each run must take 1900 ms at least and less than 6000.
        EXPECT_LT(took, limits.connectMs + limits.dataMs + 3000);
        // One tick per 100 ms is due; at least half must have come, for example 7 for a run of
        // 1500 ms.
        EXPECT_GE(gTicks - ticksBefore, int(took / 100 / 2)) << "the timer stopped during the wait";
    }
    answers.Stop();
    EXPECT_EQ(answers.unanswered, 0);
    // No single answer from the window took as long as a second.
    EXPECT_LT(answers.longestMs, 1000u) << "asked at " << answers.longestAt;
    EXPECT_GT(answers.asks, 20);
    // Four runs, at least four accepts.
    EXPECT_GE(server.Accepted(), 4u) << "every run reached the server";
    ::KillTimer(window, 1);
    ::DestroyWindow(window);
}

}  // namespace
}  // namespace tavrix
