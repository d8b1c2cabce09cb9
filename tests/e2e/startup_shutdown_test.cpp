// The real Marlek.exe in a program folder of its own: it loads the data file
// named in its settings, and a close of its window saves the (normalised) data
// file and the settings and logs the start-up and shut-down lines.
#include <gtest/gtest.h>

#include <algorithm>

#include "e2e/e2e_support.h"
#include "editors/key_ref_win32.h"
#include "resource.h"

namespace tavrix::e2e {
namespace {

constexpr char kHeader[] = "!Tavrix 3!\r\n";

// One event in the current format, with values the normaliser rewrites, so a
// saved file is told from the one written here.
std::string OneEventFile() {
    std::string file = kHeader;
    for (int field = 0; field < 51; ++field) {
        std::string value;
        if (field == 0) value = "Nightly report";
        if (field == 5) value = "1000001*-0001001";
        if (field == 9) value = "Off";  // the main program stores "off"
        if (field == 15) value = "Event";
        if (field == 24) value = "By Day";  // older name of "Weekly"
        file += value + "\r\n";
    }
    return file;
}

std::string LineOf(const std::string& fileText, int lineIndex) {
    std::size_t start = 0;
    for (int i = 0; i < lineIndex; ++i) start = fileText.find("\r\n", start) + 2;
    return fileText.substr(start, fileText.find("\r\n", start) - start);
}

// Marlek, one data file and settings that name it.
void LayOutProgramFolder(const ProgramFolder& folder) {
    folder.CopyProgram("Marlek.exe");
    folder.Write("events.edf", OneEventFile());
    WriteMarlekSettings(folder);
}

TEST(MarlekStartupShutdown, CloseSavesDataFileAndSettingsAndLogs) {
    ProgramFolder folder;
    LayOutProgramFolder(folder);

    StartedProcess marlek(folder.Path("Marlek.exe"), "", folder.dir());
    ASSERT_TRUE(marlek.started()) << "CreateProcess error " << ::GetLastError();
    HWND window = WaitForWindow(marlek.id(), "Tavrix Professional", 30000);
    ASSERT_NE(window, nullptr) << "no main window";

    // A change to save (an event added): without one the file stays as the
    // other program wrote it.
    ::PostMessageA(window, WM_COMMAND, MAKEWPARAM(IDM_EVENT_ADD, 0), 0);
    ASSERT_TRUE(::PostMessageA(window, WM_CLOSE, 0, 0)) << "error " << ::GetLastError();
    DWORD code = 1;
    ASSERT_TRUE(marlek.WaitForExit(30000, &code)) << "Marlek did not end after WM_CLOSE";
    EXPECT_EQ(code, 0u);

    const std::string saved = folder.Read("events.edf");
    EXPECT_EQ(LineOf(saved, 0), "!Tavrix 3!");
    EXPECT_EQ(LineOf(saved, 1 + 0), "Nightly report");
    EXPECT_EQ(LineOf(saved, 1 + 9), "off");
    EXPECT_EQ(LineOf(saved, 1 + 24), "Weekly");
    EXPECT_EQ(LineOf(saved, 1 + 51), "New Event");
    EXPECT_EQ(std::count(saved.begin(), saved.end(), '\n'), 1 + 2 * 51) << "header and 51 fields each";

    const std::string ini = folder.Read("marlek.ini");
    EXPECT_NE(ini.find("DataFileName=events.edf"), std::string::npos) << ini;
    EXPECT_NE(ini.find("CheckFreq=250"), std::string::npos) << ini;
    EXPECT_NE(ini.find("[qv_Notify]"), std::string::npos) << ini;

    const std::string log = folder.Read("marlek.log");
    const auto startup = log.find(" - Tavrix Startup\r\n");
    const auto shutdown = log.find(" - Tavrix Shutdown\r\n");
    ASSERT_NE(startup, std::string::npos) << log;
    ASSERT_NE(shutdown, std::string::npos) << log;
    EXPECT_LT(startup, shutdown);
}

TEST(MarlekStartupShutdown, SecondCopyFromTheSameFolderEndsAtOnce) {
    ProgramFolder folder;
    LayOutProgramFolder(folder);

    StartedProcess first(folder.Path("Marlek.exe"), "", folder.dir());
    HWND window = WaitForWindow(first.id(), "Tavrix Professional", 30000);
    ASSERT_NE(window, nullptr);

    StartedProcess second(folder.Path("Marlek.exe"), "", folder.dir());
    ASSERT_TRUE(second.started()) << "CreateProcess error " << second.startError();
    EXPECT_TRUE(second.WaitForExit(30000)) << "a second copy kept running";

    ::PostMessageA(window, WM_CLOSE, 0, 0);
    EXPECT_TRUE(first.WaitForExit(30000));
    const std::string log = folder.Read("marlek.log");
    std::size_t startups = 0;
    for (auto p = log.find("Tavrix Startup"); p != std::string::npos; p = log.find("Tavrix Startup", p + 1)) ++startups;
    EXPECT_EQ(startups, 1u) << log;
}

}  // namespace
}  // namespace tavrix::e2e

namespace tavrix::e2e {
namespace {

std::string ChildText(HWND dialog, int id) {
    char text[2048] = {};
    ::SendMessageA(::GetDlgItem(dialog, id), WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
    return text;
}

TEST(MarlekStartupShutdown, TheTipOfTheDayOpensAtStartAndItsChoicesAreSaved) {
    ProgramFolder folder;
    folder.CopyProgram("Marlek.exe");
    folder.Write("events.edf", OneEventFile());
    WriteMarlekSettings(folder, "useTips=True\r\nTipNum=10\r\n");

    StartedProcess marlek(folder.Path("Marlek.exe"), "", folder.dir());
    ASSERT_TRUE(marlek.started()) << "CreateProcess error " << ::GetLastError();
    HWND tip = WaitForWindow(marlek.id(), "Tavrix Pro Tip of the day", 30000);
    ASSERT_NE(tip, nullptr) << "no tip of the day at start";
    EXPECT_EQ(ChildText(tip, kKeyRefTextId).rfind("Did you know Tavrix Pro has extensive", 0), 0u)
        << "after tip 10 comes tip 1: " << ChildText(tip, kKeyRefTextId);
    ::SendMessageA(::GetDlgItem(tip, kKeyRefShowTipsId), BM_CLICK, 0, 0);
    ::SendMessageA(::GetDlgItem(tip, kKeyRefOkId), BM_CLICK, 0, 0);
    CloseMarlek(marlek);

    const std::string ini = folder.Read("marlek.ini");
    EXPECT_NE(ini.find("useTips=False"), std::string::npos) << ini;
    EXPECT_NE(ini.find("TipNum=1\r\n"), std::string::npos) << ini;
}

}  // namespace
}  // namespace tavrix::e2e
