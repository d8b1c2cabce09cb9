#pragma once
// Start-up probes of the system: version, session, shell and screen.
#include <windows.h>

#include <string>

#include "core/core_state.h"
#include "win/handles.h"

namespace tavrix::win {

// Takes the program folder and the current folder out of the search for
// libraries loaded from here on: only the system folder is searched, so a
// library planted beside the program is never loaded in place of the
// system's. The first thing each program does.
void UseSafeLibrarySearch();

// The system folder, ending in a backslash; "" when the system gives none.
std::string SystemFolder();
// The Windows folder shared by every user (not a session's own), the same way.
std::string WindowsFolder();

void ReadWindowsVersion(Core& core);
void DetectSessionCaps(Core& core);
void DetectShellFolderApi(Core& core);
void InitScreenMetrics(Core& core);
std::string GetComputerNameText();

// The folder of the running exe, ending in a backslash, and its full path.
std::string ProgramPath();

// Holds the named mutex that marks a running copy started from one path.
class SingleInstance {
public:
    SingleInstance(const std::string& programName, const std::string& fullPath);
    bool previousInstanceRuns() const { return previous_; }

private:
    UniqueHandle mutex_;
    bool previous_ = false;
};

}  // namespace tavrix::win
