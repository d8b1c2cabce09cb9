/*
 * Probes the system at start-up and writes what it finds into the core's system fields, each probe
 * on its own. Libraries are loaded only by full path from the system or Windows folder, in line
 * with UseSafeLibrarySearch. A missing library or export leaves the matching capability off. It
 * also gives the program's own path and the computer name. SingleInstance holds a named mutex that
 * tells a second copy started from the same path that one already runs.
 */
#include "win/startup_win32.h"

#include <vector>

#include "core/path_routines.h"
#include "core/startup_rules.h"

namespace tavrix::win {
namespace {

// GetSystemDirectoryA and GetWindowsDirectoryA share one shape: a size too
// small gives back the size needed.
std::string FolderFrom(UINT(WINAPI* get)(LPSTR, UINT)) {
    std::vector<char> buf(MAX_PATH + 1);
    UINT n = get(buf.data(), UINT(buf.size()));
    // A result at least the buffer size is the size needed, terminator included: 300 against a
    // 261-char buffer grows it to 301 and asks again.
    if (n >= buf.size()) {
        buf.resize(n + 1);
        n = get(buf.data(), UINT(buf.size()));
    }
    // Zero means failure, and a second result still too large is given up as "".
    return n && n < buf.size() ? std::string(buf.data(), n) : std::string();
}

bool FileIsThere(const std::string& path) {
    const DWORD a = ::GetFileAttributesA(path.c_str());
    // A folder of that name does not count as the library.
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

// The library in the system folder, else in the Windows folder; "" when in neither.
std::string FindSystemLibrary(const char* name) {
    std::string path = JoinPath(FolderFrom(::GetSystemDirectoryA), name);
    if (FileIsThere(path)) return path;
    path = JoinPath(FolderFrom(::GetWindowsDirectoryA), name);
    return FileIsThere(path) ? path : std::string();
}

}  // namespace

void UseSafeLibrarySearch() {
    // Looked up, since a system without the update that brought it still runs
    // the program, with the current folder at least taken out below.
    using SetDefaultFn = BOOL(WINAPI*)(DWORD);
    // kernel32 is loaded in every process, so GetModuleHandleA finds it without loading anything.
    if (HMODULE kernel = ::GetModuleHandleA("kernel32.dll")) {
        const auto setDefault =
            reinterpret_cast<SetDefaultFn>(reinterpret_cast<void*>(::GetProcAddress(kernel, "SetDefaultDllDirectories")));
        // From here on, default library searches look only in the system folder.
        if (setDefault) setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32);
    }
    ::SetDllDirectoryA("");
}

std::string SystemFolder() {
    const std::string folder = FolderFrom(::GetSystemDirectoryA);
    // An empty folder is returned as is rather than joined.
    return folder.empty() ? folder : JoinPath(folder, "");
}

std::string WindowsFolder() {
    const std::string folder = FolderFrom(::GetSystemWindowsDirectoryA);
    return folder.empty() ? folder : JoinPath(folder, "");
}

void ReadWindowsVersion(Core& core) {
    OSVERSIONINFOA info{};
    // The size field must be set before the call or GetVersionExA fails.
    info.dwOSVersionInfoSize = sizeof info;  // 148 bytes
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    // On failure the version flags keep whatever values they had.
    if (!::GetVersionExA(&info)) return;
#pragma GCC diagnostic pop
    const auto flags = ClassifyWindowsVersion(info.dwPlatformId, info.dwMajorVersion, info.dwMinorVersion,
                                              info.dwBuildNumber);
    core.system.gIsNT = flags.isNT;
    core.system.gIsWin95 = flags.isWin95;
    core.system.gIsWin2000XP = flags.isWin2000XP;
}

void DetectSessionCaps(Core& core) {
    // Starts false, so a missing library or export leaves hibernation off.
    core.system.gHibernateAllowed = false;
    const std::string path = FindSystemLibrary("powrprof.dll");
    if (!path.empty()) {
        // UniqueModule frees the library when the block ends, after the call through fn.
        UniqueModule lib(::LoadLibraryA(path.c_str()));
        if (lib) {
            using IsAllowedFn = BOOLEAN(WINAPI*)();
            auto fn = reinterpret_cast<IsAllowedFn>(
                reinterpret_cast<void*>(::GetProcAddress(lib.get(), "IsPwrHibernateAllowed")));
            // BOOLEAN is one byte; any nonzero value means allowed.
            if (fn) core.system.gHibernateAllowed = fn() != 0;
        }
    }
    // The runner tests its session in its own start-up.
    if (!core.mode.isRunner) core.system.gRemoteSession = ::GetSystemMetrics(SM_REMOTESESSION) != 0;
}

void DetectShellFolderApi(Core& core) {
    core.system.gShell32Path = FindSystemLibrary("shell32.dll");
    core.system.gHasSHGetFolderLocation = false;
    if (core.system.gShell32Path.empty()) return;
    UniqueModule lib(::LoadLibraryA(core.system.gShell32Path.c_str()));
    // Only whether the export exists is recorded; the library is freed again when lib goes out of
    // scope.
    if (lib) core.system.gHasSHGetFolderLocation = ::GetProcAddress(lib.get(), "SHGetFolderLocation") != nullptr;
}

void InitScreenMetrics(Core& core) {
    int dpiX = 0, dpiY = 0;
    {
        const WindowDc screen(nullptr);
        // Without a screen context the twips and scale fields keep their earlier values; the
        // context is released at the brace, before the arithmetic.
        if (!screen) return;
        dpiX = ::GetDeviceCaps(screen.get(), LOGPIXELSX);
        dpiY = ::GetDeviceCaps(screen.get(), LOGPIXELSY);
    }
    // An inch is 1440 twips, so at 96 dots per inch a pixel is 15 twips; a zero reading keeps the
    // previous value.
    if (dpiX > 0) core.system.gTwipsPerPixelX = 1440.0f / float(dpiX);
    if (dpiY > 0) core.system.gTwipsPerPixelY = 1440.0f / float(dpiY);
    core.system.gPixelScaleX = PixelScaleFor(core.system.gTwipsPerPixelX);
    core.system.gPixelScaleY = PixelScaleFor(core.system.gTwipsPerPixelY);
}

std::string GetComputerNameText() {
    char buf[250] = {};
    DWORD size = sizeof buf;
    // size carries the capacity in and the length out; a failure gives "".
    if (!::GetComputerNameA(buf, &size)) return std::string();
    return std::string(buf);
}

std::string ProgramPath() {
    std::vector<char> buf(MAX_PATH);
    for (;;) {
        const DWORD n = ::GetModuleFileNameA(nullptr, buf.data(), DWORD(buf.size()));
        if (n == 0) return std::string();
        // A result equal to the buffer size means the path was cut, so the buffer doubles and the
        // call repeats: 260, then 520.
        if (n < buf.size()) return std::string(buf.data(), n);
        buf.resize(buf.size() * 2);
    }
}

SingleInstance::SingleInstance(const std::string& programName, const std::string& fullPath) {
    const std::string name = InstanceMutexName(programName, fullPath);
    mutex_.reset(::CreateMutexA(nullptr, FALSE, name.c_str()));
    // The mutex is created unowned; ERROR_ALREADY_EXISTS after a successful create means the name
    // already existed. GetLastError has to be read right after CreateMutexA, before another call
    // resets it.
    previous_ = mutex_ && ::GetLastError() == ERROR_ALREADY_EXISTS;
}

}  // namespace tavrix::win
