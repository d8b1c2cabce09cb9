// The program's own files, by whatever name a path gives them: no notice
// line ever lands in one.
#include "core/own_files.h"

#include <gtest/gtest.h>

#include "core/test_support.h"

namespace tavrix {
namespace {

TEST(OwnFiles, EveryNameOfAnOwnFileIsOneAndOthersAreNot) {
    // NamesProgramFile matches a path to a listed file regardless of letter case or slash
    // direction. It also matches with trailing dots and spaces, or with a colon and a name after
    // it. Any ~tvx name ending .tmp counts in any folder, but one with another extension does not.
    const std::vector<std::string> own = {"C:\\Prog\\events.edf", "C:\\Prog\\marlek.ini", "C:\\Prog\\Marlek.pwd"};
    struct Case {
        const char* path;
        bool own;
    };
    const Case cases[] = {
        {"C:\\Prog\\events.edf", true},
        {"c:\\PROG\\Events.EDF", true},
        {"C:/Prog/events.edf", true},
        {"C:\\Prog\\events.edf. . ", true},
        {"C:\\Prog\\events.edf:notes", true},
        {"C:\\Prog\\marlek.ini", true},
        {"C:\\Prog\\~tvx1a2b-3.tmp", true},
        {"D:\\Elsewhere\\~TVX99.TMP", true},
        {"C:\\Prog\\events.edf.txt", false},
        {"C:\\Prog\\notices.txt", false},
        {"C:\\Other\\events.edf", false},
        {"C:\\Prog\\~tvx.txt", false},
    };
    for (const Case& c : cases) EXPECT_EQ(NamesProgramFile(c.path, own), c.own) << c.path;
}

TEST(OwnFiles, TheListHoldsTheDataSettingsPasswordLogAndHandOverFiles) {
    test::CoreFixture f;
    f.core.settings.DataFilePath = f.folder.dir();
    f.core.settings.DataFileName = "mine.edf";
    // ProgramFiles is built from the fixture's core, with the data file set by DataFilePath and
    // DataFileName. IsProgramFile then accepts each listed name in the fixture folder and refuses
    // an unrelated text file there.
    const std::vector<std::string> files = ProgramFiles(f.core);
    for (const char* name : {"mine.edf", "marlek.ini", "Marlek.pwd", "Marlek.pwh", "Marlek.pdf", "marlek.log",
                             "eventlog.old", "eventlog.ol9", "marlek.scan", "wexlo.scan"})
        EXPECT_TRUE(IsProgramFile(f.core, f.fs, f.folder.Path(name))) << name;
    EXPECT_FALSE(IsProgramFile(f.core, f.fs, f.folder.Path("notices.txt")));
}

}  // namespace
}  // namespace tavrix
