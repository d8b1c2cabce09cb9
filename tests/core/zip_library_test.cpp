/*
 * Tests ZipArchiver, the library that writes and updates zip archives, mostly against the real
 * file system. Results are checked from outside with python's zipfile and, where it is installed,
 * Info-ZIP's unzip. ZipTree lays out a source "src" and a destination "out" in a temporary folder
 * and builds archivers with backslash paths, and each Run records the messages the job sends.
 * File-layer fakes derived from zip::ZipFiles forward to RealZipFiles but fill the disk, break
 * reads, hide files, or invent 65,000 entries and 4 GB of zeros, so limits and failures can be
 * reached cheaply. Tests that need python skip themselves when it is missing.
 */
#include "zip/zip_library.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <cstring>
#include <fstream>
#include <set>
#include <thread>
#include <vector>

#include "core/test_support.h"
#include "engine/zip_backup.h"
#include "zip_test_support.h"

namespace tavrix::test {
namespace {

using zip::ReplaceMode;
using zip::ZipArchiver;

// Used as a statement at the top of a test body. GTEST_SKIP returns from the test, so nothing
// after it runs.
#define SKIP_WITHOUT_PYTHON() \
    if (!PythonZipAvailable()) GTEST_SKIP() << "python3 with zipfile is not available"

// A source tree "src\" and a destination "out\" in a temporary folder.
struct ZipTree {
    TempFolder folder;
    std::vector<std::string> messages;

    // Only "out" is created here; tests create "src" through Put or directly.
    ZipTree() { std::filesystem::create_directories(HostPath(folder, "out")); }
    std::string Src() const { return folder.dir() + "src"; }
    // The archiver's form of the path, with backslashes. HostArchive gives the same file on the
    // host.
    std::string Archive() const { return folder.dir() + "out\\backup.zip"; }
    std::filesystem::path HostArchive() const { return HostPath(folder, "out/backup.zip"); }
    void Put(const std::string& name, const std::string& bytes) { PutFile(folder, "src/" + name, bytes); }
    // Moves the modification time back by the given hours, so a negative count makes the file
    // newer: by = -2h sets it two hours ahead.
    void Age(const std::string& name, std::chrono::hours by) {
        const auto p = HostPath(folder, "src/" + name);
        std::filesystem::last_write_time(p, std::filesystem::last_write_time(p) - by);
    }

    // Includes src\*.* together with hidden and system files, under the given replace mode. The
    // mask needs a dot, as "noext" against "*.*" shows in the mask test. A refused archive name
    // fails the test but still returns the archiver.
    ZipArchiver Archiver(ReplaceMode mode = ReplaceMode::Always) {
        ZipArchiver a;
        EXPECT_TRUE(a.SetArchiveName(Archive()));
        a.options.include = Src() + "\\*.*";
        a.options.replace = mode;
        a.options.includeHidden = true;
        a.options.includeSystem = true;
        return a;
    }
    // messages is cleared on each run, so Types and the message checks describe only the last job.
    // The optional callback lets a test react to each message as it arrives, as the abort test
    // does.
    int Run(ZipArchiver& a, std::function<void(const std::string&)> also = {}) {
        messages.clear();
        return a.Run([&](const std::string& m) {
            messages.push_back(m);
            if (also) also(m);
        });
    }
    // The message types in the order the job sent them.
    std::vector<int> Types() const {
        std::vector<int> t;
        for (const auto& m : messages) t.push_back(ZipMsgType(m));
        return t;
    }
    // If python cannot read the archive, the test fails and an empty listing is returned, so later
    // checks fail instead of crashing.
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

// Info-ZIP's unzip, where it is installed, tests every entry.
void ExpectUnzipAccepts(const std::filesystem::path& archive) {
    if (CommandAvailable("unzip")) {
        EXPECT_TRUE(UnzipAccepts(archive)) << "unzip -t refused " << archive.string();
    }
}

// Entry names alone, sorted, for comparison with expected sets.
std::set<std::string> Names(const ArchiveListing& l) {
    std::set<std::string> names;
    for (const auto& [name, e] : l.entries) names.insert(name);
    return names;
}

// Traced on the cases: "#" takes one digit (log7 matches but logx does not). "[!a-c]" excludes the
// range regardless of case, so "B.dat" fails it. "*.*" needs a dot, so "noext" fails. An unclosed
// "[" is a plain character. An empty name matches "*", and an empty mask matches no name that has
// characters. "?" is one character however many UTF-8 bytes it spans.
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
        // One character of a UTF-8 name, however many bytes it takes.
        {"\xC3\xA9.txt", "?.txt", true},                        // é.txt
        {"\xE6\x97\xA5\xE6\x9C\xAC.txt", "??.txt", true},     // 日本.txt
        {"\xE6\x97\xA5\xE6\x9C\xAC.txt", "?.txt", false},
        {"\xC3\xA8.txt", "[\xC3\xA0-\xC3\xAF].txt", true},      // è in [à-ï]
        {"\xC3\xB0.txt", "[\xC3\xA0-\xC3\xAF].txt", false},     // ð
        {"caf\xC3\xA9.TMP", "*\xC3\xA9.tmp", true},
        {"caf\xE9.txt", "caf?.txt", true},                     // a stray byte is one character
    };
    for (const Case& c : cases)
        EXPECT_EQ(zip::MatchesMask(c.name, c.mask), c.matches) << c.name << " against " << c.mask;
}

TEST(ZipLibraryTest, RoundTripKeepsNamesSizesAndCrcs) {
    SKIP_WITHOUT_PYTHON();
    // ".hidden" is the file the hidden option decides on, and d.bin has binary content, so the CRC
    // check covers more than text.
    const std::map<std::string, std::string> tree = {
        {"a.txt", "alpha alpha alpha"},       {"b.log", std::string(5000, 'b')},
        {"Notes.TXT", "notes"},               {"empty.dat", ""},
        {".hidden", "secret"},                {"sub/c.txt", "charlie"},
        {"sub/e.tmp", "temporary"},           {"sub/deep/d.bin", std::string("\0\1\2\3\xA4", 5)},
    };
    // exclude is a list of masks, each ended by a bar, matched at every depth in any letter case.
    // Whatever follows the last bar is ignored, so "*.log|*.txt" leaves a.txt and Notes.TXT in.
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
        // Run returns the number of files added, which here is every expected entry.
        EXPECT_EQ(t.Run(a), int(c.expected.size()));
        const ArchiveListing l = t.List();
        EXPECT_TRUE(l.crcsGood);
        EXPECT_EQ(Names(l), c.expected);
        // Every listed entry is checked against its source for size and CRC.
        for (const auto& [name, e] : l.entries) {
            const std::string& bytes = tree.at(name);
            EXPECT_EQ(e.size, bytes.size()) << name;
            EXPECT_EQ(e.crc, Crc(bytes)) << name;
        }
        // The same unzip check as ExpectUnzipAccepts, written out through the shell.
        if (std::system("command -v unzip >/dev/null 2>&1") == 0) {
            const std::string test = "unzip -tqq '" + t.HostArchive().string() + "' >/dev/null 2>&1";
            EXPECT_EQ(std::system(test.c_str()), 0) << "unzip -t refused the archive";
        }
    }
}

TEST(ZipLibraryTest, CompressionLevelsStoreOrDeflate) {
    SKIP_WITHOUT_PYTHON();
    std::string text;
    // 20,000 lines that repeat with a period of 97 compress well, so deflate comes out clearly
    // smaller.
    for (int i = 0; i < 20000; ++i) text += "line " + std::to_string(i % 97) + " of a fairly repetitive log\n";
    // In the zip format, method 0 is stored and 8 is deflate.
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
    // Stored data is exactly the original size, minimum deflate is under a quarter of it, and
    // maximum is no larger than minimum.
    EXPECT_EQ(packed[zip::kCompressOff], text.size());
    EXPECT_LT(packed[zip::kCompressMinimum], text.size() / 4);
    EXPECT_LE(packed[zip::kCompressMaximum], packed[zip::kCompressMinimum]);
}

TEST(ZipLibraryTest, ReplaceModesAgainstAnExistingArchive) {
    SKIP_WITHOUT_PYTHON();
    const std::string oldA = "old contents of a";
    // The new text is longer, so its size and CRC both differ from the old.
    const std::string newA = "new contents of a, longer";
    struct Case {
        const char* what;
        ReplaceMode mode;
        bool diskNewer;  // the changed a.txt is newer than the archived one
        bool expectNewA;
        // The number of files the second run writes. new.txt is always one of them, and a.txt is
        // the other when it is replaced.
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

        // gone.txt leaves the disk but must stay in the archive, since the update keeps entries
        // whose file is gone.
        std::filesystem::remove(HostPath(t.folder, "src/gone.txt"));
        t.Put("a.txt", newA);
        // Negative hours move the time forward, making the file on disk newer than the archived
        // copy; positive hours make it older.
        t.Age("a.txt", c.diskNewer ? std::chrono::hours(-2) : std::chrono::hours(2));
        t.Put("new.txt", "added later");
        ZipArchiver second = t.Archiver(c.mode);
        EXPECT_EQ(t.Run(second), c.added);

        const ArchiveListing l = t.List();
        EXPECT_TRUE(l.crcsGood);
        EXPECT_EQ(Names(l), (std::set<std::string>{"a.txt", "gone.txt", "new.txt"}));
        EXPECT_EQ(l.entries.at("a.txt").crc, Crc(c.expectNewA ? newA : oldA));
        EXPECT_EQ(l.entries.at("gone.txt").crc, Crc("deleted since"));
        // The update leaves no left-over temporary beside the archive.
        EXPECT_TRUE(t.Strays().empty());
    }
}

// With Never and no new files, the job ends at the Finished message without the copy and complete
// steps, and the archive bytes stay the same.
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
    // 600 KiB is enough for several compress messages between 0 and 100 percent.
    t.Put("sub/c.txt", std::string(600 * 1024, 'c'));
    ZipArchiver a = t.Archiver();
    a.options.recurse = true;
    ASSERT_EQ(t.Run(a), 1);
    const std::vector<int> types = t.Types();
    ASSERT_GE(types.size(), 5u);
    EXPECT_EQ(types.front(), zip::kMsgSearching);
    // When an archive is written, the last three messages are Finished, Copying and Complete.
    EXPECT_THAT(std::vector<int>(types.end() - 3, types.end()),
                testing::ElementsAre(zip::kMsgFinished, zip::kMsgCopying, zip::kMsgComplete));
    std::vector<long> percents;
    for (const auto& m : t.messages) {
        if (ZipMsgType(m) != zip::kMsgCompressing) continue;
        // Progress names use backslashes and are relative to the source folder.
        EXPECT_EQ(ZipMsgFileName(m), "sub\\c.txt");
        percents.push_back(ZipMsgPercent(m));
    }
    ASSERT_GE(percents.size(), 3u);  // 0, a step for each chunk, 100
    EXPECT_EQ(percents.front(), 0);
    EXPECT_EQ(percents.back(), 100);
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
}

// A folder that holds no files gives only the Searching message and no archive file.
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
                        // Abort is called from inside the message callback, on the third compress
                        // message, while the job is still running.
                        if (ZipMsgType(m) == zip::kMsgCompressing && ++compressing == 3) second.Abort();
                    }),
              0);
    // The job added nothing, its last message is Aborted, and the old archive and folder are as
    // they were.
    EXPECT_EQ(t.Types().back(), zip::kMsgAborted);
    EXPECT_EQ(t.folder.Read("out/backup.zip"), before);
    EXPECT_TRUE(t.Strays().empty());

    // The next job starts afresh.
    ZipArchiver third = t.Archiver();
    // A fresh archiver on the same archive adds all three files, with a.txt replaced under Always.
    EXPECT_EQ(t.Run(third), 3);
}

// The archive lies inside the folder it backs up. On the second run it must not be taken as a
// source file, so only a.txt is listed.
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
    // 1 because Always replaces a.txt.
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
    // Field 5 is the detail code. "2" is the code ZipErrorText turns into ".ZIP archive is
    // corrupted" in the backup tests.
    EXPECT_EQ(GetField(t.messages.back(), "|", 5), "2");
    EXPECT_EQ(t.folder.Read("out/backup.zip"), "this is not a zip archive at all, just text");
}

// The real files, but the archive's disk fills after a number of bytes; the
// archive's commit may be watched.
class FillingDisk : public zip::ZipFiles {
public:
    // Bytes still writable. Every Output holds a reference to it, so it counts down across all
    // outputs this layer makes.
    std::size_t room = 0;
    // Called at the start of each Commit, on whatever thread commits.
    std::function<void()> duringCommit;
    zip::ZipFiles& real = zip::RealZipFiles();

    class Output : public zip::ZipOutput {
    public:
        // Keeps references to room and duringCommit, so the FillingDisk must outlive its outputs.
        Output(std::unique_ptr<zip::ZipOutput> inner, std::size_t& room, const std::function<void()>& duringCommit)
            : inner_(std::move(inner)), room_(room), duringCommit_(duringCommit) {}
        // A write larger than the room left fails whole, writing nothing, and marks the disk full
        // for LastError.
        bool Write(const char* d, std::size_t n) override {
            if (n > room_) {
                full_ = true;
                return false;
            }
            room_ -= n;
            return inner_->Write(d, n);
        }
        // Writes at an offset and truncation are not counted against the room.
        bool WriteAt(std::uint64_t o, const char* d, std::size_t n) override { return inner_->WriteAt(o, d, n); }
        bool Truncate(std::uint64_t o) override { return inner_->Truncate(o); }
        bool Commit() override {
            if (duringCommit_) duringCommit_();
            return inner_->Commit();
        }
        zip::ZipIoError LastError() const override {
            return full_ ? zip::ZipIoError::DiskFull : inner_->LastError();
        }

    private:
        std::unique_ptr<zip::ZipOutput> inner_;
        std::size_t& room_;
        const std::function<void()>& duringCommit_;
        bool full_ = false;
    };

    bool ListFolder(const std::string& f, std::vector<zip::ZipDirEntry>& e) override { return real.ListFolder(f, e); }
    std::unique_ptr<zip::ZipInput> OpenRead(const std::string& p) override { return real.OpenRead(p); }
    // A failed real creation is passed on as null.
    std::unique_ptr<zip::ZipOutput> CreateReplacing(const std::string& t) override {
        auto inner = real.CreateReplacing(t);
        return inner ? std::make_unique<Output>(std::move(inner), room, duringCommit) : nullptr;
    }
    bool FileExists(const std::string& p) override { return real.FileExists(p); }
    std::string FromAnsi(const std::string& t) override { return real.FromAnsi(t); }
    std::string ToAnsi(const std::string& t) override { return real.ToAnsi(t); }
};

// The first archive is written with the real layer. The second, adding 300 KiB stored, cannot fit
// in 200 bytes, so the job ends in a disk-full error, keeps the old archive and leaves no
// temporary.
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
    // "The disk is full" is 16 characters; the bracketed detail after it depends on the path.
    EXPECT_EQ(ZipErrorText(t.messages.back()).substr(0, 16), "The disk is full");
    EXPECT_EQ(t.folder.Read("out/backup.zip"), before);
    EXPECT_TRUE(t.Strays().empty());
}

// The commit (the flush to disk and the move into place) runs beside the
// caller, which goes on taking its messages until the archive is in place.
TEST(ZipLibraryTest, TheCallerGoesOnWhileTheArchiveIsCommitted) {
    ZipTree t;
    t.Put("a.txt", "first");
    FillingDisk disk;
    // 1 GiB, more than this job needs, so the disk never fills here.
    disk.room = std::size_t(1) << 30;
    // Atomic because the caller's thread increments it while the commit thread reads it.
    std::atomic<int> callerRounds{0};
    int roundsDuringCommit = -1;
    std::thread::id committedOn;
    // Runs on the commit thread. It waits, for up to 5 seconds, until the caller has come round
    // three times, then records how many rounds it saw.
    disk.duringCommit = [&] {
        committedOn = std::this_thread::get_id();
        // Long enough for the caller to come round several times.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (callerRounds < 3 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
        roundsDuringCommit = callerRounds;
    };
    ZipArchiver a(disk);
    ASSERT_TRUE(a.SetArchiveName(t.Archive()));
    a.options.include = t.Src() + "\\*.*";
    // The caller's own work between checks while the commit runs. The 1 ms sleep keeps it from
    // spinning.
    a.options.whileCommitting = [&] {
        ++callerRounds;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    EXPECT_EQ(t.Run(a), 1);
    // The commit ran on a thread other than the test's.
    EXPECT_NE(committedOn, std::this_thread::get_id());
    // At least three rounds, so the caller kept going during the commit instead of blocking in it.
    EXPECT_GE(roundsDuringCommit, 3);
    EXPECT_EQ(t.Types().back(), zip::kMsgComplete);
    EXPECT_TRUE(std::filesystem::exists(t.HostArchive())) << "in place once the job returns";
    EXPECT_TRUE(t.Strays().empty());
}

// Three names are refused: an empty one, a folder path ending in a backslash with no file name,
// and a path of over 300 characters. An ordinary full path is accepted.
TEST(ZipLibraryTest, ArchiveNamesThatCannotBeMadeAreRefused) {
    ZipArchiver a;
    EXPECT_FALSE(a.SetArchiveName(""));
    EXPECT_FALSE(a.SetArchiveName("C:\\backups\\"));
    EXPECT_FALSE(a.SetArchiveName("C:\\" + std::string(300, 'x') + ".zip"));
    EXPECT_TRUE(a.SetArchiveName("C:\\backups\\Daily.zip"));
}

// The real files, with some that cannot be read: a file that cannot be opened
// (held open without sharing), one that fails after its first chunk, and a
// folder that cannot be listed.
class UnreadableFiles : public zip::ZipFiles {
public:
    zip::ZipFiles& real = zip::RealZipFiles();
    std::set<std::string> unopenable;   // paths ending so
    std::set<std::string> breaking;     // paths ending so
    std::set<std::string> unlistable;   // folders ending so

    // True when the path ends in any one of the given endings.
    static bool EndsWith(const std::string& path, const std::set<std::string>& ends) {
        for (const std::string& end : ends)
            if (path.size() >= end.size() && path.compare(path.size() - end.size(), end.size(), end) == 0) return true;
        return false;
    }

    class Breaking : public zip::ZipInput {
    public:
        explicit Breaking(std::unique_ptr<zip::ZipInput> inner) : inner_(std::move(inner)) {}
        // The first read is passed through, so some data is already taken; every later read fails
        // with -1.
        long long Read(char* b, std::size_t n) override { return reads_++ == 0 ? inner_->Read(b, n) : -1; }
        bool Seek(std::uint64_t o) override { return inner_->Seek(o); }
        std::uint64_t Size() override { return inner_->Size(); }

    private:
        std::unique_ptr<zip::ZipInput> inner_;
        int reads_ = 0;
    };

    bool ListFolder(const std::string& f, std::vector<zip::ZipDirEntry>& e) override {
        std::string folder = f;
        // A trailing backslash is dropped before matching, so both "x\private\" and "x\private"
        // count as the unlistable folder.
        if (!folder.empty() && folder.back() == '\\') folder.pop_back();
        return !EndsWith(folder, unlistable) && real.ListFolder(f, e);
    }
    std::unique_ptr<zip::ZipInput> OpenRead(const std::string& p) override {
        if (EndsWith(p, unopenable)) return nullptr;
        auto input = real.OpenRead(p);
        // Only files that opened get wrapped; an unopenable ending is checked first and wins.
        if (input && EndsWith(p, breaking)) return std::make_unique<Breaking>(std::move(input));
        return input;
    }
    std::unique_ptr<zip::ZipOutput> CreateReplacing(const std::string& t) override { return real.CreateReplacing(t); }
    bool FileExists(const std::string& p) override { return real.FileExists(p); }
    std::string FromAnsi(const std::string& t) override { return real.FromAnsi(t); }
    std::string ToAnsi(const std::string& t) override { return real.ToAnsi(t); }
};

// Names from Skipped messages, in the order they were reported.
std::vector<std::string> SkippedNames(const std::vector<std::string>& messages) {
    std::vector<std::string> names;
    for (const auto& m : messages)
        if (ZipMsgType(m) == zip::kMsgSkipped) names.push_back(ZipMsgFileName(m));
    return names;
}

TEST(ZipLibraryTest, UnreadableFilesAndFoldersAreLeftOutAndTheRestIsSaved) {
    SKIP_WITHOUT_PYTHON();
    // Big enough that a chunk of it is written before its read fails.
    const std::string big(700 * 1024, 'q');
    ZipTree t;
    t.Put("a.txt", "alpha");
    t.Put("locked.txt", "old lock");
    ZipArchiver first = t.Archiver();
    // The first archive holds the old locked.txt, which must survive the update.
    ASSERT_EQ(t.Run(first), 2);

    t.Put("locked.txt", "new lock");
    t.Put("breaks.bin", big);
    t.Put("private/p.txt", "papa");
    t.Put("sub/s.txt", "sierra");
    UnreadableFiles files;
    // Each ending starts with a backslash, so only these whole names match.
    files.unopenable = {"\\locked.txt"};
    files.breaking = {"\\breaks.bin"};
    files.unlistable = {"\\private"};
    // The same setup runs at both extremes, because a read that fails mid-file must leave no entry
    // behind whether the data was stored or deflated.
    struct Case {
        int level;
    } cases[] = {{zip::kCompressOff}, {zip::kCompressMaximum}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        ZipArchiver a(files);
        ASSERT_TRUE(a.SetArchiveName(t.Archive()));
        a.options.include = t.Src() + "\\*.*";
        a.options.recurse = true;
        a.options.compressionLevel = c.level;
        // Each run adds only a.txt and sub\s.txt. locked.txt keeps its archived copy, breaks.bin
        // is dropped even though part of it was read, and the unlistable folder is reported as
        // "private\".
        EXPECT_EQ(t.Run(a), 2) << "a.txt and sub\\s.txt";
        EXPECT_THAT(SkippedNames(t.messages), testing::UnorderedElementsAre("locked.txt", "breaks.bin", "private\\"));
        const std::vector<int> types = t.Types();
        ASSERT_GE(types.size(), 3u);
        EXPECT_THAT(std::vector<int>(types.end() - 3, types.end()),
                    testing::ElementsAre(zip::kMsgFinished, zip::kMsgCopying, zip::kMsgComplete));
        const ArchiveListing l = t.List();
        EXPECT_TRUE(l.crcsGood);
        EXPECT_EQ(Names(l), (std::set<std::string>{"a.txt", "locked.txt", "sub/s.txt"}));
        EXPECT_EQ(l.entries.at("locked.txt").crc, Crc("old lock")) << "the copy the archive had stays";
        ExpectUnzipAccepts(t.HostArchive());
        EXPECT_TRUE(t.Strays().empty());
    }
}

// When every file is skipped there is nothing to write: the messages are Searching and one
// Skipped, and no archive or temporary is left.
TEST(ZipLibraryTest, NothingReadableMakesNoArchive) {
    ZipTree t;
    t.Put("locked.txt", "lock");
    UnreadableFiles files;
    files.unopenable = {"\\locked.txt"};
    ZipArchiver a(files);
    ASSERT_TRUE(a.SetArchiveName(t.Archive()));
    a.options.include = t.Src() + "\\*.*";
    EXPECT_EQ(t.Run(a), 0);
    EXPECT_THAT(t.Types(), testing::ElementsAre(zip::kMsgSearching, zip::kMsgSkipped));
    EXPECT_FALSE(t.folder.Exists("out/backup.zip"));
    EXPECT_TRUE(t.Strays().empty());
}

TEST(ZipLibraryTest, NamesAreStoredAsUtf8WithTheFlag) {
    SKIP_WITHOUT_PYTHON();
    // The expected flag is 0 for a plain ASCII name and kFlagUtf8 for any name with other
    // characters, including one with a non-ASCII folder.
    const std::map<std::string, int> names = {
        {"plain.txt", 0},
        {"caf\xC3\xA9.txt", zip::kFlagUtf8},                               // café
        {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.txt", zip::kFlagUtf8},     // 日本語
        {"na\xC3\xAFve/x.txt", zip::kFlagUtf8},                            // naïve/
    };
    ZipTree t;
    // Each file holds its own name, so its CRC ties the entry to its file.
    for (const auto& [name, flags] : names) t.Put(name, name);
    ZipArchiver a = t.Archiver();
    a.options.recurse = true;
    ASSERT_EQ(t.Run(a), int(names.size()));
    const ArchiveListing l = t.List();
    EXPECT_TRUE(l.crcsGood);
    for (const auto& [name, flags] : names) {
        ASSERT_TRUE(l.entries.count(name)) << name;
        EXPECT_EQ(l.entries.at(name).flags & zip::kFlagUtf8, flags) << name;
        EXPECT_EQ(l.entries.at(name).crc, Crc(name)) << name;
    }
    ExpectUnzipAccepts(t.HostArchive());
    // The progress texts are for the activity line, in the ANSI code page.
    std::set<std::string> shown;
    for (const auto& m : t.messages)
        if (ZipMsgType(m) == zip::kMsgCompressing) shown.insert(ZipMsgFileName(m));
    EXPECT_EQ(shown, (std::set<std::string>{"plain.txt", "caf\xE9.txt", "???.txt", "na\xEFve\\x.txt"}));
}

// The hand-made archive holds three non-ASCII names in different encodings, plus plain.txt, and
// each must be matched to its file. With Never only added.txt is new (1). With Always the four
// files and added.txt are written (5). Either way the non-ASCII names end up flagged UTF-8.
TEST(ZipLibraryTest, OldNamesInEitherFormMatchTheirFiles) {
    SKIP_WITHOUT_PYTHON();
    const std::string cafe = "caf\xC3\xA9.txt";                            // café
    const std::string japanese = "\xE6\x97\xA5\xE6\x9C\xAC.txt";          // 日本
    const std::string uber = "\xC3\xBC" "ber.txt";                         // über
    struct Case {
        const char* what;
        ReplaceMode mode;
        bool expectNew;
        int added;
    } cases[] = {
        {"kept as they were", ReplaceMode::Never, false, 1},
        {"replaced by the files", ReplaceMode::Always, true, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZipTree t;
        // ANSI bytes without the flag (our older archives), UTF-8 with it, and
        // UTF-8 without it (what tools write where names are UTF-8).
        PutFile(t.folder, "out/backup.zip",
                HandMadeZip({{"caf\xE9.txt", 0, "old cafe"},
                             {japanese, zip::kFlagUtf8, "old japanese"},
                             {uber, 0, "old uber"},
                             {"plain.txt", 0, "old plain"}}));
        for (const std::string& name : {cafe, japanese, uber, std::string("plain.txt")}) t.Put(name, "new " + name);
        t.Put("added.txt", "added");
        ZipArchiver a = t.Archiver(c.mode);
        EXPECT_EQ(t.Run(a), c.added);
        const ArchiveListing l = t.List();
        EXPECT_TRUE(l.crcsGood);
        EXPECT_EQ(Names(l), (std::set<std::string>{cafe, japanese, uber, "plain.txt", "added.txt"}));
        EXPECT_EQ(l.entries.at(cafe).crc, Crc(c.expectNew ? "new " + cafe : "old cafe"));
        EXPECT_EQ(l.entries.at(japanese).crc, Crc(c.expectNew ? "new " + japanese : "old japanese"));
        EXPECT_EQ(l.entries.at(uber).crc, Crc(c.expectNew ? "new " + uber : "old uber"));
        // Even entries kept unchanged under Never are written back with the flag.
        for (const std::string& name : {cafe, japanese, uber}) EXPECT_EQ(l.entries.at(name).flags & zip::kFlagUtf8, zip::kFlagUtf8) << name;
    }
}

// Files made up on the fly: a folder of `count` small files, or one of the
// given size holding zeros, and after them "after.txt". The archive is written
// to disk with its runs of zeros left as holes, so a 4 GB archive takes little room.
class GeneratedFiles : public zip::ZipFiles {
public:
    // How many small files f000000.txt, f000001.txt and on are listed.
    std::size_t count = 0;
    // Size of big.bin. At 0 the file is left out and the real output is used.
    std::uint64_t bigSize = 0;
    zip::ZipFiles& real = zip::RealZipFiles();

    // Pads to six digits, so i = 42 gives "f000042.txt". Every name is 11 characters for i below a
    // million, which OpenRead relies on.
    static std::string Name(std::size_t i) {
        const std::string digits = std::to_string(i);
        return "f" + std::string(6 - std::min<std::size_t>(6, digits.size()), '0') + digits + ".txt";
    }

    class Zeros : public zip::ZipInput {
    public:
        explicit Zeros(std::uint64_t size) : size_(size) {}
        // Fills the buffer with zeros up to the bytes left and returns 0 once the end is reached.
        long long Read(char* b, std::size_t n) override {
            const std::size_t got = std::size_t(std::min<std::uint64_t>(n, size_ - at_));
            std::memset(b, 0, got);
            at_ += got;
            return (long long)got;
        }
        // The position moves even past the end, but Seek then reports failure.
        bool Seek(std::uint64_t o) override { return (at_ = o) <= size_; }
        std::uint64_t Size() override { return size_; }

    private:
        std::uint64_t size_;
        std::uint64_t at_ = 0;
    };
    class Text : public zip::ZipInput {
    public:
        explicit Text(std::string text) : text_(std::move(text)) {}
        // Serves its string the same way Zeros serves zeros, returning 0 at the end.
        long long Read(char* b, std::size_t n) override {
            const std::size_t got = std::min(n, text_.size() - at_);
            std::memcpy(b, text_.data() + at_, got);
            at_ += got;
            return (long long)got;
        }
        bool Seek(std::uint64_t o) override { return (at_ = std::size_t(o)) <= text_.size(); }
        std::uint64_t Size() override { return text_.size(); }

    private:
        std::string text_;
        std::size_t at_ = 0;
    };
    // Zeros are skipped over rather than written; Commit sets the length.
    class Sparse : public zip::ZipOutput {
    public:
        // trunc creates or empties the temporary, and in|out lets WriteAt seek back into it.
        Sparse(std::filesystem::path temp, std::filesystem::path target)
            : temp_(std::move(temp)), target_(std::move(target)),
              file_(temp_, std::ios::binary | std::ios::in | std::ios::out | std::ios::trunc) {}
        // A job that never committed leaves no temporary behind; errors from the remove are
        // ignored.
        ~Sparse() override {
            file_.close();
            std::error_code ignored;
            if (!committed_) std::filesystem::remove(temp_, ignored);
        }
        // An all-zero chunk is skipped by moving the put position, which leaves a hole where the
        // file system keeps them. end_ records the furthest position reached, because a trailing
        // skip does not lengthen the file.
        bool Write(const char* d, std::size_t n) override {
            if (std::all_of(d, d + n, [](char c) { return c == 0; })) {
                file_.seekp(std::streamoff(n), std::ios::cur);
            } else {
                file_.write(d, std::streamsize(n));
            }
            end_ = std::max<std::uint64_t>(end_, std::uint64_t(file_.tellp()));
            return bool(file_);
        }
        // Writes at the offset, then returns to where the stream was, so sequential writes carry
        // on from there.
        bool WriteAt(std::uint64_t o, const char* d, std::size_t n) override {
            const auto back = file_.tellp();
            file_.seekp(std::streamoff(o)).write(d, std::streamsize(n)).seekp(back);
            return bool(file_);
        }
        // Only the position and the recorded end move; the file is cut to end_ at Commit.
        bool Truncate(std::uint64_t o) override {
            file_.seekp(std::streamoff(o));
            end_ = o;
            return bool(file_);
        }
        // The stream is closed before the file is resized and renamed. resize_file sets the length
        // to end_, which also covers a trailing hole, and the rename puts the archive in place.
        bool Commit() override {
            file_.close();
            std::filesystem::resize_file(temp_, end_);
            std::filesystem::rename(temp_, target_);
            return committed_ = true;
        }
        // Failures are not told apart, so the error is always Other.
        zip::ZipIoError LastError() const override { return zip::ZipIoError::Other; }

    private:
        std::filesystem::path temp_;
        std::filesystem::path target_;
        std::fstream file_;
        std::uint64_t end_ = 0;
        bool committed_ = false;
    };

    // The folder argument is ignored, so every folder lists the same entries: count small files,
    // then big.bin when bigSize is set, then zz_after.txt. All have one fixed time and the same
    // attributes. Each small file's size is the length of its name, which is also its content.
    bool ListFolder(const std::string&, std::vector<zip::ZipDirEntry>& entries) override {
        auto add = [&](std::string name, std::uint64_t size) {
            zip::ZipDirEntry e;
            e.name = std::move(name);
            e.size = size;
            e.dosTime = zip::DosTime(2026, 12, 15, 7, 13, 4);
            e.attributes = 0x20;
            entries.push_back(std::move(e));
        };
        for (std::size_t i = 0; i < count; ++i) add(Name(i), Name(i).size());
        if (bigSize > 0) add("big.bin", bigSize);
        // 14 is the length of "after the rest".
        add("zz_after.txt", 14);
        return true;
    }
    std::unique_ptr<zip::ZipInput> OpenRead(const std::string& p) override {
        // The name is the text after the last backslash.
        const std::string name = p.substr(p.rfind('\\') + 1);
        if (name == "big.bin") return std::make_unique<Zeros>(bigSize);
        if (name.size() == 11 && name[0] == 'f') return std::make_unique<Text>(name);
        if (name == "zz_after.txt") return std::make_unique<Text>("after the rest");
        // Any other name is the existing archive, read back by an update.
        return real.OpenRead(p);  // the archive
    }
    std::unique_ptr<zip::ZipOutput> CreateReplacing(const std::string& t) override {
        // Small archives go to disk as usual; only the big case needs holes.
        if (bigSize == 0) return real.CreateReplacing(t);
        const std::string host = ToHost(t);
        // Writes to the target name plus ".tmp", renamed into place at Commit.
        return std::make_unique<Sparse>(host + ".tmp", host);
    }
    bool FileExists(const std::string& p) override { return real.FileExists(p); }
    std::string FromAnsi(const std::string& t) override { return t; }
    std::string ToAnsi(const std::string& t) override { return t; }

    // Maps the archiver's path to a host path; GeneratedTree sets it.
    std::function<std::string(const std::string&)> ToHost;
};

// Facts of an archive python reads: the entries, whether the 64-bit end
// records are there, and the text of one entry.
struct Zip64Facts {
    bool read = false;
    std::size_t entries = 0;
    bool endRecord64 = false;
    std::string after;
    std::uint64_t afterOffset = 0;
    std::uint64_t bigSize = 0;
};

// Python reports the entry count and whether the 4 bytes 42 from the end carry the ZIP64 locator
// signature, which sits 20 bytes before a 22-byte classic end record when there is no comment. It
// also gives zz_after.txt's text and header offset, and big.bin's size or 0. The tagged lines are
// parsed back into Zip64Facts, and read is false when python failed.
Zip64Facts PythonFacts(const TempFolder& scratch, const std::filesystem::path& archive) {
    const auto output = RunPython(scratch,
                                  "import sys, zipfile\n"
                                  "z = zipfile.ZipFile(sys.argv[1])\n"
                                  "data = open(sys.argv[1], 'rb')\n"
                                  "data.seek(-22 - 20, 2)\n"
                                  "print('N', len(z.infolist()))\n"
                                  "print('Z64', 1 if data.read(4) == b'PK\\x06\\x07' else 0)\n"
                                  "i = z.getinfo('zz_after.txt')\n"
                                  "print('AFTER', z.read(i).decode(), i.header_offset)\n"
                                  "print('BIG', z.getinfo('big.bin').file_size if 'big.bin' in z.namelist() else 0)\n",
                                  archive);
    Zip64Facts f;
    f.read = output.has_value();
    std::istringstream in(output.value_or(""));
    std::string tag;
    while (in >> tag) {
        if (tag == "N") in >> f.entries;
        else if (tag == "Z64") in >> f.endRecord64;
        else if (tag == "AFTER") {
            // "after the rest" is read as three words and joined back, so the text must stay three
            // words.
            std::string a, b, c;
            in >> a >> b >> c >> f.afterOffset;
            f.after = a + " " + b + " " + c;
        } else if (tag == "BIG") in >> f.bigSize;
    }
    return f;
}

struct GeneratedTree {
    ZipTree t;
    GeneratedFiles files;
    GeneratedTree() {
        // The lambda captures this, so the tree must stay where it was built. The last segment of
        // the archive path is placed in the host "out" folder.
        files.ToHost = [this](const std::string& path) {
            return (HostPath(t.folder, "out") / path.substr(path.rfind('\\') + 1)).string();
        };
    }
    // Keeps only the last message: there may be 100,000s.
    int Run(ReplaceMode mode = ReplaceMode::Always) {
        ZipArchiver a(files);
        EXPECT_TRUE(a.SetArchiveName(t.Archive()));
        a.options.include = t.Src() + "\\*.*";
        a.options.compressionLevel = zip::kCompressOff;
        a.options.replace = mode;
        // One empty slot that each message overwrites in turn.
        t.messages.assign(1, "");
        return a.Run([this](const std::string& m) { t.messages.back() = m; });
    }
};

// What an archive of 65,535 entries looked like before the 64-bit records: the
// classic end record alone, its count at 0xFFFF.
std::optional<zip::ZipDirectory> ReadWithoutThe64BitRecords(const ZipTree& t) {
    std::string bytes = t.folder.Read("out/backup.zip");
    // With no comment, the classic end record is the last 22 bytes. The 20-byte ZIP64 locator sits
    // just before it, and the 56-byte ZIP64 end record before that.
    const std::size_t end = bytes.size() - 22;
    // An archive without the locator has no 64-bit records to strip.
    if (bytes.compare(end - 20, 4, "PK\x06\x07") != 0) return std::nullopt;
    // Cuts out the 56-byte record and the 20-byte locator together, leaving the classic end record
    // alone.
    bytes.erase(end - 20 - 56, 56 + 20);
    t.folder.Write("out/classic.zip", bytes);
    auto input = zip::RealZipFiles().OpenRead(t.folder.dir() + "out\\classic.zip");
    if (!input) return std::nullopt;
    auto dir = zip::ReadZipDirectory(*input);
    // The input is released before the copy is removed, so the file is no longer held open.
    input.reset();
    std::filesystem::remove(HostPath(t.folder, "out/classic.zip"));
    return dir;
}

// One archive grows to 65,534, then 65,535, then 65,536 entries. The first run adds all of them;
// later runs under Never add only the one new f file. A count of 65,535 already needs the 64-bit
// records, and a reader given only the classic record must still find all 65,535 entries.
TEST(ZipLibraryTest, EntryCountsFromTheClassicLimitOnUse64BitRecords) {
    SKIP_WITHOUT_PYTHON();
    // One archive grown a file at a time across the limit, each run reading
    // back what the one before wrote.
    struct Case {
        std::size_t entries;
        bool endRecord64;
    } cases[] = {{65534, false}, {65535, true}, {65536, true}};
    GeneratedTree g;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entries);
        const bool first = &c == &cases[0];
        // For 65,534 entries this lists 65,533 small files plus zz_after.txt.
        g.files.count = c.entries - 1;  // and "zz_after.txt"
        ASSERT_EQ(g.Run(ReplaceMode::Never), first ? int(c.entries) : 1);
        EXPECT_EQ(ZipMsgType(g.t.messages.back()), zip::kMsgComplete);
        const Zip64Facts f = PythonFacts(g.t.folder, g.t.HostArchive());
        ASSERT_TRUE(f.read);
        EXPECT_EQ(f.entries, c.entries);
        EXPECT_EQ(f.endRecord64, c.endRecord64);
        EXPECT_EQ(f.after, "after the rest");
        ExpectUnzipAccepts(g.t.HostArchive());
        if (c.entries == 65535) {
            const auto classic = ReadWithoutThe64BitRecords(g.t);
            ASSERT_TRUE(classic.has_value());
            EXPECT_EQ(classic->entries.size(), 65535u);
            EXPECT_EQ(classic->entries.front().name, "f000000.txt");
        }
    }
}

TEST(ZipLibraryTest, PlainArchivesHoldNo64BitRecords) {
    ZipTree t;
    t.Put("a.txt", "alpha");
    t.Put("b.txt", std::string(3000, 'b'));
    ZipArchiver a = t.Archiver();
    ASSERT_EQ(t.Run(a), 2);
    const std::string bytes = t.folder.Read("out/backup.zip");
    EXPECT_EQ(bytes.find("PK\x06\x06"), std::string::npos);
    EXPECT_EQ(bytes.find("PK\x06\x07"), std::string::npos);
    // Only the headers, the names and the data: no extra field anywhere.
    auto in = zip::RealZipFiles().OpenRead(t.Archive());
    ASSERT_TRUE(in);
    const auto dir = zip::ReadZipDirectory(*in);
    ASSERT_TRUE(dir.has_value());
    // Starts from the 22-byte end record. Each entry adds a 30-byte local header, a 46-byte
    // central header, its name twice and its packed data, so a.txt adds 30 + 46 + 10 plus its
    // data.
    std::uint64_t expected = 22;
    for (const auto& e : dir->entries) {
        expected += 30 + 46 + 2 * e.name.size() + e.compressedSize;
        // Needed version 20 and no flags, since both names are ASCII and nothing needs the 64-bit
        // fields.
        EXPECT_EQ(e.versionNeeded, 20) << e.name;
        EXPECT_EQ(e.flags, 0) << e.name;
    }
    EXPECT_EQ(bytes.size(), expected);
}

// Needs 4 GB of zeros read, checked and, when deflated, packed: seconds, so
// only on request.
bool BigZipTestsWanted() { return std::getenv("TAVRIX_BIG_ZIP_TESTS") != nullptr; }

// big.bin is 2^32 + 12,345 bytes, just past what 32-bit fields hold, and it is written both stored
// and deflated into a sparse output. When stored, zz_after.txt starts beyond that size. A second
// run adds one small file, so our own reader must read the 64-bit fields back.
TEST(ZipLibraryTest, FilesOf4GbAndOffsetsBeyondUse64BitFields) {
    SKIP_WITHOUT_PYTHON();
    if (!BigZipTestsWanted()) GTEST_SKIP() << "set TAVRIX_BIG_ZIP_TESTS=1 to run it";
    constexpr std::uint64_t kBig = 0x100000000ull + 12345;
    struct Case {
        int level;
    } cases[] = {{zip::kCompressOff}, {zip::kCompressMinimum}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        GeneratedTree g;
        g.files.bigSize = kBig;
        ZipArchiver a(g.files);
        ASSERT_TRUE(a.SetArchiveName(g.t.Archive()));
        a.options.include = g.t.Src() + "\\*.*";
        a.options.compressionLevel = c.level;
        ASSERT_EQ(g.t.Run(a), 2);
        const Zip64Facts f = PythonFacts(g.t.folder, g.t.HostArchive());
        ASSERT_TRUE(f.read);
        EXPECT_EQ(f.bigSize, kBig);
        EXPECT_EQ(f.after, "after the rest");
        if (c.level == zip::kCompressOff) {
            EXPECT_GT(f.afterOffset, kBig);
        }
        ExpectUnzipAccepts(g.t.HostArchive());

        // Read back by our reader when the next run adds a file.
        g.files.count = 1;
        EXPECT_EQ(g.Run(ReplaceMode::Never), 1);
        EXPECT_EQ(ZipMsgType(g.t.messages.back()), zip::kMsgComplete);
        ExpectUnzipAccepts(g.t.HostArchive());
    }
}

// zip -fz forces the 64-bit records. An update under Never must keep both existing entries, stored
// or deflated, and add only c.txt.
TEST(ZipLibraryTest, ArchivesOtherToolsMadeWith64BitRecordsAreUpdated) {
    SKIP_WITHOUT_PYTHON();
    if (!CommandAvailable("zip")) GTEST_SKIP() << "Info-ZIP zip is not available";
    struct Case {
        const char* what;
        const char* command;  // run in src, writing ../out/backup.zip
    } cases[] = {
        {"deflated", "zip -q -fz ../out/backup.zip a.txt sub/b.txt"},
        {"stored", "zip -q -0 -fz ../out/backup.zip a.txt sub/b.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZipTree t;
        t.Put("a.txt", "alpha from the other tool");
        t.Put("sub/b.txt", std::string(20000, 'b'));
        // Runs in src so entry names are relative, such as "sub/b.txt".
        const std::string command = "cd '" + HostPath(t.folder, "src").string() + "' && " + c.command;
        ASSERT_EQ(std::system(command.c_str()), 0);
        t.Put("c.txt", "charlie");
        ZipArchiver a = t.Archiver(ReplaceMode::Never);
        a.options.recurse = true;
        EXPECT_EQ(t.Run(a), 1);
        const ArchiveListing l = t.List();
        EXPECT_TRUE(l.crcsGood);
        EXPECT_EQ(Names(l), (std::set<std::string>{"a.txt", "sub/b.txt", "c.txt"}));
        EXPECT_EQ(l.entries.at("a.txt").crc, Crc("alpha from the other tool"));
        EXPECT_EQ(l.entries.at("sub/b.txt").size, 20000u);
        ExpectUnzipAccepts(t.HostArchive());
    }
}

}  // namespace
}  // namespace tavrix::test
