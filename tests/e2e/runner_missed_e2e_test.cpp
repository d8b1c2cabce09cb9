// The real Wexlo.exe, started after an event's slot of today has passed (as a
// service after a reboot): its first tick's missed-event check reports it.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "e2e/e2e_support.h"
#include "win/dde_win32.h"

namespace tavrix::e2e {
namespace {

TEST(WexloMissedEvents, TheFirstTickReportsASlotThatPassedWhileItWasNotRunning) {
    ProgramFolder folder;
    folder.CopyProgram("Wexlo.exe");
    const SYSTEMTIME at = LocalTimeIn(-600);
    folder.Write("events.edf", "!Tavrix 3!\r\n" + EventLines(at, true, {{0, "Nightly Copy"}, {32, "01-06-2020"},
                                                                          {33, "3:00:00 AM"}}));
    WriteMarlekSettings(folder, "CheckMissed=-1\r\nRerunOpt=0\r\n");

    StartedProcess wexlo(folder.Path("Wexlo.exe"), "", folder.dir());
    ASSERT_TRUE(wexlo.started()) << wexlo.startError();
    EXPECT_NE(folder.WaitForText("marlek.log", "[ZR] Missed event - Event Nightly Copy wasn't run", 30), 0u)
        << folder.Read("marlek.log");

    std::unique_ptr<win::DdeClient> client;
    for (int i = 0; i < 100 && !(client && client->connected()); ++i) {
        client = std::make_unique<win::DdeClient>("Wexlo", "fTopic");
        if (!client->connected()) ::Sleep(100);
    }
    ASSERT_TRUE(client && client->connected());
    EXPECT_TRUE(client->Execute("KillSelf"));
    EXPECT_TRUE(wexlo.WaitForExit(20000));
    // The check stamped the event, and the runner saved it at shut-down.
    EXPECT_EQ(folder.Read("events.edf").find("01-06-2020"), std::string::npos) << folder.Read("events.edf");
}

}  // namespace
}  // namespace tavrix::e2e
