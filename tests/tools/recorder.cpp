// recorder.exe: a plain top-level window that tests type into and close, which
// writes down what reached it.
//
//   recorder.exe [/title "Text"] [/log "C:\path\log.txt"] [/ignoreclose]
//                [/exit N] [/exitafter MS] [/showafter MS]
//
//   /title      window title (default "Recorder")
//   /log        file the lines below are appended to, one open-write-close per
//               line, so a test can read it at any time; no log without it
//   /ignoreclose  WM_CLOSE is logged but does not close the window
//   /exit N     the process's exit code (default 0)
//   /exitafter MS  the window closes itself after MS milliseconds
//   /showafter MS  the window only appears after MS milliseconds
//
// Log lines (numbers in decimal):
//   READY            the window is shown and was brought to the foreground
//   KEYDOWN vk       WM_KEYDOWN      SYSKEYDOWN vk   WM_SYSKEYDOWN
//   CHAR code        WM_CHAR (the ANSI code 1..255)
//   SYSCHAR code     WM_SYSCHAR
//   CLOSE            WM_CLOSE arrived (whether or not it is ignored)
//   EXIT code        the process ends now; its window goes with it
#include <windows.h>

#include <cstdlib>
#include <string>

namespace {

struct Options {
    std::string title = "Recorder";
    std::string log;
    bool ignoreClose = false;
    int exitCode = 0;
    UINT exitAfterMs = 0;
    DWORD showAfterMs = 0;
};

Options g_options;
std::string g_typed;  // shown in the window, for a look at a screenshot
constexpr UINT_PTR kExitTimer = 1;

void Log(const std::string& line) {
    if (g_options.log.empty()) return;
    HANDLE file = ::CreateFileA(g_options.log.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    const std::string text = line + "\r\n";
    DWORD written = 0;
    ::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    ::CloseHandle(file);
}

void LogNumber(const char* what, WPARAM value) { Log(std::string(what) + " " + std::to_string(value)); }

Options ParseOptions(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (_stricmp(arg.c_str(), "/ignoreclose") == 0) o.ignoreClose = true;
        else if (!hasValue) break;
        else if (_stricmp(arg.c_str(), "/title") == 0) o.title = argv[++i];
        else if (_stricmp(arg.c_str(), "/log") == 0) o.log = argv[++i];
        else if (_stricmp(arg.c_str(), "/exit") == 0) o.exitCode = std::atoi(argv[++i]);
        else if (_stricmp(arg.c_str(), "/exitafter") == 0) o.exitAfterMs = static_cast<UINT>(std::atoi(argv[++i]));
        else if (_stricmp(arg.c_str(), "/showafter") == 0) o.showAfterMs = static_cast<DWORD>(std::atoi(argv[++i]));
    }
    return o;
}

// The window goes with the process: under Wine, destroying a shown window
// first can stall for two seconds waiting on the X server.
void End() { ::PostQuitMessage(g_options.exitCode); }

LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_KEYDOWN: LogNumber("KEYDOWN", wp); break;
        case WM_SYSKEYDOWN: LogNumber("SYSKEYDOWN", wp); break;
        case WM_CHAR:
            LogNumber("CHAR", wp & 0xFF);
            if (wp >= 32) g_typed.push_back(static_cast<char>(wp));
            if (g_typed.size() > 200) g_typed.erase(0, g_typed.size() - 200);
            ::InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case WM_SYSCHAR: LogNumber("SYSCHAR", wp & 0xFF); break;
        case WM_TIMER:
            if (wp == kExitTimer) {
                ::KillTimer(hwnd, kExitTimer);
                End();
            }
            return 0;
        case WM_CLOSE:
            Log("CLOSE");
            if (!g_options.ignoreClose) End();
            return 0;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = ::BeginPaint(hwnd, &ps);
            RECT r;
            ::GetClientRect(hwnd, &r);
            ::InflateRect(&r, -8, -8);
            ::DrawTextA(dc, g_typed.c_str(), static_cast<int>(g_typed.size()), &r, DT_LEFT | DT_WORDBREAK | DT_NOPREFIX);
            ::EndPaint(hwnd, &ps);
            return 0;
        }
        default: break;
    }
    return ::DefWindowProcA(hwnd, msg, wp, lp);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    g_options = ParseOptions(__argc, __argv);
    if (g_options.showAfterMs > 0) ::Sleep(g_options.showAfterMs);

    WNDCLASSA wc{};
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = instance;
    wc.hCursor = ::LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = "TavrixTestRecorder";
    ::RegisterClassA(&wc);
    HWND hwnd = ::CreateWindowExA(0, wc.lpszClassName, g_options.title.c_str(), WS_OVERLAPPEDWINDOW, 80, 80, 420,
                                  200, nullptr, nullptr, instance, nullptr);
    if (hwnd == nullptr) return 1;
    ::ShowWindow(hwnd, SW_SHOWNORMAL);
    ::UpdateWindow(hwnd);
    ::SetForegroundWindow(hwnd);
    ::SetFocus(hwnd);
    if (g_options.exitAfterMs > 0) ::SetTimer(hwnd, kExitTimer, g_options.exitAfterMs, nullptr);
    Log("READY");

    MSG msg;
    int code = g_options.exitCode;
    for (;;) {
        const BOOL got = ::GetMessageA(&msg, nullptr, 0, 0);
        if (got == 0) {
            code = static_cast<int>(msg.wParam);
            break;
        }
        if (got == -1) break;
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
    }
    Log("EXIT " + std::to_string(code));
    return code;
}
