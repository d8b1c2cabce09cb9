// A library a test plants under the name of a system library, where that
// library must not be looked for. Loaded, it leaves beside itself a file named
// after itself plus ".loaded"; it exports nothing the program would call.
#include <windows.h>

#include <string>

BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID) {
    if (reason != DLL_PROCESS_ATTACH) return TRUE;
    char path[MAX_PATH * 2] = {};
    const DWORD n = ::GetModuleFileNameA(self, path, DWORD(sizeof path));
    if (n == 0 || n >= sizeof path) return TRUE;
    const std::string marker = std::string(path, n) + ".loaded";
    HANDLE file = ::CreateFileA(marker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) ::CloseHandle(file);
    return TRUE;
}
