// settings_writer.exe: rewrites one key of marlek.ini many times over, through
// the programs' own settings writers, while another copy rewrites another key.
//
//   settings_writer.exe <program folder> error|loadopt|tray <count> <start event>
//
//   error    WriteSetup mode 1: ErrorMessage becomes "A1", "A2", ...
//   loadopt  the runner's writer: LoadOpt becomes 1, 2, ...
//   tray     the tray program's writer: ShowTSMsg becomes "False", "True", ...
//
// It waits for the named event, so both copies start together. Before each
// write it reads the file and checks that its own key still holds the value it
// wrote last: an update of the other copy made from an older read would have
// put an older value back. The exit code is the number of such lost updates
// (or 100 and more when the tool could not run).
#include <windows.h>

#include <cstdlib>
#include <string>

#include "core/core_state.h"
#include "core/file_system.h"
#include "core/ini_file.h"
#include "core/settings.h"
#include "core/settings_file.h"
#include "win/handles.h"
#include "tray/tray_model.h"
#include "win/system_services_win32.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    if (__argc != 5) return 100;
    std::string folder = __argv[1];
    if (!folder.empty() && folder.back() != '\\') folder += '\\';
    const std::string what = __argv[2];
    const int count = std::atoi(__argv[3]);
    tavrix::win::UniqueHandle go(::OpenEventA(SYNCHRONIZE, FALSE, __argv[4]));
    if (!go || ::WaitForSingleObject(go.get(), 30000) != WAIT_OBJECT_0) return 101;

    tavrix::win::SystemClock clock;
    tavrix::win::SystemDateTimeFormat format;
    tavrix::Core core;
    core.svc.fs = &tavrix::RealFileSystem();
    core.svc.clock = &clock;
    core.svc.format = &format;
    core.gAppDir = folder;
    const bool error = what == "error";
    const bool tray = what == "tray";
    const std::string section = tray ? "Toolbar" : "marlek";
    const std::string key = error ? "ErrorMessage" : tray ? "ShowTSMsg" : "LoadOpt";
    auto written = [&](int i) {
        if (tray) return std::string(i % 2 ? "False" : "True");
        return error ? "A" + std::to_string(i) : std::to_string(i);
    };

    int lost = 0;
    for (int i = 1; i <= count; ++i) {
        if (i > 1) {
            // Read as the programs read the file: inside the lock.
            std::string bytes;
            const auto lock = core.svc.fs->LockForUpdate(folder + "marlek.ini");
            core.svc.fs->ReadAll(folder + "marlek.ini", bytes);
            if (tavrix::IniFile::Parse(bytes).Get(section, key) != written(i - 1)) ++lost;
        }
        tavrix::ErrorInfo result;
        if (tray) {
            tavrix::TraySettings settings;
            settings.ShowTSMsg = i % 2 == 0;
            if (!tavrix::WriteTraySettings(*core.svc.fs, folder, settings)) return 102;
        } else if (error) {
            core.gErrorMessage = written(i);
            result = tavrix::WriteSetup(core, 1);
        } else {
            core.settings.LoadOpt = i;
            result = tavrix::WriteRunnerSetup(core, {tavrix::RunnerSetupKey::LoadOpt});
        }
        if (result.failed()) return 102;
    }
    return lost;
}
