/*
 * Finds, talks to, stops and starts the runner program, and writes its values under
 * HKEY_LOCAL_MACHINE. FindRunnerWindow looks among top-level windows titled with the service
 * display name for one whose process runs wexlo.exe from appDir_, and keeps its window, id and a
 * process handle. TellRunnerStopping, AskRunnerToClose, RunnerEnded and TerminateRunner act on
 * that kept runner, so FindRunnerWindow runs first. StartProgram keeps the last started process
 * for LastStartedEnded, and Log and ShowMessage forward to optional callbacks.
 */
#include "win/runner_host_win32.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "core/text_compare.h"
#include "win/dde_win32.h"
#include "win/service_control_win32.h"

namespace tavrix::win {
namespace {

const std::string kTitle(kRunnerServiceDisplayName);
constexpr UINT kRunnerAnswerMs = 2000;

std::string WindowText(HWND hwnd) {
    char buf[256] = {};
    ::GetWindowTextA(hwnd, buf, sizeof buf);
    return buf;
}

// Expands short names, then makes the path absolute; when either step fails or its result does not
// fit the buffer, the path is kept as it stood, so the comparison never fails outright.
std::string LongForm(const std::string& path) {
    std::vector<char> buf(MAX_PATH * 2);
    const DWORD n = ::GetLongPathNameA(path.c_str(), buf.data(), DWORD(buf.size()));
    std::string p = (n > 0 && n < buf.size()) ? std::string(buf.data(), n) : path;
    std::vector<char> full(MAX_PATH * 2);
    const DWORD m = ::GetFullPathNameA(p.c_str(), DWORD(full.size()), full.data(), nullptr);
    return (m > 0 && m < full.size()) ? std::string(full.data(), m) : p;
}

struct Search {
    std::vector<HWND> found;
};

BOOL CALLBACK CollectRunnerWindows(HWND hwnd, LPARAM lp) {
    if (WindowText(hwnd) == kTitle) reinterpret_cast<Search*>(lp)->found.push_back(hwnd);
    return TRUE;
}

}  // namespace

// Empty when the query fails; size goes in as the buffer length and comes back as the characters
// written.
std::string ProcessImagePath(HANDLE process) {
    std::vector<char> buf(MAX_PATH * 4);
    DWORD size = DWORD(buf.size());
    if (!::QueryFullProcessImageNameA(process, 0, buf.data(), &size)) return "";
    return std::string(buf.data(), size);
}

bool SameFilePath(const std::string& a, const std::string& b) {
    // Empty paths never match, so a failed image query never counts as the program.
    if (a.empty() || b.empty()) return false;
    // Case-blind first; only on a miss are both expanded, so a short-name form and the long form
    // of one file still match.
    return SameTextNoCase(a, b) || SameTextNoCase(LongForm(a), LongForm(b));
}

bool ProcessRunsProgram(WPARAM processId, const std::string& path) {
    // The id arrives as a WPARAM, wider than a DWORD in 64-bit builds; zero, ids past MAXDWORD and
    // this process's own are refused before the cast could cut them short.
    if (processId == 0 || processId > MAXDWORD || DWORD(processId) == ::GetCurrentProcessId()) return false;
    UniqueHandle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(processId)));
    return process && SameFilePath(ProcessImagePath(process.get()), path);
}

bool Win32RunnerHost::StopService() { return StopServiceByName(kRunnerServiceName); }
bool Win32RunnerHost::StartService() { return StartServiceByName(kRunnerServiceName); }
std::string Win32RunnerHost::ServiceState() { return ServiceStateText(kRunnerServiceName); }

RunnerWindowOwner Win32RunnerHost::FindRunnerWindow() {
    // Cleared first, so a search that finds nothing leaves no earlier runner for the later calls.
    window_ = nullptr;
    processId_ = 0;
    process_.reset();
    Search search;
    ::EnumWindows(CollectRunnerWindows, reinterpret_cast<LPARAM>(&search));
    if (search.found.empty()) return RunnerWindowOwner::None;
    const std::string ours = appDir_ + "wexlo.exe";
    for (HWND hwnd : search.found) {
        DWORD pid = 0;
        ::GetWindowThreadProcessId(hwnd, &pid);
        // Our own window with this title is never the runner.
        if (!pid || pid == ::GetCurrentProcessId()) continue;
        // SYNCHRONIZE lets RunnerEnded wait on the kept handle.
        UniqueHandle process(::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
        if (!process || !SameFilePath(ProcessImagePath(process.get()), ours)) continue;
        window_ = hwnd;
        processId_ = pid;
        process_ = std::move(process);
        return RunnerWindowOwner::Ours;
    }
    // Windows with the title exist, but none belongs to a wexlo.exe from appDir_.
    return RunnerWindowOwner::Foreign;
}

RunnerActivity Win32RunnerHost::TellRunnerStopping() {
    // Registered once per process; zero means registration failed.
    static const UINT stopping = ::RegisterWindowMessageA(kRunnerStoppingMessage);
    if (!window_ || stopping == 0) return RunnerActivity::Silent;
    // A runner inside a step that takes no messages does not answer in time,
    // and one that has stopped taking them for long is not waited for here.
    DWORD_PTR answer = 0;
    if (!::SendMessageTimeoutA(window_, stopping, WPARAM(::GetCurrentProcessId()), 0, SMTO_BLOCK | SMTO_ABORTIFHUNG,
                               kRunnerAnswerMs, &answer))
        return RunnerActivity::Silent;
    // Any answer other than the two known values counts as silence.
    if (answer == DWORD_PTR(kRunnerAnswersIdle)) return RunnerActivity::Idle;
    if (answer == DWORD_PTR(kRunnerAnswersBusy)) return RunnerActivity::Busy;
    return RunnerActivity::Silent;
}

void Win32RunnerHost::AskRunnerToClose() {
    if (!window_) return;
    // Posted too, ahead of the close: a sent announcement that the runner did
    // not take in time is gone, and its close would then ask about the run.
    static const UINT stopping = ::RegisterWindowMessageA(kRunnerStoppingMessage);
    if (stopping != 0) ::PostMessageA(window_, stopping, WPARAM(::GetCurrentProcessId()), 0);
    ::PostMessageA(window_, WM_CANCELMODE, 0, 0);
    ::PostMessageA(window_, WM_CLOSE, 0, 0);
}

bool Win32RunnerHost::SendKillSelf() {
    // A conversation of its own: the hot link of another instance must not
    // carry the command.
    DdeClient client("Wexlo", "fTopic");
    // Execute runs only when the conversation opened.
    return client.connected() && client.Execute("KillSelf");
}

bool Win32RunnerHost::RunnerEnded() {
    // With no runner found, it counts as ended.
    if (!process_) return true;
    return ::WaitForSingleObject(process_.get(), 0) == WAIT_OBJECT_0;
}

bool Win32RunnerHost::TerminateRunner() {
    // False when there is no runner or it has already ended.
    if (!process_ || RunnerEnded()) return false;
    // Terminate and the query the check needs, nothing more; the held handle
    // keeps the id from naming another process meanwhile.
    UniqueHandle target(::OpenProcess(PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId_));
    // The image is checked again on the new handle, so only wexlo.exe from appDir_ is terminated.
    if (!target || !SameFilePath(ProcessImagePath(target.get()), appDir_ + "wexlo.exe")) return false;
    return ::TerminateProcess(target.get(), 0) != FALSE;
}

bool Win32RunnerHost::StartProgram(const std::string& commandLine, StartWindow window) {
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = WORD(window == StartWindow::Minimized ? SW_SHOWMINIMIZED : SW_SHOWNORMAL);
    PROCESS_INFORMATION pi{};
    // CreateProcessA may write into the command line, so it gets a writable copy with its
    // terminator.
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back('\0');
    if (!::CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return false;
    ::CloseHandle(pi.hThread);
    lastStarted_.reset(pi.hProcess);
    return true;
}

bool Win32RunnerHost::LastStartedEnded() const {
    return !lastStarted_ || ::WaitForSingleObject(lastStarted_.get(), 0) == WAIT_OBJECT_0;
}

bool Win32RunnerHost::ProgramExists(const std::string& path) {
    const DWORD a = ::GetFileAttributesA(path.c_str());
    // A directory of that name is not a program.
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool Win32RunnerHost::WriteRegistryString(std::string_view subkey, std::string_view name, const std::string& data) {
    const std::string key(subkey), value(name);
    HKEY h = nullptr;
    if (::RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr,
                          &h, nullptr) != ERROR_SUCCESS)
        return false;
    // The size counts the terminating null, as a REG_SZ value stores it.
    const LONG r = ::RegSetValueExA(h, value.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                                    DWORD(data.size() + 1));
    ::RegCloseKey(h);
    return r == ERROR_SUCCESS;
}

bool Win32RunnerHost::RemoveRegistryValue(std::string_view subkey, std::string_view name) {
    const std::string key(subkey), value(name);
    HKEY h = nullptr;
    const LONG opened = ::RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_SET_VALUE, &h);
    // A missing key means the value is already gone, which counts as success.
    if (opened == ERROR_FILE_NOT_FOUND) return true;
    if (opened != ERROR_SUCCESS) return false;
    const LONG r = ::RegDeleteValueA(h, value.c_str());
    ::RegCloseKey(h);
    // A value already missing counts as removed.
    return r == ERROR_SUCCESS || r == ERROR_FILE_NOT_FOUND;
}

void Win32RunnerHost::Log(const std::string& text, bool error) {
    if (log) log(text, error);
}

void Win32RunnerHost::ShowMessage(const std::string& text) {
    if (message) message(text);
}

}  // namespace tavrix::win
