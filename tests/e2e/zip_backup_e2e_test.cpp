// The real Marlek.exe runs a due backup of a folder holding a file another
// program keeps open without sharing, an accented and a Japanese name: the
// locked file is named in the log and left out, the rest is in the archive
// under its own name, and the backup is reported as an error.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "e2e/e2e_support.h"
#include "win/wide_files.h"
#include "zip/zip_library.h"

namespace tavrix::e2e {
namespace {

using test::PutWide;

TEST(MarlekBackup, LockedFileIsLeftOutAndEveryNameKept) {
    const std::string cafe = "caf\xC3\xA9.txt";                              // café.txt
    const std::string japanese = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.txt";  // 日本語.txt
    // Left beside the test for the check by other tools that follows it.
    const std::string kept = BinFolder() + "zip_backup_e2e.zip";
    ::DeleteFileA(kept.c_str());

    ProgramFolder folder;
    folder.CopyProgram("Marlek.exe");
    const std::string src = folder.Path("src");
    const std::string out = folder.Path("out");
    ASSERT_TRUE(::CreateDirectoryA(src.c_str(), nullptr));
    ASSERT_TRUE(::CreateDirectoryA(out.c_str(), nullptr));
    PutWide(src + "\\plain.txt", "plain");
    PutWide(src + "\\" + cafe, "cafe");
    PutWide(src + "\\" + japanese, "japanese");
    PutWide(src + "\\locked.txt", "locked");
    win::UniqueFileHandle lock(::CreateFileA((src + "\\locked.txt").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(lock);
    folder.Write("events.edf", "!Tavrix 3!\r\n" + EventLines(LocalTimeIn(6), true,
                                                             {{0, "Nightly"}, {1, src}, {15, "Backup"}, {17, "T"},
                                                              {23, out}, {41, "02"}}));
    WriteMarlekSettings(folder);

    StartedProcess marlek(folder.Path("Marlek.exe"), "", folder.dir());
    ASSERT_NE(WaitForWindow(marlek.id(), "Tavrix Professional", 30000), nullptr);
    // The run's closing empty line; a close before it would ask whether to end the run.
    ASSERT_TRUE(folder.WaitForText("marlek.log", "Finished Nightly\r\n\r\n", 60)) << folder.Read("marlek.log");
    ::Sleep(1000);
    CloseMarlek(marlek);

    const std::string log = folder.Read("marlek.log");
    EXPECT_NE(log.find("Could not read locked.txt, left out of the backup"), std::string::npos) << log;
    EXPECT_NE(log.find("Added 3 files to Nightly.zip but skipped 1 file that could not be read"), std::string::npos)
        << log;

    const std::string archive = out + "\\Nightly.zip";
    auto input = zip::RealZipFiles().OpenRead(archive);
    ASSERT_TRUE(input);
    const auto dir = zip::ReadZipDirectory(*input);
    ASSERT_TRUE(dir.has_value());
    std::set<std::string> names;
    for (const auto& e : dir->entries) names.insert(e.name);
    EXPECT_EQ(names, (std::set<std::string>{"plain.txt", cafe, japanese}));
    input.reset();
    EXPECT_TRUE(::CopyFileA(archive.c_str(), kept.c_str(), FALSE)) << ::GetLastError();
}

}  // namespace
}  // namespace tavrix::e2e
