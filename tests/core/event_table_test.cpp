/*
 * Exercises the event table's helpers. NormalizeEventFields brings every stored field of every
 * event to its current form, with results that differ between the main program and the runner. The
 * codecs read and write day, date, watch and step-list codes. The RunAs and internet parameter
 * codecs protect passwords through a protector and keep an unchanged password's stored form. The
 * "|" part separator is escaped inside parts, and the smaller composite fields round-trip. Parsers
 * and formatters are checked as pairs, each formatted value reading back to what was parsed.
 */
#include "core/event_table.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "core/password_codec.h"
#include "core/test_support.h"

namespace tavrix {
namespace {

using test::CoreFixture;
using test::FakeProtector;

// ---- The normaliser --------------------------------------------------------

struct NormCase {
    // Field under test; the case stores its input there in an otherwise blank record.
    Field field;
    const char* input;
    // Expected value after normalising in the main program's mode.
    const char* marlek;
    // Expected value in the runner's mode, which keeps AgeCount, LogFlags and RunAs as given where
    // the main program fills in defaults, and writes a disabled Enable as "Off".
    const char* wexlo;
};

// The fixture's clock stands on 12-15-2026.
const NormCase kNormCases[] = {
    // Day parsed: the three upgrade stages.
    {fldDaySpec, "", "0000000*-0001001", "0000000*-0001001"},
    {fldDaySpec, "3", "0001000*-0001001", "0001000*-0001001"},
    {fldDaySpec, "0", "1000000*-0001001", "1000000*-0001001"},
    {fldDaySpec, "7", "1111111*-0001001", "1111111*-0001001"},
    {fldDaySpec, "8", "0111110*-0001001", "0111110*-0001001"},
    {fldDaySpec, "9", "0000000*-0001001", "0000000*-0001001"},
    {fldDaySpec, "x", "1000000*-0001001", "1000000*-0001001"},      // a non-digit counts 0
    {fldDaySpec, "3abcdef", "0001000*-0001001", "0001000*-0001001"},  // 7 characters: only the digit counts
    {fldDaySpec, "3*+05002", "0001000*+0005002", "0001000*+0005002"},  // its repeat tail survives
    {fldDaySpec, "5abcdefgh", "0000010*-0001001", "0000010*-0001001"},  // no repeat tail
    {fldDaySpec, "0000000*-01001", "0000000*-0001001", "0000000*-0001001"},  // the New value
    {fldDaySpec, "0010100*+12003", "0010100*+0012003", "0010100*+0012003"},  // 14: "00" after the ninth
    {fldDaySpec, "0100000*+012003", "0100000*+0012003", "0100000*+0012003"},  // 15: first 9, "00", last 5
    {fldDaySpec, "0100000*+0012003", "0100000*+0012003", "0100000*+0012003"},  // 16: left alone
    {fldTerminateAfter, "", "00", "00"},
    {fldTerminateAfter, "1.5", "1.5", "1.5"},
    // Enable: the runner keeps "Off" in any case and writes "Off"; the main program writes "off".
    {fldEnable, "on", "on", "on"},
    {fldEnable, "ON", "ON", "ON"},
    {fldEnable, "Off", "off", "Off"},
    {fldEnable, "OFF", "off", "OFF"},
    {fldEnable, "", "off", "Off"},
    {fldEnable, "yes", "off", "Off"},
    {fldType, "Timer", "Event", "Event"},
    {fldType, "alarm", "Event", "Event"},  // exact compare
    {fldType, "Backup", "Backup", "Backup"},
    {fldType, "", "Event", "Event"},
    {fldScheduleType, "By Date", "One Date", "One Date"},
    {fldScheduleType, "By Day", "Weekly", "Weekly"},
    {fldScheduleType, "Month Day", "Month Day", "Month Day"},
    {fldScheduleType, "", "", ""},
    // Date parsed: two stages; an empty one is dated today (the runner: its fixed date).
    {fldDateSpec, "", "12-15-2026*-0001001", "03-30-1967*-0001001"},
    {fldDateSpec, "01-02-2003", "01-02-2003*-0001001", "01-02-2003*-0001001"},
    {fldDateSpec, "1-2-03", "1-2-03    *-0001001", "1-2-03    *-0001001"},
    {fldDateSpec, "01-02-2003*+05002", "01-02-2003*+0005002", "01-02-2003*+0005002"},
    {fldDateSpec, "01-02-2003*+0005002", "01-02-2003*+0005002", "01-02-2003*+0005002"},
    {fldWatchInterval, "", "30", "30"},
    {fldWatchInterval, "057", "057", "057"},
    {fldWatchInterval, "007", "307", "307"},
    {fldWatchInterval, "x1", "301", "301"},
    {fldWatchInterval, "151", "151", "151"},
    {fldInetParams, "", "||||||||", "||||||||"},
    {fldInetParams, "old", "||||||||", "||||||||"},
    {fldInetParams, "a|b", "a|b", "a|b"},
    {fldOptions, "", "01", "10"},
    {fldOptions, "2", "01", "10"},
    {fldOptions, "21", "21", "21"},
    {fldAgeCount, "", "07", ""},
    {fldAgeCount, "3", "3", "3"},
    {fldLogFlags, "", "20000000", ""},
    {fldLogFlags, "1", "1", "1"},
    {fldRunAs, "", "0|||||||", ""},
    {fldRunAs, "x", "0|||||||", "x"},
    {fldRunAs, "1|bob", "1|bob", "1|bob"},  // one "|" is enough
};

// For day specs a lone digit d from 0 to 6 sets flag d, 7 sets all seven, 8 all but the first and
// last, 9 none, and a non-digit counts as 0. Older repeat tails get a four-digit count, so
// "*+05002" becomes "*+0005002".
TEST(NormalizeEventFields, UpgradesEveryFieldInBothModes) {
    for (const bool runner : {false, true}) {
        for (const auto& c : kNormCases) {
            // A fresh fixture per case so one case's mode and record cannot leak into the next.
            CoreFixture f(runner ? WexloMode() : MarlekMode());
            f.core.EventTable.Replace(EventList(1, EventRecord{}));
            f.core.EventTable.Edit(0)[c.field] = c.input;
            NormalizeEventFields(f.core);
            EXPECT_EQ(f.core.EventTable[0][c.field], runner ? c.wexlo : c.marlek)
                << (runner ? "Wexlo" : "Marlek") << ", field " << int(c.field) << ", input \"" << c.input << "\"";
        }
    }
}

// Three blank records with one bad type; the last is normalised like the others, and gLastEvent
// gives the last index, 2.
TEST(NormalizeEventFields, TouchesEveryEvent) {
    CoreFixture f;
    f.core.EventTable.Replace(EventList(3));
    f.core.EventTable.Edit(2)[fldType] = "Nonsense";
    NormalizeEventFields(f.core);
    EXPECT_EQ(f.core.EventTable.gLastEvent(), 2);
    EXPECT_EQ(f.core.EventTable[2][fldType], "Event");
    EXPECT_EQ(f.core.EventTable[2][fldDaySpec], "0000000*-0001001");
}

// gLastEvent reads 0 here just as it would for a one-event table, so only empty() tells that no
// event exists.
TEST(NormalizeEventFields, LeavesAnEmptyTableEmpty) {
    CoreFixture f;
    NormalizeEventFields(f.core);
    EXPECT_TRUE(f.core.EventTable.empty());
    EXPECT_EQ(f.core.EventTable.gLastEvent(), 0);
}

// Normalising twice equals normalising once, including the padded short date "1-2-03    " and the
// New record's widened day spec.
TEST(NormalizeEventFields, IsStableOnItsOwnResult) {
    for (const bool runner : {false, true}) {
        CoreFixture f(runner ? WexloMode() : MarlekMode());
        EventRecord shortDate{};
        shortDate[fldDateSpec] = "1-2-03";
        f.core.EventTable.Replace({EventRecord{}, NewEventRecord(), shortDate});
        NormalizeEventFields(f.core);
        const EventList once = f.core.EventTable;
        NormalizeEventFields(f.core);
        EXPECT_EQ(f.core.EventTable, once) << (runner ? "Wexlo" : "Marlek");
    }
}

// The New record keeps the short "01001" repeat tail that the normaliser widens to "0001001", and
// its Enable "Off" counts as disabled.
TEST(NewEventRecord, HasTheNewValuesAndNothingElse) {
    const EventRecord e = NewEventRecord();
    EXPECT_EQ(e[fldDescription], "New Event");
    EXPECT_EQ(e[fldDaySpec], "0000000*-01001");
    EXPECT_EQ(e[fldTerminateAfter], "00");
    EXPECT_EQ(e[fldEnable], "Off");
    EXPECT_EQ(e[fldType], "Event");
    EXPECT_EQ(e[fldOptions], "01");
    EXPECT_EQ(e[fldAgeCount], "07");
    EXPECT_EQ(e[fldLogFlags], "20000000");
    int set = 0;
    // Counts non-empty fields, so setting any further field in NewEventRecord fails here.
    for (const auto& field : e) set += !field.empty();
    EXPECT_EQ(set, 8);
    EXPECT_FALSE(IsEventEnabled(e[fldEnable]));
}

// ---- Value sets ------------------------------------------------------------

TEST(ValueSets, EnableAndTypeAndExitCaptions) {
    // Enable ignores case but not spaces; exit captions need their exact case, and a timeout code
    // outside "0" to "5" or an empty one gives no value.
    EXPECT_TRUE(IsEventEnabled("on"));
    EXPECT_TRUE(IsEventEnabled("On"));
    EXPECT_FALSE(IsEventEnabled("Off"));
    EXPECT_FALSE(IsEventEnabled(" ON"));
    for (auto type : EventType::All) EXPECT_TRUE(IsEventType(type));
    EXPECT_FALSE(IsEventType("Internet"));
    // Both program names map to the same exit mode, 4.
    EXPECT_EQ(ExitModeIndex("Exit Marlek"), 4);
    EXPECT_EQ(ExitModeIndex("Exit Tavrix"), 4);
    EXPECT_EQ(ExitModeIndex("Hibernate"), 6);
    EXPECT_EQ(ExitModeIndex("Log Off Windows"), 0);
    EXPECT_FALSE(ExitModeIndex("log off windows").has_value());
    EXPECT_EQ(AskTimeoutSeconds("0"), 5);
    EXPECT_EQ(AskTimeoutSeconds("5"), 60);
    EXPECT_FALSE(AskTimeoutSeconds("6").has_value());
    EXPECT_FALSE(AskTimeoutSeconds("").has_value());
}

// The eight styles 0 to 7 each give a different one of the eight mixes of flashing, repeated sound
// and staying on top.
TEST(ValueSets, AlarmStyleEffects) {
    struct {
        int style;
        bool flashes, sound, top;
    } const cases[] = {
        {1, false, false, false}, {2, true, false, false}, {3, false, true, false}, {7, true, true, false},
        {0, false, false, true},  {4, true, false, true},  {5, false, true, true},  {6, true, true, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AlarmFlashes(c.style), c.flashes) << c.style;
        EXPECT_EQ(AlarmRepeatsSound(c.style), c.sound) << c.style;
        EXPECT_EQ(AlarmOnTop(c.style), c.top) << c.style;
    }
}

// Leading spaces are skipped, a sign and decimal point are read, reading stops at the first other
// character, and no number gives 0.
TEST(ValueSets, LeadingNumberReadsLikeVal) {
    EXPECT_EQ(LeadingNumber(" 12abc"), 12);
    EXPECT_EQ(LeadingNumber("-1"), -1);
    EXPECT_EQ(LeadingNumber("1.5"), 1.5);
    EXPECT_EQ(LeadingNumber("x5"), 0);
    EXPECT_EQ(LeadingNumber(""), 0);
}

// ---- Schedule codes --------------------------------------------------------

TEST(ScheduleCodes, DaySpecRoundTrip) {
    // Layout: seven-character day code, "*", "+" for repeat on or "-" for off, four-digit count,
    // one-digit unit, two-digit gap; "+0012103" is count 12, unit 1 (Hours), gap 3.
    const DaySpec parsed = ParseDaySpec("0010000*+0012103");
    EXPECT_EQ(parsed.dayCode, "0010000");
    EXPECT_TRUE(parsed.repeat.on);
    EXPECT_EQ(parsed.repeat.count, 12);
    EXPECT_EQ(parsed.repeat.unit, int(RepeatUnit::Hours));
    EXPECT_EQ(parsed.repeat.gap, 3);
    EXPECT_EQ(FormatDaySpec(parsed), "0010000*+0012103");
    // A default DaySpec has no day set, repeat off, count 1, unit 0 and gap 1.
    EXPECT_EQ(FormatDaySpec(DaySpec{}), "0000000*-0001001");
    EXPECT_EQ(FormatRepeatCode(RepeatCode{true, 1440, 4, 99}), "*+1440499");
}

TEST(ScheduleCodes, DayCodesOfEachScheduleType) {
    // Flag i is character i of the code, so the first and last flags set give "1000001".
    EXPECT_EQ(WeeklyDayCode({true, false, false, false, false, false, true}), "1000001");
    EXPECT_EQ(WeeklyDays("0111110")[1], true);
    EXPECT_EQ(WeeklyDays("0111110")[0], false);
    // A month day is zero-padded to seven characters and read back; 32 is kept as written.
    EXPECT_EQ(MonthDayCode(32), "0000032");
    EXPECT_EQ(MonthDayCode(7), "0000007");
    EXPECT_EQ(MonthDayOf("0000032"), 32);
    // The 3rd Tuesday.
    EXPECT_EQ(MonthWeekCode(MonthWeek{3, 3}), "0030000");
    const MonthWeek lastSaturday = MonthWeekOf("0000005");
    EXPECT_EQ(lastSaturday.week, 5);
    EXPECT_EQ(lastSaturday.weekday, 7);
    EXPECT_EQ(MonthWeekOf("0000000").weekday, 0);
}

// "MM-DD-YYYY" then the same repeat code as day specs: "*+0002410" is on, count 2, unit 4, gap 10.
TEST(ScheduleCodes, DateSpecRoundTrip) {
    const DateSpec parsed = ParseDateSpec("02-29-2028*+0002410");
    EXPECT_EQ(parsed.month, 2);
    EXPECT_EQ(parsed.day, 29);
    EXPECT_EQ(parsed.year, 2028);
    EXPECT_EQ(parsed.repeat, (RepeatCode{true, 2, 4, 10}));
    EXPECT_EQ(FormatDateSpec(parsed), "02-29-2028*+0002410");
}

TEST(WatchCodes, IntervalTargetAndFileState) {
    EXPECT_FALSE(ParseWatchInterval("057").GapSeconds().has_value());  // no second run that day
    EXPECT_EQ(ParseWatchInterval("057").number, 5);
    // The first two characters are the number and the third the unit: "151" is 15 × 60 = 900
    // seconds, "022" is 2 × 3600 = 7200, and two-character "30" is 30 seconds.
    EXPECT_EQ(ParseWatchInterval("151").GapSeconds(), 900);
    EXPECT_EQ(ParseWatchInterval("022").GapSeconds(), 7200);
    EXPECT_EQ(ParseWatchInterval("30").GapSeconds(), 30);
    EXPECT_EQ(FormatWatchInterval(WatchInterval{5, '1'}), "051");

    // A trailing "*" asks for a contains match and is stripped from the text; a one-character
    // title such as "A" is not watched.
    const WindowWatch partial = ParseWindowWatch("Notepad*");
    EXPECT_TRUE(partial.watched);
    EXPECT_TRUE(partial.contains);
    EXPECT_EQ(partial.text, "Notepad");
    EXPECT_FALSE(ParseWindowWatch("A").watched);
    EXPECT_FALSE(ParseWindowWatch("Calculator").contains);

    // Path, modified time and size joined by "|"; absent parts read as empty.
    const FileWatch file = ParseFileWatch("C:\\data\\a.txt|12/15/2026 7:13:05 AM|1024");
    EXPECT_EQ(file.path, "C:\\data\\a.txt");
    EXPECT_EQ(file.modified, "12/15/2026 7:13:05 AM");
    EXPECT_EQ(file.size, "1024");
    EXPECT_EQ(FormatFileWatch(file), "C:\\data\\a.txt|12/15/2026 7:13:05 AM|1024");
    EXPECT_EQ(ParseFileWatch("C:\\only.txt").size, "");
}

// ---- Multi step list -------------------------------------------------------

TEST(StepList, EncodesEachStepFollowedByTheSeparator) {
    // An event step is its index in decimal; a delay step is "D", two digits and a unit letter, so
    // these give "3", "D10S" and "7".
    const std::vector<std::string> steps = {FormatStep(MultiStep{false, 3}), FormatStep(MultiStep{true, 0, 10, 'S'}),
                                            FormatStep(MultiStep{false, 7})};
    const std::string list = JoinStepList(steps);
    // The list starts with "<ML>" and every step, the last included, ends with "\xA4"; an empty
    // list is the empty string, without the prefix.
    EXPECT_EQ(list, "<ML>3\xA4" "D10S\xA4" "7\xA4");
    EXPECT_EQ(SplitStepList(list), steps);
    EXPECT_EQ(JoinStepList({}), "");
}

TEST(StepList, SplitAndParseRefuseWhatIsNotAStep) {
    // Text after the last separator is dropped, and a list without "<ML>" yields no steps.
    EXPECT_EQ(SplitStepList("<ML>3\xA4" "trailing"), std::vector<std::string>{"3"});
    EXPECT_TRUE(SplitStepList("3\xA4" "4\xA4").empty());  // no prefix
    EXPECT_TRUE(SplitStepList("").empty());
    const auto delay = ParseStep("D05M");
    ASSERT_TRUE(delay.has_value());
    EXPECT_TRUE(delay->isDelay);
    EXPECT_EQ(delay->delay, 5);
    EXPECT_EQ(delay->delayUnit, 'M');
    EXPECT_EQ(ParseStep("12")->eventIndex, 12);
    // One-digit delays, unknown or lowercase units, trailing non-digits and signs are refused.
    for (const char* bad : {"", "D5S", "D10X", "d10S", "1a", "-1"}) EXPECT_FALSE(ParseStep(bad).has_value()) << bad;
}

// Leading zeros in an index are read and dropped, "007" formatting as "7"; a leading space or a
// ten-digit index is refused, and each accepted step parses back to itself.
TEST(StepList, EveryStepTheCodecReadsFormatsBackToItsCanonicalText) {
    struct Case {
        const char* text;
        std::optional<MultiStep> step;
        const char* formatted;  // "" when the text is no step
    } cases[] = {
        {"0", MultiStep{false, 0}, "0"},
        {"17", MultiStep{false, 17}, "17"},
        {"007", MultiStep{false, 7}, "7"},
        {"D01S", MultiStep{true, 0, 1, 'S'}, "D01S"},
        {"D99M", MultiStep{true, 0, 99, 'M'}, "D99M"},
        {"D05,", std::nullopt, ""},
        {"D05s", std::nullopt, ""},
        {"D5M", std::nullopt, ""},
        {"D055M", std::nullopt, ""},
        {" 3", std::nullopt, ""},
        {"1234567890", std::nullopt, ""},
    };
    for (const Case& c : cases) {
        const auto step = ParseStep(c.text);
        EXPECT_EQ(step, c.step) << c.text;
        if (step) { EXPECT_EQ(FormatStep(*step), c.formatted) << c.text; }
        if (step) { EXPECT_EQ(ParseStep(FormatStep(*step)), step) << c.text; }
    }
}

// ---- Passwords inside events -----------------------------------------------

TEST(RunAsCodec, ReadsPlainAndProtectedPasswordsAndWritesProtected) {
    FakeProtector secrets;
    // Enabled flag, user and password come first; all remaining parts stay whole in rest, "|"
    // included.
    const RunAs older = ParseRunAs("1|bob|hunter2|x|y", secrets);
    EXPECT_TRUE(older.enabled);
    EXPECT_EQ(older.user, "bob");
    EXPECT_EQ(older.password, "hunter2");
    EXPECT_EQ(older.rest, "x|y");

    // The stored password is protected rather than plain, and the five parts keep their four
    // separators.
    const auto stored = FormatRunAs(older, secrets);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->find("hunter2"), std::string::npos);
    EXPECT_EQ(std::count(stored->begin(), stored->end(), '|'), 4);
    const RunAs back = ParseRunAs(*stored, secrets);
    EXPECT_EQ(back.password, "hunter2");
    EXPECT_EQ(back.rest, "x|y");
    EXPECT_EQ(back.user, "bob");

    const RunAs short1 = ParseRunAs("1|bob", secrets);
    EXPECT_EQ(short1.user, "bob");
    EXPECT_EQ(short1.password, "");
    EXPECT_EQ(short1.rest, "");

    // When the protector refuses, FormatRunAs gives no value at all rather than a plain password.
    secrets.refuse = true;
    EXPECT_FALSE(FormatRunAs(older, secrets).has_value());
}

TEST(RunAsCodec, KeepsAPasswordThisMachineCannotRead) {
    FakeProtector secrets;
    // A protected value this protector cannot read: the password reads empty, yet formatting
    // returns the stored value unchanged, so saving the event again keeps it.
    const std::string foreign = std::string(kProtectedPrefix) + Base64Encode("another machine");
    const std::string value = "1|bob|" + foreign + "|";
    const RunAs r = ParseRunAs(value, secrets);
    EXPECT_EQ(r.password, "");
    EXPECT_EQ(FormatRunAs(r, secrets), value);
}

// Protection gives a new form at every call; a password read and written
// unchanged keeps the form it was stored in, in both fields.
TEST(PasswordParts, UnchangedPasswordsKeepTheirStoredForm) {
    // Each ProtectPassword call gives a different text, as the assertion below checks.
    test::SaltedProtector secrets;
    const std::string runAs = "1|bob|" + *ProtectPassword(secrets, "hunter2") + "|x|y";
    const std::string inet = "me@x|http://h/f|ftp.h|joe|" + *ProtectPassword(secrets, "pw") + "|C:\\a.txt|/pub/|C:\\in\\|";
    ASSERT_NE(*ProtectPassword(secrets, "pw"), *ProtectPassword(secrets, "pw")) << "the fixture must salt";
    // Output stays identical over cycles, so parsing keeps the stored form and formatting reuses
    // it while the password is unchanged.
    for (int cycle = 0; cycle < 3; ++cycle) {
        EXPECT_EQ(FormatRunAs(ParseRunAs(runAs, secrets), secrets), runAs);
        EXPECT_EQ(FormatInetParams(ParseInetParams(inet, secrets), secrets), inet);
    }
    // A changed password is protected afresh and reads back; a cleared one reads back empty.
    RunAs changed = ParseRunAs(runAs, secrets);
    changed.password = "new one";
    const std::string stored = *FormatRunAs(changed, secrets);
    EXPECT_NE(stored, runAs);
    EXPECT_EQ(ParseRunAs(stored, secrets).password, "new one");
    changed.password.clear();
    EXPECT_EQ(ParseRunAs(*FormatRunAs(changed, secrets), secrets).password, "");
}

// Nine parts split on "|", the ninth taking everything left, so "proxy|8080" stays whole; the
// password part is stored protected.
TEST(InetCodec, NinePartsWithTheLastTakingTheRest) {
    FakeProtector secrets;
    const InetParts p =
        ParseInetParams("me@x|http://h/f|ftp.h|joe|pw|C:\\a.txt|/pub/*.zip|C:\\in\\|proxy|8080", secrets);
    EXPECT_EQ(p.EmailAddress, "me@x");
    EXPECT_EQ(p.HttpUrl, "http://h/f");
    EXPECT_EQ(p.FtpServer, "ftp.h");
    EXPECT_EQ(p.User, "joe");
    EXPECT_EQ(p.Password, "pw");
    EXPECT_EQ(p.LocalFile, "C:\\a.txt");
    EXPECT_EQ(p.FtpDir, "/pub/*.zip");
    EXPECT_EQ(p.DownloadDir, "C:\\in\\");
    EXPECT_EQ(p.Proxy, "proxy|8080");

    const auto stored = FormatInetParams(p, secrets);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->find("|pw|"), std::string::npos);
    const InetParts back = ParseInetParams(*stored, secrets);
    EXPECT_EQ(back.Password, "pw");
    EXPECT_EQ(back.Proxy, "proxy|8080");

    // Missing parts read as empty, and an empty set formats as eight separators.
    const InetParts few = ParseInetParams("a|b", secrets);
    EXPECT_EQ(few.HttpUrl, "b");
    EXPECT_EQ(few.Proxy, "");
    EXPECT_EQ(FormatInetParams(InetParts{}, secrets), "||||||||");
}

TEST(PartSeparator, EscapedInUrlsAndFtpFoldersAndBackForTheServer) {
    struct Case {
        const char* plain;
        const char* escaped;
    } cases[] = {
        {"", ""},
        {"http://h/get?files=a|b", "http://h/get?files=a%7Cb"},
        {"||", "%7C%7C"},
        {"/pub/a|b/*.zip", "/pub/a%7Cb/*.zip"},
        {"no bar at all", "no bar at all"},
    };
    for (const Case& c : cases) {
        // "|" becomes "%7C" and back; HoldsPartSeparator is true exactly when the plain text has
        // "|", and never for escaped text.
        EXPECT_EQ(EscapePartSeparator(c.plain), c.escaped);
        EXPECT_EQ(UnescapePartSeparator(c.escaped), c.plain);
        EXPECT_EQ(HoldsPartSeparator(c.plain), std::string_view(c.plain).find('|') != std::string_view::npos);
        EXPECT_FALSE(HoldsPartSeparator(c.escaped));
    }
    // Unescaping accepts "%7c", leaves an incomplete "%7" alone and makes one pass, so "%%7C7C"
    // gives "%|7C".
    EXPECT_EQ(UnescapePartSeparator("a%7cb%7"), "a|b%7");
    EXPECT_EQ(UnescapePartSeparator("%%7C7C"), "%|7C");
}

// An FTP name that holds "%7C" itself must not reach the server as another
// name; folders stored before "%" was escaped keep their meaning.
TEST(PartSeparator, FtpNamesEscapeTheirOwnPercent) {
    struct Case {
        const char* plain;
        const char* stored;
    } const cases[] = {
        {"/pub/x%7Cy.txt", "/pub/x%257Cy.txt"},
        {"/pub/a|b/%41.zip", "/pub/a%7Cb/%2541.zip"},
        {"100%", "100%25"},
        {"%25", "%2525"},
        {"/pub/a|b/*.zip", "/pub/a%7Cb/*.zip"},
        {"plain", "plain"},
    };
    for (const Case& c : cases) {
        // "%" is escaped as "%25" as well as "|" as "%7C", so a name holding "%7C" reads back as
        // written.
        EXPECT_EQ(EscapeFtpNamePart(c.plain), c.stored);
        EXPECT_EQ(UnescapeFtpNamePart(c.stored), c.plain);
    }
    // Written before: only "%7C" was an escape, any other "%" was itself.
    EXPECT_EQ(UnescapeFtpNamePart("/pub/a%7Cb/%41"), "/pub/a|b/%41");
    FakeProtector secrets;
    const InetParts old = ParseInetParams("||||||/old%7Cdir/x%41.txt||", secrets);
    EXPECT_EQ(old.FtpDir, "/old|dir/x%41.txt");
    // An old folder is rewritten in the current form, "%41" becoming "%2541".
    EXPECT_EQ(*FormatInetParams(old, secrets), "||||||/old%7Cdir/x%2541.txt||") << "rewritten in the new form";
}

// Protects plain passwords in RunAs and the internet parameters in place, leaving other parts
// alone; this protector's output begins "PW1:".
TEST(ProtectStoredPasswords, ProtectsOnlyPlainPartsInPlace) {
    FakeProtector secrets;
    EventRecord e;
    e[fldRunAs] = "1|bob|hunter2|rest";
    e[fldInetParams] = "a|b|c|d|ftppw|f|g|h|i";
    ASSERT_TRUE(ProtectStoredPasswords(e, secrets));
    // rfind at position 0 is a starts-with test.
    EXPECT_EQ(e[fldRunAs].rfind("1|bob|PW1:", 0), 0u);
    EXPECT_EQ(e[fldRunAs].substr(e[fldRunAs].size() - 5), "|rest");
    EXPECT_EQ(ParseRunAs(e[fldRunAs], secrets).password, "hunter2");
    EXPECT_EQ(ParseInetParams(e[fldInetParams], secrets).Password, "ftppw");
    EXPECT_EQ(ParseInetParams(e[fldInetParams], secrets).Proxy, "i");

    // Done once: a second pass changes nothing.
    const EventRecord once = e;
    ASSERT_TRUE(ProtectStoredPasswords(e, secrets));
    EXPECT_EQ(e, once);

    EventRecord empty;
    empty[fldRunAs] = "0|||||||";
    empty[fldInetParams] = "||||||||";
    const EventRecord emptyBefore = empty;
    // From here on the protector refuses every request, yet empty passwords need none.
    secrets.refuse = true;
    EXPECT_TRUE(ProtectStoredPasswords(empty, secrets));  // nothing to protect
    EXPECT_EQ(empty, emptyBefore);

    EventRecord plain;
    plain[fldRunAs] = "1|bob|hunter2|";
    // A plain password the protector refuses makes the call return false and the field stays
    // plain.
    EXPECT_FALSE(ProtectStoredPasswords(plain, secrets));
    EXPECT_EQ(plain[fldRunAs], "1|bob|hunter2|");
}

// ---- Other composite fields ------------------------------------------------

TEST(CompositeFields, AlarmLookRemoteShutdownFileFunction) {
    // Font name, size, colour and icon path joined by "|".
    const AlarmLook look = ParseAlarmLook("Arial|14|255|C:\\icons\\bell.ico");
    EXPECT_EQ(look.fontName, "Arial");
    EXPECT_EQ(look.fontSize, 14);
    EXPECT_EQ(look.colour, 255);
    EXPECT_EQ(look.iconPath, "C:\\icons\\bell.ico");
    EXPECT_EQ(FormatAlarmLook(look), "Arial|14|255|C:\\icons\\bell.ico");

    // The message keeps its inner "|"; -1 reads as true for force, 0 as false for reboot, and a
    // record ending after the seconds has reboot false.
    const RemoteShutdown r = ParseRemoteShutdown("SERVER1|Going down | now|30|-1|0");
    EXPECT_EQ(r.machine, "SERVER1");
    EXPECT_EQ(r.message, "Going down | now");
    EXPECT_EQ(r.warningSeconds, 30);
    EXPECT_TRUE(r.force);
    EXPECT_FALSE(r.reboot);
    EXPECT_EQ(FormatRemoteShutdown(r), "SERVER1|Going down | now|30|-1|0");
    EXPECT_EQ(ParseRemoteShutdown("PC|bye|5").reboot, false);

    // Operation, source, new name and destination, each followed by "|"; operation 1 is Rename.
    const FileFunction f = ParseFileFunction("1|C:\\a.txt|b.txt||");
    EXPECT_EQ(f.op, int(FileOp::Rename));
    EXPECT_EQ(f.source, "C:\\a.txt");
    EXPECT_EQ(f.newName, "b.txt");
    EXPECT_EQ(f.destination, "");
    EXPECT_EQ(FormatFileFunction(f), "1|C:\\a.txt|b.txt||");
    EXPECT_EQ(FormatFileFunction(FileFunction{4, "s", "", "d"}), "4|s||d|");
}

TEST(CompositeFields, OptionsAndDateExclusions) {
    std::string options = "2";
    // Positions count from 0 and a short string is padded with "0", so setting position 1 of "" to
    // 3 gives "03"; a position past the end reads 0.
    SetOptionDigit(options, 1, 2);
    EXPECT_EQ(options, "22");
    SetOptionDigit(options, 0, int(BackupReplace::IfNewer));
    EXPECT_EQ(options, "12");
    EXPECT_EQ(OptionDigit(options, 1), int(BackupCompression::Max));
    EXPECT_EQ(OptionDigit(options, 5), 0);
    // The age test is on when the first digit is 1.
    EXPECT_TRUE(FileAgeTestOn("13"));
    EXPECT_FALSE(FileAgeTestOn("03"));
    std::string empty;
    SetOptionDigit(empty, 1, 3);
    EXPECT_EQ(empty, "03");

    const std::vector<std::string> dates = {"Tuesday, December 15, 2026", "Friday, January 1, 2027"};
    // Every date, the last included, is followed by "+"; text without a closing "+" holds no date.
    EXPECT_EQ(JoinDateExclusions(dates), "Tuesday, December 15, 2026+Friday, January 1, 2027+");
    EXPECT_EQ(SplitDateExclusions(JoinDateExclusions(dates)), dates);
    EXPECT_TRUE(SplitDateExclusions("Tuesday, December 15, 2026").empty());  // no closing "+": no date
}

}  // namespace
}  // namespace tavrix
