// Starts one of the programs under Wine and measures what a user feels of it:
// the time until its window answers, how long the window freezes while a
// WM_NULL goes to it every 100 ms, its processor time while idle (and the
// window server's, which every round trip of the program costs), the freeze
// while it reloads a data file another program has just rewritten, and the
// time of File Save. One line of name=value figures on standard output.
//
//   program_probe <exe> <folder> <window title> <idle seconds> <data file>
//                 <wineserver pid or 0> <save: 0 or 1>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "resource.h"

namespace {

double NowMs() {
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        ::QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER t;
    ::QueryPerformanceCounter(&t);
    return double(t.QuadPart) * 1000.0 / double(frequency.QuadPart);
}

struct WindowSearch {
    DWORD pid;
    const std::string* title;
    HWND found = nullptr;
};

BOOL CALLBACK MatchWindow(HWND hwnd, LPARAM lp) {
    auto* s = reinterpret_cast<WindowSearch*>(lp);
    DWORD pid = 0;
    ::GetWindowThreadProcessId(hwnd, &pid);
    if (pid != s->pid) return TRUE;
    char text[256] = {};
    ::GetWindowTextA(hwnd, text, sizeof text);
    if (*s->title != text) return TRUE;
    s->found = hwnd;
    return FALSE;
}

HWND FindProgramWindow(DWORD pid, const std::string& title) {
    WindowSearch s{pid, &title};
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
    if (argc != 8) {
        std::fprintf(stderr, "usage: program_probe exe folder title idle-seconds data-file wineserver-pid save\n");
        return 2;
    }
    const std::string exe = argv[1], folder = argv[2], title = argv[3], dataFile = argv[5];
    const double idleMs = std::atof(argv[4]) * 1000.0;
    const long serverPid = std::atol(argv[6]);
    const bool save = std::atoi(argv[7]) != 0;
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
        window = FindProgramWindow(pi.dwProcessId, title);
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

    const double cpu0 = CpuMs(pi.hProcess), server0 = UnixCpuMs(serverPid), idle0 = NowMs();
    Pings idle = PingFor(window, idleMs, [] { return false; });
    const double idleWall = NowMs() - idle0;
    const double cpuPct = (CpuMs(pi.hProcess) - cpu0) * 100.0 / idleWall;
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

    double saveMs = -1;
    if (save) {
        const double t = NowMs();
        DWORD_PTR result = 0;
        if (::SendMessageTimeoutA(window, WM_COMMAND, MAKEWPARAM(IDM_MNUSAVE, 0), 0, SMTO_NORMAL, 600000, &result))
            saveMs = NowMs() - t;
    }

    ::PostMessageA(window, WM_CLOSE, 0, 0);
    if (::WaitForSingleObject(pi.hProcess, 180000) != WAIT_OBJECT_0) ::TerminateProcess(pi.hProcess, 1);
    ::CloseHandle(pi.hProcess);

    std::printf("start_ms=%.0f settle_longest_ms=%.0f idle_longest_ms=%.0f idle_mean_ms=%.2f idle_cpu_pct=%.2f "
                "server_cpu_pct=%.2f reload_freeze_ms=%.0f save_ms=%.0f pings=%d failed=%d\n",
                startMs, settle.longest, idle.longest, idle.mean(), cpuPct, serverPct, reloadMs, saveMs, idle.count,
                int(idle.failed || settle.failed));
    return 0;
}
