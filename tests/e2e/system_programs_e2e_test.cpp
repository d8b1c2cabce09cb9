// The real Marlek.exe starts the system's programs and loads the system's
// libraries from the system folder only. Saves let anyone create files in
// the program folder, and the runner service runs as the system's own
// account: a rundll32.exe or a mapi32.dll planted there must never run. (The
// test runs with Wine told to prefer a mapi32.dll of ours to its own, as a
// real system would take any file of that name the search finds.)
#include <gtest/gtest.h>

#include <string>

#include "e2e/e2e_support.h"
#include "resource.h"
#include "win/handles.h"

namespace tavrix::e2e {
namespace {

std::string SystemFolder() {
    char buf[MAX_PATH] = {};
    const UINT n = ::GetSystemDirectoryA(buf, MAX_PATH);
    return std::string(buf, n) + "\\";
}

TEST(MarlekSystemPrograms, APlantedAppletStarterAndMailLibraryInTheProgramFolderNeverRun) {
    ProgramFolder folder;
    folder.CopyProgram("Marlek.exe");
    ASSERT_TRUE(::CopyFileA((BinFolder() + "marker_probe.exe").c_str(), folder.Path("rundll32.exe").c_str(), FALSE))
        << ::GetLastError();
    ASSERT_TRUE(::CopyFileA((BinFolder() + "..\\probe_library.dll").c_str(), folder.Path("mapi32.dll").c_str(), FALSE))
        << ::GetLastError();
    {
        // The probe does leave its mark when it is started.
        StartedProcess probe(folder.Path("rundll32.exe"), "check", folder.dir());
        ASSERT_TRUE(probe.WaitForExit(15000));
        ASSERT_TRUE(folder.Exists("rundll32.exe.ran"));
        ASSERT_TRUE(::DeleteFileA(folder.Path("rundll32.exe.ran").c_str()));
    }

    // A RunCPLA task whose run is also mailed (the first notification flag).
    Fields fields{{0, "Clock settings"}, {15, "Task"}, {26, "RunCPLA"}, {27, "Date/Time Properties"}};
    folder.Write("events.edf", "!Tavrix 3!\r\n" + EventLines(LocalTimeIn(5), true, fields));
    WriteMarlekSettings(folder);
    folder.Write("marlek.ini", folder.Read("marlek.ini") +
                                   "[qv_Notify]\r\nNotifyMode=MAPI\r\nNotifyEmail=ops@example.test\r\nNotifyFlags=1000\r\n");
    StartedProcess marlek(folder.Path("Marlek.exe"), "", folder.dir());
    ASSERT_NE(WaitForWindow(marlek.id(), "Tavrix Professional", 30000), nullptr);

    ASSERT_TRUE(folder.WaitForText("marlek.log", "End Task:  Clock settings", 60)) << folder.Read("marlek.log");
    // The run's notice waits behind the run.
    EXPECT_TRUE(folder.WaitForText("marlek.log", "Sending notification email", 30))
        << "the mail library was asked for\n" << folder.Read("marlek.log");
    const std::string log = folder.Read("marlek.log");
    EXPECT_NE(log.find("Running " + SystemFolder() + "rundll32.exe shell32.dll,Control_RunDLL Timedate.cpl"),
              std::string::npos)
        << log;
    // A probe that was started writes its mark at once; give it time.
    ::Sleep(2000);
    EXPECT_FALSE(folder.Exists("rundll32.exe.ran")) << "the planted rundll32.exe ran: "
                                                    << (folder.Exists("rundll32.exe.ran") ? folder.Read("rundll32.exe.ran") : "");
    EXPECT_FALSE(folder.Exists("mapi32.dll.loaded")) << "the planted mapi32.dll was loaded";
    CloseMarlek(marlek);
}

// Help starts the system's own viewer by its full path: a winhlp32.exe in the
// program folder, which is the current folder too, never runs for Contents
// or Overview.
TEST(MarlekSystemPrograms, APlantedHelpViewerInTheProgramFolderNeverRuns) {
    ProgramFolder folder;
    folder.CopyProgram("Marlek.exe");
    ASSERT_TRUE(::CopyFileA((BinFolder() + "marker_probe.exe").c_str(), folder.Path("winhlp32.exe").c_str(), FALSE))
        << ::GetLastError();
    folder.Write("Marlek.hlp", "not much of a help file");
    folder.Write("events.edf", "!Tavrix 3!\r\n");
    WriteMarlekSettings(folder);
    StartedProcess marlek(folder.Path("Marlek.exe"), "", folder.dir());
    HWND window = WaitForWindow(marlek.id(), "Tavrix Professional", 30000);
    ASSERT_NE(window, nullptr);

    const auto viewer = [] { return ::FindWindowA("MS_WINHELP", nullptr); };
    // Ends the viewer (it stands in front of the file it cannot read); the
    // program then says it could not show the file, and that is answered.
    const auto endViewer = [&] {
        DWORD pid = 0;
        ::GetWindowThreadProcessId(viewer(), &pid);
        win::UniqueHandle process(::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid));
        if (!process) return;
        ::TerminateProcess(process.get(), 0);
        ::WaitForSingleObject(process.get(), 5000);
        if (HWND box = WaitForWindow(marlek.id(), "Tavrix Pro", 5000)) ::PostMessageA(box, WM_COMMAND, IDOK, 0);
    };
    for (int command : {IDM_HELP_CONTENTS, IDM_HELP_OVERVIEW}) {
        ::PostMessageA(window, WM_COMMAND, MAKEWPARAM(command, 0), 0);
        WaitUntil([&] { return viewer() || folder.Exists("winhlp32.exe.ran"); }, 20000);
        ::Sleep(1000);
        ASSERT_FALSE(folder.Exists("winhlp32.exe.ran"))
            << "the planted winhlp32.exe ran: " << (folder.Exists("winhlp32.exe.ran") ? folder.Read("winhlp32.exe.ran") : "");
        ASSERT_NE(viewer(), nullptr) << "the system's viewer did not come up for command " << command;
        endViewer();
        ASSERT_TRUE(WaitUntil([&] { return viewer() == nullptr; }, 5000));
    }
    CloseMarlek(marlek);
}

}  // namespace
}  // namespace tavrix::e2e
