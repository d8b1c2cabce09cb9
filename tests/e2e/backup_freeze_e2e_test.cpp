// The end of a large backup: the archive's flush to disk and its move into
// place take a long while, and the main window must go on answering
// meanwhile, as it does through every other step of the backup.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "e2e/e2e_support.h"

namespace tavrix::e2e {
namespace {

// Bytes no deflate can shrink, so the archive is as large as its files.
void WriteNoise(const std::string& path, std::size_t size, std::uint32_t seed) {
    std::vector<std::uint32_t> words(size / 4);
    for (std::uint32_t& w : words) {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        w = seed;
    }
    win::UniqueFileHandle file(
        ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(file) << path;
    DWORD written = 0;
    ASSERT_TRUE(::WriteFile(file.get(), words.data(), DWORD(words.size() * 4), &written, nullptr));
}

// Sends WM_NULL to the window over and over from a thread of its own and
// keeps the longest wait for the answer.
class Pinger {
public:
    explicit Pinger(HWND window) : window_(window), thread_([this] { Run(); }) {}
    ~Pinger() {
        stop_ = true;
        thread_.join();
    }
    void Reset() { longest_ = 0; }
    DWORD longest() const { return longest_; }

private:
    void Run() {
        while (!stop_) {
            const ULONGLONG start = ::GetTickCount64();
            DWORD_PTR result = 0;
            ::SendMessageTimeoutA(window_, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &result);
            const DWORD took = DWORD(::GetTickCount64() - start);
            if (took > longest_) longest_ = took;
            ::Sleep(5);
        }
    }
    HWND window_;
    std::atomic<bool> stop_{false};
    std::atomic<DWORD> longest_{0};
    std::thread thread_;
};

TEST(BackupFreeze, TheWindowAnswersWhileTheArchiveIsFlushedAndPutInPlace) {
    ProgramFolder folder;
    folder.CopyProgram("Marlek.exe");
    const std::string src = folder.Path("src"), out = folder.Path("out");
    for (const std::string& dir : {src, out}) ASSERT_TRUE(::CreateDirectoryA(dir.c_str(), nullptr)) << dir;
    // 256 MB, stored as they are: flushing and moving the archive took 0.33 to
    // 0.5 s on the window's thread here, every other step of the backup
    // under 0.07 s.
    constexpr std::size_t kFileBytes = 64u << 20;
    for (std::uint32_t i = 0; i < 4; ++i) WriteNoise(src + "\\noise" + std::to_string(i) + ".bin", kFileBytes, 2463534242u + i);
    folder.Write("events.edf", "!Tavrix 3!\r\n" + EventLines(LocalTimeIn(5), true,
                                                             {{0, "Large"}, {1, src}, {15, "Backup"}, {23, out},
                                                              {41, "20"}}));
    WriteMarlekSettings(folder);

    StartedProcess marlek(folder.Path("Marlek.exe"), "", folder.dir());
    HWND window = WaitForWindow(marlek.id(), "Tavrix Professional", 30000);
    ASSERT_NE(window, nullptr);
    Pinger pinger(window);
    ASSERT_NE(folder.WaitForText("marlek.log", "Backup from", 30), 0u) << folder.Read("marlek.log");
    // What the start of the program took is not the backup's.
    pinger.Reset();
    ASSERT_NE(folder.WaitForText("marlek.log", "Finished Large", 60), 0u) << folder.Read("marlek.log");
    const DWORD longest = pinger.longest();

    const std::string log = folder.Read("marlek.log");
    EXPECT_NE(log.find("Added 4 files to Large.zip"), std::string::npos) << log;
    WIN32_FILE_ATTRIBUTE_DATA archive{};
    ASSERT_TRUE(::GetFileAttributesExA((out + "\\Large.zip").c_str(), GetFileExInfoStandard, &archive));
    EXPECT_GE((std::uint64_t(archive.nFileSizeHigh) << 32) | archive.nFileSizeLow, 4 * std::uint64_t(kFileBytes));
    EXPECT_LT(longest, 250u) << "the window did not answer for " << longest << " ms";
    // The program is ended with the test: nothing of it is looked at after the backup.
}

}  // namespace
}  // namespace tavrix::e2e
