// The real Marlek.exe downloading by HTTP from servers on 127.0.0.1: a large
// body goes to the disk as it comes (the program's memory stays small and
// its window answers), a body cut before its last chunk or an empty one
// leaves the old file, and a server that redirects to itself is asked eleven
// times and no more.
#include <winsock2.h>
#include <windows.h>
#include <psapi.h>

#include <gtest/gtest.h>

#include <string>

#include "e2e/e2e_support.h"
#include "win/silent_server.h"

namespace tavrix::e2e {
namespace {

std::string Bytes(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = char('a' + i % 23);
    return s;
}

// One HTTP download of the URL into the folder, due a few seconds after the start.
void WriteDownloadSetup(ProgramFolder& folder, const std::string& url) {
    folder.CopyProgram("Marlek.exe");
    const std::string params = "|" + url + "||||||" + folder.dir() + "|None";
    folder.Write("events.edf", "!Tavrix 3!\r\n" + EventLines(LocalTimeIn(5), true,
                                                             {{0, "Fetch"},
                                                              {15, "Inet"},
                                                              {38, params},
                                                              {39, "Download File (HTTP)"},
                                                              {41, "0"}}));
    WriteMarlekSettings(folder);
}

std::uint64_t PeakMemory(DWORD processId) {
    win::UniqueHandle process(::OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, processId));
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (!process || !::GetProcessMemoryInfo(process.get(), &counters, sizeof counters)) return 0;
    return counters.PeakWorkingSetSize;
}

// 32 MB through the program: its peak memory grows by far less than the
// body, and the window answers all the while.
TEST(HttpDownloadE2E, ALargeBodyGoesToTheDiskAsItComes) {
    constexpr std::size_t kBody = 32u << 20;
    constexpr std::uint64_t kMostGrowth = 12u << 20;
    test::HttpPlan plan;
    plan.body = Bytes(kBody);
    test::ScriptedHttpServer server(plan);
    ASSERT_NE(server.port, 0);
    ProgramFolder folder;
    WriteDownloadSetup(folder, server.Url("/big.bin"));
    folder.Write("big.bin", "the old copy");
    StartedProcess marlek(folder.Path("Marlek.exe"), "", folder.dir());
    HWND window = WaitForWindow(marlek.id(), "Tavrix Professional", 30000);
    ASSERT_NE(window, nullptr);
    const std::uint64_t before = PeakMemory(marlek.id());
    ASSERT_NE(before, 0u);
    test::Responsiveness answers(window);
    const bool done = folder.WaitForText("marlek.log", "Downloaded: big.bin", 120) != 0;
    answers.Stop();
    const std::uint64_t after = PeakMemory(marlek.id());
    ASSERT_TRUE(done) << folder.Read("marlek.log");
    WIN32_FILE_ATTRIBUTE_DATA data{};
    ASSERT_TRUE(::GetFileAttributesExA(folder.Path("big.bin").c_str(), GetFileExInfoStandard, &data));
    EXPECT_EQ(data.nFileSizeLow, kBody);
    EXPECT_LT(after - before, kMostGrowth) << "peak " << before << " before, " << after << " after";
    EXPECT_EQ(answers.unanswered, 0);
    EXPECT_LT(answers.longestMs, 1000u);
    EXPECT_NE(folder.WaitForText("marlek.log", "End Task:  Fetch", 30), 0u);
    ::Sleep(2000);  // the dispatcher's pause behind the end line
    CloseMarlek(marlek);
}

TEST(HttpDownloadE2E, ACutChunkedBodyARedirectLoopOrNoBodyLeavesTheOldFile) {
    test::HttpPlan cut;
    cut.head += "\r\nTransfer-Encoding: chunked";
    const std::string chunks = test::Chunked(Bytes(3000), 1000);
    cut.raw = chunks;
    cut.sent = chunks.size() - 5;  // all but the last chunk
    test::HttpPlan loop;
    loop.head = "HTTP/1.1 302 Found\r\nLocation: /again.bin";
    test::HttpPlan empty;  // a 200 with Content-Length: 0
    struct Case {
        const char* name;
        test::HttpPlan plan;
        const char* failure;
        int requests;
    } const cases[] = {
        {"cut before the last chunk", cut, "Err: File download error, download aborted.", 1},
        {"redirect loop", loop, " (more than 10 redirects)", 11},
        {"no body", empty, " (HTTP status 200, no body)", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ScriptedHttpServer server(c.plan);
        ASSERT_NE(server.port, 0);
        ProgramFolder folder;
        WriteDownloadSetup(folder, server.Url("/data.bin"));
        folder.Write("data.bin", "the old copy");
        StartedProcess marlek(folder.Path("Marlek.exe"), "", folder.dir());
        ASSERT_NE(WaitForWindow(marlek.id(), "Tavrix Professional", 30000), nullptr);
        EXPECT_NE(folder.WaitForText("marlek.log", c.failure, 60), 0u) << folder.Read("marlek.log");
        EXPECT_NE(folder.WaitForText("marlek.log", "End Task:  Fetch", 30), 0u);
        EXPECT_EQ(folder.Read("data.bin"), "the old copy");
        EXPECT_EQ(folder.Read("marlek.log").find("Downloaded:"), std::string::npos) << folder.Read("marlek.log");
        ::Sleep(2000);  // the dispatcher's pause behind the end line
        CloseMarlek(marlek);
        // Counted over the program's whole run: a given-up call asks nothing more.
        EXPECT_EQ(server.requests, c.requests);
    }
}

}  // namespace
}  // namespace tavrix::e2e
