// A hand-over in the middle of a long wait: the program being taken over asks
// nobody anything and breaks its wait off, so the other one schedules within
// a few seconds instead of after the wait or a user's answer.
#include <windows.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <string>

#include "e2e/e2e_support.h"
#include "win/dde_win32.h"
#include "win/service_control_win32.h"

namespace tavrix::e2e {
namespace {

HWND RunnerWindow() { return ::FindWindowA("TavrixWexlo", "Brastel Service"); }

// Ends a runner started by the programs (the main program's exit starts one).
void EndAnyRunner() {
    if (!WaitUntil([] { return RunnerWindow() != nullptr; }, 20000)) return;
    WaitUntil([] {
        win::DdeClient commands("Wexlo", "fTopic");
        return commands.connected() && commands.Execute("KillSelf");
    }, 20000);
    WaitUntil([] { return RunnerWindow() == nullptr; }, 20000);
}

// Whatever the events started from this folder is ended with the test.
void EndProgramsOf(const ProgramFolder& folder, const char* exeName) {
    win::UniqueHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    PROCESSENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Process32First(snapshot.get(), &entry); more; more = ::Process32Next(snapshot.get(), &entry)) {
        if (::lstrcmpiA(entry.szExeFile, exeName) != 0) continue;
        win::UniqueHandle p(::OpenProcess(PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE,
                                          entry.th32ProcessID));
        char path[MAX_PATH] = {};
        DWORD size = sizeof path;
        if (p && ::QueryFullProcessImageNameA(p.get(), 0, path, &size) &&
            ::lstrcmpiA(path, folder.Path(exeName).c_str()) == 0)
            ::TerminateProcess(p.get(), 99);
    }
}

// The main program runs a multi-event in its 10-second delay step when the
// runner starts. Confirm asks before every exit, and a running event asks
// whatever Confirm says, but the runner's close is no user's: the main
// program asks nothing, ends its run at the wait, saves and leaves.
TEST(StopWaits, TheMainProgramInALongRunLeavesForAStartingRunnerWithoutAsking) {
    win::RemoveService("Wexlo");
    ProgramFolder folder;
    for (const char* exe : {"Marlek.exe", "Wexlo.exe"}) folder.CopyProgram(exe);
    const std::string sep(1, '\xA4');
    Fields multi{{0, "Ten Seconds"}, {15, "Multi"}, {4, "<ML>D10S" + sep}};
    folder.Write("events.edf", "!Tavrix 3!\r\n" + EventLines(LocalTimeIn(5), true, multi));
    WriteMarlekSettings(folder, "Confirm=15\r\n");

    StartedProcess marlek(folder.Path("Marlek.exe"), "", folder.dir());
    ASSERT_TRUE(marlek.started()) << marlek.startError();
    ASSERT_NE(folder.WaitForText("marlek.log", "Waiting 10 seconds", 30), 0u) << folder.Read("marlek.log");

    const ULONGLONG runnerStart = ::GetTickCount64();
    StartedProcess wexlo(folder.Path("Wexlo.exe"), "", folder.dir());
    ASSERT_TRUE(wexlo.started()) << wexlo.startError();
    bool asked = false;
    const bool left = WaitUntil([&] {
        asked = asked || VisibleMessageBox(marlek.id()) != nullptr;
        return marlek.WaitForExit(0);
    }, 20000);
    const ULONGLONG took = ::GetTickCount64() - runnerStart;
    EXPECT_FALSE(asked) << "the main program asked a question nobody was there to answer";
    ASSERT_TRUE(left) << "the main program did not leave\n" << folder.Read("marlek.log");
    // The delay alone had some 10 s to go.
    EXPECT_LT(took, 7000u) << folder.Read("marlek.log");
    ASSERT_NE(folder.WaitForText("marlek.log", "Brastel Startup", 20), 0u) << folder.Read("marlek.log");
    const std::string log = folder.Read("marlek.log");
    EXPECT_LT(log.find("Tavrix Shutdown"), log.find("Brastel Startup")) << log;
    EndAnyRunner();
}

// The runner waits for the window of a program it started, to type into it
// (wait seconds 300: some 30 s of the runner's 10 ms polls); the program shows
// none for a minute. The main program starting meanwhile finds the runner
// gone within a second or two.
TEST(StopWaits, TheRunnerInAWindowWaitEndsSoonAfterTheMainProgramStarts) {
    win::RemoveService("Wexlo");
    ProgramFolder folder;
    for (const char* exe : {"Marlek.exe", "Wexlo.exe", "recorder.exe"}) folder.CopyProgram(exe);
    Fields slow{{0, "Slow Window"},
                {1, folder.dir()},
                {2, "recorder.exe"},
                {3, "/title \"Slow Window\" /showafter 60000"},
                {4, "ab"},
                {13, "300"}};
    folder.Write("events.edf", "!Tavrix 3!\r\n" + EventLines(LocalTimeIn(6), true, slow));
    WriteMarlekSettings(folder);

    StartedProcess wexlo(folder.Path("Wexlo.exe"), "", folder.dir());
    ASSERT_TRUE(wexlo.started()) << wexlo.startError();
    ASSERT_NE(folder.WaitForText("marlek.log", "(Slow Window)", 30), 0u) << folder.Read("marlek.log");
    ::Sleep(500);  // into the wait

    const ULONGLONG marlekStart = ::GetTickCount64();
    StartedProcess marlek(folder.Path("Marlek.exe"), "", folder.dir());
    ASSERT_TRUE(marlek.started()) << marlek.startError();
    const bool gone = wexlo.WaitForExit(20000);
    const ULONGLONG took = ::GetTickCount64() - marlekStart;
    EndProgramsOf(folder, "recorder.exe");
    ASSERT_TRUE(gone) << "the runner did not end\n" << folder.Read("marlek.log");
    // The main program's own start takes about a second of it under Wine.
    EXPECT_LT(took, 5000u) << folder.Read("marlek.log");
    const std::string log = folder.Read("marlek.log");
    EXPECT_EQ(log.find("Last chance"), std::string::npos) << "the runner was terminated\n" << log;
    EXPECT_NE(log.find("Brastel Shutdown"), std::string::npos) << log;

    ASSERT_NE(WaitForWindow(marlek.id(), "Tavrix Professional", 30000), nullptr);
    CloseMarlek(marlek);
    EndAnyRunner();
}

}  // namespace
}  // namespace tavrix::e2e
