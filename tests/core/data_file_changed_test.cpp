/*
 * Tests DataFileChanged, which tells this program's own saves and loads apart from another
 * program's rewrite of the data file. Each case saves or loads through the core so that a stamp of
 * the file is taken, then alters the file on disk. A change of size alone counts, and so does a
 * change of modification time alone. A missing file does not count, and neither does a refused
 * conversion until the file's bytes differ.
 */
#include "core/data_file_changed.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/data_file.h"
#include "core/data_file_io.h"
#include "core/event_table.h"
#include "core/test_support.h"

namespace tavrix {
namespace {

class DataFileChangedTest : public ::testing::Test {
protected:
    test::CoreFixture f;

    void SetUp() override {
        f.core.settings.DataFilePath = f.folder.dir();
        f.core.settings.DataFileName = "events.edf";
        f.core.EventTable.Replace({NewEventRecord()});
    }
    std::filesystem::path HostPath() const {
        std::string dir = f.folder.dir();
        // The last character of the folder's dir, its trailing separator, is dropped before the
        // file name is joined on.
        dir.pop_back();
        return std::filesystem::path(dir) / "events.edf";
    }
};

TEST_F(DataFileChangedTest, OwnSaveAndLoadAreNoChange) {
    ASSERT_TRUE(SaveDataFile(f.core).saved());
    EXPECT_FALSE(DataFileChanged(f.core));
    LoadDataFile(f.core);
    EXPECT_FALSE(DataFileChanged(f.core));
}

TEST_F(DataFileChangedTest, ARewriteInTheSameMinuteIsAChange) {
    ASSERT_TRUE(SaveDataFile(f.core).saved());
    // Two more bytes change the size, so the rewrite is seen even if the modification time has not
    // moved.
    f.folder.Write("events.edf", f.folder.Read("events.edf") + "\r\n");
    EXPECT_TRUE(DataFileChanged(f.core));
}

TEST_F(DataFileChangedTest, TheSameSizeWithAnotherModificationTimeIsAChange) {
    ASSERT_TRUE(SaveDataFile(f.core).saved());
    const auto path = HostPath();
    // The bytes are the same and only the time is two seconds later, so a change of time alone
    // must count.
    std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::seconds(2));
    EXPECT_TRUE(DataFileChanged(f.core));
}

TEST_F(DataFileChangedTest, AMissingFileIsNoChangeAndAFileThatAppearsOverTheBlankTableIs) {
    EXPECT_FALSE(DataFileChanged(f.core));
    // With no stamp known, a file that appears where none was counts as a change.
    f.core.dataFile.gDataFileStampKnown = false;
    f.folder.Write("events.edf", "!Tavrix 3!\r\n");
    EXPECT_TRUE(DataFileChanged(f.core));
}

// The user said No to converting the program folder's own older Event.edf: the
// blank table stands in for it, and the same file is no reason to ask again.
TEST_F(DataFileChangedTest, ARefusedConversionIsNotAskedAgainUntilTheFileReallyChanges) {
    f.core.settings.DataFilePath = f.core.gAppDir;
    f.core.settings.DataFileName = "Event.edf";
    f.folder.Write("Event.edf", "first older line\r\nsecond\r\n");
    f.prompt.answers = {PromptAnswer::No};
    LoadDataFile(f.core);
    ASSERT_EQ(f.prompt.asked.size(), 1u);
    ASSERT_TRUE(f.core.dataFile.gBlankFallbackTable);
    EXPECT_FALSE(DataFileChanged(f.core));
    // Rewriting the file with other bytes ends the silence after the refused conversion.
    f.folder.Write("Event.edf", "first older line\r\nsecond, edited\r\n");
    EXPECT_TRUE(DataFileChanged(f.core));
}

}  // namespace
}  // namespace tavrix
