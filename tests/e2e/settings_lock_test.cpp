// Two programs rewriting marlek.ini at the same moment: each update is a read,
// a change and an atomic replace, and the named lock around it keeps one
// program's update from being made over an older read and dropping the
// other's key.
#include <gtest/gtest.h>

#include <string>

#include "core/ini_file.h"
#include "e2e/e2e_support.h"

namespace tavrix::e2e {
namespace {

struct Writers {
    const char* first;
    const char* second;
};

class SettingsLock : public ::testing::TestWithParam<Writers> {};

// The main program's and the runner's writers, and the runner's with the tray
// program's.
TEST_P(SettingsLock, TwoWritersAtOnceLoseNoKey) {
    const Writers writers = GetParam();
    ProgramFolder folder;
    folder.Write("marlek.ini", "[marlek]\r\nCheckFreq=500\r\n[Toolbar]\r\nShowTSMsg=False\r\n");
    const std::string goName = "TavrixSettingsGo" + std::to_string(::GetCurrentProcessId());
    win::UniqueHandle go(::CreateEventA(nullptr, TRUE, FALSE, goName.c_str()));
    ASSERT_TRUE(go) << ::GetLastError();
    const int count = 200;
    const std::string tool = BinFolder() + "settings_writer.exe";
    // Without its last backslash, which would escape the closing quote.
    const std::string dir = folder.dir().substr(0, folder.dir().size() - 1);
    const std::string common = "\"" + dir + "\" ";
    StartedProcess main(tool, common + writers.first + " " + std::to_string(count) + " " + goName, folder.dir());
    StartedProcess runner(tool, common + writers.second + " " + std::to_string(count) + " " + goName, folder.dir());
    ASSERT_TRUE(main.started()) << main.startError();
    ASSERT_TRUE(runner.started()) << runner.startError();
    ::SetEvent(go.get());

    DWORD mainLost = 999, runnerLost = 999;
    ASSERT_TRUE(main.WaitForExit(60000, &mainLost));
    ASSERT_TRUE(runner.WaitForExit(60000, &runnerLost));
    EXPECT_EQ(mainLost, 0u) << "updates of the " << writers.first << " writer undone by the other writer";
    EXPECT_EQ(runnerLost, 0u) << "updates of the " << writers.second << " writer undone by the other writer";
    const IniFile ini = IniFile::Parse(folder.Read("marlek.ini"));
    for (const std::string which : {writers.first, writers.second}) {
        if (which == "error") { EXPECT_EQ(ini.Get("marlek", "ErrorMessage"), "A" + std::to_string(count)); }
        if (which == "loadopt") { EXPECT_EQ(ini.Get("marlek", "LoadOpt"), std::to_string(count)); }
        if (which == "tray") { EXPECT_EQ(ini.Get("Toolbar", "ShowTSMsg"), "True"); }
    }
    EXPECT_EQ(ini.Get("marlek", "CheckFreq"), "500");
    if (std::string(writers.first) != "tray" && std::string(writers.second) != "tray") {
        EXPECT_EQ(ini.Get("Toolbar", "ShowTSMsg"), "False");
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, SettingsLock,
                         ::testing::Values(Writers{"error", "loadopt"}, Writers{"tray", "loadopt"}));

}  // namespace
}  // namespace tavrix::e2e
