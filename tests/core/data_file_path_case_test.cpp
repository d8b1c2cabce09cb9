// The data file's path as Windows names files: the same file whatever the
// letter case it is named with, so another program's rewrite is seen even
// when this program loaded it under another spelling.
#include <gtest/gtest.h>

#include <string>

#include "core/data_file.h"
#include "core/data_file_io.h"
#include "core/data_file_reload.h"
#include "core/event_table.h"
#include "core/test_support.h"

namespace tavrix {
namespace {

TEST(DataFilePathCase, ARewriteIsSeenWhateverTheCaseThePathWasLoadedUnder) {
    struct Case {
        const char* what;
        bool rewritten;
        std::string loadedAs;  // the name the program's stamp was taken under
    };
    const Case cases[] = {
        {"the same spelling, rewritten", true, "events.edf"},
        {"capitals, rewritten", true, "EVENTS.EDF"},
        {"mixed, rewritten", true, "Events.Edf"},
        {"capitals, untouched", false, "EVENTS.EDF"},
        {"another file's stamp", false, "other.edf"},
    };
    for (const Case& c : cases) {
        test::CoreFixture f;
        f.core.settings.DataFilePath = f.folder.dir();
        f.core.settings.DataFileName = "events.edf";
        f.core.EventTable.Replace({NewEventRecord()});
        ASSERT_TRUE(SaveDataFile(f.core).saved()) << c.what;
        const std::string path = f.folder.Path("events.edf");
        f.core.dataFile.gDataFileStampPath = f.folder.Path(c.loadedAs);
        if (c.rewritten) f.folder.Write("events.edf", f.folder.Read("events.edf") + "\r\n");
        EXPECT_EQ(ChangedByAnotherProgram(f.core, path), c.rewritten) << c.what;
    }
}

}  // namespace
}  // namespace tavrix
