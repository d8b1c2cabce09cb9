/*
 * Tests command-line parsing: the data-file pick, the run and exit switches, the runner's install
 * lines, and the number helpers that read the switches. Parsed builds a core whose file system is
 * a ListedFiles set, with a program folder and an earlier data file already in the settings, so
 * each case can tell whether the parse replaced them. One table of cases runs through both the
 * main program mode and the runner mode, and the two must agree. Only the runner accepts an
 * install line, and only as the exact whole line.
 */
#include "core/command_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/test_support.h"

namespace tavrix {
namespace {

// Files exist only when a test says so, under any Windows path.
class ListedFiles : public test::FaultyFileSystem {
public:
    // A lookup matches only the exact string, so case and backslashes must be written as the parse
    // forms them.
    std::set<std::string> files;
    // Kept so a test can show that a parse made no lookup at all.
    std::vector<std::string> asked;  // every path looked up
    bool AnyFileMatches(const std::string& p) override {
        asked.push_back(p);
        return files.count(p) > 0;
    }
};

// Cases that expect these values show the parse left the earlier data file alone or found the name
// in the program folder.
constexpr const char* kAppDir = "C:\\Tavrix\\";
constexpr const char* kOldPath = "C:\\Old\\";
constexpr const char* kOldName = "old.dat";

struct Parsed {
    test::CoreFixture f;
    ListedFiles fs;
    // The fake file system is installed before any parse, so lookups never reach the disk.
    explicit Parsed(const ProgramMode& mode = MarlekMode()) : f(mode) {
        f.core.svc.fs = &fs;
        f.core.gAppDir = kAppDir;
        f.core.settings.DataFilePath = kOldPath;
        f.core.settings.DataFileName = kOldName;
    }
    Core& core() { return f.core; }
};

struct Case {
    const char* what;
    std::string line;
    std::set<std::string> existing;
    std::string cmdLineDataFile;
    std::string dataFilePath;
    std::string dataFileName;
    bool run;
    std::vector<std::string> runList;
    bool exit;
    int exitDelay;
};

// A folder name of 150 characters makes the full path longer than 150 characters.
const std::string kLongFolder = "C:\\" + std::string(150, 'd') + "\\";

// A run-list piece keeps any blank before the next switch ("3 "), and pieces that are not numbers
// are dropped. An exit delay that is not a number or does not fit an Integer becomes 0. A quoted
// path that does not exist falls back to its last word. A .DAT name wins over an earlier .EDF. A
// bare name is looked up in the program folder, and the settings change only when it is found
// there.
const Case kCases[] = {
    {"run and exit without a data file", "/R3 /X", {}, "", kOldPath, kOldName, true, {"3 "}, true, 0},
    {"run list skips pieces that are not numbers", "/R1,2,x,4", {}, "", kOldPath, kOldName, true, {"1", "2", "4"}, false, 0},
    {"run list ends at the first blank", "/R1,2 /X", {}, "", kOldPath, kOldName, true, {"1", "2 "}, true, 0},
    {"lower-case switch without a number", "/rabc", {}, "", kOldPath, kOldName, true, {}, false, 0},
    {"no switches", "", {}, "", kOldPath, kOldName, false, {}, false, 0},
    {"exit delay", "/R5 /X10", {}, "", kOldPath, kOldName, true, {"5 "}, true, 10},
    {"exit delay rounds half to even", "/x2.5", {}, "", kOldPath, kOldName, false, {}, true, 2},
    {"exit delay rounds half to even upwards", "/X3.5", {}, "", kOldPath, kOldName, false, {}, true, 4},
    {"exit delay with an exponent", "/X1e2", {}, "", kOldPath, kOldName, false, {}, true, 100},
    {"exit delay not a number", "/Xsoon", {}, "", kOldPath, kOldName, false, {}, true, 0},
    {"exit delay too large for an Integer", "/X40000", {}, "", kOldPath, kOldName, false, {}, true, 0},

    {"quoted existing file with a blank", "\"C:\\Data\\My Events.dat\" /R2", {"C:\\Data\\My Events.dat"},
     "C:\\Data\\My Events.dat", "C:\\Data\\", "My Events.dat", true, {"2"}, false, 0},
    {"quoted missing file with a blank: the last word is the name", "\"C:\\Data\\My Events.dat\"", {}, "Events.dat",
     kOldPath, kOldName, false, {}, false, 0},
    {"single quotes", "'C:\\x\\q.EDF' /X5", {}, "C:\\x\\q.EDF", "C:\\x\\", "q.EDF", false, {}, true, 5},
    {"a missing file with a folder is taken anyway", "C:\\Data\\events.edf", {}, "C:\\Data\\events.edf",
     "C:\\Data\\", "events.edf", false, {}, false, 0},
    {"extension in any case", "C:\\x\\Events.Dat /x30", {"C:\\x\\Events.Dat"}, "C:\\x\\Events.Dat", "C:\\x\\",
     "Events.Dat", false, {}, true, 30},
    {"a folder with a dot is not cut at it", "C:\\my.data\\x.edf", {"C:\\my.data\\x.edf"}, "C:\\my.data\\x.edf",
     "C:\\my.data\\", "x.edf", false, {}, false, 0},
    {"a missing file in a folder with a dot", "\"C:\\my.data\\x.edf\" /R1", {}, "C:\\my.data\\x.edf",
     "C:\\my.data\\", "x.edf", true, {"1"}, false, 0},
    {"an extension that does not end the name is none", "C:\\dir\\x.dat.bak /R1", {}, "", kOldPath, kOldName,
     true, {"1"}, false, 0},
    {"the first .DAT wins over an earlier .EDF", "C:\\a\\first.edf C:\\b\\second.DAT", {}, "C:\\b\\second.DAT",
     "C:\\b\\", "second.DAT", false, {}, false, 0},
    {"the first of two .DAT names", "C:\\a\\one.dat C:\\b\\two.dat", {}, "C:\\a\\one.dat", "C:\\a\\", "one.dat",
     false, {}, false, 0},
    {"a name only, found in the program folder", "events.dat /R", {"C:\\Tavrix\\events.dat"}, "events.dat",
     kAppDir, "events.dat", true, {}, false, 0},
    {"a name only, missing in the program folder", "events.dat", {}, "events.dat", kOldPath, kOldName, false, {},
     false, 0},
    {"a name only after other words, found in the program folder", "my events.dat", {"C:\\Tavrix\\events.dat"},
     "events.dat", kAppDir, "events.dat", false, {}, false, 0},
    {"a quoted file after a switch keeps no quote", "/R1 \"C:\\x\\late.dat\"", {}, "C:\\x\\late.dat", "C:\\x\\",
     "late.dat", true, {"1 "}, false, 0},
    {"a path far longer than 100 characters", kLongFolder + "events.dat /X1", {kLongFolder + "events.dat"},
     kLongFolder + "events.dat", kLongFolder, "events.dat", false, {}, true, 1},
};

// Each case gets a fresh core, so no state carries over; the main program never reports an install
// mode.
TEST(ParseCommandLine, Cases) {
    for (const auto& c : kCases) {
        Parsed p;
        p.fs.files = c.existing;
        ParseCommandLine(p.core(), c.line);
        const Core& core = p.core();
        EXPECT_EQ(core.dataFile.gCmdLineDataFile, c.cmdLineDataFile) << c.what;
        EXPECT_EQ(core.settings.DataFilePath, c.dataFilePath) << c.what;
        EXPECT_EQ(core.settings.DataFileName, c.dataFileName) << c.what;
        EXPECT_EQ(core.startup.gRunSwitch, c.run) << c.what;
        EXPECT_EQ(core.startup.gStartupRunList, c.runList) << c.what;
        EXPECT_EQ(core.startup.gExitSwitch, c.exit) << c.what;
        EXPECT_EQ(core.startup.gExitDelay, c.exitDelay) << c.what;
        EXPECT_FALSE(core.startup.gInstallModeGiven) << c.what;
    }
}

// Install lines count only when they match exactly. A change of case, extra text or a leading
// blank falls through to the usual parse, which is why "-install /R1" still gives a run list of
// {"1"}.
TEST(ParseCommandLine, RunnerInstallSwitches) {
    for (const char* line : {"-install", "-uninstall", "-uninstall_E"}) {
        Parsed p(WexloMode());
        ParseCommandLine(p.core(), line);
        EXPECT_TRUE(p.core().startup.gInstallModeGiven) << line;
        EXPECT_EQ(p.core().startup.gInstallMode, line);
    }
    // Only the exact whole line counts; anything else is parsed as usual.
    for (const char* line : {"-Install", "-uninstall_e", "-install /R1", " -install"}) {
        Parsed p(WexloMode());
        ParseCommandLine(p.core(), line);
        EXPECT_FALSE(p.core().startup.gInstallModeGiven) << line;
        EXPECT_EQ(p.core().startup.gInstallMode, "") << line;
    }
    Parsed withRun(WexloMode());
    ParseCommandLine(withRun.core(), "-install /R1");
    EXPECT_TRUE(withRun.core().startup.gRunSwitch);
    EXPECT_EQ(withRun.core().startup.gStartupRunList, std::vector<std::string>{"1"});
}

// Once the install line matches, parsing stops: the state set beforehand survives and no file is
// looked up.
TEST(ParseCommandLine, InstallSwitchParsesNothingElse) {
    // "-install" ends in no data file name, so check with a line that would set state if parsed.
    Parsed p(WexloMode());
    p.core().startup.gRunSwitch = true;
    p.core().startup.gExitDelay = 7;
    ParseCommandLine(p.core(), "-uninstall");
    EXPECT_TRUE(p.core().startup.gRunSwitch) << "left as it was";
    EXPECT_EQ(p.core().startup.gExitDelay, 7);
    EXPECT_TRUE(p.fs.asked.empty());
}

TEST(ParseCommandLine, TheMainProgramHasNoInstallSwitches) {
    Parsed p;
    ParseCommandLine(p.core(), "-install");
    EXPECT_FALSE(p.core().startup.gInstallModeGiven);
}

// Every case from the main table must give the runner the same data-file name, run list and exit
// delay.
TEST(ParseCommandLine, TheRunnerParsesTheRestAlike) {
    for (const auto& c : kCases) {
        Parsed marlek, wexlo(WexloMode());
        marlek.fs.files = wexlo.fs.files = c.existing;
        ParseCommandLine(marlek.core(), c.line);
        ParseCommandLine(wexlo.core(), c.line);
        EXPECT_EQ(wexlo.core().settings.DataFileName, marlek.core().settings.DataFileName) << c.what;
        EXPECT_EQ(wexlo.core().startup.gStartupRunList, marlek.core().startup.gStartupRunList) << c.what;
        EXPECT_EQ(wexlo.core().startup.gExitDelay, marlek.core().startup.gExitDelay) << c.what;
    }
}

// Leading and trailing blanks, a sign, one decimal point and an exponent with digits are accepted.
// Hex, commas, inner blanks, a doubled sign, and a lone sign, dot or exponent are refused.
TEST(ParseCommandLine, IsNumeric) {
    for (const char* yes : {"3", "3 ", " 3", "\t3", "-3", "+3", "1.5", ".5", "5.", "1e3", "1E+3", "2.5e-1", "007"})
        EXPECT_TRUE(IsNumeric(yes)) << '"' << yes << '"';
    for (const char* no : {"", " ", "abc", "1.2.3", "1e", "e3", "1 2", "--1", ".", "+", "0x10", "3x", "1,2", "x4"})
        EXPECT_FALSE(IsNumeric(no)) << '"' << no << '"';
}

// A half rounds to the even neighbour (2.5→2, 3.5→4, -2.5→-2) and other values to the nearest
// (2.6→3). The result must lie in -32768..32767, so 32767.5 rounds to 32768 and gives no value.
// Text that is not a number also gives none.
TEST(ParseCommandLine, NumericToInteger) {
    struct Round {
        const char* text;
        std::optional<int> value;
    };
    const Round cases[] = {
        {"2.5", 2},       {"3.5", 4},         {"-2.5", -2},          {"0.5", 0},        {"1.5", 2},
        {"2.6", 3},       {"-2.6", -3},       {"10 ", 10},           {"32767", 32767},  {"-32768", -32768},
        {"32767.5", {}},  {"32768", {}},      {"-32769", {}},        {"1e999", {}},     {"abc", {}},
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(NumericToInteger(c.text), c.value) << c.text;
}

}  // namespace
}  // namespace tavrix
