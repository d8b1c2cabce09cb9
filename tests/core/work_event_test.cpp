// The working copy's ranges, the common frame's canonical forms and the rules
// for a failed load step.
#include "editors/work_event.h"

#include <gtest/gtest.h>

#include "core/event_table.h"
#include "core/test_support.h"

namespace tavrix {
namespace {

// Every slot holds the prefix plus its own index, for example "b7" in slot 7, so a test can tell
// which record each slot came from.
EventRecord Numbered(const std::string& prefix) {
    EventRecord e;
    for (int i = 0; i < kFieldCount; ++i) e[i] = prefix + std::to_string(i);
    return e;
}

struct EditorCoreFixture : test::CoreFixture {
    EditorCoreFixture() {
        core.EventTable.Replace({Numbered("a"), Numbered("b")});
        // Rows and events are crossed on purpose, so code that mixes up a row number with an event
        // index reads the wrong record.
        core.RowMap = {{1, ""}, {0, ""}};  // row 0 shows event 1
        core.gSelectedRow = 0;
    }
};

TEST(WorkEventRanges, LoadAndOkTouchOnlyTheDialogsOwnSlots) {
    const struct {
        EditorDialog dialog;
        int loadFirst, loadLast, backFirst, backLast;
    } cases[] = {
        {EditorDialog::Event, 0, 50, 0, 49},  {EditorDialog::Alarm, 0, 50, 0, 50},
        {EditorDialog::Task, 0, 48, 0, 48},   {EditorDialog::Multi, 0, 50, 0, 50},
        {EditorDialog::Backup, 0, 50, 0, 50}, {EditorDialog::Inet, 0, 50, 0, 50},
        {EditorDialog::Time, 3, 50, 5, 50},
    };
    for (const auto& c : cases) {
        // Compared per dialog: for example, the Event dialog loads slots 0 to 50 but writes back
        // only 0 to 49, and the Time dialog loads from 3 but writes from 5.
        SCOPED_TRACE(std::string(SlotsOf(c.dialog).form));
        EditorCoreFixture f;
        f.core.WorkEvent = Numbered("w");
        // Loads event 1 by index, whatever row is selected. The returned handle is what
        // WriteBackWorkEvent takes to find the same event again.
        const auto opened = LoadWorkEvent(f.core, c.dialog, 1);
        ASSERT_TRUE(opened);
        for (int i = 0; i < kFieldCount; ++i) {
            const bool loaded = i >= c.loadFirst && i <= c.loadLast;
            EXPECT_EQ(f.core.WorkEvent[i], (loaded ? "b" : "w") + std::to_string(i)) << "slot " << i;
        }
        for (auto& slot : f.core.WorkEvent) slot = "edited";
        // WriteBackWorkEvent returns the index it wrote to.
        ASSERT_EQ(WriteBackWorkEvent(f.core, c.dialog, *opened), std::optional<int>(1));
        for (int i = 0; i < kFieldCount; ++i) {
            const bool written = i >= c.backFirst && i <= c.backLast;
            EXPECT_EQ(f.core.EventTable[1][i], written ? std::string("edited") : "b" + std::to_string(i)) << "slot " << i;
        }
        // The other event must stay untouched.
        EXPECT_EQ(f.core.EventTable[0], Numbered("a"));
    }
}

// Whatever dialog's OK writes the event, a locked window keeps a stored
// run-as password only with what it ran: a change to what runs under the
// account drops it, so the run runs nothing rather than the new command.
TEST(WorkEventRunAs, ALockedWriteBackDropsTheStoredPasswordFromAChangedRun) {
    struct Case {
        const char* what;
        EditorDialog dialog;
        int slot;
        std::string value;
        bool locked;
        // The string is split by '|' into the account-on flag, the user, the stored password and a
        // last part. The expected values show only the password part being emptied.
        std::string runAs;  // fldRunAs as written
    } const cases[] = {
        {"the command line", EditorDialog::Event, fldCmdLine, "/c copy secret out", true, "1|admin||r"},
        {"the program", EditorDialog::Task, fldProgram, "other.exe", true, "1|admin||r"},
        {"the program's folder", EditorDialog::Multi, fldProgramDir, "D:\\", true, "1|admin||r"},
        {"the working folder", EditorDialog::Alarm, fldWorkDir, "D:\\", true, "1|admin||r"},
        {"the keystrokes", EditorDialog::Backup, fldKeystrokes, "%{F4}", true, "1|admin||r"},
        {"the user", EditorDialog::Event, fldRunAs, "1|root|PW1:c3RvcmVk|r", true, "1|root||r"},
        {"the account switched on", EditorDialog::Event, fldRunAs, "1|admin|PW1:c3RvcmVk|r", true, "1|admin||r"},
        {"a password typed anew", EditorDialog::Event, fldRunAs, "1|root|PW1:bmV3|r", true, "1|root|PW1:bmV3|r"},
        {"the description only", EditorDialog::Event, fldDescription, "renamed", true, "1|admin|PW1:c3RvcmVk|r"},
        {"the command line, unlocked", EditorDialog::Event, fldCmdLine, "/c copy", false, "1|admin|PW1:c3RvcmVk|r"},
        {"the account switched off", EditorDialog::Event, fldRunAs, "0|admin|PW1:c3RvcmVk|r", true,
         "0|admin|PW1:c3RvcmVk|r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EditorCoreFixture f;
        EventRecord& event = *f.core.EventTable.Edit(1);
        event[fldCmdLine] = "/c echo harmless";
        // Only this case starts with the account off, so that the write turns it on. Every other
        // case starts with it on.
        event[fldRunAs] = std::string(c.what) == "the account switched on" ? "0|admin|PW1:c3RvcmVk|r"
                                                                            : "1|admin|PW1:c3RvcmVk|r";
        const auto opened = LoadWorkEvent(f.core, c.dialog, 1);
        ASSERT_TRUE(opened);
        f.core.WorkEvent[c.slot] = c.value;
        // The lock is set after the load, so it is the state at OK time that decides whether the
        // password is dropped.
        f.core.password.gLocked = c.locked;
        ASSERT_EQ(WriteBackWorkEvent(f.core, c.dialog, *opened), std::optional<int>(1));
        EXPECT_EQ(f.core.EventTable[1][fldRunAs], c.runAs);
    }
}

TEST(WorkEventRanges, OkWritesToTheEventLoadedAndToNoOther) {
    EditorCoreFixture f;
    test::ScriptedPrompt prompt;
    f.core.svc.prompt = &prompt;
    EditedEvent edited;
    ASSERT_TRUE(edited.Load(f.core, EditorDialog::Event, 1));
    f.core.WorkEvent[fldDescription] = "changed";
    // The write-back must follow the index the edit loaded, not the current selection.
    f.core.gSelectedRow = 1;  // the selection moved under the open dialog
    EXPECT_EQ(edited.WriteBack(f.core, EditorDialog::Event), std::optional<int>(1));
    EXPECT_EQ(f.core.EventTable[1][fldDescription], "changed");
    EXPECT_EQ(f.core.EventTable[0][fldDescription], "a0");

    // Another dialog loaded the other event into the one working copy (as a
    // second editor would): the first one's OK still goes to its own event.
    ASSERT_TRUE(edited.Load(f.core, EditorDialog::Event, 1));
    EditedEvent other;
    // Overwrites the shared WorkEvent with event 0. The Load of edited is then followed by the new
    // description "mine", written to event 1.
    ASSERT_TRUE(other.Load(f.core, EditorDialog::Time, 0));
    f.core.WorkEvent[fldDescription] = "mine";
    EXPECT_EQ(edited.WriteBack(f.core, EditorDialog::Event), std::optional<int>(1));
    EXPECT_EQ(f.core.EventTable[1][fldDescription], "mine");
    EXPECT_EQ(f.core.EventTable[0][fldDescription], "a0");
    EXPECT_TRUE(prompt.asked.empty());

    // A reload gave the table new events: the edit belongs to none of them,
    // and the user hears so.
    ASSERT_TRUE(edited.Load(f.core, EditorDialog::Event, 1));
    f.core.WorkEvent[fldDescription] = "lost";
    NormalizeEventFields(f.core);
    // After this, the identity held by edited matches no event. WriteBack then writes nothing,
    // returns nullopt and shows one notice.
    f.core.EventTable.GiveNewIdentities();
    const EventList before = f.core.EventTable;
    EXPECT_EQ(edited.WriteBack(f.core, EditorDialog::Event), std::nullopt);
    EXPECT_EQ(f.core.EventTable, before);
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].text, kEditedEventGoneNotice);
    EXPECT_EQ(prompt.asked[0].title, "Tavrix Pro");

    EXPECT_FALSE(LoadWorkEvent(f.core, EditorDialog::Event, 2));
    // With two events, index 2 and index -1 are both out of range, and the load fails.
    EXPECT_FALSE(LoadWorkEvent(f.core, EditorDialog::Event, -1));
}

TEST(CommonFrame, LoadShowsAndStoresTheCanonicalForms) {
    const struct {
        const char *ask, *choice, *time, *logFlags;
        bool shownAsk;
        std::optional<int> shownChoice, shownTime;
        int shownLog;
        const char *storedAsk, *storedChoice, *storedTime, *storedLogFlags;
        bool error;
    } cases[] = {
        {"T", "1", "3", "10000000", true, 1, 3, 1, "T", "1", "3", "10000000", false},
        {"F", "0", "", "70000123", false, 0, 0, 2, "F", "0", "0", "20000123", false},
        {"", "", "5", "", false, 0, 5, 0, "", "0", "5", "0", false},
        {"x", "01", "2abc", "0zzz", false, 1, 2, 0, "x", "1", "2", "0zzz", false},
        {"T", "0", "6", "2", true, 0, std::nullopt, 2, "T", "0", "6", "2", true},
        {"T", "-1", "0", "2", true, std::nullopt, 0, 2, "T", "-1", "0", "2", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("ask=") + c.ask + " choice=" + c.choice + " time=" + c.time + " log=" + c.logFlags);
        test::CoreFixture f;
        f.core.WorkEvent[fldAsk] = c.ask;
        f.core.WorkEvent[fldAskChoice] = c.choice;
        f.core.WorkEvent[fldAskTime] = c.time;
        f.core.WorkEvent[fldLogFlags] = c.logFlags;
        const CommonFrameView v = LoadCommonFrame(f.core, EditorDialog::Event);
        EXPECT_EQ(v.ask, c.shownAsk);
        EXPECT_EQ(v.askChoice, c.shownChoice);
        EXPECT_EQ(v.askTime, c.shownTime);
        EXPECT_EQ(v.logLevel, c.shownLog);
        EXPECT_EQ(f.core.WorkEvent[fldAsk], c.storedAsk);
        EXPECT_EQ(f.core.WorkEvent[fldAskChoice], c.storedChoice);
        EXPECT_EQ(f.core.WorkEvent[fldAskTime], c.storedTime);
        EXPECT_EQ(f.core.WorkEvent[fldLogFlags], c.storedLogFlags);
        EXPECT_EQ(v.loadError, c.error);
        // The message is set only when the load reports an error; otherwise it stays empty.
        EXPECT_EQ(f.core.gErrorMessage, c.error ? " Error #380 Invalid property value In frmEdit.Load" : "");
    }
}

TEST(CommonFrame, ChoosingLogLevelKeepsTheOtherFlagCharacters) {
    EventRecord w;
    w[fldLogFlags] = "70000123";
    StoreLogLevel(w, 1);
    // Only the first character changes: "70000123" at level 1 becomes "10000123".
    EXPECT_EQ(w[fldLogFlags], "10000123");
    StoreAskChecked(w, false);
    EXPECT_EQ(w[fldAsk], "F");
    StoreAskChecked(w, true);
    EXPECT_EQ(w[fldAsk], "T");
}

TEST(LoadErrors, SomeNumbersPassSilentlyOthersNameTheForm) {
    const struct {
        EditorDialog dialog;
        long number;
        // An empty expected message means the number is passed over, and ReportLoadError returns
        // false.
        const char* expected;  // "" = passed over
    } cases[] = {
        {EditorDialog::Event, kErrTypeMismatch, ""},
        {EditorDialog::Event, kErrPathNotFound, ""},
        {EditorDialog::Event, kErrInvalidPropertyValue, " Error #380 Invalid property value In frmEdit.Load"},
        {EditorDialog::Alarm, kErrInvalidPropertyValue, ""},
        {EditorDialog::Task, kErrFileNotFound, " Error #53 File not found In Task Editor Load"},
        {EditorDialog::Inet, kErrPathFileAccess, " Error #75 Path/File access error In Task Editor Load"},
        {EditorDialog::Backup, kErrFileNotFound, " Error #53 File not found In Backup Editor Load"},
        {EditorDialog::Multi, kErrFileNotFound, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(SlotsOf(c.dialog).form) + " " + std::to_string(c.number));
        test::CoreFixture f;
        f.core.gErrorMessage = "";
        // Only 380 is given its description here. The texts for the other numbers, such as "File
        // not found", come from MakeError.
        const ErrorInfo error = c.number == kErrInvalidPropertyValue
                                    ? MakeError(c.number, "Invalid property value")
                                    : MakeError(c.number);
        EXPECT_EQ(ReportLoadError(f.core, c.dialog, error), *c.expected != '\0');
        EXPECT_EQ(f.core.gErrorMessage, c.expected);
    }
}

TEST(FilePickers, FilterPairsEndEachTextWithNul) {
    EXPECT_EQ(FilterPairs({{"Program files", "*.exe"}, {"All files", "*.*"}}),
              std::string("Program files\0*.exe\0All files\0*.*\0", 34));
}

}  // namespace
}  // namespace tavrix
