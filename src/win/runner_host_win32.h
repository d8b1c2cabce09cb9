#pragma once
// The real world behind RunnerHost: the service control manager, the
// runner's window and process, program starts and the registry. The main
// program and the tray program share it.
#include <windows.h>

#include <functional>
#include <string>

#include "core/runner_start_stop.h"
#include "win/handles.h"

namespace tavrix::win {

class Win32RunnerHost : public RunnerHost {
public:
    // `appDir` ends in a backslash; the runner is appDir & "wexlo.exe".
    explicit Win32RunnerHost(std::string appDir) : appDir_(std::move(appDir)) {}

    std::function<void(const std::string& text, bool error)> log;
    std::function<void(const std::string& text)> message;

    bool StopService() override;
    bool StartService() override;
    std::string ServiceState() override;
    RunnerWindowOwner FindRunnerWindow() override;
    RunnerActivity TellRunnerStopping() override;
    void AskRunnerToClose() override;
    bool SendKillSelf() override;
    bool RunnerEnded() override;
    bool TerminateRunner() override;
    bool StartProgram(const std::string& commandLine, StartWindow window) override;
    bool ProgramExists(const std::string& path) override;
    bool WriteRegistryString(std::string_view subkey, std::string_view name, const std::string& data) override;
    bool RemoveRegistryValue(std::string_view subkey, std::string_view name) override;
    void Log(const std::string& text, bool error) override;
    void ShowMessage(const std::string& text) override;

    // The process StartProgram created last; it has ended (or none was made).
    bool LastStartedEnded() const;

private:
    std::string appDir_;
    HWND window_ = nullptr;
    DWORD processId_ = 0;
    UniqueHandle process_;  // held, so its id cannot be reused while we act on it
    UniqueHandle lastStarted_;
};

// The full image path of a process handle opened with a query right.
std::string ProcessImagePath(HANDLE process);
// Two paths of one file: letter case, short names and the form aside.
bool SameFilePath(const std::string& a, const std::string& b);
// The process of this id runs the program at `path` (and is not this one):
// how the programs of one installation know each other's messages, which
// name the sender's process id in wParam.
bool ProcessRunsProgram(WPARAM processId, const std::string& path);

}  // namespace tavrix::win
