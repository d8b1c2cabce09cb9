// The real Wexlo.exe under a stream of runs, one slot every second, killed
// while it runs: every run it made has its stamp in the data file, and its
// next start's missed-event check (RerunOpt 2) runs only slots that did not
// run, none a second time.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"

namespace tavrix::e2e {
namespace {

constexpr int kEvents = 60;

// Seconds of the day from "h:mm:ss AM" or "hh:mm:ss" (24-hour).
std::optional<int> SecondOfDay(const std::string& text) {
    int h = 0, m = 0, s = 0;
    char marker[3] = {};
    const int read = std::sscanf(text.c_str(), "%d:%d:%d %2s", &h, &m, &s, marker);
    if (read < 3) return std::nullopt;
    if (read == 4) {
        if (h == 12) h = 0;
        if (marker[0] == 'P') h += 12;
    }
    return h * 3600 + m * 60 + s;
}

// Sxx runs at second xx of every minute from the minute before the test on:
// a weekly slot with a repeat every minute. Its task is no task at all, so a
// run costs no more than its start line in the log and the dispatcher's wait.
std::string StreamOfRuns() {
    const SYSTEMTIME start = LocalTimeIn(-60);
    std::string file = "!Tavrix 3!\r\n";
    for (int k = 0; k < kEvents; ++k) {
        SYSTEMTIME at = start;
        at.wSecond = WORD(k);
        std::string days = "0000000";
        days[at.wDayOfWeek] = '1';
        file += EventLines(at, true, {{0, "S" + TwoDigits(k)}, {5, days + "*+0120001"}, {15, "Task"}, {26, "Nothing"}});
    }
    return file;
}

// The last run of each event that the log shows: "Begin Task: (S07) at 10:00:07".
std::map<std::string, int> LastRunsInLog(const std::string& log) {
    std::map<std::string, int> last;
    const std::regex begin(R"(Begin Task: +\((S\d\d)\) at (\d\d:\d\d:\d\d))");
    for (std::sregex_iterator it(log.begin(), log.end(), begin), end; it != end; ++it) {
        if (const auto at = SecondOfDay((*it)[2].str())) last[(*it)[1].str()] = *at;
    }
    return last;
}

// The last-run time of each event in the data file.
std::map<std::string, int> StampsInFile(const std::string& file) {
    std::map<std::string, int> stamps;
    std::vector<std::string> lines;
    for (std::size_t at = 0, end; at < file.size(); at = end + 2) {
        end = file.find("\r\n", at);
        if (end == std::string::npos) end = file.size();
        lines.push_back(file.substr(at, end - at));
    }
    for (std::size_t first = 1; first + 51 <= lines.size(); first += 51) {
        if (const auto at = SecondOfDay(lines[first + 33])) stamps[lines[first]] = *at;
    }
    return stamps;
}

bool WaitForSecondOfMinute(int second) {
    return WaitUntil([second] {
        SYSTEMTIME t{};
        ::GetLocalTime(&t);
        return t.wSecond == second;
    }, 65000);
}

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

TEST(WexloKilled, EveryRunIsInTheFileAndTheNextStartRunsNoSlotTwice) {
    SYSTEMTIME now{};
    ::GetLocalTime(&now);
    if (now.wHour == 23 && now.wMinute >= 55) GTEST_SKIP() << "the minute repeats would cross midnight";
    ProgramFolder folder;
    folder.CopyProgram("Wexlo.exe");
    folder.Write("events.edf", StreamOfRuns());
    WriteMarlekSettings(folder);

    {
        StartedProcess wexlo(folder.Path("Wexlo.exe"), "", folder.dir());
        ASSERT_TRUE(wexlo.started()) << wexlo.startError();
        // Some twenty runs, then the kill at second 50 of a minute, in the
        // middle of the stream.
        ASSERT_NE(folder.WaitForText("marlek.log", "Begin Task", 40), 0u) << folder.Read("marlek.log");
        ::Sleep(20000);
        ASSERT_TRUE(WaitForSecondOfMinute(50));
    }  // terminated here, as by a kill
    const std::string logBefore = folder.Read("marlek.log");
    const std::map<std::string, int> ran = LastRunsInLog(logBefore);
    ASSERT_GE(ran.size(), 15u) << logBefore;
    const std::map<std::string, int> stamped = StampsInFile(folder.Read("events.edf"));
    for (const auto& [name, at] : ran) {
        const auto stamp = stamped.find(name);
        ASSERT_NE(stamp, stamped.end()) << name << " ran at second " << at << " of the day but has no stamp";
        // The stamp is taken, and saved, before the run writes its first log
        // line, so on a busy machine that line can fall in the next second or
        // two; the run before it was a minute earlier.
        EXPECT_GE(stamp->second, at - 2) << name << ": its last run is not in the file";
    }

    // The next start comes in the next minute, so the missed check has slots
    // of the killed runner's last minute to look at.
    WriteMarlekSettings(folder, "CheckMissed=-1\r\nRerunOpt=2\r\nRecheck=60\r\n");
    ASSERT_TRUE(WaitForSecondOfMinute(2));
    {
        StartedProcess wexlo(folder.Path("Wexlo.exe"), "", folder.dir());
        ASSERT_TRUE(wexlo.started()) << wexlo.startError();
        // The check reruns what the kill left unrun, one after another.
        std::size_t seen = 0;
        for (int quiet = 0, waited = 0; quiet < 4 && waited < 90; ++waited) {
            ::Sleep(1000);
            const std::size_t reruns = Count(folder.Read("marlek.log"), "Running missed event");
            quiet = reruns == seen && reruns > 0 ? quiet + 1 : 0;
            seen = reruns;
        }
    }
    const std::string log = folder.Read("marlek.log").substr(logBefore.size());
    const std::regex rerun(R"(Running missed event - Task (S\d\d) [^\n]*should have run at (\d+:\d\d:\d\d [AP]M))");
    int reruns = 0;
    for (std::sregex_iterator it(log.begin(), log.end(), rerun), end; it != end; ++it) {
        ++reruns;
        const std::string name = (*it)[1].str();
        const auto slot = SecondOfDay((*it)[2].str());
        ASSERT_TRUE(slot.has_value()) << (*it)[0].str();
        const auto last = ran.find(name);
        if (last != ran.end()) {
            EXPECT_GT(*slot, last->second) << name << " ran at second " << last->second
                                          << " before the kill and again for that slot:\n"
                                          << (*it)[0].str();
        }
    }
    // Second 50 to 59 of the killed runner's minute did not run.
    EXPECT_GE(reruns, 5) << log;
}

}  // namespace
}  // namespace tavrix::e2e
