// A backup on the real file system under Wine: names the ANSI code page cannot
// spell, an accented one, and a file another program holds open without sharing.
#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/event_fields.h"
#include "core/program_fakes.h"
#include "engine/zip_backup.h"
#include "win/handles.h"
#include "win/real_core.h"
#include "win/wide_files.h"
#include "zip/zip_library.h"

namespace tavrix::test {
namespace {

using testing::HasSubstr;


const std::string kCafe = "caf\xC3\xA9.txt";                                // café.txt
const std::string kJapanese = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.txt";    // 日本語.txt
const std::string kFolder = "\xE3\x82\xB5\xE3\x83\x96";                      // サブ

TEST(ZipBackupWineTest, LockedFileIsSkippedAndEveryNameIsStoredAsUtf8) {
    // Left beside the test exe for the check by other tools that follows this
    // test; never one from an earlier run.
    const std::string kept = ExeFolder() + "zip_backup_names.zip";
    ::DeleteFileA(kept.c_str());
    RealCore r("Backup", "Daily");
    const std::string src = r.folder.dir() + "src";
    const std::string out = r.folder.dir() + "out";
    ASSERT_TRUE(::CreateDirectoryA(src.c_str(), nullptr));
    ASSERT_TRUE(::CreateDirectoryA(out.c_str(), nullptr));
    ASSERT_TRUE(::CreateDirectoryW(Wide(src + "\\" + kFolder).c_str(), nullptr));
    PutWide(src + "\\plain.txt", "plain");
    PutWide(src + "\\" + kCafe, "cafe");
    PutWide(src + "\\" + kJapanese, "japanese");
    PutWide(src + "\\" + kFolder + "\\inner.txt", "inner");
    PutWide(src + "\\locked.txt", "locked");
    // Another program's exclusive hold.
    win::UniqueFileHandle lock(::CreateFileA((src + "\\locked.txt").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(lock);

    r.Event()[fldProgramDir] = src;
    r.Event()[fldWorkDir] = out;
    r.Event()[fldWaveOn] = "T";
    r.Event()[fldOptions] = "02";
    RecordingStatus status;
    BackupParts parts{status, zip::RealZipFiles(), {}};
    DoBackup(r.core, parts);

    const std::string outcome = "Added 4 files to Daily.zip but skipped 1 file that could not be read";
    EXPECT_THAT(r.Log(), HasSubstr("Could not read locked.txt, left out of the backup\r\n"));
    EXPECT_THAT(r.Log(), HasSubstr(outcome + "\r\n"));
    EXPECT_EQ(r.core.gErrorMessage, "Error in Daily - " + outcome);

    const std::string archive = out + "\\Daily.zip";
    auto input = zip::RealZipFiles().OpenRead(archive);
    ASSERT_TRUE(input);
    const auto dir = zip::ReadZipDirectory(*input);
    ASSERT_TRUE(dir.has_value());
    std::set<std::string> names;
    for (const auto& e : dir->entries) {
        names.insert(e.name);
        const bool ascii = e.name == "plain.txt";
        EXPECT_EQ((e.flags & zip::kFlagUtf8) != 0, !ascii) << e.name;
    }
    EXPECT_EQ(names, (std::set<std::string>{"plain.txt", kCafe, kJapanese, kFolder + "/inner.txt"}));
    input.reset();

    EXPECT_TRUE(::CopyFileA(archive.c_str(), kept.c_str(), FALSE)) << ::GetLastError();
}

}  // namespace
}  // namespace tavrix::test
