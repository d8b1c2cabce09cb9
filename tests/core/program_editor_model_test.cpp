// frmEdit's working copy: what it shows, what it stores, its pickers, the
// run-as account and OK.
#include "editors/program_editor_model.h"

#include <gtest/gtest.h>

#include "core/password_codec.h"
#include "core/test_support.h"

namespace tavrix {
namespace {

EventRecord ProgramEvent() {
    EventRecord e;
    e[fldDescription] = "Editor";
    e[fldProgramDir] = "C:\\Tools\\";
    e[fldProgram] = "edit.exe";
    e[fldCmdLine] = "/n notes.txt";
    e[fldKeystrokes] = "abc";
    e[fldDaySpec] = "0100000*-0001001";
    e[fldKillTitle] = "Old Window";
    e[fldReloadFile] = "again.exe";
    e[fldReloadDir] = "C:\\Again\\";
    e[fldKeyDelay] = "10";
    e[fldStyle] = "3";
    e[fldType] = "Event";
    e[fldKillKeys] = "%{F4}";
    e[fldReloadDelay] = "15";
    e[fldWorkDir] = "C:\\Work";
    e[fldAsk] = "T";
    e[fldAskChoice] = "1";
    e[fldAskTime] = "2";
    e[fldIgnoreErrors] = "3";
    e[fldLogFlags] = "10000000";
    e[fldRunAs] = "0|||||||";
    e[fldSpare] = "spare";
    return e;
}

struct ProgramEditorFixture : test::CoreFixture {
    ProgramEditorModel model{core};
    explicit ProgramEditorFixture(EventRecord event = ProgramEvent()) {
        core.EventTable.Replace({EventRecord{}, std::move(event)});
        core.RowMap = {{0, ""}, {1, ""}};
        core.gSelectedRow = 1;
        core.svc.secrets = &protector;
    }
    EventRecord& stored() { return *core.EventTable.Edit(1); }
};

// Loading the event and pressing OK without touching a control must leave row 1 exactly as it was,
// so every field the dialog reads is also written back in its stored form.
TEST(ProgramEditor, UntouchedOkWritesEveryFieldBackAsItWas) {
    ProgramEditorFixture f;
    const EventRecord before = f.stored();
    // Load returns false here because every list could select its stored value; the later test
    // shows it returns true when a list cannot.
    EXPECT_FALSE(f.model.Load(1));
    const auto& v = f.model.view();
    EXPECT_EQ(v.frame.name, "Editor");
    EXPECT_TRUE(v.frame.ask);
    EXPECT_EQ(v.frame.askChoice, 1);
    EXPECT_EQ(v.frame.askTime, 2);
    // The log level shown is the first character of the log flags "10000000", so it reads as 1.
    EXPECT_EQ(v.frame.logLevel, 1);
    EXPECT_EQ(v.program, "edit.exe");
    EXPECT_EQ(v.cmdLine, "/n notes.txt");
    EXPECT_EQ(v.keystrokes, "abc");
    EXPECT_EQ(v.killTitle, "Old Window");
    EXPECT_EQ(v.killKeys, "%{F4}");
    EXPECT_EQ(v.workDir, "C:\\Work");
    EXPECT_EQ(v.reloadFile, "again.exe");
    // The view holds list indexes, not texts, so the stored text is found by indexing the same
    // tables the dialog fills its lists from: "3" selects the style captioned "Maximized".
    EXPECT_EQ(kEditKeyDelays[v.keyDelay], "10");
    EXPECT_EQ(kLaunchStyleCaptions[v.style], "Maximized");
    EXPECT_EQ(kEditReloadDelays[v.reloadDelay], "15");
    EXPECT_EQ(v.ignoreErrors, 3);
    EXPECT_FALSE(v.runAsChecked);
    // FullPath joins the program folder, which keeps its trailing backslash, with the program
    // name.
    EXPECT_EQ(f.model.FullPath(), "C:\\Tools\\edit.exe");
    // Ok returns the row it wrote, here the selected row 1.
    EXPECT_EQ(f.model.Ok(), std::optional<int>(1));
    EXPECT_EQ(f.stored(), before);
}

// Each control handler writes only its own field into the working copy, and Ok writes only the
// fields the dialog owns.
TEST(ProgramEditor, EachControlStoresItsOwnField) {
    ProgramEditorFixture f;
    f.model.Load(1);
    // A change to the working copy's spare field must not reach the stored row, because no control
    // owns that field; the stored value "spare" is expected afterwards.
    f.core.WorkEvent[fldSpare] = "not written";
    f.model.NameChanged("Renamed");
    f.model.CmdLineChanged("-x");
    f.model.KillTitleChanged("Other");
    f.model.KeystrokesEdited("{ENTER}");
    f.model.KillKeysChanged("~");
    f.model.WorkDirChanged("D:\\");
    // List choices are stored as the text of the chosen entry: key delay index 12 is stored as
    // "960", style index 4 as "0" and reload delay index 0 as "01".
    f.model.KeyDelayChosen(12);
    f.model.StyleChosen(4);
    f.model.ReloadDelayChosen(0);
    f.model.IgnoreErrorsChosen(1);
    f.model.AskChecked(false);
    f.model.AskChoiceChosen(0);
    f.model.AskTimeChosen(5);
    // Choosing log level 2 replaces only the first character of "10000000", giving "20000000".
    f.model.LogLevelChosen(2);
    ASSERT_EQ(f.model.Ok(), std::optional<int>(1));
    const EventRecord& e = f.stored();
    // Each pair is a field and the text row 1 must hold after OK; the loop below names the field
    // number when one differs.
    const struct {
        Field field;
        const char* value;
    } expected[] = {
        {fldDescription, "Renamed"}, {fldCmdLine, "-x"},      {fldKillTitle, "Other"},   {fldKeystrokes, "{ENTER}"},
        {fldKillKeys, "~"},          {fldWorkDir, "D:\\"},    {fldKeyDelay, "960"},      {fldStyle, "0"},
        {fldReloadDelay, "01"},      {fldIgnoreErrors, "1"},  {fldAsk, "F"},            {fldAskChoice, "0"},
        {fldAskTime, "5"},           {fldLogFlags, "20000000"}, {fldSpare, "spare"},
    };
    for (const auto& x : expected) EXPECT_EQ(e[x.field], x.value) << "field " << x.field;
}

// A stored value that no list entry matches loads as the entry the list shows and is written back
// as that entry. Key delay "07" or "" becomes "01", style "5" or "" becomes "1", reload delay "90"
// becomes "01", and empty ignore-errors or ask-time becomes "0". Listed values such as "960", "7",
// "0" and "60" survive unchanged. Log flags "7xyz" become "2xyz", so only the first character is
// rewritten. Keystrokes "a;b" gain a trailing comma, while "a,b;", "plain" and a value starting
// "<ML>" are kept as stored.
TEST(ProgramEditor, UnlistedValuesAreStoredAsTheEntryShown) {
    const struct {
        Field field;
        const char* stored;
        const char* afterOk;
    } cases[] = {
        {fldKeyDelay, "07", "01"},  {fldKeyDelay, "", "01"},      {fldKeyDelay, "960", "960"},
        {fldStyle, "5", "1"},       {fldStyle, "", "1"},          {fldStyle, "7", "7"},
        {fldStyle, "0", "0"},       {fldReloadDelay, "90", "01"}, {fldReloadDelay, "60", "60"},
        {fldIgnoreErrors, "", "0"}, {fldAskTime, "", "0"},        {fldLogFlags, "7xyz", "2xyz"},
        {fldKeystrokes, "a;b", "a;b,"},   {fldKeystrokes, "a,b;", "a,b;"},
        {fldKeystrokes, "plain", "plain"}, {fldKeystrokes, "<ML>3\xA4" "D10S\xA4", "<ML>3\xA4" "D10S\xA4"},
    };
    // Each case builds its own fixture from a changed copy of ProgramEvent, so no case sees
    // another's edits.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("field ") + std::to_string(c.field) + " = \"" + c.stored + "\"");
        EventRecord e = ProgramEvent();
        e[c.field] = c.stored;
        ProgramEditorFixture f(e);
        f.model.Load(1);
        f.model.Ok();
        EXPECT_EQ(f.stored()[c.field], c.afterOk);
    }
}

// A keystroke value beginning "<ML>" is not shown in the keystroke box, which loads empty. Text
// typed there afterwards replaces the stored value in the form KeystrokesChanged returns, here
// "x;y" with a comma added.
TEST(ProgramEditor, StepListStaysOutOfTheKeystrokeBox) {
    EventRecord e = ProgramEvent();
    e[fldKeystrokes] = "<ML>3\xA4";
    ProgramEditorFixture f(e);
    f.model.Load(1);
    EXPECT_EQ(f.model.view().keystrokes, "");
    EXPECT_EQ(f.model.KeystrokesChanged("x;y"), "x;y,");
    f.model.Ok();
    EXPECT_EQ(f.stored()[fldKeystrokes], "x;y,");
}

// Ask time "6", ignore errors "4" and ask choice "2" have no entry in their lists. Load reports
// the fixed error text and returns true, but the rest of the dialog still loads, and OK writes the
// unselectable value back as it was stored.
TEST(ProgramEditor, ListsThatCannotSelectReportButTheDialogStillLoads) {
    const struct {
        Field field;
        const char* value;
    } cases[] = {{fldAskTime, "6"}, {fldIgnoreErrors, "4"}, {fldAskChoice, "2"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        EventRecord e = ProgramEvent();
        e[c.field] = c.value;
        ProgramEditorFixture f(e);
        EXPECT_TRUE(f.model.Load(1));
        EXPECT_EQ(f.core.gErrorMessage, " Error #380 Invalid property value In frmEdit.Load");
        EXPECT_EQ(f.model.view().cmdLine, "/n notes.txt");
        f.model.Ok();
        EXPECT_EQ(f.stored()[c.field], c.value);
    }
}

// SplitRunAs reads the flag, user and password from the first three "|"-separated parts and keeps
// everything after the third separator as the rest. JoinRunAs writes them back in the form
// flag|user|password|rest. For example, "" splits to flag 0 with every part empty and is written
// as "0|||". "legacy" has no separator, so the whole text becomes the rest and is written as
// "0|||legacy". "1|bob" is written as "1|bob||". "0|||||||" keeps "||||" as its rest and comes
// back unchanged.
TEST(ProgramEditorRunAs, SplitAndJoinKeepWhatWasRead) {
    const struct {
        const char* stored;
        int flag;
        const char *user, *password, *rest, *written;
    } cases[] = {
        {"0|||||||", 0, "", "", "||||", "0|||||||"},
        {"", 0, "", "", "", "0|||"},
        {"legacy", 0, "", "", "legacy", "0|||legacy"},
        {"1|bob|PW1:abc|x|y", 1, "bob", "PW1:abc", "x|y", "1|bob|PW1:abc|x|y"},
        {"1|bob", 1, "bob", "", "", "1|bob||"},
        {"1|bob|pw", 1, "bob", "pw", "", "1|bob|pw|"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        const RunAsFields f = SplitRunAs(c.stored);
        EXPECT_EQ(f.flag, c.flag);
        EXPECT_EQ(f.user, c.user);
        EXPECT_EQ(f.password, c.password);
        EXPECT_EQ(f.rest, c.rest);
        EXPECT_EQ(JoinRunAs(f), c.written);
    }
}

// An account with a protected password loads with the run-as box checked, the user shown and the
// password box enabled. OK writes the stored text back byte for byte, so the protected password is
// not protected a second time.
TEST(ProgramEditorRunAs, AccountOpensCheckedAndIsWrittenBackUnchanged) {
    test::FakeProtector p;
    const std::string stored = "1|admin|" + *ProtectPassword(p, "secret") + "|a|b";
    EventRecord e = ProgramEvent();
    e[fldRunAs] = stored;
    ProgramEditorFixture f(e);
    f.model.Load(1);
    EXPECT_TRUE(f.model.view().runAsChecked);
    EXPECT_EQ(f.model.view().runAsUser, "admin");
    EXPECT_TRUE(f.model.PassEnabled());
    f.model.Ok();
    EXPECT_EQ(f.stored()[fldRunAs], stored);
}

// The user is the second of the "|"-joined parts: a "|" typed there is not
// stored, so password and rest stay in their places.
TEST(ProgramEditorRunAs, UserWithASeparatorIsNotStored) {
    EventRecord e = ProgramEvent();
    e[fldRunAs] = "1|admin|PW1:c2VjcmV0|r1|r2";
    ProgramEditorFixture f(e);
    f.model.Load(1);
    f.model.RunAsUserChanged("ad|min");
    EXPECT_EQ(f.model.runAs().user, "admin");
    // A later name without a separator replaces only the user part; the password and the two rest
    // parts keep their places in what OK writes.
    f.model.RunAsUserChanged("operator");
    f.model.Ok();
    EXPECT_EQ(f.stored()[fldRunAs], "1|operator|PW1:c2VjcmV0|r1|r2");
}

TEST(ProgramEditorRunAs, EnteredPasswordIsStoredProtected) {
    ProgramEditorFixture f;
    f.model.Load(1);
    // The run-as controls stay disabled while the box is unchecked, as ProgramEvent's flag 0
    // leaves it.
    EXPECT_FALSE(f.model.RunAsControlsEnabled());
    f.model.RunAsChecked(true);
    EXPECT_FALSE(f.model.PassEnabled());  // no user yet
    f.model.RunAsUserChanged("ops");
    EXPECT_TRUE(f.model.PassEnabled());
    EXPECT_EQ(f.model.runAs().user, "ops") << "the account the dialog asks about";
    // AccountPasswordTyped returns true once the entered password has been accepted and protected
    // through the fixture's protector.
    EXPECT_TRUE(f.model.AccountPasswordTyped("hunter2"));
    f.model.Ok();
    const std::string& runAs = f.stored()[fldRunAs];
    // The plain password must not appear in the stored field. Parsing with the same protector must
    // give it back, together with the user and the rest "||||" carried over from ProgramEvent.
    EXPECT_EQ(runAs.find("hunter2"), std::string::npos);
    const RunAs parsed = ParseRunAs(runAs, f.protector);
    EXPECT_TRUE(parsed.enabled);
    EXPECT_EQ(parsed.user, "ops");
    EXPECT_EQ(parsed.password, "hunter2");
    EXPECT_EQ(parsed.rest, "||||");
}

// The previous password "old" survives three entries. Cancel (nullopt) and OK on empty boxes both
// return true and change nothing. A protector that refuses returns false and also leaves "old" in
// place.
TEST(ProgramEditorRunAs, CancelledOrRefusedEntryKeepsThePreviousPassword) {
    EventRecord e = ProgramEvent();
    e[fldRunAs] = "1|ops|old|r";
    ProgramEditorFixture f(e);
    f.model.Load(1);
    EXPECT_TRUE(f.model.AccountPasswordTyped(std::nullopt)) << "Cancel";
    EXPECT_TRUE(f.model.AccountPasswordTyped(std::string())) << "OK on empty boxes";
    f.protector.refuse = true;
    EXPECT_FALSE(f.model.AccountPasswordTyped("new"));
    // Unchecking keeps the account; it is stored with flag 0.
    f.model.RunAsChecked(false);
    f.model.Ok();
    // With the box unchecked, only the flag changes to 0; the user, password and rest are written
    // as they were.
    EXPECT_EQ(f.stored()[fldRunAs], "0|ops|old|r");
}

// Locked, the stored password is used only for its own account and what it
// runs: another user, program, command line, folder or keystrokes needs the
// password entered again.
TEST(ProgramEditorRunAs, ALockedEditorKeepsTheStoredPasswordForItsOwnAccount) {
    // A case names the user typed after loading, an optional password entered, an optional command
    // line or working folder typed, and whether the stored password must then be typed again.
    struct Case {
        const char* what;
        bool locked;
        const char* user;
        const char* entered;  // "" = not entered
        bool mustRetype;
        const char* cmdLine = nullptr;  // typed into the command line
        const char* workDir = nullptr;
    };
    // With the editor locked, changing the user, command line or folder needs a new password
    // unless one is entered. Unlocked, nothing needs retyping.
    const std::vector<Case> cases = {
        {"same account", true, "ops", "", false},
        {"another account", true, "admin", "", true},
        {"another account, password entered", true, "admin", "n3w", false},
        {"another account, unlocked", false, "admin", "", false},
        {"another command line", true, "ops", "", true, "/c copy secret.txt out"},
        {"another command line, password entered", true, "ops", "n3w", false, "/c copy secret.txt out"},
        {"another command line, unlocked", false, "ops", "", false, "/c copy secret.txt out"},
        {"another folder", true, "ops", "", true, nullptr, "C:\\Elsewhere"},
    };
    // Each case loads the account "1|ops|old|r" and sets the lock only after Load. It then applies
    // its edits, so the check sees the account as stored plus the changes.
    for (const Case& c : cases) {
        EventRecord e = ProgramEvent();
        e[fldRunAs] = "1|ops|old|r";
        ProgramEditorFixture f(e);
        f.model.Load(1);
        f.core.password.gLocked = c.locked;
        f.model.RunAsUserChanged(c.user);
        if (c.cmdLine) f.model.CmdLineChanged(c.cmdLine);
        if (c.workDir) f.model.WorkDirChanged(c.workDir);
        if (*c.entered) {
            ASSERT_TRUE(f.model.AccountPasswordTyped(c.entered));
        }
        EXPECT_EQ(f.model.RunAsPasswordMustBeRetyped(), c.mustRetype) << c.what;
    }
    // An account stored without a password has nothing to give away, so even when locked a changed
    // user asks for no retyping.
    EventRecord e = ProgramEvent();
    e[fldRunAs] = "1|ops||r";
    ProgramEditorFixture f(e);
    f.model.Load(1);
    f.core.password.gLocked = true;
    f.model.RunAsUserChanged("admin");
    EXPECT_FALSE(f.model.RunAsPasswordMustBeRetyped()) << "no stored password to give away";
}

// The model that loaded row 0's checked account must not carry that account into a fresh model
// loading row 1. Row 1's empty run-as field loads unchecked with no user, and OK writes it as
// "0|||".
TEST(ProgramEditorRunAs, AnotherEventOpensWithoutTheEarlierAccount) {
    ProgramEditorFixture f;
    *f.core.EventTable.Edit(0) = ProgramEvent();
    f.core.EventTable.Edit(0)[fldRunAs] = "1|ops|x|";
    f.model.Load(0);
    EXPECT_TRUE(f.model.view().runAsChecked);
    f.stored()[fldRunAs] = "";
    ProgramEditorModel fresh(f.core);
    fresh.Load(1);
    EXPECT_FALSE(fresh.view().runAsChecked);
    EXPECT_EQ(fresh.view().runAsUser, "");
    fresh.Ok();
    EXPECT_EQ(f.stored()[fldRunAs], "0|||");
}

// The program picker opens in the event's program folder when that folder exists, and otherwise in
// the remembered SPPath.
TEST(ProgramEditorPickers, ProgramPickerStartsInTheProgramsFolderOrTheRememberedOne) {
    ProgramEditorFixture f;
    f.core.settings.SPPath = "C:\\Remembered\\";
    f.core.svc.fs = &f.fs;
    f.core.WorkEvent = ProgramEvent();
    f.model.Load(1);
    FilePickRequest r = f.model.ProgramPick();
    EXPECT_EQ(r.initialFolder, "C:\\Remembered\\");  // C:\Tools\ does not exist here
    EXPECT_EQ(r.fileName, "edit.exe");
    EXPECT_EQ(r.title, "Set program for Editor");
    EXPECT_EQ(r.flags, kOpenDialogFlags);
    EXPECT_EQ(r.defaultExtension, "*.exe");
    EXPECT_EQ(r.filter, FilterPairs({{"Program files", "*.exe;*.com;*.pif;*.bat;*.scr;*.msi"}, {"All files", "*.*"}}));

    // Once the program folder is one that exists, the picker starts there instead of the
    // remembered folder.
    f.core.WorkEvent[fldProgramDir] = f.folder.dir();
    EXPECT_EQ(f.model.ProgramPick().initialFolder, f.folder.dir());

    // The picked file title holds a NUL followed by junk; only the text before the NUL,
    // "calc.exe", is stored. The folder is taken from the full path, "D:\Apps\", which also
    // becomes the remembered SPPath.
    f.model.ProgramPicked(OpenFileResult{"D:\\Apps\\calc.exe", std::string("calc.exe\0junk", 13)});
    EXPECT_EQ(f.core.WorkEvent[fldProgramDir], "D:\\Apps\\");
    EXPECT_EQ(f.core.WorkEvent[fldProgram], "calc.exe");
    EXPECT_EQ(f.core.settings.SPPath, "D:\\Apps\\");
    EXPECT_EQ(f.model.view().program, "calc.exe");
    EXPECT_EQ(f.model.FullPath(), "D:\\Apps\\calc.exe");

    // ClearProgram empties both the folder and the program name, so FullPath becomes "" and OK
    // stores both fields empty.
    f.model.ClearProgram();
    EXPECT_EQ(f.model.FullPath(), "");
    f.model.Ok();
    EXPECT_EQ(f.stored()[fldProgramDir], "");
    EXPECT_EQ(f.stored()[fldProgram], "");
}

// The reload picker starts in the remembered RPPath and offers the stored reload file name.
TEST(ProgramEditorPickers, ReloadPickerKeepsTheCaseOfThePickedFile) {
    ProgramEditorFixture f;
    f.core.settings.RPPath = "C:\\R\\";
    f.model.Load(1);
    const FilePickRequest r = f.model.ReloadPick();
    EXPECT_EQ(r.title, "Select program to reload");
    EXPECT_EQ(r.fileName, "again.exe");
    EXPECT_EQ(r.initialFolder, "C:\\R\\");
    // The reload file keeps the case of the picked name, "ReLoad.EXE", and its folder becomes the
    // new RPPath.
    f.model.ReloadPicked(OpenFileResult{"E:\\Bin\\ReLoad.EXE", "ReLoad.EXE"});
    EXPECT_EQ(f.core.WorkEvent[fldReloadDir], "E:\\Bin\\");
    EXPECT_EQ(f.core.WorkEvent[fldReloadFile], "ReLoad.EXE");
    EXPECT_EQ(f.core.settings.RPPath, "E:\\Bin\\");
    f.model.ClearReload();
    EXPECT_EQ(f.core.WorkEvent[fldReloadDir], "");
    EXPECT_EQ(f.core.WorkEvent[fldReloadFile], "");
}

// The command-line picker starts at a file named in the command line: the token with a folder and
// an extension gives the folder and name, wherever it stands among the switches. A name without a
// folder, "notes.txt", gives an empty folder and name. An empty command line, or one with no
// extension, falls back to the remembered CLPath. A command line that is an existing folder starts
// in that folder with no name.
TEST(ProgramEditorPickers, CommandLinePickerStartsAtTheDocumentItNames) {
    test::TempFolder existing;
    const struct {
        std::string cmdLine;
        std::string folder, name;
    } cases[] = {
        {"/p C:\\Docs\\report.txt /q", "C:\\Docs\\", "report.txt"},
        {"C:\\Docs\\report.txt", "C:\\Docs\\", "report.txt"},
        {"-a -b C:\\x\\y.doc", "C:\\x\\", "y.doc"},
        {"notes.txt", "", ""},
        {"", "C:\\CL\\", ""},
        {"no extension here", "C:\\CL\\", ""},
        {existing.dir(), existing.dir(), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cmdLine);
        ProgramEditorFixture f;
        f.core.settings.CLPath = "C:\\CL\\";
        f.model.Load(1);
        f.model.CmdLineChanged(c.cmdLine);
        const FilePickRequest r = f.model.CommandLinePick();
        EXPECT_EQ(r.initialFolder, c.folder);
        EXPECT_EQ(r.fileName, c.name);
        EXPECT_EQ(r.title, "Select Command Line File");
    }
    ProgramEditorFixture f;
    f.model.Load(1);
    // The picked full path replaces the whole command line, and its folder becomes the remembered
    // CLPath.
    f.model.CommandLinePicked(OpenFileResult{"F:\\Data\\list.csv", "list.csv"});
    EXPECT_EQ(f.core.WorkEvent[fldCmdLine], "F:\\Data\\list.csv");
    EXPECT_EQ(f.core.settings.CLPath, "F:\\Data\\");
    EXPECT_EQ(f.model.view().cmdLine, "F:\\Data\\list.csv");
}

// A path picked from a window proposes the reload program only while both reload fields are empty.
// Its folder is kept and its file name is lowercased, so "APP.EXE" becomes "app.exe". A title that
// is not a path, an empty title, or a reload folder or file already set leaves both reload fields
// as they were.
TEST(ProgramEditorPickers, PickedWindowPathProposesTheReloadProgramOnlyWhenNoneIsSet) {
    const struct {
        const char *reloadDir, *reloadFile, *lastPicked;
        const char *dirAfter, *fileAfter;
    } cases[] = {
        {"", "", "C:\\Program Files\\App\\APP.EXE", "C:\\Program Files\\App\\", "app.exe"},
        {"C:\\Set\\", "", "C:\\App\\app.exe", "C:\\Set\\", ""},
        {"", "set.exe", "C:\\App\\app.exe", "", "set.exe"},
        {"", "", "Untitled - Notepad", "", ""},
        {"", "", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lastPicked);
        EventRecord e = ProgramEvent();
        e[fldReloadDir] = c.reloadDir;
        e[fldReloadFile] = c.reloadFile;
        ProgramEditorFixture f(e);
        f.model.Load(1);
        // WindowPick asks for the kill-title field and starts from the current title, "Old
        // Window".
        const WindowPickRequest pick = f.model.WindowPick();
        EXPECT_EQ(pick.field, WindowPickField::KillTitle);
        EXPECT_EQ(pick.title, "Old Window");
        // These two assignments stand in for what the window picker leaves behind: the new title
        // in the working copy and the last picked title.
        f.core.WorkEvent[fldKillTitle] = "Picked";
        f.core.editors.gLastPickedTitle = c.lastPicked;
        f.model.AfterWindowPick();
        EXPECT_EQ(f.model.view().killTitle, "Picked");
        EXPECT_EQ(f.core.WorkEvent[fldReloadDir], c.dirAfter);
        EXPECT_EQ(f.core.WorkEvent[fldReloadFile], c.fileAfter);
    }
}

// An empty browser result counts as cancel and keeps "C:\Work"; a chosen folder replaces the
// working folder and is shown.
TEST(ProgramEditorPickers, FolderBrowserResultReplacesTheWorkingFolderUnlessCancelled) {
    ProgramEditorFixture f;
    f.model.Load(1);
    f.model.WorkDirBrowsed("");
    EXPECT_EQ(f.core.WorkEvent[fldWorkDir], "C:\\Work");
    f.model.WorkDirBrowsed("D:\\Run");
    EXPECT_EQ(f.core.WorkEvent[fldWorkDir], "D:\\Run");
    EXPECT_EQ(f.model.view().workDir, "D:\\Run");
}

}  // namespace
}  // namespace tavrix
