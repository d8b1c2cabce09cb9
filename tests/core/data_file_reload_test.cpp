#include "core/data_file_reload.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/data_file.h"
#include "core/data_file_changed.h"
#include "core/data_file_io.h"
#include "core/event_table.h"
#include "core/question_checks.h"
#include "core/run_stamp_record.h"
#include "core/scheduler_fakes.h"
#include "core/test_support.h"

namespace tavrix {
namespace {

const std::string kHeader = "!Tavrix 3!\r\n";

EventRecord Named(const std::string& name) {
    EventRecord e = NewEventRecord();
    e[fldDescription] = name;
    return e;
}

// The lines another program writes for these events.
std::string Records(const std::vector<EventRecord>& events) {
    std::string out;
    for (const EventRecord& e : events)
        for (const FieldText& field : e) out += field + "\r\n";
    return out;
}

std::vector<std::string> Names(const Core& core) {
    std::vector<std::string> names;
    for (const EventRecord& e : core.EventTable) names.push_back(e[fldDescription]);
    return names;
}

std::size_t Occurrences(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// This program has loaded events.edf with Alpha, Bravo and Charlie.
class ReloadTest : public ::testing::Test {
protected:
    test::CoreFixture f;
    explicit ReloadTest(const ProgramMode& mode = MarlekMode()) : f(mode) {}

    void SetUp() override {
        f.clock.Set(2026, 12, 15, 7, 13, 5);
        f.core.settings.DataFilePath = f.folder.dir();
        f.core.settings.DataFileName = "events.edf";
        Other(kHeader + Records({Named("Alpha"), Named("Bravo"), Named("Charlie")}));
        ASSERT_FALSE(LoadDataFile(f.core).failed());
        ASSERT_EQ(Names(f.core), (std::vector<std::string>{"Alpha", "Bravo", "Charlie"}));
    }
    // Another program writes the file and leaves it so for a while.
    void Other(const std::string& bytes) {
        Writing(bytes);
        Settle();
    }
    // Another program is writing the file: these are its bytes so far.
    void Writing(const std::string& bytes) { f.folder.Write("events.edf", bytes); }
    // A look at the file, and the time for it to count as settled.
    void Settle() {
        DataFileSettling(f.core, DataFileSavePath(f.core));
        f.clock.ticks += kSettleMs;
    }
    std::string Log() const { return f.folder.Exists("marlek.log") ? f.folder.Read("marlek.log") : ""; }
    // The run of an event, as the dispatcher stamps it.
    void Stamp(int index, const std::string& date, const std::string& time) {
        f.core.EventTable.Stamp(std::size_t(index), [&](EventRecord& e) {
            e[fldLastRunDate] = date;
            e[fldLastRunTime] = time;
            return true;
        });
        RecordRunStamp(f.core, f.core.EventTable[std::size_t(index)]);
    }
};

class RunnerReloadTest : public ReloadTest {
protected:
    RunnerReloadTest() : ReloadTest(WexloMode()) {}
};

// The other program is still writing, or has written nothing usable: the table,
// the data file's names and the file stay as they are, nothing is asked, and
// the log says so once for that version of the file.
TEST_F(ReloadTest, AFileThatIsNotWholeIsLeftAloneAndLoggedOnce) {
    struct Case {
        const char* what;
        std::string bytes;
        const char* logged;
    };
    const std::string record = Records({Named("Whiskey")});
    const std::string cutShort = kHeader + record.substr(0, record.size() / 2);
    const std::string olderFormat = record.substr(0, 60);
    const Case cases[] = {
        {"empty", "", "is empty;"},
        {"older format, no header", olderFormat, "has no valid header;"},
        {"header only", kHeader, "holds no event;"},
        {"cut short", cutShort, "is cut short inside an event;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string logBefore = Log();
        Other(c.bytes);
        ASSERT_TRUE(DataFileChanged(f.core));
        EXPECT_EQ(ReloadDataFile(f.core), ReloadOutcome::LeftAlone);
        EXPECT_EQ(ReloadDataFile(f.core), ReloadOutcome::LeftAlone);
        EXPECT_EQ(Names(f.core), (std::vector<std::string>{"Alpha", "Bravo", "Charlie"}));
        EXPECT_EQ(f.core.EventTable.gLastEvent(), 2);
        EXPECT_EQ(f.core.settings.DataFilePath, f.folder.dir());
        EXPECT_EQ(f.core.settings.DataFileName, "events.edf");
        EXPECT_TRUE(f.prompt.asked.empty()) << f.prompt.asked.front().text;
        EXPECT_EQ(f.folder.Read("events.edf"), c.bytes);
        const std::string logged = Log().substr(logBefore.size());
        EXPECT_EQ(Occurrences(logged, "was changed by another program but "), 1u) << logged;
        EXPECT_NE(logged.find(c.logged), std::string::npos) << logged;
        EXPECT_TRUE(DataFileChanged(f.core)) << "the next check must try again";
    }
    // The other program has finished: the whole file replaces the table.
    Other(kHeader + Records({Named("Whiskey"), Named("X-ray"), Named("Yankee"), Named("Zulu")}));
    EXPECT_EQ(ReloadDataFile(f.core), ReloadOutcome::Replaced);
    EXPECT_EQ(Names(f.core), (std::vector<std::string>{"Whiskey", "X-ray", "Yankee", "Zulu"}));
    EXPECT_EQ(f.core.EventTable.gLastEvent(), 3);
    EXPECT_FALSE(DataFileChanged(f.core));
    EXPECT_EQ(f.core.settings.DataFileName, "events.edf");
}

TEST_F(ReloadTest, AFileRewrittenWhileItIsReadIsLeftAlone) {
    const std::string whole = kHeader + Records({Named("Whiskey")});
    Other(kHeader + Records({Named("Whiskey"), Named("X-ray")}));
    bool rewritten = false;
    f.fs.fail = [&](const std::string& op, const std::string&) {
        if (op == "ReadAll" && !rewritten) {
            rewritten = true;
            Other(whole);
        }
        return ErrorInfo{};
    };
    EXPECT_EQ(ReloadDataFile(f.core), ReloadOutcome::LeftAlone);
    EXPECT_EQ(Names(f.core), (std::vector<std::string>{"Alpha", "Bravo", "Charlie"}));
    EXPECT_NE(Log().find("is still being written;"), std::string::npos) << Log();
    Settle();
    EXPECT_EQ(ReloadDataFile(f.core), ReloadOutcome::Replaced);
    EXPECT_EQ(Names(f.core), (std::vector<std::string>{"Whiskey"}));
}

TEST_F(ReloadTest, UnsavedEditsAreReplacedOnlyWhenTheUserSaysSo) {
    f.core.EventTable.Edit(1)[fldDescription] = "Bravo, edited here";
    Other(kHeader + Records({Named("Whiskey")}));

    f.prompt.answers = {PromptAnswer::No};
    EXPECT_EQ(ReloadDataFile(f.core), ReloadOutcome::KeptMine);
    // No is the default: Enter keeps the edits.
    test::ExpectOneQuestion(f.prompt,
                            "Another program has changed the data file : " + f.folder.Path("events.edf") +
                                "\n\nThe event list here holds changes that are not saved yet.\n\n"
                                "Do you want to load the changed file?  Yes loads it and drops the changes made "
                                "here; No keeps them, and the next save asks before it replaces the file.",
                            "Data file changed", PromptButtons::YesNo, 1);
    EXPECT_EQ(Names(f.core), (std::vector<std::string>{"Alpha", "Bravo, edited here", "Charlie"}));
    EXPECT_FALSE(DataFileChanged(f.core)) << "the same file is not asked about again";
    EXPECT_NE(Log().find("the unsaved changes made here were kept, as the user chose."), std::string::npos);

    // Changed once more: asked again, and this time loaded.
    Other(kHeader + Records({Named("Whiskey"), Named("X-ray")}));
    EXPECT_TRUE(DataFileChanged(f.core));
    f.prompt.answers = {PromptAnswer::Yes};
    EXPECT_EQ(ReloadDataFile(f.core), ReloadOutcome::Replaced);
    EXPECT_EQ(f.prompt.asked.size(), 2u);
    EXPECT_EQ(Names(f.core), (std::vector<std::string>{"Whiskey", "X-ray"}));
    EXPECT_FALSE(f.core.EventTable.Edited());
    EXPECT_NE(Log().find("the unsaved changes made here were dropped, as the user chose."), std::string::npos);
}

// Run stamps are this program's record of its runs, not edits: they go over to
// the same events of the other program's file, wherever those now stand.
TEST_F(ReloadTest, RunStampsGoOverToTheSameEventsOfTheFile) {
    Stamp(1, "12-15-2026", "7:00:00 AM");
    Stamp(2, "12-15-2026", "7:05:00 AM");
    EventRecord charlie = Named("Charlie");
    charlie[fldCmdLine] = "changed by the other program";
    Other(kHeader + Records({Named("Inserted"), Named("Alpha"), Named("Bravo"), charlie}));

    EXPECT_EQ(ReloadDataFile(f.core), ReloadOutcome::Replaced);
    EXPECT_TRUE(f.prompt.asked.empty()) << "stamps are no reason to ask";
    ASSERT_EQ(Names(f.core), (std::vector<std::string>{"Inserted", "Alpha", "Bravo", "Charlie"}));
    EXPECT_EQ(f.core.EventTable[2][fldLastRunDate], "12-15-2026");
    EXPECT_EQ(f.core.EventTable[2][fldLastRunTime], "7:00:00 AM");
    EXPECT_EQ(f.core.EventTable[1][fldLastRunTime], "");
    EXPECT_EQ(f.core.EventTable[3][fldLastRunTime], "") << "the other program's change of the event wins";
    EXPECT_NE(Log().find("The last run of Charlie was not kept: the other program changed or removed the event."),
              std::string::npos)
        << Log();
    // Still not saved: the next save writes it.
    ASSERT_EQ(f.core.EventTable.RunStamped().size(), 1u);
    EXPECT_EQ(f.core.EventTable.RunStamped()[0], f.core.EventTable[2].id);
}

// The other program sorted the events the other way round: the first and
// the last change ends, and the stamps follow them there.
TEST_F(ReloadTest, RunStampsFollowEventsToTheOtherEndOfTheTable) {
    Stamp(0, "12-15-2026", "6:00:00 AM");
    Stamp(2, "12-15-2026", "7:00:00 AM");
    Other(kHeader + Records({Named("Charlie"), Named("Bravo"), Named("Alpha"), Named("Added")}));

    EXPECT_EQ(ReloadDataFile(f.core), ReloadOutcome::Replaced);
    ASSERT_EQ(Names(f.core), (std::vector<std::string>{"Charlie", "Bravo", "Alpha", "Added"}));
    EXPECT_EQ(f.core.EventTable[0][fldLastRunTime], "7:00:00 AM");
    EXPECT_EQ(f.core.EventTable[1][fldLastRunTime], "");
    EXPECT_EQ(f.core.EventTable[2][fldLastRunTime], "6:00:00 AM");
    EXPECT_EQ(f.core.EventTable[3][fldLastRunTime], "");
    EXPECT_EQ(f.core.EventTable.RunStamped().size(), 2u);
}

TEST(RunStampMatch, AWatchedFilesStateAndTheLastRunAreNoDifference) {
    EventRecord mine = Named("Watch");
    mine[fldScheduleType] = "File Change";
    mine[fldWatchTarget] = "C:\\in\\flag.txt|12/15/2026 7:00:00 AM|12";
    mine[fldLastRunTime] = "7:00:01 AM";
    EventRecord theirs = mine;
    theirs[fldWatchTarget] = "C:\\in\\flag.txt|12/14/2026 9:00:00 PM|10";
    theirs[fldLastRunTime] = "";
    EXPECT_TRUE(SameEventApartFromRunStamps(mine, theirs));
    theirs[fldWatchTarget] = "C:\\in\\other.txt|12/14/2026 9:00:00 PM|10";
    EXPECT_FALSE(SameEventApartFromRunStamps(mine, theirs)) << "another file is another event";
    EventRecord window = Named("Watch");
    window[fldScheduleType] = "On Window";
    window[fldWatchTarget] = "Untitled - Notepad";
    EventRecord otherTitle = window;
    otherTitle[fldWatchTarget] = "Calculator";
    EXPECT_FALSE(SameEventApartFromRunStamps(window, otherTitle));
    EventRecord renamed = Named("Watch, renamed");
    renamed[fldScheduleType] = "On Window";
    renamed[fldWatchTarget] = "Untitled - Notepad";
    EXPECT_FALSE(SameEventApartFromRunStamps(window, renamed));
}

// ---- Saves over another program's changes ------------------------------------

TEST_F(ReloadTest, TheMainProgramAsksBeforeItsSaveReplacesAnotherProgramsChanges) {
    const std::string theirs = kHeader + Records({Named("Alpha"), Named("Bravo"), Named("Charlie"), Named("Added")});
    struct Case {
        PromptAnswer answer;
        SaveOutcome outcome;
        std::vector<std::string> table;
        bool fileIsTheirs;
        const char* logged;
    };
    const Case cases[] = {
        {PromptAnswer::Yes, SaveOutcome::Saved, {"Alpha", "Bravo, edited", "Charlie"}, false,
         "the user chose to replace it with the event list shown here."},
        {PromptAnswer::No, SaveOutcome::Reloaded, {"Alpha", "Bravo", "Charlie", "Added"}, true,
         "it was loaded in place of the event list shown here, as the user chose."},
        {PromptAnswer::Cancel, SaveOutcome::Cancelled, {"Alpha", "Bravo, edited", "Charlie"}, true,
         "nothing was saved, as the user chose."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.answer));
        Other(kHeader + Records({Named("Alpha"), Named("Bravo"), Named("Charlie")}));
        ASSERT_FALSE(LoadDataFile(f.core).failed());
        f.core.EventTable.Edit(1)[fldDescription] = "Bravo, edited";
        Other(theirs);
        f.prompt.asked.clear();
        f.prompt.answers = {c.answer};

        const SaveResult saved = SaveDataFile(f.core);
        EXPECT_EQ(saved.outcome, c.outcome);
        test::ExpectOneQuestion(f.prompt,
                                "Another program has changed the data file : " + f.folder.Path("events.edf") +
                                    " since Tavrix Pro last loaded or saved it.\n\n"
                                    "Yes: replace it with the event list shown here; the other program's changes "
                                    "are lost.\nNo: load the changed file; the changes made here are lost.\n"
                                    "Cancel: save nothing now.",
                                "Data file changed", PromptButtons::YesNoCancel, 2);
        EXPECT_EQ(Names(f.core), c.table);
        EXPECT_EQ(f.folder.Read("events.edf") == theirs, c.fileIsTheirs);
        EXPECT_NE(Log().find(c.logged), std::string::npos) << Log();
    }
}

TEST_F(ReloadTest, NoQuestionWhenTheFileIsOurOwnOrSavedUnderAnotherName) {
    f.core.EventTable.Edit(0)[fldDescription] = "Alpha, edited";
    EXPECT_EQ(SaveDataFile(f.core).outcome, SaveOutcome::Saved);
    EXPECT_EQ(SaveDataFile(f.core).outcome, SaveOutcome::Saved) << "its own save is no change";
    Other(kHeader + Records({Named("Whiskey")}));
    f.core.settings.DataFileName = "copy.edf";
    f.folder.Write("copy.edf", kHeader + Records({Named("Old copy")}));
    EXPECT_EQ(SaveDataFile(f.core).outcome, SaveOutcome::Saved);
    EXPECT_TRUE(f.prompt.asked.empty());
}

TEST_F(RunnerReloadTest, TheRunnerLoadsTheChangedFileAndSavesItWithItsRunStamps) {
    Stamp(0, "12-15-2026", "7:00:00 AM");
    Other(kHeader + Records({Named("Alpha"), Named("Added"), Named("Bravo"), Named("Charlie")}));

    EXPECT_EQ(SaveDataFile(f.core).outcome, SaveOutcome::Reloaded);
    EXPECT_TRUE(f.prompt.asked.empty());
    ASSERT_FALSE(LoadDataFile(f.core).failed());
    ASSERT_EQ(Names(f.core), (std::vector<std::string>{"Alpha", "Added", "Bravo", "Charlie"}));
    EXPECT_EQ(f.core.EventTable[0][fldLastRunTime], "7:00:00 AM");
    EXPECT_NE(Log().find("[ZR] "), std::string::npos);
    EXPECT_NE(Log().find("it was loaded again and the run stamps of 1 event made here were applied before saving."),
              std::string::npos)
        << Log();
}

TEST_F(RunnerReloadTest, TheRunnerKeepsItsStampsWhenTheChangedFileIsNotWholeYet) {
    Stamp(2, "12-15-2026", "7:05:00 AM");
    Other(kHeader);
    EXPECT_EQ(SaveDataFile(f.core).outcome, SaveOutcome::Declined);
    EXPECT_EQ(f.folder.Read("events.edf"), kHeader) << "nothing written over the other program's file";
    EXPECT_EQ(f.core.EventTable[2][fldLastRunTime], "7:05:00 AM");
    EXPECT_NE(Log().find("but holds no event; nothing was saved now."), std::string::npos) << Log();

    Other(kHeader + Records({Named("Alpha"), Named("Bravo"), Named("Charlie"), Named("Delta")}));
    EXPECT_EQ(SaveDataFile(f.core).outcome, SaveOutcome::Reloaded);
    ASSERT_FALSE(LoadDataFile(f.core).failed());
    EXPECT_EQ(f.core.EventTable[2][fldLastRunTime], "7:05:00 AM");
    EXPECT_EQ(f.core.EventTable[3][fldDescription], "Delta");
}

// A session that ends cannot wait for an answer: the other program's file
// stays, with this program's stamps, and the user's edits go beside it.
TEST_F(ReloadTest, AnUnattendedSaveKeepsBothTheOtherProgramsFileAndTheEditsMadeHere) {
    f.core.EventTable.Edit(1)[fldDescription] = "Bravo, edited";
    Stamp(0, "12-15-2026", "7:00:00 AM");
    Other(kHeader + Records({Named("Alpha"), Named("Bravo"), Named("Charlie"), Named("Added")}));

    EXPECT_EQ(SaveDataFile(f.core, SaveAsking::Unattended).outcome, SaveOutcome::Reloaded);
    EXPECT_TRUE(f.prompt.asked.empty());
    ASSERT_TRUE(f.folder.Exists("events.edf.unsaved"));
    EXPECT_NE(f.folder.Read("events.edf.unsaved").find("Bravo, edited\r\n"), std::string::npos);
    const std::string file = f.folder.Read("events.edf");
    EXPECT_NE(file.find("Added\r\n"), std::string::npos);
    EXPECT_NE(file.find("7:00:00 AM\r\n"), std::string::npos);
    EXPECT_NE(Log().find("The changes made here are kept in " + f.folder.Path("events.edf.unsaved")),
              std::string::npos)
        << Log();
}

// A scan or a run holds events by their place: the file's table cannot come
// in under it, so the save waits for the reload of the next free tick.
TEST_F(RunnerReloadTest, ASaveWhileTheTableIsHeldWaitsForTheReload) {
    Stamp(1, "12-15-2026", "7:00:00 AM");
    const std::string theirs = kHeader + Records({Named("Alpha"), Named("Bravo"), Named("Charlie"), Named("Delta")});
    Other(theirs);
    {
        TableLock held(f.core.scheduler.tableLock);
        EXPECT_EQ(SaveDataFile(f.core).outcome, SaveOutcome::Declined);
    }
    EXPECT_EQ(f.folder.Read("events.edf"), theirs);
    EXPECT_TRUE(f.core.scheduler.reloadPending);
    EXPECT_TRUE(f.core.dataFile.gSaveAfterReload);
    EXPECT_EQ(Names(f.core), (std::vector<std::string>{"Alpha", "Bravo", "Charlie"}));
}

// A writer pausing between records leaves a file that reads as whole: the
// runner's save takes another program's version only once a look two seconds
// after an earlier one finds it the same, and a file someone holds open for
// writing is not taken at all. Until then its stamps wait in memory.
TEST_F(RunnerReloadTest, TheRunnersSaveWaitsUntilTheOtherProgramsFileHasSettled) {
    Stamp(2, "12-15-2026", "7:05:00 AM");
    const std::string part = kHeader + Records({Named("Alpha"), Named("Bravo")});
    Writing(part);
    EXPECT_EQ(SaveDataFile(f.core).outcome, SaveOutcome::Declined) << "taken at the first look";
    EXPECT_EQ(f.folder.Read("events.edf"), part);
    EXPECT_EQ(Log().find("was changed by another program"), std::string::npos) << "a first look is no fault\n"
                                                                                 << Log();
    f.clock.ticks += kSettleMs;
    const std::string whole = kHeader + Records({Named("Alpha"), Named("Bravo"), Named("Charlie"), Named("Delta")});
    Writing(whole);
    EXPECT_EQ(SaveDataFile(f.core).outcome, SaveOutcome::Declined) << "changed since the last look";
    EXPECT_NE(Log().find("but is still being written; nothing was saved now."), std::string::npos) << Log();

    f.clock.ticks += kSettleMs;
    f.fs.fail = [](const std::string& op, const std::string&) {
        return op == "ReadAll" ? MakeError(kErrFileAlreadyOpen) : ErrorInfo{};
    };
    EXPECT_EQ(SaveDataFile(f.core).outcome, SaveOutcome::Declined) << "held open for writing";
    EXPECT_EQ(f.folder.Read("events.edf"), whole);

    f.fs.fail = nullptr;
    EXPECT_EQ(SaveDataFile(f.core).outcome, SaveOutcome::Reloaded);
    ASSERT_FALSE(LoadDataFile(f.core).failed());
    EXPECT_EQ(Names(f.core), (std::vector<std::string>{"Alpha", "Bravo", "Charlie", "Delta"}));
    EXPECT_EQ(f.core.EventTable[2][fldLastRunTime], "7:05:00 AM");
}

// A read that fails says so in a sentence and names the routine it failed in.
TEST_F(ReloadTest, AnUnreadableChangedFileIsReportedInASentence) {
    Other(kHeader + Records({Named("Alpha")}));
    f.fs.fail = [](const std::string& op, const std::string&) {
        return op == "ReadAll" ? MakeError(kErrPermissionDenied) : ErrorInfo{};
    };
    EXPECT_EQ(ReloadDataFile(f.core), ReloadOutcome::LeftAlone);
    EXPECT_NE(Log().find("was changed by another program but could not be read (Error #70 Permission denied In Sub "
                         "ReloadDataFile); it is left alone"),
              std::string::npos)
        << Log();
    f.core.mode = WexloMode();
    Stamp(0, "12-15-2026", "7:00:00 AM");
    EXPECT_EQ(SaveDataFile(f.core).outcome, SaveOutcome::Declined);
    EXPECT_EQ(f.core.gErrorMessage, "The data file " + f.folder.Path("events.edf") +
                                        " was changed by another program but could not be read (Error #70 Permission "
                                        "denied In Sub SaveDataFile); nothing was saved now.");
}

// At the end of a session no save comes after this one: whatever stops it
// (a file not whole, still being written, unreadable, a write that fails),
// the table goes beside the file and the log says where.
TEST_F(ReloadTest, WhatASaveAtTheSessionsEndCannotWriteIsKeptBeside) {
    const auto failing = [this](const char* failedOp, ErrorInfo error) {
        f.fs.fail = [failedOp, error](const std::string& op, const std::string& path) {
            return op == failedOp && path.find(".unsaved") == std::string::npos ? error : ErrorInfo{};
        };
    };
    struct Case {
        const char* what;
        std::function<void()> arrange;
    };
    const Case cases[] = {
        {"header only", [this] { Other(kHeader); }},
        {"being written", [this] { Writing(kHeader + Records({Named("Alpha")})); }},
        {"unreadable",
         [&] {
             Other(kHeader + Records({Named("Alpha")}));
             failing("ReadAll", MakeError(kErrPermissionDenied));
         }},
        {"write fails", [&] { failing("WriteAtomically", MakeError(kErrDiskFull)); }},
    };
    const std::string loaded = kHeader + Records({Named("Alpha"), Named("Bravo"), Named("Charlie")});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        f.fs.fail = nullptr;
        f.folder.Write("marlek.log", "");
        if (f.folder.Exists("events.edf.unsaved")) {
            ASSERT_FALSE(f.fs.Remove(f.folder.Path("events.edf.unsaved")).failed());
        }
        Other(loaded);
        ASSERT_FALSE(LoadDataFile(f.core).failed());
        f.core.EventTable.EditShape([&](EventList& t) { t.push_back(Named("Added here")); });
        c.arrange();
        EXPECT_FALSE(SaveDataFile(f.core, SaveAsking::Unattended).saved());
        ASSERT_TRUE(f.folder.Exists("events.edf.unsaved")) << Log();
        EXPECT_NE(f.folder.Read("events.edf.unsaved").find("Added here\r\n"), std::string::npos);
        EXPECT_NE(Log().find("The changes made here are kept in " + f.folder.Path("events.edf.unsaved")),
                  std::string::npos)
            << Log();
    }
    // While the session goes on, a save that waits writes nothing beside.
    ASSERT_FALSE(f.fs.Remove(f.folder.Path("events.edf.unsaved")).failed());
    f.fs.fail = nullptr;
    Other(kHeader);
    EXPECT_FALSE(SaveDataFile(f.core).saved());
    EXPECT_FALSE(f.folder.Exists("events.edf.unsaved"));
}
// No save replaces another program's version of the file unless it adds
// something of ours: a change of the user's, run stamps to fold in. With
// nothing of ours the file stays exactly as the other program wrote it (a
// writer pausing between records goes on unharmed); our own version, once
// written, is ours to write again.
TEST_F(RunnerReloadTest, ASaveLeavesAnotherProgramsFileAloneUnlessItAddsSomethingOfOurs) {
    const auto writes = [this] {
        int n = 0;
        // The data file's writes only: the run record beside it is emptied
        // once its stamps are in.
        f.fs.fail = [&n](const std::string& op, const std::string& path) {
            n += op == "WriteAtomically" && path.size() >= 10 && path.compare(path.size() - 10, 10, "events.edf") == 0;
            return ErrorInfo{};
        };
        EXPECT_TRUE(SaveDataFile(f.core).saved());
        f.fs.fail = nullptr;
        return n;
    };
    const std::string loaded = f.folder.Read("events.edf");
    EXPECT_EQ(writes(), 0) << "the file as loaded";
    EXPECT_EQ(f.folder.Read("events.edf"), loaded);

    // Taken by a reload, and changed again by its writer: loaded again,
    // nothing of ours to add, left as it is.
    const std::string theirs = kHeader + Records({Named("Alpha"), Named("Other 1")});
    Other(theirs);
    ASSERT_EQ(ReloadDataFile(f.core), ReloadOutcome::Replaced);
    const std::string more = kHeader + Records({Named("Alpha"), Named("Other 1"), Named("Other 2")});
    Other(more);
    EXPECT_EQ(SaveDataFile(f.core).outcome, SaveOutcome::Reloaded);
    EXPECT_EQ(f.folder.Read("events.edf"), more);
    EXPECT_NE(Log().find("left as it is, since nothing made here was left to add."), std::string::npos) << Log();
    EXPECT_EQ(writes(), 0);

    Stamp(1, "12-15-2026", "7:00:00 AM");
    EXPECT_EQ(writes(), 1) << "run stamps to fold in";
    EXPECT_NE(f.folder.Read("events.edf").find("7:00:00 AM\r\n"), std::string::npos);
    EXPECT_EQ(writes(), 1) << "our own version";
}

// The user chose to replace another program's changes: the log names the
// events of its file that the event list written over it does not hold.
TEST_F(ReloadTest, ReplacingAnotherProgramsChangesSaysWhichEventsGo) {
    f.core.EventTable.Edit(2)[fldDescription] = "Charlie, edited";
    Other(kHeader + Records({Named("Alpha"), Named("Bravo"), Named("Charlie"), Named("Theirs")}));
    f.prompt.answers = {PromptAnswer::Yes};
    EXPECT_EQ(SaveDataFile(f.core).outcome, SaveOutcome::Saved);
    EXPECT_NE(Log().find("The save replaces " + f.folder.Path("events.edf") +
                         ", and 2 events it holds will not be in it as they are there: Charlie, Theirs."),
              std::string::npos)
        << Log();
}

// A session's end gives a few seconds: a file another program changed just
// before is given the time to settle, then loaded and saved with this
// program's stamps; one that goes on changing throughout is left, and what
// this program has goes beside it, in time for the end.
TEST_F(ReloadTest, AtTheSessionsEndASaveWaitsAFewSecondsForTheFileToSettle) {
    test::SchedulerClock clock(f.clock);
    clock.Start(2026, 12, 15, 7, 13, 5);
    test::CountingPump pump(clock);
    f.core.svc.pump = &pump;
    const auto waited = [&] {
        std::uint64_t ms = 0;
        for (std::uint32_t sleep : pump.sleeps) ms += sleep;
        pump.sleeps.clear();
        return ms;
    };
    Stamp(0, "12-15-2026", "7:00:00 AM");
    Writing(kHeader + Records({Named("Alpha"), Named("Bravo"), Named("Charlie"), Named("Theirs")}));
    EXPECT_EQ(SaveDataFile(f.core, SaveAsking::Unattended).outcome, SaveOutcome::Reloaded) << Log();
    EXPECT_GE(waited(), kSettleMs);
    EXPECT_FALSE(f.folder.Exists("events.edf.unsaved")) << Log();
    const std::string file = f.folder.Read("events.edf");
    EXPECT_NE(file.find("Theirs\r\n"), std::string::npos);
    EXPECT_NE(file.find("7:00:00 AM\r\n"), std::string::npos);

    Stamp(1, "12-15-2026", "7:01:00 AM");
    int version = 0;
    pump.onPump = [&] { Writing(kHeader + Records({Named("Alpha"), Named("Writer " + std::to_string(++version))})); };
    pump.onPump();
    EXPECT_FALSE(SaveDataFile(f.core, SaveAsking::Unattended).saved());
    const std::uint64_t ms = waited();
    EXPECT_GE(ms, kSessionEndSettleWaitMs);
    EXPECT_LE(ms, kSessionEndSettleWaitMs + kSettlePollMs);
    ASSERT_TRUE(f.folder.Exists("events.edf.unsaved")) << Log();
    EXPECT_NE(f.folder.Read("events.edf.unsaved").find("7:01:00 AM\r\n"), std::string::npos);
}

// The main program's start and File Open take no file that is being
// written: they wait while it changes or is held open for writing, saying so
// on the status line, and read it once it has settled. A file written a while
// ago is read at once.
TEST_F(ReloadTest, ALoadWaitsWhileTheFileIsBeingWritten) {
    test::SchedulerClock clock(f.clock);
    clock.Start(2026, 12, 15, 7, 13, 5);
    test::CountingPump pump(clock);
    f.core.svc.pump = &pump;
    std::vector<std::string> status;
    f.core.svc.showStatus = [&](const std::string& text) { status.push_back(text); };

    std::vector<EventRecord> theirs{Named("One")};
    Writing(kHeader + Records(theirs));
    pump.onPump = [&] {
        if (theirs.size() < 6 && pump.pumps % 10 == 0) {
            theirs.push_back(Named("Record " + std::to_string(theirs.size() + 1)));
            Writing(kHeader + Records(theirs));
        }
    };
    ASSERT_FALSE(LoadDataFile(f.core).failed());
    EXPECT_EQ(f.core.EventTable.size(), 6u);
    EXPECT_EQ(status, (std::vector<std::string>{"Data file is being written by another program... waiting", ""}));
    EXPECT_NE(Log().find("is being written by another program; it is read once it has settled."), std::string::npos);

    // Held open for writing: a writer that pauses is still at work.
    pump.onPump = nullptr;
    status.clear();
    int held = 30;
    f.fs.fail = [&](const std::string& op, const std::string&) {
        return op == "ReadAll" && held-- > 0 ? MakeError(kErrFileAlreadyOpen) : ErrorInfo{};
    };
    pump.sleeps.clear();
    ASSERT_FALSE(LoadDataFile(f.core).failed());
    EXPECT_LE(held, 0);
    EXPECT_EQ(status.size(), 2u);

    f.fs.fail = nullptr;
    status.clear();
    pump.sleeps.clear();
    std::string host = f.folder.Path("events.edf");
    for (char& c : host)
        if (c == '\\') c = '/';
    std::filesystem::last_write_time(host, std::filesystem::file_time_type::clock::now() - std::chrono::minutes(5));
    ASSERT_FALSE(LoadDataFile(f.core).failed());
    EXPECT_TRUE(pump.sleeps.empty()) << "a settled file waited";
    EXPECT_TRUE(status.empty());
}

// ---- A reload read a step at a time ------------------------------------------

// One part of a few bytes per step: the three-event file takes many steps,
// and the table must be whole and in use after each of them.
class ReloadInStepsTest : public ReloadTest {
protected:
    const ReloadPace kSmallSteps{16, 1'000'000, 1};
    const std::vector<std::string> kMine{"Alpha", "Bravo", "Charlie"};

    ReloadOutcome Step() { return ReloadDataFileInSteps(f.core, kSmallSteps); }
    // Steps until the reload is no longer under way; its outcome.
    ReloadOutcome StepToEnd() {
        ReloadOutcome outcome = Step();
        for (int i = 0; outcome == ReloadOutcome::UnderWay && i < 100000; ++i) outcome = Step();
        return outcome;
    }
    // The other program's file: Alpha and Bravo as they are, Delta added.
    void TheirsArrives() { Other(kHeader + Records({Named("Alpha"), Named("Bravo"), Named("Delta")})); }
};

// A save or a load that asks drops the reading first, and no reload goes on
// or begins while its question is open (a tick under it finds the table
// held): only one question is ever open.
TEST_F(ReloadInStepsTest, ASaveOrALoadThatAsksDropsTheReadingFirst) {
    class WatchingPrompt : public test::ScriptedPrompt {
    public:
        explicit WatchingPrompt(Core& core) : core_(core) {}
        std::vector<bool> reloadHeldOff;
        PromptAnswer Ask(const PromptRequest& request) override {
            reloadHeldOff.push_back(!ReloadUnderWay(core_) && TableHeld(core_));
            return ScriptedPrompt::Ask(request);
        }

    private:
        Core& core_;
    };
    WatchingPrompt prompt(f.core);
    f.core.svc.prompt = &prompt;

    TheirsArrives();
    ASSERT_EQ(Step(), ReloadOutcome::UnderWay);
    f.core.EventTable.EditShape([&](EventList& t) { t.push_back(Named("Added here")); });
    prompt.answers = {PromptAnswer::Yes};
    EXPECT_EQ(SaveDataFile(f.core).outcome, SaveOutcome::Saved);
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].text, SaveOverChangesQuestion(f.folder.Path("events.edf")).text);
    EXPECT_EQ(prompt.reloadHeldOff, std::vector<bool>{true});
    EXPECT_FALSE(ReloadUnderWay(f.core));
    EXPECT_NE(f.folder.Read("events.edf").find("Added here\r\n"), std::string::npos);

    TheirsArrives();
    ASSERT_EQ(Step(), ReloadOutcome::UnderWay);
    f.core.settings.DataFileName = "missing.edf";
    EXPECT_FALSE(LoadDataFile(f.core).failed());
    EXPECT_EQ(prompt.reloadHeldOff, (std::vector<bool>{true, true})) << "the question of the missing file";
    EXPECT_FALSE(ReloadUnderWay(f.core));
}

TEST_F(ReloadInStepsTest, TheTableStaysInUseUntilTheLastStepBringsTheFileIn) {
    TheirsArrives();
    int steps = 0;
    ReloadOutcome outcome = Step();
    for (; outcome == ReloadOutcome::UnderWay; outcome = Step(), ++steps) {
        EXPECT_TRUE(ReloadUnderWay(f.core));
        ASSERT_EQ(Names(f.core), kMine);
        ASSERT_EQ(f.core.EventTable.gLastEvent(), 2);
    }
    EXPECT_GT(steps, 10);
    EXPECT_EQ(outcome, ReloadOutcome::Replaced);
    EXPECT_FALSE(ReloadUnderWay(f.core));
    EXPECT_EQ(Names(f.core), (std::vector<std::string>{"Alpha", "Bravo", "Delta"}));
    EXPECT_FALSE(DataFileChanged(f.core));
    EXPECT_TRUE(f.prompt.asked.empty());
}

// What this program does to its table while the file is read follows the
// rules of a reload made at once: run stamps go over to the file's events,
// edits (Add and Remove among them) are replaced only when the user says so.
TEST_F(ReloadInStepsTest, CommandsMeanwhileAreNeitherLostNorDroppedUnasked) {
    struct Case {
        const char* what;
        std::function<void()> command;
        std::vector<PromptAnswer> answers;
        ReloadOutcome outcome;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"a run stamp", [&] { Stamp(1, "12-15-2026", "7:10:00 AM"); }, {}, ReloadOutcome::Replaced,
         {"Alpha", "Bravo", "Delta"}},
        {"an edit, kept",
         [&] {
             f.core.EventTable.Edit(0)[fldDescription] = "Alpha, edited here";
         },
         {PromptAnswer::No}, ReloadOutcome::KeptMine, {"Alpha, edited here", "Bravo", "Charlie"}},
        {"an Add, kept",
         [&] {
             f.core.EventTable.EditShape([&](EventList& t) { t.insert(t.begin() + 1, Named("Added here")); });
         },
         {PromptAnswer::No}, ReloadOutcome::KeptMine, {"Alpha", "Added here", "Bravo", "Charlie"}},
        {"a Remove, replaced as the user chose",
         [&] {
             f.core.EventTable.EditShape([&](EventList& t) { t.erase(t.begin()); });
         },
         {PromptAnswer::Yes}, ReloadOutcome::Replaced, {"Alpha", "Bravo", "Delta"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        f.prompt.asked.clear();
        f.prompt.answers.assign(c.answers.begin(), c.answers.end());
        TheirsArrives();
        ASSERT_EQ(Step(), ReloadOutcome::UnderWay);
        c.command();
        const std::vector<std::string> meanwhile = Names(f.core);
        ASSERT_EQ(Step(), ReloadOutcome::UnderWay);
        EXPECT_EQ(Names(f.core), meanwhile) << "the command's table stays in use";
        EXPECT_EQ(StepToEnd(), c.outcome);
        EXPECT_EQ(Names(f.core), c.names);
        EXPECT_EQ(f.prompt.asked.size(), c.answers.size());
    }
    // The stamp of the first case went over to Bravo of the file, and waits
    // for the next save.
    SetUp();
    TheirsArrives();
    ASSERT_EQ(Step(), ReloadOutcome::UnderWay);
    Stamp(1, "12-15-2026", "7:10:00 AM");
    ASSERT_EQ(StepToEnd(), ReloadOutcome::Replaced);
    EXPECT_EQ(f.core.EventTable[1][fldLastRunTime], "7:10:00 AM");
    ASSERT_EQ(f.core.EventTable.RunStamped().size(), 1u);
    EXPECT_EQ(f.core.EventTable.RunStamped()[0], f.core.EventTable[1].id);
}

// A save while the file is read settles the conflict itself, as any save
// does; what the reading read is then stale and is dropped, and the next
// check decides anew from the file as the save left it.
TEST_F(ReloadInStepsTest, ASaveMeanwhileMakesTheReadingStale) {
    TheirsArrives();
    ASSERT_EQ(Step(), ReloadOutcome::UnderWay);
    f.core.EventTable.Edit(2)[fldDescription] = "Charlie, edited here";
    f.prompt.answers = {PromptAnswer::Yes};  // replace their file with this list
    ASSERT_EQ(SaveDataFile(f.core).outcome, SaveOutcome::Saved);
    EXPECT_EQ(Step(), ReloadOutcome::LeftAlone);
    EXPECT_FALSE(ReloadUnderWay(f.core));
    EXPECT_EQ(Names(f.core), (std::vector<std::string>{"Alpha", "Bravo", "Charlie, edited here"}));
    EXPECT_FALSE(DataFileChanged(f.core)) << "the file is the one this program saved";
    EXPECT_NE(f.folder.Read("events.edf").find("Charlie, edited here"), std::string::npos);
}

// The other program writes once more before the first version has been read
// to its end: neither version is taken then, the newer one once it settles.
TEST_F(ReloadInStepsTest, AFileChangedAgainDuringTheReadingIsTakenOnlyInItsNewerForm) {
    TheirsArrives();
    ASSERT_EQ(Step(), ReloadOutcome::UnderWay);
    ASSERT_EQ(Step(), ReloadOutcome::UnderWay);
    Writing(kHeader + Records({Named("Echo"), Named("Foxtrot")}));
    EXPECT_EQ(StepToEnd(), ReloadOutcome::LeftAlone);
    EXPECT_EQ(Names(f.core), kMine);
    EXPECT_NE(Log().find("is still being written;"), std::string::npos) << Log();
    ASSERT_TRUE(DataFileChanged(f.core));
    Settle();
    EXPECT_EQ(StepToEnd(), ReloadOutcome::Replaced);
    EXPECT_EQ(Names(f.core), (std::vector<std::string>{"Echo", "Foxtrot"}));
}

}  // namespace
}  // namespace tavrix
