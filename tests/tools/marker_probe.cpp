// marker_probe.exe: a test plants it under the name of a system program, where
// that program must not be looked for. Started, it leaves beside itself a file
// named after itself plus ".ran" holding its command line, and ends.
#include <windows.h>

#include <string>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    char self[MAX_PATH * 2] = {};
    const DWORD n = ::GetModuleFileNameA(nullptr, self, DWORD(sizeof self));
    if (n == 0 || n >= sizeof self) return 1;
    const std::string marker = std::string(self, n) + ".ran";
    HANDLE file = ::CreateFileA(marker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 2;
    const std::string line = ::GetCommandLineA();
    DWORD written = 0;
    ::WriteFile(file, line.data(), DWORD(line.size()), &written, nullptr);
    ::CloseHandle(file);
    return 0;
}
