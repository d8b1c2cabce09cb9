/*
 * Tests how the data file is loaded, read in parts, saved, converted from the older format, and
 * replaced by the blank fallback table. Each test builds a DataFileFixture, writes bytes into its
 * folder, and calls LoadDataFile, SaveDataFile or a DataFileReading directly. It then checks the
 * event table, the settings, the questions queued on the fake prompt, the fake clock's moments and
 * the file bytes left on disk. Expected files are built with Join and FileLines, separately from
 * the writer, so a writer change that alters bytes fails the round-trip tests. Failures are
 * injected through the fake file system's fail hook and the protector's refuse flag.
 */
#include "core/data_file.h"
#include "core/data_file_io.h"
#include "core/data_file_reload.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/event_table.h"
#include "core/password_codec.h"
#include "core/test_support.h"

namespace tavrix {
namespace {

using test::CoreFixture;
using test::TempFolder;

// The current-format header line, compared exactly; the tests below show that case differences
// make the file count as older format.
const std::string kHeader = "!Tavrix 3!";

// Adds the line end after every line, the last one too, so a non-empty result always ends with it
// and an empty vector gives "". Tests that need a last line without its end trim the result
// themselves.
std::string Join(const std::vector<std::string>& lines, const std::string& end = "\r\n") {
    std::string out;
    for (const auto& line : lines) out += line + end;
    return out;
}

// A data file's lines, written here independently of the writer.
std::vector<std::string> FileLines(const EventList& table, bool header = true) {
    // The header is optional so a test can build a file that has event lines but no header.
    std::vector<std::string> lines;
    if (header) lines.push_back(kHeader);
    // Each event adds all of its fields in order, one line per field, with no separator between
    // events.
    for (const auto& e : table) lines.insert(lines.end(), e.begin(), e.end());
    return lines;
}

// Compared whole against the prompt text, so any change to the wording or line breaks of the
// missing-file question must be made here too.
std::string ExpectedMissingText(const std::string& path) {
    return "Tavrix Pro can't find : " + path +
           "\n\nIf you do not open another data file now, Tavrix Pro will create\n"
           "a new, blank data file named \"Event.edf\" and save it when you exit.\n\n"
           "Do you want to look for another event data file to open?";
}

// The older-format question's exact text, with the file's full path placed after the first colon.
std::string ExpectedOlderText(const std::string& path) {
    return "The data file : " + path +
           " is from an older version of Tavrix\n\n"
           "I can convert this file now, but it will no longer work with older versions of Tavrix\n\n"
           "Do you want to convert the file?";
}

// Shared by the conversion, missing-file and replace questions, which must all be Yes/No with the
// question icon.
void ExpectYesNoQuestion(const PromptRequest& q, const std::string& title) {
    EXPECT_EQ(q.title, title);
    EXPECT_EQ(q.buttons, PromptButtons::YesNo);
    EXPECT_EQ(q.icon, PromptIcon::Question);
    EXPECT_EQ(q.defaultButton, 1);  // No
}

// Compares only what the two formatters print, so parts of the moments that neither format shows
// are ignored.
bool SameMoment(const LocalDateTime& a, const LocalDateTime& b) {
    return FormatMonthDayYear(a) == FormatMonthDayYear(b) && FormatHms24(a) == FormatHms24(b);
}

// A program folder with the data file named Event.edf in it.
struct DataFileFixture {
    // Owns the folder, fake file system, clock, prompt and protector; core is a reference into it,
    // so f must be declared first and built before core is bound.
    CoreFixture f;
    Core& core;
    // The default mode is MarlekMode; tests of the other mode pass WexloMode. The data file is
    // then looked for as Event.edf in the fixture's own folder.
    explicit DataFileFixture(const ProgramMode& mode = MarlekMode()) : f(mode), core(f.core) {
        core.settings.DataFilePath = f.folder.dir();
        core.settings.DataFileName = "Event.edf";
    }
    // The full path the load and save are expected to use and report.
    std::string DataPath() const { return f.folder.Path("Event.edf"); }

    // Events as the normaliser leaves them, so a load gives them back unchanged.
    EventList SampleTable(int count) {
        // A separate Core with the same mode and services, so normalising the sample leaves the
        // fixture's own table untouched.
        Core scratch;
        scratch.mode = core.mode;
        scratch.svc = core.svc;
        EventList records;
        // The run-as password is stored already protected, so loading and saving it keep it byte
        // for byte; the password tests instead store a plain one.
        const std::string password = *ProtectPassword(f.protector, "s3cret");
        for (int i = 0; i < count; ++i) {
            EventRecord e = NewEventRecord();
            e[fldDescription] = "Backup #" + std::to_string(i);
            e[fldProgramDir] = "C:\\Program Files\\App" + std::to_string(i) + "\\";
            // Fields hold bytes above 0x7F, a tab and a plus sign, so the round trip shows the
            // reader and writer pass such bytes through unchanged.
            e[fldKeystrokes] = "<ML>1\xA4" "D10S\xA4";
            e[fldMessage] = "tab\there";
            e[fldDateExclusions] = "Tuesday, December 15, 2026+";
            e[fldRunAs] = "1|bob|" + password + "|";
            e[fldSpare] = "caf\xE9";
            records.push_back(e);
        }
        // Normalising here makes the sample equal to what a load produces, so tests can compare a
        // loaded table with it by plain equality.
        scratch.EventTable.Replace(std::move(records));
        NormalizeEventFields(scratch);
        return scratch.EventTable;
    }
};

// ---- Current format ----------------------------------------------------------

// Also for a table whose file the save writes in several parts, one of them
// an event larger than a part.
TEST(DataFile, RoundTripIsByteForByte) {
    // Three events fit in one part; 9000 events make the save write several parts.
    for (const int count : {3, 9000}) {
        SCOPED_TRACE(std::to_string(count) + " events");
        DataFileFixture t;
        EventList table = t.SampleTable(count);
        // A 1.5 MiB message in the middle event makes that single event larger than one part.
        if (count > 3) table[std::size_t(count / 2)][fldMessage] = std::string(1536 * 1024, 'm');
        const std::string bytes = Join(FileLines(table));
        t.f.folder.Write("Event.edf", bytes);

        // The file is already current and normalised, so no conversion or missing-file question is
        // asked.
        EXPECT_FALSE(LoadDataFile(t.core).failed());
        EXPECT_TRUE(t.f.prompt.asked.empty());
        EXPECT_EQ(t.core.EventTable.gLastEvent(), count - 1);
        EXPECT_TRUE(t.core.EventTable == table);

        const SaveResult saved = SaveDataFile(t.core);
        EXPECT_TRUE(saved.saved());
        EXPECT_EQ(saved.path, t.DataPath());
        const std::string written = t.f.folder.Read("Event.edf");
        // The size is checked first so a mismatch shows up as a clear size difference before the
        // full byte comparison.
        EXPECT_EQ(written.size(), bytes.size());
        EXPECT_TRUE(written == bytes) << "the saved file differs from the one loaded";
        // One header line plus 51 lines per event; with 3 events that is 1 + 153 = 154 line feeds.
        EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 1 + 51 * count);
        // The save must not leave its temporary file beside the data file.
        EXPECT_FALSE(t.f.fs.AnyFileMatches(t.f.folder.Path("*.tmp*"))) << "temporary file left behind";
    }
}

TEST(DataFile, HeaderOnlyGivesOneNormalisedEvent) {
    // A header with or without a line end after it loads the same way.
    for (const char* bytes : {"!Tavrix 3!\r\n", "!Tavrix 3!"}) {
        DataFileFixture t;
        t.f.folder.Write("Event.edf", bytes);
        LoadDataFile(t.core);
        // A file with no event lines still yields one event, filled in by normalisation with the
        // values checked below.
        ASSERT_EQ(t.core.EventTable.size(), 1u) << bytes;
        EXPECT_EQ(t.core.EventTable.gLastEvent(), 0);
        EXPECT_EQ(t.core.EventTable[0][fldDescription], "");
        EXPECT_EQ(t.core.EventTable[0][fldDaySpec], "0000000*-0001001");
        EXPECT_EQ(t.core.EventTable[0][fldLogFlags], "20000000");
        EXPECT_TRUE(t.f.prompt.asked.empty());
    }
}

TEST(DataFile, RecordCutShortByTheEndStillCounts) {
    DataFileFixture t;
    const EventList table = t.SampleTable(2);
    std::vector<std::string> lines = FileLines(table);
    // Keeps the header, all 51 lines of event 0 and the first 10 lines of event 1 (fields 0 to 9),
    // so event 1 stops partway through its fields.
    lines.resize(1 + 51 + 10);
    t.f.folder.Write("Event.edf", Join(lines));

    LoadDataFile(t.core);
    // The partial event still counts as an event; its missing fields are empty and then normalised
    // like any other record.
    ASSERT_EQ(t.core.EventTable.size(), 2u);
    EXPECT_EQ(t.core.EventTable.gLastEvent(), 1);
    EXPECT_EQ(t.core.EventTable[1][fldDescription], "Backup #1");
    EXPECT_EQ(t.core.EventTable[1][fldEnable], "off");  // field 9, the last one read
    EXPECT_EQ(t.core.EventTable[1][fldKillTitle], "");  // field 10, past the end
    EXPECT_EQ(t.core.EventTable[1][fldSpare], "");
    EXPECT_EQ(t.core.EventTable[1][fldLogFlags], "20000000");  // then normalised
}

TEST(DataFile, AnyLineEndEndsALine) {
    DataFileFixture reference;
    const EventList table = reference.SampleTable(2);
    const std::string canonical = Join(FileLines(table));
    // LF CR comes from tools that swap the pair; it is one line end, not two.
    for (const std::string end : {"\n", "\r", "\r\n", "\n\r"}) {
        DataFileFixture t;
        t.f.folder.Write("Event.edf", Join(FileLines(table), end));
        LoadDataFile(t.core);
        EXPECT_TRUE(t.f.prompt.asked.empty());
        EXPECT_EQ(t.core.EventTable, table) << "line end " << int(end.front()) << " " << int(end.back());
        // The next save that writes (after an edit) writes it back in the
        // file's own form, nothing lost.
        t.core.EventTable.Edit(0);
        ASSERT_TRUE(SaveDataFile(t.core).saved());
        // Whatever line end the file used, the save writes CR LF, so the result equals the
        // canonical bytes.
        EXPECT_EQ(t.f.folder.Read("Event.edf"), canonical);
    }
}

// A file read a part at a time gives the table a read of it whole gives,
// wherever the parts end: inside a line, between the two bytes of a CR LF
// or LF CR, right after a lone CR whose next line is empty.
TEST(DataFile, APartMayEndAnywhere) {
    DataFileFixture t;
    EventList table = t.SampleTable(3);
    // The empty lines test a part boundary just after a lone CR whose next line has no bytes; a
    // reader that joined CR with a later LF would lose a field.
    table[1][fldMessage] = "";  // an empty line inside the file
    table[2][fldSpare] = "";    // and one at its end
    for (const std::string end : {"\n", "\r", "\r\n", "\n\r"}) {
        const std::string bytes = Join(FileLines(table), end);
        t.f.folder.Write("Event.edf", bytes);
        // Part sizes of 1, 2, 3 and 7 bytes put boundaries everywhere, 64 is mid-sized, and the
        // last two read the file in one part, exactly or with room to spare.
        for (const std::size_t part : {std::size_t(1), std::size_t(2), std::size_t(3), std::size_t(7),
                                       std::size_t(64), bytes.size(), bytes.size() + 1}) {
            SCOPED_TRACE("line end " + std::to_string(int(end.front())) + " " + std::to_string(int(end.back())) +
                         ", parts of " + std::to_string(part));
            DataFileReading::Options options;
            options.partBytes = part;
            // The reading is driven directly, without LoadDataFile, so the part size can be
            // chosen.
            DataFileReading reading(RealFileSystem(), t.DataPath(), options);
            reading.ReadToEnd();
            const WholeDataFile whole = reading.TakeWhole();
            ASSERT_EQ(whole.notWhole, NotWhole::No);
            EXPECT_EQ(whole.table, table);
            // The stamp's size is the total byte count of every part, so it must equal the file's
            // length.
            EXPECT_EQ(whole.stamp.size, bytes.size());
        }
    }
    // A last line without its end is a line; the header may come in parts too.
    table[2][kFieldCount - 1] = "last";
    // The last field is set so that trimming the final CR LF (2 bytes) leaves a last line without
    // its end that still has content.
    std::string bytes = Join(FileLines(table));
    bytes.resize(bytes.size() - 2);
    t.f.folder.Write("Event.edf", bytes);
    DataFileReading::Options options;
    // With parts of 4 bytes, the header line itself is split over several parts.
    options.partBytes = 4;
    DataFileReading reading(RealFileSystem(), t.DataPath(), options);
    reading.ReadToEnd();
    // Every event's full set of fields is counted, the last line too, although no line end follows
    // it.
    EXPECT_EQ(reading.fieldLines(), table.size() * kFieldCount);
    EXPECT_EQ(reading.TakeWhole().table, table);
}

// The reading tells a file that is not whole as the reload must hear it,
// whatever the size of the parts.
TEST(DataFile, AReadingInPartsTellsWhatIsNotWhole) {
    DataFileFixture t;
    const EventList table = t.SampleTable(2);
    const std::string whole = Join(FileLines(table));
    struct Case {
        const char* what;
        std::string bytes;
        NotWhole expected;
    };
    // Each case is one way of not being whole; "cut short" drops the last 30 bytes of a two-event
    // file, ending inside its last event.
    const Case cases[] = {
        {"empty", "", NotWhole::Empty},
        {"no header", Join(FileLines(table, false)), NotWhole::NoHeader},
        {"header only", kHeader + "\r\n", NotWhole::NoEvents},
        {"cut short", whole.substr(0, whole.size() - 30), NotWhole::CutShort},
    };
    for (const Case& c : cases) {
        // Parts of 5 bytes and parts of 1 MiB, so the answer must not depend on whether the whole
        // file came in one part.
        for (const std::size_t part : {std::size_t(5), std::size_t(1) << 20}) {
            SCOPED_TRACE(std::string(c.what) + ", parts of " + std::to_string(part));
            t.f.folder.Write("Event.edf", c.bytes);
            DataFileReading::Options options;
            options.partBytes = part;
            DataFileReading reading(RealFileSystem(), t.DataPath(), options);
            reading.ReadToEnd();
            EXPECT_EQ(reading.TakeWhole().notWhole, c.expected);
        }
    }
    // Another program replaces the file between two parts.
    t.f.folder.Write("Event.edf", whole);
    DataFileReading::Options options;
    options.partBytes = 100;
    DataFileReading reading(RealFileSystem(), t.DataPath(), options);
    // After the first 100-byte part, the file is replaced with a three-event file of a different
    // size before the rest is read.
    ASSERT_TRUE(reading.ReadNextPart());
    t.f.folder.Write("Event.edf", Join(FileLines(t.SampleTable(3))));
    reading.ReadToEnd();
    // The reading notices the change rather than joining the parts of two different files.
    EXPECT_EQ(reading.TakeWhole().notWhole, NotWhole::Changing);
}

TEST(DataFile, LineBreaksInsideAFieldAreDroppedOnSave) {
    DataFileFixture t;
    t.core.EventTable.Replace(t.SampleTable(1));
    // A CR LF, a lone LF and a lone CR inside three fields; each must be dropped, not written as a
    // line break.
    t.core.EventTable.Edit(0)[fldDescription] = "a\r\nb";
    t.core.EventTable.Edit(0)[fldMessage] = "c\nd";
    t.core.EventTable.Edit(0)[fldCmdLine] = "e\rf";
    ASSERT_TRUE(SaveDataFile(t.core).saved());

    const std::string bytes = t.f.folder.Read("Event.edf");
    // One event writes 1 + 51 = 52 lines; had the breaks inside the fields been written, there
    // would be more than 52 LF and CR bytes.
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 52);
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\r'), 52);
    // The description is written as its own line, "ab", with its break removed.
    EXPECT_NE(bytes.find("\r\nab\r\n"), std::string::npos);

    DataFileFixture back;
    back.f.folder.Write("Event.edf", bytes);
    LoadDataFile(back.core);
    ASSERT_EQ(back.core.EventTable.size(), 1u);
    EXPECT_EQ(back.core.EventTable[0][fldDescription], "ab");
    EXPECT_EQ(back.core.EventTable[0][fldMessage], "cd");
    EXPECT_EQ(back.core.EventTable[0][fldCmdLine], "ef");
}

TEST(DataFile, LoadAndSaveRecordTheFileStampAndTime) {
    DataFileFixture t;
    t.f.folder.Write("Event.edf", Join(FileLines(t.SampleTable(1))));
    LoadDataFile(t.core);
    // A load records the file's stamp from the file system and the clock's current moment as the
    // load time.
    ASSERT_TRUE(t.core.dataFile.gDataFileStampKnown);
    EXPECT_EQ(t.core.dataFile.gDataFileStamp, *t.f.fs.Stamp(t.DataPath()));
    EXPECT_TRUE(SameMoment(t.core.dataFile.gDataFileTime, t.f.clock.now));

    // The clock is moved forward so the save's time is seen to differ from the load's.
    t.f.clock.Set(2026, 12, 16, 8, 0, 0);
    // An extra record changes the file's size, so the stamp read after the save must differ from
    // the one taken at load.
    test::Reshape(t.core, [&](EventList& more) { more.push_back(NewEventRecord()); });  // a different size
    ASSERT_TRUE(SaveDataFile(t.core).saved());
    EXPECT_EQ(t.core.dataFile.gDataFileStamp, *t.f.fs.Stamp(t.DataPath()));
    // The stamp's size is that of the bytes just written.
    EXPECT_EQ(t.core.dataFile.gDataFileStamp.size, t.f.folder.Read("Event.edf").size());
    EXPECT_TRUE(SameMoment(t.core.dataFile.gDataFileTime, t.f.clock.now));
}

// ---- Older format and odd headers -------------------------------------------

EventList OlderRecords() {
    // Two records in the older layout, which has kOlderFormatFields fields and no header line.
    EventList records(2);
    for (int r = 0; r < 2; ++r) {
        // Each field holds a unique "r<record>f<field>" value, so a conversion that moved a field
        // shows up as a wrong value.
        for (int i = 0; i < kOlderFormatFields; ++i) records[r][i] = "r" + std::to_string(r) + "f" + std::to_string(i);
        // The older forms of day spec, enable flag, type and schedule type, which the conversion
        // must rewrite.
        records[r][fldDaySpec] = "3";
        records[r][fldEnable] = "ON";
        records[r][fldType] = "Alarm";
        records[r][fldScheduleType] = "By Day";
        // An empty date spec; the converted value depends on the mode, as the tests of each mode
        // check.
        records[r][fldDateSpec] = "";
    }
    return records;
}

std::string OlderFileBytes() {
    std::vector<std::string> lines;
    // Only the first kOlderFormatFields fields of each record are written, with no header, as the
    // older format stores them.
    for (const auto& e : OlderRecords()) lines.insert(lines.end(), e.begin(), e.begin() + kOlderFormatFields);
    return Join(lines);
}

void ExpectConvertedOlderRecords(const Core& core) {
    ASSERT_EQ(core.EventTable.size(), 2u);
    EXPECT_EQ(core.EventTable.gLastEvent(), 1);
    EXPECT_EQ(core.EventTable[1][fldDescription], "r1f0");
    // The value written as field 29 is still in the ask field, so the fields shared by both
    // formats keep their positions.
    EXPECT_EQ(core.EventTable[1][fldAsk], "r1f29");
    EXPECT_EQ(core.EventTable[1][fldDaySpec], "0001000*-0001001");
    // The older "By Day" schedule type comes out as "Weekly".
    EXPECT_EQ(core.EventTable[1][fldScheduleType], "Weekly");
    EXPECT_EQ(core.EventTable[1][fldWatchTarget], "");
    // Fields that the older format lacks get values: an empty watch target, a watch interval of
    // "30" and an empty spare field.
    EXPECT_EQ(core.EventTable[1][fldWatchInterval], "30");
    EXPECT_EQ(core.EventTable[1][fldSpare], "");
}

TEST(DataFile, OlderFormatIsConvertedWhenTheUserAgrees) {
    DataFileFixture t;
    t.f.folder.Write("Event.edf", OlderFileBytes());
    // The fake prompt answers the conversion question with Yes.
    t.f.prompt.answers = {PromptAnswer::Yes};
    LoadDataFile(t.core);

    ASSERT_EQ(t.f.prompt.asked.size(), 1u);
    EXPECT_EQ(t.f.prompt.asked[0].text, ExpectedOlderText(t.DataPath()));
    ExpectYesNoQuestion(t.f.prompt.asked[0], "Update data file?");
    ExpectConvertedOlderRecords(t.core);
    EXPECT_EQ(t.core.EventTable[0][fldDateSpec], "12-15-2026*-0001001");
    EXPECT_EQ(t.core.EventTable[0][fldLogFlags], "20000000");
    // A converted file is the file's own table, not the blank fallback, so its save is not guarded
    // by the replace question.
    EXPECT_FALSE(t.core.dataFile.gBlankFallbackTable);
    // The file itself changes only at the next save.
    EXPECT_EQ(t.f.folder.Read("Event.edf"), OlderFileBytes());
}

TEST(DataFile, TouchedHeaderLineIsStillTheHeader) {
    DataFileFixture reference;
    const EventList table = reference.SampleTable(2);
    std::vector<std::string> lines = FileLines(table);
    // Header lines with extra leading bytes and spaces or tabs around the header text. WexloMode
    // is used so no question can hide a wrong reading.
    for (const std::string header : {"\xEF\xBB\xBF!Tavrix 3!", "!Tavrix 3! ", "\t!Tavrix 3!\t ", "\xEF\xBB\xBF !Tavrix 3! "}) {
        DataFileFixture t(WexloMode());
        lines[0] = header;
        t.f.folder.Write("Event.edf", Join(lines));
        EXPECT_FALSE(LoadDataFile(t.core).failed());
        EXPECT_EQ(t.core.EventTable, table) << header;
        // An empty gConvertedDataFile shows the file was read as current format, not converted.
        EXPECT_TRUE(t.core.dataFile.gConvertedDataFile.empty()) << header;
    }
}

TEST(DataFile, FirstSaveAfterAConversionKeepsTheOriginalBesideIt) {
    for (const ProgramMode& mode : {MarlekMode(), WexloMode()}) {
        DataFileFixture t(mode);
        t.f.folder.Write("Event.edf", OlderFileBytes());
        // An earlier .old copy already exists, so the original must go to the next name, .old2,
        // leaving .old untouched.
        t.f.folder.Write("Event.edf.old", "an earlier copy");
        t.f.prompt.answers = {PromptAnswer::Yes};
        LoadDataFile(t.core);
        ASSERT_TRUE(SaveDataFile(t.core).saved());
        EXPECT_EQ(t.f.folder.Read("Event.edf.old"), "an earlier copy");
        EXPECT_EQ(t.f.folder.Read("Event.edf.old2"), OlderFileBytes());
        // The converted file now starts with the current header and a CR LF, 12 bytes in all.
        EXPECT_EQ(t.f.folder.Read("Event.edf").substr(0, 12), "!Tavrix 3!\r\n");
        const std::string log = t.f.folder.Read("marlek.log");
        // The log names the file the original was kept as.
        EXPECT_NE(log.find("its older form is kept as " + t.f.folder.Path("Event.edf.old2")), std::string::npos) << log;

        // Once kept, later saves write over the converted file alone.
        t.f.folder.Write("Event.edf.old2", "moved away");
        ASSERT_TRUE(SaveDataFile(t.core).saved());
        EXPECT_FALSE(t.f.folder.Exists("Event.edf.old3"));
        EXPECT_EQ(t.f.folder.Read("Event.edf.old2"), "moved away");
    }
}

TEST(DataFile, ConvertedOriginalThatCannotBeKeptIsNotWrittenOver) {
    DataFileFixture t(WexloMode());
    t.f.folder.Write("Event.edf", OlderFileBytes());
    LoadDataFile(t.core);
    // Only writing the .old copy fails; here no earlier copy exists, so the original's copy is
    // aimed at .old.
    t.f.fs.fail = [](const std::string& op, const std::string& path) {
        return op == "WriteAtomically" && path.ends_with(".old") ? MakeError(kErrDiskFull) : ErrorInfo{};
    };
    // When the original cannot be kept, the save fails before the converted table is written over
    // it.
    EXPECT_EQ(SaveDataFile(t.core).outcome, SaveOutcome::Failed);
    EXPECT_EQ(t.f.folder.Read("Event.edf"), OlderFileBytes());
}

TEST(DataFile, OlderFormatRefusedLeavesTheFileAndGivesTheBlankTable) {
    DataFileFixture t;
    // A file name other than Event.edf shows that refusing resets the name, not only the table.
    t.core.settings.DataFileName = "Old.dat";
    t.f.folder.Write("Old.dat", OlderFileBytes());
    t.f.prompt.answers = {PromptAnswer::No};
    LoadDataFile(t.core);

    ASSERT_EQ(t.f.prompt.asked.size(), 1u);
    // The blank fallback table has 41 events, the last one at index 40.
    EXPECT_EQ(t.core.EventTable.size(), 41u);
    EXPECT_EQ(t.core.EventTable.gLastEvent(), 40);
    EXPECT_EQ(t.core.EventTable[40][fldDaySpec], "0000000*-0001001");
    EXPECT_TRUE(t.core.dataFile.gBlankFallbackTable);
    // The settings now point at Event.edf in the program folder, so a later save writes there and
    // not over the refused file.
    EXPECT_EQ(t.core.settings.DataFilePath, t.core.gAppDir);
    EXPECT_EQ(t.core.settings.DataFileName, "Event.edf");
    // Refusing the conversion leaves the older file exactly as it was.
    EXPECT_EQ(t.f.folder.Read("Old.dat"), OlderFileBytes());
}

TEST(DataFile, RunnerConvertsOlderFormatWithoutAsking) {
    DataFileFixture t(WexloMode());
    t.f.folder.Write("Event.edf", OlderFileBytes());
    LoadDataFile(t.core);
    // WexloMode converts without a question.
    EXPECT_TRUE(t.f.prompt.asked.empty());
    ExpectConvertedOlderRecords(t.core);
    // The empty older date spec becomes a different date in this mode than in the default mode,
    // and the log flags stay empty rather than being set by normalisation.
    EXPECT_EQ(t.core.EventTable[0][fldDateSpec], "03-30-1967*-0001001");
    EXPECT_EQ(t.core.EventTable[0][fldLogFlags], "");
}

TEST(DataFile, HeaderInOtherCaseAndEmptyFileAreOlderFiles) {
    struct Case {
        const char* name;
        std::string bytes;
        std::size_t events;
        const char* firstField;
    } const cases[] = {
        {"lower-case header", "!tavrix 3!\r\nsecond\r\n", 1, "!tavrix 3!"},
        {"empty file", "", 1, ""},
    };
    for (const auto& c : cases) {
        DataFileFixture t;
        t.f.folder.Write("Event.edf", c.bytes);
        // Both cases ask the conversion question; answering Yes keeps the converted table instead
        // of the blank one.
        t.f.prompt.answers = {PromptAnswer::Yes};
        LoadDataFile(t.core);
        ASSERT_EQ(t.f.prompt.asked.size(), 1u) << c.name;
        EXPECT_EQ(t.f.prompt.asked[0].title, "Update data file?") << c.name;
        ASSERT_EQ(t.core.EventTable.size(), c.events) << c.name;
        EXPECT_EQ(t.core.EventTable[0][fldDescription], c.firstField) << c.name;
        EXPECT_FALSE(t.core.dataFile.gBlankFallbackTable) << c.name;
    }
}

// ---- Missing file -------------------------------------------------------------

TEST(DataFile, MissingFileInTheNamedFolderIsTakenFromTheProgramFolder) {
    DataFileFixture t;
    // The named folder has no data file, but the program folder does; that copy is loaded without
    // a question and the path setting moves to the program folder.
    t.core.settings.DataFilePath = "C:\\Nowhere\\";
    t.f.folder.Write("Event.edf", Join(FileLines(t.SampleTable(2))));
    LoadDataFile(t.core);
    EXPECT_TRUE(t.f.prompt.asked.empty());
    EXPECT_EQ(t.core.settings.DataFilePath, t.core.gAppDir);
    EXPECT_EQ(t.core.EventTable.size(), 2u);
}

TEST(DataFile, MissingFileAsksAndOffersTheOpenDialog) {
    TempFolder other;
    DataFileFixture source;
    const std::string otherBytes = Join(FileLines(source.SampleTable(3)));
    other.Write("Mine.edf", otherBytes);

    // One row per answer path: No gives the blank table; Yes and then a cancelled dialog also give
    // it; Yes and a chosen file loads that file.
    struct Case {
        const char* name;
        std::deque<PromptAnswer> answers;
        std::optional<OpenFileResult> chosen;
        bool dialog;
        std::size_t events;
        bool blank;
    } const cases[] = {
        {"No", {PromptAnswer::No}, std::nullopt, false, 41, true},
        {"Yes, Cancel", {PromptAnswer::Yes}, std::nullopt, true, 41, true},
        {"Yes, file chosen", {PromptAnswer::Yes},
         OpenFileResult{other.Path("Mine.edf"), std::string("Mine.edf\0x", 10)}, true, 3, false},
    };
    for (const auto& c : cases) {
        DataFileFixture t;
        t.core.settings.DataFilePath = "C:\\Nowhere\\";
        // A data file named on the command line, which the chosen-file case must clear and the
        // other cases must keep.
        t.core.dataFile.gCmdLineDataFile = "C:\\Nowhere\\Event.edf";
        t.f.prompt.answers = c.answers;
        // The fake open dialog returns this result; nullopt stands for Cancel.
        t.f.prompt.openAnswers = {c.chosen};
        LoadDataFile(t.core);

        ASSERT_EQ(t.f.prompt.asked.size(), 1u) << c.name;
        // The question names Event.edf in the program folder, not the configured missing path.
        EXPECT_EQ(t.f.prompt.asked[0].text, ExpectedMissingText(t.DataPath())) << c.name;
        ExpectYesNoQuestion(t.f.prompt.asked[0], "Missing or invalid data file");
        ASSERT_EQ(t.f.prompt.openRequests.size(), c.dialog ? 1u : 0u) << c.name;
        if (c.dialog) {
            const OpenFileRequest& r = t.f.prompt.openRequests[0];
            EXPECT_EQ(r.filterName, "Tavrix Pro data files");
            EXPECT_EQ(r.pattern, "*.dat;*.edf");
            EXPECT_EQ(r.defaultExtension, "*.edf");
            EXPECT_EQ(r.initialFolder, t.core.gAppDir);
            EXPECT_EQ(r.initialName, "Event.edf");
            EXPECT_EQ(r.title, "Open Event Data File");
            // The dialog flags are compared as one exact value.
            EXPECT_EQ(r.flags, 0x283800ul);
        }
        EXPECT_EQ(t.core.EventTable.size(), c.events) << c.name;
        EXPECT_EQ(t.core.EventTable.gLastEvent(), int(c.events) - 1) << c.name;
        EXPECT_EQ(t.core.dataFile.gBlankFallbackTable, c.blank) << c.name;
        // In this mode the missing file's names are not held, unlike in WexloMode.
        EXPECT_FALSE(t.core.dataFile.gDataFileNamesHeld) << c.name;
        if (c.chosen) {
            EXPECT_EQ(t.core.settings.DataFilePath, other.dir());
            EXPECT_EQ(t.core.settings.DataFileName, "Mine.edf");
            EXPECT_EQ(t.core.dataFile.gCmdLineDataFile, "");
            // The chosen file's stamp is recorded as for any load.
            EXPECT_TRUE(t.core.dataFile.gDataFileStampKnown);
            // Saved back where it came from, unchanged.
            ASSERT_TRUE(SaveDataFile(t.core).saved());
            // Saving the unedited table writes it back to the chosen file, byte for byte.
            EXPECT_EQ(other.Read("Mine.edf"), otherBytes);
        } else {
            EXPECT_EQ(t.core.settings.DataFilePath, t.core.gAppDir) << c.name;
            EXPECT_EQ(t.core.settings.DataFileName, "Event.edf") << c.name;
            EXPECT_EQ(t.core.dataFile.gCmdLineDataFile, "C:\\Nowhere\\Event.edf") << c.name;
            // No file was loaded, so no stamp is known.
            EXPECT_FALSE(t.core.dataFile.gDataFileStampKnown) << c.name;
        }
    }
}

TEST(DataFile, RunnerMissingFileGivesTheBlankTableSilently) {
    // WexloMode asks nothing when the file is missing; it falls back to the blank table.
    DataFileFixture t(WexloMode());
    t.core.settings.DataFilePath = "C:\\Nowhere\\";
    t.core.settings.DataFileName = "Mine.edf";
    t.core.dataFile.gCmdLineDataFile = "C:\\Nowhere\\Mine.edf";
    LoadDataFile(t.core);
    EXPECT_TRUE(t.f.prompt.asked.empty());
    EXPECT_EQ(t.core.EventTable.size(), 41u);
    EXPECT_TRUE(t.core.dataFile.gBlankFallbackTable);
    // The missing file's names are held here, and the next tests show this makes the save refuse
    // to write over a file.
    EXPECT_TRUE(t.core.dataFile.gDataFileNamesHeld);
    EXPECT_EQ(t.core.settings.DataFilePath, t.core.gAppDir);
    EXPECT_EQ(t.core.settings.DataFileName, "Event.edf");
    // The command-line file is kept although the settings now point at Event.edf in the program
    // folder.
    EXPECT_EQ(t.core.dataFile.gCmdLineDataFile, "C:\\Nowhere\\Mine.edf");
}

// ---- The blank fallback never silently replaces a file -----------------------

TEST(DataFile, MainProgramAsksBeforeTheBlankTableReplacesAFile) {
    DataFileFixture t;
    t.f.folder.Write("Event.edf", OlderFileBytes());
    // Refusing the conversion gives the blank table while the refused file stays at the same path.
    t.f.prompt.answers = {PromptAnswer::No};  // do not convert
    LoadDataFile(t.core);
    ASSERT_TRUE(t.core.dataFile.gBlankFallbackTable);
    // The refused file's own stamp, so the reload check does not ask again.
    const FileStamp refused = t.core.dataFile.gDataFileStamp;
    // The stamp recorded is the refused file's, so a later reload check sees the file as
    // unchanged.
    EXPECT_TRUE(t.core.dataFile.gDataFileStampKnown);

    t.f.prompt.asked.clear();
    t.f.prompt.answers = {PromptAnswer::No};  // do not replace
    // A blank table is about to replace an existing file, so the save asks first; No declines.
    const SaveResult declined = SaveDataFile(t.core);
    EXPECT_EQ(declined.outcome, SaveOutcome::Declined);
    EXPECT_FALSE(declined.saved());
    ASSERT_EQ(t.f.prompt.asked.size(), 1u);
    ExpectYesNoQuestion(t.f.prompt.asked[0], "Replace data file?");
    EXPECT_NE(t.f.prompt.asked[0].text.find(t.DataPath()), std::string::npos);
    EXPECT_EQ(t.f.folder.Read("Event.edf"), OlderFileBytes());
    // The declined save names the file in the error message and writes "was not saved" to the log.
    EXPECT_NE(t.core.gErrorMessage.find(t.DataPath()), std::string::npos);
    EXPECT_EQ(t.core.dataFile.gDataFileStamp, refused) << "a declined save leaves the stamp alone";
    EXPECT_NE(t.f.folder.Read("marlek.log").find("was not saved"), std::string::npos);

    t.f.prompt.answers = {PromptAnswer::Yes};
    // With Yes the blank table is written and stops being the fallback.
    EXPECT_TRUE(SaveDataFile(t.core).saved());
    EXPECT_FALSE(t.core.dataFile.gBlankFallbackTable);
    const std::string bytes = t.f.folder.Read("Event.edf");
    EXPECT_EQ(bytes.rfind(kHeader + "\r\n", 0), 0u);
    // The header line plus 41 events of 51 lines each: 1 + 2091 = 2092 line feeds.
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 1 + 51 * 41);

    // Once saved, the table is the file's own: no more questions.
    t.f.prompt.asked.clear();
    EXPECT_TRUE(SaveDataFile(t.core).saved());
    EXPECT_TRUE(t.f.prompt.asked.empty());
}

TEST(DataFile, BlankTableIsSavedWithoutAskingWhenNoFileIsThere) {
    // Runs once in each mode; neither mode asks when no file exists to be replaced.
    for (const bool runner : {false, true}) {
        DataFileFixture t(runner ? WexloMode() : MarlekMode());
        t.core.settings.DataFileName = "Mine.edf";
        // No data file exists; the queued No answers the missing-file question in the default mode
        // and is left unused in WexloMode.
        t.f.prompt.answers = {PromptAnswer::No};
        LoadDataFile(t.core);
        ASSERT_TRUE(t.core.dataFile.gBlankFallbackTable);
        t.f.prompt.asked.clear();
        EXPECT_TRUE(SaveDataFile(t.core).saved()) << runner;
        EXPECT_TRUE(t.f.prompt.asked.empty());
        // The save goes to Event.edf, since the fallback reset the name from Mine.edf.
        EXPECT_TRUE(t.f.folder.Exists("Event.edf"));
    }
}

TEST(DataFile, RunnerNeverSavesTheBlankTableOverAFile) {
    DataFileFixture t(WexloMode());
    t.core.settings.DataFilePath = "C:\\Nowhere\\";
    t.core.settings.DataFileName = "Mine.edf";
    const std::string kept = Join(FileLines(t.SampleTable(2)));
    // Event.edf in the program folder holds data while the configured Mine.edf is missing, so the
    // blank table's save target already holds a file.
    t.f.folder.Write("Event.edf", kept);
    LoadDataFile(t.core);
    ASSERT_TRUE(t.core.dataFile.gBlankFallbackTable);
    ASSERT_TRUE(t.core.dataFile.gDataFileNamesHeld);

    // With the names held, WexloMode declines without a question and leaves the file untouched.
    const SaveResult r = SaveDataFile(t.core);
    EXPECT_EQ(r.outcome, SaveOutcome::Declined);
    EXPECT_TRUE(t.f.prompt.asked.empty());
    EXPECT_EQ(t.f.folder.Read("Event.edf"), kept);
    EXPECT_FALSE(t.core.gErrorMessage.empty());
    // The declined save writes a log line with this marker.
    EXPECT_NE(t.f.folder.Read("marlek.log").find("[ZR] "), std::string::npos);
}

// ---- Failures -------------------------------------------------------------------

TEST(DataFile, FailedSaveKeepsTheOldFileAndSaysSo) {
    DataFileFixture t;
    const std::string old = Join(FileLines(t.SampleTable(1)));
    t.f.folder.Write("Event.edf", old);
    LoadDataFile(t.core);
    const FileStamp stampBefore = t.core.dataFile.gDataFileStamp;
    t.f.clock.Set(2027, 1, 2, 3, 4, 5);
    // The extra record changes the table, so the save must write.
    t.core.EventTable.EditShape([&](EventList& more) { more.push_back(NewEventRecord()); });
    // Every atomic write fails with a disk-full error.
    t.f.fs.fail = [](const std::string& op, const std::string&) {
        return op == "WriteAtomically" ? MakeError(kErrDiskFull) : ErrorInfo{};
    };

    const SaveResult r = SaveDataFile(t.core);
    EXPECT_EQ(r.outcome, SaveOutcome::Failed);
    EXPECT_EQ(r.error.number, kErrDiskFull);
    EXPECT_EQ(t.f.folder.Read("Event.edf"), old);
    // The error message is compared exactly, including its leading space and the name of the
    // routine.
    EXPECT_EQ(t.core.gErrorMessage, " Error #61 Disk full In Sub SaveDataFile");
    EXPECT_NE(t.f.folder.Read("marlek.log").find(" Error #61 Disk full In Sub SaveDataFile"), std::string::npos);
    // A failed save keeps the stamp and time of the last good load, so the reload check still
    // compares against the file on disk.
    EXPECT_EQ(t.core.dataFile.gDataFileStamp, stampBefore);
    EXPECT_EQ(t.core.dataFile.gDataFileTime.year, 2026);  // not the moment of the failed save

    t.f.fs.fail = nullptr;
    // Once writes work again, the same table saves, and the time becomes the clock's 2027 moment.
    EXPECT_TRUE(SaveDataFile(t.core).saved());
    EXPECT_EQ(t.core.dataFile.gDataFileTime.year, 2027);
    EXPECT_NE(t.f.folder.Read("Event.edf"), old);
}

TEST(DataFile, UnreadableFileKeepsALoadedTableOrFallsBackToBlank) {
    DataFileFixture t;
    t.f.folder.Write("Event.edf", Join(FileLines(t.SampleTable(2))));
    LoadDataFile(t.core);
    const EventList loaded = t.core.EventTable;
    t.f.fs.fail = [](const std::string& op, const std::string&) {
        // Every full read fails with a permission error.
        return op == "ReadAll" ? MakeError(kErrPermissionDenied) : ErrorInfo{};
    };
    // The load reports the error's number, and the table already loaded stays in place rather than
    // being replaced by the blank table.
    EXPECT_EQ(LoadDataFile(t.core).number, kErrPermissionDenied);
    EXPECT_EQ(t.core.EventTable, loaded);
    EXPECT_FALSE(t.core.dataFile.gBlankFallbackTable);
    EXPECT_EQ(t.core.gErrorMessage, " Error #70 Permission denied In Sub LoadDataFile");

    DataFileFixture fresh;
    // A fresh core has no table yet, so the same read failure gives the blank table while this
    // file stays on disk.
    fresh.f.folder.Write("Event.edf", "!Tavrix 3!\r\nkeep me\r\n");
    fresh.f.fs.fail = t.f.fs.fail;
    LoadDataFile(fresh.core);
    EXPECT_EQ(fresh.core.EventTable.size(), 41u);
    EXPECT_TRUE(fresh.core.dataFile.gBlankFallbackTable);
    fresh.f.fs.fail = nullptr;
    EXPECT_EQ(SaveDataFile(fresh.core).outcome, SaveOutcome::Declined);  // the question's default: No
    // The unreadable file is not overwritten by the blank table.
    EXPECT_EQ(fresh.f.folder.Read("Event.edf"), "!Tavrix 3!\r\nkeep me\r\n");
}

// ---- Passwords and save paths ---------------------------------------------------

TEST(DataFile, PlainPasswordsAreProtectedOnSave) {
    DataFileFixture t;
    EventList table = t.SampleTable(1);
    // Plain run-as and internet passwords are loaded; the save must protect both.
    table[0][fldRunAs] = "1|bob|hunter2|";
    table[0][fldInetParams] = "a|b|c|d|ftppw|f|g|h|i";
    t.f.folder.Write("Event.edf", Join(FileLines(table)));
    LoadDataFile(t.core);
    ASSERT_TRUE(SaveDataFile(t.core).saved());

    const std::string bytes = t.f.folder.Read("Event.edf");
    // Neither plain password appears anywhere in the saved bytes.
    EXPECT_EQ(bytes.find("hunter2"), std::string::npos);
    EXPECT_EQ(bytes.find("ftppw"), std::string::npos);
    DataFileFixture back;
    back.f.folder.Write("Event.edf", bytes);
    LoadDataFile(back.core);
    // A fresh load unprotects them through the protector, giving back the original passwords.
    EXPECT_EQ(ParseRunAs(back.core.EventTable[0][fldRunAs], back.f.protector).password, "hunter2");
    EXPECT_EQ(ParseInetParams(back.core.EventTable[0][fldInetParams], back.f.protector).Password, "ftppw");
}

TEST(DataFile, SaveIsRefusedRatherThanWriteAPlainPassword) {
    DataFileFixture t;
    EventList table = t.SampleTable(1);
    table[0][fldRunAs] = "1|bob|hunter2|";
    const std::string old = Join(FileLines(table));
    t.f.folder.Write("Event.edf", old);
    LoadDataFile(t.core);
    // The protector refuses, so the plain password cannot be protected.
    t.f.protector.refuse = true;
    const SaveResult r = SaveDataFile(t.core);
    // The save fails instead of writing the plain password, and the old file is kept.
    EXPECT_EQ(r.outcome, SaveOutcome::Failed);
    EXPECT_EQ(t.f.folder.Read("Event.edf"), old);
    EXPECT_NE(t.core.gErrorMessage.find("In Sub SaveDataFile"), std::string::npos);
}

TEST(DataFile, BothSettingsEmptySaveInTheProgramFolder) {
    struct Case {
        bool runner;
        const char* name;
    } const cases[] = {{false, "Event.edf"}, {true, "Event.dat"}};
    for (const auto& c : cases) {
        DataFileFixture t(c.runner ? WexloMode() : MarlekMode());
        t.core.settings.DataFilePath.clear();
        t.core.settings.DataFileName.clear();
        t.core.EventTable.Replace(t.SampleTable(1));
        const SaveResult r = SaveDataFile(t.core);
        EXPECT_TRUE(r.saved()) << c.name;
        EXPECT_EQ(r.path, t.core.gAppDir + c.name);
        // The written bytes equal the independent rendering of the saved table.
        EXPECT_EQ(t.f.folder.Read(c.name), Join(FileLines(t.core.EventTable)));
    }
}

}  // namespace
}  // namespace tavrix
