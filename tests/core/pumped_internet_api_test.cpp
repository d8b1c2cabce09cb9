// The internet calls off the calling thread: the caller keeps pumping while a
// call blocks, gets the call's results back, gives up a call that outlives its
// limit (whose handle the worker then closes), and a call made from inside
// another's pumping is not stuck behind it.
#include "engine/pumped_internet_api.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "core/event_fields.h"
#include "core/internet_fakes.h"
#include "core/program_fakes.h"
#include "core/test_support.h"
#include "core/wait_seconds.h"

namespace tavrix {
namespace {

// Lets each wait pass in real time (a little at a time) and moves the fake
// clock by as much, so a call that is quick in real time comes back well
// within its limit and a limit of a few hundred milliseconds really passes.
class RealTimePump : public MessagePump {
public:
    explicit RealTimePump(test::FakeClock& clock) : clock_(clock) {}
    std::atomic<int> pumps{0};
    std::atomic<int> waits{0};
    std::function<void()> onPump;
    void PumpPending() override {
        ++pumps;
        if (onPump) onPump();
    }
    void WaitForMessageOrTimeout(std::uint64_t ms) override {
        ++waits;
        const std::uint64_t step = std::min<std::uint64_t>(ms, 2);
        std::this_thread::sleep_for(std::chrono::milliseconds(step));
        clock_.ticks += step;
    }
    void SleepMs(std::uint32_t ms) override { clock_.ticks += ms; }

private:
    test::FakeClock& clock_;
};

// A library whose calls hold until the test opens the gate, and that says
// on which thread each call ran and which handles were closed.
class GatedLibrary : public InternetApi {
public:
    void Open() {
        std::lock_guard<std::mutex> lock(m_);
        open_ = true;
        cv_.notify_all();
    }
    std::thread::id callThread;
    std::atomic<int> calls{0};
    std::vector<InetHandle> closed;  // read under lock via Closed()
    std::vector<InetHandle> Closed() {
        std::lock_guard<std::mutex> lock(m_);
        return closed;
    }

    InetHandle Open(std::string_view, const std::string&) override { return Pass(11); }
    InetHandle OpenUrl(InetHandle, const std::string&) override { return Pass(12); }
    long HttpStatus(InetHandle) override { return long(Pass(200)); }
    InetHandle ConnectFtp(InetHandle, const std::string&, const std::string&, const std::string& password,
                          std::uint32_t) override {
        seenPassword = password;
        return Pass(13);
    }
    bool SetFtpFolder(InetHandle, const std::string& folder) override { return Pass(folder == "/pub/") != 0; }
    InetHandle OpenFtpFile(InetHandle, const std::string&, bool, int) override { return Pass(14); }
    std::optional<std::uint64_t> AnnouncedLength(InetHandle) override { return Pass(5000); }
    InetHandle FindFirstFtpFile(InetHandle, const std::string&, FtpEntry& found) override {
        found = {"first.txt", 12};
        return Pass(15);
    }
    bool FindNextFtpFile(InetHandle, FtpEntry& found) override {
        found = {"second.txt", std::nullopt};
        return Pass(1) != 0;
    }
    bool ReadData(InetHandle, char* buffer, std::size_t size, std::size_t& read) override {
        Pass(1);
        const std::string_view data = "payload";
        read = std::min(size, data.size());
        std::copy_n(data.data(), read, buffer);
        return true;
    }
    bool WriteData(InetHandle, const char*, std::size_t size, std::size_t& written) override {
        written = Pass(size);
        return true;
    }
    void Close(InetHandle handle) override {
        std::lock_guard<std::mutex> lock(m_);
        closed.push_back(handle);
    }
    std::string seenPassword;

private:
    InetHandle Pass(InetHandle result) {
        callThread = std::this_thread::get_id();
        ++calls;
        std::unique_lock<std::mutex> lock(m_);
        cv_.wait(lock, [this] { return open_; });
        return result;
    }
    std::mutex m_;
    std::condition_variable cv_;
    bool open_ = false;
};

bool Eventually(const std::function<bool()>& done) {
    for (int i = 0; i < 2000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return done();
}

struct Pumped {
    test::CoreFixture f;
    RealTimePump pump{f.clock};
    std::shared_ptr<GatedLibrary> library = std::make_shared<GatedLibrary>();
    std::atomic<int> wakes{0};
    PumpedInternetApi api{library, f.core, [this] { ++wakes; }, InternetTimeouts{300, 600}};
    Pumped() { f.core.svc.pump = &pump; }
};

TEST(PumpedInternetApi, TheCallerPumpsWhileACallBlocksAndGetsItsResultsBack) {
    Pumped t;
    // The gate opens only from inside the caller's pumping: a call made on the
    // caller's own thread would never come back.
    t.pump.onPump = [&] {
        if (t.pump.pumps == 5) t.library->Open();
    };
    char buffer[16] = {};
    std::size_t read = 0;
    EXPECT_TRUE(t.api.ReadData(1, buffer, sizeof buffer, read));
    EXPECT_EQ(std::string(buffer, read), "payload");
    EXPECT_GE(t.pump.pumps, 5);
    EXPECT_NE(t.library->callThread, std::this_thread::get_id());
    EXPECT_GE(t.wakes, 1) << "the worker wakes the waiting thread";

    // Each kind of result comes back once the gate is open.
    FtpEntry found;
    EXPECT_EQ(t.api.FindFirstFtpFile(13, "*.txt", found), 15u);
    EXPECT_EQ(found.name, "first.txt");
    EXPECT_EQ(found.size, std::optional<std::uint64_t>(12));
    EXPECT_TRUE(t.api.FindNextFtpFile(15, found));
    EXPECT_EQ(found.name, "second.txt");
    EXPECT_FALSE(found.size.has_value());
    EXPECT_EQ(t.api.AnnouncedLength(12), std::optional<std::uint64_t>(5000));
    EXPECT_TRUE(t.api.SetFtpFolder(13, "/pub/"));
    EXPECT_FALSE(t.api.SetFtpFolder(13, "/nowhere/"));
    EXPECT_EQ(t.api.HttpStatus(12), 200);
    std::size_t written = 0;
    EXPECT_TRUE(t.api.WriteData(14, "abc", 3, written));
    EXPECT_EQ(written, 3u);
    EXPECT_EQ(t.api.ConnectFtp(11, "ftp.test", "anna", "s3cret", 0), 13u);
    EXPECT_EQ(t.library->seenPassword, "s3cret");
    t.api.Close(14);
    EXPECT_EQ(t.library->Closed(), std::vector<InetHandle>{14});
}

TEST(PumpedInternetApi, ACallThatOutlivesItsLimitIsGivenUpAndItsHandleClosedLater) {
    Pumped t;
    const std::uint64_t start = t.f.clock.ticks;
    // Connecting may take the connect and the answer limit together.
    EXPECT_EQ(t.api.ConnectFtp(11, "ftp.test", "anna", "s3cret", 0), 0u);
    const std::uint64_t waited = t.f.clock.ticks - start;
    EXPECT_GE(waited, 900u);
    EXPECT_LT(waited, 1000u);
    EXPECT_TRUE(t.library->Closed().empty());

    // Any other call waits for the answer limit only.
    const std::uint64_t before = t.f.clock.ticks;
    char buffer[8];
    std::size_t read = 99;
    EXPECT_FALSE(t.api.ReadData(13, buffer, sizeof buffer, read));
    EXPECT_EQ(read, 0u);
    EXPECT_GE(t.f.clock.ticks - before, 600u);
    EXPECT_LT(t.f.clock.ticks - before, 700u);

    // When the library comes back at last, what it made is not left open.
    t.library->Open();
    EXPECT_TRUE(Eventually([&] { return t.library->Closed() == std::vector<InetHandle>{13}; }));
}

// A read takes what has arrived in one call and hands it out at the sizes
// asked; a close drops what was not handed out.
TEST(PumpedInternetApi, AReadHandsOutWhatArrivedAtTheSizesAsked) {
    Pumped t;
    t.library->Open();
    char buffer[3] = {};
    std::size_t read = 0;
    std::string got;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(t.api.ReadData(1, buffer, sizeof buffer, read));
        got.append(buffer, read);
    }
    EXPECT_EQ(got, "payload");
    EXPECT_EQ(t.library->calls, 1) << "one call for the three reads";
    ASSERT_TRUE(t.api.ReadData(1, buffer, sizeof buffer, read));
    EXPECT_EQ(std::string(buffer, read), "pay");
    t.api.Close(1);
    ASSERT_TRUE(t.api.ReadData(1, buffer, sizeof buffer, read));
    EXPECT_EQ(std::string(buffer, read), "pay") << "the closed handle's rest is gone";
}

TEST(PumpedInternetApi, AnExitGivesTheCallUpAtOnce) {
    Pumped t;
    // The exit comes once the call is in the library: a call given up before
    // a worker took it is never made, and then there is nothing to close.
    std::uint64_t atExit = 0;
    t.pump.onPump = [&] {
        if (t.library->calls == 0 || t.f.core.gExiting) return;
        t.f.core.gExiting = true;
        atExit = t.f.clock.ticks;
    };
    EXPECT_EQ(t.api.OpenUrl(11, "http://www.example.test/"), 0u);
    EXPECT_LT(t.f.clock.ticks - atExit, 100u);
    t.library->Open();
    EXPECT_TRUE(Eventually([&] { return t.library->Closed() == std::vector<InetHandle>{12}; }));
}

// The activity line's double-click clears the running flag while a read is
// stuck: the wait ends then, not at the limit. The runner has no such abort.
TEST(PumpedInternetApi, TheUsersAbortGivesTheCallUpAtOnce) {
    for (const bool runner : {false, true}) {
        SCOPED_TRACE(runner ? "runner" : "main program");
        Pumped t;
        t.f.core.mode = runner ? WexloMode() : MarlekMode();
        t.f.core.engine.gTransferRunning = true;
        int waitsAtAbort = -1;
        t.pump.onPump = [&] {
            if (t.pump.pumps != 3) return;
            t.f.core.engine.gTransferRunning = false;
            waitsAtAbort = t.pump.waits;
        };
        const std::uint64_t start = t.f.clock.ticks;
        char buffer[8];
        std::size_t read = 0;
        EXPECT_FALSE(t.api.ReadData(13, buffer, sizeof buffer, read));
        const std::uint64_t waited = t.f.clock.ticks - start;
        if (runner) {
            EXPECT_GE(waited, 600u) << "only the limit ends it";
        } else {
            EXPECT_LT(waited, 100u);
            // The real wait for a message would hold until the limit: none may follow the abort.
            EXPECT_EQ(t.pump.waits, waitsAtAbort);
        }
        t.library->Open();
    }
}

// Calls stuck in a silent server hold only a few threads: further calls wait
// for one (and, given up meanwhile, are never made), while a close, which is
// what frees the stuck ones, still goes through at once.
TEST(PumpedInternetApi, StuckCallsHoldOnlyAFewThreadsAndACloseStillGoes) {
    Pumped t;
    char buffer[8];
    std::size_t read = 0;
    for (int i = 0; i < 6; ++i) EXPECT_FALSE(t.api.ReadData(13, buffer, sizeof buffer, read));
    EXPECT_TRUE(Eventually([&] { return t.library->calls == 4; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(t.library->calls, 4) << "a call beyond the few was made";
    const std::uint64_t before = t.f.clock.ticks;
    t.api.Close(77);
    EXPECT_LT(t.f.clock.ticks - before, 300u);
    EXPECT_EQ(t.library->Closed(), std::vector<InetHandle>{77});
    t.library->Open();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(t.library->calls, 4) << "the calls given up while they waited for a thread were made later";
}

TEST(PumpedInternetApi, ACallFromInsideAnotherCallsPumpingIsNotHeldBehindIt) {
    test::CoreFixture f;
    RealTimePump pump{f.clock};
    f.core.svc.pump = &pump;
    // The outer call holds until the inner one has come back.
    struct Library : GatedLibrary {
        std::atomic<bool> innerDone{false};
        InetHandle Open(std::string_view agent, const std::string& proxy) override {
            if (agent == "inner") return 21;
            while (!innerDone) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return GatedLibrary::Open(agent, proxy);
        }
    };
    auto library = std::make_shared<Library>();
    library->GatedLibrary::Open();  // the gate itself stays open here
    PumpedInternetApi api{library, f.core, [] {}, InternetTimeouts{5000, 5000}};
    InetHandle inner = 0;
    // Asked once: the inner call's own pumping comes back here, and asking
    // again from there would nest without end while the worker is slow.
    bool asked = false;
    pump.onPump = [&] {
        if (asked) return;
        asked = true;
        inner = api.Open("inner", "");
        library->innerDone = true;
    };
    EXPECT_EQ(api.Open("outer", ""), 11u);
    EXPECT_EQ(inner, 21u);
}

// A transfer through the off-thread calls behaves as on the library itself.
TEST(PumpedInternetApi, AnHttpDownloadThroughItWritesTheFileAndClosesEveryHandle) {
    test::CoreFixture f;
    RealTimePump pump{f.clock};
    f.core.svc.pump = &pump;
    auto server = std::make_shared<test::FakeInternet>();
    const std::string body(5000, 'b');
    server->pages["http://host/files/report.pdf"] = body;
    PumpedInternetApi api{server, f.core, [] {}};
    test::FakeFolders folders;
    test::RecordingStatus status;
    Notifier notifier;
    InternetServices inet{api, folders, status, notifier, {}, {}, {}};
    test::Reshape(f.core, [&](EventList& t) { t.resize(1); });
    EventRecord& e = *f.core.EventTable.Edit(0);
    e[fldType] = "Inet";
    e[fldInetParams] = "|http://host/files/report.pdf||||||" + f.folder.dir() + "|None";
    HttpDownload(f.core, inet, 0);
    EXPECT_EQ(status.LastActivity(), "Downloaded: report.pdf to " + f.folder.dir());
    EXPECT_EQ(f.folder.Read("report.pdf"), body);
    EXPECT_EQ(server->OpenHandles(), 0);
}

}  // namespace
}  // namespace tavrix
