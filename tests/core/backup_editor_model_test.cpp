// The backup editor's decisions: the stored mask list and its editing, the
// preview's scan of a real folder tree with its counts and size texts, and
// what the dialog's fields store at OK.
#include "editors/backup_editor_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>

#include "core/event_table.h"
#include "core/test_support.h"
#include "zip/zip_library.h"

namespace tavrix {
namespace {

// Split keeps only the pieces that a bar closes, and Join puts a bar after each mask. For example,
// "*.tmp|*.bak" splits to {"*.tmp"} because "*.bak" has no bar after it, and it joins back as
// "*.tmp|". "||" gives two empty masks that join back to "||".
TEST(BackupMaskList, SplitsEveryPieceFollowedByABarAndJoinsThemBack) {
    struct Case {
        const char* stored;
        std::vector<std::string> masks;
        const char* joined;  // what a rewrite of the list stores
    } cases[] = {
        {"", {}, ""},
        {"*.tmp|", {"*.tmp"}, "*.tmp|"},
        {"*.tmp|ms*.dll|", {"*.tmp", "ms*.dll"}, "*.tmp|ms*.dll|"},
        // Text after the last bar is no mask and does not survive a rewrite.
        {"*.tmp|*.bak", {"*.tmp"}, "*.tmp|"},
        {"*.bak", {}, ""},
        {"a b.[!x]?|", {"a b.[!x]?"}, "a b.[!x]?|"},
        {"||", {"", ""}, "||"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        const std::vector<std::string> masks = zip::SplitMaskList(c.stored);
        EXPECT_EQ(masks, c.masks);
        EXPECT_EQ(zip::JoinMaskList(masks), c.joined);
        // A list that has been joined once splits back to the same masks, so saving it a second
        // time loses nothing more.
        EXPECT_EQ(zip::SplitMaskList(zip::JoinMaskList(masks)), masks);
        // Building the model from the stored text already rewrites it, so Stored() gives the
        // joined form and not the raw field.
        EXPECT_EQ(ExcludeListModel(c.stored).Stored(), c.joined);
    }
}

// An exact repeat is refused, but "*.TMP" is added next to "*.tmp", so the repeat check here is
// case-sensitive. A text with no dot, a leading dot, a trailing dot, or no text at all is no file
// spec. Any bar, wherever it sits, is refused on its own grounds.
TEST(BackupMaskList, AddRefusesWhatIsNoFileSpecAndExactRepeats) {
    struct Case {
        const char* text;
        MaskAdd result;
    } cases[] = {
        {"*.tmp", MaskAdd::AlreadyListed}, {"*.TMP", MaskAdd::Added}, {"a.b", MaskAdd::Added},
        {"abc", MaskAdd::NotAFileSpec},    {".exe", MaskAdd::NotAFileSpec}, {"abc.", MaskAdd::NotAFileSpec},
        {"", MaskAdd::NotAFileSpec},       {"ms*.dll", MaskAdd::Added},
        // Each mask ends in "|" in the field: "x|*.txt" would come back as two.
        {"x|*.txt", MaskAdd::HoldsSeparator}, {"*.t|t", MaskAdd::HoldsSeparator},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Each case starts from a fresh one-mask list, so a mask added in one case cannot turn a
        // later case into a repeat.
        ExcludeListModel list("*.tmp|");
        EXPECT_EQ(list.Add(c.text), c.result);
        // Only an Added result changes the stored text, by appending the mask and its bar; every
        // refusal leaves "*.tmp|" as it was.
        EXPECT_EQ(list.Stored(), c.result == MaskAdd::Added ? "*.tmp|" + std::string(c.text) + "|" : "*.tmp|");
    }
    // The repeat message names the mask, the bar refusal is the shared kPartSeparatorRefusal text,
    // and the file-spec message ignores the text and breaks its lines with "\r".
    EXPECT_EQ(MaskAddMessage(MaskAdd::AlreadyListed, "*.tmp"), "*.tmp is already in the list.");
    EXPECT_EQ(MaskAddMessage(MaskAdd::HoldsSeparator, "x|*.txt"), kPartSeparatorRefusal);
    EXPECT_EQ(MaskAddMessage(MaskAdd::NotAFileSpec, "abc"),
              "Please enter a file spec to exclude.  This\rmay be any valid file name or wildcard expression\r"
              "(*.exe, ms*.dll, etc.)");
}

// Indexes outside 0..2 of a three-entry list change nothing. Deleting index 1 shifts c.x down to
// 0, so two deletes at 0 remove a.x and then c.x, leaving no bar at all.
TEST(BackupMaskList, DeleteTakesOutOnlyAnEntryThatIsThere) {
    ExcludeListModel list("a.x|b.x|c.x|");
    list.Delete(-1);
    list.Delete(3);
    EXPECT_EQ(list.Stored(), "a.x|b.x|c.x|");
    list.Delete(1);
    EXPECT_EQ(list.Stored(), "a.x|c.x|");
    list.Delete(0);
    list.Delete(0);
    EXPECT_EQ(list.Stored(), "");
}

// The units step at strictly more than 1000, 1000000 and 1000000000 bytes and divide by powers of
// 1000, with two decimals. So 1000 stays "1000 bytes" and 1001 becomes "1.00KB". GB is the top
// unit: 12345678901234 / 1e9 = 12345.678…, shown as "12345.68GB". Zero shows nothing.
TEST(BackupPreviewTexts, FileSizesAndTotals) {
    struct SizeCase {
        std::uint64_t bytes;
        const char* text;
    } sizes[] = {
        {0, ""},
        {1, "1 bytes"},
        {1000, "1000 bytes"},
        {1001, "1.00KB"},
        {1000000, "1000.00KB"},
        {1000001, "1.00MB"},
        {1000000000, "1000.00MB"},
        // Past 32 bits: a DVD image must not wrap round to a small size.
        {4700000000ull, "4.70GB"},
        {12345678901234ull, "12345.68GB"},
    };
    for (const SizeCase& c : sizes) EXPECT_EQ(FileSizeText(c.bytes), c.text) << c.bytes;

    // The total is given in kilobytes. With whole set, it shows a whole number in the unit, so
    // 1001 gives "1MB". Without it, decimals appear only as needed, so 1500 gives "1.5MB", 2000
    // gives "2MB" and 1234567 gives "1.23GB".
    struct TotalCase {
        std::uint64_t kilobytes;
        bool whole;
        const char* text;
    } totals[] = {
        {0, true, "0KB"},        {0, false, "0KB"},          {1000, true, "1000KB"},  {1001, true, "1MB"},
        {1500, false, "1.5MB"},  {2000, false, "2MB"},       {1234567, false, "1.23GB"},
        {1000000, true, "1000MB"}, {5000000000ull, true, "5000GB"},
    };
    for (const TotalCase& c : totals) EXPECT_EQ(TotalSizeText(c.kilobytes, c.whole), c.text) << c.kilobytes;

    // Without disk figures both values read zero. The pair is (total, free) in bytes, divided by
    // 2^30 with one decimal: 500 << 30 gives 500.0 and 3 << 29 gives 1.5.
    EXPECT_EQ(FreeSpaceText(std::nullopt), "0.0GB total, 0.0GB free");
    EXPECT_EQ(FreeSpaceText(std::pair<std::uint64_t, std::uint64_t>{500ull << 30, 3ull << 29}),
              "500.0GB total, 1.5GB free");
}

// The extension runs from the last dot to the end and keeps its case, even across a backslash, as
// "C:\v1.2\tool" shows. ".exe" in any case takes icon slot 2, dll/drv/cpl/vxd take 6, and
// everything else takes 0.
TEST(BackupPreviewTexts, ExtensionsIconsAndScrollRange) {
    struct Case {
        const char* name;
        const char* extension;
        int slot;
    } cases[] = {
        {"setup.EXE", ".EXE", 2}, {"ole32.dll", ".dll", 6}, {"a.drv", ".drv", 6}, {"desk.Cpl", ".Cpl", 6},
        {"x.vxd", ".vxd", 6},     {"notes.txt", ".txt", 0}, {"README", "", 0},    {"C:\\v1.2\\tool", ".2\\tool", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetFileExtension(c.name), c.extension) << c.name;
        EXPECT_EQ(StockIconSlotFor(c.name), c.slot) << c.name;
    }
    // The expected maxima match count minus 5 with a floor of 1: 20 gives 15, 7 gives 2, and 6 or
    // fewer give 1.
    EXPECT_EQ(PreviewScrollMaximum(0), 1);
    EXPECT_EQ(PreviewScrollMaximum(6), 1);
    EXPECT_EQ(PreviewScrollMaximum(7), 2);
    EXPECT_EQ(PreviewScrollMaximum(20), 15);
}

// A DOS time with a time of day shows the date and the time with seconds; exactly midnight shows
// only the date; a zero time shows nothing.
TEST(BackupPreviewTexts, ModifiedShowsTheDateAndTimeUnlessMidnight) {
    test::EnUsFormat format;
    EXPECT_EQ(ModifiedText(format, zip::DosTime(2026, 12, 15, 7, 13, 4)), "12/15/2026 7:13:04 AM");
    EXPECT_EQ(ModifiedText(format, zip::DosTime(2026, 1, 2, 0, 0, 0)), "1/2/2026");
    EXPECT_EQ(ModifiedText(format, 0), "");
}

// ---- The scan over a real tree ------------------------------------------------------

// Lets the scan run a number of steps, then stops it as an abort key would.
class ScriptedProgress : public ScanProgress {
public:
    explicit ScriptedProgress(long stepsAllowed = -1) : allowed_(stepsAllowed) {}
    // Each call counts a step, and the call whose count reaches the allowance returns false. With
    // 2 allowed, call 1 continues and call 2 stops. A negative allowance never stops.
    bool Continue() override {
        ++steps;
        return allowed_ < 0 || steps < allowed_;
    }
    // Every progress text is kept in order, so a test can check what was reported before an abort.
    void Progress(const std::string& text) override { texts.push_back(text); }
    long steps = 0;
    std::vector<std::string> texts;

private:
    // Negative means unlimited.
    long allowed_;
};

// source/: A.TMP, b.txt (1000 bytes), c.dat (1001 bytes), empty.log (0),
//   sub/: d.txt (2048), e.TMP, loop -> source/ (a link back up), deep/: f.txt (4096)
//   other/: g.txt (1)
class BackupScanTest : public ::testing::Test {
protected:
    test::TempFolder folder;
    std::string source;
    // The listing and the count read the real disk through the zip library's file access.
    zip::ZipFiles& files = zip::RealZipFiles();

    // source carries backslashes, as sourcePath and the folder list expect. std::filesystem gets a
    // copy with forward slashes so that the folders can be made.
    void SetUp() override {
        namespace fs = std::filesystem;
        source = folder.dir() + "source";
        std::string native = source;
        std::replace(native.begin(), native.end(), '\\', '/');
        const fs::path root = native;
        fs::create_directories(root / "sub" / "deep");
        fs::create_directories(root / "other");
        Write("A.TMP", 10);
        Write("b.txt", 1000);
        Write("c.dat", 1001);
        Write("empty.log", 0);
        Write("sub/d.txt", 2048);
        Write("sub/e.TMP", 5000);
        Write("sub/deep/f.txt", 4096);
        Write("other/g.txt", 1);
        std::error_code error;
        // The error_code form reports a failure instead of throwing, so each platform can decide
        // below how to handle it.
        fs::create_directory_symlink(root, root / "sub" / "loop", error);
#ifdef _WIN32
        // The MinGW library cannot make links; the Windows listing's skip of
        // reparse points is the same one the archiver's tests cover.
        if (error) std::fprintf(stderr, "no loop in this build: %s\n", error.message().c_str());
#else
        // Elsewhere the loop case is the point of the tree, so a failed link stops the test.
        ASSERT_FALSE(error) << "no link: " << error.message();
#endif
    }
    // Each file is filled with 'x' up to the given byte count, which the size checks rely on.
    void Write(const std::string& name, std::size_t bytes) { folder.Write("source/" + name, std::string(bytes, 'x')); }

    // Folders get a trailing backslash so the expected lists tell them apart from files.
    static std::vector<std::string> Names(const BackupListing& l) {
        std::vector<std::string> names;
        for (const BackupListEntry& e : l.entries) names.push_back(e.name + (e.isFolder ? "\\" : ""));
        return names;
    }
};

TEST_F(BackupScanTest, ListsTheFirstLevelCountsTheTreeAndDoesNotFollowALoop) {
    struct Case {
        bool recurse;
        const char* excludes;
        std::vector<std::string> names;
        long files;
        long folders;
        const char* result;
        const char* total;
    } cases[] = {
        {false, "", {"A.TMP", "b.txt", "c.dat", "empty.log"}, 4, 0, "4 files selected", "Total: 0KB"},
        // A mask in lower case hides names in capitals too, at every level.
        {false, "*.tmp|", {"b.txt", "c.dat", "empty.log"}, 3, 0, "3 files selected", "Total: 0KB"},
        {true,
         "*.tmp|",
         {"b.txt", "c.dat", "empty.log", "other\\", "sub\\"},
         6,
         3,
         "6 files in 3 directories selected",
         "Total: 6KB"},
        // A last mask without its bar excludes nothing.
        {true, "*.tmp", {"A.TMP", "b.txt", "c.dat", "empty.log", "other\\", "sub\\"}, 8, 3,
         "8 files in 3 directories selected", "Total: 10KB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.excludes) + (c.recurse ? " recursing" : ""));
        ScanRequest request{source, c.recurse, c.excludes};
        ScriptedProgress progress;
        const BackupListing l = ListSource(files, request, progress);
        EXPECT_FALSE(l.aborted);
        EXPECT_EQ(Names(l), c.names);
        EXPECT_EQ(l.fileCount, c.files);
        EXPECT_EQ(l.folderCount, c.folders);
        EXPECT_EQ(ListingResultText(l), c.result);
        // The listing stores its source with a trailing backslash.
        EXPECT_EQ(l.sourcePath, source + "\\");
        // The count gets its own progress, so the listing's steps do not count against it.
        ScriptedProgress sizing;
        EXPECT_EQ(CountSizes(files, l, request, sizing).text, c.total);
        if (c.recurse) {
            // The folders found hold full paths at every depth but not the loop. They are compared
            // as a set because their order is not checked.
            const std::set<std::string> folders(l.folders.begin(), l.folders.end());
            EXPECT_EQ(folders, (std::set<std::string>{source + "\\other\\", source + "\\sub\\",
                                                      source + "\\sub\\deep\\"}));
        }
    }
}

// Entries keep byte sizes and not kilobytes, so the 0-byte file shows nothing and the 1001-byte
// one shows "1.00KB".
TEST_F(BackupScanTest, SizesOfTheListedFilesKeepTheirBytes) {
    ScriptedProgress progress;
    const BackupListing l = ListSource(files, {source, false, ""}, progress);
    std::vector<std::string> texts;
    for (const BackupListEntry& e : l.entries) texts.push_back(FileSizeText(e.size));
    EXPECT_EQ(texts, (std::vector<std::string>{"10 bytes", "1000 bytes", "1.00KB", ""}));
}

// The listing keeps the two entries it had when the second Continue returned false, and the result
// text says it was aborted.
TEST_F(BackupScanTest, AnAbortEndsTheListingOrTheCountWhereItIs) {
    ScriptedProgress stopAtSecond(2);
    const BackupListing l = ListSource(files, {source, true, ""}, stopAtSecond);
    EXPECT_TRUE(l.aborted);
    EXPECT_EQ(stopAtSecond.steps, 2);
    EXPECT_EQ(Names(l), (std::vector<std::string>{"A.TMP", "b.txt"}));
    EXPECT_EQ(ListingResultText(l), "2 files in 0 directories (listing aborted)");

    ScriptedProgress whole;
    // The counts below run over a complete listing, so only the count's own progress stops them.
    const BackupListing all = ListSource(files, {source, true, ""}, whole);
    ScriptedProgress stopAtFirst(1);
    // A stop on the first step gives "aborted" in place of a size. A stop on the third step keeps
    // the size reached, with two "found" reports made before it.
    EXPECT_EQ(CountSizes(files, all, {source, true, ""}, stopAtFirst).text, "abort at: aborted");
    ScriptedProgress stopAtThird(3);
    const SizeCount count = CountSizes(files, all, {source, true, ""}, stopAtThird);
    EXPECT_TRUE(count.aborted);
    EXPECT_EQ(count.text, "abort at: 0KB");
    EXPECT_EQ(stopAtThird.texts, (std::vector<std::string>{"found: 0KB", "found: 0KB"}));
}

// A source that does not exist gives no entries and zero counts. Recursing uses the "in N
// directories" form of the text.
TEST_F(BackupScanTest, AMissingSourceListsNothing) {
    ScriptedProgress progress;
    const BackupListing l = ListSource(files, {source + "\\nothing here", true, ""}, progress);
    EXPECT_TRUE(l.entries.empty());
    EXPECT_EQ(ListingResultText(l), "0 files in 0 directories selected");
}

// ---- frmBackup's fields ------------------------------------------------------------

struct BackupFixture : test::EditedEventFixture {
    // The model works on the fixture's core, where the edited event and the settings live.
    BackupEditorModel model{core};
    // By default the event is empty, and it is edited under the name "Backup".
    explicit BackupFixture(EventRecord e = {}) : EditedEventFixture(std::move(e), "Backup") {}
};

// In the options field the first character is the replace choice and the second the compression;
// missing characters read as "0", so "" stores "00" and "1" stores "10". A non-digit such as the
// "x" in "x1" reads as 0 and is stored back as "0". An out-of-range 7 or 5 leaves that choice
// empty, sets the error message, and is stored back unchanged.
TEST(BackupEditorModel, OpensTheOptionsAndStoresThemAsClicksDo) {
    struct Case {
        const char* options;
        const char* recurse;
        int replace;      // -1: no entry
        int compression;  // -1: none chosen
        bool recursing;
        const char* stored;
        const char* error;
    } cases[] = {
        {"01", "F", 0, 1, false, "01", ""},
        {"22", "t", 2, 2, true, "22", ""},
        {"", "T", 0, 0, true, "00", ""},
        {"1", "", 1, 0, false, "10", ""},
        {"x1", "F", 0, 1, false, "01", ""},
        {"71", "F", -1, 1, false, "71", " Error #380 Invalid property value In Backup Editor Load"},
        {"05", "F", 0, -1, false, "05", " Error #340 Control array element '5' doesn't exist In Backup Editor Load"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        EventRecord e;
        e[fldOptions] = c.options;
        e[fldWaveOn] = c.recurse;
        e[fldAskChoice] = "0";
        e[fldAskTime] = "0";
        BackupFixture f(e);
        // Load reports an error exactly when it set a message.
        EXPECT_EQ(f.model.Load(1), *c.error != '\0');
        EXPECT_EQ(f.core.gErrorMessage, c.error);
        EXPECT_EQ(f.model.view().replace.value_or(-1), c.replace);
        EXPECT_EQ(f.model.view().compression.value_or(-1), c.compression);
        EXPECT_EQ(f.model.view().recurse, c.recursing);
        ASSERT_TRUE(f.model.Ok().has_value());
        EXPECT_EQ(f.stored()[fldOptions], c.stored);
        // The recurse text is stored back as loaded, "t" and "" included, when the box was not
        // clicked.
        EXPECT_EQ(f.stored()[fldWaveOn], c.recurse);
    }
}

// Each choice changes only the model's view. Ok writes the replace and compression digits as "20",
// "T" for the ticked recurse box, and "1" at the start of the log flags. Fields the dialog does
// not touch, such as fldSpare, keep their values.
TEST(BackupEditorModel, ChoicesStoreTheirOwnCharacterAndOkWritesEveryField) {
    EventRecord e;
    e[fldOptions] = "01";
    e[fldSpare] = "kept";
    e[fldExcludeList] = "*.tmp|";
    BackupFixture f(e);
    f.model.Load(1);
    f.model.ReplaceChosen(2);
    f.model.CompressionChosen(0);
    f.model.NameChanged("Nightly");
    // The click still records the tick for Ok even though no folder can be listed.
    EXPECT_FALSE(f.model.RecurseClicked(true));  // no source folder: nothing to list
    f.model.LogLevelChosen(1);
    EXPECT_EQ(f.stored()[fldOptions], "01") << "nothing written before OK";
    ASSERT_EQ(f.model.Ok(), 1);
    EXPECT_EQ(f.stored()[fldOptions], "20");
    EXPECT_EQ(f.stored()[fldDescription], "Nightly");
    EXPECT_EQ(f.stored()[fldWaveOn], "T");
    EXPECT_EQ(f.stored()[fldLogFlags].substr(0, 1), "1");
    EXPECT_EQ(f.stored()[fldSpare], "kept");
    EXPECT_EQ(f.stored()[fldExcludeList], "*.tmp|");
}

// The checkbox changes the view at once, but the ShowFileSize setting changes only when Ok runs;
// without Ok it stays 0.
TEST(BackupEditorModel, ShowSizeIsStoredInTheSettingOnlyByOk) {
    for (const bool ok : {false, true}) {
        BackupFixture f;
        f.core.settings.ShowFileSize = 0;
        f.model.Load(1);
        EXPECT_FALSE(f.model.view().showSize);
        EXPECT_TRUE(f.model.ShowSizeClicked(true));
        if (ok) f.model.Ok();
        EXPECT_EQ(f.core.settings.ShowFileSize, ok ? 1 : 0);
    }
}

// A change made with no key pressed stores the source at once and lists an existing folder. After
// a key press, changes are held until the box is left. Leaving stores the typed text even when the
// folder is missing, and a second leave with nothing typed stores nothing.
TEST(BackupEditorModel, TypedSourceWaitsForTheBoxToBeLeftAndAPickedOneHasItsBackslash) {
    BackupFixture f;
    f.model.Load(1);
    const std::string dir = f.folder.dir();
    // A change that is no typing (a pick, a paste by the mouse) lists at once.
    EXPECT_TRUE(f.model.SourceChanged(dir));
    EXPECT_EQ(f.core.WorkEvent[fldProgramDir], dir);
    f.model.SourceKeyPressed();
    EXPECT_FALSE(f.model.SourceChanged(dir + "x"));
    EXPECT_EQ(f.core.WorkEvent[fldProgramDir], dir) << "held while typing";
    EXPECT_FALSE(f.model.SourceLeft(dir + "x")) << "a folder that is not there lists nothing";
    EXPECT_EQ(f.core.WorkEvent[fldProgramDir], dir + "x");
    EXPECT_FALSE(f.model.SourceLeft(dir)) << "nothing typed since";
    EXPECT_EQ(f.core.WorkEvent[fldProgramDir], dir + "x");

    // A destination that does not exist returns false; an existing one is stored.
    EXPECT_FALSE(f.model.DestinationChanged("Q:\\nowhere"));
    EXPECT_TRUE(f.model.DestinationChanged(dir));
    EXPECT_EQ(f.core.WorkEvent[fldWorkDir], dir);
    // A picked folder gets a backslash unless it already ends in one; an empty pick stays empty.
    EXPECT_EQ(BackupEditorModel::PickedFolder("C:\\Data"), "C:\\Data\\");
    EXPECT_EQ(BackupEditorModel::PickedFolder("C:\\"), "C:\\");
    EXPECT_EQ(BackupEditorModel::PickedFolder(""), "");
}

// BeforeExcludeDialog records the masks and AfterExcludeDialog compares them without regard to
// case, so "*.tmp|" to "*.TMP|" counts as no change, while emptying the list or adding a mask
// does.
TEST(BackupEditorModel, TheListingRunsAgainOnlyWhenTheMasksChangeBeyondCase) {
    struct Case {
        const char* before;
        const char* after;
        bool changed;
    } cases[] = {{"*.tmp|", "*.tmp|", false}, {"*.tmp|", "*.TMP|", false}, {"*.tmp|", "", true}, {"", "a.b|", true}};
    for (const Case& c : cases) {
        EventRecord e;
        e[fldExcludeList] = c.before;
        BackupFixture f(e);
        f.model.Load(1);
        f.model.BeforeExcludeDialog();
        f.core.WorkEvent[fldExcludeList] = c.after;
        EXPECT_EQ(f.model.AfterExcludeDialog(), c.changed) << c.before << " -> " << c.after;
    }
}

}  // namespace
}  // namespace tavrix
