// Tasks run by the real Marlek.exe: a file copy keeps the source's
// modification time, and "Exit Tavrix" ends the program after its run without
// asking anybody.
#include <gtest/gtest.h>

#include <string>

#include "e2e/e2e_support.h"

namespace tavrix::e2e {
namespace {

// Returns a zero FILETIME when the attributes cannot be read, so a missing copy gives tick 0 and
// fails the later equality instead of stopping the test.
FILETIME ModifiedTime(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return FILETIME{};
    return data.ftLastWriteTime;
}

// Joins the two 32-bit halves into one count of 100-nanosecond intervals, so two times compare as
// single numbers.
std::uint64_t Ticks(const FILETIME& t) { return (std::uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime; }

TEST(MarlekTask, CopyTaskKeepsTheSourcesModificationTime) {
    ProgramFolder folder;
    folder.CopyProgram("Marlek.exe");
    folder.Write("old.log", "forty days of lines");
    ::CreateDirectoryA(folder.Path("archive").c_str(), nullptr);
    const std::string source = folder.Path("old.log");
    {
        // Write-attributes access is enough for SetFileTime; no sharing is granted while the
        // handle is open.
        HANDLE h = ::CreateFileA(source.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE) << ::GetLastError();
        FILETIME now{};
        ::GetSystemTimeAsFileTime(&now);
        ULARGE_INTEGER t{};
        t.LowPart = now.dwLowDateTime;
        t.HighPart = now.dwHighDateTime;
        // Forty days in 100 ns units: 40 × 86,400 s × 10,000,000 = 34,560,000,000,000 ticks taken
        // off the current time.
        t.QuadPart -= 40ull * 24 * 3600 * 10'000'000;
        const FILETIME fortyDaysAgo{t.LowPart, t.HighPart};
        // Only the last-write time is set; the null creation and access arguments leave those
        // times as they were.
        ASSERT_TRUE(::SetFileTime(h, nullptr, nullptr, &fortyDaysAgo)) << ::GetLastError();
        ::CloseHandle(h);
    }
    // Read back from the file rather than taken from fortyDaysAgo, so the comparison uses the
    // precision the file system actually kept.
    const std::uint64_t sourceTime = Ticks(ModifiedTime(source));

    // Field 45 is bar-separated: a leading 0, the source path, an empty part, the destination
    // folder and a final empty part.
    Fields fields{{0, "Archive logs"}, {15, "Task"}, {26, "FileOPT"},
                  {45, "0|" + source + "||" + folder.Path("archive") + "|"}};
    folder.Write("events.edf", "!Tavrix 3!\r\n" + EventLines(LocalTimeIn(5), true, fields));
    WriteMarlekSettings(folder);
    StartedProcess marlek(folder.Path("Marlek.exe"), "", folder.dir());
    ASSERT_NE(WaitForWindow(marlek.id(), "Tavrix Professional", 30000), nullptr);

    ASSERT_TRUE(folder.WaitForText("marlek.log", "End Task:  Archive logs", 40)) << folder.Read("marlek.log");
    // The content check comes first, so a failed copy shows up here instead of only as a time
    // mismatch.
    EXPECT_EQ(folder.Read("archive\\old.log"), "forty days of lines") << folder.Read("marlek.log");
    EXPECT_EQ(Ticks(ModifiedTime(folder.Path("archive\\old.log"))), sourceTime)
        << "the copy must keep the source's time, or an age-based clean-up never finds it";
    // The run is over only after the dispatcher's pause behind the end line.
    ::Sleep(2000);
    CloseMarlek(marlek);
}

TEST(MarlekTask, ExitTaskEndsTheProgramWithoutAsking) {
    ProgramFolder folder;
    folder.CopyProgram("Marlek.exe");
    Fields fields{{0, "Quit for the night"}, {15, "Task"}, {26, "ExitWin"}, {27, "Exit Tavrix"}};
    folder.Write("events.edf", "!Tavrix 3!\r\n" + EventLines(LocalTimeIn(5), true, fields));
    WriteMarlekSettings(folder);
    StartedProcess marlek(folder.Path("Marlek.exe"), "", folder.dir());
    ASSERT_NE(WaitForWindow(marlek.id(), "Tavrix Professional", 30000), nullptr);

    // The log line comes before the exit, so the wait below gives the program time to finish
    // saving and end on its own.
    ASSERT_TRUE(folder.WaitForText("marlek.log", "Exiting Tavrix", 40)) << folder.Read("marlek.log");
    DWORD code = 1;
    const bool ended = marlek.WaitForExit(20000, &code);
    EXPECT_TRUE(ended) << "still running after its own exit task\n" << folder.Read("marlek.log");
    if (!ended) return;  // the destructor ends it
    EXPECT_EQ(code, 0u);
    const std::string log = folder.Read("marlek.log");
    const auto task = log.find("End Task:  Quit for the night");
    ASSERT_NE(task, std::string::npos) << log;
    // The search starts at the task's end line, so the shutdown line must come after it.
    EXPECT_NE(log.find("Tavrix Shutdown", task), std::string::npos) << "the run ends before the program does\n" << log;
}

}  // namespace
}  // namespace tavrix::e2e
