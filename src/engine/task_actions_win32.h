#pragma once
// The system side of DoTask: ending the session, hibernating, shutting down
// another machine, and listing a folder for the file operations.
#include <windows.h>

#include "engine/task_event.h"

namespace tavrix {

// The ExitWindowsEx flags of a session end.
UINT ExitWindowsFlags(SessionEnd how, bool force);

// The real thing: it ends this machine's session. Only the programs use it;
// tests hand DoTask a fake.
class Win32SystemShutdown : public SystemShutdown {
public:
    void EnableShutdownPrivilege(Core& core, bool remote) override;
    ErrorInfo EndSession(SessionEnd how, bool force) override;
    ErrorInfo Hibernate(bool force) override;
    ErrorInfo ShutDownRemote(const RemoteShutdown& request) override;
};

// Ordinary files only, as the file operations see them: no folders, hidden
// or system files.
class Win32FolderLister : public FolderLister {
public:
    std::vector<ListedFile> FilesIn(const std::string& folder) override;
};

// A file time in local time; none when it cannot be converted.
std::optional<LocalDateTime> LocalTimeOfFileTime(const FILETIME& time);

}  // namespace tavrix
