#include "zip/zip_library.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <vector>

#include "core/test_support.h"
#include "engine/zip_backup.h"
#include "zip_test_support.h"

namespace tavrix::test {
namespace {

using zip::ReplaceMode;
using zip::ZipArchiver;

#define SKIP_WITHOUT_PYTHON() \
    if (!PythonZipAvailable()) GTEST_SKIP() << "python3 with zipfile is not available"

// A source tree "src\" and a destination "out\" in a temporary folder.
struct ZipTree {
    TempFolder folder;
    std::vector<std::string> messages;

    ZipTree() { std::filesystem::create_directories(HostPath(folder, "out")); }
    std::string Src() const { return folder.dir() + "src"; }
    std::string Archive() const { return folder.dir() + "out\\backup.zip"; }
    std::filesystem::path HostArchive() const { return HostPath(folder, "out/backup.zip"); }
    void Put(const std::string& name, const std::string& bytes) { PutFile(folder, "src/" + name, bytes); }
    void Age(const std::string& name, std::chrono::hours by) {
        const auto p = HostPath(folder, "src/" + name);
        std::filesystem::last_write_time(p, std::filesystem::last_write_time(p) - by);
    }

    ZipArchiver Archiver(ReplaceMode mode = ReplaceMode::Always) {
        ZipArchiver a;
        EXPECT_TRUE(a.SetArchiveName(Archive()));
        a.options.include = Src() + "\\*.*";
        a.options.replace = mode;
        a.options.includeHidden = true;
        a.options.includeSystem = true;
        return a;
    }
    int Run(ZipArchiver& a, std::function<void(const std::string&)> also = {}) {
        messages.clear();
        return a.Run([&](const std::string& m) {
            messages.push_back(m);
            if (also) also(m);
        });
    }
    std::vector<int> Types() const {
        std::vector<int> t;
        for (const auto& m : messages) t.push_back(ZipMsgType(m));
        return t;
    }
    ArchiveListing List() {
        auto l = ListArchive(folder, HostArchive());
        EXPECT_TRUE(l.has_value()) << "python could not read the archive";
        return l.value_or(ArchiveListing{});
    }
    // Files beside the archive other than the archive itself (left-over temporaries).
    std::vector<std::string> Strays() const {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(HostPath(folder, "out")))
            if (e.path().filename() != "backup.zip") out.push_back(e.path().filename().string());
        return out;
    }
};

std::set<std::string> Names(const ArchiveListing& l) {
    std::set<std::string> names;
    for (const auto& [name, e] : l.entries) names.insert(name);
    return names;
}

TEST(ZipLibraryTest, MasksMatchNamesWithoutRegardToCase) {
    struct Case {
        const char* name;
        const char* mask;
        bool matches;
    } cases[] = {
        {"report.TMP", "*.tmp", true},   {"report.tmp", "*.TMP", true},  {"report.tmpx", "*.tmp", false},
        {"a.txt", "?.txt", true},        {"ab.txt", "?.txt", false},     {"log7.txt", "log#.txt", true},
        {"logx.txt", "log#.txt", false}, {"b.dat", "[a-c].dat", true},   {"d.dat", "[a-c].dat", false},
        {"d.dat", "[!a-c].dat", true},   {"B.dat", "[!a-c].dat", false}, {"ms_x.dll", "ms*.dll", true},
        {"noext", "*.*", false},         {"x[1.txt", "x[1.txt", true},   {"aXbXc", "*x*x*", true},
        {"", "*", true},                 {"abc", "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(zip::MatchesMask(c.name, c.mask), c.matches) << c.name << " against " << c.mask;
}

TEST(ZipLibraryTest, RoundTripKeepsNamesSizesAndCrcs) {
    SKIP_WITHOUT_PYTHON();
    const std::map<std::string, std::string> tree = {
        {"a.txt", "alpha alpha alpha"},       {"b.log", std::string(5000, 'b')},
        {"Notes.TXT", "notes"},               {"empty.dat", ""},
        {".hidden", "secret"},                {"sub/c.txt", "charlie"},
        {"sub/e.tmp", "temporary"},           {"sub/deep/d.bin", std::string("\0\1\2\3\xA4", 5)},
    };
    struct Case {
        const char* what;
        bool recurse;
        bool hidden;
        const char* exclude;
        std::set<std::string> expected;
    } cases[] = {
        {"top folder only", false, true, "", {"a.txt", "b.log", "Notes.TXT", "empty.dat", ".hidden"}},
        {"subfolders kept relative",
         true,
         true,
         "",
         {"a.txt", "b.log", "Notes.TXT", "empty.dat", ".hidden", "sub/c.txt", "sub/e.tmp", "sub/deep/d.bin"}},
        {"masks at every depth, any case",
         true,
         true,
         "*.tmp|*.LOG|",
         {"a.txt", "Notes.TXT", "empty.dat", ".hidden", "sub/c.txt", "sub/deep/d.bin"}},
        {"text after the last bar is no mask", false, true, "*.log|*.txt", {"a.txt", "Notes.TXT", "empty.dat", ".hidden"}},
        {"hidden files left out", false, false, "", {"a.txt", "b.log", "Notes.TXT", "empty.dat"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZipTree t;
        for (const auto& [name, bytes] : tree) t.Put(name, bytes);
        ZipArchiver a = t.Archiver();
        a.options.recurse = c.recurse;
        a.options.includeHidden = c.hidden;
        a.options.exclude = c.exclude;
        EXPECT_EQ(t.Run(a), int(c.expected.size()));
        const ArchiveListing l = t.List();
        EXPECT_TRUE(l.crcsGood);
        EXPECT_EQ(Names(l), c.expected);
        for (const auto& [name, e] : l.entries) {
            const std::string& bytes = tree.at(name);
            EXPECT_EQ(e.size, bytes.size()) << name;
            EXPECT_EQ(e.crc, Crc(bytes)) << name;
        }
        if (std::system("command -v unzip >/dev/null 2>&1") == 0) {
            const std::string test = "unzip -tqq '" + t.HostArchive().string() + "' >/dev/null 2>&1";
            EXPECT_EQ(std::system(test.c_str()), 0) << "unzip -t refused the archive";
        }
    }
}

TEST(ZipLibraryTest, CompressionLevelsStoreOrDeflate) {
    SKIP_WITHOUT_PYTHON();
    std::string text;
    for (int i = 0; i < 20000; ++i) text += "line " + std::to_string(i % 97) + " of a fairly repetitive log\n";
    struct Case {
        int level;
        int method;
    } cases[] = {{zip::kCompressOff, 0}, {zip::kCompressMinimum, 8}, {zip::kCompressMaximum, 8}};
    std::map<int, std::uint64_t> packed;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        ZipTree t;
        t.Put("big.log", text);
        ZipArchiver a = t.Archiver();
        a.options.compressionLevel = c.level;
        ASSERT_EQ(t.Run(a), 1);
        const ArchiveListing l = t.List();
        ASSERT_TRUE(l.crcsGood);
        const ListedEntry& e = l.entries.at("big.log");
        EXPECT_EQ(e.method, c.method);
        EXPECT_EQ(e.size, text.size());
        EXPECT_EQ(e.crc, Crc(text));
        packed[c.level] = e.compressedSize;
    }
    EXPECT_EQ(packed[zip::kCompressOff], text.size());
    EXPECT_LT(packed[zip::kCompressMinimum], text.size() / 4);
    EXPECT_LE(packed[zip::kCompressMaximum], packed[zip::kCompressMinimum]);
}

TEST(ZipLibraryTest, ReplaceModesAgainstAnExistingArchive) {
    SKIP_WITHOUT_PYTHON();
    const std::string oldA = "old contents of a";
    const std::string newA = "new contents of a, longer";
    struct Case {
        const char* what;
        ReplaceMode mode;
        bool diskNewer;  // the changed a.txt is newer than the archived one
        bool expectNewA;
        int added;
    } cases[] = {
        {"never, newer file", ReplaceMode::Never, true, false, 1},
        {"if newer, newer file", ReplaceMode::IfNewer, true, true, 2},
        {"if newer, older file", ReplaceMode::IfNewer, false, false, 1},
        {"always, older file", ReplaceMode::Always, false, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZipTree t;
        t.Put("a.txt", oldA);
        t.Put("gone.txt", "deleted since");
        ZipArchiver first = t.Archiver();
        ASSERT_EQ(t.Run(first), 2);

        std::filesystem::remove(HostPath(t.folder, "src/gone.txt"));
        t.Put("a.txt", newA);
        t.Age("a.txt", c.diskNewer ? std::chrono::hours(-2) : std::chrono::hours(2));
        t.Put("new.txt", "added later");
        ZipArchiver second = t.Archiver(c.mode);
        EXPECT_EQ(t.Run(second), c.added);

        const ArchiveListing l = t.List();
        EXPECT_TRUE(l.crcsGood);
        EXPECT_EQ(Names(l), (std::set<std::string>{"a.txt", "gone.txt", "new.txt"}));
        EXPECT_EQ(l.entries.at("a.txt").crc, Crc(c.expectNewA ? newA : oldA));
        EXPECT_EQ(l.entries.at("gone.txt").crc, Crc("deleted since"));
        EXPECT_TRUE(t.Strays().empty());
    }
}

TEST(ZipLibraryTest, NothingToReplaceLeavesTheArchiveAlone) {
    ZipTree t;
    t.Put("a.txt", "same");
    ZipArchiver first = t.Archiver();
    ASSERT_EQ(t.Run(first), 1);
    const std::string before = t.folder.Read("out/backup.zip");
    ZipArchiver second = t.Archiver(ReplaceMode::Never);
    EXPECT_EQ(t.Run(second), 0);
    EXPECT_EQ(t.Types().back(), zip::kMsgFinished);
    EXPECT_EQ(t.folder.Read("out/backup.zip"), before);
}

TEST(ZipLibraryTest, MessagesReportSearchCompressionAndCompletion) {
    ZipTree t;
    t.Put("sub/c.txt", std::string(600 * 1024, 'c'));
    ZipArchiver a = t.Archiver();
    a.options.recurse = true;
    ASSERT_EQ(t.Run(a), 1);
    const std::vector<int> types = t.Types();
    ASSERT_GE(types.size(), 5u);
    EXPECT_EQ(types.front(), zip::kMsgSearching);
    EXPECT_THAT(std::vector<int>(types.end() - 3, types.end()),
                testing::ElementsAre(zip::kMsgFinished, zip::kMsgCopying, zip::kMsgComplete));
    std::vector<long> percents;
    for (const auto& m : t.messages) {
        if (ZipMsgType(m) != zip::kMsgCompressing) continue;
        EXPECT_EQ(ZipMsgFileName(m), "sub\\c.txt");
        percents.push_back(ZipMsgPercent(m));
    }
    ASSERT_GE(percents.size(), 3u);  // 0, a step for each chunk, 100
    EXPECT_EQ(percents.front(), 0);
    EXPECT_EQ(percents.back(), 100);
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
}

TEST(ZipLibraryTest, EmptySourceMakesNoArchive) {
    ZipTree t;
    std::filesystem::create_directories(HostPath(t.folder, "src/only_a_folder"));
    ZipArchiver a = t.Archiver();
    a.options.recurse = true;
    EXPECT_EQ(t.Run(a), 0);
    EXPECT_THAT(t.Types(), testing::ElementsAre(zip::kMsgSearching));
    EXPECT_FALSE(t.folder.Exists("out/backup.zip"));
}

TEST(ZipLibraryTest, AbortMidwayKeepsThePreviousArchive) {
    ZipTree t;
    t.Put("a.txt", "first");
    ZipArchiver first = t.Archiver();
    ASSERT_EQ(t.Run(first), 1);
    const std::string before = t.folder.Read("out/backup.zip");

    t.Put("b.txt", "second");
    t.Put("c.txt", "third");
    ZipArchiver second = t.Archiver();
    int compressing = 0;
    EXPECT_EQ(t.Run(second,
                    [&](const std::string& m) {
                        if (ZipMsgType(m) == zip::kMsgCompressing && ++compressing == 3) second.Abort();
                    }),
              0);
    EXPECT_EQ(t.Types().back(), zip::kMsgAborted);
    EXPECT_EQ(t.folder.Read("out/backup.zip"), before);
    EXPECT_TRUE(t.Strays().empty());

    // The next job starts afresh.
    ZipArchiver third = t.Archiver();
    EXPECT_EQ(t.Run(third), 3);
}

TEST(ZipLibraryTest, ArchiveInsideTheSourceDoesNotTakeItself) {
    SKIP_WITHOUT_PYTHON();
    ZipTree t;
    t.Put("a.txt", "alpha");
    ZipArchiver a;
    ASSERT_TRUE(a.SetArchiveName(t.Src() + "\\backup.zip"));
    a.options.include = t.Src() + "\\*.*";
    ASSERT_EQ(t.Run(a), 1);
    ZipArchiver again;
    ASSERT_TRUE(again.SetArchiveName(t.Src() + "\\backup.zip"));
    again.options.include = t.Src() + "\\*.*";
    EXPECT_EQ(t.Run(again), 1);
    const auto l = ListArchive(t.folder, HostPath(t.folder, "src/backup.zip"));
    ASSERT_TRUE(l.has_value());
    EXPECT_EQ(Names(*l), (std::set<std::string>{"a.txt"}));
}

TEST(ZipLibraryTest, DamagedExistingArchiveIsReportedAndKept) {
    ZipTree t;
    t.Put("a.txt", "alpha");
    PutFile(t.folder, "out/backup.zip", "this is not a zip archive at all, just text");
    ZipArchiver a = t.Archiver();
    EXPECT_EQ(t.Run(a), 0);
    ASSERT_FALSE(t.messages.empty());
    EXPECT_EQ(ZipMsgType(t.messages.back()), zip::kMsgFatal);
    EXPECT_EQ(GetField(t.messages.back(), "|", 5), "2");
    EXPECT_EQ(t.folder.Read("out/backup.zip"), "this is not a zip archive at all, just text");
}

// The real files, but the archive's disk fills after a number of bytes.
class FillingDisk : public zip::ZipFiles {
public:
    std::size_t room = 0;
    zip::ZipFiles& real = zip::RealZipFiles();

    class Output : public zip::ZipOutput {
    public:
        Output(std::unique_ptr<zip::ZipOutput> inner, std::size_t& room) : inner_(std::move(inner)), room_(room) {}
        bool Write(const char* d, std::size_t n) override {
            if (n > room_) {
                full_ = true;
                return false;
            }
            room_ -= n;
            return inner_->Write(d, n);
        }
        bool WriteAt(std::uint64_t o, const char* d, std::size_t n) override { return inner_->WriteAt(o, d, n); }
        bool Commit() override { return inner_->Commit(); }
        zip::ZipIoError LastError() const override {
            return full_ ? zip::ZipIoError::DiskFull : inner_->LastError();
        }

    private:
        std::unique_ptr<zip::ZipOutput> inner_;
        std::size_t& room_;
        bool full_ = false;
    };

    bool ListFolder(const std::string& f, std::vector<zip::ZipDirEntry>& e) override { return real.ListFolder(f, e); }
    std::unique_ptr<zip::ZipInput> OpenRead(const std::string& p) override { return real.OpenRead(p); }
    std::unique_ptr<zip::ZipOutput> CreateReplacing(const std::string& t) override {
        auto inner = real.CreateReplacing(t);
        return inner ? std::make_unique<Output>(std::move(inner), room) : nullptr;
    }
    bool FileExists(const std::string& p) override { return real.FileExists(p); }
};

TEST(ZipLibraryTest, FullDiskEndsInErrorAndKeepsThePreviousArchive) {
    ZipTree t;
    t.Put("a.txt", "first");
    ZipArchiver first = t.Archiver();
    ASSERT_EQ(t.Run(first), 1);
    const std::string before = t.folder.Read("out/backup.zip");

    t.Put("b.bin", std::string(300 * 1024, 'x'));
    FillingDisk disk;
    disk.room = 200;
    ZipArchiver second(disk);
    ASSERT_TRUE(second.SetArchiveName(t.Archive()));
    second.options.include = t.Src() + "\\*.*";
    second.options.compressionLevel = zip::kCompressOff;
    EXPECT_EQ(t.Run(second), 0);
    ASSERT_FALSE(t.messages.empty());
    EXPECT_EQ(ZipMsgType(t.messages.back()), zip::kMsgError);
    EXPECT_EQ(ZipErrorText(t.messages.back()).substr(0, 16), "The disk is full");
    EXPECT_EQ(t.folder.Read("out/backup.zip"), before);
    EXPECT_TRUE(t.Strays().empty());
}

TEST(ZipLibraryTest, ArchiveNamesThatCannotBeMadeAreRefused) {
    ZipArchiver a;
    EXPECT_FALSE(a.SetArchiveName(""));
    EXPECT_FALSE(a.SetArchiveName("C:\\backups\\"));
    EXPECT_FALSE(a.SetArchiveName("C:\\" + std::string(300, 'x') + ".zip"));
    EXPECT_TRUE(a.SetArchiveName("C:\\backups\\Daily.zip"));
}

}  // namespace
}  // namespace tavrix::test
