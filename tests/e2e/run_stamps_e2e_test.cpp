// The run stamps of the real programs on disk: a run costs a line beside the
// data file, whatever the table's size, and a program killed after a run
// leaves its stamp for the next start, so nothing runs twice.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>

#include "e2e/e2e_support.h"

namespace tavrix::e2e {
namespace {

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

struct FileState {
    ULONGLONG size = 0;
    FILETIME written{};
    bool operator==(const FileState& o) const {
        return size == o.size && written.dwLowDateTime == o.written.dwLowDateTime &&
               written.dwHighDateTime == o.written.dwHighDateTime;
    }
};

FileState StateOf(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    FileState state;
    if (!::GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return state;
    state.size = (ULONGLONG(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    state.written = data.ftLastWriteTime;
    return state;
}

// At 100,000 events the runner rewrote 23 MB for each run; now the data file
// is left alone and each run adds a line of its own to the record.
TEST(RunStamps, AtAHundredThousandEventsARunWritesALineNotTheDataFile) {
    if (NearMidnight()) GTEST_SKIP() << "the minute repeats would cross midnight";
    ProgramFolder folder;
    folder.CopyProgram("Wexlo.exe");
    std::string file = "!Tavrix 3!\r\n" + StreamOfRuns(60);
    const std::string idle = EventLines(LocalTimeIn(0), false, {{0, "Idle"}, {15, "Task"}, {26, "Nothing"}});
    file.reserve(file.size() + idle.size() * 100000);
    for (int k = 60; k < 100000; ++k) file += idle;
    folder.Write("events.edf", file);
    WriteMarlekSettings(folder);
    const FileState written = StateOf(folder.Path("events.edf"));

    StartedProcess wexlo(folder.Path("Wexlo.exe"), "", folder.dir());
    ASSERT_TRUE(wexlo.started()) << wexlo.startError();
    ASSERT_NE(folder.WaitForText("marlek.log", "Begin Task", 120), 0u) << folder.Read("marlek.log");
    const std::size_t runsBefore = Count(folder.Read("marlek.log"), "Begin Task");
    const ULONGLONG recordBefore = StateOf(folder.Path("events.edf.runs")).size;
    std::size_t runs = 0;
    ASSERT_TRUE(WaitUntil([&] { return (runs = Count(folder.Read("marlek.log"), "Begin Task")) >= runsBefore + 5; },
                          30000))
        << folder.Read("marlek.log");
    const ULONGLONG recordAfter = StateOf(folder.Path("events.edf.runs")).size;

    EXPECT_TRUE(StateOf(folder.Path("events.edf")) == written) << "a run wrote the data file";
    ASSERT_GT(recordAfter, recordBefore);
    const ULONGLONG perRun = (recordAfter - recordBefore) / (runs - runsBefore);
    EXPECT_LT(perRun, 1024u) << "bytes per run";
    // The next start loads the runs' stamps.
    SYSTEMTIME today{};
    ::GetLocalTime(&today);
    const std::string date = TwoDigits(today.wMonth) + "-" + TwoDigits(today.wDay) + "-" + std::to_string(today.wYear);
    EXPECT_GE(Count(DataFileAsLoaded(folder), "\r\n" + date + "\r\n"), runs - runsBefore);
}

// A program killed after a run, started again with the missed check set to
// run what was missed: the run's slot does not run again. "Missed" never ran
// and is the table's last event, so its rerun says the check has judged them
// all.
class KilledAfterARun : public ::testing::TestWithParam<const char*> {};

TEST_P(KilledAfterARun, TheNextStartRunsNoSlotTwice) {
    if (NearMidnight()) GTEST_SKIP() << "the slots would cross midnight";
    const std::string program = GetParam();
    const bool main = program == "Marlek.exe";
    ProgramFolder folder;
    folder.CopyProgram(program);
    folder.Write("events.edf", "!Tavrix 3!\r\n" +
                                   EventLines(LocalTimeIn(main ? 6 : 4), true,
                                              {{0, "Once"}, {15, "Task"}, {26, "Nothing"}}) +
                                   EventLines(LocalTimeIn(-90), true, {{0, "Missed"}, {15, "Task"}, {26, "Nothing"}}));
    WriteMarlekSettings(folder);
    {
        StartedProcess first(folder.Path(program), "", folder.dir());
        ASSERT_TRUE(first.started()) << first.startError();
        ASSERT_NE(folder.WaitForText("marlek.log", "End Task", 30), 0u) << folder.Read("marlek.log");
    }  // terminated here, as by a kill
    WriteMarlekSettings(folder, "CheckMissed=-1\r\nRerunOpt=2\r\nRecheck=60\r\n");
    {
        StartedProcess second(folder.Path(program), "", folder.dir());
        ASSERT_TRUE(second.started()) << second.startError();
        ASSERT_NE(folder.WaitForText("marlek.log", "Running missed event - Task Missed", 30), 0u)
            << folder.Read("marlek.log");
    }
    const std::string log = folder.Read("marlek.log");
    EXPECT_EQ(Count(log, "Running missed event - Task Once"), 0u) << log;
    EXPECT_EQ(Count(log, main ? "Begin Task:  Once" : "Begin Task:  (Once)"), 1u) << log;
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, KilledAfterARun, ::testing::Values("Marlek.exe", "Wexlo.exe"), ByProgram());

// One run a second; the program is killed at a moment of a second three
// times, each time started again three seconds later. Across the kills every
// slot runs once, but for at most the one being started at each kill.
class KilledWhileRunning : public ::testing::TestWithParam<const char*> {};

TEST_P(KilledWhileRunning, NoSlotIsLostBeyondTheOneBeingStarted) {
    if (NearMidnight()) GTEST_SKIP() << "the minute repeats would cross midnight";
    const std::string program = GetParam();
    ProgramFolder folder;
    folder.CopyProgram(program);
    folder.Write("events.edf", "!Tavrix 3!\r\n" + StreamOfRuns(60));
    WriteMarlekSettings(folder);
    std::mt19937 random(std::random_device{}());
    constexpr int kKills = 3;
    std::string moments;
    for (int round = 0; round <= kKills; ++round) {
        // Slots fall due while nothing runs.
        if (round > 0) ::Sleep(3000);
        StartedProcess running(folder.Path(program), "", folder.dir());
        ASSERT_TRUE(running.started()) << running.startError();
        const std::size_t before = Count(folder.Read("marlek.log"), "Begin Task");
        ASSERT_TRUE(WaitUntil([&] { return Count(folder.Read("marlek.log"), "Begin Task") >= before + 4; }, 30000))
            << folder.Read("marlek.log");
        if (round == kKills) break;
        const int ms = std::uniform_int_distribution<int>(0, 999)(random);
        moments += " " + std::to_string(ms);
        ::Sleep(DWORD(ms));
    }  // each terminated here, as by a kill
    const std::string log = folder.Read("marlek.log");
    const std::multiset<int> slots = SlotsRun(log);
    ASSERT_FALSE(slots.empty()) << log;
    int lost = 0;
    std::string lostText;
    for (int s = *slots.begin(); s <= *slots.rbegin(); ++s) {
        const std::size_t runs = slots.count(s);
        EXPECT_LE(runs, 1u) << "the slot at second " << s << " of the day ran twice (kills after" << moments
                            << " ms)\n" << log;
        if (runs == 0) {
            ++lost;
            lostText += " " + std::to_string(s);
        }
    }
    EXPECT_LE(lost, kKills) << "slots lost:" << lostText << " (kills after" << moments << " ms)\n" << log;
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, KilledWhileRunning, ::testing::Values("Marlek.exe", "Wexlo.exe"), ByProgram());

}  // namespace
}  // namespace tavrix::e2e
