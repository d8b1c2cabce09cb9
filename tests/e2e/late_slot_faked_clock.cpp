// The real programs on the night of Thursday, December 23, 2027, the clock
// faked by the launcher (cmake/wine-run-faketime). "Nightly" is due every day
// at 23:59:58 but not on Friday the 24th; a multi-event at 23:59:50 waits 15 s
// and holds the scan past midnight. Thursday's slot is found late, on Friday,
// and runs: it is judged by its own day.
#include <gtest/gtest.h>

#include <string>

#include "e2e/e2e_support.h"
#include "win/dde_win32.h"

namespace tavrix::e2e {
namespace {

const std::string kSep(1, '\xA4');

SYSTEMTIME Tonight(int hour, int minute, int second) {
    SYSTEMTIME t{};
    t.wYear = 2027;
    t.wMonth = 12;
    t.wDay = 23;
    t.wDayOfWeek = 4;
    t.wHour = WORD(hour);
    t.wMinute = WORD(minute);
    t.wSecond = WORD(second);
    return t;
}

// The launcher starts the clock some seconds before the hold is due.
void ExpectTheFakedNight() {
    SYSTEMTIME now{};
    ::GetLocalTime(&now);
    ASSERT_TRUE(now.wYear == 2027 && now.wMonth == 12 && now.wDay == 23 && now.wHour == 23 && now.wMinute == 59 &&
                now.wSecond < 45)
        << "the clock is not at the night of the test: " << now.wYear << "-" << now.wMonth << "-" << now.wDay << " "
        << now.wHour << ":" << now.wMinute << ":" << now.wSecond << " (run through cmake/wine-run-faketime)";
}

void PrepareTheNight(ProgramFolder& folder, const std::string& program) {
    folder.CopyProgram(program);
    folder.Write("events.edf",
                 "!Tavrix 3!\r\n" +
                     EventLines(Tonight(23, 59, 50), true, {{0, "Hold"}, {15, "Multi"}, {4, "<ML>D15S" + kSep}}) +
                     EventLines(Tonight(23, 59, 58), true,
                                {{0, "Nightly"},
                                 {5, "1111111*-0001001"},
                                 {15, "Task"},
                                 {26, "Nothing"},
                                 {37, "Friday, December 24, 2027+"}}));
    WriteMarlekSettings(folder);
}

// Thursday's slot ran on Friday, after the hold, and nothing was cancelled.
void ExpectThursdaysSlotRan(const ProgramFolder& folder) {
    const std::string log = folder.Read("marlek.log");
    EXPECT_EQ(log.find("cancelled"), std::string::npos) << log;
    const std::string file = folder.Read("events.edf");
    EXPECT_NE(file.find("12-24-2027\r\n12:00:"), std::string::npos) << file << log;
}

TEST(LateSlotFakedClock, TheMainProgramRunsThursdaysSlotAfterMidnight) {
    ASSERT_NO_FATAL_FAILURE(ExpectTheFakedNight());
    ProgramFolder folder;
    PrepareTheNight(folder, "Marlek.exe");
    StartedProcess marlek(folder.Path("Marlek.exe"), "", folder.dir());
    ASSERT_TRUE(marlek.started()) << marlek.startError();
    ASSERT_NE(WaitForWindow(marlek.id(), "Tavrix Professional", 30000), nullptr);
    ASSERT_NE(folder.WaitForText("marlek.log", "End Multi", 60), 0u) << folder.Read("marlek.log");
    ASSERT_NE(folder.WaitForText("marlek.log", "End Task:  Nightly", 15), 0u) << folder.Read("marlek.log");
    ::Sleep(1500);  // the dispatcher's wait after the run
    CloseMarlek(marlek);  // which saves the data file
    ExpectThursdaysSlotRan(folder);
}

TEST(LateSlotFakedClock, TheRunnerRunsThursdaysSlotAfterMidnight) {
    ASSERT_NO_FATAL_FAILURE(ExpectTheFakedNight());
    ProgramFolder folder;
    PrepareTheNight(folder, "Wexlo.exe");
    StartedProcess wexlo(folder.Path("Wexlo.exe"), "", folder.dir());
    ASSERT_TRUE(wexlo.started()) << wexlo.startError();
    ASSERT_NE(folder.WaitForText("marlek.log", "End Multi", 60), 0u) << folder.Read("marlek.log");
    ASSERT_NE(folder.WaitForText("marlek.log", "End Task:  (Nightly)", 15), 0u) << folder.Read("marlek.log");
    ::Sleep(1500);
    win::DdeClient client("Wexlo", "fTopic");
    ASSERT_TRUE(client.connected());
    EXPECT_TRUE(client.Execute("KillSelf"));
    ASSERT_TRUE(wexlo.WaitForExit(20000));
    ExpectThursdaysSlotRan(folder);
}

}  // namespace
}  // namespace tavrix::e2e
