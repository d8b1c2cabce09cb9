// Nimbo: the tray program's entry. It shows the runner's status in the
// notification area and ends with the runner's window.
#include <windows.h>

#include <memory>
#include <string>

#include "core/path_routines.h"
#include "core/settings.h"
#include "core/settings_file.h"
#include "core/startup_files.h"
#include "core/startup_rules.h"
#include "mainwin/main_window_rules.h"
#include "tray/tray_model.h"
#include "tray/tray_window_win32.h"
#include "win/startup_win32.h"

namespace tavrix {
namespace {

void ShowTrayMessage(const std::string& text) {
    ::MessageBoxA(nullptr, text.c_str(), std::string(kTrayTitle).c_str(), MB_OK);
}

int RunNimbo(HINSTANCE instance) {
    const std::string exePath = win::ProgramPath();
    TrayOptions options;
    options.instance = instance;
    options.appDir = JoinPath(PathPart(exePath), "");
    // The main program and the runner would put the settings back too; a
    // file this program created first would stand in their way.
    PutBackMissingFile(RealFileSystem(), options.appDir + "marlek.ini", &IsWholeSettingsFile);
    TraySettings settings = ReadTraySettings(RealFileSystem(), options.appDir);
    const bool remote = ::GetSystemMetrics(SM_REMOTESESSION) != 0;

    // The mutex lives until the process ends, marking this copy as running.
    win::SingleInstance instanceMark("Nimbo", exePath);
    const TrayStartDecision start = DecideTrayStart(remote, settings, instanceMark.previousInstanceRuns());
    if (start.what == TrayStart::EndWithMessage) ShowTrayMessage(start.message);
    if (start.what != TrayStart::Go) return 0;

    // The main program is asked to close; its answer is not awaited.
    if (HWND main = ::FindWindowA(nullptr, std::string(kMainWindowTitle).c_str())) {
        ::PostMessageA(main, WM_CANCELMODE, 0, 0);
        ::PostMessageA(main, WM_CLOSE, 0, 0);
    }

    OSVERSIONINFOA info{};
    info.dwOSVersionInfoSize = sizeof info;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    if (::GetVersionExA(&info)) {
#pragma GCC diagnostic pop
        options.isNT = ClassifyWindowsVersion(info.dwPlatformId, info.dwMajorVersion, info.dwMinorVersion,
                                              info.dwBuildNumber)
                           .isNT;
        options.trayCapable = TrayCapable(options.isNT, info.dwMajorVersion, info.dwMinorVersion);
    }

    std::unique_ptr<TrayWindow> tray = TrayWindow::Create(options);
    while (tray && !tray->exiting()) {
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        MSG msg{};
        while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) break;
            ::TranslateMessage(&msg);
            ::DispatchMessageA(&msg);
        }
        if (msg.message == WM_QUIT) break;
        tray->CheckRunner();
    }
    tray.reset();
    WriteTraySettings(RealFileSystem(), options.appDir, settings);
    return 0;
}

}  // namespace
}  // namespace tavrix

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    tavrix::win::UseSafeLibrarySearch();
    const int code = tavrix::RunNimbo(instance);
    ::ExitProcess(UINT(code));
}
