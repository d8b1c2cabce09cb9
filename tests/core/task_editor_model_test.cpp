// The task editor's decisions: the ladder, the layout per code, what a task
// opens with, what a switch of code rewrites, and what OK leaves in fields 44
// and 45.
#include "editors/task_editor_model.h"

#include <gtest/gtest.h>

#include "core/test_support.h"

namespace tavrix {
namespace {

// Each fixture holds one event, given as a record to EditedEventFixture with "Task", and a model
// on that core; the tests read stored() after Ok to see what the editor wrote back.
struct TaskFixture : test::EditedEventFixture {
    TaskEditorModel model{core};
    explicit TaskFixture(EventRecord e = {}) : EditedEventFixture(std::move(e), "Task") {}
    std::string Shown() const {
        const auto& v = model.view();
        return v.listPosition ? v.list[std::size_t(*v.listPosition)] : "<none>";
    }
};

// The hibernate flag decides whether "Hibernate" has its own position. In these rows an unknown or
// empty caption gives 0, "Exit Tavrix" and "Exit Marlek" share 4, and "Reboot Windows" gives 2
// under both ExitWin and RunCPLA, which is why a switch of code keeps the position.
TEST(TaskListIndex, LaddersCaptionsToPositionsPerCode) {
    const struct {
        TaskKind code;
        const char* caption;
        bool hibernate;
        int position;
    } cases[] = {
        {TaskKind::ExitWin, "Log Off Windows", false, 0},
        {TaskKind::ExitWin, "Reboot Windows", false, 2},
        {TaskKind::ExitWin, "Exit Tavrix", false, 4},
        {TaskKind::ExitWin, "Exit Marlek", false, 4},
        {TaskKind::ExitWin, "Shut Down Remote", false, 5},
        {TaskKind::ExitWin, "Hibernate", true, 6},
        {TaskKind::ExitWin, "Hibernate", false, 0},
        {TaskKind::ExitWin, "Network Properties", false, 0},
        {TaskKind::ExitWin, "", false, 0},
        {TaskKind::RunCPLA, "Reboot Windows", false, 2},  // a switch of code keeps the position
        {TaskKind::RunCPLA, "Network Properties", false, 6},
        {TaskKind::RunCPLA, "Power Options", false, 14},
        {TaskKind::RunCPLA, "Exit Marlek", false, 0},
        {TaskKind::RunCPLA, "Hibernate", true, 0},
        {TaskKind::FileOPT, "Move File", false, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        EXPECT_EQ(TaskListIndex(c.code, c.caption, c.hibernate), c.position);
    }
}

// Each row is the captions and flags TaskLayoutFor must give for one code and list position;
// SendKey is asked with -1 and answers an empty list caption. Among the ExitWin rows only position
// 5 sets the remote flags and the file box, and the force flag is on at 0 and 6.
TEST(TaskLayoutFor, EachCodeAndEntryShowsItsOwnControls) {
    const struct {
        TaskKind code;
        int position;
        const char *list, *box, *line, *unit0, *unit1;
        bool window, ignore, fileBox, second, age, force, remote;
    } cases[] = {
        {TaskKind::ExitWin, 0, "Exit Mode", "", "", "", "", false, false, false, false, false, true, false},
        {TaskKind::ExitWin, 4, "Exit Mode", "", "", "", "", false, false, false, false, false, false, false},
        {TaskKind::ExitWin, 5, "Exit Mode", "Machine", "Message", "Warn for", "seconds", false, false, true, true, false,
         false, true},
        {TaskKind::ExitWin, 6, "Exit Mode", "", "", "", "", false, false, false, false, false, true, false},
        {TaskKind::SendKey, -1, "", "Keystrokes", "Ignore errors", "Delay", "seconds", true, true, false, true, false,
         false, false},
        {TaskKind::RunCPLA, 3, "CP Applet", "Keystrokes", "Ignore errors", "Tab #", "", false, true, false, true, false,
         false, false},
        {TaskKind::FileOPT, 0, "Function", "Source", "Destination", "", "or older", false, false, true, true, true,
         false, false},
        {TaskKind::FileOPT, 1, "Function", "Source", "New Name", "", "or older", false, false, true, true, true, false,
         false},
        {TaskKind::FileOPT, 3, "Function", "File", "", "", "or older", false, false, false, true, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(int(c.code)) + "/" + std::to_string(c.position));
        const TaskLayout l = TaskLayoutFor(c.code, c.position);
        EXPECT_EQ(l.listCaption, c.list);
        EXPECT_EQ(l.boxCaption, c.box);
        EXPECT_EQ(l.lineCaption, c.line);
        EXPECT_EQ(l.unitCaption0, c.unit0);
        EXPECT_EQ(l.unitCaption1, c.unit1);
        EXPECT_EQ(l.window, c.window);
        EXPECT_EQ(l.ignoreErrors, c.ignore);
        EXPECT_EQ(l.fileBox, c.fileBox);
        EXPECT_EQ(l.secondList, c.second);
        EXPECT_EQ(l.ageTest, c.age);
        EXPECT_EQ(l.force, c.force);
        EXPECT_EQ(l.remoteFlags, c.remote);
    }
}

// Each row loads a record, checks the entry shown, then presses OK and reads the four fields. An
// empty or unknown task opens as ExitWin, "Exit Marlek" is stored as "Exit Tavrix", an empty
// SendKey delay becomes "01", RunCPLA turns "05" into "5" and "960" into "Default", and empty
// FileOPT options become "00". SendKey keeps a mode it does not show.
TEST(TaskEditorModel, OpensEachCodeAtItsEntryAndStoresTheCanonicalForms) {
    const struct {
        const char *task, *mode, *delay, *options;
        bool hibernate;
        const char *shown, *storedTask, *storedMode, *storedDelay, *storedOptions;
    } cases[] = {
        {"", "", "", "", false, "Log Off Windows", "ExitWin", "Log Off Windows", "", ""},
        {"Strange", "Exit Marlek", "", "", false, "Exit Tavrix", "ExitWin", "Exit Tavrix", "", ""},
        {"ExitWin", "Hibernate", "", "", true, "Hibernate", "ExitWin", "Hibernate", "", ""},
        // Where the system cannot hibernate the stored mode is kept, marked.
        {"ExitWin", "Hibernate", "", "", false, "Hibernate (not available)", "ExitWin", "Hibernate", "", ""},
        {"SendKey", "Reboot Windows", "", "", false, "<none>", "SendKey", "Reboot Windows", "01", ""},
        {"SendKey", "", "960", "", false, "<none>", "SendKey", "", "960", ""},
        {"RunCPLA", "Reboot Windows", "05", "", false, "Mouse Properties", "RunCPLA", "Mouse Properties", "5", ""},
        {"RunCPLA", "Power Options", "960", "", false, "Power Options", "RunCPLA", "Power Options", "Default", ""},
        {"FileOPT", "Whatever", "", "01", false, "Copy File", "FileOPT", "Whatever", "", "01"},
        {"FileOPT", "", "", "", false, "Copy File", "FileOPT", "", "", "00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.task) + "/" + c.mode + "/" + (c.hibernate ? "can hibernate" : "cannot"));
        EventRecord e;
        e[fldTask] = c.task;
        e[fldTaskMode] = c.mode;
        e[fldKeyDelay] = c.delay;
        e[fldOptions] = c.options;
        e[fldAskChoice] = "0";
        e[fldAskTime] = "0";
        e[fldIgnoreErrors] = "0";
        e[fldSwitch] = "0";
        TaskFixture f(e);
        // Both system flags are set from the one row flag, so a row can either hibernate on both
        // counts or on neither.
        f.core.system.gIsWin2000XP = c.hibernate;
        f.core.system.gHibernateAllowed = c.hibernate;
        // A false Load is expected here; if it is true, the error message it set is printed with
        // the failure.
        EXPECT_FALSE(f.model.Load(1)) << f.core.gErrorMessage;
        EXPECT_EQ(f.Shown(), c.shown);
        ASSERT_TRUE(f.model.Ok().has_value());
        EXPECT_EQ(f.stored()[fldTask], c.storedTask);
        EXPECT_EQ(f.stored()[fldTaskMode], c.storedMode);
        EXPECT_EQ(f.stored()[fldKeyDelay], c.storedDelay);
        EXPECT_EQ(f.stored()[fldOptions], c.storedOptions);
    }
}

// SendKey's "Reboot Windows" sits at position 2, which under RunCPLA is "Mouse Properties", and
// the delay "05" is rewritten as "5". Position 14 is "Power Options" under RunCPLA; back under
// SendKey the tab number is not taken as a delay and "01" comes in its place, and under ExitWin no
// entry sits at 14, so the list falls back to "Log Off Windows".
TEST(TaskEditorModel, SwitchingCodeKeepsThePositionAndRewritesTheDelay) {
    EventRecord e;
    e[fldTask] = "SendKey";
    e[fldTaskMode] = "Reboot Windows";
    e[fldKeyDelay] = "05";
    TaskFixture f(e);
    f.model.Load(1);
    f.model.CodeChosen(TaskKind::RunCPLA);
    EXPECT_EQ(f.Shown(), "Mouse Properties");
    EXPECT_EQ(f.core.WorkEvent[fldKeyDelay], "5");
    f.model.ListChosen(14);
    f.model.CodeChosen(TaskKind::SendKey);
    EXPECT_EQ(f.core.WorkEvent[fldKeyDelay], "01") << "the tab 5 is no delay";
    f.model.CodeChosen(TaskKind::ExitWin);
    EXPECT_EQ(f.Shown(), "Log Off Windows") << "Power Options has no exit mode";
}

// Each record carries both joined fields whatever its task, so the rows also show that a task
// which does not touch a field leaves it as read. Once a part is edited the whole field is written
// again with all its separators: clicking reboot turns "SERVER|going down|30" into "SERVER|going
// down|30|0|-1", entry 1 of the second list writes the warning as "2", and entry 1 of the function
// list turns "2|C:\old.txt" into "1|C:\old.txt|||".
TEST(TaskEditorModel, OkLeavesRemoteAndFileFieldsByteIdenticalUnlessTheirPartsChange) {
    const std::string remote = "SERVER|going down|30";  // a separator short
    const std::string file = "2|C:\\old.txt";
    struct Case {
        const char* task;
        const char* mode;
        std::function<void(TaskEditorModel&)> edit;
        std::string storedRemote, storedFile;
    };
    const Case cases[] = {
        {"SendKey", "", [](TaskEditorModel&) {}, remote, file},
        {"ExitWin", "Shut Down Remote", [](TaskEditorModel&) {}, remote, file},
        {"FileOPT", "", [](TaskEditorModel&) {}, remote, file},
        {"ExitWin", "Shut Down Remote", [](TaskEditorModel& m) { m.RemoteRebootClicked(true); },
         "SERVER|going down|30|0|-1", file},
        {"ExitWin", "Shut Down Remote", [](TaskEditorModel& m) { m.SecondListChosen(1); },
         "SERVER|going down|2|0|0", file},
        {"FileOPT", "", [](TaskEditorModel& m) { m.ListChosen(1); }, remote, "1|C:\\old.txt|||"},
        {"FileOPT", "", [](TaskEditorModel& m) { m.BoxChanged("C:\\new.txt"); }, remote, "2|C:\\new.txt|||"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.task) + " " + c.mode);
        EventRecord e;
        e[fldTask] = c.task;
        e[fldTaskMode] = c.mode;
        e[fldRemoteShutdown] = remote;
        e[fldFileFunction] = file;
        TaskFixture f(e);
        f.model.Load(1);
        c.edit(f.model);
        f.model.Ok();
        EXPECT_EQ(f.stored()[fldRemoteShutdown], c.storedRemote);
        EXPECT_EQ(f.stored()[fldFileFunction], c.storedFile);
    }
}

// The remote field opens with the machine in the box, the message in the file box, "45" at
// position 6 of the second list, and force on from its fourth part "-1". After the switch to
// FileOPT the same record's file field, with operation 1, shows "Rename File", its source and its
// new name. At entry 4 the file box shows the destination and browses for it, and the browsed
// folder is stored without its spaces. The remote field, not edited, stays as read.
TEST(TaskEditorModel, RemoteAndFileBoxesShowTheirParts) {
    EventRecord e;
    e[fldTask] = "ExitWin";
    e[fldTaskMode] = "Shut Down Remote";
    e[fldRemoteShutdown] = "HOST|Bye|45|-1|0";
    e[fldFileFunction] = "1|C:\\a.txt|b.txt|D:\\dest\\|";
    TaskFixture f(e);
    f.model.Load(1);
    EXPECT_EQ(f.model.view().box, "HOST");
    EXPECT_EQ(f.model.view().fileBox, "Bye");
    EXPECT_EQ(f.model.view().secondPosition.value_or(-1), 6);  // "45"
    EXPECT_TRUE(f.model.view().remoteForce);
    EXPECT_EQ(f.model.BoxDoubleClicked(), TaskEditorModel::BoxAction::ComputerBrowser);
    EXPECT_FALSE(f.model.EnterOpensBox());
    f.model.CodeChosen(TaskKind::FileOPT);
    EXPECT_EQ(f.Shown(), "Rename File");
    EXPECT_EQ(f.model.view().box, "C:\\a.txt");
    EXPECT_EQ(f.model.view().fileBox, "b.txt");
    EXPECT_TRUE(f.model.view().sourceMissing);
    f.model.ListChosen(4);
    EXPECT_EQ(f.model.view().fileBox, "D:\\dest\\");
    EXPECT_TRUE(f.model.FileBoxBrowses());
    f.model.DestinationBrowsed("  E:\\backup\\ ");
    f.model.Ok();
    EXPECT_EQ(f.stored()[fldFileFunction], "4|C:\\a.txt|b.txt|E:\\backup\\|");
    EXPECT_EQ(f.stored()[fldRemoteShutdown], "HOST|Bye|45|-1|0");
}

// Every box of a "|"-joined part: what OK stores reads back whole at the next
// opening. A "|" in a machine, file or folder box is not stored (its check
// refuses it); the shutdown message may hold one.
TEST(TaskEditorModel, PartsOfJoinedFieldsReadBackWholeAfterOk) {
    struct Case {
        const char* task;
        const char* mode;
        int list;       // the entry chosen, -1 none
        bool fileBox;   // typed into the second box
        const char* typed;
        bool refused;   // the box holds a part that never holds "|"
    } cases[] = {
        {"ExitWin", "Shut Down Remote", -1, false, "PC|2", true},
        {"ExitWin", "Shut Down Remote", -1, false, "PC-2", false},
        {"ExitWin", "Shut Down Remote", -1, true, "Back | in 5 minutes", false},
        {"FileOPT", "", 1, false, "C:\\in\\a|b.txt", true},
        {"FileOPT", "", 1, true, "x|y.txt", true},
        {"FileOPT", "", 1, true, "x-y.txt", false},
        {"FileOPT", "", 0, true, "D:\\out|\\", true},
        {"FileOPT", "", 4, true, "D:\\out\\", false},
    };
    // The box is read before typing and its accepted value taken, then taken again after typing; a
    // refused text must leave the last accepted part in place.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        EventRecord e;
        e[fldTask] = c.task;
        e[fldTaskMode] = c.mode;
        e[fldRemoteShutdown] = "HOST|Bye|45|-1|0";
        e[fldFileFunction] = "1|C:\\a.txt|b.txt|D:\\dest\\|";
        TaskFixture f(e);
        f.model.Load(1);
        if (c.list >= 0) f.model.ListChosen(c.list);
        const std::string before = c.fileBox ? f.model.view().fileBox : f.model.view().box;
        const auto accepted = c.fileBox ? f.model.FileBoxAccepted() : f.model.BoxAccepted();
        if (c.fileBox) f.model.FileBoxChanged(c.typed);
        else EXPECT_EQ(f.model.BoxChanged(c.typed), c.typed) << "the box shows what was typed until it is left";
        const auto now = c.fileBox ? f.model.FileBoxAccepted() : f.model.BoxAccepted();
        if (c.refused) {
            ASSERT_TRUE(accepted.has_value());
            EXPECT_EQ(now, before) << "the last accepted part stays";
        }
        f.model.Ok();

        // A second fixture is built from what OK stored and the same entry is chosen again, so the
        // shown text is what a later opening reads back from the field.
        TaskFixture again(f.stored());
        again.model.Load(1);
        if (c.list >= 0) again.model.ListChosen(c.list);
        const std::string shown = c.fileBox ? again.model.view().fileBox : again.model.view().box;
        EXPECT_EQ(shown, c.refused ? before : c.typed);
        // The other parts did not move.
        const RemoteShutdown remote = ParseRemoteShutdown(again.stored()[fldRemoteShutdown]);
        EXPECT_EQ(remote.warningSeconds, 45);
        EXPECT_TRUE(remote.force);
        // The operation is the entry chosen, or 1 from the starting field when no entry was
        // chosen.
        EXPECT_EQ(ParseFileFunction(again.stored()[fldFileFunction]).op, c.list >= 0 ? c.list : 1);
    }
}

// Operation 7 has no list entry: Load returns true with error #380 in the message, nothing is
// selected, and OK writes the field back exactly as read.
TEST(TaskEditorModel, AnOperationOutsideTheListIsReportedAndKept) {
    EventRecord e;
    e[fldTask] = "FileOPT";
    e[fldFileFunction] = "7|C:\\x|||";
    TaskFixture f(e);
    EXPECT_TRUE(f.model.Load(1));
    EXPECT_EQ(f.core.gErrorMessage, " Error #380 Invalid property value In Task Editor Load");
    EXPECT_EQ(f.Shown(), "<none>");
    f.model.Ok();
    EXPECT_EQ(f.stored()[fldFileFunction], "7|C:\\x|||");
}

// BoxChanged answers what the box should show: "a,b" gains a closing comma, while "ab" and "a;"
// stay as typed. The keystrokes keep the last text typed although the code was then switched.
// Under FileOPT the age test on and second-list entry 3 write "13" over the first two option
// characters, and the "xyz" after them is kept.
TEST(TaskEditorModel, KeystrokesGetTheirClosingSeparatorAndTheAgeTestItsCharacters) {
    EventRecord e;
    e[fldTask] = "SendKey";
    e[fldOptions] = "00xyz";
    TaskFixture f(e);
    f.model.Load(1);
    EXPECT_EQ(f.model.BoxChanged("a,b"), "a,b,");
    EXPECT_EQ(f.model.BoxChanged("ab"), "ab");
    EXPECT_EQ(f.model.BoxChanged("a;"), "a;");
    f.model.CodeChosen(TaskKind::FileOPT);
    f.model.AgeTestClicked(true);
    f.model.SecondListChosen(3);
    f.model.Ok();
    EXPECT_EQ(f.stored()[fldKeystrokes], "a;");
    EXPECT_EQ(f.stored()[fldOptions], "13xyz");
}

// The rule of the typed box holds for a stored list as well: at load, and for
// what the keystroke editor leaves, in both codes that have the box.
TEST(TaskEditorModel, StoredKeystrokesAreShownAndStoredUnderTheBoxRule) {
    // A list with a comma and no closing one gains it; a list already closed, one with semicolons,
    // one with no separator and the empty list stay as they are.
    const struct {
        const char* stored;
        const char* shown;
    } cases[] = {
        {"a,b", "a,b,"}, {"{ENTER},x", "{ENTER},x,"}, {"a,b,", "a,b,"}, {"a;b;", "a;b;"},
        {"ab", "ab"},     {"", ""},
    };
    for (const char* code : {"SendKey", "RunCPLA"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(code) + " \"" + c.stored + "\"");
            EventRecord e;
            e[fldTask] = code;
            e[fldKeystrokes] = c.stored;
            TaskFixture f(e);
            f.model.Load(1);
            EXPECT_EQ(f.model.view().box, c.shown) << "at load";
            f.model.Ok();
            EXPECT_EQ(f.stored()[fldKeystrokes], c.shown);

            // The second pass reloads, then puts the raw stored text into the work event as the
            // keystroke editor would, so AfterKeystrokeEditor must apply the same rule to both the
            // work event and the box.
            f.model.Load(1);
            f.core.WorkEvent[fldKeystrokes] = c.stored;  // as the keystroke editor leaves it
            f.model.AfterKeystrokeEditor();
            EXPECT_EQ(f.model.view().box, c.shown) << "after the keystroke editor";
            EXPECT_EQ(f.core.WorkEvent[fldKeystrokes], c.shown);
        }
    }
}

// Only a whole number from 0 to 99999, written with digits alone, is taken: empty text, letters, a
// sign, a leading space and 100000 are refused with a single prompt, and the box goes back to the
// stored "07", which OK then keeps.
TEST(TaskEditorModel, ATypedAgeCountThatIsNoWholeNumberIsRefusedAndTheLastOneComesBack) {
    const struct {
        const char* typed;
        bool accepted;
        const char* stored;
    } cases[] = {
        {"12", true, "12"},   {"0", true, "0"},       {"99999", true, "99999"}, {"", false, "07"},
        {"ten", false, "07"}, {"1o", false, "07"},    {"-3", false, "07"},      {"100000", false, "07"},
        {" 5", false, "07"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.typed + "\"");
        EventRecord e;
        e[fldTask] = "FileOPT";
        e[fldOptions] = "11";
        e[fldAgeCount] = "07";
        TaskFixture f(e);
        // The scripted prompt records the refusal text instead of showing it, so the rows can
        // count the prompts and read the message.
        test::ScriptedPrompt prompt;
        f.core.svc.prompt = &prompt;
        f.model.Load(1);
        f.model.AgeCountChanged(c.typed);
        EXPECT_EQ(f.model.AgeCountLeft(), c.accepted);
        EXPECT_EQ(f.model.view().ageCount, c.stored);
        EXPECT_EQ(prompt.asked.size(), c.accepted ? 0u : 1u);
        if (!c.accepted) { EXPECT_EQ(prompt.asked[0].text, "The age must be a whole number from 0 to 99999"); }
        // After a refusal the box already holds the last accepted count, so a second check passes
        // without asking again.
        EXPECT_TRUE(f.model.AgeCountLeft()) << "checked once";
        f.model.Ok();
        EXPECT_EQ(f.stored()[fldAgeCount], c.stored);
    }
}

// A keystroke field that the box does not show (it opens empty) passes through BoxLeft with empty
// text under both codes and is stored unchanged by OK; only text left in the box replaces it.
TEST(TaskEditorModel, AStepListInTheKeystrokesSurvivesPassingThroughTheBox) {
    EventRecord e;
    e[fldTask] = "SendKey";
    e[fldKeystrokes] = "<ML>3\xa4" "D05S\xa4";
    TaskFixture f(e);
    f.model.Load(1);
    EXPECT_EQ(f.model.view().box, "");
    f.model.BoxLeft("");
    f.model.CodeChosen(TaskKind::RunCPLA);
    f.model.BoxLeft("");
    f.model.Ok();
    EXPECT_EQ(f.stored()[fldKeystrokes], "<ML>3\xa4" "D05S\xa4");
    f.model.BoxLeft("{ENTER}");
    EXPECT_EQ(f.core.WorkEvent[fldKeystrokes], "{ENTER}") << "what the user typed replaces it";
}

}  // namespace
}  // namespace tavrix
