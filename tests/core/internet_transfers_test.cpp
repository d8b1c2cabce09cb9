// The internet module against a scripted server: settings parsing, the
// session rules, the texts and log lines of each transfer, its failures,
// wildcards, numbered local names and the abort.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <set>

#include "core/password_codec.h"
#include "core/path_routines.h"
#include "core/wait_seconds.h"
#include "engine/ftp_names.h"
#include "engine/internet_transfers.h"
#include "internet_fakes.h"
#include "program_fakes.h"

namespace tavrix {
namespace {

using test::FakeFolders;
using test::FakeInternet;
using test::Native;
using test::RecordingNotifier;
using test::SimCore;

// The event's index; failure notices name it, as "Event #3 (Nightly)" in the upload failures.
constexpr int kEvent = 3;

// Each fixture owns a simulated core holding one Inet event named "Nightly", real "down" and "up"
// folders, and fakes for the server, the lister and the notifier. Members are built in declaration
// order, so inet, declared last, receives references to members that already exist.
struct InetFixture {
    explicit InetFixture(const ProgramMode& mode = MarlekMode()) : sim(mode) {
        EventRecord& e = sim.AddEvent(kEvent, "Nightly");
        e[fldType] = "Inet";
        MakeDir("down");
        MakeDir("up");
        // The starting parameters name only the download folder; tests replace them through
        // SetParams or Ftp.
        SetParams("", "", "", "", "", "", DownloadDir(), "");
    }
    SimCore sim;
    Core& core = sim.core;
    FakeInternet net;
    FakeFolders folders;
    RecordingNotifier notifier;
    std::vector<bool> pointer;
    bool paused = false;
    // The pointer callback records each busy flag so tests can see the mouse pointer set and
    // reset; the pause callback reads paused, which tests change from their hooks.
    InternetServices inet{net,
                          folders,
                          sim.status,
                          notifier,
                          [this](bool busy) { pointer.push_back(busy); },
                          [this] { return paused; },
                          {}};

    EventRecord& Event() { return *core.EventTable.Edit(kEvent); }
    void MakeDir(const std::string& name) const { std::filesystem::create_directory(Native(sim.f.folder.Path(name))); }
    std::string DownloadDir() const { return sim.f.folder.Path("down"); }
    std::string Local(const std::string& name) const { return sim.f.folder.Path(name); }
    void SetParams(const std::string& url, const std::string& server, const std::string& user, const std::string& pw,
                   const std::string& localFile, const std::string& ftpDir, const std::string& downloadDir,
                   const std::string& proxy) {
        const std::string stored = *ProtectPassword(sim.f.protector, pw);
        // The nine parts in order: e-mail, URL, server, user, protected password, local file, FTP
        // folder, download folder, proxy; LoadInetSettings splits them back in that order.
        Event()[fldInetParams] = "mail@x|" + url + "|" + server + "|" + user + "|" + stored + "|" + localFile + "|" +
                                 ftpDir + "|" + downloadDir + "|" + proxy;
    }
    void Ftp(const std::string& localFile, const std::string& ftpDir) {
        // Uses the fake server's own name and login, so the connection succeeds unless a case
        // changes the fake.
        SetParams("", net.server, net.user, net.password, localFile, ftpDir, DownloadDir(), "");
    }
    std::string Log() const { return sim.Log(); }
    std::string Downloaded(const std::string& name) const { return sim.f.folder.Read("down/" + name); }
    bool DownloadExists(const std::string& name) const { return sim.f.folder.Exists("down/" + name); }
    // Searches every text the activity line has shown, not only the last, so intermediate progress
    // texts can be checked.
    bool Shown(const std::string& text) const {
        return std::find(sim.status.activity.begin(), sim.status.activity.end(), text) != sim.status.activity.end();
    }
    // "(none)" gives a readable mismatch when a failure was expected but nothing reached the error
    // line.
    std::string ErrorLine() const { return sim.status.errors.empty() ? "(none)" : sim.status.errors.back(); }
    std::string Hint() const { return core.gErrorHint; }
};

std::string Bytes(std::size_t n, char seed = 'a') {
    std::string s(n, '\0');
    // Cycles through 23 characters from seed, so Bytes(3) is "abc"; 23 divides neither 100 nor
    // 2048, so a block written twice or out of place changes the content.
    for (std::size_t i = 0; i < n; ++i) s[i] = char(seed + i % 23);
    return s;
}

// ---- Settings -----------------------------------------------------------------

TEST(InetSettings, SplitsNinePartsWithProtectedOrPlainPassword) {
    struct Case {
        const char* name;
        std::string params;
        const char* sw;
        const char* options;
        InetParams want;
    };
    InetFixture f;
    const std::string stored = *ProtectPassword(f.sim.f.protector, "secret");
    // A switch of "1" is expected to add the passive flag while "true" does not; the first options
    // character gives the transfer type, a non-digit meaning automatic; part nine keeps every
    // further bar; and only the FTP folder has its %-escapes decoded, once, so "%257C" ends as
    // "%7C" while the URL and local file keep theirs.
    const Case cases[] = {
        {"protected password, passive, text",
         "a@b|http://h/f.zip|ftp.h|bob|" + stored + "|C:\\up\\*.log|/pub/x|C:\\down|proxy:80", "1", "1",
         {"a@b", "http://h/f.zip", "ftp.h", "bob", "secret", "C:\\up\\*.log", "/pub/x", "C:\\down", "proxy:80",
          kInternetFlagPassive, 1}},
        {"plain password of an older file, active, binary", "|||u|plain||||None", "0", "2",
         {"", "", "", "u", "plain", "", "", "", "None", 0, 2}},
        {"part 9 keeps every further bar", "1|2|3|4|5|6|7|8|9|10", "", "0", {"1", "2", "3", "4", "5", "6", "7", "8", "9|10", 0, 0}},
        {"fewer parts leave the rest empty", "x|http://u", "", "", {"x", "http://u", "", "", "", "", "", "", "", 0, 0}},
        {"only the first character of options counts", "||||||||", "true", "1x", {"", "", "", "", "", "", "", "", "", 0, 1}},
        {"a non-digit option is automatic", "||||||||", "1", "T", {"", "", "", "", "", "", "", "", "", kInternetFlagPassive, 0}},
        {"the URL keeps its %7C, the FTP folder is named with its \"|\"",
         "|http://h/get?f=a%7Cb|ftp.h|||C:\\a%7C.txt|/pub/a%7Cb/*.zip||", "", "",
         {"", "http://h/get?f=a%7Cb", "ftp.h", "", "", "C:\\a%7C.txt", "/pub/a|b/*.zip", "", "", 0, 0}},
        {"an FTP name's own \"%\" is no escape", "||ftp.h||||/pub/x%257Cy.txt||", "", "",
         {"", "", "ftp.h", "", "", "", "/pub/x%7Cy.txt", "", "", 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One fixture serves every case; each case overwrites all three fields it reads, so
        // nothing carries over from the one before.
        f.Event()[fldInetParams] = c.params;
        f.Event()[fldSwitch] = c.sw;
        f.Event()[fldOptions] = c.options;
        ASSERT_TRUE(LoadInetSettings(f.core, f.inet, kEvent));
        const InetParams& p = f.inet.state.params;
        EXPECT_EQ(p.EmailAddress, c.want.EmailAddress);
        EXPECT_EQ(p.HttpUrl, c.want.HttpUrl);
        EXPECT_EQ(p.FtpServer, c.want.FtpServer);
        EXPECT_EQ(p.User, c.want.User);
        EXPECT_EQ(p.Password, c.want.Password);
        EXPECT_EQ(p.LocalFile, c.want.LocalFile);
        EXPECT_EQ(p.FtpDir, c.want.FtpDir);
        EXPECT_EQ(p.DownloadDir, c.want.DownloadDir);
        EXPECT_EQ(p.Proxy, c.want.Proxy);
        EXPECT_EQ(p.FtpFlags, c.want.FtpFlags);
        EXPECT_EQ(p.TransferType, c.want.TransferType);
        EXPECT_EQ(f.inet.state.gInetEventIndex, kEvent);
    }
    // Index 99 names no event, so loading reports failure.
    EXPECT_FALSE(LoadInetSettings(f.core, f.inet, 99)) << "an index outside the table";
}

TEST(InetSettings, TransferTypeByExtensionOnlyWhenAutomatic) {
    struct Case {
        int transferType;
        const char* name;
        int want;
    } const cases[] = {
        {0, "notes.TXT", kTransferAscii},  {0, "README", kTransferBinary}, {0, "page.shtml", kTransferAscii},
        {0, "a.php3", kTransferAscii},     {0, "x.tar.gz", kTransferBinary}, {0, "pl", kTransferAscii},
        {0, "archive.zip", kTransferBinary}, {1, "archive.zip", kTransferAscii}, {2, "notes.txt", kTransferBinary},
        {7, "notes.txt", kTransferAscii},
    };
    // Type 0 picks by extension: "notes.TXT" is text in any letter case, "pl" with no dot still
    // counts as the text extension pl, and "README" is binary. Types 1 and 2 force ASCII and
    // binary whatever the name.
    for (const Case& c : cases) {
        InetParams p;
        p.TransferType = c.transferType;
        EXPECT_EQ(FtpTransferType(p, c.name), c.want) << c.transferType << " " << c.name;
    }
    const char* text[] = {"biz", "txt", "ini", "log", "lst", "csv", "css", "dic", "nfo", "htm", "html", "htw",
                          "mht", "mhtml", "shtml", "diz", "js", "sql", "scp", "php", "php3", "asp", "cgi", "pl"};
    for (const char* ext : text) EXPECT_TRUE(IsTextExtension(std::string("f.") + ext)) << ext;
    EXPECT_FALSE(IsTextExtension("f.exe"));
}

// ---- Names ----------------------------------------------------------------------

TEST(InetNames, LocalNamesStayInsideTheDownloadFolder) {
    struct Case {
        const char* remote;
        const char* want;
    } const cases[] = {
        {"report.txt", "report.txt"}, {"../../evil.txt", "evil.txt"}, {"..\\..\\evil.txt", "evil.txt"},
        {"..", ""},                   {"...", ""},                    {"dir/", ""},
        {"C:evil.exe", "C_evil.exe"}, {"a*b?.txt", "a_b_.txt"},     {"name. . ", "name"},
        {"CON", "_CON"},              {"nul.txt", "_nul.txt"},        {"com1.log", "_com1.log"},
        {"console.txt", "console.txt"}, {"/pub/sub/file.zip", "file.zip"},
        // Blanks before the dot, the console's two halves and the superscript ports are devices too.
        {"con .txt", "_con .txt"},    {"nul .log", "_nul .log"},      {"COM1 .dat", "_COM1 .dat"},
        {"CONIN$", "_CONIN$"},        {"conout$.txt", "_conout$.txt"}, {"COM\xB9.txt", "_COM\xB9.txt"},
        {"LPT\xB2", "_LPT\xB2"},      {"COM0.txt", "COM0.txt"},        {"LPT10.txt", "LPT10.txt"},
    };
    // Expected: only the last path part is kept, with either slash; "..", "..." and a name ending
    // in a slash give empty; colon, star and question mark become "_"; trailing dots and blanks
    // go, so "name. . " gives "name"; a device name, also before a blank and a dot or with an
    // extension, gets a leading "_", while "console.txt", "COM0" and "LPT10" stay as they are.
    for (const Case& c : cases) EXPECT_EQ(SafeLocalName(c.remote), c.want) << c.remote;
}

TEST(InetNames, NumberedNames) {
    // The number goes before the first dot and only the last extension is lowercased:
    // "Photo.Raw.JPG" with 2 gives "Photo(2).Raw.jpg"; a name with no dot gets the number at its
    // end.
    EXPECT_EQ(NumberedLocalName("report.txt", 0), "report(0).txt");
    EXPECT_EQ(NumberedLocalName("Data.TXT", 0), "Data(0).txt");
    EXPECT_EQ(NumberedLocalName("a.tar.GZ", 4), "a(4).tar.gz");
    EXPECT_EQ(NumberedLocalName("report.tar.gz", 0), "report(0).tar.gz");
    EXPECT_EQ(NumberedLocalName("Photo.Raw.JPG", 2), "Photo(2).Raw.jpg");
    EXPECT_EQ(NumberedLocalName("README", 1), "README(1)");
}

TEST(InetNames, CompleteUrl) {
    struct Case {
        const char* in;
        const char* want;
    } const cases[] = {
        {"example.com", "http://www.example.com"}, {"www.example.com", "http://www.example.com"},
        {"WWW.example.com", "http://WWW.example.com"}, {"HTTP://example.com", "http://www.HTTP://example.com"},
        {"http://example.com/x", "http://example.com/x"}, {"ftp.www.example.com", "ftp.www.example.com"},
    };
    for (const Case& c : cases) EXPECT_EQ(CompleteUrl(c.in), c.want) << c.in;
}

// ---- Session ----------------------------------------------------------------------

TEST(InetSession, ProxyNoneAndEmptyUseTheSystemSettings) {
    struct Case {
        const char* proxy;
        const char* want;
    } const cases[] = {{"", ""}, {"None", ""}, {"proxy.lan:8080", "proxy.lan:8080"}, {"none", "none"}};
    // An empty proxy and "None" reach the session as empty text, the system settings; the
    // comparison is case-sensitive, so "none" goes through as a proxy name.
    for (const Case& c : cases) {
        InetFixture f;
        f.SetParams("", "", "", "", "", "", "", c.proxy);
        LoadInetSettings(f.core, f.inet, kEvent);
        ASSERT_NE(OpenInternet(f.core, f.inet), 0u);
        ASSERT_EQ(f.net.proxies.size(), 1u);
        EXPECT_EQ(f.net.proxies[0], c.want) << c.proxy;
        CloseInternet(f.core, f.inet);
        EXPECT_EQ(f.net.OpenHandles(), 0);
    }
}

TEST(InetSession, ReopeningWithinTenSecondsWaitsUntilElevenAfterTheClose) {
    struct Case {
        const char* name;
        ProgramMode mode;
        int secondsAfterClose;
        bool waits;
    } const cases[] = {
        {"3 s after", MarlekMode(), 3, true},  {"9 s after", MarlekMode(), 9, true},
        {"10 s after", MarlekMode(), 10, false}, {"runner, 3 s after", WexloMode(), 3, true},
    };
    // Expected: a reopen 3 s after the close waits until 11 s after it, 8000 to 8020 ms on the
    // simulated clock, and logs the wait; at 10 s there is no wait. The runner mode waits and logs
    // too, but shows nothing on the activity line.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InetFixture f(c.mode);
        LoadInetSettings(f.core, f.inet, kEvent);
        ASSERT_NE(OpenInternet(f.core, f.inet), 0u);
        // The first open follows no close, so no wait text may be logged yet.
        EXPECT_EQ(f.Log().find("Previous TCP"), std::string::npos) << "no close yet";
        CloseInternet(f.core, f.inet);
        f.sim.time.PassSeconds(c.secondsAfterClose);
        const auto before = f.sim.f.clock.ticks;
        ASSERT_NE(OpenInternet(f.core, f.inet), 0u);
        const auto waitedMs = f.sim.f.clock.ticks - before;
        const bool logged = f.Log().find(" - Previous TCP connection.  Waiting a few seconds...") != std::string::npos;
        EXPECT_EQ(logged, c.waits);
        EXPECT_EQ(f.Shown("Previous TCP connection.  Waiting a few seconds..."), c.waits && !c.mode.isRunner);
        if (c.waits) {
            // The runner's waits sleep a millisecond per round.
            EXPECT_GE(waitedMs, std::uint64_t(11 - c.secondsAfterClose) * 1000);
            EXPECT_LT(waitedMs, std::uint64_t(11 - c.secondsAfterClose) * 1000 + 20);
            // After a wait the recorded close time is expected to be cleared.
            EXPECT_FALSE(f.inet.state.gLastInetClose.has_value());
        } else {
            EXPECT_LT(waitedMs, 1000u);
        }
        CloseInternet(f.core, f.inet);
    }
}

// The dispatcher's pause after a run is a WaitSeconds; a Run Now from its
// pumping starts a transfer whose own WaitSeconds would return at once.
TEST(InetSession, TheTenSecondWaitHoldsInsideAnotherWait) {
    InetFixture f;
    f.net.pages["http://host/a.txt"] = "data";
    f.SetParams("http://host/a.txt", "", "", "", "", "", f.DownloadDir(), "");
    HttpDownload(f.core, f.inet, kEvent);
    ASSERT_EQ(f.net.urlsOpened.size(), 1u);
    std::uint64_t secondOpenedAt = 0;
    // The first download's close, from which the second download must keep its ten seconds.
    const auto closedAt = *f.inet.state.gLastInetClose;
    // On the first pump round of the 0.75 s wait the hook removes itself and starts the second
    // download; the guard keeps re-entered pumping from starting a third.
    f.sim.pump.onPump = [&] {
        if (f.net.urlsOpened.size() != 1 || secondOpenedAt != 0) return;
        f.sim.pump.onPump = nullptr;
        f.net.onRead = [&] {
            if (secondOpenedAt == 0) secondOpenedAt = f.sim.f.clock.ticks;
        };
        HttpDownload(f.core, f.inet, kEvent);
    };
    WaitSeconds(f.core, f.sim.pump, 0.75);
    ASSERT_EQ(f.net.urlsOpened.size(), 2u);
    // The second transfer's first read must come at least 10000 ms after the first close, although
    // the outer wait asked for only 0.75 s.
    EXPECT_GE(secondOpenedAt - closedAt, 10000u) << "the second session came too soon after the first";
    EXPECT_NE(f.Log().find("Previous TCP connection.  Waiting a few seconds..."), std::string::npos);
}

TEST(InetSession, IsUrlAvailableUsesItsOwnSessionAndCompletesTheText) {
    InetFixture f;
    f.net.pages["http://www.example.com"] = "<html>";
    std::string url = "example.com";
    EXPECT_TRUE(IsUrlAvailable(f.core, f.inet, url));
    EXPECT_EQ(url, "http://www.example.com");
    std::string missing = "http://nothing.test/";
    EXPECT_FALSE(IsUrlAvailable(f.core, f.inet, missing));
    EXPECT_EQ(f.net.OpenHandles(), 0);
    // The check opens and closes a session of its own, leaving the transfers' session and the
    // close time of the ten-second rule untouched.
    EXPECT_FALSE(f.inet.state.gLastInetClose.has_value()) << "the ten-second rule is not involved";
    EXPECT_EQ(f.inet.state.gInetSession, 0u);
    f.net.refuseSession = true;
    std::string any = "www.example.com";
    EXPECT_FALSE(IsUrlAvailable(f.core, f.inet, any));
}

// ---- HTTP download -------------------------------------------------------------------

TEST(InetHttpDownload, WritesTheFileAndReportsProgress) {
    InetFixture f;
    const std::string body = Bytes(5000);
    f.net.pages["http://host/files/report.pdf"] = body;
    f.sim.f.folder.Write("down/report.pdf", "old");
    f.SetParams("http://host/files/report.pdf", "", "", "", "", "", f.DownloadDir(), "");
    // 5000 bytes replace the old three-byte file; the progress texts show running totals from 2048
    // up to 5000, and the finished text is logged after the URL line.
    HttpDownload(f.core, f.inet, kEvent);
    EXPECT_EQ(f.Downloaded("report.pdf"), body) << "a file of that name is replaced";
    EXPECT_TRUE(f.Shown("Downloading report.pdf, 2048 bytes read."));
    EXPECT_TRUE(f.Shown("Downloading report.pdf, 5000 bytes read."));
    const std::string done = "Downloaded: report.pdf to " + f.DownloadDir();
    EXPECT_EQ(f.sim.status.LastActivity(), done);
    EXPECT_TRUE(f.sim.status.errors.empty());
    EXPECT_NE(f.Log().find(" - URL: http://host/files/report.pdf\r\n"), std::string::npos);
    EXPECT_NE(f.Log().find(" - " + done + "\r\n"), std::string::npos);
    EXPECT_FALSE(f.core.engine.gTransferRunning);
    EXPECT_EQ(f.net.OpenHandles(), 0);
    // The password is expected to be cleared from the held settings once the transfer ends.
    EXPECT_TRUE(f.inet.state.params.Password.empty());
}

TEST(InetHttpDownload, FailuresGoToTheErrorLine) {
    struct Case {
        const char* name;
        std::string url;
        bool refuseSession;
        std::string want;
    } const cases[] = {
        {"no address", "", false, "No internet address!"},
        {"no session", "http://host/a.zip", true, "Unable to create Internet connection"},
        {"unknown location", "http://host/missing.zip", false, "Could not open location http://host/missing.zip"},
        {"no file name", "http://host/dir/", false, "Err: No file name in http://host/dir/"},
        {"an error page", "http://host/gone.zip", false, "Could not open location http://host/gone.zip (HTTP status 404)"},
        {"a redirect not followed", "http://host/moved.txt", false,
         "Could not open location http://host/moved.txt (HTTP status 302)"},
        {"a server error", "http://host/broken.bin", false, "Could not open location http://host/broken.bin (HTTP status 500)"},
        {"no content", "http://host/empty.bin", false, "Could not open location http://host/empty.bin (HTTP status 204)"},
    };
    // Every case starts with a "good" copy of six files; afterwards all six must still read "good"
    // and no seventh may exist, so no failure writes, truncates or leaves a file. The error line
    // carries the message plus the hint, the log the message alone.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InetFixture f;
        f.net.refuseSession = c.refuseSession;
        f.net.pages["http://host/dir/"] = "index";
        f.net.pages["http://host/gone.zip"] = "<h1>Not found</h1>";
        f.net.statuses["http://host/gone.zip"] = 404;
        f.net.pages["http://host/moved.txt"] = "<html>moved to file</html>";
        f.net.statuses["http://host/moved.txt"] = 302;
        f.net.pages["http://host/broken.bin"] = "<h1>Internal error</h1>";
        f.net.statuses["http://host/broken.bin"] = 500;
        f.net.pages["http://host/empty.bin"] = "";
        // A 302 without a redirect target and a 204 with an empty body are failures like 404 and
        // 500, each text giving its status.
        f.net.statuses["http://host/empty.bin"] = 204;
        // A good copy of every file is there already and must stay.
        for (const char* name : {"a.zip", "missing.zip", "gone.zip", "moved.txt", "broken.bin", "empty.bin"})
            f.sim.f.folder.Write(std::string("down/") + name, "good");
        f.SetParams(c.url, "", "", "", "", "", f.DownloadDir(), "");
        HttpDownload(f.core, f.inet, kEvent);
        EXPECT_EQ(f.core.gErrorMessage, c.want);
        EXPECT_EQ(f.ErrorLine(), c.want + f.Hint());
        EXPECT_NE(f.Log().find(" - " + c.want + "\r\n"), std::string::npos);
        for (const auto& entry : std::filesystem::directory_iterator(Native(f.DownloadDir())))
            EXPECT_EQ(f.Downloaded(entry.path().filename().string()), "good") << entry.path();
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Native(f.DownloadDir())),
                                std::filesystem::directory_iterator()),
                  6);
        EXPECT_EQ(f.net.OpenHandles(), 0);
    }
}

TEST(InetHttpDownload, AFailedReadWritesNothingAndStaysOnTheActivityLine) {
    InetFixture f;
    f.net.pages["http://host/a.bin"] = Bytes(6000);
    // With failReadAt 4096 the read starting at 4096 fails after 4096 of the 6000 bytes were
    // given.
    f.net.failReadAt = 4096;
    f.sim.f.folder.Write("down/a.bin", "keep me");
    f.SetParams("http://host/a.bin", "", "", "", "", "", f.DownloadDir(), "");
    HttpDownload(f.core, f.inet, kEvent);
    // A failed read is reported on the activity line only; the error line stays empty and the old
    // file is not replaced.
    EXPECT_EQ(f.sim.status.LastActivity(), "Err: File download error, download aborted.");
    EXPECT_TRUE(f.sim.status.errors.empty());
    EXPECT_EQ(f.Downloaded("a.bin"), "keep me");
}

// A server that closes (or resets) before the announced length is reached
// ends the data as if it were all; the good file already there must stay.
TEST(InetHttpDownload, ABodyShorterThanAnnouncedIsAFailedRead) {
    struct Case {
        const char* name;
        std::size_t sent;
        std::optional<std::uint64_t> announced;
        bool whole;
    } const cases[] = {
        {"cut at half", 1000, 2000, false},
        {"cut in the last block", 199999, 200000, false},
        {"as announced", 2000, 2000, true},
        {"no length announced", 1000, std::nullopt, true},
        {"more than announced: the body is what was announced", 3000, 2000, true},
    };
    // Cut bodies are expected to name both numbers, 1000 of 2000 or 199999 of 200000, and keep the
    // old copy; a body longer than announced keeps the announced part, so 3000 bytes sent with
    // 2000 announced save 2000.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InetFixture f;
        f.net.pages["http://host/short.bin"] = Bytes(c.sent);
        if (c.announced) f.net.announced["http://host/short.bin"] = *c.announced;
        f.sim.f.folder.Write("down/short.bin", "good old copy");
        f.SetParams("http://host/short.bin", "", "", "", "", "", f.DownloadDir(), "");
        HttpDownload(f.core, f.inet, kEvent);
        if (c.whole) {
            // The expected file length is min(sent, announced), or sent when no length was
            // announced.
            EXPECT_EQ(f.Downloaded("short.bin"), Bytes(std::min<std::size_t>(c.sent, c.announced.value_or(c.sent))));
            EXPECT_EQ(f.sim.status.LastActivity(), "Downloaded: short.bin to " + f.DownloadDir());
            continue;
        }
        const std::string want = "Err: File download error, download aborted. Only " + std::to_string(c.sent) +
                                 " of " + std::to_string(*c.announced) + " bytes were received.";
        EXPECT_EQ(f.sim.status.LastActivity(), want);
        EXPECT_NE(f.Log().find(" - " + want + "\r\n"), std::string::npos);
        EXPECT_EQ(f.Log().find("Downloaded:"), std::string::npos);
        EXPECT_EQ(f.Downloaded("short.bin"), "good old copy");
        // One entry, the old copy, shows that no temporary file survived the failure.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Native(f.DownloadDir())),
                                std::filesystem::directory_iterator()),
                  1)
            << "no temporary is left";
    }
}

// Each redirect is a request of its own: one to another web address is
// followed, a loop is left after ten, one to a file or FTP address is refused.
TEST(InetHttpDownload, RedirectsAreFollowedTenAtMostAndOnlyOnTheWeb) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> redirects;
        std::size_t requests;
        std::string failure;  // "" = downloaded
    } const cases[] = {
        {"two hops to the file", {{"http://host/a.bin", "https://other/b.bin"}, {"https://other/b.bin", "http://host/c.bin"}}, 3, ""},
        {"a loop", {{"http://host/a.bin", "http://host/a.bin"}}, 11, " (more than 10 redirects)"},
        {"to a local file", {{"http://host/a.bin", "file:///etc/passwd"}}, 1, " (HTTP status 302)"},
        {"to FTP", {{"http://host/a.bin", "ftp://host/a.bin"}}, 1, " (HTTP status 302)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InetFixture f;
        f.sim.f.folder.Write("down/a.bin", "good old copy");
        f.net.pages["http://host/c.bin"] = Bytes(3000);
        // Each source gets a 302 page and a target, so every hop is a request of its own in
        // urlsOpened: two hops make 3 requests, a self-loop makes 11, the first plus ten followed,
        // and a file or FTP target stops at the first with the plain 302 text.
        for (const auto& [from, to] : c.redirects) {
            f.net.pages[from] = "<html>moved</html>";
            f.net.statuses[from] = 302;
            f.net.redirects[from] = to;
        }
        f.SetParams("http://host/a.bin", "", "", "", "", "", f.DownloadDir(), "");
        HttpDownload(f.core, f.inet, kEvent);
        EXPECT_EQ(f.net.urlsOpened.size(), c.requests);
        EXPECT_EQ(f.net.OpenHandles(), 0);
        if (c.failure.empty()) {
            EXPECT_EQ(f.Downloaded("a.bin"), Bytes(3000));
            EXPECT_EQ(f.sim.status.LastActivity(), "Downloaded: a.bin to " + f.DownloadDir());
            continue;
        }
        // The failure names the URL as configured, not the last hop.
        EXPECT_EQ(f.core.gErrorMessage, "Could not open location http://host/a.bin" + c.failure);
        EXPECT_EQ(f.Downloaded("a.bin"), "good old copy");
    }
}

// A body that is announced empty, or ends whole with nothing in it, is no
// file: the old one stays.
TEST(InetHttpDownload, AnEmptyBodyWritesNothing) {
    for (const bool announced : {true, false}) {
        SCOPED_TRACE(announced);
        InetFixture f;
        f.net.pages["http://host/e.bin"] = "";
        // An announced length of 0 and no announced length both lead to the same "no body" failure
        // with the empty page.
        if (announced) f.net.announced["http://host/e.bin"] = 0;
        f.sim.f.folder.Write("down/e.bin", "good old copy");
        f.SetParams("http://host/e.bin", "", "", "", "", "", f.DownloadDir(), "");
        HttpDownload(f.core, f.inet, kEvent);
        EXPECT_EQ(f.core.gErrorMessage, "Could not open location http://host/e.bin (HTTP status 200, no body)");
        EXPECT_EQ(f.Downloaded("e.bin"), "good old copy");
        EXPECT_EQ(f.Log().find("Downloaded:"), std::string::npos);
    }
}

TEST(InetHttpDownload, ShutdownInTheMiddleKeepsTheOldFile) {
    InetFixture f;
    f.net.pages["http://host/a.bin"] = Bytes(6000);
    // Exit is raised from the first read once the activity line has shown a text; the partial data
    // must not replace "keep me", and each handle must be closed.
    f.net.onRead = [&] {
        if (f.net.urlsOpened.size() == 1 && f.sim.status.activity.size() >= 1) f.core.gExiting = true;
    };
    f.sim.f.folder.Write("down/a.bin", "keep me");
    f.SetParams("http://host/a.bin", "", "", "", "", "", f.DownloadDir(), "");
    HttpDownload(f.core, f.inet, kEvent);
    EXPECT_EQ(f.Downloaded("a.bin"), "keep me");
    EXPECT_EQ(f.net.OpenHandles(), 0);
}

TEST(InetHttpDownload, UserAbortStopsReading) {
    InetFixture f;
    f.net.pages["http://host/a.bin"] = Bytes(20000);
    int reads = 0;
    f.net.onRead = [&] {
        // Clearing the flag in the second read's hook stops the download after exactly two reads;
        // no file appears, since none was there before.
        if (++reads == 2) f.core.engine.gTransferRunning = false;  // the activity line's double-click
    };
    f.SetParams("http://host/a.bin", "", "", "", "", "", f.DownloadDir(), "");
    HttpDownload(f.core, f.inet, kEvent);
    EXPECT_EQ(reads, 2);
    EXPECT_EQ(f.core.gErrorMessage, "User aborted download");
    EXPECT_FALSE(f.DownloadExists("a.bin"));
}

// A scan under a Run Now can start a transfer inside another's message
// pumping. Each keeps its own parameters, handles and running flag: the
// outer is neither aborted nor saved into the inner's folder, and no handle
// is closed twice or left open.
TEST(InetHttpDownload, TransferStartedInsideAnotherLeavesTheOuterOneWhole) {
    InetFixture f;
    f.sim.AddEvent(kEvent + 1, "Inner")[fldType] = "Inet";
    f.MakeDir("other");
    f.net.pages["http://host/a.bin"] = Bytes(20000);
    f.net.pages["http://host/b.txt"] = "inner data";
    // SetParams writes only the fixture's event, so the inner parameters are built there first and
    // copied to the second event, then the outer ones are written.
    f.SetParams("http://host/b.txt", "", "", "", "", "", f.sim.f.folder.Path("other"), "");
    f.core.EventTable.Edit(kEvent + 1)[fldInetParams] = f.Event()[fldInetParams];
    f.SetParams("http://host/a.bin", "", "", "", "", "", f.DownloadDir(), "");
    int reads = 0;
    f.net.onRead = [&] {
        // The inner download runs inside the outer's second read and saves to its own folder
        // "other".
        if (++reads == 2) HttpDownload(f.core, f.inet, kEvent + 1);
    };
    HttpDownload(f.core, f.inet, kEvent);
    EXPECT_NE(f.core.gErrorMessage, "User aborted download");
    EXPECT_EQ(f.Downloaded("a.bin"), Bytes(20000));
    EXPECT_EQ(f.sim.f.folder.Read("other/b.txt"), "inner data");
    EXPECT_FALSE(f.DownloadExists("b.txt"));
    EXPECT_EQ(f.net.OpenHandles(), 0);
    // The count of running transfers is expected back at 0 once both have ended.
    EXPECT_EQ(f.inet.transfersActive, 0);
}

TEST(InetHttpDownload, MissingFolderFallsBackToTheDesktopsDownloadFolder) {
    InetFixture f;
    f.MakeDir("desk");
    f.folders.desktop = f.sim.f.folder.Path("desk\\");
    // The "../" segments belong to the URL; only its last part, "a.txt", names the local file,
    // which lands under the desktop folder whose path ends in a backslash.
    f.net.pages["http://host/x/../../../a.txt"] = "data";
    f.SetParams("http://host/x/../../../a.txt", "", "", "", "", "", f.Local("nowhere"), "");
    HttpDownload(f.core, f.inet, kEvent);
    EXPECT_EQ(f.sim.f.folder.Read("desk/QV-Download/a.txt"), "data");
    EXPECT_NE(f.Log().find("Err: Destination directory (" + f.Local("nowhere") +
                           ") does not exist.  We will download to the Desktop.\r\n"),
              std::string::npos);
    EXPECT_EQ(f.sim.status.LastActivity(), "Downloaded: a.txt to " + f.folders.desktop + "QV-Download");

    InetFixture none;
    none.net.pages["http://host/a.txt"] = "data";
    none.SetParams("http://host/a.txt", "", "", "", "", "", "", "");
    HttpDownload(none.core, none.inet, kEvent);
    // With no download folder at all there is no fallback, and the failure comes before any URL is
    // opened.
    EXPECT_EQ(none.core.gErrorMessage, "Err: Destination directory () does not exist.  Exiting.");
    EXPECT_TRUE(none.net.urlsOpened.empty());
}

TEST(InetHttpDownload, ASaveThatFailsIsAFailure) {
    InetFixture f;
    f.net.pages["http://host/a.txt"] = "data";
    // Only WriteAtomically fails, so the download itself succeeds and the failure comes at the
    // final save.
    f.sim.f.fs.fail = [](const std::string& op, const std::string&) {
        return op == "WriteAtomically" ? MakeError(kErrDiskFull) : ErrorInfo{};
    };
    f.SetParams("http://host/a.txt", "", "", "", "", "", f.DownloadDir(), "");
    HttpDownload(f.core, f.inet, kEvent);
    // The message must start with the full target path and carry the error's number text.
    EXPECT_EQ(f.core.gErrorMessage.rfind("Err: Unable to save " + JoinPath(f.DownloadDir(), "a.txt"), 0), 0u)
        << f.core.gErrorMessage;
    EXPECT_NE(f.core.gErrorMessage.find("Error #61"), std::string::npos);
}

TEST(InetHttpDownload, RunnerReportsFailuresOnItsStatusAndLogsThemAsErrors) {
    InetFixture f(WexloMode());
    // "1" is the errors-only log level, so the logged line shows the failure is logged as an
    // error.
    f.Event()[fldLogFlags] = "1";  // errors only
    f.SetParams("http://host/missing.zip", "", "", "", "", "", f.DownloadDir(), "");
    HttpDownload(f.core, f.inet, kEvent);
    EXPECT_EQ(f.sim.status.LastActivity(), "Could not open location http://host/missing.zip");
    EXPECT_TRUE(f.sim.status.errors.empty());
    EXPECT_NE(f.Log().find("[ZR] "), std::string::npos);
    EXPECT_NE(f.Log().find(" - Could not open location http://host/missing.zip\r\n"), std::string::npos);
    // The runner makes no pointer calls at all.
    EXPECT_TRUE(f.pointer.empty()) << "the runner sets no mouse pointer";
}

TEST(InetHttpDownload, RunnerIgnoresTheAbortFlagAndIdlesWhilePaused) {
    InetFixture f(WexloMode());
    f.net.pages["http://host/a.bin"] = Bytes(5000);
    int reads = 0;
    int pausedRounds = 0;
    // Every read clears gTransferRunning, which the runner ignores; the first read also pauses,
    // and the pump hook resumes after three paused rounds.
    f.net.onRead = [&] {
        ++reads;
        f.core.engine.gTransferRunning = false;
        f.paused = reads == 1;
    };
    f.sim.pump.onPump = [&] {
        if (f.paused && ++pausedRounds == 3) f.paused = false;  // "Resume ZR" arrives
    };
    f.SetParams("http://host/a.bin", "", "", "", "", "", f.DownloadDir(), "");
    HttpDownload(f.core, f.inet, kEvent);
    EXPECT_EQ(f.Downloaded("a.bin"), Bytes(5000));
    EXPECT_EQ(pausedRounds, 3);
    // A 100 ms sleep among the pump's sleeps shows the paused idling.
    EXPECT_NE(std::find(f.sim.pump.sleeps.begin(), f.sim.pump.sleeps.end(), 100u), f.sim.pump.sleeps.end());
}

// ---- FTP upload ----------------------------------------------------------------------

TEST(InetFtpUpload, SendsEveryMatchInHundredByteBlocks) {
    InetFixture f;
    f.sim.f.folder.Write("up/a.log", Bytes(250));
    f.sim.f.folder.Write("up/b.log", Bytes(3000, 'k'));
    f.sim.f.folder.Write("up/c.bin", "not me");
    f.Ftp(f.Local("up\\*.log"), "/in");
    // Switch "1" asks for passive FTP, seen in connectFlags.
    f.Event()[fldSwitch] = "1";
    FtpUpload(f.core, f.inet, kEvent);
    EXPECT_EQ(f.net.files["/in/a.log"], Bytes(250));
    EXPECT_EQ(f.net.files["/in/b.log"], Bytes(3000, 'k'));
    EXPECT_FALSE(f.net.files.count("/in/c.bin"));
    // 250 bytes go as 100, 100 and 50, and 3000 bytes as 30 blocks of 100, 33 writes in all.
    ASSERT_GE(f.net.writes.size(), 3u);
    EXPECT_EQ(std::vector<std::size_t>(f.net.writes.begin(), f.net.writes.begin() + 3),
              (std::vector<std::size_t>{100, 100, 50}));
    EXPECT_EQ(f.net.writes.size(), 3u + 30u);
    ASSERT_EQ(f.net.fileOpens.size(), 2u);
    EXPECT_EQ(f.net.fileOpens[0].second, kTransferAscii);
    EXPECT_EQ(f.net.connectFlags, (std::vector<std::uint32_t>{kInternetFlagPassive}));
    // 250 bytes show as 0kb and 3000 bytes as 2kb.
    EXPECT_TRUE(f.Shown("Uploaded a.log: (0kb)"));
    EXPECT_TRUE(f.Shown("Uploaded: 2kb")) << "after more than 2048 bytes of b.log";
    EXPECT_FALSE(f.Shown("Uploaded: 1kb")) << "progress waits for 2048 further bytes";
    EXPECT_TRUE(f.Shown("Uploaded b.log: (2kb)"));
    EXPECT_EQ(f.sim.status.LastActivity(), "Uploaded b.log: (2kb)") << "the activity line keeps the last progress";
    EXPECT_NE(f.Log().find(" - Upload: a.log to ftp.test\r\n"), std::string::npos);
    EXPECT_NE(f.Log().find(" - Upload complete\r\n"), std::string::npos);
    // The pointer is set busy once and idle once.
    EXPECT_EQ(f.pointer, (std::vector<bool>{true, false}));
    EXPECT_TRUE(f.notifier.sent.empty());
    EXPECT_EQ(f.net.OpenHandles(), 0);
}

TEST(InetFtpUpload, FailuresGoToTheErrorLineAndNotify) {
    struct Case {
        const char* name;
        std::function<void(InetFixture&)> arrange;
        std::string want;
    };
    // A 250-byte file goes as 100, 100 and 50, so failing write 2 gives the block error, while
    // failing write 3, the last, gives "Unable to upload file".
    const Case cases[] = {
        {"no session", [](InetFixture& f) { f.net.refuseSession = true; }, "Err: Unable to open Internet connection."},
        {"no server", [](InetFixture& f) { f.SetParams("", "", "anna", "s3cret", f.Local("up\\a.txt"), "", "", ""); },
         "Err: FTP server name not specified."},
        {"bad password", [](InetFixture& f) { f.net.password = "other"; },
         "Err: Unable to connect to FTP server.  Could be invalid/unreachable address, or bad username/password"},
        {"no file named", [](InetFixture& f) { f.Ftp("", "/in"); }, "Err: No file(s) selected to upload!"},
        {"no file matches", [](InetFixture& f) { f.Ftp(f.Local("up\\*.doc"), "/in"); },
         "Err: Upload file (*) does not exist!"},
        {"no such folder", [](InetFixture& f) { f.Ftp(f.Local("up\\a.txt"), "/nope"); },
         "Err: Unable to set FTP directory to /nope"},
        {"server refuses the file", [](InetFixture& f) { f.net.refuseCreate = true; },
         "Err: Unable to create file on FTP server"},
        {"a block fails", [](InetFixture& f) { f.net.failWriteNumber = 2; }, "Err: FTP file write error, upload aborted."},
        {"the last write fails", [](InetFixture& f) { f.net.failWriteNumber = 3; }, "Err: Unable to upload file"},
        {"the local file cannot be read",
         [](InetFixture& f) {
             f.sim.f.fs.fail = [](const std::string& op, const std::string&) {
                 return op == "ReadAll" ? MakeError(kErrPermissionDenied) : ErrorInfo{};
             };
         },
         "Err: Unable to upload to FTP. Permission denied"},
    };
    // Each case starts from a working upload of a 250-byte a.txt with e-mail notices on, then
    // breaks one thing; the failure must reach gErrorMessage, the error line with its hint, the
    // log, and exactly one notice.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InetFixture f;
        f.sim.f.folder.Write("up/a.txt", Bytes(250));
        f.Ftp(f.Local("up\\a.txt"), "/in");
        f.core.settings.NotifyMode = "Email";
        // The second character of NotifyFlags gates event-error notices: "0100" sends one, while
        // "1011" in the next test sends none.
        f.core.settings.NotifyFlags = "0100";
        c.arrange(f);
        FtpUpload(f.core, f.inet, kEvent);
        std::string want = c.want;
        // A case text holding "(*)" has its star replaced by the full local pattern, as the
        // failure names the pattern that matched nothing.
        if (const auto star = want.find("(*)"); star != std::string::npos) want.replace(star + 1, 1, f.Local("up\\*.doc"));
        EXPECT_EQ(f.core.gErrorMessage, want);
        EXPECT_EQ(f.ErrorLine(), want + f.Hint());
        EXPECT_NE(f.Log().find(" - " + want + "\r\n"), std::string::npos);
        ASSERT_EQ(f.notifier.sent.size(), 1u);
        EXPECT_EQ(f.notifier.sent[0].first, "QV Notify: Event Error");
        EXPECT_EQ(f.notifier.sent[0].second, "Event #3 (Nightly) - " + want);
        EXPECT_EQ(f.net.OpenHandles(), 0);
        EXPECT_FALSE(f.core.engine.gTransferRunning);
    }
}

TEST(InetFtpUpload, NoNotificationWithoutTheEventErrorFlag) {
    InetFixture f;
    f.core.settings.NotifyMode = "Email";
    f.core.settings.NotifyFlags = "1011";
    f.Ftp("", "/in");
    FtpUpload(f.core, f.inet, kEvent);
    EXPECT_EQ(f.core.gErrorMessage, "Err: No file(s) selected to upload!");
    EXPECT_TRUE(f.notifier.sent.empty());
}

TEST(InetFtpUpload, UserAbortBetweenBlocks) {
    InetFixture f;
    f.sim.f.folder.Write("up/a.bin", Bytes(1000));
    f.Ftp(f.Local("up\\a.bin"), "/in");
    f.sim.pump.onPump = [&] {
        // The pump runs between blocks, so clearing the flag once three writes are done leaves
        // exactly three of the ten 100-byte blocks sent.
        if (f.net.writes.size() == 3) f.core.engine.gTransferRunning = false;
    };
    FtpUpload(f.core, f.inet, kEvent);
    EXPECT_EQ(f.net.writes.size(), 3u);
    EXPECT_EQ(f.core.gErrorMessage, "User aborted upload");
    EXPECT_EQ(f.net.OpenHandles(), 0);
}

// A file named like a device is no file to its plain path: it is left out
// with a line in the log, the other files still go, and the run says which
// one did not.
TEST(InetFtpUpload, DeviceNamesAreReadThroughTheVerbatimPath) {
    struct Case {
        const char* folder;
        const char* name;
        std::optional<std::string> want;
    } const cases[] = {
        {"C:\\up\\", "a.log", "C:\\up\\a.log"},
        {"C:\\up\\", "COM1", "\\\\?\\C:\\up\\COM1"},
        {"C:\\up\\", "CON .log", "\\\\?\\C:\\up\\CON .log"},
        {"\\\\srv\\share\\", "nul.txt", "\\\\?\\UNC\\srv\\share\\nul.txt"},
        {"\\\\?\\C:\\up\\", "AUX", "\\\\?\\C:\\up\\AUX"},
        {"up\\", "PRN", std::nullopt},
        {"up\\", "console.txt", "up\\console.txt"},
    };
    for (const Case& c : cases) EXPECT_EQ(FilePathPastDevices(c.folder, c.name), c.want) << c.folder << c.name;
}

TEST(InetFtpUpload, DeviceNamesAreLeftOutAndTheRestStillGoes) {
    InetFixture f;
    // On Windows the test folder has a verbatim form (the Wine test uploads such files).
    if (FilePathPastDevices(f.Local("up\\"), "COM1") != std::nullopt) GTEST_SKIP() << "device names are read as files here";
    for (const char* name : {"a.log", "COM1", "CON .log", "CON.txt", "z.log"}) f.sim.f.folder.Write(std::string("up/") + name, name);
    f.Ftp(f.Local("up\\*"), "/in");
    FtpUpload(f.core, f.inet, kEvent);
    EXPECT_EQ(f.net.files["/in/a.log"], "a.log");
    EXPECT_EQ(f.net.files["/in/z.log"], "z.log");
    for (const char* device : {"/in/COM1", "/in/CON .log", "/in/CON.txt", "/in/CON"})
        EXPECT_FALSE(f.net.files.count(device)) << device;
    for (const char* device : {"COM1", "CON .log", "CON.txt"})
        EXPECT_NE(f.Log().find(" - Upload: " + std::string(device) + " skipped, its name is a device's\r\n"),
                  std::string::npos)
            << device;
    // The lister sorts bytewise, COM1, CON .log, CON.txt, then a.log and z.log, so CON.txt is the
    // last device name met and the one the message names.
    EXPECT_EQ(f.core.gErrorMessage, "Err: Unable to upload CON.txt, its name is a device's");
    EXPECT_EQ(f.net.OpenHandles(), 0);
}

TEST(InetFtpUpload, AFileThatCannotBeReadLeavesTheServersCopy) {
    InetFixture f;
    f.sim.f.folder.Write("up/a.txt", "new");
    f.net.files["/in/a.txt"] = "the server's copy";
    f.sim.f.fs.fail = [](const std::string& op, const std::string&) {
        return op == "ReadAll" ? MakeError(kErrPermissionDenied) : ErrorInfo{};
    };
    f.Ftp(f.Local("up\\a.txt"), "/in");
    FtpUpload(f.core, f.inet, kEvent);
    EXPECT_EQ(f.core.gErrorMessage, "Err: Unable to upload to FTP. Permission denied");
    // The local read fails before the server file is opened; since opening for writing empties it
    // in the fake, the unchanged copy shows no open happened.
    EXPECT_EQ(f.net.files["/in/a.txt"], "the server's copy");
}

TEST(InetFtpUpload, AnAbortInAStuckWriteIsReportedAsTheAbort) {
    InetFixture f;
    f.sim.f.folder.Write("up/a.bin", Bytes(250));
    f.Ftp(f.Local("up\\a.bin"), "/in");
    // The second block's write is given up by the abort.
    f.net.failWriteNumber = 2;
    // The abort comes after the first write and the second write then fails; the message must name
    // the abort, not a write error.
    f.sim.pump.onPump = [&] {
        if (f.net.writes.size() == 1) f.core.engine.gTransferRunning = false;
    };
    FtpUpload(f.core, f.inet, kEvent);
    EXPECT_EQ(f.core.gErrorMessage, "User aborted upload");
}

TEST(InetFtpUpload, RunnerShowsEveryBlockAndTheLastFilesCompletion) {
    InetFixture f(WexloMode());
    f.sim.f.folder.Write("up/a.txt", Bytes(250));
    f.Ftp(f.Local("up\\a.txt"), "/in");
    FtpUpload(f.core, f.inet, kEvent);
    EXPECT_EQ(f.net.files["/in/a.txt"], Bytes(250));
    // The 250-byte file shows "Uploaded: 0kb" twice, and the completion text names the file
    // instead of the plain "Upload complete".
    EXPECT_EQ(std::count(f.sim.status.activity.begin(), f.sim.status.activity.end(), "Uploaded: 0kb"), 2);
    EXPECT_FALSE(f.Shown("Uploaded a.txt: (0kb)"));
    EXPECT_EQ(f.sim.status.LastActivity(), "Upload a.txt complete");
    EXPECT_NE(f.Log().find(" - Upload a.txt complete\r\n"), std::string::npos);
    EXPECT_EQ(f.Log().find("Upload complete"), std::string::npos);
}

// ---- FTP download ------------------------------------------------------------------------

TEST(InetFtpNames, FeatAnswersThatSayUtf8) {
    struct Case {
        const char* answer;
        bool utf8;
    } const cases[] = {
        {"211-Features supported:\r\n EPRT\r\n UTF8\r\n TVFS\r\n211 End FEAT.\r\n", true},
        {"211-Extensions supported:\n utf8 \n211 END\n", true},
        {"211-Features supported:\r\n MLST type*;size*;\r\n SIZE\r\n211 End FEAT.\r\n", false},
        {"211-UTF8\r\n211 UTF8\r\n", false},  // the reply's own lines are no feature
        {"211-Features:\r\n UTF8-X\r\n211 End\r\n", false},
        {"502 Command not implemented.\r\n", false},
        {"", false},
    };
    // Only an indented feature line reading UTF8, in any case and with blanks around it, counts;
    // the reply's own "211" lines, longer names such as UTF8-X, an error reply and empty text do
    // not.
    for (const Case& c : cases) EXPECT_EQ(FeaturesSayUtf8(c.answer), c.utf8) << c.answer;
    EXPECT_TRUE(IsAsciiName("/pub/report 1.txt"));
    // A byte above 0x7F makes a name non-ASCII; blanks do not.
    EXPECT_FALSE(IsAsciiName("na\xefve.txt"));
}

// The fake stands for a server that speaks UTF-8 (the library's side sends
// the names so); the plain fake takes plain ASCII only.
struct Utf8Server : FakeInternet {
    // Accepting every name in TakesName is what makes this fake a UTF-8 server to the code under
    // test.
    bool TakesName(InetHandle, const std::string&) override { return true; }
};

// A name outside ASCII goes only to a server that says it speaks UTF-8;
// to another the transfer fails with a text that names it, and sends nothing.
// (A local file of such a name is sent in the Windows test against a real
// server: the fake lister's path conversions do not keep its bytes there.)
TEST(InetFtpNames, ANameOutsideAsciiGoesOnlyToAServerThatSpeaksUtf8) {
    struct Case {
        const char* what;
        bool upload;
        std::string ftpDir;
        std::string localName;  // upload: the file sent
        std::string named;      // what the failure names
    } const cases[] = {
        {"download of the file", false, "/pub/na\xefve.txt", "", "/pub/na\xefve.txt"},
        {"download from the folder", false, "/caf\xe9/report.txt", "", "/caf\xe9/report.txt"},
        {"upload into the folder", true, "/caf\xe9", "report.log", "/caf\xe9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const bool utf8 : {false, true}) {
            InetFixture plain;
            Utf8Server speaking;
            // The chosen server replaces the fixture's own fake in a hand-built InternetServices
            // with empty pointer and pause callbacks; both folder spellings are added so
            // SetFtpFolder accepts either.
            FakeInternet& net = utf8 ? speaking : plain.net;
            InternetServices inet{net, plain.folders, plain.sim.status, plain.notifier, {}, {}, {}};
            net.folders.insert({"/caf\xe9", "/caf\xe9/"});
            net.files["/pub/na\xefve.txt"] = "the file";
            net.files["/caf\xe9/report.txt"] = "the file";
            if (c.upload) {
                plain.sim.f.folder.Write("up/" + c.localName, "the file");
                plain.Ftp(plain.Local("up\\") + c.localName, c.ftpDir);
                FtpUpload(plain.core, inet, kEvent);
            } else {
                plain.Ftp("", c.ftpDir);
                FtpDownload(plain.core, inet, kEvent);
            }
            const std::string refused = NameRefusedText("Err: ", c.named);
            // The UTF-8 server gets the name and exactly one file open; the other gets none, and
            // the refusal text naming the path is logged and, for an upload, is also the error
            // message.
            if (utf8) {
                EXPECT_EQ(plain.Log().find(refused), std::string::npos) << plain.Log();
                EXPECT_EQ(net.fileOpens.size(), 1u);
            } else {
                EXPECT_NE(plain.Log().find(refused), std::string::npos) << plain.Log();
                EXPECT_TRUE(net.fileOpens.empty()) << "nothing was opened on the server";
                if (c.upload) EXPECT_EQ(plain.core.gErrorMessage, refused);
            }
            EXPECT_EQ(net.OpenHandles(), 0);
        }
    }
}

TEST(InetFtpDownload, OneFileWithTextsAndLogLines) {
    InetFixture f;
    f.net.files["/pub/report.txt"] = Bytes(3000);
    f.Ftp("", "/pub/report.txt");
    FtpDownload(f.core, f.inet, kEvent);
    EXPECT_EQ(f.Downloaded("report.txt"), Bytes(3000));
    // The ".txt" name picks the ASCII type, and the file opens under its full server path.
    EXPECT_EQ(f.net.fileOpens, (std::vector<std::pair<std::string, int>>{{"/pub/report.txt", kTransferAscii}}));
    EXPECT_TRUE(f.Shown("Opening ftp connection..."));
    EXPECT_TRUE(f.Shown("Connected to ftp.test"));
    EXPECT_TRUE(f.Shown("Set FTP directory to /pub/"));
    // Sizes are in 1000-byte units with two decimals: 3000 bytes read "3.00KB".
    EXPECT_TRUE(f.Shown("Downloading report.txt, 1.02KB"));
    EXPECT_EQ(f.sim.status.LastActivity(), "Downloaded: report.txt (3.00KB)");
    const std::string log = f.Log();
    for (const char* line : {" - Connected to ftp.test\r\n", " - Set FTP directory to /pub/\r\n",
                             " - Get: //pub/report.txt\r\n", " - Downloaded: report.txt (3.00KB)\r\n"})
        EXPECT_NE(log.find(line), std::string::npos) << line;
    EXPECT_TRUE(f.sim.status.errors.empty());
    EXPECT_EQ(f.net.OpenHandles(), 0);
}

TEST(InetFtpDownload, ExistingLocalFilesGetNumberedNames) {
    InetFixture f;
    f.net.files["/pub/report.txt"] = "new";
    f.net.files["/pub/Data.TXT"] = "data";
    f.sim.f.folder.Write("down/report.txt", "first");
    f.sim.f.folder.Write("down/Data.TXT", "old data");
    f.Ftp("", "/pub/report.txt");
    FtpDownload(f.core, f.inet, kEvent);
    // Moving the clock 20 s keeps the next session clear of the ten-second wait.
    f.sim.time.PassSeconds(20);
    FtpDownload(f.core, f.inet, kEvent);
    f.Ftp("", "/pub/Data.TXT");
    FtpDownload(f.core, f.inet, kEvent);
    EXPECT_EQ(f.Downloaded("report.txt"), "first");
    EXPECT_EQ(f.Downloaded("report(0).txt"), "new");
    EXPECT_EQ(f.Downloaded("report(1).txt"), "new");
    EXPECT_EQ(f.Downloaded("Data.TXT"), "old data");
    EXPECT_EQ(f.Downloaded("Data(0).txt"), "data");
    // Numbers go up from (0) while each is taken: the second download finds report(0).txt and
    // takes report(1).txt, and Data.TXT becomes "Data(0).txt" with its extension lowercased; a
    // size under 1000 bytes shows as "(4 bytes)".
    EXPECT_EQ(f.sim.status.LastActivity(), "Downloaded: Data(0).txt (4 bytes)");
}

TEST(InetFtpDownload, NeverOverwritesWhenEveryNumberIsTaken) {
    InetFixture f;
    f.net.files["/pub/r.txt"] = "new";
    f.sim.f.folder.Write("down/r.txt", "x");
    for (int k = 0; k < 128; ++k) f.sim.f.folder.Write("down/r(" + std::to_string(k) + ").txt", "x");
    f.Ftp("", "/pub/r.txt");
    FtpDownload(f.core, f.inet, kEvent);
    // With r.txt and r(0) to r(127) taken, the download fails with "File already exists" and
    // r(127) keeps its content.
    EXPECT_EQ(f.Downloaded("r(127).txt"), "x");
    EXPECT_EQ(f.core.gErrorMessage, "Err: Unable to download from FTP. File already exists");
    EXPECT_EQ(f.ErrorLine(), f.core.gErrorMessage + f.Hint());
}

TEST(InetFtpDownload, WildcardDownloadsEveryMatch) {
    InetFixture f;
    f.net.files["/pub/a.zip"] = Bytes(1500);
    f.net.files["/pub/b.zip"] = Bytes(700);
    f.net.files["/pub/c.txt"] = "no";
    f.net.files["/pub/sub/d.zip"] = "no";
    f.net.files["/pub/../evil.zip"] = "outside";
    // The server adds "../evil.zip" to the listing; the fake opens it as "/pub/../evil.zip", and
    // it must land as evil.zip inside the download folder, not beside it.
    f.net.extraNames = {"../evil.zip"};
    f.Ftp("", "/pub/*.zip");
    FtpDownload(f.core, f.inet, kEvent);
    EXPECT_EQ(f.Downloaded("a.zip"), Bytes(1500));
    EXPECT_EQ(f.Downloaded("b.zip"), Bytes(700));
    EXPECT_FALSE(f.DownloadExists("c.txt"));
    EXPECT_FALSE(f.sim.f.folder.Exists("evil.zip")) << "nothing lands outside the download folder";
    EXPECT_EQ(f.Downloaded("evil.zip"), "outside");
    EXPECT_TRUE(f.Shown("Getting file matches for *.zip"));
    EXPECT_EQ(f.net.searches, (std::vector<std::string>{"*.zip"}));
    EXPECT_TRUE(f.Shown("Get: /" + std::string("/pub/") + "b.zip"));
    const std::string log = f.Log();
    EXPECT_NE(log.find(" - Getting file matches for *.zip\r\n"), std::string::npos);
    // The log counts 3 matches, the two zip files plus the added name, while the activity text is
    // expected to say 2 found.
    EXPECT_NE(log.find(" - 3 files found, downloading...\r\n"), std::string::npos);
    EXPECT_NE(log.find(" - Download complete (3 files, "), std::string::npos);
    EXPECT_TRUE(f.Shown("Getting file matches for *.zip.. 2 found"));
    EXPECT_EQ(f.net.OpenHandles(), 0);
}

TEST(InetFtpDownload, OutcomeTextsOfTheActivityLine) {
    struct Case {
        const char* name;
        std::function<void(InetFixture&)> arrange;
        std::string want;
    };
    const Case cases[] = {
        {"no match", [](InetFixture& f) { f.Ftp("", "/pub/*.none"); }, "Download complete (0 files, )"},
        {"no folder part", [](InetFixture& f) { f.Ftp("", "report.txt"); }, "Err: Unable to set FTP directory to "},
        {"unknown folder", [](InetFixture& f) { f.Ftp("", "/nope/a.txt"); }, "Err: Unable to set FTP directory to /nope/"},
        {"no file", [](InetFixture& f) { f.Ftp("", "/pub/missing.txt"); }, "Err: Unable to open file on FTP server "},
        {"nothing named", [](InetFixture& f) { f.Ftp("", ""); }, "Err: No file specified to download from FTP server."},
        {"no session", [](InetFixture& f) { f.net.refuseSession = true; }, "Err: Unable to open Internet connection."},
        {"no server",
         [](InetFixture& f) { f.SetParams("", "", "anna", "s3cret", "", "/pub/a.txt", f.DownloadDir(), ""); },
         "Err: FTP server name not specified."},
        {"refused", [](InetFixture& f) { f.net.user = "bob"; }, "Err: Unable to connect to FTP server."},
        {"a folder among the matches", [](InetFixture& f) {
             f.net.files["/pub/x.zip"] = "x";
             f.Ftp("", "/pub/*");
             f.net.folders.insert("/pub/sub");
         },
         "Err: Unable to open file on FTP server "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InetFixture f;
        f.net.files["/pub/a.txt"] = "a";
        f.Ftp("", "/pub/a.txt");
        c.arrange(f);
        FtpDownload(f.core, f.inet, kEvent);
        EXPECT_EQ(f.sim.status.LastActivity(), c.want);
        // These failures appear on the activity line and in the log, not on the error line.
        EXPECT_TRUE(f.sim.status.errors.empty()) << "only local failures reach the error line";
        EXPECT_NE(f.Log().find(" - " + c.want + "\r\n"), std::string::npos);
        EXPECT_EQ(f.net.OpenHandles(), 0);
    }
}

TEST(InetFtpDownload, ALocalWriteFailureIsLoggedAsAnError) {
    InetFixture f;
    f.Event()[fldLogFlags] = "1";
    f.net.files["/pub/a.txt"] = "a";
    f.sim.f.fs.fail = [](const std::string& op, const std::string& path) {
        // Only creating the empty local a.txt fails, a local failure that does reach the error
        // line; log level "1" still logs it.
        return op == "CreateEmpty" && path.find("a.txt") != std::string::npos ? MakeError(kErrPathFileAccess)
                                                                             : ErrorInfo{};
    };
    f.Ftp("", "/pub/a.txt");
    FtpDownload(f.core, f.inet, kEvent);
    const std::string want = "Err: Unable to download from FTP. Path/File access error";
    EXPECT_EQ(f.core.gErrorMessage, want);
    EXPECT_EQ(f.ErrorLine(), want + f.Hint());
    EXPECT_NE(f.Log().find(" - " + want + "\r\n"), std::string::npos) << "kind 2 passes an errors-only level";
}

TEST(InetFtpDownload, UserAbortAndShutdown) {
    InetFixture f;
    f.net.files["/pub/a.zip"] = Bytes(5000);
    f.net.files["/pub/b.zip"] = Bytes(5000);
    int reads = 0;
    f.net.onRead = [&] {
        // The second read clears the flag: during a pattern the text is "Download aborted" and
        // b.zip is not fetched; for one file it is "User aborted download".
        if (++reads == 2) f.core.engine.gTransferRunning = false;
    };
    f.Ftp("", "/pub/*.zip");
    FtpDownload(f.core, f.inet, kEvent);
    EXPECT_EQ(f.sim.status.LastActivity(), "Download aborted");
    EXPECT_FALSE(f.DownloadExists("b.zip"));

    f.sim.time.PassSeconds(20);
    f.Ftp("", "/pub/b.zip");
    reads = 0;
    FtpDownload(f.core, f.inet, kEvent);
    EXPECT_EQ(f.sim.status.LastActivity(), "User aborted download");

    // With gExiting set, none of the three transfers shows any text.
    f.core.gExiting = true;
    f.sim.status.activity.clear();
    FtpDownload(f.core, f.inet, kEvent);
    HttpDownload(f.core, f.inet, kEvent);
    FtpUpload(f.core, f.inet, kEvent);
    EXPECT_TRUE(f.sim.status.activity.empty()) << "nothing starts while the program exits";
}

// Only the files in the download folder, temporaries included.
std::set<std::string> FolderNames(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(Native(folder)))
        names.insert(entry.path().filename().string());
    return names;
}

// A binary file that brings less than the listing said was cut; nothing of it
// is kept. A text transfer may change the length, so it is not measured.
TEST(InetFtpDownload, AFileShorterThanItsListingIsAFailure) {
    struct Case {
        const char* name;
        const char* ftpDir;
        const char* options;
        bool cut;
    } const cases[] = {
        {"one binary file", "/pub/short.bin", "0", true},
        {"a match of a pattern", "/pub/*.bin", "0", true},
        {"a text file by its extension", "/pub/short.txt", "0", false},
        {"sent as text by the option", "/pub/short.bin", "1", false},
    };
    // The listing claims 2000 bytes for files holding 1000; binary transfers must fail naming both
    // numbers and leave no file, while text transfers, by extension or by option "1", keep all
    // 1000 bytes.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InetFixture f;
        f.net.files["/pub/short.bin"] = Bytes(1000);
        f.net.files["/pub/short.txt"] = Bytes(1000);
        f.net.listedSizes["/pub/short.bin"] = 2000;
        f.net.listedSizes["/pub/short.txt"] = 2000;
        f.Event()[fldOptions] = c.options;
        f.Ftp("", c.ftpDir);
        FtpDownload(f.core, f.inet, kEvent);
        // In the pattern case the only match, and so the local name, is short.bin.
        const std::string local = UrlFilePart(c.ftpDir).find('*') == std::string::npos ? UrlFilePart(c.ftpDir) : "short.bin";
        if (!c.cut) {
            EXPECT_EQ(f.Downloaded(local), Bytes(1000));
            EXPECT_EQ(FolderNames(f.DownloadDir()), std::set<std::string>{local});
            continue;
        }
        const std::string want = "Err: Unable to download from FTP. FTP file read error. Only 1000 of 2000 bytes were received.";
        EXPECT_EQ(f.core.gErrorMessage, want);
        EXPECT_NE(f.Log().find(" - " + want + "\r\n"), std::string::npos);
        EXPECT_TRUE(FolderNames(f.DownloadDir()).empty()) << "neither the file nor its temporary";
        EXPECT_EQ(f.net.OpenHandles(), 0);
    }
}

// The user's abort and a shutdown stop the file where it is: no part of it,
// and no empty file, is left, and the texts say what happened.
TEST(InetFtpDownload, AStoppedFileLeavesNothingBehind) {
    struct Case {
        const char* name;
        const char* ftpDir;
        bool exits;  // else the user aborts
        const char* want;
    } const cases[] = {
        {"abort of one file", "/pub/a.zip", false, "User aborted download"},
        {"abort of a pattern", "/pub/*.zip", false, "Download aborted"},
        {"shutdown during one file", "/pub/a.zip", true, "Err: Download stopped, the program is exiting."},
        {"shutdown during a pattern", "/pub/*.zip", true, "Err: Download stopped, the program is exiting."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InetFixture f;
        f.net.files["/pub/a.zip"] = Bytes(5000);
        int reads = 0;
        // The read that the stop lands in fails, as a call given up does.
        f.net.onRead = [&] {
            if (++reads != 2) return;
            if (c.exits)
                f.core.gExiting = true;
            else
                f.core.engine.gTransferRunning = false;
            // failReadAt 1 makes this read and any later one fail, the handle being past its first
            // byte.
            f.net.failReadAt = 1;
        };
        f.Ftp("", c.ftpDir);
        FtpDownload(f.core, f.inet, kEvent);
        EXPECT_EQ(f.sim.status.LastActivity(), c.want);
        // The failed read is reported as the abort or the exit, so no read error is logged.
        EXPECT_EQ(f.Log().find("FTP file read error"), std::string::npos);
        EXPECT_TRUE(FolderNames(f.DownloadDir()).empty());
        EXPECT_EQ(f.net.OpenHandles(), 0);
    }
}

TEST(InetFtpDownload, RunnerDifferences) {
    InetFixture f(WexloMode());
    f.net.files["/pub/a.zip"] = Bytes(3000);
    f.net.files["/pub/b.zip"] = Bytes(10);
    // Every read clears the flag; the runner has no user abort, so both files still arrive.
    f.net.onRead = [&] { f.core.engine.gTransferRunning = false; };  // no user abort in the runner
    f.Ftp("", "/pub/*.zip");
    const auto before = f.sim.f.clock.ticks;
    FtpDownload(f.core, f.inet, kEvent);
    EXPECT_EQ(f.Downloaded("a.zip"), Bytes(3000));
    EXPECT_EQ(f.Downloaded("b.zip"), Bytes(10));
    EXPECT_FALSE(f.Shown("Opening ftp connection..."));
    EXPECT_FALSE(f.Shown("Connected to ftp.test"));
    EXPECT_FALSE(f.Shown("Set FTP directory to /pub/"));
    EXPECT_FALSE(f.Shown("Get: //pub/a.zip"));
    EXPECT_TRUE(f.Shown("Getting file matches for *.zip"));
    // 3000 and 10 bytes make 3010, shown as "3.01KB".
    EXPECT_EQ(f.sim.status.LastActivity(), "Download complete (2 files, 3.01KB)");
    const std::string log = f.Log();
    EXPECT_EQ(log.find("Connected to"), std::string::npos);
    EXPECT_NE(log.find("[ZR] "), std::string::npos);
    EXPECT_NE(log.find(" - Set FTP directory to /pub/\r\n"), std::string::npos);
    EXPECT_NE(log.find(" - Get: //pub/b.zip\r\n"), std::string::npos);
    // 2 s after the folder change, 1 s before the search, 0.1 s per further match,
    // 0.2 s per file and 0.5 s at the end; a fresh session has no ten-second wait.
    const auto tookMs = f.sim.f.clock.ticks - before;
    // The expected waits add up to 4250 ms on the simulated clock, and the run may take at most 50
    // ms more.
    const std::uint64_t waits = 2000u + 1000u + 100u + 2 * 200u + 250u + 500u;
    EXPECT_GE(tookMs, waits);
    EXPECT_LT(tookMs, waits + 50) << "a millisecond per wait round, nothing more";
}

}  // namespace
}  // namespace tavrix
