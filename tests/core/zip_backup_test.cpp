/*
 * Unit and end-to-end tests for the backup layer that drives the zip archiver from a Backup event.
 * The pure helpers come first: GetField splits the bar-separated progress messages, ZipErrorText,
 * ZipMsgType and ZipMsgPercent read them, and BackupArchiveName turns an event's name into a file
 * name. ShowZipProgress is then checked as the sink that throttles texts, waits and pumps pending
 * messages in both program modes. BackupFixture builds a real source and destination under a
 * temporary folder and runs DoBackup, whose log, status texts, error message and archive the later
 * tests inspect. LockedFiles swaps in a file layer with one unreadable file and one unlistable
 * folder.
 */
#include "engine/zip_backup.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/event_fields.h"
#include "program_fakes.h"
#include "zip/zip_library.h"
#include "zip_test_support.h"

namespace tavrix::test {
namespace {

using testing::HasSubstr;
using testing::Not;

// Fields count from 1. Asking for field 0 or past the last field gives an empty string, two
// separators in a row give an empty field, and a separator of several characters is matched whole,
// as "--" in the seventh case.
TEST(ZipBackupTest, GetFieldSplitsAtTheSeparator) {
    struct Case {
        const char* text;
        const char* sep;
        long n;
        const char* field;
    } cases[] = {
        {"ZIP|12|a.zip|a.txt", "|", 1, "ZIP"}, {"ZIP|12|a.zip|a.txt", "|", 4, "a.txt"},
        {"ZIP|12|a.zip|a.txt", "|", 5, ""},    {"a||c", "|", 2, ""},
        {"a||c", "|", 3, "c"},                 {"", "|", 1, ""},
        {"a--b--c", "--", 3, "c"},             {"a|b", "|", 0, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(GetField(c.text, c.sep, c.n), c.field) << c.text << " #" << c.n;
}

// The fourth field is the text put in brackets and the fifth the detail code. With type 22, code
// 14 gives the disk-full text, 2 the corrupted-archive text and 18 the locked-file text, while an
// unknown code such as 99 leaves only " (detail)". A message cut short after its type still yields
// " ()" rather than failing.
TEST(ZipBackupTest, ErrorTextNamesTheCodeAndTheDetail) {
    struct Case {
        const char* message;
        const char* text;
    } cases[] = {
        {"ZIP|22|x.zip|D:|14|0|0", "The disk is full (D:)"},
        {"ZIP|23|x.zip|x.zip|2|0|0", ".ZIP archive is corrupted (x.zip)"},
        {"ZIP|22|x.zip|a.txt|18|0|0", "Couldn't open file, another user has it locked open (a.txt)"},
        {"ZIP|22|x.zip|detail|99|0|0", " (detail)"},
        {"ZIP|22", " ()"},
    };
    for (const Case& c : cases) EXPECT_EQ(ZipErrorText(c.message), c.text) << c.message;
    // A type field that is not a number reads as 0, and the percent is taken from the seventh
    // field, here 75.
    EXPECT_EQ(ZipMsgType("ZIP|x|"), 0);
    EXPECT_EQ(ZipMsgPercent("ZIP|12|a|b|0|10|75"), 75);
}

// Each case checks one rule, traced on the expected names: ":", " " and "/" each become "_" (so
// "Daily: C/D" gives "Daily__C_D"), an empty name becomes "Backup_#" plus the event index, and a
// name equal to a device name gets a leading "_", in any letter case.
TEST(ZipBackupTest, ArchiveNameIsMadeSafeForFiles) {
    SimCore s;
    s.AddEvent(3, "Daily: C/D");
    s.AddEvent(7, "");
    s.AddEvent(8, "a!b'c+d=e,f.g;h[i]j`k");
    s.AddEvent(9, "Con");
    s.AddEvent(10, "CONOUT$");
    EXPECT_EQ(BackupArchiveName(s.core, 3), "Daily__C_D.zip");
    EXPECT_EQ(BackupArchiveName(s.core, 7), "Backup_#7.zip");
    // Characters map one for one: "!" to "1", "'" to "^", "+" to "-", "=" to "~", and each of ",",
    // ".", ";", "[", "]" and "`" to "_".
    EXPECT_EQ(BackupArchiveName(s.core, 8), "a1b^c-d~e_f_g_h_i_j_k.zip");
    EXPECT_EQ(BackupArchiveName(s.core, 9), "_Con.zip") << "a device name is no archive";
    EXPECT_EQ(BackupArchiveName(s.core, 10), "_CONOUT$.zip");
}

// Compress texts (type 12) are throttled to one per 125 ms of the fake clock. A held-back text is
// not lost but shown when the finish message (type 13) arrives. gZipLastMsgType follows every
// message, whether it is shown or not.
TEST(ZipBackupTest, SinkShowsCompressTextsAtMostEveryEighthSecond) {
    SimCore s;
    s.core.backup.gZipArchiveName = "Daily.zip";
    ShowZipProgress(s.core, s.status, "ZIP|12|x|a.txt|0|100|50");
    EXPECT_EQ(s.status.LastActivity(), "Compressing a.txt -  50%");
    EXPECT_EQ(s.core.backup.gZipLastMsgType, 12);

    // 50 ms after the first text, still inside the 125 ms window, so the 100% text is held back.
    s.time.Pass(50);
    ShowZipProgress(s.core, s.status, "ZIP|12|x|a.txt|0|100|100");
    EXPECT_EQ(s.status.LastActivity(), "Compressing a.txt -  50%") << "shown again within 0.125 s";

    // Now 200 ms after the last shown text, and the finish message brings out the held-back one.
    s.time.Pass(150);
    ShowZipProgress(s.core, s.status, "ZIP|13|x||0|0|0");
    EXPECT_EQ(s.status.LastActivity(), "Compressing a.txt -  100%") << "the skipped text comes on the finish";
    EXPECT_EQ(s.core.backup.gZipLastMsgType, 13);

    // The same text in other letters is no change.
    s.time.Pass(500);
    const std::size_t shown = s.status.activity.size();
    // This differs from the last text only in letter case, so the comparison ignores case and
    // nothing is added.
    ShowZipProgress(s.core, s.status, "ZIP|12|x|A.TXT|0|100|100");
    EXPECT_EQ(s.status.activity.size(), shown);

    // Waiting texts are shown at once and wait.
    const std::uint64_t before = s.f.clock.ticks;
    // The copying (25) and complete (26) texts are measured together against the fake clock's
    // ticks taken just before them.
    ShowZipProgress(s.core, s.status, "ZIP|25|x|x|0|0|0");
    EXPECT_EQ(s.status.LastActivity(), "Copying Daily.zip");
    ShowZipProgress(s.core, s.status, "ZIP|26|x|x|0|0|0");
    EXPECT_EQ(s.status.LastActivity(), "Daily.zip complete");
    EXPECT_GE(s.f.clock.ticks - before, 750u);

    // An error message is kept, not shown.
    ShowZipProgress(s.core, s.status, "ZIP|22|x|D:|14|0|0");
    // Type 22 is turned into text by ZipErrorText and stored in gZipError, and the activity line
    // keeps its last text.
    EXPECT_EQ(s.core.backup.gZipError, "The disk is full (D:)");
    EXPECT_EQ(s.core.backup.gZipLastMsgType, 22);
    EXPECT_EQ(s.status.LastActivity(), "Daily.zip complete");
}

// In the runner mode (WexloMode) there is neither throttling nor waiting. Each of the six messages
// gives exactly one activity text, in order: type 10 as "Searching..." and type 13 as "Finished
// zipping" with the archive name. The clock does not move.
TEST(ZipBackupTest, RunnerSinkShowsEveryMessageAtOnce) {
    SimCore s(WexloMode());
    s.core.backup.gZipArchiveName = "Daily.zip";
    const std::uint64_t before = s.f.clock.ticks;
    for (const char* m : {"ZIP|10|x||0|0|0", "ZIP|12|x|a.txt|0|9|0", "ZIP|12|x|a.txt|0|9|100", "ZIP|13|x||0|0|0",
                          "ZIP|25|x||0|0|0", "ZIP|26|x||0|0|0"})
        ShowZipProgress(s.core, s.status, m);
    EXPECT_THAT(s.status.activity,
                testing::ElementsAre("Searching...", "Compressing a.txt -  0%", "Compressing a.txt -  100%",
                                     "Finished zipping Daily.zip", "Copying Daily.zip", "Daily.zip complete"));
    EXPECT_EQ(s.f.clock.ticks, before);
}

// Pending messages run at the first message of each kind and then at most
// every 50 ms of a flood, in both programs: one look into the queue per file
// was most of a backup of many small files.
TEST(ZipBackupTest, SinkLetsMessagesRunAtMostEveryFiftiethOfASecondOfAFlood) {
    // Traced for each mode. The first message pumps (1), and the first compress text is a new kind
    // (2). After 10 ms and then 30 ms there is no pump. At 50 ms since the last pump comes a
    // third, 49 ms later none, and 1 ms more makes 50 and a fourth. The error pumps at once (5),
    // and the finish, another kind, pumps (6).
    for (const ProgramMode& mode : {MarlekMode(), WexloMode()}) {
        SimCore s(mode);
        s.core.backup.gZipArchiveName = "Daily.zip";
        struct Step {
            const char* message;
            int passMs;  // before the message
            int pumps;   // counted after it
        } steps[] = {
            {"ZIP|10|x||0|0|0", 0, 1},
            {"ZIP|12|x|a.txt|0|9|0", 0, 2},  // another kind
            {"ZIP|12|x|a.txt|0|9|100", 10, 2},
            {"ZIP|12|x|b.txt|0|9|0", 20, 2},
            {"ZIP|12|x|b.txt|0|9|100", 20, 3},  // 50 ms since the last look
            {"ZIP|12|x|c.txt|0|9|0", 49, 3},
            {"ZIP|12|x|c.txt|0|9|100", 1, 4},
            {"ZIP|22|x|D:|14|0|0", 0, 5},  // an error at once
            {"ZIP|13|x||0|0|0", 0, 6},
        };
        for (const Step& step : steps) {
            s.time.Pass(step.passMs);
            ShowZipProgress(s.core, s.status, step.message);
            EXPECT_EQ(s.pump.pumps, step.pumps) << step.message << (mode.isRunner ? " (runner)" : "");
        }
    }
}

// A Backup event from "src" to "out" of a temporary folder.
struct BackupFixture {
    // Declared first because parts is built from s.status in its initializer, and members are
    // initialized in declaration order.
    SimCore s;
    // The archiver works on the real file system here. The busy-pointer callback is filled in by
    // the constructor.
    BackupParts parts{s.status, zip::RealZipFiles(), {}};
    std::vector<bool> pointer;

    explicit BackupFixture(const ProgramMode& mode = MarlekMode()) : s(mode) {
        // Records each busy-pointer call, so tests can check that it is set once and cleared once,
        // or never used in the runner.
        parts.busyPointer = [this](bool busy) { pointer.push_back(busy); };
        std::filesystem::create_directories(HostPath(s.f.folder, "src"));
        std::filesystem::create_directories(HostPath(s.f.folder, "out"));
        // Index 2 matches gRunIndex below, so DoBackup picks up this event.
        EventRecord& e = s.AddEvent(2, "Daily: C/D");
        e[fldType] = "Backup";
        e[fldProgramDir] = Dir("src");
        e[fldWorkDir] = Dir("out");
        // The first character sets the replace mode, as SecondRunLogsTheReplaceMode shows: "0"
        // never, "1" if newer, "2" always.
        e[fldOptions] = "02";
        s.core.scheduler.gRunIndex = 2;
        // Appears in the log as "(run from Weekly)".
        s.core.scheduler.gRunTrigger = "Weekly";
    }
    // Paths in the form the archiver and log use; HostPath gives the same place on the host.
    std::string Dir(const std::string& name) const { return s.f.folder.dir() + name; }
    EventRecord& Event() { return *s.core.EventTable.Edit(2); }
    void Put(const std::string& name, const std::string& bytes) { PutFile(s.f.folder, "src/" + name, bytes); }
    // The name BackupArchiveName makes from "Daily: C/D".
    std::string Archive() const { return s.f.folder.Read("out/Daily__C_D.zip"); }
    void Run() { DoBackup(s.core, parts); }
};

// A full run against three files, one of them in a subfolder. It checks the log lines, the status
// texts, the busy pointer and the cleared run state, and, where python can read the archive, its
// entries and CRCs.
TEST(ZipBackupTest, BackupZipsTheSourceAndLogsTheRun) {
    BackupFixture b;
    b.Put("a.txt", "alpha");
    b.Put("b.txt", "bravo");
    b.Put("sub/c.txt", "charlie");
    b.Event()[fldWaveOn] = "T";
    b.Run();

    const std::string log = b.s.Log();
    EXPECT_THAT(log, HasSubstr(" - Daily: C/D (run from Weekly)\r\n"));
    EXPECT_THAT(log, HasSubstr("Backup from \"" + b.Dir("src") + "\" to \"" + b.Dir("out") + "\"\r\n"));
    EXPECT_THAT(log, HasSubstr("Added 3 files to Daily__C_D.zip\r\n"));
    EXPECT_THAT(log, HasSubstr(" - Finished Daily: C/D\r\n\r\n"));
    EXPECT_THAT(log, Not(HasSubstr("exists")));
    // The first activity text names the running event. The last is empty because the line is
    // cleared when the backup ends.
    EXPECT_EQ(b.s.status.activity.front(), "Currently running (Daily: C/D)");
    EXPECT_EQ(b.s.status.LastActivity(), "");
    EXPECT_THAT(b.s.status.activity, testing::Contains("Daily__C_D.zip complete"));
    EXPECT_TRUE(b.s.status.errors.empty());
    // After the run the busy pointer has gone on and then off exactly once, gBackupRunning is
    // false and gZipJob holds no archiver job.
    EXPECT_THAT(b.pointer, testing::ElementsAre(true, false));
    EXPECT_FALSE(b.s.core.backup.gBackupRunning);
    EXPECT_EQ(b.s.core.backup.gZipJob, nullptr);
    EXPECT_FALSE(b.Archive().empty());
    if (PythonZipAvailable()) {
        const auto l = ListArchive(b.s.f.folder, HostPath(b.s.f.folder, "out/Daily__C_D.zip"));
        ASSERT_TRUE(l.has_value());
        EXPECT_TRUE(l->crcsGood);
        EXPECT_EQ(l->entries.size(), 3u);
        // Entry names use "/" even though the archiver's paths use backslashes.
        EXPECT_EQ(l->entries.at("sub/c.txt").crc, Crc("charlie"));
    }
}

// Each case runs the same unchanged source twice, so only the second run finds the archive and
// logs its replace mode. With nothing newer on disk, only "2" replaces the existing a.txt.
TEST(ZipBackupTest, SecondRunLogsTheReplaceMode) {
    struct Case {
        const char* options;
        const char* ending;
        const char* added;
    } cases[] = {
        {"0", ", existing files will NOT be updated", "Added 0 files"},
        {"1", ", existing files will be updated if NEWER", "Added 0 files"},
        {"2", ", all files will be updated", "Added 1 files"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        BackupFixture b;
        b.Put("a.txt", "alpha");
        b.Run();
        b.Event()[fldOptions] = c.options;
        b.Run();
        const std::string log = b.s.Log();
        EXPECT_THAT(log, HasSubstr("Archive Daily__C_D.zip exists" + std::string(c.ending) + "\r\n"));
        EXPECT_THAT(log, HasSubstr(std::string(c.added) + " to Daily__C_D.zip"));
    }
}

// Each bad folder is caught before the archiver runs, so no "Backup from" line is logged. In the
// runner mode the text ends in ", exiting." and nothing goes to status.errors; otherwise the error
// message with gErrorHint appended is posted there. In every case gErrorMessage is "Error in
// Daily: C/D - " plus the text.
TEST(ZipBackupTest, MissingFoldersEndTheBackupBeforeTheArchiver) {
    struct Case {
        bool runner;
        const char* source;  // "" empty, "missing" a folder that is not there, else a real one
        const char* destination;
        std::string text;
    } cases[] = {
        {false, "", "out", "Source directory not specified"},
        {false, "missing", "out", "Source directory : {missing}doesn't exist"},
        {false, "src", "", "Destination directory not specified"},
        {false, "src", "missing", "Destination directory : {missing}doesn't exist"},
        {true, "missing", "out", "Source directory : {missing}doesn't exist, exiting."},
        {true, "src", "", "Destination directory not specified, exiting."},
    };
    for (const Case& c : cases) {
        BackupFixture b(c.runner ? WexloMode() : MarlekMode());
        // An empty name stands for an empty field. Anything else becomes a path in the temporary
        // folder, whether or not that folder exists.
        auto folder = [&](const std::string& name) { return name.empty() ? "" : b.Dir(name); };
        b.Event()[fldProgramDir] = folder(c.source);
        b.Event()[fldWorkDir] = folder(c.destination);
        std::string text = c.text;
        // "{missing}" is 9 characters long. It is replaced by the full path of the absent folder,
        // and the message runs straight on into "doesn't exist".
        if (const auto at = text.find("{missing}"); at != std::string::npos) text.replace(at, 9, b.Dir("missing"));
        SCOPED_TRACE(text);
        b.Run();
        EXPECT_THAT(b.s.Log(), HasSubstr(text + "\r\n"));
        EXPECT_THAT(b.s.Log(), Not(HasSubstr("Backup from")));
        EXPECT_EQ(b.s.core.gErrorMessage, "Error in Daily: C/D - " + text);
        if (c.runner) EXPECT_TRUE(b.s.status.errors.empty());
        else EXPECT_THAT(b.s.status.errors, testing::ElementsAre(b.s.core.gErrorMessage + b.s.core.gErrorHint));
        EXPECT_FALSE(b.s.core.backup.gBackupRunning);
        EXPECT_EQ(b.s.status.LastActivity(), "");
    }
}

TEST(ZipBackupTest, EmptySourceFindsNothingToAdd) {
    BackupFixture b;
    b.Run();
    EXPECT_THAT(b.s.Log(), HasSubstr("No files found to add to Daily__C_D.zip\r\n"));
    EXPECT_EQ(b.s.core.gErrorMessage, "");
    EXPECT_FALSE(b.s.f.folder.Exists("out/Daily__C_D.zip"));
}

// The first run makes the archive to compare against. The second run has two new files and is
// aborted during compression, and the old archive must come through byte for byte.
TEST(ZipBackupTest, UserAbortKeepsTheOldArchive) {
    BackupFixture b;
    b.Put("a.txt", "alpha");
    b.Run();
    const std::string before = b.Archive();
    b.Put("b.txt", "bravo");
    b.Put("c.txt", "charlie");
    // The activity line's double-click, inside the sink's message pumping.
    b.s.pump.onPump = [&] {
        // This fires only once a compress message has arrived, so the archiver has a job to stop.
        // Clearing gBackupRunning afterwards also keeps the hook from firing again.
        if (b.s.core.backup.gBackupRunning && b.s.core.backup.gZipLastMsgType == zip::kMsgCompressing) {
            AbortBackup(b.s.core);
            b.s.core.backup.gBackupRunning = false;
        }
    };
    b.Run();
    // The logged line ends with whatever gZipError holds after the abort.
    EXPECT_THAT(b.s.Log(), HasSubstr("Backup aborted by user - " + b.s.core.backup.gZipError + "\r\n"));
    EXPECT_EQ(b.s.core.backup.gZipLastMsgType, zip::kMsgAborted);
    EXPECT_THAT(b.s.core.gErrorMessage, testing::StartsWith("Error in Daily: C/D - Backup aborted by user - "));
    EXPECT_EQ(b.Archive(), before);
}

// A scan under the backup's progress pumping can run another backup. When it
// is done the user's abort must still reach the outer one.
TEST(ZipBackupTest, BackupStartedInsideAnotherLeavesTheOuterOneAbortable) {
    BackupFixture b;
    EventRecord& inner = b.s.AddEvent(3, "Inner");
    inner[fldType] = "Backup";
    inner[fldProgramDir] = b.Dir("src");
    inner[fldWorkDir] = b.Dir("out2");
    inner[fldOptions] = "02";
    std::filesystem::create_directories(HostPath(b.s.f.folder, "out2"));
    b.Put("a.txt", "alpha");
    b.Run();
    const std::string before = b.Archive();
    b.Put("b.txt", "bravo");
    b.Put("c.txt", "charlie");
    bool innerRan = false;
    // The guard lets the inner backup run only once, at the outer one's first compress pump.
    // gRunIndex points at event 3 for that run and is set back to 2 afterwards, so the abort
    // belongs to the outer event.
    b.s.pump.onPump = [&] {
        if (innerRan || !b.s.core.backup.gBackupRunning || b.s.core.backup.gZipLastMsgType != zip::kMsgCompressing) return;
        innerRan = true;
        b.s.core.scheduler.gRunIndex = 3;
        DoBackup(b.s.core, b.parts);
        b.s.core.scheduler.gRunIndex = 2;
        EXPECT_TRUE(b.s.core.backup.gBackupRunning) << "the outer backup still counts as running";
        AbortBackup(b.s.core);
        b.s.core.backup.gBackupRunning = false;
    };
    b.Run();
    ASSERT_TRUE(innerRan);
    // The inner backup wrote its own archive, named from "Inner", in out2.
    EXPECT_TRUE(b.s.f.folder.Exists("out2/Inner.zip"));
    EXPECT_EQ(b.Archive(), before) << "the abort did not reach the outer backup";
    EXPECT_THAT(b.s.core.gErrorMessage, testing::StartsWith("Error in Daily: C/D - Backup aborted by user - "));
}

// A destination file that is not a zip makes the archiver fail. The run ends in error and the
// damaged file is not overwritten.
TEST(ZipBackupTest, ArchiverErrorEndsInError) {
    BackupFixture b;
    b.Put("a.txt", "alpha");
    PutFile(b.s.f.folder, "out/Daily__C_D.zip", "damaged");
    b.Run();
    EXPECT_THAT(b.s.Log(), HasSubstr("Backup ended in error - .ZIP archive is corrupted ("));
    EXPECT_THAT(b.s.core.gErrorMessage, HasSubstr("Error in Daily: C/D - Backup ended in error - "));
    EXPECT_EQ(b.Archive(), "damaged");
}

// The event runs twice with options "22", so the second run finds the archive. Runner log lines
// carry the "[ZR]" prefix and a date from the fake clock, no busy pointer is used, and the archive
// comment records the source folder.
TEST(ZipBackupTest, RunnerLogsItsOwnLinesAndComment) {
    BackupFixture b(WexloMode());
    b.Put("a.txt", "alpha");
    b.Event()[fldOptions] = "22";
    b.Run();
    b.Run();
    const std::string log = b.s.Log();
    EXPECT_THAT(log, HasSubstr("[ZR] 12/15/2026 at 07:13:05 - (Daily: C/D)\r\n"));
    EXPECT_THAT(log, HasSubstr("[ZR] Archive Daily__C_D.zip exists, all files will be updated\r\n"));
    EXPECT_TRUE(b.pointer.empty());
    EXPECT_THAT(b.s.status.activity, testing::Contains("Finished zipping Daily__C_D.zip"));
    if (PythonZipAvailable()) {
        const auto l = ListArchive(b.s.f.folder, HostPath(b.s.f.folder, "out/Daily__C_D.zip"));
        ASSERT_TRUE(l.has_value());
        EXPECT_EQ(l->comment, "Source=" + b.Dir("src"));
    }
}

// With gExiting set, DoBackup shows no activity and makes no archive.
TEST(ZipBackupTest, NothingRunsWhileExiting) {
    BackupFixture b;
    b.Put("a.txt", "alpha");
    b.s.core.gExiting = true;
    b.Run();
    EXPECT_TRUE(b.s.status.activity.empty());
    EXPECT_FALSE(b.s.f.folder.Exists("out/Daily__C_D.zip"));
}

// The real files, less one that cannot be opened and a folder that cannot be listed.
class LockedFiles : public zip::ZipFiles {
public:
    // Every call not overridden below goes to the real file layer.
    zip::ZipFiles& real = zip::RealZipFiles();
    static bool EndsWith(const std::string& s, const std::string& end) {
        return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
    }
    // A folder whose path ends in "\private" fails to list; every other folder is listed by the
    // real layer.
    bool ListFolder(const std::string& f, std::vector<zip::ZipDirEntry>& e) override {
        return !EndsWith(f, "\\private") && real.ListFolder(f, e);
    }
    // Opening locked.txt in any folder yields no input, as if the file could not be opened.
    std::unique_ptr<zip::ZipInput> OpenRead(const std::string& p) override {
        return EndsWith(p, "\\locked.txt") ? nullptr : real.OpenRead(p);
    }
    std::unique_ptr<zip::ZipOutput> CreateReplacing(const std::string& t) override { return real.CreateReplacing(t); }
    bool FileExists(const std::string& p) override { return real.FileExists(p); }
    std::string FromAnsi(const std::string& t) override { return real.FromAnsi(t); }
    std::string ToAnsi(const std::string& t) override { return real.ToAnsi(t); }
};

// In both modes an unreadable file is named in the log and counted in the outcome, and in the
// first case so is an unlistable folder. The outcome also becomes gErrorMessage, so a partial
// backup ends as an error while the readable files are still archived.
TEST(ZipBackupTest, UnreadableFilesAreNamedAndCountedAndTheRestIsSaved) {
    struct Case {
        bool runner;
        bool folderToo;
        std::string outcome;
    } cases[] = {
        {false, true, "Added 2 files to Daily__C_D.zip but skipped 1 file and 1 folder that could not be read"},
        {true, false, "Added 2 files to Daily__C_D.zip but skipped 1 file that could not be read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.outcome);
        LockedFiles files;
        BackupFixture b(c.runner ? WexloMode() : MarlekMode());
        // Replaces the fixture's parts, so DoBackup reads through LockedFiles.
        BackupParts parts{b.s.status, files, {}};
        b.Put("a.txt", "alpha");
        b.Put("locked.txt", "locked");
        b.Put("sub/s.txt", "sierra");
        if (c.folderToo) b.Put("private/p.txt", "papa");
        b.Event()[fldWaveOn] = "T";
        DoBackup(b.s.core, parts);

        const std::string log = b.s.Log();
        EXPECT_THAT(log, HasSubstr("Could not read locked.txt, left out of the backup\r\n"));
        if (c.folderToo) {
            // The folder is named with a trailing backslash.
            EXPECT_THAT(log, HasSubstr("Could not read the folder private\\, left out of the backup\r\n"));
        }
        EXPECT_THAT(log, HasSubstr(c.outcome + "\r\n"));
        EXPECT_EQ(b.s.core.gErrorMessage, "Error in Daily: C/D - " + c.outcome);
        EXPECT_FALSE(b.s.core.backup.gBackupRunning);
        if (PythonZipAvailable()) {
            const auto l = ListArchive(b.s.f.folder, HostPath(b.s.f.folder, "out/Daily__C_D.zip"));
            ASSERT_TRUE(l.has_value());
            EXPECT_TRUE(l->crcsGood);
            EXPECT_EQ(l->entries.size(), 2u);
            EXPECT_TRUE(l->entries.count("sub/s.txt"));
        } else {
            EXPECT_FALSE(b.Archive().empty());
        }
    }
}

// With the only file unreadable, the no-files text gets the skipped count added, is reported as an
// error, and no archive is made.
TEST(ZipBackupTest, NothingReadableIsAnErrorWithNoArchive) {
    LockedFiles files;
    BackupFixture b;
    BackupParts parts{b.s.status, files, {}};
    b.Put("locked.txt", "locked");
    DoBackup(b.s.core, parts);
    const std::string outcome = "No files found to add to Daily__C_D.zip but skipped 1 file that could not be read";
    EXPECT_THAT(b.s.Log(), HasSubstr(outcome + "\r\n"));
    EXPECT_EQ(b.s.core.gErrorMessage, "Error in Daily: C/D - " + outcome);
    EXPECT_FALSE(b.s.f.folder.Exists("out/Daily__C_D.zip"));
}

}  // namespace
}  // namespace tavrix::test
