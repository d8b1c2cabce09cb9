/*
 * The Win32 calls behind DoTask's system actions: ending the session, hibernating, shutting down a
 * remote machine, and listing a folder's ordinary files. Each shutdown method returns an empty
 * ErrorInfo on success, or the thread's last error, through ResultOf. The lister walks the folder
 * with the ANSI find calls and converts each file's last-write time to local time.
 */
#include "engine/task_actions_win32.h"

#include "engine/process_routines_win32.h"
#include "win/handles.h"
#include "win/win32_error.h"

namespace tavrix {
namespace {

// A shut-down the user scheduled, as the system's shut-down reasons put it.
constexpr DWORD kPlannedReason = SHTDN_REASON_MAJOR_OTHER | SHTDN_REASON_MINOR_OTHER | SHTDN_REASON_FLAG_PLANNED;

ErrorInfo ResultOf(BOOL ok) { return ok ? ErrorInfo{} : win::LastError(); }

}  // namespace

// For example, a forced reboot gives EWX_REBOOT | EWX_FORCE.
UINT ExitWindowsFlags(SessionEnd how, bool force) {
    UINT flags = 0;
    switch (how) {
        case SessionEnd::LogOff: flags = EWX_LOGOFF; break;
        case SessionEnd::ShutDown: flags = EWX_SHUTDOWN; break;
        case SessionEnd::Reboot: flags = EWX_REBOOT; break;
        case SessionEnd::PowerOff: flags = EWX_POWEROFF; break;
    }
    return force ? flags | EWX_FORCE : flags;
}

void Win32SystemShutdown::EnableShutdownPrivilege(Core& core, bool remote) {
    tavrix::EnableShutdownPrivilege(core, remote);
}

ErrorInfo Win32SystemShutdown::EndSession(SessionEnd how, bool force) {
    return ResultOf(::ExitWindowsEx(ExitWindowsFlags(how, force), kPlannedReason));
}

ErrorInfo Win32SystemShutdown::Hibernate(bool force) {
    // fSuspend FALSE: hibernate, never a suspend.
    return ResultOf(::SetSystemPowerState(FALSE, force ? TRUE : FALSE));
}

ErrorInfo Win32SystemShutdown::ShutDownRemote(const RemoteShutdown& request) {
    // A zero or negative warning becomes 0, so the shutdown starts without a warning period.
    const DWORD seconds = request.warningSeconds > 0 ? DWORD(request.warningSeconds) : 0;
    // The ANSI call takes non-const character pointers, hence the casts.
    return ResultOf(::InitiateSystemShutdownA(const_cast<char*>(request.machine.c_str()),
                                              const_cast<char*>(request.message.c_str()), seconds,
                                              request.force ? TRUE : FALSE, request.reboot ? TRUE : FALSE));
}

std::optional<LocalDateTime> LocalTimeOfFileTime(const FILETIME& time) {
    SYSTEMTIME utc{}, local{};
    // The null zone means the active time zone's rules are used for the conversion.
    if (!::FileTimeToSystemTime(&time, &utc) || !::SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local))
        return std::nullopt;
    return LocalDateTime{local.wYear,   local.wMonth,  local.wDay,          local.wHour,
                         local.wMinute, local.wSecond, local.wMilliseconds, local.wDayOfWeek};
}

std::vector<ListedFile> Win32FolderLister::FilesIn(const std::string& folder) {
    std::vector<ListedFile> files;
    // The "*" is appended directly, so the folder must end with a separator: "C:\\logs\\" gives
    // "C:\\logs\\*".
    const std::string pattern = folder + "*";
    WIN32_FIND_DATAA found{};
    win::UniqueFindHandle search(::FindFirstFileA(pattern.c_str(), &found));
    // A missing folder or no match gives an empty list, not an error.
    if (!search) return files;
    constexpr DWORD kNotOrdinary = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    do {
        // This also skips the "." and ".." entries, which are directories.
        if (found.dwFileAttributes & kNotOrdinary) continue;
        files.push_back({found.cFileName, LocalTimeOfFileTime(found.ftLastWriteTime)});
    } while (::FindNextFileA(search.get(), &found));
    return files;
}

}  // namespace tavrix
