/*
 * Tests the main window's rules for closing and for its status lines. CloseFixture gives a
 * three-event table with options that allow each action, and SaveFixture adds a one-event data
 * file in a temporary folder. The fake prompt hands out queued answers in order and records each
 * question asked, while fs.fail injects errors into chosen file operations. CloseAllowed decides,
 * by close reason, lock, Confirm and any running event, whether to ask and whether to refuse.
 * SaveAtClose saves data, settings and passwords once, and asks how to go on when a save fails.
 */
#include "mainwin/main_window_rules.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/data_file.h"
#include "core/data_file_io.h"
#include "core/event_fields.h"
#include "core/question_checks.h"
#include "core/settings_file.h"
#include "core/test_support.h"

namespace tavrix {
namespace {

using test::CoreFixture;

// Event 1 has a description, while events 0 and 2 are left blank. The options allow file, edit,
// run, size and exit; LockAgainstExit locks and switches index 8 to DisExit.
struct CloseFixture : CoreFixture {
    CloseFixture() {
        test::Reshape(core, [&](EventList& t) { t.resize(3); });
        core.EventTable.Edit(1)[fldDescription] = "Nightly backup";
        core.password.gPwdOptions = {"False", "", "AlwFile", "AlwEdit", "AlwRun", "ShoData", "AlwSize", "ShoIcon", "AlwExit", "16"};
    }
    void LockAgainstExit() {
        core.password.gLocked = true;
        core.password.gPwdOptions[8] = "DisExit";
    }
};

// Bit 1 of Confirm decides the plain exit question: 15 and 1 ask, 14 and 0 do not. A running event
// makes Exit and the close box ask whatever Confirm holds. A session end, the task manager, a
// hand-over and a close from code without Exit never ask. The lock with DisExit refuses every case
// here except the session end and the code close without Exit.
TEST(CloseAllowed, ByReasonLockAndConfirm) {
    struct Case {
        const char* what;
        CloseReason reason;
        bool userExit;
        bool lockedDisExit;
        long confirm;
        bool running;
        std::vector<PromptAnswer> answers;
        bool allowed;
        int questions;
    };
    const std::vector<Case> cases = {
        {"session end never asks nor refuses", CloseReason::SessionEnding, true, true, 15, true, {}, true, 0},
        {"task manager asks nothing", CloseReason::TaskManager, false, false, 15, false, {}, true, 0},
        {"task manager refused by the lock", CloseReason::TaskManager, false, true, 15, false, {}, false, 0},
        {"code close without Exit asks nothing", CloseReason::FromCode, false, true, 15, true, {}, true, 0},
        {"Exit with bit 1 asks, Yes closes", CloseReason::FromCode, true, false, 1, false, {PromptAnswer::Yes}, true, 1},
        {"Exit with bit 1 asks, No refuses", CloseReason::FromCode, true, false, 1, false, {PromptAnswer::No}, false, 1},
        {"Exit with bit 1 clear asks nothing", CloseReason::FromCode, true, false, 14, false, {}, true, 0},
        {"Exit refused by the lock", CloseReason::FromCode, true, true, 15, false, {}, false, 0},
        {"close box with bit 1, No", CloseReason::Other, false, false, 15, false, {PromptAnswer::No}, false, 1},
        {"close box with bit 1 clear", CloseReason::Other, false, false, 0, false, {}, true, 0},
        {"close box refused by the lock", CloseReason::Other, false, true, 0, false, {}, false, 0},
        {"running event asks whatever Confirm says", CloseReason::Other, false, false, 0, true, {PromptAnswer::Yes}, true, 1},
        {"running event, No keeps it", CloseReason::FromCode, true, false, 0, true, {PromptAnswer::No}, false, 1},
        {"hand-over during a run asks nothing", CloseReason::HandOver, true, false, 15, true, {}, true, 0},
        {"hand-over at idle asks nothing", CloseReason::HandOver, false, false, 15, false, {}, true, 0},
        {"hand-over refused by the lock", CloseReason::HandOver, false, true, 15, true, {}, false, 0},
    };
    for (const Case& c : cases) {
        // A fresh fixture per case, so queued answers, recorded questions and the lock never carry
        // into the next case.
        CloseFixture f;
        if (c.lockedDisExit) f.LockAgainstExit();
        f.core.settings.Confirm = c.confirm;
        f.core.scheduler.mRunInProgress = c.running;
        // Index 1 is the described event, so a running-event question names it.
        f.core.scheduler.mRunningIndex = 1;
        f.prompt.answers.assign(c.answers.begin(), c.answers.end());
        EXPECT_EQ(CloseAllowed(f.core, c.reason, c.userExit), c.allowed) << c.what;
        EXPECT_EQ(int(f.prompt.asked.size()), c.questions) << c.what;
    }
}

TEST(CloseAllowed, AsksTheExactQuestions) {
    CloseFixture f;
    f.core.settings.Confirm = 1;
    CloseAllowed(f.core, CloseReason::Other, false);
    ASSERT_EQ(f.prompt.asked.size(), 1u);
    const PromptRequest& exit = f.prompt.asked[0];
    // The exit text starts with a space.
    EXPECT_EQ(exit.text, " Exit Program?");
    EXPECT_EQ(exit.title, "Exiting Tavrix Pro");
    EXPECT_EQ(exit.buttons, PromptButtons::YesNo);
    EXPECT_EQ(exit.icon, PromptIcon::Question);
    EXPECT_EQ(exit.defaultButton, 1) << "No is the default";

    // Questions pile up in asked across calls on one fixture, so the running-event question is the
    // second entry.
    f.core.scheduler.mRunInProgress = true;
    f.core.scheduler.mRunningIndex = 1;
    CloseAllowed(f.core, CloseReason::Other, false);
    ASSERT_EQ(f.prompt.asked.size(), 2u);
    // Two carriage returns separate the line naming the event from the question.
    EXPECT_EQ(f.prompt.asked[1].text,
              "Tavrix Pro is running Nightly backup\r\rExiting will terminate this event.  Are you sure you want to exit?");
    EXPECT_EQ(f.prompt.asked[1].title, "Tavrix Pro") << "a question box needs the program's title";
    EXPECT_EQ(f.prompt.asked[1].buttons, PromptButtons::YesNo);
}

// The description at mRunningIndex is used when present. An empty description, an index past the
// three-row table and a negative index all fall back to "Event #" and the number.
TEST(RunningEventName, FallsBackToTheNumber) {
    CloseFixture f;
    f.core.scheduler.mRunningIndex = 1;
    EXPECT_EQ(RunningEventName(f.core), "Nightly backup");
    f.core.scheduler.mRunningIndex = 2;
    EXPECT_EQ(RunningEventName(f.core), "Event #2") << "empty description";
    f.core.scheduler.mRunningIndex = 40;
    EXPECT_EQ(RunningEventName(f.core), "Event #40") << "past the table";
    f.core.scheduler.mRunningIndex = -1;
    EXPECT_EQ(RunningEventName(f.core), "Event #-1");
}

// Points the data file at the temporary folder and replaces the table with one event, so a saved
// file can be searched for "Only event".
struct SaveFixture : CloseFixture {
    SaveFixture() {
        core.settings.DataFilePath = folder.dir();
        core.settings.DataFileName = "event.edf";
        core.EventTable.Replace(EventList(1, NewEventRecord()));
        core.EventTable.Edit(0)[fldDescription] = "Only event";
    }
};

// The first call writes the data file and marlek.ini, storing the placement's left and width as
// given in twips. It also calls the password callback once and sets gSavedAtExit. The second call,
// with the file overwritten, must leave both the file and the callback untouched.
TEST(SaveAtClose, SavesDataAndSettingsOnceAndRemembersTheNormalPlacement) {
    SaveFixture f;
    int passwordSaves = 0;
    SaveAtClose(f.core, StoredPlacement{150, 300, 9000, 6000}, [&] { ++passwordSaves; });
    EXPECT_TRUE(f.core.startup.gSavedAtExit);
    EXPECT_EQ(passwordSaves, 1);
    ASSERT_TRUE(f.folder.Exists("event.edf"));
    EXPECT_NE(f.folder.Read("event.edf").find("Only event"), std::string::npos);
    const std::string ini = f.folder.Read("marlek.ini");
    EXPECT_NE(ini.find("MainLeft=150"), std::string::npos) << ini;
    EXPECT_NE(ini.find("MainWidth=9000"), std::string::npos) << ini;

    f.folder.Write("event.edf", "untouched");
    SaveAtClose(f.core, std::nullopt, [&] { ++passwordSaves; });
    EXPECT_EQ(f.folder.Read("event.edf"), "untouched") << "already saved at exit";
    EXPECT_EQ(passwordSaves, 1);
}

// No placement is passed, as for a minimised window, so the MainLeft already in the settings must
// stay.
TEST(SaveAtClose, MinimisedKeepsTheStoredPlacement) {
    SaveFixture f;
    f.core.settings.MainLeft = 1234;
    SaveAtClose(f.core, std::nullopt, nullptr);
    EXPECT_EQ(f.core.settings.MainLeft, 1234);
}

// Under the lock, DisFile at index 2 or DisEdit at index 3 each stop every save: no data file, no
// settings file, no password callback and no saved-at-exit mark.
TEST(SaveAtClose, LockWithoutFileOrEditRightsSavesNothing) {
    for (int option : {2, 3}) {
        SaveFixture f;
        f.core.password.gLocked = true;
        f.core.password.gPwdOptions[std::size_t(option)] = option == 2 ? "DisFile" : "DisEdit";
        bool passwords = false;
        SaveAtClose(f.core, StoredPlacement{150, 300, 9000, 6000}, [&] { passwords = true; });
        EXPECT_FALSE(f.folder.Exists("event.edf")) << "option " << option;
        EXPECT_FALSE(f.folder.Exists("marlek.ini")) << "option " << option;
        EXPECT_FALSE(passwords);
        EXPECT_FALSE(f.core.startup.gSavedAtExit);
        EXPECT_EQ(f.core.settings.MainLeft, 150) << "the placement is still taken";
    }
}

TEST(SaveAtClose, AFailedSaveOfAnUnattendedCloseIsNotMarkedDone) {
    SaveFixture f;
    // Only the atomic write of event.edf fails, with disk full; the settings write is left to
    // succeed.
    f.fs.fail = [](const std::string& op, const std::string& path) {
        return op == "WriteAtomically" && path.find("event.edf") != std::string::npos ? MakeError(kErrDiskFull)
                                                                                       : ErrorInfo{};
    };
    EXPECT_TRUE(SaveAtClose(f.core, std::nullopt, nullptr, SaveAsking::Unattended)) << "a session end never waits";
    EXPECT_TRUE(f.prompt.asked.empty());
    EXPECT_FALSE(f.core.startup.gSavedAtExit) << "shut-down must try again";
    // Error 61 must reach both the stored error message and the log, which also names the failing
    // routine.
    EXPECT_NE(f.core.gErrorMessage.find("61"), std::string::npos) << f.core.gErrorMessage;
    EXPECT_NE(f.folder.Read("marlek.log").find("Error #61 Disk full In Sub SaveDataFile"), std::string::npos);
}

// A full disk at Exit: the user is told and chooses to try again (the disk
// has room by then), to exit without saving, or to stay.
TEST(SaveAtClose, AFailedSaveAtCloseLetsTheUserRetryExitWithoutSavingOrStay) {
    struct Case {
        std::vector<PromptAnswer> answers;
        bool goesOn;
        bool savedAtExit;
        bool fileWritten;
    };
    // Yes retries and, since the disk now has room, writes the file. No goes on without a file but
    // sets gSavedAtExit, so the shut-down does not save again. Cancel keeps the window open and
    // leaves the mark unset.
    const Case cases[] = {
        {{PromptAnswer::Yes}, true, true, true},
        {{PromptAnswer::No}, true, true, false},
        {{PromptAnswer::Cancel}, false, false, false},
    };
    for (const Case& c : cases) {
        // Labels each case's failures with its first answer as a number, since the cases have no
        // name.
        SCOPED_TRACE(int(c.answers[0]));
        SaveFixture f;
        // Captured by reference, this counter lets only the first write of event.edf fail, so the
        // retry after Yes succeeds.
        int failures = 1;  // the disk has room again after the first try
        f.fs.fail = [&](const std::string& op, const std::string& path) {
            if (op != "WriteAtomically" || path.find("event.edf") == std::string::npos || failures == 0)
                return ErrorInfo{};
            --failures;
            return MakeError(kErrDiskFull);
        };
        f.prompt.answers.assign(c.answers.begin(), c.answers.end());
        EXPECT_EQ(SaveAtClose(f.core, std::nullopt, nullptr), c.goesOn);
        test::ExpectOneQuestion(
            f.prompt,
            "Tavrix Pro could not save the event list to : " + f.folder.Path("event.edf") +
                "\n Error #61 Disk full In Sub SaveDataFile\n\nYes: try again.\n"
                "No: exit without saving; the changes made since the last save are lost.\n"
                "Cancel: stay in Tavrix Pro, for instance to save the list elsewhere with File, Save As.",
            "Exiting Tavrix Pro", PromptButtons::YesNoCancel, 0);
        EXPECT_EQ(f.core.startup.gSavedAtExit, c.savedAtExit);
        EXPECT_EQ(f.folder.Exists("event.edf"), c.fileWritten);
        if (c.answers[0] == PromptAnswer::No) {
            EXPECT_NE(f.folder.Read("marlek.log").find("the user chose to exit without saving."), std::string::npos);
        }
    }
}

// A save that keeps the file as it is leaves the user's edits as unsaved as a
// failed write does: a load that broke off, or a blank list the user would not
// put over the file they could not use. Exit asks as for a failed write; at a
// session end, where nobody can answer, the edits are kept beside the file.
TEST(SaveAtClose, EditsThatASaveKeptOffTheFileAreNotDroppedSilently) {
    // Each case runs twice with a user to answer, once with Cancel and once with No as the final
    // answer, then once unattended.
    struct Case {
        const char* what;
        bool loadBroken;  // else the blank fallback table
        std::string declined;
    };
    const Case cases[] = {
        {"load broke off", true, "The event list was not saved because the data file could not be read whole: "},
        {"blank list", false, "The blank event list was not saved: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const PromptAnswer answer : {PromptAnswer::Cancel, PromptAnswer::No}) {
            SaveFixture f;
            f.folder.Write("event.edf", "the user's file");
            (c.loadBroken ? f.core.dataFile.gDataFileLoadBroken : f.core.dataFile.gBlankFallbackTable) = true;
            f.core.EventTable.Edit(0);  // the user changed the list
            // The blank list's own question is answered No: keep the file.
            if (!c.loadBroken) f.prompt.answers.push_back(PromptAnswer::No);
            f.prompt.answers.push_back(answer);
            // Only No lets the close go on; Cancel keeps the window open. In both, the user's file
            // must stay byte for byte.
            EXPECT_EQ(SaveAtClose(f.core, std::nullopt, nullptr), answer == PromptAnswer::No);
            // The blank list first asks its own question, answered No above, so it records two
            // questions against the broken load's one.
            ASSERT_EQ(f.prompt.asked.size(), c.loadBroken ? 1u : 2u);
            const PromptRequest& atClose = f.prompt.asked.back();
            EXPECT_EQ(atClose.title, "Exiting Tavrix Pro");
            // The close question gives the reason nothing was saved, followed at once by the data
            // file's full path.
            EXPECT_NE(atClose.text.find(c.declined + f.folder.Path("event.edf")), std::string::npos) << atClose.text;
            EXPECT_EQ(f.folder.Read("event.edf"), "the user's file");
            // Dropped by the user's choice, the list is not saved at the shut-down either.
            EXPECT_EQ(f.core.startup.gSavedAtExit, answer == PromptAnswer::No);
        }
        // Unattended pass: nobody is asked, the original file stays, and the edited table must
        // reach event.edf.unsaved with a CRLF after the event's text.
        SaveFixture f;
        f.folder.Write("event.edf", "the user's file");
        (c.loadBroken ? f.core.dataFile.gDataFileLoadBroken : f.core.dataFile.gBlankFallbackTable) = true;
        f.core.EventTable.Edit(0);  // the user changed the list
        EXPECT_TRUE(SaveAtClose(f.core, std::nullopt, nullptr, SaveAsking::Unattended));
        EXPECT_TRUE(f.prompt.asked.empty()) << "a session end asked";
        EXPECT_EQ(f.folder.Read("event.edf"), "the user's file");
        ASSERT_TRUE(f.folder.Exists("event.edf.unsaved"));
        EXPECT_NE(f.folder.Read("event.edf.unsaved").find("Only event\r\n"), std::string::npos);
    }
}

// A settings file that cannot be written (read-only, say) is said at Exit as
// a failed data save is: try again, exit without it, or stay.
TEST(SaveAtClose, SettingsThatCannotBeWrittenAreSaidAtExit) {
    // Only the atomic write of marlek.ini fails, with permission denied (70). No goes on and marks
    // the close as saved; Cancel leaves it unmarked. Yes is not covered here.
    struct Case {
        PromptAnswer answer;
        bool goesOn;
        bool savedAtExit;
    };
    for (const Case& c : {Case{PromptAnswer::No, true, true}, Case{PromptAnswer::Cancel, false, false}}) {
        SCOPED_TRACE(int(c.answer));
        SaveFixture f;
        f.fs.fail = [](const std::string& op, const std::string& path) {
            return op == "WriteAtomically" && path.find("marlek.ini") != std::string::npos
                       ? MakeError(kErrPermissionDenied)
                       : ErrorInfo{};
        };
        f.prompt.answers = {c.answer};
        EXPECT_EQ(SaveAtClose(f.core, std::nullopt, nullptr), c.goesOn);
        test::ExpectOneQuestion(f.prompt,
                                "Tavrix Pro could not save the settings to : " + f.folder.Path("marlek.ini") +
                                    "\n Error #70 Permission denied In Sub WriteSetup\n\nYes: try again.\n"
                                    "No: exit without saving; the settings changed since the last save are lost.\n"
                                    "Cancel: stay in Tavrix Pro.",
                                "Exiting Tavrix Pro", PromptButtons::YesNoCancel, 0);
        EXPECT_EQ(f.core.startup.gSavedAtExit, c.savedAtExit);
        EXPECT_TRUE(f.folder.Exists("event.edf")) << "the data file was saved before";
        if (c.answer == PromptAnswer::No) {
            EXPECT_NE(f.folder.Read("marlek.log").find("The settings were not saved to " + f.folder.Path("marlek.ini") +
                                                       ": the user chose to exit without saving."),
                      std::string::npos);
        }
    }
}

// A stored message holding "mapi ERR" while NotifyMode is MAPI is replaced by a fixed notice, and
// notification is switched off. Another message under TEXT passes through unchanged. The error
// line adds its double-click hint only when there is a message.
TEST(StoredError, NotificationCrashTurnsNotificationOff) {
    CoreFixture f;
    f.core.gErrorMessage = " mapi ERR: logon failed";
    f.core.settings.NotifyMode = "MAPI";
    TakeOverStoredError(f.core);
    EXPECT_EQ(f.core.gErrorMessage, "MAPI notification crashed QV on last run, notification has been turned off.");
    EXPECT_EQ(f.core.settings.NotifyMode, "");
    EXPECT_EQ(ErrorLineText(f.core), f.core.gErrorMessage + " ->Double click to remove this message<-");

    f.core.gErrorMessage = " Error #53 File not found In Sub RunEvent";
    f.core.settings.NotifyMode = "TEXT";
    TakeOverStoredError(f.core);
    EXPECT_EQ(f.core.gErrorMessage, " Error #53 File not found In Sub RunEvent");
    EXPECT_EQ(f.core.settings.NotifyMode, "TEXT");

    f.core.gErrorMessage.clear();
    EXPECT_EQ(ErrorLineText(f.core), "") << "no hint without an error";
    // LoadErrorText builds the same leading-space "Error #n" form as the other messages, naming
    // frmEvent.Load as the place.
    EXPECT_EQ(LoadErrorText(91, "Object variable not set"), " Error #91 Object variable not set In frmEvent.Load");
}

// The flags are set one after another, and each new activity wins over those already set. So a
// backup outranks a transfer, and a transfer outranks a queued event.
TEST(StatusLineTexts, HoverTextsFollowTheActivity) {
    CoreFixture f;
    EXPECT_EQ(CurrentActivity(f.core), Activity::None);
    EXPECT_EQ(ActivityHelpText(Activity::None), "");
    f.core.engine.gQueueInUse = true;
    EXPECT_EQ(ActivityHelpText(CurrentActivity(f.core)), "Tavrix Pro is currently running an Event. Double click to cancel.");
    f.core.engine.gTransferRunning = true;
    EXPECT_EQ(ActivityHelpText(CurrentActivity(f.core)),
              "Tavrix Pro is currently running a file transfer. Double click to cancel.");
    f.core.backup.gBackupRunning = true;
    EXPECT_EQ(ActivityHelpText(CurrentActivity(f.core)), "Tavrix Pro is currently running a backup. Double click to cancel.");

    // A non-empty error text gets a fixed explanation that does not quote it; empty text gets
    // none.
    EXPECT_EQ(HelpBarHoverText(""), "");
    EXPECT_EQ(HelpBarHoverText(" Error #5 x"),
              "This box shows the last error incurred when running an event.  Messages will remain until you "
              "double-click to remove them.");
}

// The abort question names the running event at index 1, and a transfer is titled as a download.
// The count passed to ClearQueueQuestion is written into its text, and both questions default to
// No.
TEST(StatusLineTexts, QuestionsOfTheActivityLine) {
    CloseFixture f;
    f.core.scheduler.mRunningIndex = 1;
    const PromptRequest backup = AbortQuestion(f.core, Activity::Backup);
    EXPECT_EQ(backup.text, "Are you sure you want to abort Nightly backup?");
    EXPECT_EQ(backup.title, "Terminate Backup");
    EXPECT_EQ(backup.icon, PromptIcon::Exclamation);
    EXPECT_EQ(backup.defaultButton, 1);
    EXPECT_EQ(AbortQuestion(f.core, Activity::Transfer).title, "Terminate Download");

    const PromptRequest clear = ClearQueueQuestion(3);
    EXPECT_EQ(clear.text,
              "Are you sure you want to do this?\nThere are 3 events scheduled to be terminated.  Clearing the event "
              "Que will stop Tavrix Pro from shutting them down.");
    EXPECT_EQ(clear.title, "Clear Event Que");
    EXPECT_EQ(clear.defaultButton, 1);
}

// Notification is off by default. Under TEXT, the flags "0010" turn it on and "1101" do not, so
// setting the first, second and fourth characters is not enough. The body puts a date and time
// before the event text, joined by ": ".
TEST(StatusLineTexts, SystemEventNotification) {
    CoreFixture f;
    EXPECT_FALSE(NotifiesSystemEvents(f.core));
    f.core.settings.NotifyMode = "TEXT";
    f.core.settings.NotifyFlags = "0010";
    EXPECT_TRUE(NotifiesSystemEvents(f.core));
    f.core.settings.NotifyFlags = "1101";
    EXPECT_FALSE(NotifiesSystemEvents(f.core));
    EXPECT_EQ(SystemEventBody(f.core, "Tavrix Startup"), "12/15/2026 at 7:13:05 AM: Tavrix Startup");
}

// The "normal" style is matched regardless of case. Under the lock, restoring the window asks for
// the password once index 6 is DisSize.
TEST(StatusLineTexts, WindowStyleAndLockRules) {
    EXPECT_TRUE(WindowStyleIsNormal("normal"));
    EXPECT_TRUE(WindowStyleIsNormal("Normal"));
    EXPECT_FALSE(WindowStyleIsNormal("Minimized"));
    CloseFixture f;
    EXPECT_FALSE(RestoreNeedsPassword(f.core));
    f.core.password.gLocked = true;
    EXPECT_FALSE(RestoreNeedsPassword(f.core)) << "AlwSize lets the window be restored";
    f.core.password.gPwdOptions[6] = "DisSize";
    EXPECT_TRUE(RestoreNeedsPassword(f.core));
}

TEST(TrayTip, IdleTextAndCutWithItsTerminator) {
    EXPECT_EQ(TrayTipText(""), "Tavrix (idle)");
    EXPECT_EQ(TrayTipText("   "), "   ") << "blanks are shown unchanged";

    struct Case {
        std::size_t length;
        std::size_t kept;
    };
    // The 72-byte buffer is filled with 'Z' and passed as 64 bytes, so at most 63 characters fit
    // beside the terminator. Byte 63 must be zero in every case, even for a short tip, and byte 64
    // must stay 'Z'.
    for (const Case c : {Case{0, 0}, Case{10, 10}, Case{63, 63}, Case{64, 63}, Case{200, 63}}) {
        char buffer[64 + 8];
        std::memset(buffer, 'Z', sizeof buffer);
        const std::string tip(c.length, 'a');
        CopyTrayTip(buffer, 64, tip);
        EXPECT_EQ(std::strlen(buffer), c.kept) << "length " << c.length;
        EXPECT_EQ(buffer[63], '\0') << "length " << c.length;
        EXPECT_EQ(buffer[64], 'Z') << "wrote past the buffer, length " << c.length;
    }
}

}  // namespace
}  // namespace tavrix
