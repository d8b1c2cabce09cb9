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

TEST(SettingsLock, TwoWritersAtOnceLoseNoKey) {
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
    StartedProcess main(tool, common + "error " + std::to_string(count) + " " + goName, folder.dir());
    StartedProcess runner(tool, common + "loadopt " + std::to_string(count) + " " + goName, folder.dir());
    ASSERT_TRUE(main.started()) << main.startError();
    ASSERT_TRUE(runner.started()) << runner.startError();
    ::SetEvent(go.get());

    DWORD mainLost = 999, runnerLost = 999;
    ASSERT_TRUE(main.WaitForExit(60000, &mainLost));
    ASSERT_TRUE(runner.WaitForExit(60000, &runnerLost));
    EXPECT_EQ(mainLost, 0u) << "updates of ErrorMessage undone by the other writer";
    EXPECT_EQ(runnerLost, 0u) << "updates of LoadOpt undone by the other writer";
    const IniFile ini = IniFile::Parse(folder.Read("marlek.ini"));
    EXPECT_EQ(ini.Get("marlek", "ErrorMessage"), "A" + std::to_string(count));
    EXPECT_EQ(ini.Get("marlek", "LoadOpt"), std::to_string(count));
    EXPECT_EQ(ini.Get("marlek", "CheckFreq"), "500");
    EXPECT_EQ(ini.Get("Toolbar", "ShowTSMsg"), "False");
}

}  // namespace
}  // namespace tavrix::e2e
