#include "core/startup_files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "core/path_routines.h"
#include "core/settings.h"
#include "core/settings_file.h"
#include "core/test_support.h"

namespace tavrix {
namespace {

std::filesystem::path HostPath(const std::string& windowsPath) {
    std::string p = windowsPath;
    for (char& c : p)
        if (c == '\\') c = '/';
    return std::filesystem::path(p);
}

void Age(const std::string& path, std::chrono::seconds by) {
    const auto host = HostPath(path);
    std::filesystem::last_write_time(host, std::filesystem::last_write_time(host) - by);
}

// A killed save left its temporary beside the data file, in a folder of its
// own, and beside the settings in the program folder.
TEST(LeftoverTemporaries, OnlyOurOwnThatNoOneWritesAnyMoreAreRemoved) {
    test::CoreFixture f;
    test::TempFolder data;
    f.core.settings.DataFilePath = data.dir();
    f.core.settings.DataFileName = "events.edf";
    struct File {
        const test::TempFolder& folder;
        const char* name;
        bool old;
        bool removed;
    };
    const File files[] = {
        {data, "~tvx2000.tmp", true, true},
        {data, "~TVX1a2b0.TMP", true, true},
        {data, "~tvx3000.tmp", false, false},  // a save of the other program, under way
        {data, "~zip12_0.tmp", true, false},   // a backup's, not the data file's
        {data, "notes.tmp", true, false},
        {data, "events.edf", true, false},
        {f.folder, "~tvx4000.tmp", true, true},
    };
    for (const File& file : files) {
        file.folder.Write(file.name, std::string(2048, 'x'));
        if (file.old) Age(file.folder.Path(file.name), std::chrono::seconds(kLeftoverTemporaryAgeSeconds + 60));
    }

    RemoveLeftoverTemporaries(f.core);
    for (const File& file : files) EXPECT_EQ(!file.folder.Exists(file.name), file.removed) << file.name;
    const std::string log = f.folder.Read("marlek.log");
    EXPECT_NE(log.find("Removed 2 temporary files left in " + data.dir() + " by a save that did not finish."),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Removed 1 temporary file left in " + f.folder.dir() + " by a save that did not finish."),
              std::string::npos)
        << log;

    const std::string before = f.folder.Read("marlek.log");
    RemoveLeftoverTemporaries(f.core);
    EXPECT_EQ(f.folder.Read("marlek.log"), before) << "nothing left, nothing logged";
}

std::string DataFileOf(const std::string& name) {
    std::string file = "!Tavrix 3!\r\n" + name + "\r\n";
    for (int i = 1; i < 51; ++i) file += "\r\n";
    return file;
}

// The states a kill inside a save can leave the folder in, with the replace
// of the earlier build that moved the old file aside first: the newest whole
// copy comes back under the file's name before anything reads it, and is
// logged. The settings come back first: they name the data file.
TEST(LeftoverTemporaries, AMissingFileComesBackFromTheNewestWholeTemporary) {
    struct Case {
        const char* state;
        std::string oldCopy, newCopy;  // "" = not there
        std::string expected;
    };
    const std::string before = DataFileOf("Before"), after = DataFileOf("After");
    const Case cases[] = {
        {"old moved aside, new not in place", before, after, after},
        {"new one cut short by the kill", before, after.substr(0, after.size() / 2), before},
        {"only the new one", "", after, after},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        test::CoreFixture f;
        test::TempFolder data;
        f.folder.Write("marlek.ini", "");  // stands for the settings' own temporary below
        std::filesystem::remove(HostPath(f.folder.Path("marlek.ini")));
        f.folder.Write("~tvx2000.tmp", "[marlek]\r\nDataFilePath=" + data.dir() + "\r\nDataFileName=events.edf\r\n");
        Age(f.folder.Path("~tvx2000.tmp"), std::chrono::hours(1));
        if (!c.oldCopy.empty()) {
            data.Write("~tvx2000-old.tmp", c.oldCopy);
            Age(data.Path("~tvx2000-old.tmp"), std::chrono::hours(24));
        }
        data.Write("~tvx2000.tmp", c.newCopy);
        Age(data.Path("~tvx2000.tmp"), std::chrono::hours(1));

        RecoverSettingsFile(f.core);
        ReadSetup(f.core);
        ASSERT_EQ(f.core.settings.DataFilePath, data.dir());
        RemoveLeftoverTemporaries(f.core);
        ASSERT_TRUE(data.Exists("events.edf"));
        EXPECT_EQ(data.Read("events.edf"), c.expected);
        const std::string log = f.folder.Read("marlek.log");
        EXPECT_NE(log.find("The settings file " + f.folder.Path("marlek.ini") +
                           " was missing after a save that did not finish; it was put back from " +
                           f.folder.Path("~tvx2000.tmp") + "."),
                  std::string::npos)
            << log;
        EXPECT_NE(log.find("The data file " + data.Path("events.edf") + " was missing after a save that did not finish"),
                  std::string::npos)
            << log;
        EXPECT_FALSE(data.Exists("~tvx2000.tmp") || data.Exists("~tvx2000-old.tmp")) << "the file is back: the rest go";
    }
}

// Settings, data file and password options are all saved through temporaries
// of the same kind of name, and a data file's event may be named like a
// section: its first line tells what a temporary is a copy of.
TEST(LeftoverTemporaries, EachIsPutBackOnlyAsTheKindOfFileItCopies) {
    test::CoreFixture f;
    f.core.settings.DataFilePath = f.folder.dir();
    f.core.settings.DataFileName = "events.edf";
    const std::string events = DataFileOf("[Toolbar]") + DataFileOf("[marlek]").substr(12);
    f.folder.Write("~tvx2000.tmp", events);
    Age(f.folder.Path("~tvx2000.tmp"), std::chrono::hours(1));

    RecoverSettingsFile(f.core);
    EXPECT_FALSE(f.folder.Exists("marlek.ini")) << "a copy of the data file became the settings";
    RemoveLeftoverTemporaries(f.core);
    ASSERT_TRUE(f.folder.Exists("events.edf"));
    EXPECT_EQ(f.folder.Read("events.edf"), events);

    struct Case {
        const char* bytes;
        bool settings;
    };
    const Case cases[] = {
        {"[marlek]\r\nKeepLog=0\r\n", true},
        {"\xEF\xBB\xBF; kept by hand\r\n\r\n[Toolbar]\r\nShowTSMsg=True\r\n", true},
        {"[Other]\r\nx=1\r\n[qv_Notify]\r\n", true},
        {"!Tavrix 3!\r\n[Toolbar]\r\n", false},
        {"KeepLog=0\r\n[marlek]\r\n", false},
        {"[marlek]\r\nKeepLog=0", false},  // cut short
        {"[Other]\r\n", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsWholeSettingsFile(c.bytes), c.settings) << c.bytes;
}

// A leftover's age is the time its name holds: a rename keeps the times of
// the file it moves. And while its file is missing, a whole copy stays
// whatever its age, also when it cannot be put back.
TEST(LeftoverTemporaries, AgeByTheNameAndNeverTheLastCopy) {
    test::CoreFixture f;
    f.core.settings.DataFilePath = f.folder.dir();
    f.core.settings.DataFileName = "events.edf";
    const auto now = std::uint64_t(std::chrono::duration_cast<std::chrono::seconds>(
                                       std::chrono::system_clock::now().time_since_epoch())
                                       .count());
    const std::string recent = "~" + OwnTemporaryTag(now - 5, "1a0") + ".tmp";
    const std::string stale = "~" + OwnTemporaryTag(now - 3600, "1b0") + ".tmp";
    EXPECT_EQ(SaveTimeOfOwnTemporary(recent), now - 5);
    EXPECT_EQ(SaveTimeOfOwnTemporary("~tvx2000-old.tmp"), std::nullopt);
    f.folder.Write(recent, "x");
    Age(f.folder.Path(recent), std::chrono::hours(24));
    f.folder.Write(stale, "x");
    f.folder.Write("~tvx2000.tmp", DataFileOf("Only copy"));
    Age(f.folder.Path("~tvx2000.tmp"), std::chrono::hours(24));
    f.fs.fail = [](const std::string& op, const std::string&) {
        return op == "Rename" ? MakeError(kErrPermissionDenied) : ErrorInfo{};
    };

    RemoveLeftoverTemporaries(f.core);
    EXPECT_TRUE(f.folder.Exists(recent)) << "saved seconds ago, whatever its times say";
    EXPECT_FALSE(f.folder.Exists(stale));
    EXPECT_TRUE(f.folder.Exists("~tvx2000.tmp")) << "the only copy of the missing data file";
    EXPECT_FALSE(f.folder.Exists("events.edf"));
    EXPECT_NE(f.folder.Read("marlek.log").find("is missing and could not be put back from"), std::string::npos);
}

}  // namespace
}  // namespace tavrix
