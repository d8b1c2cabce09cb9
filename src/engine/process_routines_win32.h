#pragma once
// The engine's process, window and privilege routines on Win32, and the real
// ProcessActions and WindowActions behind DoEvent and the termination queue.
// DelaySeconds needs nothing of the system but the message pump, so it is
// portable (engine/delay_seconds.h).
#include <windows.h>

#include <string_view>

#include "core/core_state.h"
#include "engine/delay_seconds.h"
#include "engine/process_control.h"
#include "win/handles.h"

namespace tavrix {

// What a watched program's handle may do: read its state, wait for it, end it.
inline constexpr DWORD kWatchedProcessRights = PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE | SYNCHRONIZE;

class Win32Process : public StartedProcess {
public:
    Win32Process(win::UniqueHandle handle, DWORD id) : handle_(std::move(handle)), id_(id) {}
    std::uint32_t Id() const override { return id_; }
    ProcessStatus Status() override;
    bool Terminate() override;
    bool WaitForExit(std::uint32_t ms) override;
    HANDLE native() const { return handle_.get(); }

private:
    win::UniqueHandle handle_;
    DWORD id_;
};

// Takes over a process handle (whatever its rights) and keeps one that holds
// only kWatchedProcessRights and is not inherited.
ProcessPtr WatchProcess(HANDLE process, DWORD processId);

// The calls RunAsUser makes, so a test can make them fail the way Wine does.
struct RunAsCalls {
    decltype(&::LogonUserA) logonUser = &::LogonUserA;
    decltype(&::CreateProcessAsUserA) createProcessAsUser = &::CreateProcessAsUserA;
    decltype(&::CreateProcessWithLogonW) createProcessWithLogon = &::CreateProcessWithLogonW;
};

// Starts the command line under the user's account: 0 when a process was
// started (then core.engine.gRunAsProcess is its id and *started its handle), else a
// non-zero system error code, also for a call that failed without one. With
// full logging of gRunIndex each failure is logged as "Err #n. text".
long RunAsUser(Core& core, std::string_view user, std::string_view password, std::string_view domain,
               std::string_view command, std::string_view folder, ProcessPtr* started = nullptr,
               const RunAsCalls& calls = RunAsCalls{});

// The first parentless top-level window whose 16-bit instance word is the value.
HWND FindWindowByInstance(const Core& core, long value);
// The first top-level window whose title (up to 128 characters) contains the
// text, in the same letter case.
HWND FindWindowLike(const Core& core, std::string_view text);

// Before a shut-down; failures are only logged for gRunIndex.
void EnableShutdownPrivilege(Core& core, bool remote);

class Win32ProcessActions : public ProcessActions {
public:
    StartResult Start(const std::string& commandLine, int showStyle, const std::string& workDir) override;
    StartResult RunAsUser(Core& core, const std::string& user, const std::string& password, const std::string& domain,
                          const std::string& commandLine, const std::string& workDir) override;
    ShellOpenResult ShellOpen(const std::string& document, const std::string& workDir, int showStyle) override;
    FindExecutableResult FindRegisteredProgram(const std::string& document) override;
    ProcessPtr Open(std::uint32_t processId) override;
    std::uint32_t CurrentProcessId() override { return ::GetCurrentProcessId(); }
};

class Win32WindowActions : public WindowActions {
public:
    WindowId Foreground() override;
    WindowId Desktop() override;
    WindowId FindByTitle(std::string_view title) override;
    WindowId FindByInstance(const Core& core, long instance) override;
    WindowId FindLike(const Core& core, std::string_view text) override;
    bool Exists(WindowId window) override;
    std::uint32_t ProcessIdOf(WindowId window) override;
    WindowId WindowOfProcess(std::uint32_t processId) override;
    std::string Title(WindowId window) override;
    bool IsMinimized(WindowId window) override;
    void Restore(WindowId window) override;
    void BringToFront(WindowId window) override;
    bool PostCancelMode(WindowId window) override;
    bool PostClose(WindowId window) override;
    bool IsInFront(WindowId window) override;
    int ShowCursor(bool show) override;
};

inline HWND ToHwnd(WindowId window) { return reinterpret_cast<HWND>(window); }
inline WindowId FromHwnd(HWND window) { return reinterpret_cast<WindowId>(window); }

}  // namespace tavrix
