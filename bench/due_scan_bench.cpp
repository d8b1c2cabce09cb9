// Times the due scan over 10,000 events of mixed schedule types: one clock
// second's scan beside a plain loop that only reads the fields the scan reads,
// and a scan that catches up five minutes beside the one-second scan. Counts
// the walks over the top-level windows each scan makes: under Wine each walk
// is a round trip to the window server per window, whatever the scan costs
// here. Then the idle table of the Wine benchmark at 100,000 events: what the
// scan costs a program that has nothing to run, second after second.
#include <algorithm>
#include <chrono>
#include <cwctype>
#include <cstdio>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/core_state.h"
#include "core/calendar.h"
#include "core/due_scan.h"
#include "core/event_fields.h"
#include "core/event_table.h"
#include "core/window_titles.h"

using namespace tavrix;

namespace {

class BenchClock : public Clock {
public:
    std::int64_t local = 0;  // LocalSerial seconds
    std::uint64_t ticks = 1'000'000;
    LocalDateTime Now() const override { return FromLocalSerial(local); }
    std::uint64_t TickMs() const override { return ticks; }
    void Pass(int seconds) {
        local += seconds;
        ticks += std::uint64_t(seconds) * 1000;
    }
};

// The texts a catch-up's given-up slots are named with.
class BenchFormat : public DateTimeFormat {
public:
    std::string ShortDate(const LocalDateTime& t) const override { return FormatMonthDayYear(t); }
    std::string LongDate(const LocalDateTime& t) const override { return FormatMonthDayYear(t); }
    std::string TimeText(const LocalDateTime& t) const override { return FormatHms24(t); }
};

class NoRun : public RunDispatcher {
public:
    long runs = 0;
    void Run(Core&, int, const std::string&, const LocalDateTime&) override { ++runs; }
};

// A desktop of forty windows, none of them watched for.
class BenchDesktop : public WindowTitleSource {
public:
    void ReadTitles(std::vector<Title>& titles) override {
        for (int i = 0; i < 40; ++i) {
            const std::string t = "Some program's window number " + std::to_string(i);
            titles.push_back(Title{t, t});
        }
    }
    // Widened and lower-cased, as the real source folds a title.
    std::optional<std::string> KeyOf(std::string_view title) override {
        std::wstring wide(title.begin(), title.end());
        for (wchar_t& c : wide) c = wchar_t(std::towlower(std::wint_t(c)));
        return std::string(reinterpret_cast<const char*>(wide.data()), wide.size() * sizeof(wchar_t));
    }
    bool TitleExistsNow(std::string_view) override { return false; }
};

// Counts the scan's questions on their way to the probe.
class CountingProbe : public WindowProbe {
public:
    explicit CountingProbe(WindowProbe& inner) : inner_(inner) {}
    long questions = 0;
    void NewScan() override { inner_.NewScan(); }
    bool TitleExists(std::string_view t) override {
        ++questions;
        return inner_.TitleExists(t);
    }
    bool TitleContains(std::string_view t) override {
        ++questions;
        return inner_.TitleContains(t);
    }

private:
    WindowProbe& inner_;
};

// Every watched file is as its event last saw it.
class SteadyFiles : public FileProbe {
public:
    bool Exists(std::string_view) override { return true; }
    bool Read(std::string_view, WatchedFileState& state) override {
        state.timeText = "1/5/2026 9:00:00 AM";
        state.size = 100;
        return true;
    }
};

EventList MixedEvents(int count) {
    std::mt19937 random(42);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    auto two = [](int v) {
        char b[4];
        std::snprintf(b, sizeof b, "%02d", v);
        return std::string(b);
    };
    EventList table;
    for (int i = 0; i < count; ++i) {
        EventRecord e = NewEventRecord();
        e[fldEnable] = pick(0, 9) == 0 ? "off" : "ON";
        e[fldHour] = two(pick(0, 23));
        e[fldMinute] = two(pick(0, 59));
        e[fldSecond] = two(pick(0, 59));
        char repeat[16];
        std::snprintf(repeat, sizeof repeat, "*%c%04d%d%02d", pick(0, 1) ? '+' : '-', pick(1, 200), pick(0, 1),
                      pick(1, 30));
        const int kind = pick(0, 19);
        if (kind < 8) {
            std::string days(7, '0');
            for (char& c : days) c = pick(0, 1) ? '1' : '0';
            e[fldScheduleType] = "Weekly";
            e[fldDaySpec] = days + repeat;
        } else if (kind < 12) {
            e[fldScheduleType] = "Month Day";
            e[fldDaySpec] = "00000" + two(pick(1, 32)) + repeat;
        } else if (kind < 15) {
            std::string days(7, '0');
            days[pick(0, 6)] = char('0' + pick(1, 5));
            e[fldScheduleType] = "Month Week";
            e[fldDaySpec] = days + repeat;
        } else if (kind < 18) {
            e[fldScheduleType] = "One Date";
            e[fldDateSpec] = two(pick(1, 12)) + "-" + two(pick(1, 28)) + "-2026" + repeat;
        } else if (kind < 19) {
            e[fldScheduleType] = "On Window";
            e[fldWatchTarget] = pick(0, 1) ? "Untitled - Notepad" : "Report*";
            e[fldWatchInterval] = "301";
        } else {
            e[fldScheduleType] = "File Change";
            e[fldWatchTarget] = "C:\\data\\file" + std::to_string(i) + ".txt|1/5/2026 9:00:00 AM|100";
            e[fldWatchInterval] = "300";
        }
        table.push_back(std::move(e));
    }
    return table;
}

// The Wine benchmark's idle table: enabled events that nothing makes due,
// Weekly on no day, and one in twenty On Window for windows that never open
// (forty titles among them); or, with a share, that share On Window, each
// for a title of its own. The other fields hold texts of the usual length,
// so the table lies in memory as a loaded one does.
EventList QuietEvents(int count, int watchPercent = 0) {
    EventList table;
    table.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        EventRecord e = NewEventRecord();
        const std::string n = std::to_string(i);
        e[fldDescription] = "Nightly job number " + n;
        e[fldProgramDir] = "C:\\Program Files\\Vendor\\Tool " + n + "\\";
        e[fldCmdLine] = "/quiet /log:\"C:\\Logs\\tool" + n + ".log\"";
        e[fldEnable] = "ON";
        e[fldHour] = "0" + std::to_string(i % 10);
        e[fldMinute] = std::to_string(10 + i % 50);
        e[fldSecond] = "00";
        e[fldDateSpec] = "12-15-2026*-0001001";
        e[fldLastRunDate] = "12-14-2026";
        e[fldLastRunTime] = "7:13:05 AM";
        if (watchPercent > 0 ? i % 100 < watchPercent : i % 20 == 19) {
            e[fldScheduleType] = "On Window";
            e[fldWatchTarget] = watchPercent > 0 ? "Bench window of event " + n + (i % 2 ? " part*" : "")
                                                 : "Bench window " + std::to_string(i % 40) + (i % 40 < 20 ? "" : " part*");
            e[fldWatchInterval] = "301";
        } else {
            e[fldScheduleType] = "Weekly";
            e[fldDaySpec] = "0000000*-0001001";
        }
        table.push_back(std::move(e));
    }
    return table;
}

volatile std::size_t gSink = 0;

// Reads the fields the scan reads, of every event, and nothing more.
void ReadScanFields(const EventList& table) {
    std::size_t sum = 0;
    for (const EventRecord& e : table) {
        for (Field f : {fldEnable, fldScheduleType, fldDaySpec, fldDateSpec, fldHour, fldMinute, fldSecond,
                        fldWatchTarget, fldWatchInterval, fldLastRunDate, fldLastRunTime}) {
            const std::string& s = e[f];
            sum += s.size() + (s.empty() ? 0 : static_cast<unsigned char>(s[0]));
        }
    }
    gSink = gSink + sum;
}

double Micros(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

double Mean(const std::vector<double>& times) {
    double sum = 0;
    for (double t : times) sum += t;
    return times.empty() ? 0 : sum / double(times.size());
}

// The scans run on the bench clock over the table, with nothing between their runs.
void UseTable(Core& core, BenchClock& clock, EventList table) {
    static BenchFormat format;
    core.svc.clock = &clock;
    core.svc.format = &format;
    core.settings.KeepLog = 0;  // the lines are made, but go nowhere
    core.settings.YieldToOthers = 0;
    core.EventTable.Replace(std::move(table));
}

// Two idle minutes of scans, one a second, over the quiet table.
void IdleScans(int watchPercent) {
    constexpr int kQuietEvents = 100'000;
    constexpr int kSeconds = 120;
    BenchClock clock;
    clock.local = LocalSerial(LocalDateTime{2026, 12, 15, 11, 58, 30, 0, 2});  // across noon
    Core core;
    UseTable(core, clock, QuietEvents(kQuietEvents, watchPercent));
    NoRun dispatcher;
    BenchDesktop desktop;
    TitleSnapshotProbe windows(desktop);
    SteadyFiles files;
    DueScanServices services{dispatcher, windows, files};

    CheckDueEvents(core, services);  // the first scan after a load
    std::vector<double> scans;
    for (int s = 0; s < kSeconds; ++s) {
        clock.Pass(1);
        const auto start = std::chrono::steady_clock::now();
        CheckDueEvents(core, services);
        scans.push_back(Micros(start));
    }
    const double mean = Mean(scans);
    if (watchPercent > 0)
        std::printf("\nidle table, %d events (%d %% On Window, a title each, nothing due; runs: %ld):\n", kQuietEvents,
                    watchPercent, dispatcher.runs);
    else
        std::printf("\nidle table, %d events (5 %% On Window, nothing due; runs: %ld):\n", kQuietEvents, dispatcher.runs);
    std::printf("scan of one idle second, median:   %10.1f us\n", Median(scans));
    std::printf("scan of one idle second, mean:     %10.1f us  (%.3f %% of a core; slowest %.1f us)\n", mean,
                mean / 1e4, *std::max_element(scans.begin(), scans.end()));
}

}  // namespace

int main() {
    constexpr int kEvents = 10'000;
    constexpr int kRounds = 201;

    BenchClock clock;
    clock.local = LocalSerial(LocalDateTime{2026, 1, 5, 10, 0, 0, 0, 1});
    Core core;
    UseTable(core, clock, MixedEvents(kEvents));

    NoRun dispatcher;
    BenchDesktop desktop;
    TitleSnapshotProbe snapshot(desktop);
    CountingProbe windows(snapshot);
    SteadyFiles files;
    DueScanServices services{dispatcher, windows, files};

    CheckDueEvents(core, services);  // warm up
    const std::uint64_t walksBefore = snapshot.walks();
    const long questionsBefore = windows.questions;
    long scans = 0;
    // Loop and scan take turns, so both see the same state of the machine.
    std::vector<double> loop, second;
    for (int round = 0; round < kRounds; ++round) {
        auto start = std::chrono::steady_clock::now();
        ReadScanFields(core.EventTable);
        loop.push_back(Micros(start));
        clock.Pass(1);
        start = std::chrono::steady_clock::now();
        CheckDueEvents(core, services);
        second.push_back(Micros(start));
        ++scans;
    }
    const double walksPerScan = double(snapshot.walks() - walksBefore) / double(scans);
    const double questionsPerScan = double(windows.questions - questionsBefore) / double(scans);
    std::vector<double> catchUp, secondBeside;
    for (int round = 0; round < kRounds / 4; ++round) {
        clock.Pass(300);
        auto start = std::chrono::steady_clock::now();
        CheckDueEvents(core, services);
        catchUp.push_back(Micros(start));
        clock.Pass(1);
        start = std::chrono::steady_clock::now();
        CheckDueEvents(core, services);
        secondBeside.push_back(Micros(start));
    }
    const double loopUs = Median(loop), secondUs = Median(second), catchUpUs = Median(catchUp),
                 secondBesideUs = Median(secondBeside);

    std::printf("events: %d (runs started: %ld)\n", kEvents, dispatcher.runs);
    std::printf("plain loop over the scan's fields: %10.1f us\n", loopUs);
    std::printf("one-second due scan:               %10.1f us  (%.2fx the loop; goal within 3x)\n", secondUs,
                secondUs / loopUs);
    std::printf("five-minute catch-up scan:         %10.1f us  (%.2fx the one-second scan)\n", catchUpUs,
                catchUpUs / secondBesideUs);
    std::printf("window questions per scan:         %10.1f\n", questionsPerScan);
    std::printf("walks over the windows per scan:   %10.2f     (goal: 1, whatever the On Window events)\n",
                walksPerScan);
    IdleScans(0);
    IdleScans(20);
    return 0;
}
