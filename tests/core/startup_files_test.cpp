#include "core/startup_files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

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

}  // namespace
}  // namespace tavrix
