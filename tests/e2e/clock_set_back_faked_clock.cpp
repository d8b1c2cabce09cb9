// The real programs across a clock set back by an hour, the clock faked by
// its launcher (cmake/wine-run-movable-clock), which lets the test move it.
// "Fixed" runs on Wednesdays at 10:30:00, "Minute" at second 5 of every
// minute. After the change the minute's slots run again from the new time;
// when the clock comes back to 10:30:00, "Fixed" does not run a second time.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "e2e/e2e_support.h"

namespace tavrix::e2e {
namespace {

// June 16th 2027, a Wednesday, at the time given.
SYSTEMTIME Wednesday(int hour, int minute, int second) {
    return SYSTEMTIME{2027, 6, 3, 16, WORD(hour), WORD(minute), WORD(second), 0};
}

// The launcher's clock file, as this Wine process sees it.
std::string ClockFile() {
    const char* unixPath = std::getenv("TAVRIX_CLOCK_FILE");
    if (!unixPath) return "";
    std::string path = std::string("Z:") + unixPath;
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

// Moves the clock of every process by the seconds given.
bool MoveClock(long long seconds) {
    const std::string path = ClockFile();
    long long offset = 0;
    {
        std::ifstream in(path);
        if (!(in >> offset)) return false;
    }
    std::ofstream out(path, std::ios::trunc);
    out << (offset + seconds >= 0 ? "+" : "") << offset + seconds << "\n";
    return bool(out);
}

SYSTEMTIME Now() {
    SYSTEMTIME t{};
    ::GetLocalTime(&t);
    return t;
}

int SecondOfDay(const SYSTEMTIME& t) { return t.wHour * 3600 + t.wMinute * 60 + t.wSecond; }

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// A log line stamped with a time starting "09:30:0" that tells this.
bool LineAt(const std::string& log, const std::string& time, const std::string& text) {
    for (std::size_t at = log.find("at " + time); at != std::string::npos; at = log.find("at " + time, at + 1)) {
        const std::string line = log.substr(at, log.find('\n', at) - at);
        if (line.find(text) != std::string::npos) return true;
    }
    return false;
}

class ClockSetBack : public ::testing::TestWithParam<const char*> {};

TEST_P(ClockSetBack, SlotsFromTheNewTimeRunAndAFixedSlotOnce) {
    ASSERT_FALSE(ClockFile().empty()) << "run through cmake/wine-run-movable-clock";
    // Wine may take some seconds to start: the clock is put a few seconds
    // before the fixed slot here.
    ASSERT_TRUE(MoveClock(10 * 3600 + 29 * 60 + 55 - SecondOfDay(Now())));
    const SYSTEMTIME start = Now();
    ASSERT_TRUE(start.wYear == 2027 && start.wMonth == 6 && start.wDay == 16 && SecondOfDay(start) < 10 * 3600 + 29 * 60 + 57)
        << "the clock is at " << start.wYear << "-" << start.wMonth << "-" << start.wDay << " "
        << SecondOfDay(start) << " s, not at the morning of the test";
    const std::string program = GetParam();
    const bool main = program == "Marlek.exe";
    const std::string fixed = main ? "Begin Task:  Fixed" : "Begin Task:  (Fixed)";
    const std::string minute = main ? "Begin Task:  Minute" : "Begin Task:  (Minute)";
    ProgramFolder folder;
    folder.CopyProgram(program);
    folder.Write("events.edf", "!Tavrix 3!\r\n" +
                                   EventLines(Wednesday(10, 30, 0), true, {{0, "Fixed"}, {15, "Task"}, {26, "Nothing"}}) +
                                   EventLines(Wednesday(9, 0, 5), true,
                                              {{0, "Minute"}, {5, "0001000*+0300001"}, {15, "Task"}, {26, "Nothing"}}));
    WriteMarlekSettings(folder);
    StartedProcess running(folder.Path(program), "", folder.dir());
    ASSERT_TRUE(running.started()) << running.startError();
    ASSERT_NE(folder.WaitForText("marlek.log", fixed, 30), 0u) << folder.Read("marlek.log");

    // An hour back, to 09:30:0x: the minute's slot at 09:30:05 runs.
    ASSERT_TRUE(MoveClock(-3600));
    ASSERT_LT(SecondOfDay(Now()), 9 * 3600 + 30 * 60 + 5);
    ASSERT_TRUE(WaitUntil([&] { return LineAt(folder.Read("marlek.log"), "09:30:0", minute); }, 20000))
        << "the slot at 09:30:05 did not run after the clock was set back\n"
        << folder.Read("marlek.log");

    // Then on to 10:29:58, as if the hour had passed: at 10:30:00 "Fixed"
    // has run already; the minute's slot at 10:30:05 runs.
    ASSERT_TRUE(MoveClock(10 * 3600 + 29 * 60 + 58 - SecondOfDay(Now())));
    ASSERT_TRUE(WaitUntil([&] { return LineAt(folder.Read("marlek.log"), "10:30:0", minute); }, 20000))
        << folder.Read("marlek.log");
    const std::string log = folder.Read("marlek.log");
    EXPECT_EQ(Count(log, fixed), 1u) << "the fixed slot ran again in the repeated hour\n" << log;
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, ClockSetBack, ::testing::Values("Marlek.exe", "Wexlo.exe"), ByProgram());

}  // namespace
}  // namespace tavrix::e2e
