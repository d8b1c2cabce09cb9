#pragma once
// Drives the real programs: a temporary program folder beside the test, a
// started process that is always ended, and window look-ups with time-outs.
#include <windows.h>

#include <string>

#include "win/handles.h"

namespace tavrix::e2e {

// The folder this test exe lies in (the programs are built beside it).
std::string BinFolder();

class ProgramFolder {
public:
    ProgramFolder();  // a fresh folder under the system's temp folder
    ~ProgramFolder();
    const std::string& dir() const { return dir_; }  // ends in a backslash
    std::string Path(const std::string& name) const { return dir_ + name; }
    void CopyProgram(const std::string& exeName) const;
    void Write(const std::string& name, const std::string& bytes) const;
    std::string Read(const std::string& name) const;
    bool Exists(const std::string& name) const;

private:
    std::string dir_;
};

class StartedProcess {
public:
    StartedProcess(const std::string& exePath, const std::string& arguments, const std::string& workDir);
    ~StartedProcess();  // terminates it when still running
    bool started() const { return process_.valid(); }
    DWORD id() const { return id_; }
    // Why CreateProcess refused, when it did.
    DWORD startError() const { return startError_; }
    // True when it ended within the time; its exit code in *code.
    bool WaitForExit(DWORD timeoutMs, DWORD* code = nullptr);

private:
    win::UniqueHandle process_;
    DWORD id_ = 0;
    DWORD startError_ = 0;
};

// A visible top-level window of the process with exactly this title.
HWND WaitForWindow(DWORD processId, const std::string& title, DWORD timeoutMs);
std::string WindowTitle(HWND hwnd);

}  // namespace tavrix::e2e
