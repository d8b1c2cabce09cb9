/*
 * Tests how keystroke lists are split, classified, expanded and typed. SplitKeystrokeList cuts a
 * list into items, each with a separator and a pause. ClassifyKeystrokeItem recognises special
 * items according to the list kind. ExpandKeystrokeItem turns date, time and character-code items
 * into literal text and carries out file commands. TypeKeystrokeList walks a whole list through a
 * KeystrokeTyper; FakeTyper records every pause, check, look and send in order, so each expected
 * call string fixes the exact sequence the walk must follow.
 */
#include "engine/keystroke_list.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/event_fields.h"
#include "core/test_support.h"

namespace tavrix {
namespace {

using test::CoreFixture;

// ---- Splitting and the special items ----------------------------------------

std::string Items(std::string_view list, KeystrokeListKind kind) {
    // Each item is rendered as [text], then its separator, then its pause formatted with %g, so a
    // comma item reads "[a],0.1 ".
    std::string out;
    for (const KeystrokeItem& item : SplitKeystrokeList(list, kind)) {
        char pause[16];
        std::snprintf(pause, sizeof pause, "%g", item.pauseSeconds);
        out += "[" + item.text + "]" + item.separator + pause + " ";
    }
    return out;
}

// In a typing list a comma pauses 0.1 s and a semicolon 10 s; in a close-keys list the comma pause
// becomes 1 s. Text after the last separator is dropped, a list without any separator gives no
// items, and two commas side by side give an empty item.
TEST(KeystrokeListSplit, ItemsEndAtTheirSeparatorAndTakeItsPause) {
    using K = KeystrokeListKind;
    struct Case {
        const char* list;
        K kind;
        const char* items;
    } cases[] = {
        {"%FS,{WAIT 2},name,~,", K::Typing, "[%FS],0.1 [{WAIT 2}],0.1 [name],0.1 [~],0.1 "},
        {"a;b;", K::Typing, "[a];10 [b];10 "},
        {"a,b;c,", K::Typing, "[a],0.1 [b];10 [c],0.1 "},
        {"a,b", K::Typing, "[a],0.1 "},  // text after the last separator is not an item
        {"a,,b,", K::Typing, "[a],0.1 [],0.1 [b],0.1 "},
        {";", K::Typing, "[];10 "},
        {"abc", K::Typing, ""},
        {"", K::Typing, ""},
        {"x,y;z", K::CloseKeys, "[x],1 [y];10 "},
    };
    for (const auto& c : cases) EXPECT_EQ(Items(c.list, c.kind), c.items) << c.list;
    // True when a comma or semicolon appears anywhere, including at the start as in ",b".
    EXPECT_TRUE(HasKeystrokeSeparator("a;"));
    EXPECT_TRUE(HasKeystrokeSeparator(",b"));
    EXPECT_FALSE(HasKeystrokeSeparator("{CDATE}~"));
}

// Typing lists match special items regardless of case; close-keys lists know only an upper-case
// {WAIT n}. WAITWINDOW needs a space before a two-digit count followed by S or M, and M counts
// minutes, so "02m" gives 120 s. A {WAIT x} whose number does not parse still counts as a wait, of
// 0 s.
TEST(KeystrokeListItems, SpecialItemsAreRecognisedByListKind) {
    using F = KeystrokeItemForm;
    using K = KeystrokeListKind;
    struct Case {
        const char* item;
        K kind;
        F form;
        double wait;
        const char* title;
        int limit;
    } cases[] = {
        {"{NOVERIFYW}", K::Typing, F::NoVerifyWindow, 0, "", 0},
        {"{noverifyw}", K::Typing, F::NoVerifyWindow, 0, "", 0},
        {"{NoVerifyP}", K::Typing, F::NoVerifyProgram, 0, "", 0},
        {"{WAIT 2}", K::Typing, F::Wait, 2, "", 0},
        {"{wait 1.5}", K::Typing, F::Wait, 1.5, "", 0},
        {"{WAIT x}", K::Typing, F::Wait, 0, "", 0},
        {"{WAIT2}", K::Typing, F::Typed, 0, "", 0},
        {"{WAITWINDOW Note Pad 05S}", K::Typing, F::WaitWindow, 0, "Note Pad", 5},
        {"{waitwindow Save As 02m}", K::Typing, F::WaitWindow, 0, "Save As", 120},
        {"{WAITWINDOW x 5S}", K::Typing, F::Typed, 0, "", 0},
        {"{WAITWINDOW x 05X}", K::Typing, F::Typed, 0, "", 0},
        {"{WAITWINDOW x05S}", K::Typing, F::Typed, 0, "", 0},
        {"", K::Typing, F::Nothing, 0, "", 0},
        {"%FS", K::Typing, F::Typed, 0, "", 0},
        {"{WAIT 3}", K::CloseKeys, F::Wait, 3, "", 0},
        {"{wait 3}", K::CloseKeys, F::Typed, 0, "", 0},
        {"{NOVERIFYW}", K::CloseKeys, F::Typed, 0, "", 0},
        {"{WAITWINDOW x 05S}", K::CloseKeys, F::Typed, 0, "", 0},
    };
    for (const auto& c : cases) {
        const KeystrokeItemAction a = ClassifyKeystrokeItem(c.item, c.kind);
        EXPECT_EQ(a.form, c.form) << c.item;
        EXPECT_DOUBLE_EQ(a.waitSeconds, c.wait) << c.item;
        EXPECT_EQ(a.windowTitle, c.title) << c.item;
        EXPECT_EQ(a.windowLimitSeconds, c.limit) << c.item;
    }
}

// WaitLogText writes "second" for 0.5 and 1 and "seconds" for 1.5 and 2. In the ignore-errors
// value, 1 switches window checks off, 2 switches program checks off and 3 switches off both; 0, 4
// and an empty value leave both on and log nothing.
TEST(KeystrokeListItems, WaitTextsAndCheckSwitches) {
    EXPECT_EQ(WaitLogText(1), "Wait 1 second");
    EXPECT_EQ(WaitLogText(0.5), "Wait 0.5 second");
    EXPECT_EQ(WaitLogText(1.5), "Wait 1.5 seconds");
    EXPECT_EQ(WaitLogText(2), "Wait 2 seconds");

    struct Case {
        const char* value;
        bool window, program;
        const char* text;
    } cases[] = {
        {"0", false, false, ""},
        {"", false, false, ""},
        {"1", true, false, "Window error checking is OFF!"},
        {"2", false, true, "Program error checking is OFF!"},
        {"3", true, true, "Window and program error checking is OFF!"},
        {"4", false, false, ""},
    };
    for (const auto& c : cases) {
        const KeystrokeChecks checks = ChecksFromIgnoreErrors(c.value);
        EXPECT_EQ(checks.windowCheckOff, c.window) << c.value;
        EXPECT_EQ(checks.programCheckOff, c.program) << c.value;
        EXPECT_EQ(ChecksOffLogText(checks), c.text) << c.value;
    }
}

// ---- ExpandKeystrokeItem ----------------------------------------------------

class FakeRecycleBin : public RecycleBin {
public:
    // Records each path passed to Recycle and reports success without touching the file, so the
    // trashed file still exists afterwards.
    std::vector<std::string> recycled;
    ErrorInfo Recycle(const std::string& path) override {
        recycled.push_back(path);
        return {};
    }
};

class KeystrokeExpandTest : public ::testing::Test {
protected:
    // One empty event record becomes the running event at index 0, with log flags set so that file
    // commands write lines to the log file that Log() reads.
    KeystrokeExpandTest() {
        f.core.EventTable.Replace(EventList(1, EventRecord{}));
        f.core.EventTable.Edit(0)[fldLogFlags] = "20000000";
        f.core.scheduler.gRunIndex = 0;
    }
    // mode defaults to kExpandAndRun; passing 0 expands without carrying out file commands.
    KeystrokeExpansion Expand(std::string_view item, int mode = kExpandAndRun) {
        return ExpandKeystrokeItem(f.core, bin, item, mode);
    }
    std::string Log() const { return f.folder.Read("marlek.log"); }

    CoreFixture f;
    FakeRecycleBin bin;
};

TEST_F(KeystrokeExpandTest, DateTimeVariablesAndCharacterCodesBecomeLiteralText) {
    // The clock is fixed so each variable has one answer. A CDATE offset takes a sign, a count and
    // a unit of d, w, m, q or y: +17d from 12/15 crosses into 1/1/2027, and -1q goes back three
    // months to 9/15. A brace holding one to three digits gives that character code, so {037} is
    // "%" and {164} is byte 0xA4.
    f.clock.Set(2026, 12, 15, 7, 13, 5);  // a Tuesday
    struct Case {
        const char* item;
        const char* text;
    } cases[] = {
        {"{CDATE}", "12/15/2026"},     {"{cdate}", "12/15/2026"},      {"{CDATE -1d}", "12/14/2026"},
        {"{CDATE +1d}", "12/16/2026"}, {"{CDATE +17d}", "1/1/2027"},   {"{CDATE +1w}", "12/22/2026"},
        {"{CDATE -2w}", "12/1/2026"},  {"{CDATE +2m}", "2/15/2027"},   {"{CDATE -1q}", "9/15/2026"},
        {"{CDATE +1y}", "12/15/2027"}, {"{CDATE -10y}", "12/15/2016"}, {"{CDATE +0d}", "12/15/2026"},
        {"{CYEAR}", "2026"},           {"{CMONTH}", "12"},             {"{CDAYM}", "15"},
        {"{CDAYW}", "Tue"},            {"{CTIME}", "7:13:05 AM"},      {"{CHOUR}", "07"},
        {"{CMIN}", "13"},              {"{CSEC}", "05"},               {"{037}", "%"},
        {"{043}", "+"},                {"{126}", "~"},                 {"{065}", "A"},
        {"{65}", "A"},                 {"{9}", "\t"},                  {"{164}", "\xA4"},
    };
    for (const auto& c : cases) {
        const KeystrokeExpansion e = Expand(c.item);
        EXPECT_EQ(e.text, c.text) << c.item;
        EXPECT_TRUE(e.literal) << c.item;
        EXPECT_FALSE(e.error.failed()) << c.item;
    }
}

// A shift that lands past the end of a month clamps to its last day. 1/31 +1m gives 2/29 in a leap
// year and 2/28 otherwise, and 2/29 +1y gives 2/28. 5/31 +1q stays at 8/31 because August has 31
// days.
TEST_F(KeystrokeExpandTest, MovedDatesKeepToTheCalendar) {
    struct Case {
        int y, m, d;
        const char* item;
        const char* text;
    } cases[] = {
        {2024, 1, 31, "{CDATE +1m}", "2/29/2024"},  {2023, 1, 31, "{CDATE +1m}", "2/28/2023"},
        {2024, 2, 29, "{CDATE +1y}", "2/28/2025"},  {2026, 1, 1, "{CDATE -1d}", "12/31/2025"},
        {2026, 3, 31, "{CDATE -1q}", "12/31/2025"}, {2026, 5, 31, "{CDATE +1q}", "8/31/2026"},
        {2024, 3, 1, "{CDATE -1d}", "2/29/2024"},
    };
    for (const auto& c : cases) {
        f.clock.Set(c.y, c.m, c.d, 12);
        EXPECT_EQ(Expand(c.item).text, c.text) << c.item << " from " << c.y << "-" << c.m << "-" << c.d;
    }
}

// Any item that is not exactly a known form comes back as notation with literal false. Examples
// are a CDATE offset with no sign, a bad unit, a fraction or trailing text; codes 0 and 256 or a
// four-digit code; and KILL or REN without the expected space or AS clause.
TEST_F(KeystrokeExpandTest, OtherItemsComeBackUnchangedAsNotation) {
    const char* cases[] = {
        "%FS",          "name",        "{ENTER}",   "{CDATE 1d}",  "{CDATE +1x}",   "{CDATE +d}x",
        "{CDATE +1.5d}", "{0}",        "{256}",     "{1234}",      "{CDATE +99999y}", "{CTIME }",
        "{KILLx}",      "{REN a}",     "{12a}",     "",
    };
    for (const char* item : cases) {
        const KeystrokeExpansion e = Expand(item);
        EXPECT_EQ(e.text, item);
        EXPECT_FALSE(e.literal) << item;
        EXPECT_FALSE(e.error.failed()) << item;
    }
    EXPECT_EQ(Log(), "") << "nothing here is a file command";
}

// KILL deletes the file and logs it, and TRASH passes the path to the recycle bin. A missing file
// or a wildcard pattern is only logged as not existing and is not an error. Every one of them
// expands to empty text, so nothing is typed.
TEST_F(KeystrokeExpandTest, KillAndTrashActOnExistingFilesOnly) {
    f.folder.Write("old.txt", "x");
    f.folder.Write("bin.txt", "x");
    const std::string old = f.folder.Path("old.txt"), trash = f.folder.Path("bin.txt");
    const std::string missing = f.folder.Path("none.txt"), pattern = f.folder.Path("*.txt");

    for (const std::string& item : {"{KILL " + old + "}", "{trash " + trash + "}", "{KILL " + missing + "}",
                                    "{TRASH " + missing + "}", "{KILL " + pattern + "}"}) {
        const KeystrokeExpansion e = Expand(item);
        EXPECT_EQ(e.text, "") << item;
        EXPECT_FALSE(e.error.failed()) << item;
    }
    EXPECT_FALSE(f.folder.Exists("old.txt"));
    EXPECT_EQ(bin.recycled, std::vector<std::string>{trash});
    EXPECT_TRUE(f.folder.Exists("bin.txt")) << "only the recycle bin removes it";
    EXPECT_EQ(Log(), "Kill file: " + old + "\r\nSend " + trash + " to recycle bin\r\n" +  //
                         "Can't kill " + missing + " (does not exist)\r\n" +               //
                         "Can't trash " + missing + " (does not exist)\r\n" +              //
                         "Can't kill " + pattern + " (does not exist)\r\n");
}

TEST_F(KeystrokeExpandTest, RenameAndCopyPlaceABareNameBesideTheFile) {
    f.folder.Write("a.txt", "alpha");
    f.folder.Write("c.txt", "gamma");
    const std::string a = f.folder.Path("a.txt"), c = f.folder.Path("c.txt");

    EXPECT_FALSE(Expand("{REN " + a + " as b.txt}").error.failed());
    EXPECT_FALSE(f.folder.Exists("a.txt"));
    EXPECT_EQ(f.folder.Read("b.txt"), "alpha");

    EXPECT_FALSE(Expand("{COPY " + c + " AS d.txt}").error.failed());
    EXPECT_EQ(f.folder.Read("c.txt"), "gamma");
    EXPECT_EQ(f.folder.Read("d.txt"), "gamma");

    EXPECT_EQ(Log(), "Rename file " + a + " to b.txt\r\nCopy file " + c + " to d.txt\r\n");
}

// COPY replaces an existing target, and a target that is a folder receives the file under its own
// name.
TEST_F(KeystrokeExpandTest, CopyOverwritesAndFillsAFolder) {
    f.folder.Write("src.txt", "new");
    f.folder.Write("dst.txt", "old");
    const std::string src = f.folder.Path("src.txt");
    EXPECT_FALSE(Expand("{COPY " + src + " AS " + f.folder.Path("dst.txt") + "}").error.failed());
    EXPECT_EQ(f.folder.Read("dst.txt"), "new");

    const std::string& dir = f.folder.dir();
    // dir() ends with a separator, which is cut off before joining so that "sub" is made inside
    // the test folder.
    std::filesystem::create_directory(std::filesystem::path(dir.substr(0, dir.size() - 1)) / "sub");
    EXPECT_FALSE(Expand("{COPY " + src + " AS " + f.folder.Path("sub") + "}").error.failed());
    EXPECT_EQ(f.folder.Read("sub/src.txt"), "new");
}

// Backdating the source by forty days shows that the copy keeps the source's modification time.
// The fs hook sees each file-system call, and the only one made besides the log's appends is
// CopyFileTo.
TEST_F(KeystrokeExpandTest, CopyKeepsTheModificationTimeAndStreams) {
    namespace fs = std::filesystem;
    f.folder.Write("src.txt", "old lines");
    const std::string& dir = f.folder.dir();
    const fs::path source = fs::path(dir.substr(0, dir.size() - 1)) / "src.txt";
    const auto fortyDaysAgo = fs::last_write_time(source) - std::chrono::hours(24 * 40);
    fs::last_write_time(source, fortyDaysAgo);
    std::vector<std::string> calls;
    f.fs.fail = [&](const std::string& op, const std::string&) {
        if (op != "Append") calls.push_back(op);  // the log's own writes
        return ErrorInfo{};
    };
    EXPECT_FALSE(Expand("{COPY " + f.folder.Path("src.txt") + " AS dst.txt}").error.failed());
    EXPECT_EQ(calls, std::vector<std::string>{"CopyFileTo"}) << "streamed by the system, never read whole";
    EXPECT_EQ(f.folder.Read("dst.txt"), "old lines");
    EXPECT_EQ(fs::last_write_time(source.parent_path() / "dst.txt"), fortyDaysAgo);
}

// REN onto an existing file fails with kErrFileExists and leaves both files unchanged. A '?' in
// the target name fails with error 52 and expands to empty text. When the file system refuses
// Remove, KILL returns that error and the file stays.
TEST_F(KeystrokeExpandTest, FailedFileCommandsReportTheirErrorAndChangeNothing) {
    f.folder.Write("a.txt", "alpha");
    f.folder.Write("b.txt", "beta");
    const std::string a = f.folder.Path("a.txt");

    const KeystrokeExpansion onto = Expand("{REN " + a + " AS b.txt}");
    EXPECT_EQ(onto.error.number, kErrFileExists);
    EXPECT_EQ(f.folder.Read("a.txt"), "alpha");
    EXPECT_EQ(f.folder.Read("b.txt"), "beta");

    const KeystrokeExpansion bad = Expand("{COPY " + a + " AS c?.txt}");
    EXPECT_EQ(bad.error.number, 52);
    EXPECT_EQ(bad.text, "");

    f.fs.fail = [](const std::string& op, const std::string&) {
        return op == "Remove" ? MakeError(kErrPermissionDenied) : ErrorInfo{};
    };
    EXPECT_EQ(Expand("{KILL " + a + "}").error.number, kErrPermissionDenied);
    EXPECT_TRUE(f.folder.Exists("a.txt"));
}

// With mode 0 a file command still expands to empty text and date variables still expand, but the
// file is left untouched and nothing is logged.
TEST_F(KeystrokeExpandTest, OnlyModeOneCarriesOutFileCommands) {
    f.folder.Write("keep.txt", "x");
    const KeystrokeExpansion e = Expand("{KILL " + f.folder.Path("keep.txt") + "}", 0);
    EXPECT_EQ(e.text, "");
    EXPECT_TRUE(f.folder.Exists("keep.txt"));
    EXPECT_EQ(Log(), "");
    EXPECT_EQ(Expand("{CYEAR}", 0).text, "2026");
}

// Literal text is typed character by character with no notation read, so "%" is a plain character
// rather than Alt. Each character gives two events, so the eight-character time yields 16. An
// unknown item fails with kErrInvalidCall and leaves events empty.
TEST_F(KeystrokeExpandTest, ExpandedCharacterCodeTypesThePercentSignNotAlt) {
    KeyEvents events;
    ASSERT_FALSE(KeyEventsOf(Expand("{037}"), events).failed());
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, KeyEvent::Kind::Character);
    EXPECT_EQ(events[0].character, '%');
    EXPECT_EQ(events[0].modifiers, kModNone);

    // A time in a form that holds notation characters is typed as it stands too.
    KeystrokeExpansion time{"(7+1)^2%", true, {}};
    ASSERT_FALSE(KeyEventsOf(time, events).failed());
    EXPECT_EQ(events.size(), 16u);

    EXPECT_EQ(KeyEventsOf(Expand("{NOSUCH}"), events).number, kErrInvalidCall);
    EXPECT_TRUE(events.empty());
}

TEST_F(KeystrokeExpandTest, TwelveInBracesIsTheClearKeyNotCtrlL) {
    // The key reference gives "{12}" for keypad 5 with Num Lock off.
    KeyEvents events;
    // With two digits, 12 maps to the named Clear key, giving two named events with no modifiers.
    ASSERT_FALSE(KeyEventsOf(Expand("{12}"), events).failed());
    ASSERT_EQ(events.size(), 2u);
    for (const KeyEvent& e : events) {
        EXPECT_EQ(e.kind, KeyEvent::Kind::Named);
        EXPECT_EQ(e.key, KeyName::Clear);
        EXPECT_EQ(e.modifiers, kModNone);
    }
    // Written with three digits it is the character code, as every other one.
    ASSERT_FALSE(KeyEventsOf(Expand("{012}"), events).failed());
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, KeyEvent::Kind::Character);
    EXPECT_EQ(events[0].character, '\x0C');
}

// ---- Walking a list ---------------------------------------------------------

// Records every call in order; Send refuses malformed notation as the real
// sender does.
class FakeTyper : public KeystrokeTyper {
public:
    std::vector<std::string> calls;
    std::vector<KeystrokeChecks> checksSeen;
    // Called before each item with the 1-based number of checks so far, which lets a test end the
    // run at a chosen item.
    std::function<ItemCheck(int)> check = [](int) { return ItemCheck::Go; };
    int windowFoundAtLook = -1;  // -1: never
    // Counts WindowLikeExists calls; the window is reported as found only on the look numbered
    // windowFoundAtLook.
    int looks = 0;
    std::function<void(double)> onPause;

    // Records the pause, then runs onPause so a test can change state in the middle of the walk.
    void Pause(double s) override {
        char buf[32];
        std::snprintf(buf, sizeof buf, "pause %g", s);
        calls.push_back(buf);
        if (onPause) onPause(s);
    }
    void WaitOneSecond() override { calls.push_back("wait1"); }
    bool WindowLikeExists(const std::string& title) override {
        calls.push_back("look " + title);
        return ++looks == windowFoundAtLook;
    }
    ItemCheck CheckBeforeItem(const KeystrokeChecks& checks) override {
        checksSeen.push_back(checks);
        calls.push_back("check");
        return check(int(checksSeen.size()));
    }
    std::string ForegroundTitle() override { return "Target"; }
    // Counts calls in readies and refuses only the one numbered refuseAt, recording "refused" for
    // it.
    bool ReadyToType(const KeystrokeChecks&) override {
        if (++readies != refuseAt) return true;
        calls.push_back("refused");
        return false;
    }
    int refuseAt = -1;  // -1: never
    int readies = 0;
    // Records "type" for literal text and "send" for notation, then converts the keys with
    // KeyEventsOf, so malformed notation returns an error that the walk reports.
    ErrorInfo Send(const KeystrokeExpansion& keys) override {
        calls.push_back((keys.literal ? "type " : "send ") + keys.text);
        KeyEvents events;
        return KeyEventsOf(keys, events);
    }
    void ReportError(const ErrorInfo& e) override { calls.push_back("error " + std::to_string(e.number)); }
};

// Builds on the expansion fixture, so the same log and clock apply. run carries the list kind and
// the check switches through the walk and keeps their final state for the test to read.
class KeystrokeWalkTest : public KeystrokeExpandTest {
protected:
    KeystrokeListResult Type(std::string_view list, KeystrokeListKind kind = KeystrokeListKind::Typing) {
        run.kind = kind;
        return TypeKeystrokeList(f.core, bin, list, run, typer);
    }
    std::string Calls() const {
        std::string out;
        for (const auto& c : typer.calls) out += c + "|";
        return out;
    }
    KeystrokeListRun run;
    FakeTyper typer;
};

// In a typing list each item runs as pause, check, then its action, and {WAIT 2} pauses in place
// of a send. The log masks typed characters with asterisks, leaves notation such as % and ~
// visible, and quotes the foreground title.
TEST_F(KeystrokeWalkTest, ReferenceExampleIsPacedCheckedAndLogged) {
    EXPECT_EQ(Type("%FS,{WAIT 2},name,~,"), KeystrokeListResult::Done);
    EXPECT_EQ(Calls(),
              "pause 0.1|check|send %FS|"
              "pause 0.1|check|pause 2|"
              "pause 0.1|check|send name|"
              "pause 0.1|check|send ~|");
    EXPECT_EQ(Log(),
              "Send: %** to \"Target\"\r\n"
              "Wait 2 seconds\r\n"
              "Send: **** to \"Target\"\r\n"
              "Send: ~ to \"Target\"\r\n");
}

// A list with no separator is sent as one piece, with no pause, no check and no expansion, and on
// this path the title is logged without quotes.
TEST_F(KeystrokeWalkTest, ListWithoutSeparatorIsTypedWholeAndUnexpanded) {
    // Not expanded, so the variable is notation, and no key of that name exists.
    EXPECT_EQ(Type("{CDATE}~"), KeystrokeListResult::Done);
    EXPECT_EQ(Calls(), "send {CDATE}~|error 5|");
    EXPECT_EQ(Log(), "Send: {CDATE}~ to Target\r\n");
}

// The log never shows what was typed: a keystroke list often types a login.
TEST_F(KeystrokeWalkTest, TypedCharactersAreMaskedInTheLogAndSentAsWritten) {
    EXPECT_EQ(Type("Hunter2pw{ENTER}"), KeystrokeListResult::Done);
    EXPECT_EQ(Calls(), "send Hunter2pw{ENTER}|");
    EXPECT_EQ(Log(), "Send: *********{ENTER} to Target\r\n");
    EXPECT_EQ(Log().find("Hunter2pw"), std::string::npos);
}

// Literal expansions are typed, while an unknown item is sent, fails, is reported, and the walk
// carries on. The empty item between the two commas still pauses and checks but sends and logs
// nothing, and "tail" after the last comma is dropped.
TEST_F(KeystrokeWalkTest, ExpandedItemsAreTypedLiterallyAndBadItemsDoNotStopTheList) {
    f.clock.Set(2026, 12, 15, 7, 13, 5);
    EXPECT_EQ(Type("{037},{NOSUCH},{CDATE},,tail"), KeystrokeListResult::Done);
    EXPECT_EQ(Calls(),
              "pause 0.1|check|type %|"
              "pause 0.1|check|send {NOSUCH}|error 5|"
              "pause 0.1|check|type 12/15/2026|"
              "pause 0.1|check|");
    EXPECT_EQ(Log(), "Send: * to \"Target\"\r\nSend: {NOSUCH} to \"Target\"\r\nSend: ********** to \"Target\"\r\n");
}

// EndRun from the check stops before the item is sent and returns ProgramEnded; StopKeys returns
// WindowLost. The semicolon list shows that the 10 s pause comes before the first check.
TEST_F(KeystrokeWalkTest, ChecksEndTheRunOrTheKeys) {
    typer.check = [](int n) { return n == 2 ? ItemCheck::EndRun : ItemCheck::Go; };
    EXPECT_EQ(Type("a,b,c,"), KeystrokeListResult::ProgramEnded);
    EXPECT_EQ(Calls(), "pause 0.1|check|send a|pause 0.1|check|");

    typer.calls.clear();
    typer.checksSeen.clear();
    typer.check = [](int n) { return n == 1 ? ItemCheck::StopKeys : ItemCheck::Go; };
    EXPECT_EQ(Type("a;b;"), KeystrokeListResult::WindowLost);
    EXPECT_EQ(Calls(), "pause 10|check|");
}

// When ReadyToType refuses, the walk returns WindowLost without sending or logging that item.
// Items already done keep their log lines, so the log is compared only from its length before the
// run.
TEST_F(KeystrokeWalkTest, RefusedKeysStopTheListUnloggedAndUntyped) {
    struct Case {
        const char* what;
        const char* list;
        int refuseAt;
        const char* calls;
        const char* log;
    };
    const Case cases[] = {
        {"a whole list", "bc", 1, "refused|", ""},
        {"the first item", "a,b,", 1, "pause 0.1|check|refused|", ""},
        {"a later item", "a,{WAIT 1},b,c,", 2,
         "pause 0.1|check|send a|pause 0.1|check|pause 1|pause 0.1|check|refused|",
         "Send: * to \"Target\"\r\nWait 1 second\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        typer.calls.clear();
        typer.readies = 0;
        typer.refuseAt = c.refuseAt;
        const std::size_t logBefore = Log().size();
        EXPECT_EQ(Type(c.list), KeystrokeListResult::WindowLost);
        EXPECT_EQ(Calls(), c.calls);
        EXPECT_EQ(Log().substr(logBefore), c.log);
    }
}

// Each NOVERIFY item switches off its check for later items and logs a banner once; the repeated
// {noverifyw} adds nothing. checksSeen[1] is the check made for "a", just after the window switch.
TEST_F(KeystrokeWalkTest, NoVerifyItemsSwitchChecksOffOnce) {
    EXPECT_EQ(Type("{NOVERIFYW},a,{noverifyw},{NOVERIFYP},b,"), KeystrokeListResult::Done);
    ASSERT_EQ(typer.checksSeen.size(), 5u);
    EXPECT_FALSE(typer.checksSeen[0].windowCheckOff);
    EXPECT_TRUE(typer.checksSeen[1].windowCheckOff);
    EXPECT_FALSE(typer.checksSeen[3].programCheckOff);
    EXPECT_TRUE(typer.checksSeen[4].programCheckOff);
    EXPECT_TRUE(run.checks.windowCheckOff && run.checks.programCheckOff);
    EXPECT_EQ(Log(),
              "!!WINDOW CHECKING OFF!!\r\nSend: * to \"Target\"\r\n!!PROGRAM CHECKING OFF!!\r\nSend: * to \"Target\"\r\n");
}

// With window checks already off from the setting, {NOVERIFYW} logs nothing. With programItems
// false, {NOVERIFYP} is ignored and program checking stays on.
TEST_F(KeystrokeWalkTest, ChecksAlreadyOffAndTasksWithoutProgramLogNothing) {
    run.checks = ChecksFromIgnoreErrors("1");
    run.programItems = false;
    EXPECT_EQ(Type("{NOVERIFYW},{NOVERIFYP},"), KeystrokeListResult::Done);
    EXPECT_EQ(Log(), "");
    EXPECT_FALSE(run.checks.programCheckOff);
    EXPECT_EQ(Calls(), "pause 0.1|check|pause 0.1|check|");
}

// A 5 s limit gives six looks with one wait1 between each pair, covering zero to five seconds. The
// run then ends with WindowNotFound, and x is never sent.
TEST_F(KeystrokeWalkTest, WaitWindowLooksOncePerSecondThenEndsTheRun) {
    EXPECT_EQ(Type("{WAITWINDOW Save As 05S},x,"), KeystrokeListResult::WindowNotFound);
    EXPECT_EQ(typer.looks, 6);
    EXPECT_EQ(Calls(),
              "pause 0.1|check|"
              "look Save As|wait1|look Save As|wait1|look Save As|wait1|"
              "look Save As|wait1|look Save As|wait1|look Save As|");
    EXPECT_EQ(Log(), "Wait for window \"Save As\"\r\nWindow \"Save As\" not found - exiting\r\n");
}

// The window is found on the third look, so waiting stops, the find is logged and the walk moves
// on to x.
TEST_F(KeystrokeWalkTest, WaitWindowThatAppearsLetsTheListGoOn) {
    typer.windowFoundAtLook = 3;
    EXPECT_EQ(Type("{waitwindow Save As 05s},x,"), KeystrokeListResult::Done);
    EXPECT_EQ(Calls(),
              "pause 0.1|check|look Save As|wait1|look Save As|wait1|look Save As|"
              "pause 0.1|check|send x|");
    EXPECT_EQ(Log(), "Wait for window \"Save As\"\r\nFound Window \"Save As\"\r\nSend: * to \"Target\"\r\n");
}

// gExiting is set during the first pause, and the walk sees it before the check and returns
// Exiting.
TEST_F(KeystrokeWalkTest, ExitingStopsTheListAfterThePause) {
    typer.onPause = [this](double) { f.core.gExiting = true; };
    EXPECT_EQ(Type("a,b,"), KeystrokeListResult::Exiting);
    EXPECT_EQ(Calls(), "pause 0.1|");
}

// In a close-keys list the separator's pause comes before each send and no check runs. {WAIT 3}
// takes its own pause in place of the separator's. Only the upper-case wait is recognised and
// logged, so {wait 1} and {NOVERIFYW} are sent as notation and fail. A list without a separator is
// sent whole.
TEST_F(KeystrokeWalkTest, CloseKeysListKnowsOnlyUpperCaseWaitAndLogsOnlyIt) {
    EXPECT_EQ(Type("{WAIT 3},x;{wait 1},{NOVERIFYW},", KeystrokeListKind::CloseKeys), KeystrokeListResult::Done);
    EXPECT_EQ(Calls(),
              "pause 3|"
              "pause 10|send x|"
              "pause 1|send {wait 1}|error 5|"
              "pause 1|send {NOVERIFYW}|error 5|");
    EXPECT_EQ(Log(), "Wait 3 seconds\r\n");

    typer.calls.clear();
    EXPECT_EQ(Type("%{F4}", KeystrokeListKind::CloseKeys), KeystrokeListResult::Done);
    EXPECT_EQ(Calls(), "send %{F4}|");
}

// The failing REN reports its error in place of a send, and the list still goes on to "ok".
TEST_F(KeystrokeWalkTest, FailedFileCommandIsReportedAndNotSent) {
    f.folder.Write("a.txt", "1");
    f.folder.Write("b.txt", "2");
    EXPECT_EQ(Type("{REN " + f.folder.Path("a.txt") + " AS b.txt},ok,"), KeystrokeListResult::Done);
    EXPECT_EQ(Calls(), "pause 0.1|check|error 58|pause 0.1|check|send ok|");
}

}  // namespace
}  // namespace tavrix
