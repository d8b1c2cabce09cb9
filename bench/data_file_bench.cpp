// Times SaveDataFile and LoadDataFile on 10,000 events against plain buffered
// stream I/O of the same bytes, in the same run and folder. Best of several
// rounds, so a cold cache or a busy disk in one round does not decide. The
// first load is also timed in a fresh process, whose heap has given nothing
// back yet.
//
// Two more modes serve the Wine benchmark (bench/wine_programs):
//   --write-quiet N FILE [P]  writes N events of the mix, none due: 5 % On Window
//                         for forty titles, or P % On Window, each for a title
//                         of its own (one in two of them a part of a title)
//   --write-burst N FILE HH:MM:SS DIR  writes N program events all due at that
//                         time each day, each starting DIR\recorder.exe with a
//                         log of its own (DIR\burst<i>.log), no close timer
//   --load-save FILE      one load in this fresh process, then the best save
//                         of the table after an edit
// and one more tells where a start of the main program goes besides the load:
//   --rebuild-list FILE   the list's rebuild of the loaded file for each sort
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/clock.h"
#include "core/core_state.h"
#include "core/data_file.h"
#include "core/data_file_io.h"
#include "core/event_table.h"
#include "core/file_system.h"
#include "core/password_codec.h"
#include "core/table_routines.h"
#include "mainwin/event_list_model.h"

using namespace tavrix;

namespace {

constexpr int kEvents = 10000;
constexpr int kRounds = 15;

class FixedClock : public Clock {
public:
    LocalDateTime Now() const override { return LocalDateTime{2026, 12, 15, 7, 13, 5, 0, 2}; }
    std::uint64_t TickMs() const override { return 0; }
};

class PlainFormat : public DateTimeFormat {
public:
    std::string ShortDate(const LocalDateTime& t) const override { return FormatMonthDayYear(t); }
    std::string LongDate(const LocalDateTime& t) const override { return FormatMonthDayYear(t); }
    std::string TimeText(const LocalDateTime& t) const override { return FormatHms24(t); }
};

class NoPrompt : public Prompt {
public:
    PromptAnswer Ask(const PromptRequest&) override { return PromptAnswer::No; }
    std::optional<OpenFileResult> OpenFile(const OpenFileRequest&) override { return std::nullopt; }
};

// Stands in for the system's protection; only its cost shape matters here.
class XorProtector : public SecretProtector {
public:
    std::optional<std::string> Protect(std::string_view plain) override { return Flip(plain); }
    std::optional<std::string> Unprotect(std::string_view blob) override { return Flip(blob); }
    // The data file holds no program password.
    std::optional<std::string> DeriveKey(std::string_view, std::string_view, std::uint32_t, std::size_t) override {
        return std::nullopt;
    }
    std::optional<std::string> RandomBytes(std::size_t) override { return std::nullopt; }

private:
    static std::string Flip(std::string_view s) {
        std::string out(s);
        for (char& c : out) c = char(c ^ 0x5A);
        return out;
    }
};

// A mix of kinds with the fields each kind fills, as a long-used list has them.
EventRecord RealisticEvent(int i, SecretProtector& secrets) {
    EventRecord e = NewEventRecord();
    const std::string n = std::to_string(i);
    e[fldDescription] = "Nightly job number " + n;
    e[fldType] = std::string(EventType::All[i % EventType::All.size()]);
    e[fldScheduleType] = std::string(ScheduleType::All[i % 4]);
    e[fldDaySpec] = "0111110*+0012103";
    e[fldHour] = "0" + std::to_string(i % 10);
    e[fldMinute] = std::to_string(10 + i % 50);
    e[fldSecond] = "00";
    e[fldEnable] = i % 3 ? "ON" : "off";
    e[fldDateSpec] = "12-15-2026*-0001001";
    e[fldWatchInterval] = "300";
    e[fldLastRunDate] = "12-14-2026";
    e[fldLastRunTime] = "7:13:05 AM";
    e[fldAskChoice] = "0";
    e[fldAskTime] = "2";
    e[fldInetParams] = "||||||||";
    e[fldRunAs] = "0|||||||";
    if (e[fldType] == EventType::Event) {
        e[fldProgramDir] = "C:\\Program Files\\Vendor\\Tool " + n + "\\";
        e[fldProgram] = "tool.exe";
        e[fldCmdLine] = "/quiet /log:\"C:\\Logs\\tool" + n + ".log\"";
        e[fldKeystrokes] = "{WAIT 2}%fo~";
        e[fldKeyDelay] = "05";
        e[fldStyle] = "2";
        e[fldWorkDir] = "C:\\Work\\";
        if (i % 10 == 0) e[fldRunAs] = *FormatRunAs(RunAs{true, "svc_backup", "pw" + n, "||||", "", {}}, secrets);
    } else if (e[fldType] == EventType::Alarm) {
        e[fldMessage] = "Time to stretch and look away from the screen for a while.";
        e[fldWaveOn] = "T";
        e[fldWaveFile] = "chimes.wav";
        e[fldWaveDir] = "C:\\Windows\\Media\\";
        e[fldAlarmLook] = "Arial|14|255|C:\\Icons\\bell.ico";
    } else if (e[fldType] == EventType::Multi) {
        e[fldKeystrokes] = "<ML>1\xA4" "D10S\xA4" "7\xA4" "12\xA4";
        e[fldKillTitle] = "Untitled - Notepad";
    } else if (e[fldType] == EventType::Inet) {
        InetParts p;
        p.FtpServer = "ftp.example.com";
        p.User = "upload";
        p.Password = "ftp" + n;
        p.LocalFile = "C:\\Reports\\*.csv";
        p.FtpDir = "/incoming";
        e[fldInetParams] = *FormatInetParams(p, secrets);
        e[fldInetFunction] = std::string(InetFunction::FtpUpload);
    } else if (e[fldType] == EventType::Backup) {
        e[fldProgramDir] = "C:\\Users\\Someone\\Documents\\";
        e[fldWorkDir] = "D:\\Backups\\";
        e[fldExcludeList] = "*.tmp|*.bak|~*|";
        e[fldOptions] = "12";
    } else {
        e[fldTask] = std::string(TaskCode::FileOPT);
        e[fldFileFunction] = "3|C:\\Temp\\*.log|||";
    }
    if (i % 7 == 0) e[fldDateExclusions] = "Friday, December 25, 2026+Friday, January 1, 2027+";
    return e;
}

// The fastest of the rounds; `prepare` runs before each round, untimed.
double BestMs(const std::function<void()>& run, const std::function<void()>& prepare = [] {}) {
    double best = 1e300;
    for (int round = 0; round < kRounds; ++round) {
        prepare();
        const auto start = std::chrono::steady_clock::now();
        run();
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
    }
    return best;
}

// The floor is the same lines read and written with plain buffered streams,
// line by line, as the file is laid out; the other rows show what the figure is
// made of (one bulk transfer of the bytes, the atomic replace on its own).
void Print(const char* what, double oursMs, double plainMs) {
    std::printf("%-6s ours %8.2f ms   buffered line I/O %8.2f ms   ratio %6.2f   goal: <= 2.0\n", what, oursMs,
                plainMs, oursMs / plainMs);
}

void PrintContext(const char* what, double oursMs, const char* baseline, double otherMs) {
    std::printf("       %-6s %8.2f ms against %-26s %8.2f ms   ratio %6.2f\n", what, oursMs, baseline, otherMs,
                oursMs / otherMs);
}

Core BenchCore(const std::filesystem::path& file, Clock& clock, DateTimeFormat& format, Prompt& prompt,
               SecretProtector& secrets) {
    Core core;
    core.mode = MarlekMode();
    core.svc = CoreServices{&RealFileSystem(), &clock, &format, &prompt, &secrets};
    core.gAppDir = file.parent_path().string() + "/";
    core.settings.DataFilePath = core.gAppDir;
    core.settings.DataFileName = file.filename().string();
    return core;
}

// Writes a file of `count` events, each made by `make` from its index.
int WriteEvents(int count, const std::filesystem::path& file, const std::function<EventRecord(int, SecretProtector&)>& make) {
    FixedClock clock;
    PlainFormat format;
    NoPrompt prompt;
    XorProtector secrets;
    Core core = BenchCore(file, clock, format, prompt, secrets);
    {
        EventList t = core.EventTable.Records();
        for (int i = 0; i < count; ++i) t.push_back(make(i, secrets));
        core.EventTable.Replace(std::move(t));
    }
    NormalizeEventFields(core);
    if (!SaveDataFile(core).saved()) {
        std::fprintf(stderr, "cannot write %s: %s\n", file.string().c_str(), core.gErrorMessage.c_str());
        return 1;
    }
    return 0;
}

// Enabled events of the mix that nothing makes due: clock schedules on no
// day, On Window for windows that never open, no passwords. With a share,
// that share of the events watch titles of their own.
int WriteQuietFile(int count, const std::filesystem::path& file, int watchPercent) {
    return WriteEvents(count, file, [&](int i, SecretProtector& secrets) {
        EventRecord e = RealisticEvent(i, secrets);
        e[fldEnable] = "ON";
        e[fldRunAs] = "0|||||||";
        e[fldInetParams] = "||||||||";
        const bool watches = watchPercent > 0 ? i % 100 < watchPercent : i % 20 == 19;
        if (watches) {
            e[fldScheduleType] = std::string(ScheduleType::OnWindow);
            e[fldWatchTarget] = watchPercent > 0
                                    ? "Bench window of event " + std::to_string(i) + (i % 2 ? " part*" : "")
                                    : "Bench window " + std::to_string(i % 40) + (i % 40 < 20 ? "" : " part*");
            e[fldWatchInterval] = "301";
        } else {
            e[fldScheduleType] = std::string(ScheduleType::Weekly);
            e[fldDaySpec] = "0000000*-0001001";
        }
        return e;
    });
}

// Events that all come due at once, each a program start and nothing more:
// the runs follow one another, so their starts are a run's cost apart.
int WriteBurstFile(int count, const std::filesystem::path& file, const std::string& hms, const std::string& dir) {
    return WriteEvents(count, file, [&](int i, SecretProtector&) {
        EventRecord e = NewEventRecord();
        const std::pair<int, std::string> fields[] = {
            {fldDescription, "Burst " + std::to_string(i)},
            {fldType, std::string(EventType::Event)},
            {fldEnable, "ON"},
            {fldScheduleType, std::string(ScheduleType::Weekly)},
            {fldDaySpec, "1111111*-0001001"},
            {fldHour, hms.substr(0, 2)},
            {fldMinute, hms.substr(3, 2)},
            {fldSecond, hms.substr(6, 2)},
            {fldProgramDir, dir},
            {fldProgram, "recorder.exe"},
            {fldCmdLine, "/log \"" + dir + "\\burst" + std::to_string(i) + ".log\" /exitafter 1500"},
            {fldTerminateAfter, "0"},  // no close timer: the run ends once the program is started
            {fldKeyDelay, "1"},
            {fldStyle, "1"},
            {fldLogFlags, "20000000"},
            {fldRunAs, "0|||||||"},
            {fldInetParams, "||||||||"},
        };
        for (const auto& [field, value] : fields) e[field] = value;
        return e;
    });
}

// Loads the file in this process and hands the table and the load's time on.
int WithLoadedFile(const std::filesystem::path& file, const std::function<int(Core&, double)>& then) {
    FixedClock clock;
    PlainFormat format;
    NoPrompt prompt;
    XorProtector secrets;
    Core core = BenchCore(file, clock, format, prompt, secrets);
    const auto start = std::chrono::steady_clock::now();
    const bool loaded = !LoadDataFile(core).failed();
    const std::chrono::duration<double, std::milli> load = std::chrono::steady_clock::now() - start;
    if (!loaded) {
        std::fprintf(stderr, "cannot load %s: %s\n", file.string().c_str(), core.gErrorMessage.c_str());
        return 1;
    }
    return then(core, load.count());
}

int LoadAndSave(const std::filesystem::path& file) {
    return WithLoadedFile(file, [](Core& core, double loadMs) {
        bool ok = true;
        // Each save follows an edit, as File Save in the main program does: an
        // unedited table is not written over the file another program left.
        const double save = BestMs([&] { ok = SaveDataFile(core).saved() && ok; }, [&] { core.EventTable.Edit(0); });
        std::printf("events=%d load_ms=%.2f save_ms=%.2f\n", core.EventTable.gLastEvent() + 1, loadMs, save);
        return ok ? 0 : 1;
    });
}

int RebuildList(const std::filesystem::path& file) {
    return WithLoadedFile(file, [](Core& core, double loadMs) {
        std::printf("events=%d load_ms=%.2f", core.EventTable.gLastEvent() + 1, loadMs);
        for (long sort : {3L, 0L, 4L}) {
            core.settings.EventSort = sort;
            const double ms = BestMs([&] { RebuildEventList(core, core.EventTable.gLastEvent() + 1, false); });
            std::printf(" rebuild_sort%ld_ms=%.2f", sort, ms);
        }
        std::printf("\n");
        return 0;
    });
}

// The first load in a process of its own: this program once more.
double FreshProcessLoadMs(const char* self, const std::filesystem::path& file) {
    const std::string command = "\"" + std::string(self) + "\" --load-save \"" + file.string() + "\"";
    FILE* child = popen(command.c_str(), "r");
    if (!child) return -1;
    char line[256] = {};
    double ms = -1;
    if (std::fgets(line, sizeof line, child)) {
        if (const char* at = std::strstr(line, "load_ms=")) ms = std::atof(at + 8);
    }
    return pclose(child) == 0 ? ms : -1;
}

}  // namespace

int main(int argc, char** argv) {
    if ((argc == 4 || argc == 5) && std::string(argv[1]) == "--write-quiet")
        return WriteQuietFile(std::atoi(argv[2]), argv[3], argc == 5 ? std::atoi(argv[4]) : 0);
    if (argc == 6 && std::string(argv[1]) == "--write-burst")
        return WriteBurstFile(std::atoi(argv[2]), argv[3], argv[4], argv[5]);
    if (argc == 3 && std::string(argv[1]) == "--load-save") return LoadAndSave(argv[2]);
    if (argc == 3 && std::string(argv[1]) == "--rebuild-list") return RebuildList(argv[2]);
    namespace fs = std::filesystem;
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    const fs::path dir = fs::temp_directory_path() / ("tavrix-bench-" + std::to_string(stamp));
    fs::create_directories(dir);

    FixedClock clock;
    PlainFormat format;
    NoPrompt prompt;
    XorProtector secrets;
    Core core;
    core.mode = MarlekMode();
    core.svc = CoreServices{&RealFileSystem(), &clock, &format, &prompt, &secrets};
    core.gAppDir = dir.string() + "\\";
    core.settings.DataFilePath = core.gAppDir;
    core.settings.DataFileName = "Event.edf";
    {
        EventList t = core.EventTable.Records();
        for (int i = 0; i < kEvents; ++i) t.push_back(RealisticEvent(i, secrets));
        core.EventTable.Replace(std::move(t));
    }
    NormalizeEventFields(core);

    if (!SaveDataFile(core).saved()) {
        std::fprintf(stderr, "the first save failed: %s\n", core.gErrorMessage.c_str());
        return 1;
    }
    const fs::path dataFile = dir / "Event.edf";
    const fs::path plainFile = dir / "plain.edf";
    std::string bytes;
    {
        std::ifstream in(dataFile, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    bool ok = true;
    const double oursSave = BestMs([&] { ok = SaveDataFile(core).saved() && ok; });
    // The same bytes in one write, and line by line as a stream writer would.
    const double plainSave = BestMs([&] {
        std::ofstream out(plainFile, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), std::streamsize(bytes.size()));
        out.close();
        ok = out.good() && ok;
    });
    const double lineSave = BestMs([&] {
        std::ofstream out(plainFile, std::ios::binary | std::ios::trunc);
        for (const auto& event : core.EventTable)
            for (const auto& field : event) out << field << "\r\n";
        out << kDataFileHeader << "\r\n";  // the same count of lines
        out.close();
        ok = out.good() && ok;
    });
    // The atomic replace alone (temporary file, flush to disk, rename).
    const std::string atomicFile = core.gAppDir + "atomic.edf";
    const double atomicWrite =
        BestMs([&] { ok = !RealFileSystem().WriteAtomically(atomicFile, bytes).failed() && ok; });

    // A reload replaces a loaded table (a changed file); the program's first
    // load fills an empty one.
    const double oursReload = BestMs([&] { ok = !LoadDataFile(core).failed() && ok; });
    // The reload after another program's rewrite reads and checks the file
    // whole before anything in the table changes.
    const double wholeRead = BestMs([&] {
        const WholeDataFile whole = ReadWholeDataFile(core, dataFile.string());
        ok = whole.notWhole == NotWhole::No && whole.table.size() == std::size_t(kEvents) && ok;
    });
    Core fresh;
    auto freshCore = [&] {
        fresh = Core{};
        fresh.mode = core.mode;
        fresh.svc = core.svc;
        fresh.gAppDir = core.gAppDir;
        fresh.settings.DataFilePath = core.settings.DataFilePath;
        fresh.settings.DataFileName = core.settings.DataFileName;
    };
    const double oursFirstLoad =
        BestMs([&] { ok = !LoadDataFile(fresh).failed() && fresh.EventTable.gLastEvent() == kEvents - 1 && ok; }, freshCore);
    std::string back;
    const double plainLoad = BestMs([&] {
        std::ifstream in(dataFile, std::ios::binary);
        in.seekg(0, std::ios::end);
        back.resize(std::size_t(in.tellg()));
        in.seekg(0);
        in.read(back.data(), std::streamsize(back.size()));
        ok = in.good() && ok;
    });
    std::vector<std::string> lines;
    const double lineLoad = BestMs(
        [&] {
            std::ifstream in(dataFile, std::ios::binary);
            std::string line;
            while (std::getline(in, line)) {
                if (!line.empty() && line.back() == '\r') line.pop_back();
                lines.push_back(line);
            }
        },
        [&] { lines = {}; });
    ok = ok && core.EventTable.gLastEvent() == kEvents - 1 && back == bytes && lines.size() == 1 + 51 * std::size_t(kEvents);

    std::printf("%d events, %zu bytes, best of %d rounds\n", kEvents, bytes.size(), kRounds);
    Print("save", oursSave, lineSave);
    PrintContext("save", oursSave, "one bulk ofstream write", plainSave);
    PrintContext("save", oursSave, "WriteAtomically alone", atomicWrite);
    Print("load", oursFirstLoad, lineLoad);
    PrintContext("load", oursFirstLoad, "one bulk ifstream read", plainLoad);
    PrintContext("reload", oursReload, "ifstream getline per line", lineLoad);
    PrintContext("whole", wholeRead, "the load of the same file", oursFirstLoad);
    const double freshLoad = FreshProcessLoadMs(argv[0], dataFile);
    ok = ok && freshLoad >= 0;
    PrintContext("load", freshLoad, "the same, in a fresh process", oursFirstLoad);

    std::error_code ec;
    fs::remove_all(dir, ec);
    if (!ok) {
        std::fprintf(stderr, "a round failed or read back other data\n");
        return 1;
    }
    return 0;
}
