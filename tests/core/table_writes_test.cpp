// What each kind of write to the event table notes: the user's edits (which a
// reload must not drop unasked), the changes the due scan plans from, and this
// program's run stamps (which a reload keeps).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "core/data_file.h"
#include "core/data_file_io.h"
#include "core/event_fields.h"
#include "core/event_table.h"
#include "core/run_stamp_record.h"
#include "core/test_support.h"
#include "editors/work_event.h"
#include "mainwin/event_list_commands.h"
#include "mainwin/event_list_model.h"

namespace tavrix {
namespace {

// Four events as a load leaves them: saved, nothing unsaved, row r showing
// event r and row 1 selected.
struct SavedTable : test::CoreFixture {
    SavedTable() {
        core.settings.DataFilePath = folder.dir();
        core.settings.DataFileName = "events.edf";
        core.settings.Confirm = 15;
        EventList records(4, NewEventRecord());
        for (std::size_t i = 0; i < records.size(); ++i) records[i][fldDescription] = "E" + std::to_string(i);
        core.EventTable.Replace(std::move(records));
        EXPECT_TRUE(SaveDataFile(core).saved());
        RebuildEventList(core, 0, true);
        core.gSelectedRow = 1;
    }
};

// A list command the user is asked about, and the answer given.
std::function<void(SavedTable&)> Answered(PromptAnswer answer, std::function<ListCommandResult(Core&)> command) {
    return [=](SavedTable& t) {
        t.prompt.answers = {answer};
        ASSERT_TRUE(command(t.core).done());
    };
}

TEST(TableWrites, EachKindNotesWhatItChanged) {
    enum class Stamps { None, TheEventWritten };
    struct Case {
        const char* write;
        std::function<void(SavedTable&)> act;
        bool edited;
        bool changed;
        Stamps stamps;
    };
    const Case cases[] = {
        {"an editor's OK that changed a field",
         [](SavedTable& t) {
             EditedEvent edited;
             ASSERT_TRUE(edited.Load(t.core, EditorDialog::Event, 1));
             t.core.WorkEvent[fldCmdLine] = "/quiet";
             ASSERT_EQ(edited.WriteBack(t.core, EditorDialog::Event), std::optional<int>(1));
         },
         true, true, Stamps::None},
        {"an editor's OK that changed nothing",
         [](SavedTable& t) {
             EditedEvent edited;
             ASSERT_TRUE(edited.Load(t.core, EditorDialog::Time, 1));
             ASSERT_EQ(edited.WriteBack(t.core, EditorDialog::Time), std::optional<int>(1));
         },
         false, false, Stamps::None},
        {"the Enable toggle", [](SavedTable& t) { ToggleEventEnable(t.core, 1); }, true, true, Stamps::None},
        {"Enable set to what it is", [](SavedTable& t) { SetEventEnable(t.core, 1, false); }, false, false,
         Stamps::None},
        {"the kind cycled in the list", [](SavedTable& t) { CycleEventKind(t.core, 1); }, true, true, Stamps::None},
        {"Add", [](SavedTable& t) { ASSERT_TRUE(AddEvent(t.core).done()); }, true, true, Stamps::None},
        {"Remove", Answered(PromptAnswer::Yes, [](Core& core) { return RemoveEvent(core); }), true, true,
         Stamps::None},
        {"Clear", Answered(PromptAnswer::Yes, [](Core& core) { return ClearEvent(core); }), true, true, Stamps::None},
        {"Paste", Answered(PromptAnswer::Yes, [](Core& core) {
             EXPECT_TRUE(CopyEvent(core).done());
             core.gSelectedRow = 2;
             return PasteEvent(core);
         }),
         true, true, Stamps::None},
        // Not saving the old file first.
        {"File New", Answered(PromptAnswer::No, [](Core& core) { return NewDataFile(core); }), true, true,
         Stamps::None},
        {"a load", [](SavedTable& t) { ASSERT_FALSE(LoadDataFile(t.core).failed()); }, false, true, Stamps::None},
        {"a run stamp", [](SavedTable& t) { StampLastRun(t.core, 1, t.clock.Now()); }, false, false,
         Stamps::TheEventWritten},
        {"the same stamp twice",
         [](SavedTable& t) {
             StampLastRun(t.core, 1, t.clock.Now());
             StampLastRun(t.core, 1, t.clock.Now());
         },
         false, false, Stamps::TheEventWritten},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.write);
        SavedTable t;
        ASSERT_FALSE(t.core.EventTable.Edited());
        ASSERT_TRUE(t.core.EventTable.RunStamped().empty());
        const std::uint64_t before = t.core.EventTable.Changes();
        c.act(t);
        EXPECT_EQ(t.core.EventTable.Edited(), c.edited);
        EXPECT_EQ(t.core.EventTable.Changes() != before, c.changed);
        const std::vector<EventId> stamped =
            c.stamps == Stamps::None ? std::vector<EventId>{} : std::vector<EventId>{t.core.EventTable[1].id};
        EXPECT_EQ(t.core.EventTable.RunStamped(), stamped);
    }
}

// A save makes the table the file's: nothing is unsaved after it.
TEST(TableWrites, ASaveForgetsTheEditsAndTheStampsItWrote) {
    SavedTable t;
    ToggleEventEnable(t.core, 2);
    StampLastRun(t.core, 1, t.clock.Now());
    ASSERT_TRUE(SaveDataFile(t.core).saved());
    EXPECT_FALSE(t.core.EventTable.Edited());
    EXPECT_TRUE(t.core.EventTable.RunStamped().empty());
}

// A load's events are other events: nothing held for the table before
// resolves to one of them, and the table's size is its last index plus one.
TEST(TableWrites, ALoadGivesNewIdentitiesAndTheSizeStaysOneTruth) {
    SavedTable t;
    const EventId before = EventIdOf(t.core, 1);
    std::string bytes = t.folder.Read("events.edf");
    for (int i = 0; i < kFieldCount; ++i) bytes += "\r\n";  // one more, empty event
    t.folder.Write("events.edf", bytes);
    ASSERT_FALSE(LoadDataFile(t.core).failed());
    EXPECT_EQ(t.core.EventTable.size(), 5u);
    EXPECT_EQ(t.core.EventTable.gLastEvent(), 4);
    EXPECT_FALSE(FindEvent(t.core, before, 1).has_value());
    EXPECT_EQ(t.core.EventTable[1][fldDescription], "E1");
}

TEST(EventStore, TheLastEventOfTheTable) {
    // Before the first load there is no table; it answers the 0 it starts with.
    for (const auto& [events, last] : {std::pair{0, 0}, {1, 0}, {41, 40}}) {
        EventStore table;
        table.Replace(EventList(std::size_t(events)));
        EXPECT_EQ(table.gLastEvent(), last) << events << " events";
    }
}

}  // namespace
}  // namespace tavrix
