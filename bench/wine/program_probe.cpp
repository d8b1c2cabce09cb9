// Starts one of the programs under Wine and measures what a user feels of it:
// the time until its window answers, how long the window freezes while a
// WM_NULL goes to it every 100 ms, its processor time while idle (and the
// window server's, which every round trip of the program costs), its resident
// memory once started, the freeze while it reloads a data file another program
// has just rewritten, the longest freeze of each command that refills or edits
// the list, and the time of File Save. One line of name=value figures on
// standard output.
//
//   program_probe <exe> <folder> <window title> <idle seconds> <data file>
//                 <wineserver pid or 0> <main program: 0 or 1> [shown: 0 or 1]
//
// With "shown" 1 the start ends only once the window is visible as well: a
// window that answers while it is still being made is not what a user sees.
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench_clock.h"
#include "resource.h"

namespace {

struct WindowSearch {
    DWORD pid;
    const std::string* title;
    bool shown;
    HWND found = nullptr;
};

BOOL CALLBACK MatchWindow(HWND hwnd, LPARAM lp) {
    auto* s = reinterpret_cast<WindowSearch*>(lp);
    DWORD pid = 0;
    ::GetWindowThreadProcessId(hwnd, &pid);
    if (pid != s->pid) return TRUE;
    char text[256] = {};
    ::GetWindowTextA(hwnd, text, sizeof text);
    if (*s->title != text || (s->shown && !::IsWindowVisible(hwnd))) return TRUE;
    s->found = hwnd;
    return FALSE;
}

HWND FindProgramWindow(DWORD pid, const std::string& title, bool shown) {
    WindowSearch s{pid, &title, shown};
    ::EnumWindows(MatchWindow, reinterpret_cast<LPARAM>(&s));
    return s.found;
}

// How long a sent WM_NULL takes to come back: the wait of any input.
double Ping(HWND w) {
    const double start = NowMs();
    DWORD_PTR result = 0;
    if (!::SendMessageTimeoutA(w, WM_NULL, 0, 0, SMTO_NORMAL, 600000, &result)) return -1;
    return NowMs() - start;
}

double CpuMs(HANDLE process) {
    FILETIME created, exited, kernel, user;
    if (!::GetProcessTimes(process, &created, &exited, &kernel, &user)) return 0;
    auto ms = [](const FILETIME& f) { return double((ULONGLONG(f.dwHighDateTime) << 32) | f.dwLowDateTime) / 1e4; };
    return ms(kernel) + ms(user);
}

// A Unix process's processor time in ms, from the Z: drive's view of /proc.
double UnixCpuMs(long pid) {
    if (pid <= 0) return 0;
    std::ifstream in("Z:\\proc\\" + std::to_string(pid) + "\\stat");
    std::string line;
    std::getline(in, line);
    const auto close = line.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream rest(line.substr(close + 2));
    std::string field;
    double utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) utime = std::atof(field.c_str());
        if (i == 15) stime = std::atof(field.c_str());
    }
    return (utime + stime) * 10.0;  // clock ticks of 100 a second
}

// The Unix process of a program under Wine: its command line starts with the
// program's Windows path. Wine's own count of another process's processor
// time misses most of it; /proc has all.
long UnixPidOf(const std::string& exe) {
    WIN32_FIND_DATAA found;
    HANDLE find = ::FindFirstFileA("Z:\\proc\\*", &found);
    if (find == INVALID_HANDLE_VALUE) return 0;
    long pid = 0;
    do {
        const std::string name = found.cFileName;
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream in("Z:\\proc\\" + name + "\\cmdline", std::ios::binary);
        std::string first;
        std::getline(in, first, '\0');
        if (first.size() == exe.size() && ::CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, first.data(),
                                                           int(first.size()), exe.data(), int(exe.size())) == CSTR_EQUAL)
            pid = std::atol(name.c_str());
    } while (!pid && ::FindNextFileA(find, &found));
    ::FindClose(find);
    return pid;
}

struct Pings {
    double longest = 0;
    double total = 0;
    int count = 0;
    bool failed = false;
    double mean() const { return count ? total / count : 0; }
};

// Pings every 100 ms until the time is up or `done` says so.
template <typename Done>
Pings PingFor(HWND w, double ms, Done done) {
    Pings p;
    const double end = NowMs() + ms;
    while (NowMs() < end && !done()) {
        const double d = Ping(w);
        if (d < 0) {
            p.failed = true;
            break;
        }
        p.longest = std::max(p.longest, d);
        p.total += d;
        ++p.count;
        const double next = 100 - d;
        if (next > 0) ::Sleep(DWORD(next));
    }
    return p;
}

double ResidentMb(HANDLE process) {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (!::GetProcessMemoryInfo(process, &counters, sizeof counters)) return -1;
    return double(counters.WorkingSetSize) / (1024.0 * 1024.0);
}

// A command of the main window as the user gives it: a menu item, a click on a
// column header, a double-click on a cell of the selected row.
struct Step {
    int id;              // a menu item, or a control of the list
    int code = -1;       // the control's notification; -1 for a menu item
};
struct Command {
    const char* name;
    std::vector<Step> steps;
};

struct ChildSearch {
    int id;
    HWND found = nullptr;
};

BOOL CALLBACK MatchChild(HWND hwnd, LPARAM lp) {
    auto* s = reinterpret_cast<ChildSearch*>(lp);
    if (::GetDlgCtrlID(hwnd) != s->id) return TRUE;
    s->found = hwnd;
    return FALSE;
}

HWND Descendant(HWND root, int id) {
    ChildSearch s{id};
    ::EnumChildWindows(root, MatchChild, reinterpret_cast<LPARAM>(&s));
    return s.found;
}

// False when the control is not there: the figure would be of nothing.
bool Give(HWND window, const Step& step) {
    if (step.code < 0) return ::PostMessageA(window, WM_COMMAND, MAKEWPARAM(step.id, 0), 0) != 0;
    HWND control = Descendant(window, step.id);
    HWND parent = control ? ::GetParent(control) : nullptr;
    return parent &&
           ::PostMessageA(parent, WM_COMMAND, MAKEWPARAM(step.id, step.code), reinterpret_cast<LPARAM>(control));
}

// The longest wait of a WM_NULL from the command until the window has
// answered every ping at once for a while: a fill that goes on between
// messages is part of the command. Pings every 20 ms, so a freeze is seen
// nearly whole.
double CommandFreeze(HWND window, const Command& command) {
    double longest = 0;
    for (const Step& step : command.steps) {
        if (!Give(window, step)) return -1;
        double quietSince = NowMs();
        const double end = NowMs() + 30000;
        while (NowMs() < end && NowMs() - quietSince < 1500) {
            const double d = Ping(window);
            if (d < 0) return -1;
            longest = std::max(longest, d);
            if (d > 30) quietSince = NowMs();
            ::Sleep(20);
        }
    }
    return longest;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// The same bytes as another program's save writes them: a new file that
// replaces the old one.
bool RewriteAsAnotherProgram(const std::string& path) {
    const std::string bytes = ReadFile(path);
    const std::string temp = path + ".other";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), std::streamsize(bytes.size()));
        if (!out) return false;
    }
    return ::MoveFileExA(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 8 && argc != 9) {
        std::fprintf(stderr,
                     "usage: program_probe exe folder title idle-seconds data-file wineserver-pid main-program [shown]\n");
        return 2;
    }
    const std::string exe = argv[1], folder = argv[2], title = argv[3], dataFile = argv[5];
    const double idleMs = std::atof(argv[4]) * 1000.0;
    const long serverPid = std::atol(argv[6]);
    const bool mainProgram = std::atoi(argv[7]) != 0;
    const bool shown = argc == 9 && std::atoi(argv[8]) != 0;
    const std::string log = folder + "\\marlek.log";

    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    std::string commandLine = "\"" + exe + "\"";
    const double started = NowMs();
    if (!::CreateProcessA(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &si,
                          &pi)) {
        std::fprintf(stderr, "cannot start %s: error %lu\n", exe.c_str(), ::GetLastError());
        return 1;
    }
    ::CloseHandle(pi.hThread);
    HWND window = nullptr;
    while (!window && NowMs() - started < 900000) {
        if (::WaitForSingleObject(pi.hProcess, 0) == WAIT_OBJECT_0) break;
        window = FindProgramWindow(pi.dwProcessId, title, shown);
        if (!window) ::Sleep(10);
    }
    if (!window || Ping(window) < 0) {
        std::fprintf(stderr, "no answering window \"%s\"\n", title.c_str());
        ::TerminateProcess(pi.hProcess, 1);
        return 1;
    }
    const double startMs = NowMs() - started;

    // What start-up leaves to its first seconds (the missed-event check, the
    // first scans) is not idling yet.
    Pings settle = PingFor(window, 3000, [] { return false; });
    const double residentMb = ResidentMb(pi.hProcess);

    const long programPid = UnixPidOf(exe);
    const auto programCpuMs = [&] { return programPid ? UnixCpuMs(programPid) : CpuMs(pi.hProcess); };
    const double cpu0 = programCpuMs(), server0 = UnixCpuMs(serverPid), idle0 = NowMs();
    Pings idle = PingFor(window, idleMs, [] { return false; });
    const double idleWall = NowMs() - idle0;
    const double cpuPct = (programCpuMs() - cpu0) * 100.0 / idleWall;
    const double serverPct = (UnixCpuMs(serverPid) - server0) * 100.0 / idleWall;

    // The reload check comes every 15 s; the freeze is the longest wait of a
    // message from the rewrite until a second after the reload's log line.
    // An idle time of 0 is a start alone (a warm-up).
    const std::string reloadLine = "Update (reload) data file.";
    const std::size_t reloadsBefore = Count(ReadFile(log), reloadLine);
    double reloadMs = -1;
    if (idleMs > 0 && RewriteAsAnotherProgram(dataFile)) {
        double seenAt = 0;
        Pings reload = PingFor(window, 40000, [&] {
            if (seenAt == 0 && Count(ReadFile(log), reloadLine) > reloadsBefore) seenAt = NowMs();
            return seenAt != 0 && NowMs() - seenAt > 1000;
        });
        if (seenAt != 0) reloadMs = reload.longest;
    }

    // Each pair leaves the table as it found it: Remove takes the added event,
    // Paste puts the selected event's own copy back, the cycles come round.
    const Command commands[] = {
        {"add", {{IDM_EVENT_ADD}}},
        {"remove", {{IDM_EVENT_REMOVE}}},
        {"paste", {{IDM_EVENT_COPY}, {IDM_EVENT_PASTE}}},
        {"sort", {{IDC_COLUMN_HEAD_0, BN_CLICKED}, {IDC_COLUMN_HEAD_4, BN_CLICKED}, {IDC_COLUMN_HEAD_3, BN_CLICKED}}},
        {"enable", {{IDC_COLUMN_LIST_1, LBN_DBLCLK}, {IDC_COLUMN_LIST_1, LBN_DBLCLK}}},
        {"kind", {{IDC_COLUMN_LIST_2, LBN_DBLCLK}, {IDC_COLUMN_LIST_2, LBN_DBLCLK}, {IDC_COLUMN_LIST_2, LBN_DBLCLK},
                  {IDC_COLUMN_LIST_2, LBN_DBLCLK}, {IDC_COLUMN_LIST_2, LBN_DBLCLK}, {IDC_COLUMN_LIST_2, LBN_DBLCLK}}},
    };
    std::string commandFigures;
    if (mainProgram && idleMs > 0) {
        for (const Command& command : commands) {
            char figure[64];
            std::snprintf(figure, sizeof figure, " %s_freeze_ms=%.0f", command.name, CommandFreeze(window, command));
            commandFigures += figure;
        }
    }

    double saveMs = -1;
    if (mainProgram) {
        const double t = NowMs();
        DWORD_PTR result = 0;
        if (::SendMessageTimeoutA(window, WM_COMMAND, MAKEWPARAM(IDM_FILE_SAVE, 0), 0, SMTO_NORMAL, 600000, &result))
            saveMs = NowMs() - t;
    }

    ::PostMessageA(window, WM_CLOSE, 0, 0);
    if (::WaitForSingleObject(pi.hProcess, 180000) != WAIT_OBJECT_0) ::TerminateProcess(pi.hProcess, 1);
    ::CloseHandle(pi.hProcess);

    std::printf("start_ms=%.0f settle_longest_ms=%.0f resident_mb=%.1f idle_longest_ms=%.0f idle_mean_ms=%.2f "
                "idle_cpu_pct=%.2f server_cpu_pct=%.2f reload_freeze_ms=%.0f%s save_ms=%.0f pings=%d failed=%d unix_pid=%ld\n",
                startMs, settle.longest, residentMb, idle.longest, idle.mean(), cpuPct, serverPct, reloadMs,
                commandFigures.c_str(), saveMs, idle.count, int(idle.failed || settle.failed), programPid);
    return 0;
}
