/*
 * Gives each end-to-end test a fresh folder under the temp folder, copies the built programs and
 * settings into it, starts a program there, and waits on the program's files and windows.
 * ProgramFolder owns its directory and removes the whole tree when it is destroyed. StartedProcess
 * terminates its process on destruction if it is still running. A StartedProcess declared after
 * its folder is destroyed first, so the program is ended before its files are removed. The
 * remaining helpers build data-file lines, poll with time-outs, find windows of one process by
 * enumeration, and read back logs and data files.
 */
#include "e2e/e2e_support.h"

#include "resource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "core/event_record.h"
#include "core/password_file.h"
#include "core/run_stamp_record.h"

namespace tavrix::e2e {

// With no module given, GetModuleFileNameA yields the test exe's path; everything up to and
// including the last backslash is kept, so a file name can be appended directly.
std::string BinFolder() {
    std::vector<char> buf(MAX_PATH * 4);
    const DWORD n = ::GetModuleFileNameA(nullptr, buf.data(), DWORD(buf.size()));
    std::string path(buf.data(), n);
    return path.substr(0, path.find_last_of('\\') + 1);
}

// The process id, tick count and counter make the name unique across parallel test processes and
// across folders made in one process. CreateDirectoryA fails when the name already exists, so the
// next counter value is tried; after 1000 failures the constructor throws.
ProgramFolder::ProgramFolder() {
    char temp[MAX_PATH + 1] = {};
    ::GetTempPathA(sizeof temp, temp);
    for (int i = 0; i < 1000; ++i) {
        std::string candidate = std::string(temp) + "tavrix-e2e-" + std::to_string(::GetCurrentProcessId()) + "-" +
                                std::to_string(::GetTickCount64()) + "-" + std::to_string(i);
        if (::CreateDirectoryA(candidate.c_str(), nullptr)) {
            dir_ = candidate + "\\";
            return;
        }
    }
    throw std::runtime_error("cannot create a program folder");
}

namespace {

// A test's folders can hold hundreds of megabytes (a backup's source and
// archive): what stays behind of one test is disk another test may need.
void RemoveTree(const std::string& dir) {
    WIN32_FIND_DATAA data{};
    HANDLE find = ::FindFirstFileA((dir + "*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = data.cFileName;
            if (name == "." || name == "..") continue;
            const std::string path = dir + name;
            if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
                // A link is removed, never what it points at.
                if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ::RemoveDirectoryA(path.c_str());
                else ::DeleteFileA(path.c_str());
            } else if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                // The trailing backslash matters because the search pattern is dir + "*", and the
                // directory itself is removed only after its contents.
                RemoveTree(path + "\\");
            } else {
                // DeleteFileA refuses read-only files, so the attribute is cleared first.
                if (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY)
                    ::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                ::DeleteFileA(path.c_str());
            }
        } while (::FindNextFileA(find, &data));
        ::FindClose(find);
    }
    ::RemoveDirectoryA(dir.c_str());
}

}  // namespace

ProgramFolder::~ProgramFolder() { RemoveTree(dir_); }

void ProgramFolder::CopyProgram(const std::string& exeName) const {
    // FALSE lets the copy overwrite one already there; any failure throws with the GetLastError
    // code.
    if (!::CopyFileA((BinFolder() + exeName).c_str(), Path(exeName).c_str(), FALSE))
        throw std::runtime_error("cannot copy " + exeName + ", error " + std::to_string(::GetLastError()));
}

void ProgramFolder::Write(const std::string& name, const std::string& bytes) const {
    // Binary mode writes "\r\n" exactly as given; text mode would turn each \n into \r\n and
    // double the CRs.
    std::ofstream out(Path(name), std::ios::binary);
    out << bytes;
}

std::string ProgramFolder::Read(const std::string& name) const {
    // A file that does not exist yet reads as an empty string, so WaitForText can poll before the
    // program creates it.
    std::ifstream in(Path(name), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool ProgramFolder::Exists(const std::string& name) const {
    return ::GetFileAttributesA(Path(name).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Each second gives 20 reads 50 ms apart, so 40 s allows 800 reads. A tick count of 0 is raised to
// 1 so that a hit is never mistaken for the time-out result.
DWORD ProgramFolder::WaitForText(const std::string& name, const std::string& text, int seconds) const {
    for (int i = 0; i < seconds * 20; ++i) {
        if (Read(name).find(text) != std::string::npos) return std::max<DWORD>(::GetTickCount(), 1);
        ::Sleep(50);
    }
    return 0;
}

// LB_SETCURSEL sends no notification, so LBN_SELCHANGE is sent to the list's parent as a click
// would send it. The Run command is posted, not sent, so the test is not held up while the event
// runs.
bool RunNowOfRow(HWND mainWindow, int row, int rows) {
    HWND list = Descendant(mainWindow, IDC_COLUMN_LIST_0);
    if (!WaitUntil([&] { return ::SendMessageW(list, LB_GETCOUNT, 0, 0) == rows; })) return false;
    ::SendMessageW(list, LB_SETCURSEL, WPARAM(row), 0);
    ::SendMessageW(::GetParent(list), WM_COMMAND, MAKEWPARAM(IDC_COLUMN_LIST_0, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
    ::PostMessageA(mainWindow, WM_COMMAND, MAKEWPARAM(IDM_EVENT_RUN, 0), 0);
    return true;
}

// The default is added only when the caller's lines do not set useTips, so the key never appears
// twice.
void WriteMarlekSettings(const ProgramFolder& folder, const std::string& extraLines) {
    // The tip of the day would stand modal over every test's main window.
    const std::string tips = extraLines.find("useTips=") == std::string::npos ? "useTips=False\r\n" : "";
    folder.Write("marlek.ini", "[marlek]\r\nConfirm=0\r\n" + tips + extraLines + "DataFilePath=" + folder.dir() +
                                   "\r\nDataFileName=events.edf\r\n");
}

// FILETIME counts 100 ns units, 10,000,000 per second, so 6 adds 60,000,000. Adding before the
// local conversion gets the date and weekday right across midnight. A negative count wraps in
// ULONGLONG, and the modular add then subtracts; -60 goes back one minute.
SYSTEMTIME LocalTimeIn(int seconds) {
    FILETIME now{};
    ::GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER t{};
    t.LowPart = now.dwLowDateTime;
    t.HighPart = now.dwHighDateTime;
    t.QuadPart += ULONGLONG(seconds) * 10000000ull;
    FILETIME later{t.LowPart, t.HighPart};
    FILETIME local{};
    ::FileTimeToLocalFileTime(&later, &local);
    SYSTEMTIME st{};
    ::FileTimeToSystemTime(&local, &st);
    return st;
}

// Only 0 to 9 are padded: 7 gives "07" and 12 gives "12". Negative numbers and numbers of 100 or
// more are unchanged.
std::string TwoDigits(int n) {
    std::string text = std::to_string(n);
    if (n >= 0 && n < 10) text.insert(text.begin(), '0');
    return text;
}

// done() is checked before the deadline, so a condition that already holds returns true even with
// a 0 time-out.
bool WaitUntil(const std::function<bool()>& done, DWORD timeoutMs) {
    const ULONGLONG deadline = ::GetTickCount64() + timeoutMs;
    while (!done()) {
        if (::GetTickCount64() >= deadline) return false;
        ::Sleep(50);
    }
    return true;
}

// The seven day flags are indexed by wDayOfWeek, with 0 as Sunday, so a Wednesday gives "0001000".
// The caller's fields override the defaults, any number not set becomes an empty line, and only
// fields 0 to 50 are written.
std::string EventLines(const SYSTEMTIME& at, bool dueToday, const Fields& fields) {
    std::string days = "0000000";
    if (dueToday) days[at.wDayOfWeek] = '1';
    Fields all{{5, days + "*-0001001"}, {6, TwoDigits(at.wHour)}, {7, TwoDigits(at.wMinute)},
               {9, dueToday ? "ON" : "OFF"}, {13, "01"}, {14, "1"}, {15, "Event"}, {22, TwoDigits(at.wSecond)},
               {24, "Weekly"}, {48, "20000000"}, {49, "0|||||||"}};
    for (const auto& [field, value] : fields) all[field] = value;
    std::string lines;
    for (int field = 0; field < 51; ++field) lines += all[field] + "\r\n";
    return lines;
}

// Event k takes second k of the minute one minute back, which is why k should stay below 60. Field
// 5 is replaced to add the repeat.
std::string StreamOfRuns(int events) {
    const SYSTEMTIME start = LocalTimeIn(-60);
    std::string file;
    for (int k = 0; k < events; ++k) {
        SYSTEMTIME at = start;
        at.wSecond = WORD(k);
        std::string days = "0000000";
        days[at.wDayOfWeek] = '1';
        file += EventLines(at, true, {{0, "S" + TwoDigits(k)}, {5, days + "*+0120001"}, {15, "Task"}, {26, "Nothing"}});
    }
    return file;
}

// The window covers 23:55 through 23:59 and 00:00 through 00:01.
bool NearMidnight() {
    SYSTEMTIME now{};
    ::GetLocalTime(&now);
    return (now.wHour == 23 && now.wMinute >= 55) || (now.wHour == 0 && now.wMinute < 2);
}

// For example, "at 10:15:03 - Begin Task: S05" gives t = 36903. Since 36903 % 60 = 3 is less than
// 5, the minute is 615 - 1 = 614, so the slot is 36845, which is 10:14:05. A multiset keeps a slot
// that ran twice as two entries.
std::multiset<int> SlotsRun(const std::string& log) {
    std::multiset<int> slots;
    const std::regex begin(R"(at (\d\d):(\d\d):(\d\d) - Begin Task: +\(?S(\d\d)\b)");
    for (std::sregex_iterator it(log.begin(), log.end(), begin), end; it != end; ++it) {
        const int t = std::stoi((*it)[1]) * 3600 + std::stoi((*it)[2]) * 60 + std::stoi((*it)[3]);
        const int second = std::stoi((*it)[4]);
        const int minute = t % 60 >= second ? t / 60 : t / 60 - 1;
        slots.insert(minute * 60 + second);
    }
    return slots;
}

// The exe path is quoted so spaces in the folder name survive. The command line goes in a writable
// buffer because CreateProcess takes a non-const pointer. An empty workDir makes the child inherit
// the test's current directory.
StartedProcess::StartedProcess(const std::string& exePath, const std::string& arguments, const std::string& workDir) {
    std::string commandLine = "\"" + exePath + "\"";
    if (!arguments.empty()) commandLine += " " + arguments;
    std::vector<char> buf(commandLine.begin(), commandLine.end());
    buf.push_back('\0');
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (::CreateProcessA(exePath.c_str(), buf.data(), nullptr, nullptr, FALSE, 0, nullptr,
                         workDir.empty() ? nullptr : workDir.c_str(), &si, &pi)) {
        ::CloseHandle(pi.hThread);
        process_.reset(pi.hProcess);
        id_ = pi.dwProcessId;
    } else {
        startError_ = ::GetLastError();
    }
}

// Only a process whose zero-length wait times out is still running. It is terminated with exit
// code 99, and the destructor then waits up to 5 s for it to end.
StartedProcess::~StartedProcess() {
    if (process_ && ::WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT) {
        ::TerminateProcess(process_.get(), 99);
        ::WaitForSingleObject(process_.get(), 5000);
    }
}

// Returns false when the process never started or did not end within the time. *code is filled
// only after the process has ended.
bool StartedProcess::WaitForExit(DWORD timeoutMs, DWORD* code) {
    if (!process_ || ::WaitForSingleObject(process_.get(), timeoutMs) != WAIT_OBJECT_0) return false;
    if (code) ::GetExitCodeProcess(process_.get(), code);
    return true;
}

namespace {

// Passed to MatchWindow through the LPARAM; found stays null when no window matches.
struct WindowSearch {
    DWORD processId;
    const std::string* title;
    HWND found;
};

// Returning FALSE stops EnumWindows at the first match.
BOOL CALLBACK MatchWindow(HWND hwnd, LPARAM lp) {
    auto* search = reinterpret_cast<WindowSearch*>(lp);
    DWORD owner = 0;
    ::GetWindowThreadProcessId(hwnd, &owner);
    if (owner == search->processId && ::IsWindowVisible(hwnd) && WindowTitle(hwnd) == *search->title) {
        search->found = hwnd;
        return FALSE;
    }
    return TRUE;
}

}  // namespace

// The do-while makes at least one search even when the time-out is 0.
HWND WaitForWindow(DWORD processId, const std::string& title, DWORD timeoutMs) {
    const ULONGLONG deadline = ::GetTickCount64() + timeoutMs;
    do {
        WindowSearch search{processId, &title, nullptr};
        ::EnumWindows(MatchWindow, reinterpret_cast<LPARAM>(&search));
        if (search.found) return search.found;
        ::Sleep(50);
    } while (::GetTickCount64() < deadline);
    return nullptr;
}

// Each option goes through KeyScramble and is written as its own CR LF line.
std::string PasswordOptionsFileOf(const std::array<std::string, 10>& options) {
    std::string file;
    for (const std::string& o : options) file += KeyScramble(o) + "\r\n";
    return file;
}

// One extra character leaves room for the terminator, and the string is then cut to the count
// WM_GETTEXT reports.
std::string ControlText(HWND control) {
    // Only the wide message carries another process's text across.
    const LRESULT length = ::SendMessageW(control, WM_GETTEXTLENGTH, 0, 0);
    if (length <= 0) return std::string();
    std::wstring text(std::size_t(length) + 1, L'\0');
    const LRESULT got = ::SendMessageW(control, WM_GETTEXT, WPARAM(text.size()), reinterpret_cast<LPARAM>(text.data()));
    text.resize(std::size_t(got > 0 ? got : 0));
    return Narrow(text);
}

// The first call only measures the result; the second converts into a buffer of that size.
std::string Narrow(const std::wstring& wide) {
    if (wide.empty()) return std::string();
    const int n = ::WideCharToMultiByte(CP_ACP, 0, wide.data(), int(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string text(std::size_t(n > 0 ? n : 0), '\0');
    ::WideCharToMultiByte(CP_ACP, 0, wide.data(), int(wide.size()), text.data(), n, nullptr, nullptr);
    return text;
}

// "a\r\nb" gives {"a"}, because the final "b" has no CR LF after it.
std::vector<std::string> LinesOf(const std::string& file) {
    std::vector<std::string> out;
    for (std::size_t start = 0, end; (end = file.find("\r\n", start)) != std::string::npos; start = end + 2)
        out.push_back(file.substr(start, end - start));
    return out;
}

// The OK click is posted so the test does not block in the box's modal loop. Success then means
// the box window is gone within 5 s.
bool AnswerOk(DWORD processId, const std::string& title) {
    HWND box = WaitForWindow(processId, title, 10000);
    if (!box) return false;
    ::PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    return WaitUntil([&] { return !::IsWindow(box); }, 5000);
}

// Titles longer than 511 characters are cut, so an exact match against them fails.
std::string WindowTitle(HWND hwnd) {
    char buf[512] = {};
    ::GetWindowTextA(hwnd, buf, sizeof buf);
    return buf;
}

// EnumChildWindows visits descendants at every depth; the callback stops it at the first ID match.
HWND Descendant(HWND root, int id) {
    struct Search {
        int id;
        HWND found;
    } search{id, nullptr};
    ::EnumChildWindows(
        root,
        [](HWND w, LPARAM lp) -> BOOL {
            auto* s = reinterpret_cast<Search*>(lp);
            if (::GetDlgCtrlID(w) != s->id) return TRUE;
            s->found = w;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// "#32770" is the dialog class that message boxes also use. The callback always returns TRUE, so
// every match is collected.
std::vector<HWND> VisibleMessageBoxes(DWORD processId) {
    struct Search {
        DWORD pid;
        std::vector<HWND> found;
    } search{processId, {}};
    ::EnumWindows(
        [](HWND hwnd, LPARAM lp) -> BOOL {
            auto* s = reinterpret_cast<Search*>(lp);
            DWORD owner = 0;
            ::GetWindowThreadProcessId(hwnd, &owner);
            char cls[64] = {};
            ::GetClassNameA(hwnd, cls, sizeof cls);
            if (owner == s->pid && std::string(cls) == "#32770" && ::IsWindowVisible(hwnd)) s->found.push_back(hwnd);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

int CountWindows(DWORD processId, const std::string& title) {
    struct Count {
        DWORD pid;
        const std::string* title;
        int n;
    } count{processId, &title, 0};
    ::EnumWindows(
        [](HWND w, LPARAM lp) -> BOOL {
            auto* c = reinterpret_cast<Count*>(lp);
            DWORD pid = 0;
            ::GetWindowThreadProcessId(w, &pid);
            if (pid == c->pid && ::IsWindowVisible(w) && WindowTitle(w) == *c->title) ++c->n;
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&count));
    return count.n;
}

// "First" means first in EnumWindows order.
HWND VisibleMessageBox(DWORD processId) {
    const std::vector<HWND> boxes = VisibleMessageBoxes(processId);
    return boxes.empty() ? nullptr : boxes.front();
}

std::string DataFileAsLoaded(const ProgramFolder& folder, const std::string& name) {
    const std::string file = folder.Read(name);
    std::vector<std::string> lines;
    for (std::size_t at = 0, end; at < file.size(); at = end + 2) {
        end = file.find("\r\n", at);
        if (end == std::string::npos) end = file.size();
        lines.push_back(file.substr(at, end - at));
    }
    if (lines.empty()) return file;
    std::vector<EventRecord> table;
    for (std::size_t first = 1; first + kFieldCount <= lines.size(); first += kFieldCount) {
        EventRecord& e = table.emplace_back();
        for (int f = 0; f < kFieldCount; ++f) e[f] = lines[first + std::size_t(f)];
    }
    const std::string record = folder.Exists(name + ".runs") ? folder.Read(name + ".runs") : "";
    ApplyStampLines(table, ParseStampRecord(record));
    std::string out = lines[0] + "\r\n";
    for (const EventRecord& e : table)
        for (int f = 0; f < kFieldCount; ++f) out += std::string(e[f]) + "\r\n";
    return out;
}

// ASSERT returns from this void function on failure, so a missing window skips the close. WM_CLOSE
// is posted, and the program gets 30 s to exit.
void CloseMarlek(StartedProcess& marlek) {
    HWND window = WaitForWindow(marlek.id(), "Tavrix Professional", 5000);
    ASSERT_NE(window, nullptr);
    ::PostMessageA(window, WM_CLOSE, 0, 0);
    ASSERT_TRUE(marlek.WaitForExit(30000));
}

}  // namespace tavrix::e2e
