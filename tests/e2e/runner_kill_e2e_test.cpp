// The real Wexlo.exe under a stream of runs, one slot every second, killed
// while it runs: every run it made has its stamp on disk, and its next start
// runs the slots the kill left, none a second time.
#include <gtest/gtest.h>

#include <cstdio>
#include <algorithm>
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

TEST(WexloKilled, EveryRunIsInTheFileAndTheNextStartRunsNoSlotTwice) {
    if (NearMidnight()) GTEST_SKIP() << "the minute repeats would cross midnight";
    ProgramFolder folder;
    folder.CopyProgram("Wexlo.exe");
    folder.Write("events.edf", "!Tavrix 3!\r\n" + StreamOfRuns(kEvents));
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
    const std::map<std::string, int> stamped = StampsInFile(DataFileAsLoaded(folder));
    for (const auto& [name, at] : ran) {
        const auto stamp = stamped.find(name);
        ASSERT_NE(stamp, stamped.end()) << name << " ran at second " << at << " of the day but has no stamp";
        // The stamp is taken, and recorded, before the run writes its first log
        // line, so on a busy machine that line can fall in the next second or
        // two; the run before it was a minute earlier.
        EXPECT_GE(stamp->second, at - 2) << name << ": its last run is not in the file";
    }

    // The next start, a few seconds into the next minute, takes the kill as a
    // hand-over without notice: it goes on from the last second on the record
    // and runs each slot since then once.
    WriteMarlekSettings(folder, "CheckMissed=-1\r\nRerunOpt=2\r\nRecheck=60\r\n");
    ASSERT_TRUE(WaitForSecondOfMinute(2));
    {
        StartedProcess wexlo(folder.Path("Wexlo.exe"), "", folder.dir());
        ASSERT_TRUE(wexlo.started()) << wexlo.startError();
        ASSERT_TRUE(WaitUntil([&] {
            const std::string log = folder.Read("marlek.log");
            return log.size() > logBefore.size() && log.find("(S06)", logBefore.size()) != std::string::npos;
        }, 30000)) << folder.Read("marlek.log").substr(logBefore.size());
    }
    const std::string log = folder.Read("marlek.log").substr(logBefore.size());
    // Slots from before the first start are the missed check's: it reruns
    // them, none that ran before the kill.
    const std::regex rerun(R"(Running missed event - Task (S\d\d) [^\n]*should have run at (\d+:\d\d:\d\d [AP]M))");
    for (std::sregex_iterator it(log.begin(), log.end(), rerun), end; it != end; ++it) {
        const auto slot = SecondOfDay((*it)[2].str());
        ASSERT_TRUE(slot.has_value()) << (*it)[0].str();
        const auto last = ran.find((*it)[1].str());
        if (last != ran.end()) EXPECT_GT(*slot, last->second) << "rerun of a slot that ran:\n" << (*it)[0].str();
    }
    // The run after each such line is the rerun it names, not a slot of now.
    std::string scanRuns = log;
    for (std::size_t at = scanRuns.find("Running missed event"); at != std::string::npos;
         at = scanRuns.find("Running missed event", at + 1)) {
        const std::size_t begin = scanRuns.find("Begin Task", at);
        if (begin != std::string::npos) scanRuns.replace(begin, 10, "Rerun Task");
    }
    const std::multiset<int> slots = SlotsRun(scanRuns);
    for (const int slot : slots) {
        const std::string name = "S" + TwoDigits(slot % 60);
        EXPECT_EQ(slots.count(slot), 1u) << name << " ran twice for second " << slot << ":\n" << log;
        const auto last = ran.find(name);
        if (last != ran.end()) {
            EXPECT_GT(slot, last->second) << name << " ran at second " << last->second
                                          << " before the kill and again for that slot:\n" << log;
        }
    }
    // The rest of the killed runner's minute ran after the start, but for the
    // slot that may have been starting at the kill.
    int lastBeforeKill = 0;
    for (const auto& [name, at] : ran) lastBeforeKill = std::max(lastBeforeKill, at);
    for (int slot = lastBeforeKill + 2; slot % 60 != 0; ++slot) {
        EXPECT_EQ(slots.count(slot), 1u) << "second " << slot << " of the killed minute:\n" << log;
    }
}

}  // namespace
}  // namespace tavrix::e2e
