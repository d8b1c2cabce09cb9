/*
 * Tests the main window's list commands (Add, Remove, Clear, Copy, Paste, New, Open, Save and Save
 * As) on a Core built by CoreFixture. The fixture records prompts and file dialogs, can make
 * chosen file operations fail, and works in a temporary folder. CommandFixture fills the table
 * with events named E0, E1, ... and shows them in file order. Each test selects a row, queues
 * answers, runs a command, and then checks the ListCommandResult, the table, the step lists of
 * Multi events and the files. Add and Remove renumber step lists through RenumberStepLists.
 * Commands are refused while an event runs or while PumpHoldingTheTable holds the table.
 */
#include "mainwin/event_list_commands.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/data_file.h"
#include "core/data_file_io.h"
#include "core/event_fields.h"
#include "core/event_table.h"
#include "core/settings_file.h"
#include "core/test_support.h"
#include "core/wait_seconds.h"
#include "mainwin/event_list_model.h"

namespace tavrix {
namespace {

using test::CoreFixture;

// One-character string of the step separator, used to build step lists in the form the commands
// parse.
const std::string kSep(1, kStepSeparator);

// "<ML>" and each piece followed by the separator.
std::string Steps(std::initializer_list<const char*> pieces) {
    // Every piece, the last one included, ends in the separator. For example, Steps({"7", "D05S"})
    // gives "<ML>7" + sep + "D05S" + sep. The tests show that text after the last separator is
    // dropped, so a list built here keeps all its pieces.
    std::string out = "<ML>";
    for (const char* p : pieces) out += std::string(p) + kSep;
    return out;
}

// Events named "E0", "E1", ... in file order, row r showing event r.
struct CommandFixture : CoreFixture {
    // EventSort 3 keeps file order, so row r shows event r. Confirm 15 makes Remove, Clear and
    // Paste ask first; the Remove test shows that 7, which lacks the 8 bit, lets Remove run
    // without asking. The data file path points into the fixture's folder, so saves land there.
    // Loading mode selects row 0.
    explicit CommandFixture(int events = 11) {
        core.EventTable.Replace(EventList(std::size_t(events), EventRecord{}));
        for (int i = 0; i < events; ++i) E(i)[fldDescription] = "E" + std::to_string(i);
        core.settings.EventSort = 3;
        core.settings.Confirm = 15;
        core.settings.DataFilePath = folder.dir();
        core.settings.DataFileName = "events.edf";
        RebuildEventList(core, 0, true);
    }
    // Dereferences the pointer from Edit without a check, so i must be a valid event index.
    EventRecord& E(int i) { return *core.EventTable.Edit(std::size_t(i)); }
    // Writes the selected row with no bounds check; the shortcut test uses this to select a row
    // past the list.
    void Select(long row) { core.gSelectedRow = row; }
    // Descriptions in file order, not in row order.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& e : core.EventTable) names.push_back(e[fldDescription]);
        return names;
    }
};

// ---- Step lists -------------------------------------------------------------

TEST(RenumberStepLists, AddAndRemoveRules) {
    struct Case {
        StepRenumber rule;
        std::string before;
        std::string after;
    };
    // Trace for the first pair, with the pivot at event 3. AfterAdd turns 7 into 8 and 4 into 5,
    // and leaves 3 and 2 alone. AfterRemove drops 3, turns 7 into 6 and 4 into 3. The delay piece
    // D05S is left unchanged by both rules.
    const std::vector<Case> cases = {
        // Selected event 3: steps above it follow their events, steps at and below stay.
        {StepRenumber::AfterAdd, Steps({"7", "3", "D05S", "2", "4"}), Steps({"8", "3", "D05S", "2", "5"})},
        {StepRenumber::AfterRemove, Steps({"7", "3", "D05S", "2", "4"}), Steps({"6", "D05S", "2", "3"})},
        // Empty pieces and text after the last separator go; delays of either case stay.
        {StepRenumber::AfterAdd, "<ML>" + kSep + "9" + kSep + "d10M" + kSep + kSep + "12", Steps({"10", "d10M"})},
        {StepRenumber::AfterRemove, "<ML>3" + kSep + kSep + "3" + kSep + "tail", "<ML>"},
        // Numbers are rewritten as numbers.
        {StepRenumber::AfterAdd, Steps({"07", "03"}), Steps({"8", "3"})},
        {StepRenumber::AfterRemove, Steps({"0", "D99M"}), Steps({"0", "D99M"})},
        // A piece that names no event stays as it is, never becoming event 0.
        {StepRenumber::AfterAdd, Steps({"x", " 5", "5", "-1"}), Steps({"x", " 5", "6", "-1"})},
        {StepRenumber::AfterRemove, Steps({"x", "3", "D5S"}), Steps({"x", "D5S"})},
    };
    // Only row 1 holds a step list. Each case runs on a fresh two-row table, so results never
    // carry over from one case to the next.
    for (const Case& c : cases) {
        EventList table(2);
        table[1][fldType] = "Multi";
        table[1][fldKeystrokes] = c.before;
        RenumberStepLists(table, 3, c.rule);
        EXPECT_EQ(table[1][fldKeystrokes], c.after) << c.before;
    }
}

// The kind "multi" and the prefix "<ml>" match in any case, and the rewrite writes the prefix as
// "<ML>". A Task event, a Multi event without the prefix and an empty list are all left untouched.
TEST(RenumberStepLists, OnlyMultiEventsWithAStepList) {
    EventList table(4);
    table[0][fldType] = "multi";  // kind and prefix in any letters
    table[0][fldKeystrokes] = "<ml>5" + kSep;
    table[1][fldType] = "Task";
    table[1][fldKeystrokes] = "<ML>5" + kSep;
    table[2][fldType] = "Multi";
    table[2][fldKeystrokes] = "5" + kSep;
    table[3][fldType] = "Multi";
    table[3][fldKeystrokes] = "";
    RenumberStepLists(table, 1, StepRenumber::AfterAdd);
    EXPECT_EQ(table[0][fldKeystrokes], "<ML>6" + kSep);
    EXPECT_EQ(table[1][fldKeystrokes], "<ML>5" + kSep);
    EXPECT_EQ(table[2][fldKeystrokes], "5" + kSep);
    EXPECT_EQ(table[3][fldKeystrokes], "");
}

// ---- Add --------------------------------------------------------------------

TEST(AddEvent, InsertsAfterTheSelectedEventAndFollowsTheSteps) {
    CommandFixture f(11);
    f.E(9)[fldType] = "Multi";
    f.E(9)[fldKeystrokes] = Steps({"7", "3", "D05S", "4"});
    f.Select(3);
    // Row 3 shows event 3, so the new NewEventRecord goes in at index 4, and events 4 to 10 move
    // to 5 to 11. Event 9 becomes event 10, and its steps are renumbered AfterAdd around 3. The
    // command asks nothing even though Confirm is 15, and it selects row 4, the new event.
    const ListCommandResult r = AddEvent(f.core);
    EXPECT_TRUE(r.done());
    EXPECT_TRUE(r.rebuildList);
    EXPECT_TRUE(f.prompt.asked.empty());
    ASSERT_EQ(f.core.EventTable.size(), 12u);
    EXPECT_EQ(f.core.EventTable.gLastEvent(), 11);
    EXPECT_EQ(f.E(4), NewEventRecord());
    EXPECT_EQ(f.E(3)[fldDescription], "E3");
    EXPECT_EQ(f.E(5)[fldDescription], "E4");
    EXPECT_EQ(f.E(11)[fldDescription], "E10");
    EXPECT_EQ(f.E(10)[fldKeystrokes], Steps({"8", "3", "D05S", "5"}));
    EXPECT_EQ(f.core.gSelectedRow, 4);
    // A rebuild with the old count of 11 shown rows, not loading, keeps row 4 on the new event.
    RebuildEventList(f.core, 11, false);
    EXPECT_EQ(*SelectedEventIndex(f.core), 4);
}

TEST(AddEvent, AfterTheLastEventAppends) {
    // Selecting the last row appends the new event at the end of the table.
    CommandFixture f(4);
    f.Select(3);
    EXPECT_TRUE(AddEvent(f.core).done());
    EXPECT_EQ(f.Names(), (std::vector<std::string>{"E0", "E1", "E2", "E3", "New Event"}));
}

// Sorted by name, "zeta" is in row 3 but is event 0 in the file. The new event is inserted after
// event 0 in file order, not at the row's position.
TEST(AddEvent, InASortedListUsesTheEventOfTheRow) {
    CommandFixture f(4);
    f.core.settings.EventSort = 0;
    f.E(0)[fldDescription] = "zeta";
    RebuildEventList(f.core, 4, false);  // rows: E1, E2, E3, zeta
    f.Select(3);
    EXPECT_TRUE(AddEvent(f.core).done());
    EXPECT_EQ(f.Names(), (std::vector<std::string>{"zeta", "New Event", "E1", "E2", "E3"}));
}

// ---- Remove -----------------------------------------------------------------

TEST(RemoveEvent, AsksThenClosesTheGapAndFollowsTheSteps) {
    CommandFixture f(11);
    f.E(9)[fldType] = "Multi";
    // Removing event 3 turns 7 into 6 and drops both 3s. It also drops the empty piece and "junk",
    // which follows the last separator, and keeps 2. The list's event moves from index 9 to 8.
    f.E(9)[fldKeystrokes] = "<ML>7" + kSep + "3" + kSep + kSep + "D05S" + kSep + "3" + kSep + "2" + kSep + "junk";
    f.E(3)[fldDescription] = "Nightly backup";
    f.Select(3);
    f.prompt.answers = {PromptAnswer::Yes};
    const ListCommandResult r = RemoveEvent(f.core);
    EXPECT_TRUE(r.done());
    EXPECT_TRUE(r.rebuildList);
    ASSERT_EQ(f.prompt.asked.size(), 1u);
    const PromptRequest& q = f.prompt.asked[0];
    EXPECT_EQ(q.text, "Are you sure you want to remove Nightly backup");
    EXPECT_EQ(q.title, "Delete List Item");
    EXPECT_EQ(q.buttons, PromptButtons::YesNo);
    EXPECT_EQ(q.icon, PromptIcon::Question);
    EXPECT_EQ(q.defaultButton, 1);
    ASSERT_EQ(f.core.EventTable.size(), 10u);
    EXPECT_EQ(f.core.EventTable.gLastEvent(), 9);
    EXPECT_EQ(f.E(3)[fldDescription], "E4");
    EXPECT_EQ(f.E(8)[fldKeystrokes], Steps({"6", "D05S", "2"}));
    // The selection stays on row 3, which now shows E4.
    EXPECT_EQ(f.core.gSelectedRow, 3);
}

TEST(RemoveEvent, NoKeepsEverythingAndAClearBitAsksNothing) {
    CommandFixture f(5);
    f.Select(2);
    // An empty description is shown in the prompt as "Event #2".
    f.E(2)[fldDescription] = "";
    f.prompt.answers = {PromptAnswer::No};
    EXPECT_EQ(RemoveEvent(f.core).status, ListCommandStatus::Cancelled);
    ASSERT_EQ(f.prompt.asked.size(), 1u);
    EXPECT_EQ(f.prompt.asked[0].text, "Are you sure you want to remove Event #2");
    EXPECT_EQ(f.core.EventTable.size(), 5u);

    // With Confirm at 7 Remove asks nothing, so the count of prompts stays at 1.
    f.core.settings.Confirm = 7;
    EXPECT_TRUE(RemoveEvent(f.core).done());
    EXPECT_EQ(f.prompt.asked.size(), 1u);
    EXPECT_EQ(f.Names(), (std::vector<std::string>{"E0", "E1", "E3", "E4"}));
}

TEST(RemoveEvent, TheLastRowMovesTheSelectionUp) {
    CommandFixture f(5);
    f.core.settings.Confirm = 0;
    f.Select(4);
    EXPECT_TRUE(RemoveEvent(f.core).done());
    EXPECT_EQ(f.core.EventTable.gLastEvent(), 3);
    // The removed row was the last one, so the selection moves up to the new last row.
    EXPECT_EQ(f.core.gSelectedRow, 3);
}

TEST(RemoveEvent, TheOnlyEventIsEmptiedAsClearDoes) {
    // The table never becomes empty: the single event is reset to ClearedEventRecord, and the
    // first row stays selected.
    CommandFixture f(1);
    f.E(0)[fldType] = "Alarm";
    f.E(0)[fldMessage] = "Wake up";
    f.prompt.answers = {PromptAnswer::Yes};
    const ListCommandResult r = RemoveEvent(f.core);
    EXPECT_TRUE(r.done());
    EXPECT_TRUE(r.rebuildList);
    ASSERT_EQ(f.core.EventTable.size(), 1u);
    EXPECT_EQ(f.core.EventTable.gLastEvent(), 0);
    EXPECT_EQ(f.core.gSelectedRow, 0);
    EXPECT_EQ(f.E(0), ClearedEventRecord());
    EXPECT_EQ(f.prompt.asked[0].text, "Are you sure you want to remove E0");
}

// ---- Clear, Copy, Paste -----------------------------------------------------

TEST(ClearEvent, AsksAndLeavesTheClearedValues) {
    CommandFixture f(4);
    f.E(2)[fldDescription] = "";
    f.E(2)[fldProgram] = "notepad.exe";
    f.Select(2);
    f.prompt.answers = {PromptAnswer::Yes};
    const ListCommandResult r = ClearEvent(f.core);
    // Clear redraws only its own event and selects its row. It does not rebuild the list.
    EXPECT_TRUE(r.done());
    EXPECT_EQ(r.redrawEvent, 2);
    EXPECT_EQ(r.selectRow, 2);
    EXPECT_FALSE(r.rebuildList);
    ASSERT_EQ(f.prompt.asked.size(), 1u);
    // Clear's fallback text has a space after "#", unlike Remove's "Event #2".
    EXPECT_EQ(f.prompt.asked[0].text, "Are you sure you want to clear Event # 2");
    EXPECT_EQ(f.prompt.asked[0].title, "Clear Selected Event");
    // Every field not set here must be empty after a Clear.
    EventRecord expected;
    expected[fldDaySpec] = "0000000*-01001";
    expected[fldLogFlags] = "20000000";
    expected[fldType] = "Event";
    expected[fldEnable] = "off";
    EXPECT_EQ(f.E(2), expected);
    EXPECT_EQ(EventRowTexts(f.core, 2)[colWhen], "Never");
}

TEST(PasteEvent, BeforeAnyCopyLeavesTheEventAlone) {
    CommandFixture f(3);
    f.Select(1);
    const EventRecord before = f.E(1);
    // With no Copy made yet, Paste returns NothingToPaste with an OK notice, asks nothing and
    // leaves the event as it was.
    const ListCommandResult r = PasteEvent(f.core);
    EXPECT_EQ(r.status, ListCommandStatus::NothingToPaste);
    ASSERT_TRUE(r.notice.has_value());
    EXPECT_EQ(r.notice->buttons, PromptButtons::Ok);
    EXPECT_NE(r.notice->text.find("nothing to paste"), std::string::npos);
    EXPECT_TRUE(f.prompt.asked.empty());
    EXPECT_EQ(f.E(1), before);
}

TEST(PasteEvent, CopiesTheBufferAndFixesKindAndEnable) {
    struct Case {
        const char* type;
        const char* enable;
        const char* pastedType;
        const char* pastedEnable;
    };
    // The kinds Alarm and multi are kept as stored, while Timer and an empty kind become "Event".
    // An enable value of "on" in any case is kept; every other value becomes "off".
    const Case cases[] = {
        {"Alarm", "On", "Alarm", "On"},   {"Alarm", "OFF", "Alarm", "off"}, {"Alarm", "", "Alarm", "off"},
        {"multi", "ON", "multi", "ON"},   {"Timer", "on", "Event", "on"},   {"", "Off", "Event", "off"},
    };
    for (const Case& c : cases) {
        CommandFixture f(4);
        f.E(1)[fldDescription] = "Wake up";
        f.E(1)[fldType] = c.type;
        f.E(1)[fldEnable] = c.enable;
        f.E(1)[fldKeystrokes] = Steps({"3"});
        f.E(2)[fldDescription] = "";
        f.Select(1);
        EXPECT_TRUE(CopyEvent(f.core).done());
        // The source is changed after the Copy, and "Wake up" is still what gets pasted, so Copy
        // stores its own snapshot of the event.
        f.E(1)[fldDescription] = "changed after the copy";
        f.Select(2);
        f.prompt.answers = {PromptAnswer::Yes};
        const ListCommandResult r = PasteEvent(f.core);
        EXPECT_TRUE(r.done()) << c.type;
        EXPECT_EQ(r.redrawEvent, 2);
        ASSERT_EQ(f.prompt.asked.size(), 1u);
        EXPECT_EQ(f.prompt.asked[0].text, "Are you sure you want to paste Wake up into Event # 2");
        EXPECT_EQ(f.prompt.asked[0].title, "Paste Event");
        EXPECT_EQ(f.E(2)[fldDescription], "Wake up");
        EXPECT_EQ(f.E(2)[fldType], c.pastedType) << c.type;
        EXPECT_EQ(f.E(2)[fldEnable], c.pastedEnable) << c.enable;
        // A paste leaves every step list as it was.
        EXPECT_EQ(f.E(2)[fldKeystrokes], Steps({"3"}));
    }
}

TEST(PasteEvent, NoAnswerKeepsTheEvent) {
    CommandFixture f(3);
    f.Select(0);
    // A No answer returns Cancelled. With Confirm at 0, the Paste goes ahead without a second
    // prompt.
    CopyEvent(f.core);
    f.Select(2);
    f.prompt.answers = {PromptAnswer::No};
    EXPECT_EQ(PasteEvent(f.core).status, ListCommandStatus::Cancelled);
    EXPECT_EQ(f.E(2)[fldDescription], "E2");
    f.core.settings.Confirm = 0;
    EXPECT_TRUE(PasteEvent(f.core).done());
    EXPECT_EQ(f.prompt.asked.size(), 1u);
    EXPECT_EQ(f.E(2)[fldDescription], "E0");
}

// ---- While an event runs ----------------------------------------------------

TEST(ListCommands, RefuseToMoveOrReplaceEventsWhileOneRuns) {
    using Command = ListCommandResult (*)(Core&);
    // The function-pointer type picks the one-argument overloads, since ClearEvent and PasteEvent
    // also take an EventRef.
    const std::pair<const char*, Command> commands[] = {
        {"Add", AddEvent},     {"Remove", RemoveEvent}, {"Clear", ClearEvent},
        {"Paste", PasteEvent}, {"New", NewDataFile},    {"Open", OpenDataFile}};
    // Each command runs on its own fixture. A copy is taken first so Paste has a buffer, and a
    // Multi event is added so Add or Remove would renumber steps. While the run flag is set, the
    // command must be refused before it prompts, opens a dialog or changes the table or the file
    // name. Once the flag is cleared, the same command is no longer refused.
    for (const auto& [name, command] : commands) {
        CommandFixture f(5);
        f.E(2)[fldType] = "Multi";
        f.E(2)[fldKeystrokes] = Steps({"4"});
        f.Select(1);
        CopyEvent(f.core);
        f.core.scheduler.mRunInProgress = true;
        const EventList before = f.core.EventTable;
        const ListCommandResult r = command(f.core);
        EXPECT_EQ(r.status, ListCommandStatus::Refused) << name;
        EXPECT_FALSE(r.rebuildList) << name;
        ASSERT_TRUE(r.notice.has_value()) << name;
        EXPECT_EQ(r.notice->text.rfind("Sorry, I can't ", 0), 0u) << r.notice->text;
        EXPECT_NE(r.notice->text.find("while an event is running"), std::string::npos) << name;
        EXPECT_TRUE(f.prompt.asked.empty()) << name;
        EXPECT_TRUE(f.prompt.openRequests.empty()) << name;
        EXPECT_EQ(f.core.EventTable, before) << name;
        EXPECT_EQ(f.core.settings.DataFileName, "events.edf") << name;

        f.core.scheduler.mRunInProgress = false;
        f.core.settings.Confirm = 0;
        EXPECT_NE(command(f.core).status, ListCommandStatus::Refused) << name;
    }
}

// Clear and Paste name the selected event before the command pumps
// messages: they change that event wherever it sits afterwards, or nothing
// (with a notice and a log line) when it has left the table.
TEST(ListCommands, ClearAndPasteActOnTheEventChosenBeforeThePump) {
    using Command = ListCommandResult (*)(Core&, const EventRef&);
    // These are the overloads that take the event chosen before the command pumps messages.
    const std::pair<const char*, Command> commands[] = {{"Clear", ClearEvent}, {"Paste", PasteEvent}};
    for (const auto& [name, command] : commands) {
        SCOPED_TRACE(name);
        CommandFixture f(5);
        f.core.settings.Confirm = 0;
        f.Select(0);
        CopyEvent(f.core);
        f.E(0)[fldDescription] = "Copied";
        f.core.CopyBuffer[fldDescription] = "Copied";
        f.Select(2);
        // The reference is taken before the row map changes. Rows 2 and 3 then swap events,
        // standing in for a re-sort during the pump.
        const EventRef chosen = SelectedEvent(f.core);
        // The pump re-sorts the rows: row 2 shows E4 now, and E2 sits in row 3.
        f.core.RowMap[2].EventIndex = 4;
        f.core.RowMap[3].EventIndex = 2;
        // Event 2 is changed, not event 4, which row 2 now shows. Clear empties its description,
        // and Paste writes "Copied" from the buffer.
        const ListCommandResult r = command(f.core, chosen);
        EXPECT_TRUE(r.done());
        EXPECT_EQ(f.E(4)[fldDescription], "E4") << "the row's event after the pump was changed";
        EXPECT_EQ(f.E(2)[fldDescription], name == std::string("Clear") ? "" : "Copied");

        // A reload in the pump: the chosen event is gone.
        f.Select(1);
        const EventRef gone = SelectedEvent(f.core);
        // Every event gets a new identity, so the reference taken before no longer finds its
        // event. The command then returns NoEvent, leaves the table as it was and writes a log
        // line.
        f.core.EventTable.GiveNewIdentities();
        const EventList before = f.core.EventTable;
        const ListCommandResult g = command(f.core, gone);
        EXPECT_EQ(g.status, ListCommandStatus::NoEvent);
        ASSERT_TRUE(g.notice.has_value());
        EXPECT_EQ(f.core.EventTable, before);
        // A missing log reads as empty, so a failed check prints the log text, or nothing at all.
        const std::string log = f.folder.Exists("marlek.log") ? f.folder.Read("marlek.log") : "";
        EXPECT_NE(log.find(std::string(name) + " of Event #1 not done: the event is no longer in the table"),
                  std::string::npos)
            << log;
    }
}

// A command lets the messages that came before it run first (the user's
// click that selected the row) while the table keeps its shape: what those
// messages would do to the table waits or is refused, so the selection read
// afterwards names an event of the table the user sees.
TEST(ListCommands, PendingMessagesRunWhileTheTableKeepsItsShape) {
    CommandFixture f(4);
    f.core.settings.Confirm = 0;
    f.Select(1);
    CopyEvent(f.core);
    // PumpPending runs the queued work in `during`. The wait and sleep calls return at once, so
    // the test never blocks.
    struct NestedPump : MessagePump {
        std::function<void()> during;
        void PumpPending() override {
            if (during) during();
        }
        void WaitForMessageOrTimeout(std::uint64_t) override {}
        void SleepMs(std::uint32_t) override {}
    } pump;
    f.core.svc.pump = &pump;
    std::vector<ListCommandStatus> nested;
    // These nested calls run while the table is held. The row click is taken, but Remove, Paste
    // and Add are all refused.
    pump.during = [&] {
        f.Select(2);  // the user's click, queued before the command
        nested.push_back(RemoveEvent(f.core).status);
        nested.push_back(PasteEvent(f.core).status);
        nested.push_back(AddEvent(f.core).status);
    };
    const EventList before = f.core.EventTable;
    // Once the pump returns the table is released, and the selection taken during the pump names
    // event 2.
    PumpHoldingTheTable(f.core);
    EXPECT_EQ(nested, (std::vector<ListCommandStatus>(3, ListCommandStatus::Refused)));
    EXPECT_EQ(f.core.EventTable, before);
    EXPECT_FALSE(TableHeld(f.core));
    const EventRef selected = SelectedEvent(f.core);
    EXPECT_EQ(selected.index, 2) << "the click before the command was not taken";
}

// ---- New, Open, Save --------------------------------------------------------

TEST(FreeNewDataFileName, TakesTheFirstFreeNumber) {
    CommandFixture f;
    EXPECT_EQ(FreeNewDataFileName(f.core, f.folder.dir()), "new.edf");
    // The lowest free number is taken. With new, new1 and new3 taken, the name is new2, not new4.
    f.folder.Write("new.edf", "x");
    EXPECT_EQ(FreeNewDataFileName(f.core, f.folder.dir()), "new1.edf");
    f.folder.Write("new1.edf", "x");
    f.folder.Write("new3.edf", "x");
    EXPECT_EQ(FreeNewDataFileName(f.core, f.folder.dir()), "new2.edf");
}

TEST(NewDataFile, FreshTableUnderAFreeName) {
    CommandFixture f(3);
    f.folder.Write("new.edf", "x");
    f.folder.Write("new1.edf", "x");
    f.core.dataFile.gCmdLineDataFile = "C:\\given.edf";
    f.prompt.answers = {PromptAnswer::No};
    // No skips saving the old file. new and new1 already exist, so the fresh table gets the name
    // new2.edf. The table has 21 events, and New clears the file name given on the command line.
    const ListCommandResult r = NewDataFile(f.core);
    EXPECT_TRUE(r.done());
    EXPECT_TRUE(r.rebuildList);
    EXPECT_EQ(r.selectRow, 0);
    EXPECT_TRUE(r.dataFileLabel);
    ASSERT_EQ(f.prompt.asked.size(), 1u);
    EXPECT_EQ(f.prompt.asked[0].text, "Do you want to save the current data file events.edf first?");
    EXPECT_EQ(f.prompt.asked[0].title, "Save Changes");
    EXPECT_EQ(f.prompt.asked[0].buttons, PromptButtons::YesNoCancel);
    EXPECT_EQ(f.core.EventTable.size(), 21u);
    EXPECT_EQ(f.core.EventTable.gLastEvent(), 20);
    EXPECT_EQ(f.E(20)[fldType], "Event");  // normalised
    EXPECT_EQ(f.E(20)[fldEnable], "off");
    EXPECT_EQ(f.core.settings.DataFileName, "new2.edf");
    EXPECT_EQ(f.core.dataFile.gCmdLineDataFile, "");
    EXPECT_EQ(DataFileLabelText(f.core), " new2.edf");
    // Nothing is written until a save; the old file was not saved either.
    EXPECT_FALSE(f.folder.Exists("new2.edf"));
    EXPECT_FALSE(f.folder.Exists("events.edf"));
}

TEST(NewDataFile, CancelOrAFailedSaveKeepsTheEvents) {
    CommandFixture f(3);
    // Cancel at the save question leaves the events as they were.
    f.prompt.answers = {PromptAnswer::Cancel};
    EXPECT_EQ(NewDataFile(f.core).status, ListCommandStatus::Cancelled);
    EXPECT_EQ(f.core.EventTable.size(), 3u);

    // The fail hook maps an operation name to an error. An empty ErrorInfo lets the operation
    // succeed.
    f.fs.fail = [](const std::string& op, const std::string&) {
        return op == "WriteAtomically" ? MakeError(kErrPathFileAccess) : ErrorInfo{};
    };
    f.prompt.answers = {PromptAnswer::Yes};
    // Yes tries to save the old file first. When that write fails, New stops with Failed and a
    // notice, and the table and the file name stay as they were.
    const ListCommandResult r = NewDataFile(f.core);
    EXPECT_EQ(r.status, ListCommandStatus::Failed);
    ASSERT_TRUE(r.notice.has_value());
    EXPECT_EQ(f.Names(), (std::vector<std::string>{"E0", "E1", "E2"}));
    EXPECT_EQ(f.core.settings.DataFileName, "events.edf");
}

TEST(NewDataFile, YesSavesTheOldFileFirst) {
    CommandFixture f(2);
    f.prompt.answers = {PromptAnswer::Yes};
    EXPECT_TRUE(NewDataFile(f.core).done());
    const std::string saved = f.folder.Read("events.edf");
    // The saved file starts with a header line followed by the first event's description, each
    // line ending in CR LF.
    EXPECT_EQ(saved.rfind("!Tavrix 3!\r\nE0\r\n", 0), 0u);
}

TEST(OpenDataFile, LoadsTheChosenFile) {
    CommandFixture f(3);
    // Two events saved elsewhere.
    {
        // This fixture saves its two events into f's folder under another name. The scope then
        // ends, but the file stays behind for f to open.
        CommandFixture other(2);
        other.core.settings.DataFilePath = f.folder.dir();
        other.core.settings.DataFileName = "other.edf";
        other.E(1)[fldDescription] = "From the other file";
        ASSERT_TRUE(SaveDataFile(other.core).saved());
    }
    f.core.dataFile.gCmdLineDataFile = "given.edf";
    f.prompt.answers = {PromptAnswer::No};
    // The dialog's file title has text after a NUL. The name kept in the settings ends at that
    // NUL.
    f.prompt.openAnswers = {OpenFileResult{f.folder.Path("other.edf"), std::string("other.edf") + '\0' + "junk"}};
    const ListCommandResult r = OpenDataFile(f.core);
    EXPECT_TRUE(r.done());
    EXPECT_TRUE(r.rebuildList);
    EXPECT_TRUE(r.dataFileLabel);
    ASSERT_EQ(f.prompt.asked.size(), 1u);
    EXPECT_EQ(f.prompt.asked[0].defaultButton, 1);
    ASSERT_EQ(f.prompt.openRequests.size(), 1u);
    const OpenFileRequest& d = f.prompt.openRequests[0];
    EXPECT_EQ(d.filterName, "Tavrix data file");
    EXPECT_EQ(d.pattern, "*.edf;*.dat");
    EXPECT_EQ(d.title, "Open Event Data File");
    EXPECT_EQ(d.flags, 0x283800u);
    // The dialog starts at the current data file name.
    EXPECT_EQ(d.initialName, "events.edf");
    EXPECT_EQ(f.core.settings.DataFileName, "other.edf");
    EXPECT_EQ(f.core.settings.DataFilePath, f.folder.dir());
    EXPECT_EQ(f.core.dataFile.gCmdLineDataFile, "");
    EXPECT_EQ(f.core.EventTable.gLastEvent(), 1);
    EXPECT_EQ(f.E(1)[fldDescription], "From the other file");
}

TEST(OpenDataFile, AnUnreadableFileKeepsTheEventsAndTheirNames) {
    CommandFixture f(3);
    f.folder.Write("locked.edf", "!Tavrix 3!\r\n");
    // Only reading locked.edf fails. Open returns Failed and keeps the events, the file name and
    // the file's contents.
    f.fs.fail = [](const std::string& op, const std::string& path) {
        return op == "ReadAll" && path.find("locked.edf") != std::string::npos ? MakeError(kErrPathFileAccess)
                                                                             : ErrorInfo{};
    };
    f.prompt.openAnswers = {OpenFileResult{f.folder.Path("locked.edf"), "locked.edf"}};
    const ListCommandResult r = OpenDataFile(f.core);
    EXPECT_EQ(r.status, ListCommandStatus::Failed);
    EXPECT_EQ(f.core.settings.DataFileName, "events.edf");
    EXPECT_EQ(f.Names(), (std::vector<std::string>{"E0", "E1", "E2"}));
    EXPECT_EQ(f.folder.Read("locked.edf"), "!Tavrix 3!\r\n");

    // An empty list of open answers stands for a cancelled dialog.
    f.prompt.openAnswers.clear();  // Cancel
    EXPECT_EQ(OpenDataFile(f.core).status, ListCommandStatus::Cancelled);
}

TEST(SaveDataFileAs, WritesUnderTheNewNameOrKeepsTheOld) {
    CommandFixture f(2);
    const OpenFileRequest d = SaveAsDialogRequest(f.core);
    EXPECT_EQ(d.filterName, "Tavrix data files");
    EXPECT_EQ(d.title, "Save Event Data File");
    EXPECT_EQ(d.flags, 0x80806u);
    // No chosen file means Cancelled.
    EXPECT_EQ(SaveDataFileAs(f.core, std::nullopt).status, ListCommandStatus::Cancelled);

    EXPECT_TRUE(SaveDataFileAs(f.core, OpenFileResult{f.folder.Path("copy.edf"), "copy.edf"}).done());
    EXPECT_EQ(f.core.settings.DataFileName, "copy.edf");
    EXPECT_TRUE(f.folder.Exists("copy.edf"));

    f.fs.fail = [](const std::string& op, const std::string&) {
        return op == "WriteAtomically" ? MakeError(kErrPathFileAccess) : ErrorInfo{};
    };
    // When the write fails, the file name stays "copy.edf" from the last Save As that succeeded.
    EXPECT_EQ(SaveDataFileAs(f.core, OpenFileResult{f.folder.Path("full.edf"), "full.edf"}).status,
              ListCommandStatus::Failed);
    EXPECT_EQ(f.core.settings.DataFileName, "copy.edf");
}

// A settings file that cannot be written fails Save and Save As as a failed
// data save does: its error goes to the error line. A failure of the data
// file's own keeps its text there.
TEST(SaveDataFile, ASettingsFileThatCannotBeWrittenFailsTheCommand) {
    CommandFixture f(2);
    // Makes every atomic write fail whose path contains the given text.
    const auto failing = [&f](const char* part) {
        f.fs.fail = [part](const std::string& op, const std::string& path) {
            return op == "WriteAtomically" && path.find(part) != std::string::npos ? MakeError(kErrPermissionDenied)
                                                                                    : ErrorInfo{};
        };
    };
    failing("marlek.ini");
    // A failed settings write fails the command, and its error line names WriteSetup.
    const ListCommandResult saved = SaveDataFileCommand(f.core);
    EXPECT_EQ(saved.status, ListCommandStatus::Failed);
    EXPECT_EQ(f.core.gErrorMessage, " Error #70 Permission denied In Sub WriteSetup");
    // Save As writes the data file first and then fails on the settings file, leaving the same
    // error line.
    EXPECT_EQ(SaveDataFileAs(f.core, OpenFileResult{f.folder.Path("copy.edf"), "copy.edf"}).status,
              ListCommandStatus::Failed);
    EXPECT_TRUE(f.folder.Exists("copy.edf")) << "the data file itself was saved";
    EXPECT_EQ(f.core.gErrorMessage, " Error #70 Permission denied In Sub WriteSetup");

    // "." matches the data file's path too. The error line then names SaveDataFile, showing that
    // the data file's own failure keeps its text.
    failing(".");
    EXPECT_EQ(SaveDataFileCommand(f.core).status, ListCommandStatus::Failed);
    EXPECT_NE(f.core.gErrorMessage.find("In Sub SaveDataFile"), std::string::npos) << f.core.gErrorMessage;
}

// ---- Editors ----------------------------------------------------------------

TEST(PropertyEditorFor, ByKindAndUnknownBecomesEvent) {
    CommandFixture f(2);
    f.E(0)[fldType] = "backup";
    // A known kind in any case picks its editor and is kept as stored.
    EXPECT_EQ(PropertyEditorFor(f.core, 0), PropertyEditor::Backup);
    EXPECT_EQ(f.E(0)[fldType], "backup");
    f.E(1)[fldType] = "Timer";
    // An unknown kind picks the Event editor and is rewritten as "Event" in the record.
    EXPECT_EQ(PropertyEditorFor(f.core, 1), PropertyEditor::Event);
    EXPECT_EQ(f.E(1)[fldType], "Event");
    EXPECT_EQ(ScheduleEditorCaption(f.core, 1), "Event Schedule");
}

// ---- Desktop shortcut -------------------------------------------------------

TEST(ShortcutLinkName, NeverLeavesTheDesktopFolder) {
    const std::string longName(150, 'x');
    // Path separators, the colon, wildcards, quotes and tabs are removed. Dots and spaces at
    // either end are trimmed. An empty result or a reserved device name falls back to "Event #"
    // plus the index. Text is cut to 100 characters before trimming, so 99 x's, a space and a y
    // give 99 x's.
    const std::pair<std::string, std::string> cases[] = {
        {"Nightly backup", "Nightly backup"},
        {"", "Event #4"},
        {"..\\..\\Windows\\System32\\evil", "WindowsSystem32evil"},
        {"../../x", "x"},
        {"C:\\Temp\\x", "CTempx"},
        {"a:b*c?d\"e<f>g|h", "abcdefgh"},
        {"...hidden", "hidden"},
        {".\\.\\x", "x"},
        {"report...", "report"},
        {"  spaced out  ", "spaced out"},
        {"v1.2 build", "v1.2 build"},
        {"tab\there", "tabhere"},
        {"caf\xE9", "caf\xE9"},
        {"\\\\", "Event #4"},
        {"..", "Event #4"},
        {"CON", "Event #4"},
        {"con.txt", "Event #4"},
        {"LPT1", "Event #4"},
        {"COM10", "COM10"},
        {"Console", "Console"},
        {"nul .log", "Event #4"},
        {"CONIN$", "Event #4"},
        {"conout$ copy", "conout$ copy"},
        {"COM\xB9", "Event #4"},
        {"lpt\xB3.lnk", "Event #4"},
        {longName, std::string(100, 'x')},
        {std::string(99, 'x') + " y", std::string(99, 'x')},
    };
    // Every result is also checked to hold no path character, no "..", and no more than
    // kMaxShortcutNameLength characters.
    for (const auto& [description, expected] : cases) {
        const std::string name = ShortcutLinkName(description, 4);
        EXPECT_EQ(name, expected) << description;
        EXPECT_EQ(name.find_first_of("\\/:*?\"<>|"), std::string::npos) << description;
        EXPECT_EQ(name.find(".."), std::string::npos) << description;
        EXPECT_LE(name.size(), kMaxShortcutNameLength) << description;
    }
}

TEST(DesktopShortcutFor, RunsTheEventOfTheSelectedRow) {
    CommandFixture f(10);
    f.core.gAppDir = "C:\\Program Files\\Tavrix\\";
    // Sorted by name, "A first" is in row 0. The arguments carry event index 7, not the row
    // number.
    f.core.settings.EventSort = 0;
    f.E(7)[fldDescription] = "A first";
    RebuildEventList(f.core, 10, false);
    f.Select(0);
    const auto link = DesktopShortcutFor(f.core, "Marlek.exe");
    ASSERT_TRUE(link.has_value());
    EXPECT_EQ(link->arguments, "/r7 /x");
    EXPECT_EQ(link->linkName, "A first");
    // The target is gAppDir with the program name appended.
    EXPECT_EQ(link->target, "C:\\Program Files\\Tavrix\\Marlek.exe");
    EXPECT_EQ(link->folder, "..\\..\\Desktop");
    EXPECT_EQ(ShortcutFailedNotice().text, "Sorry, unable to create desktop shortcut");

    // A row past the list gives no shortcut.
    f.Select(40);
    EXPECT_FALSE(DesktopShortcutFor(f.core, "Marlek.exe").has_value());
}

}  // namespace
}  // namespace tavrix
