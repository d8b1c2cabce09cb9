/*
 * Carries out the engine's process and window actions with Win32 calls. Started or opened
 * processes become Win32Process objects holding a handle with kWatchedProcessRights, which Status,
 * Terminate and WaitForExit use. RunAsUser tries LogonUser with CreateProcessAsUser, then
 * CreateProcessWithLogonW, logs every failure and records the started id in
 * core.engine.gRunAsProcess. The window searches walk the top-level windows in z-order and stop
 * once core.gExiting is set; the Win32WindowActions methods convert WindowId values with FromHwnd
 * and ToHwnd.
 */
#include "engine/process_routines_win32.h"

#include <shellapi.h>

#include <string>
#include <vector>

#include "core/event_log.h"
#include "win/win32_error.h"

namespace tavrix {
namespace {

constexpr int kTitleChars = 128;
// Some calls fail without an error code (seen under Wine); the failure must
// still read as one.
constexpr DWORD kFailureWithoutCode = ERROR_GEN_FAILURE;

// The last error, or ERROR_GEN_FAILURE when the call left 0, so a failure never reads as code 0.
DWORD FailureCode() {
    const DWORD code = ::GetLastError();
    return code != 0 ? code : kFailureWithoutCode;
}

// Converts in the ANSI code page: the first call measures, the second fills a buffer of exactly
// that length; empty text makes neither call.
std::wstring Widen(std::string_view text) {
    if (text.empty()) return std::wstring();
    const int n = ::MultiByteToWideChar(CP_ACP, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring out(std::size_t(n), L'\0');
    ::MultiByteToWideChar(CP_ACP, 0, text.data(), int(text.size()), out.data(), n);
    return out;
}

// A copy of a secret that does not outlive its use.
class WipedWide {
public:
    explicit WipedWide(std::string_view text) : text_(Widen(text)) {}
    // SecureZeroMemory is not dropped as a dead store; copying is deleted, so no copy escapes the
    // wipe.
    ~WipedWide() { ::SecureZeroMemory(text_.data(), text_.size() * sizeof(wchar_t)); }
    WipedWide(const WipedWide&) = delete;
    WipedWide& operator=(const WipedWide&) = delete;
    wchar_t* get() { return text_.data(); }

private:
    std::wstring text_;
};

// An empty folder becomes null, so the new process uses the caller's folder.
const char* OrNull(const std::string& text) { return text.empty() ? nullptr : text.c_str(); }

// The thread handle is closed when this returns; only the process handle is kept for watching.
ProcessPtr FromProcessInformation(PROCESS_INFORMATION& pi) {
    win::UniqueHandle thread(pi.hThread);
    return WatchProcess(pi.hProcess, pi.dwProcessId);
}

struct RunAsFailure {
    DWORD code;
    std::string text;
};

template <typename Visit>
void ForEachTopLevelWindow(const Core& core, Visit visit) {
    // FindWindowA with neither class nor title gives the first top-level window; the walk then
    // follows GW_HWNDNEXT until visit returns true or core.gExiting is set.
    for (HWND w = ::FindWindowA(nullptr, nullptr); w != nullptr && !core.gExiting; w = ::GetWindow(w, GW_HWNDNEXT))
        if (visit(w)) return;
}

std::string WindowTitle(HWND window) {
    // One extra character, so 128 characters and the terminator both fit.
    char buf[kTitleChars + 1] = {};
    const int n = ::GetWindowTextA(window, buf, kTitleChars + 1);
    // n is the count copied, 0 for an empty title or a failure, which gives an empty string.
    return std::string(buf, std::size_t(n > 0 ? n : 0));
}

}  // namespace

ProcessStatus Win32Process::Status() {
    DWORD code = 0;
    if (!::GetExitCodeProcess(handle_.get(), &code)) return ProcessStatus{};
    // A program may end with 259 itself; only the handle tells.
    const bool running = code == STILL_ACTIVE && ::WaitForSingleObject(handle_.get(), 0) == WAIT_TIMEOUT;
    // A process that ended with code 259 is reported as not running, with 259 as its code.
    return ProcessStatus{true, running, long(code)};
}

bool Win32Process::Terminate() { return ::TerminateProcess(handle_.get(), 0) != 0; }

// True only when the process ended within ms; a timeout or a failed wait gives false.
bool Win32Process::WaitForExit(std::uint32_t ms) { return ::WaitForSingleObject(handle_.get(), ms) == WAIT_OBJECT_0; }

// A null handle gives no watcher. The copy with only kWatchedProcessRights takes the original's
// place in owned; when duplicating fails, the original handle is watched as given.
ProcessPtr WatchProcess(HANDLE process, DWORD processId) {
    if (process == nullptr) return nullptr;
    win::UniqueHandle owned(process);
    HANDLE narrow = nullptr;
    const HANDLE self = ::GetCurrentProcess();
    if (::DuplicateHandle(self, process, self, &narrow, kWatchedProcessRights, FALSE, 0)) owned.reset(narrow);
    return std::make_unique<Win32Process>(std::move(owned), processId);
}

// Returns 0, with the process in *started, when either method starts it; otherwise a Win32 error
// code.
long RunAsUser(Core& core, std::string_view user, std::string_view password, std::string_view domain,
               std::string_view command, std::string_view folder, ProcessPtr* started, const RunAsCalls& calls) {
    // Reset on entry, so a failed attempt never leaves the id of an earlier run.
    core.engine.gRunAsProcess = 0;
    if (started) started->reset();
    const std::string userText(user), domainText(domain), folderText(folder);
    // Not const: CreateProcessAsUser may write into the command-line buffer.
    std::string commandText(command);
    std::vector<RunAsFailure> failures;
    ProcessPtr process;
    DWORD logonError = 0;

    {
        // The narrow copy of the password lives only in this block and is zeroed at its end,
        // before the second method is tried.
        std::string passwordText(password);
        HANDLE token = nullptr;
        // Cleared first: a call that fails without setting a code must not
        // report the code of an earlier one.
        ::SetLastError(0);
        const BOOL loggedOn = calls.logonUser(userText.c_str(), domainText.c_str(), passwordText.c_str(),
                                              LOGON32_LOGON_INTERACTIVE, LOGON32_PROVIDER_DEFAULT, &token);
        if (loggedOn) {
            win::UniqueHandle tokenOwner(token);
            STARTUPINFOA si{};
            si.cb = sizeof si;
            PROCESS_INFORMATION pi{};
            ::SetLastError(0);
            if (calls.createProcessAsUser(token, nullptr, commandText.data(), nullptr, nullptr, FALSE,
                                          CREATE_DEFAULT_ERROR_MODE, nullptr, OrNull(folderText), &si, &pi) &&
                pi.hProcess != nullptr) {
                process = FromProcessInformation(pi);
            } else {
                const DWORD code = FailureCode();
                // ERROR_LOGON_FAILURE is told as a bad user or password; any other code is given
                // by number.
                failures.push_back({code, std::string("CreateProcessAsUser() failed. ") +
                                              (code == ERROR_LOGON_FAILURE ? " Invalid user or password."
                                                                           : " Error " + std::to_string(code))});
            }
        } else {
            // Kept apart from the list: when LogonUser fails, its code is the one returned.
            logonError = FailureCode();
            failures.push_back({logonError, "LogonUser() failed with error " + std::to_string(logonError)});
        }
        ::SecureZeroMemory(passwordText.data(), passwordText.size());
    }

    // The second method runs only when the first started nothing and core.system.gIsWin95 is not
    // set.
    if (!process && !core.system.gIsWin95) {
        // The wide password is wiped when this block ends.
        WipedWide secret(password);
        std::wstring wideUser = Widen(user), wideDomain = Widen(domain), wideCommand = Widen(command),
                     wideFolder = Widen(folder);
        STARTUPINFOW si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        ::SetLastError(0);
        // LOGON_WITH_PROFILE loads the user's profile before the command starts.
        if (calls.createProcessWithLogon(wideUser.c_str(), wideDomain.c_str(), secret.get(), LOGON_WITH_PROFILE,
                                         nullptr, wideCommand.data(), CREATE_DEFAULT_ERROR_MODE, nullptr,
                                         wideFolder.empty() ? nullptr : wideFolder.c_str(), &si, &pi) &&
            pi.hProcess != nullptr) {
            process = FromProcessInformation(pi);
        } else {
            const DWORD code = FailureCode();
            failures.push_back({code, "CreateProcessWithLogonW() failed with error " + std::to_string(code)});
        }
    }

    if (process) {
        core.engine.gRunAsProcess = long(process->Id());
        if (started) *started = std::move(process);
        return 0;
    }
    // Every failure is logged, so a fallback that also failed shows both reasons.
    for (const RunAsFailure& f : failures)
        WriteLog(core, core.scheduler.gRunIndex, "Err #" + std::to_string(f.code) + ". " + f.text, kLogInfo);
    // With no process, at least one failure was recorded above, so back() exists. Example:
    // LogonUser fails with 1326 and the second method with 5; both are logged and 1326 is
    // returned. When LogonUser succeeded, the last failure's code is returned.
    return long(logonError != 0 ? logonError : failures.back().code);
}

HWND FindWindowByInstance(const Core& core, long value) {
    HWND found = nullptr;
    ForEachTopLevelWindow(core, [&](HWND w) {
        // Only windows without a parent are compared.
        if (::GetParent(w) != nullptr) return false;
        // The low 16 bits of the instance handle, sign-extended: a low word of 0xFFFF equals -1,
        // and 0x00400000 equals 0.
        const auto word = std::int16_t(std::uint16_t(::GetWindowLongPtrA(w, GWLP_HINSTANCE) & 0xFFFF));
        if (long(word) != value) return false;
        found = w;
        return true;
    });
    return found;
}

HWND FindWindowLike(const Core& core, std::string_view text) {
    HWND found = nullptr;
    ForEachTopLevelWindow(core, [&](HWND w) {
        // A case-sensitive search in the title as WindowTitle reads it, at most 128 characters;
        // empty text matches the first window.
        if (WindowTitle(w).find(text) == std::string::npos) return false;
        found = w;
        return true;
    });
    return found;
}

// Enables the shutdown privilege in this process's token, the remote one when remote is set; each
// failure is only logged.
void EnableShutdownPrivilege(Core& core, bool remote) {
    const int index = core.scheduler.gRunIndex;
    const char* notSecured = "Unable to secure shutdown privilege.  May be unable to shutdown.";
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) {
        WriteLog(core, index, std::string_view(notSecured), kLogError);
        return;
    }
    win::UniqueHandle tokenOwner(token);
    TOKEN_PRIVILEGES wanted{};
    wanted.PrivilegeCount = 1;
    if (!::LookupPrivilegeValueA(nullptr, remote ? "SeRemoteShutdownPrivilege" : "SeShutdownPrivilege",
                                 &wanted.Privileges[0].Luid))
        WriteLog(core, index, std::string_view("Unable to lookup privilege values.  May be unable to shutdown."),
                 kLogError);
    wanted.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    TOKEN_PRIVILEGES previous{};
    DWORD length = sizeof previous;
    // The call succeeds without enabling anything when the token lacks the
    // privilege; only ERROR_NOT_ALL_ASSIGNED says so.
    if (!::AdjustTokenPrivileges(token, FALSE, &wanted, sizeof previous, &previous, &length) ||
        ::GetLastError() == ERROR_NOT_ALL_ASSIGNED)
        WriteLog(core, index, std::string_view(notSecured), kLogError);
}

// ---- Win32ProcessActions ----------------------------------------------------

StartResult Win32ProcessActions::Start(const std::string& commandLine, int showStyle, const std::string& workDir) {
    // Copied because CreateProcessA may write into the command-line buffer.
    std::string command = commandLine;
    STARTUPINFOA si{};
    si.cb = sizeof si;
    // STARTF_USESHOWWINDOW makes the new program take showStyle for its first window.
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = WORD(showStyle);
    PROCESS_INFORMATION pi{};
    // No handles are inherited and no creation flags are given; on failure the last Win32 error
    // comes back with no process.
    if (!::CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, OrNull(workDir), &si, &pi))
        return StartResult{nullptr, win::LastError()};
    return StartResult{FromProcessInformation(pi), {}};
}

StartResult Win32ProcessActions::RunAsUser(Core& core, const std::string& user, const std::string& password,
                                           const std::string& domain, const std::string& commandLine,
                                           const std::string& workDir) {
    StartResult r;
    // The free RunAsUser does the work; a nonzero code becomes the error, and r.process is filled
    // only on success.
    const long code = tavrix::RunAsUser(core, user, password, domain, commandLine, workDir, &r.process);
    if (code != 0) r.error = win::ErrorFromWin32(DWORD(code));
    return r;
}

ShellOpenResult Win32ProcessActions::ShellOpen(const std::string& document, const std::string& workDir,
                                               int showStyle) {
    SHELLEXECUTEINFOA sei{};
    sei.cbSize = sizeof sei;
    // The process handle is what the close timer watches; no error boxes of
    // the shell's own, which would hold the scheduler up.
    sei.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    sei.hwnd = ::GetDesktopWindow();
    sei.lpVerb = "open";
    sei.lpFile = document.c_str();
    sei.lpParameters = "";
    sei.lpDirectory = OrNull(workDir);
    sei.nShow = showStyle;
    const BOOL ok = ::ShellExecuteExA(&sei);
    ShellOpenResult r;
    // The code is made to agree with the call's result: a success is always above 32 (33 when the
    // shell gave less), a failure always 32 or less (0 when it gave more).
    r.resultCode = long(reinterpret_cast<INT_PTR>(sei.hInstApp));
    if (ok && r.resultCode <= 32) r.resultCode = 33;
    if (!ok && r.resultCode > 32) r.resultCode = 0;
    // Owned at once, so the handle is released when the call failed.
    win::UniqueHandle process(sei.hProcess);
    if (ok && process) {
        const DWORD id = ::GetProcessId(process.get());
        // Ownership moves to WatchProcess, which may replace it with a narrowed copy.
        r.process = WatchProcess(process.release(), id);
    }
    return r;
}

FindExecutableResult Win32ProcessActions::FindRegisteredProgram(const std::string& document) {
    // One more than MAX_PATH, the buffer length FindExecutableA expects; r.path is its text, empty
    // when nothing was written.
    char buf[MAX_PATH + 1] = {};
    FindExecutableResult r;
    r.resultCode = long(reinterpret_cast<INT_PTR>(::FindExecutableA(document.c_str(), nullptr, buf)));
    r.path = buf;
    return r;
}

ProcessPtr Win32ProcessActions::Open(std::uint32_t processId) {
    // Opened with only kWatchedProcessRights; a refusal gives an empty pointer.
    HANDLE h = ::OpenProcess(kWatchedProcessRights, FALSE, processId);
    if (h == nullptr) return nullptr;
    return std::make_unique<Win32Process>(win::UniqueHandle(h), processId);
}

// ---- Win32WindowActions -----------------------------------------------------

WindowId Win32WindowActions::Foreground() { return FromHwnd(::GetForegroundWindow()); }

WindowId Win32WindowActions::Desktop() { return FromHwnd(::GetDesktopWindow()); }

WindowId Win32WindowActions::FindByTitle(std::string_view title) {
    const std::string text(title);
    return FromHwnd(::FindWindowA(nullptr, text.c_str()));
}

WindowId Win32WindowActions::FindByInstance(const Core& core, long instance) {
    return FromHwnd(FindWindowByInstance(core, instance));
}

WindowId Win32WindowActions::FindLike(const Core& core, std::string_view text) {
    return FromHwnd(FindWindowLike(core, text));
}

// kNoWindow is never passed to IsWindow.
bool Win32WindowActions::Exists(WindowId window) { return window != kNoWindow && ::IsWindow(ToHwnd(window)); }

std::uint32_t Win32WindowActions::ProcessIdOf(WindowId window) {
    if (window == kNoWindow) return 0;
    DWORD pid = 0;
    // A thread id of 0 means the window is gone, so the process counts as none.
    if (::GetWindowThreadProcessId(ToHwnd(window), &pid) == 0) return 0;
    return pid;
}

WindowId Win32WindowActions::WindowOfProcess(std::uint32_t processId) {
    if (processId == 0) return kNoWindow;
    // Walked in z-order: the first visible unowned window of the process returns at once;
    // otherwise the first visible owned one, or none.
    HWND owned = nullptr;
    for (HWND w = ::GetTopWindow(nullptr); w != nullptr; w = ::GetWindow(w, GW_HWNDNEXT)) {
        DWORD pid = 0;
        ::GetWindowThreadProcessId(w, &pid);
        if (pid != processId || !::IsWindowVisible(w)) continue;
        if (!::GetWindow(w, GW_OWNER)) return FromHwnd(w);
        if (!owned) owned = w;
    }
    return FromHwnd(owned);
}

std::string Win32WindowActions::Title(WindowId window) {
    return window == kNoWindow ? std::string() : WindowTitle(ToHwnd(window));
}

bool Win32WindowActions::IsMinimized(WindowId window) { return ::IsIconic(ToHwnd(window)) != 0; }

void Win32WindowActions::Restore(WindowId window) { ::ShowWindow(ToHwnd(window), SW_RESTORE); }

void Win32WindowActions::BringToFront(WindowId window) {
    ::SetForegroundWindow(ToHwnd(window));
    ::SetFocus(ToHwnd(window));
}

bool Win32WindowActions::PostCancelMode(WindowId window) {
    return ::PostMessageA(ToHwnd(window), WM_CANCELMODE, 0, 0) != 0;
}

// Posted, not sent: true once the message is queued, before the window handles it.
bool Win32WindowActions::PostClose(WindowId window) { return ::PostMessageA(ToHwnd(window), WM_CLOSE, 0, 0) != 0; }

bool Win32WindowActions::IsInFront(WindowId window) {
    const HWND front = ::GetForegroundWindow();
    if (window == kNoWindow || front == nullptr) return false;
    if (front == ToHwnd(window)) return true;
    // Only these direct relations of the foreground window are checked, no deeper descendants.
    for (UINT relation : {GW_HWNDFIRST, GW_HWNDLAST, GW_HWNDNEXT, GW_HWNDPREV, GW_OWNER, GW_CHILD})
        if (::GetWindow(front, relation) == ToHwnd(window)) return true;
    return false;
}

// The cursor shows while the returned display count is 0 or more.
int Win32WindowActions::ShowCursor(bool show) { return ::ShowCursor(show ? TRUE : FALSE); }

}  // namespace tavrix
