#pragma once
// Fakes for the scheduler tests: a clock that moves local time and the
// monotonic clock together (or local time alone, as a clock change does), a
// message queue that lets a test run handlers inside a pump, a dispatcher that
// records every run, and probes over a list of window titles and files.
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/calendar.h"
#include "core/due_scan.h"
#include "core/event_fields.h"
#include "core/event_table.h"
#include "core/run_stamp_record.h"
#include "core/test_support.h"
#include "core/wait_seconds.h"
#include "core/window_titles.h"

namespace tavrix::test {

class SchedulerClock {
public:
    explicit SchedulerClock(FakeClock& clock) : clock_(clock) {}

    // Local time and the monotonic clock start over.
    void Start(int y, int mo, int d, int h, int mi, int s) {
        localMs_ = LocalSerial(LocalDateTime{y, mo, d, h, mi, s, 0, 0}) * 1000;
        clock_.ticks = 10'000'000;
        Show();
    }
    // Real time passes.
    void Pass(std::int64_t ms) {
        localMs_ += ms;
        clock_.ticks += std::uint64_t(ms);
        Show();
    }
    void PassSeconds(std::int64_t s) { Pass(s * 1000); }
    // The wall clock is changed (daylight saving time, the user): local time
    // moves to the given time while one real second passes.
    void ChangeTo(int y, int mo, int d, int h, int mi, int s) {
        localMs_ = LocalSerial(LocalDateTime{y, mo, d, h, mi, s, 0, 0}) * 1000;
        clock_.ticks += 1000;
        Show();
    }
    std::string Hms() const { return FormatHms24(clock_.now); }

private:
    void Show() {
        const std::int64_t seconds = localMs_ / 1000;
        clock_.now = FromLocalSerial(seconds);
        clock_.now.millisecond = int(localMs_ - seconds * 1000);
    }
    FakeClock& clock_;
    std::int64_t localMs_ = 0;
};

class CountingPump : public MessagePump {
public:
    explicit CountingPump(SchedulerClock& clock) : clock_(clock) {}
    int pumps = 0;
    std::vector<std::uint32_t> sleeps;
    std::vector<std::uint64_t> waits;  // time-outs of the waits for a message
    std::function<void()> onPump;  // the handlers that run inside a pump

    void PumpPending() override {
        ++pumps;
        if (onPump) onPump();
    }
    void WaitForMessageOrTimeout(std::uint64_t ms) override {
        waits.push_back(ms);
        clock_.Pass(std::int64_t(ms));
    }
    void SleepMs(std::uint32_t ms) override {
        sleeps.push_back(ms);
        clock_.Pass(ms);
    }

private:
    SchedulerClock& clock_;
};

struct RunRecord {
    int index;
    std::string trigger;
    std::string at;  // hh:mm:ss when the run started
    int runIndex;
    std::string runTrigger;
    bool busy;
    std::int64_t slot = 0;  // the slot handed over, as LocalSerial
    bool operator==(const RunRecord&) const = default;
};

// Records the runs and stamps the last run as the real dispatcher does.
class RecordingDispatcher : public RunDispatcher {
public:
    std::vector<RunRecord> runs;
    std::function<void(Core&, int)> during;  // what happens while the run runs

    void Run(Core& core, int index, const std::string& trigger, const LocalDateTime& slot) override {
        const SchedulerState& st = core.scheduler;
        runs.push_back(RunRecord{index, trigger, FormatHms24(core.svc.clock->Now()), st.gRunIndex, st.gRunTrigger,
                                 bool(st.mBusy), LocalSerial(slot)});
        StampLastRun(core, index, core.svc.clock->Now());
        if (during) during(core, index);
    }
    std::vector<int> Indices() const {
        std::vector<int> out;
        for (const auto& r : runs) out.push_back(r.index);
        return out;
    }
};

class FakeWindows : public WindowProbe {
public:
    std::set<std::string> titles;
    std::vector<std::string> asked;
    bool TitleExists(std::string_view title) override {
        asked.push_back("= " + std::string(title));
        return titles.count(std::string(title)) != 0;
    }
    bool TitleContains(std::string_view text) override {
        asked.push_back("~ " + std::string(text));
        for (const auto& t : titles)
            if (t.find(text) != std::string::npos) return true;
        return false;
    }
};

class FakeFiles : public FileProbe {
public:
    std::map<std::string, WatchedFileState> files;
    std::set<std::string> unreadable;  // exist, but time and size cannot be read
    int reads = 0;
    bool Exists(std::string_view path) override {
        return files.count(std::string(path)) || unreadable.count(std::string(path));
    }
    bool Read(std::string_view path, WatchedFileState& state) override {
        ++reads;
        const auto it = files.find(std::string(path));
        if (it == files.end() || unreadable.count(it->first)) return false;
        state = it->second;
        return true;
    }
};

// Titles as a walk over the windows finds them; exact lookups ignore ASCII
// letter case, as the system's does.
class FakeTitleSource : public WindowTitleSource {
public:
    std::vector<std::string> titles;
    std::size_t longestKey = 1000;  // longer titles are not folded
    int walks = 0;
    int folds = 0;  // KeyOf calls
    std::vector<std::string> askedNow;

    static std::string Fold(std::string_view t) {
        std::string out(t);
        for (char& c : out)
            if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        return out;
    }
    void ReadTitles(std::vector<Title>& out) override {
        ++walks;
        for (const std::string& t : titles) {
            Title title;
            title.leading = t.substr(0, 127);
            if (t.size() <= longestKey) title.key = Fold(t);
            out.push_back(std::move(title));
        }
    }
    std::optional<std::string> KeyOf(std::string_view t) override {
        ++folds;
        if (t.size() > longestKey) return std::nullopt;
        return Fold(t);
    }
    bool TitleExistsNow(std::string_view t) override {
        askedNow.emplace_back(t);
        for (const std::string& title : titles)
            if (Fold(title) == Fold(t)) return true;
        return false;
    }
};

// An enabled program event of a weekly schedule whose base slot is the local
// second `slot`, once or with the given repeat code.
inline EventRecord SlotEvent(std::int64_t slot, const char* repeat = "*-0001001") {
    const LocalDateTime t = FromLocalSerial(slot);
    const auto two = [](int n) { return std::string(n < 10 ? "0" : "") + std::to_string(n); };
    EventRecord e = NewEventRecord();
    e[fldDescription] = "At " + std::to_string(slot);
    e[fldType] = "Event";
    e[fldEnable] = "ON";
    e[fldScheduleType] = "Weekly";
    std::string days(7, '0');
    days[std::size_t(t.dayOfWeek)] = '1';
    e[fldDaySpec] = days + repeat;
    e[fldHour] = two(t.hour);
    e[fldMinute] = two(t.minute);
    e[fldSecond] = two(t.second);
    return e;
}

// The due scan's world: a table in the fixture's core, a clock on a Monday
// at 10:00:00, and fakes for what the scan reaches.
struct DueScanWorld {
    CoreFixture f;
    SchedulerClock clock{f.clock};
    CountingPump pump{clock};
    RecordingDispatcher dispatcher;
    FakeWindows windows;
    FakeFiles files;
    DueScanServices services{dispatcher, windows, files};

    DueScanWorld() {
        f.core.svc.pump = &pump;
        f.core.settings.YieldToOthers = 0;
        clock.Start(2026, 1, 5, 10, 0, 0);
    }
};

}  // namespace tavrix::test
