// The multi-event editor's decisions: the step list read and written through
// the step codec (steps it cannot read kept as they were), the conditions'
// layouts by kind, the amount clamps, the step edits and the event chooser.
#include "editors/multi_editor_model.h"

#include <gtest/gtest.h>

#include "core/test_support.h"

namespace tavrix {
namespace {

// Checks the multi-event editor model against a five-row event table that a shared fixture builds,
// with row 1 as the multi being edited. Each test loads row 1 and drives the model through
// selections, step edits, condition kind choices, typed values or picks. It then calls Ok and
// reads the stored fields of row 1 back from the table. Stored step lists are strings of pieces,
// each followed by the separator byte kSep, and List builds them. Later tests cover the free
// description and delay-check functions and the event chooser, which reads the same core.
constexpr char kSep = '\xA4';

// Builds a stored step list: the "<ML>" prefix, then every piece followed by kSep, the last one
// included. So List({"2"}) is "<ML>2" plus one separator, and a list of no steps would be "<ML>"
// alone.
std::string List(std::initializer_list<const char*> steps) {
    std::string out = "<ML>";
    // The last piece needs its separator too, because text after the final separator is not read
    // as a step.
    for (const char* s : steps) out += std::string(s) + kSep;
    return out;
}

// 0 a program, 1 the edited multi, 2 a backup, 3 an alarm, 4 another multi.
struct MultiFixture : test::CoreFixture {
    // Built on core before the constructor body fills the table, so each test calls Load(1) before
    // it uses the model.
    MultiEditorModel model{core};
    // The record is taken by value so that WithSteps or a bare record can seed the multi's fields;
    // its type is overwritten below either way.
    explicit MultiFixture(EventRecord multi = {}) {
        EventRecord program = NewEventRecord();
        program[fldDescription] = "Editor";
        program[fldProgram] = "notepad.exe";
        EventRecord backup = NewEventRecord();
        backup[fldDescription] = "Nightly copy";
        backup[fldType] = "Backup";
        EventRecord alarm = NewEventRecord();
        alarm[fldDescription] = "Tea";
        alarm[fldType] = "Alarm";
        EventRecord other = NewEventRecord();
        other[fldDescription] = "Other list";
        other[fldType] = "Multi";
        // Forces any seed record to be a Multi, so row 1 is always the list under edit.
        multi[fldType] = "Multi";
        core.EventTable.Replace({program, multi, backup, alarm, other});
        // One RowMap entry for each of the five rows, in table order; the chooser test expects all
        // five listed in that order.
        core.RowMap = {{0, ""}, {1, ""}, {2, ""}, {3, ""}, {4, ""}};
        // Row 1 is the selected row, the same row every test passes to Load.
        core.gSelectedRow = 1;
    }
    // A record with only the step field set; the constructor adds the type.
    static EventRecord WithSteps(std::string steps) {
        EventRecord e;
        e[fldKeystrokes] = std::move(steps);
        return e;
    }
    // Reads row 1 straight from the table, so it shows what Ok wrote rather than the model's rows.
    const EventRecord& stored() const { return core.EventTable[1]; }
    // Maps each row through StepRowText, giving the strings the step list shows.
    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const StepRow& row : model.rows()) texts.push_back(StepRowText(core, row));
        return texts;
    }
    // An edit that leaves the rows as they were, so OK rebuilds the list.
    void TouchSteps() {
        // With nothing selected, the added row goes to the top and becomes selected (as the Remove
        // test shows), so Remove takes away exactly that row and leaves the rest as loaded.
        model.Select(std::nullopt);
        ASSERT_TRUE(model.AddEvent(0));
        model.Remove();
    }
};

// Each case runs twice. First, Ok without edits must write the stored string back byte for byte.
// Second, after TouchSteps, Ok rebuilds the string from the rows, and unreadable pieces ride along
// verbatim. A string without the "<ML>" prefix opens with no rows, so the rebuild stores nothing.
TEST(MultiEditorSteps, RowsKeepEveryStepTheyCannotReadAndOkWritesThemBackUnchanged) {
    struct Case {
        std::string stored;
        std::vector<std::string> texts;
        std::string rebuilt;  // OK after an edit that changes nothing
    } cases[] = {
        {List({"2", "D05M", "3", "D10S"}), {"Nightly copy", "Delay 05 minutes", "Tea", "Delay 10 seconds"},
         List({"2", "D05M", "3", "D10S"})},
        // An index the table does not hold, and one with a leading zero.
        {List({"17", "2", "03"}), {"(missing event 17)", "Nightly copy", "Tea"}, List({"17", "2", "03"})},
        // Never event 0: neither text nor an empty piece is a number.
        {List({"x", "", "-1"}), {"(unreadable step \"x\")", "(unreadable step \"\")", "(unreadable step \"-1\")"},
         List({"x", "", "-1"})},
        // Only "D##S" and "D##M" are delays.
        {List({"D05,", "d05s", "D5S", "D05s"}),
         {"(unreadable step \"D05,\")", "(unreadable step \"d05s\")", "(unreadable step \"D5S\")",
          "(unreadable step \"D05s\")"},
         List({"D05,", "d05s", "D5S", "D05s"})},
        // Text after the last separator is no step.
        {List({"2"}) + "3", {"Nightly copy"}, List({"2"})},
        {"2\xA4" "3\xA4", {}, ""},
        {"", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        {
            // The inner block scopes the first fixture, so the rebuild case starts from a fresh
            // table.
            MultiFixture f(MultiFixture::WithSteps(c.stored));
            ASSERT_TRUE(f.model.Load(1));
            EXPECT_EQ(f.Texts(), c.texts);
            ASSERT_TRUE(f.model.Ok().has_value());
            EXPECT_EQ(f.stored()[fldKeystrokes], c.stored) << "an unedited list is kept as it was";
        }
        MultiFixture f(MultiFixture::WithSteps(c.stored));
        f.model.Load(1);
        // The rows are unchanged, but the list now counts as edited. For List({"2"}) + "3", the
        // trailing "3" was never a row, so the rebuild drops it.
        f.TouchSteps();
        f.model.Ok();
        EXPECT_EQ(f.stored()[fldKeystrokes], c.rebuilt);
    }
}

TEST(MultiEditorSteps, EditsMoveRowsAndUpOnTheFirstOrDownOnTheLastDoNothing) {
    MultiFixture f(MultiFixture::WithSteps(List({"2", "D05M", "3"})));
    f.model.Load(1);
    // Load leaves no row selected, so neither move is offered.
    EXPECT_FALSE(f.model.UpEnabled());
    EXPECT_FALSE(f.model.DownEnabled());

    f.model.Select(0);
    EXPECT_FALSE(f.model.UpEnabled());
    // Up on the first row and down on the last are no-ops; the order and the selection stay as
    // they were.
    f.model.MoveUp();
    f.model.Select(2);
    EXPECT_FALSE(f.model.DownEnabled());
    f.model.MoveDown();
    EXPECT_EQ(f.Texts(), (std::vector<std::string>{"Nightly copy", "Delay 05 minutes", "Tea"}));
    EXPECT_EQ(f.model.selected(), 2);

    // Trace: [backup, delay, Tea] with row 2 selected becomes [backup, Tea, delay], and the
    // selection follows to row 1.
    f.model.MoveUp();  // Tea above the delay
    EXPECT_EQ(f.model.selected(), 1);
    f.model.Select(0);
    // [backup, Tea, delay] becomes [Tea, backup, delay], and the selection follows the backup to
    // row 1.
    f.model.MoveDown();  // the backup below Tea
    EXPECT_EQ(f.model.selected(), 1);
    // The new delay is inserted at row 2, pushing the 5-minute delay to row 3, and it becomes the
    // selected row.
    ASSERT_TRUE(f.model.AddDelay("D30S"));  // below the selected row
    EXPECT_EQ(f.model.selected(), 2);
    EXPECT_EQ(f.Texts(),
              (std::vector<std::string>{"Tea", "Nightly copy", "Delay 30 seconds", "Delay 05 minutes"}));
    f.model.Ok();
    // Ok writes event rows as their decimal table index and delays as their code, in row order.
    EXPECT_EQ(f.stored()[fldKeystrokes], List({"3", "2", "D30S", "D05M"}));
}

TEST(MultiEditorSteps, RemoveSelectsTheRowAboveAndAddGoesToTheTopWithoutASelection) {
    MultiFixture f(MultiFixture::WithSteps(List({"2", "3"})));
    f.model.Load(1);
    f.model.Select(1);
    // Removing row 1 leaves row 0, the row above, selected.
    f.model.Remove();
    EXPECT_EQ(f.model.selected(), 0);
    // With no row above the removed one, the selection becomes empty.
    f.model.Remove();  // the only row
    EXPECT_TRUE(f.model.rows().empty());
    EXPECT_EQ(f.model.selected(), std::nullopt);
    f.model.Remove();  // nothing selected: nothing happens
    // With nothing selected, Tea goes to the top and is selected. The backup then lands below it,
    // and after clearing the selection the editor row lands at the top: [Editor, Tea, backup].
    ASSERT_TRUE(f.model.AddEvent(3));
    ASSERT_TRUE(f.model.AddEvent(2));
    f.model.Select(std::nullopt);
    ASSERT_TRUE(f.model.AddEvent(0));
    EXPECT_EQ(f.Texts(), (std::vector<std::string>{"Editor", "Tea", "Nightly copy"}));
    f.model.Ok();
    EXPECT_EQ(f.stored()[fldKeystrokes], List({"0", "3", "2"}));
}

// An emptied list stores an empty string, not the bare "<ML>" prefix.
TEST(MultiEditorSteps, OkWithNoRowsStoresNothing) {
    MultiFixture f(MultiFixture::WithSteps(List({"2"})));
    f.model.Load(1);
    f.model.Select(0);
    f.model.Remove();
    f.model.Ok();
    EXPECT_EQ(f.stored()[fldKeystrokes], "");
}

TEST(MultiEditorSteps, OnlyEventsOfTheTableThatAreNoMultiBecomeSteps) {
    MultiFixture f;
    f.model.Load(1);
    // 1 is the edited multi itself, 4 is another multi, and 5 and -1 are outside the five-row
    // table.
    for (int refused : {1, 4, 5, -1}) EXPECT_FALSE(f.model.AddEvent(refused)) << refused;
    // AddDelay takes the step code itself and accepts only the D##S and D##M forms.
    for (const char* refused : {"D5S", "D05,", "7", "d05m"}) EXPECT_FALSE(f.model.AddDelay(refused)) << refused;
    EXPECT_TRUE(f.model.rows().empty());
    // The chooser was open while the table shrank.
    test::Reshape(f.core, [&](EventList& t) { t.resize(3); });
    EXPECT_FALSE(f.model.AddEvent(3));
    EXPECT_TRUE(f.model.AddEvent(2));
}

// A program name wins over the command line, and the command line is used when there is none. A
// file task with extra "|" pieces names its action, while a bare code falls back to the generic
// caption. SendKey appends the target window only when one is set.
TEST(MultiEditorSteps, DescriptionsFollowTheEventsKind) {
    struct Case {
        const char* type;
        std::vector<std::pair<int, const char*>> fields;
        const char* description;
    } cases[] = {
        {"Event", {{fldProgram, "calc.exe"}, {fldCmdLine, "x"}}, "Runs calc.exe"},
        {"Event", {{fldCmdLine, "report.txt"}}, "Runs report.txt"},
        {"event", {}, "Event"},
        {"Alarm", {}, "Alarm"},
        {"Inet", {{fldInetFunction, "Download"}}, "Inet: Download"},
        {"Task", {{fldTask, "ExitWin"}, {fldTaskMode, "Restart Windows"}}, "Restart Windows"},
        {"Task", {{fldTask, "FileOPT"}, {fldFileFunction, "2|a|b|c|"}}, "Recycle file"},
        {"Task", {{fldTask, "FileOPT"}, {fldFileFunction, "2"}}, "File Function"},
        {"Task", {{fldTask, "RunCPLA"}}, "Run Control Panel"},
        {"Task", {{fldTask, "SendKey"}, {fldTaskWindow, "Notepad"}}, "SendKeys to Notepad"},
        {"Task", {{fldTask, "SendKey"}}, "SendKeys"},
    };
    for (const Case& c : cases) {
        EventRecord e;
        e[fldType] = c.type;
        for (const auto& [field, value] : c.fields) e[field] = value;
        EXPECT_EQ(EventDescription(e), c.description) << c.type;
    }
    MultiFixture f(MultiFixture::WithSteps(List({"D05S", "17"})));
    f.model.Load(1);
    // Delay rows and indices missing from the table both describe as empty.
    EXPECT_EQ(StepRowDescription(f.core, f.model.rows()[0]), "");
    EXPECT_EQ(StepRowDescription(f.core, f.model.rows()[1]), "");
}

// ---- Conditions ----------------------------------------------------------------

TEST(MultiEditorConditions, EachKindLaysOutItsRow) {
    // One case per condition kind: its caption, the value caption and layout the view uses, the
    // value read from the seed record, the first comparison offered, and the amount range and
    // scroll steps, which are zero for kinds that are not amounts.
    struct Case {
        int condition;
        int kind;
        const char* caption;
        const char* valueCaption;
        ConditionLayout layout;
        const char* value;
        std::string_view firstComparison;
        int minimum, maximum, smallStep, largeStep;
    } cases[] = {
        {kRunIf, 0, "Window Exists", "Window Title", ConditionLayout::Text, "Untitled - Notepad", "At Least", 0, 0, 0, 0},
        {kRunIf, 1, "File Exists", "File Name", ConditionLayout::Text, "run.txt", "At Least", 0, 0, 0, 0},
        {kRunIf, 2, "File Contains", "File", ConditionLayout::FileAndText, "", "At Least", 0, 0, 0, 0},
        {kRunIf, 3, "Phys Memory", "Phys Memory (MB)", ConditionLayout::Amount, "64", "At Least", 1, 256, 1, 10},
        {kRunIf, 4, "Virt Memory", "Virt Memory (MB)", ConditionLayout::Amount, "64", "At Least", 1, 256, 1, 10},
        {kRunIf, 5, "Disk Space", "Disk Free (Meg)", ConditionLayout::Amount, "64", "At Least", 1, 10000, 10, 100},
        {kRunIf, 6, "Window not Exist", "Window Title", ConditionLayout::Text, "Untitled - Notepad", "At Least", 0, 0, 0,
         0},
        {kRunIf, 7, "File not Exist", "File Name", ConditionLayout::Text, "run.txt", "At Least", 0, 0, 0, 0},
        {kRunIf, 8, "Http connect OK", "Server to check", ConditionLayout::Text, "Untitled - Notepad", "At Least", 0, 0,
         0, 0},
        {kRunIf, 9, "Http connect Fail", "Server to check", ConditionLayout::Text, "Untitled - Notepad", "At Least", 0,
         0, 0, 0},
        {kCancelIf, 0, "Event Error", "", ConditionLayout::Nothing, "", "At Least", 0, 0, 0, 0},
        {kCancelIf, 1, "Window Exists", "Window Title", ConditionLayout::Text, "Calculator", "At Least", 0, 0, 0, 0},
        {kCancelIf, 3, "File Contains", "File", ConditionLayout::FileAndText, "", "At Least", 0, 0, 0, 0},
        {kCancelIf, 4, "Phys Memory", "Phys Memory (MB)", ConditionLayout::Amount, "", "At Least", 1, 256, 1, 10},
        {kCancelIf, 6, "Disk Space", "Disk Free (Meg)", ConditionLayout::Amount, "", "At Least", 1, 10000, 10, 100},
        {kCancelIf, 8, "File not Exist", "File Name", ConditionLayout::Text, "stop.txt", "At Least", 0, 0, 0, 0},
        {kCancelIf, 11, "App Exit Status", "App Exit Status", ConditionLayout::ExitCode, "0", "Equal to", 0, 0, 0, 0},
    };
    // Run-if offers kinds 0 to 9 and cancel-if offers 0 to 11, so the cases index inside both
    // lists.
    EXPECT_EQ(ConditionKinds(kRunIf).size(), 10u);
    EXPECT_EQ(ConditionKinds(kCancelIf).size(), 12u);
    // One record seeds the fields that different kinds read. Run-if window and server kinds show
    // the kill title, run-if file kinds show the reload file, and run-if amounts show "64".
    // Cancel-if windows show the task window, cancel-if file-not-exist shows the wave file, and
    // cancel-if amounts show nothing because their field is unset.
    EventRecord e;
    e[fldKillTitle] = "Untitled - Notepad";
    e[fldReloadFile] = "run.txt";
    e[fldKeyDelay] = "64";
    e[fldTaskWindow] = "Calculator";
    e[fldWaveFile] = "stop.txt";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        MultiFixture f(e);
        f.model.Load(1);
        EXPECT_EQ(ConditionKinds(c.condition)[std::size_t(c.kind)].caption, c.caption);
        // Choosing a kind rebuilds the whole view, so each case starts from a fresh fixture.
        f.model.KindChosen(c.condition, c.kind);
        const ConditionView& v = f.model.condition(c.condition);
        EXPECT_EQ(v.kind, c.kind);
        EXPECT_EQ(v.valueCaption, c.valueCaption);
        EXPECT_EQ(v.layout, c.layout);
        EXPECT_EQ(v.value, c.value);
        EXPECT_EQ(v.comparisons[0], c.firstComparison);
        EXPECT_EQ(v.minimum, c.minimum);
        EXPECT_EQ(v.maximum, c.maximum);
        EXPECT_EQ(v.smallStep, c.smallStep);
        EXPECT_EQ(v.largeStep, c.largeStep);
        f.model.Ok();
        // Run-if stores its kind as decimal text in fldStyle, and cancel-if stores its kind in
        // fldTaskMode.
        EXPECT_EQ(f.stored()[c.condition == kRunIf ? fldStyle : fldTaskMode], std::to_string(c.kind));
    }
}

// Out-of-list codes open differently for each condition. Run-if 10, one past its ten kinds, opens
// with none and is stored back as read, while 11 or an empty code opens as kind 0. Cancel-if 12
// and 99 open as kind 0, and -1 opens with none and is kept.
TEST(MultiEditorConditions, StoredKindCodesOutsideTheListsOpenAsTheyShould) {
    struct Case {
        const char* style;
        const char* taskMode;
        std::optional<int> runIf, cancelIf;
        const char* storedStyle;
        const char* storedTaskMode;
    } cases[] = {
        {"3", "11", 3, 11, "3", "11"},
        {"11", "12", 0, 0, "0", "0"},        // beyond the list: the first kind
        {"10", "99", std::nullopt, 0, "10", "0"},  // one past the list: nothing selected
        {"", "-1", 0, std::nullopt, "0", "-1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        EventRecord e;
        e[fldStyle] = c.style;
        e[fldTaskMode] = c.taskMode;
        MultiFixture f(e);
        f.model.Load(1);
        EXPECT_EQ(f.model.condition(kRunIf).kind, c.runIf);
        EXPECT_EQ(f.model.condition(kCancelIf).kind, c.cancelIf);
        f.model.Ok();
        EXPECT_EQ(f.stored()[fldStyle], c.storedStyle);
        EXPECT_EQ(f.stored()[fldTaskMode], c.storedTaskMode);
    }
}

// Run-if amounts are stored in fldKeyDelay and cancel-if amounts in fldReloadDelay. Fractions are
// rounded before the range check, so 255.5 becomes 256 (in range, no correction), 256.9 becomes
// 257 and is corrected to 256, and 0.4 becomes 0 and is corrected to 1. Leading spaces and
// trailing text around a number are ignored.
TEST(MultiEditorConditions, AmountsAreClampedInTheBoxAndByTheScrollBar) {
    struct Case {
        int condition;
        int kind;
        const char* typed;
        std::optional<std::string> boxShows;  // the correction written into the box
        const char* stored;
    } cases[] = {
        {kRunIf, 3, "300", "256", "256"},  {kRunIf, 3, "0", "1", "1"},     {kRunIf, 4, "-5", "1", "1"},
        {kRunIf, 3, "256", std::nullopt, "256"}, {kRunIf, 3, "12", std::nullopt, "12"},
        {kRunIf, 5, "10001", "10000", "10000"},  {kRunIf, 5, "9999", std::nullopt, "9999"},
        {kRunIf, 5, "abc", "1", "1"},
        // Fractions are read as the engine reads them, rounded, and the number
        // checked is the one stored.
        {kRunIf, 3, "256.9", "256", "256"},     {kRunIf, 3, "255.5", std::nullopt, "256"},
        {kRunIf, 3, "12.4", std::nullopt, "12"}, {kRunIf, 4, "0.6", std::nullopt, "1"},
        {kRunIf, 3, "0.4", "1", "1"},           {kCancelIf, 6, "9999.7", std::nullopt, "10000"},
        {kCancelIf, 6, "10000.5", "10000", "10000"}, {kRunIf, 3, " 64 MB", std::nullopt, "64"},
        {kCancelIf, 4, "257", "256", "256"},    {kCancelIf, 6, "20000", "10000", "10000"},
        // An exit code is taken as typed.
        {kCancelIf, 11, "-3", std::nullopt, "-3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        MultiFixture f;
        f.model.Load(1);
        f.model.KindChosen(c.condition, c.kind);
        // A correction comes back only when the rounded number falls outside the range; nullopt
        // means the box keeps what was typed.
        EXPECT_EQ(f.model.ValueChanged(c.condition, c.typed), c.boxShows);
        f.model.Ok();
        EXPECT_EQ(f.stored()[c.condition == kRunIf ? fldKeyDelay : fldReloadDelay], c.stored);
    }

    MultiFixture f;
    f.model.Load(1);
    f.model.KindChosen(kRunIf, 3);
    // An emptied box waits until it is left.
    EXPECT_EQ(f.model.ValueChanged(kRunIf, ""), std::nullopt);
    // Leaving an empty amount box fills in the kind's minimum.
    EXPECT_EQ(f.model.ValueLeft(kRunIf, ""), "1");
    // The scroll bar is clamped the same way, and the clamped value becomes both the box text and
    // the scroll position.
    EXPECT_EQ(f.model.Scrolled(kRunIf, 300), "256");
    EXPECT_EQ(f.model.condition(kRunIf).scroll, 256);
    EXPECT_EQ(f.model.Scrolled(kRunIf, 0), "1");
    f.model.KindChosen(kCancelIf, 6);
    // The cancel-if amount is independent of run-if; 5000 lies inside the 1 to 10000 range and is
    // taken unchanged.
    EXPECT_EQ(f.model.Scrolled(kCancelIf, 5000), "5000");
    f.model.Ok();
    // The last scroll, 0 clamped to 1, is what Ok stores for run-if.
    EXPECT_EQ(f.stored()[fldKeyDelay], "1");
    EXPECT_EQ(f.stored()[fldReloadDelay], "5000");
}

// Whatever is typed, the amount the editor keeps is one the engine reads
// inside the kind's range, and it is the one the scroll bar shows.
TEST(MultiEditorConditions, StoredAmountIsInRangeAsTheEngineReadsIt) {
    // Covers rounding on both sides of the bounds, exponents, signs, trailing text, a bare
    // fraction and a number too large for any integer type.
    for (const char* typed : {"1", "0.5", "0.49", "1.5", "255.49", "255.5", "256", "256.4", "256.5", "1e3", "-0.4",
                              "+7.5", "12abc", "99999999999999999999", ".9"}) {
        for (int kind : {3, 4}) {
            SCOPED_TRACE(std::string(typed) + " kind " + std::to_string(kind));
            MultiFixture f;
            f.model.Load(1);
            f.model.KindChosen(kRunIf, kind);
            f.model.ValueChanged(kRunIf, typed);
            f.model.Ok();
            // WholeNumberOf is the reading the engine applies, so the stored text must round-trip
            // through it into 1 to 256 and match the scroll position.
            const long long read = WholeNumberOf(f.stored()[fldKeyDelay]);
            EXPECT_GE(read, 1);
            EXPECT_LE(read, 256);
            EXPECT_EQ(read, f.model.condition(kRunIf).scroll);
        }
    }
}

// The engine looks for folder & name: a path typed after a pick names
// exactly the file typed, a bare name stays in the folder it had.
TEST(MultiEditorConditions, TypedFilePathIsTheFileTheEngineLooksFor) {
    // The pick sets the folder to C:\flags\. A typed path then splits after its last backslash, or
    // after the drive colon for "E:flag.txt", and a bare name keeps the picked folder. Run-if
    // writes fldReloadDir and fldReloadFile, and cancel-if writes fldWaveDir and fldWaveFile.
    struct Case {
        int condition;
        int kind;
        const char* typed;
        const char* folder;
        const char* file;
    } cases[] = {
        {kRunIf, 1, "D:\\elsewhere\\flag.txt", "D:\\elsewhere\\", "flag.txt"},
        {kRunIf, 7, "\\\\server\\share\\flag.txt", "\\\\server\\share\\", "flag.txt"},
        {kRunIf, 2, "E:flag.txt", "E:", "flag.txt"},
        {kRunIf, 1, "other.txt", "C:\\flags\\", "other.txt"},
        {kCancelIf, 2, "D:\\stop\\halt.txt", "D:\\stop\\", "halt.txt"},
        {kCancelIf, 8, "halt.txt", "C:\\flags\\", "halt.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        MultiFixture f;
        f.model.Load(1);
        f.model.KindChosen(c.condition, c.kind);
        f.model.FilePicked(c.condition, OpenFileResult{"C:\\flags\\ready.txt", "ready.txt"});
        f.model.ValueChanged(c.condition, c.typed);
        f.model.Ok();
        const bool runIf = c.condition == kRunIf;
        EXPECT_EQ(f.stored()[runIf ? fldReloadDir : fldWaveDir], c.folder);
        EXPECT_EQ(f.stored()[runIf ? fldReloadFile : fldWaveFile], c.file);
    }
}

// Cancel-if reads and stores its comparison index in fldKillKeys, and run-if uses fldMessage.
// Switching a kind swaps the offered list between the exit-code and amount comparisons.
TEST(MultiEditorConditions, ComparisonsSwitchWithTheKindAndStoreTheirIndex) {
    EventRecord e;
    e[fldKillKeys] = "1";
    e[fldMessage] = "7";
    MultiFixture f(e);
    f.model.Load(1);
    f.model.KindChosen(kCancelIf, 11);
    EXPECT_EQ(f.model.condition(kCancelIf).comparisons, kExitComparisons);
    // The stored "1" selects the second exit comparison.
    EXPECT_EQ(f.model.condition(kCancelIf).comparison, 1);
    f.model.KindChosen(kCancelIf, 4);
    EXPECT_EQ(f.model.condition(kCancelIf).comparisons, kAmountComparisons);
    f.model.KindChosen(kRunIf, 3);
    // Index 7 is beyond the amount comparisons, so the view shows index 0.
    EXPECT_EQ(f.model.condition(kRunIf).comparison, 0);  // "7" shows At Least
    f.model.ComparisonChosen(kRunIf, 1);
    f.model.ComparisonChosen(kCancelIf, 0);
    f.model.Ok();
    EXPECT_EQ(f.stored()[fldMessage], "1");
    EXPECT_EQ(f.stored()[fldKillKeys], "0");
}

// Run-if is on when fldWaveOn is "T" and is stored as "F" when cleared. Cancel-if is off with an
// empty fldTask and stores "ExitWin" when checked. The no-timer switch is stored as "1" or "0".
// The cancel-if search text goes to fldProgram.
TEST(MultiEditorConditions, ChecksValuesAndTheNoTimerSwitchStoreTheirForms) {
    EventRecord e;
    e[fldWaveOn] = "T";
    e[fldTask] = "";
    e[fldSwitch] = "1";
    e[fldStyle] = "1";
    e[fldTaskMode] = "3";
    MultiFixture f(e);
    f.model.Load(1);
    EXPECT_TRUE(f.model.condition(kRunIf).on);
    EXPECT_FALSE(f.model.condition(kCancelIf).on);
    EXPECT_TRUE(f.model.noTimer());
    f.model.ConditionClicked(kRunIf, false);
    f.model.ConditionClicked(kCancelIf, true);
    f.model.NoTimerClicked(false);
    f.model.ValueChanged(kRunIf, "go.txt");
    f.model.ValueChanged(kCancelIf, "halt.txt");
    f.model.SearchChanged(kCancelIf, "STOP");
    // The picked name carries a trailing NUL, which the view drops. Because the pick comes after
    // the typed "go.txt", the picked file and folder are what get stored.
    f.model.FilePicked(kRunIf, OpenFileResult{"C:\\flags\\ready.txt", std::string("ready.txt\0", 10)});
    EXPECT_EQ(f.model.condition(kRunIf).value, "ready.txt");
    f.model.Ok();
    EXPECT_EQ(f.stored()[fldWaveOn], "F");
    EXPECT_EQ(f.stored()[fldTask], "ExitWin");
    EXPECT_EQ(f.stored()[fldSwitch], "0");
    EXPECT_EQ(f.stored()[fldReloadFile], "ready.txt");
    EXPECT_EQ(f.stored()[fldReloadDir], "C:\\flags\\");
    EXPECT_EQ(f.stored()[fldWaveFile], "halt.txt");
    EXPECT_EQ(f.stored()[fldProgram], "STOP");
}

TEST(MultiEditorConditions, OnlyWindowKindsPickWindowsAndOnlyFileKindsPickFiles) {
    MultiFixture f;
    f.model.Load(1);
    for (int kind = 0; kind < 10; ++kind) {
        f.model.KindChosen(kRunIf, kind);
        // Only the two window kinds pick windows; the server kinds 8 and 9 show a text box without
        // the window picker.
        EXPECT_EQ(f.model.PicksWindow(kRunIf), kind == 0 || kind == 6) << kind;
        EXPECT_EQ(f.model.PicksFile(kRunIf), kind == 1 || kind == 2 || kind == 7) << kind;
    }
    f.model.KindChosen(kCancelIf, 0);
    // Cancel-if kind 0 has no value at all, so it offers neither picker.
    EXPECT_FALSE(f.model.PicksWindow(kCancelIf));
    EXPECT_FALSE(f.model.PicksFile(kCancelIf));
}

// ---- frmEList -------------------------------------------------------------------

TEST(EventChooser, StartsWithNoChoiceAndKeepsTheDelayUnit) {
    MultiFixture f;
    EventChooserModel chooser(f.core);
    // One entry per table row, shown by its description; the multi at row 1 has none, so it lists
    // as empty.
    EXPECT_EQ(chooser.Rows(), (std::vector<std::string>{"Editor", "", "Nightly copy", "Tea", "Other list"}));
    EXPECT_EQ(chooser.choice(), std::nullopt);
    EXPECT_EQ(chooser.Description(), "");
    chooser.Click(0);
    EXPECT_EQ(chooser.choice(), 0);
    EXPECT_EQ(chooser.Description(), "Runs notepad.exe");
    // A click outside the listed rows clears the choice.
    chooser.Click(9);
    EXPECT_EQ(chooser.choice(), std::nullopt);

    EXPECT_EQ(chooser.UnitEntry(), 0);
    chooser.UnitChosen(1);
    // The chosen unit outlives the chooser: a new chooser on the same core starts with it.
    EXPECT_EQ(EventChooserModel(f.core).UnitEntry(), 1);
}

TEST(EventChooser, DelayNumbersFrom1To99BecomeDelaySteps) {
    struct Case {
        const char* number;
        const char* unit;
        std::optional<std::string> step;
    } cases[] = {
        {"5", "M", "D05M"}, {"5", "S", "D05S"}, {"5", "", "D05S"}, {"99", "M", "D99M"}, {"1", "S", "D01S"},
        {"0", "S", std::nullopt}, {"100", "S", std::nullopt}, {"-4", "S", std::nullopt}, {"", "M", std::nullopt},
        {"abc", "S", std::nullopt},
    };
    for (const Case& c : cases) {
        // A number from 1 to 99 becomes a two-digit zero-padded delay, with "M" for minutes and
        // "S" or an empty unit for seconds. Anything else yields no step and the range message.
        const DelayCheck check = CheckDelay(c.number, c.unit);
        EXPECT_EQ(check.step, c.step) << c.number;
        EXPECT_EQ(check.error, c.step ? "" : kDelayRangeMessage) << c.number;
    }
}

}  // namespace
}  // namespace tavrix
