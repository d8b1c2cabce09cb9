// frmTime's working copy: every schedule mode, repeats, watch gaps, the close
// timer, the typed-value checks, the excluded dates and their file, and OK.
#include "editors/schedule_editor_model.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "core/scheduler_fakes.h"
#include "core/test_support.h"

namespace tavrix {
namespace {

// The en-US reading of a date: "m/d/yyyy", "mm-dd-yyyy", or a month named
// in words ("Tuesday, December 15, 2026", "Dec 15 2026").
std::optional<LocalDateTime> ReadEnUsDate(std::string_view text) {
    // sscanf needs a NUL-terminated buffer, so the view is copied into a string first.
    const std::string s(text);
    int m = 0, d = 0, y = 0;
    // extra catches any character after the year; when one is read sscanf returns 6, so text such
    // as "3/14/2027x" goes to the month-name branch instead.
    char sep1 = 0, sep2 = 0, extra = 0;
    // Numeric form: exactly five conversions, with two equal separators that are either '/' or
    // '-'. "3/14/2027" gives m=3, d=14, y=2027, and "12-15-2026" gives 12, 15 and 2026. The empty
    // branch sends those values straight to the range check below.
    if (std::sscanf(s.c_str(), "%d%c%d%c%d%c", &m, &sep1, &d, &sep2, &y, &extra) == 5 && sep1 == sep2 &&
        (sep1 == '/' || sep1 == '-')) {
    } else {
        // Otherwise the text is searched for a three-letter month prefix; a prefix's position in
        // this table plus one is its month number.
        static const char* kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                        "jul", "aug", "sep", "oct", "nov", "dec"};
        std::string lower;
        // The lowercased copy lets "December" and "DEC" both match the lowercase prefixes.
        for (char c : s) lower += char(std::tolower(static_cast<unsigned char>(c)));
        // A failed numeric scan can leave a partial number in m, so m is reset before it serves as
        // the "found" flag.
        m = 0;
        // Months are tried in table order, and the loop stops at the first one whose following
        // digits scan; a month whose digits don't scan leaves m at 0, and the search goes on.
        for (int i = 0; i < 12 && m == 0; ++i)
            if (const auto at = lower.find(kMonths[i]); at != std::string::npos) {
                // Day and year are the first digits after the month name, split by spaces or
                // commas: "Tuesday, December 15, 2026" finds "dec" and reads 15 and 2026, and "Dec
                // 15 2026" reads the same.
                const auto digits = lower.find_first_of("0123456789", at);
                if (digits != std::string::npos && std::sscanf(lower.c_str() + digits, "%d%*[ ,]%d", &d, &y) == 2) m = i + 1;
            }
        // No month word followed by a day and a year: not a date.
        if (m == 0) return std::nullopt;
    }
    // Both forms meet here. Years under 100 are refused, and the day is checked against the
    // month's length, so "2/30/2027" fails because February 2027 has 28 days.
    if (m < 1 || m > 12 || y < 100 || d < 1 || d > DaysInMonth(y, m)) return std::nullopt;
    // Every date read this way is midnight, with its weekday computed.
    return LocalDateTime{y, m, d, 0, 0, 0, 0, WeekdayOf(y, m, d)};
}

// Baseline record: a Weekly Event on Monday to Friday at 07:30:15 with a 10-minute close timer.
// Its day spec holds day code "0111110", then '*', then '+' for repetition on, then count 0005,
// unit digit 1 and step 03. The date spec has repetition off ('-'), and watch interval "301" is
// step 30 with unit digit 1.
EventRecord ScheduledEvent() {
    EventRecord e;
    e[fldDescription] = "Backup job";
    e[fldProgramDir] = "C:\\Tools\\";
    e[fldProgram] = "job.exe";
    e[fldCmdLine] = "/all";
    e[fldKeystrokes] = "keys";
    e[fldDaySpec] = "0111110*+0005103";
    e[fldHour] = "07";
    e[fldMinute] = "30";
    e[fldSecond] = "15";
    e[fldTerminateAfter] = "10";
    e[fldType] = "Event";
    e[fldScheduleType] = "Weekly";
    e[fldDateSpec] = "03-14-2027*-0002204";
    e[fldWatchTarget] = "Notepad";
    e[fldWatchInterval] = "301";
    e[fldDateExclusions] = "Friday, December 25, 2026+";
    e[fldSpare] = "spare";
    return e;
}

// Each test gets a fresh core. Row 0 of the table is empty and row 1 holds the event under test.
// Row 1 is selected, and the clock stands at Tuesday 15 December 2026, 09:41:07; every "today"
// expectation below depends on that clock.
struct ScheduleFixture : test::CoreFixture {
    test::FakeFiles files;
    // Members are built in declaration order, so files exists before the model takes a reference
    // to it; the model reads typed dates with ReadEnUsDate.
    ScheduleEditorModel model{core, files, ReadEnUsDate};
    explicit ScheduleFixture(EventRecord event = ScheduledEvent()) {
        clock.Set(2026, 12, 15, 9, 41, 7);  // a Tuesday
        // Row 0 stays empty so the event sits in row 1, the row every test loads.
        core.EventTable.Replace({EventRecord{}, std::move(event)});
        core.RowMap = {{0, ""}, {1, ""}};
        core.gSelectedRow = 1;
    }
    // Mutable access to the stored row, so a test can damage the record before Load or inspect it
    // after Ok.
    EventRecord& stored() { return *core.EventTable.Edit(1); }
    EventRecord Opened(const std::function<void(EventRecord&)>& change) {
        EventRecord e = ScheduledEvent();
        change(e);
        return e;
    }
    // The texts of every prompt the model raised, in the order they were asked.
    std::vector<std::string> Messages() const {
        std::vector<std::string> texts;
        for (const auto& r : prompt.asked) texts.push_back(r.text);
        return texts;
    }
};

TEST(ScheduleEditor, UntouchedOkKeepsTheScheduleAndNeverWritesTheFirstFiveFields) {
    ScheduleFixture f;
    const EventRecord before = f.stored();
    ASSERT_TRUE(f.model.Load(1));
    const ScheduleView v = f.model.View();
    EXPECT_EQ(v.mode, ScheduleMode::Weekly);
    // Index 0 of days is Sunday, so "0111110" ticks Monday through Friday.
    EXPECT_EQ(v.days, (std::array<bool, 7>{false, true, true, true, true, true, false}));
    EXPECT_EQ(v.hourText, "07");
    EXPECT_EQ(v.minute, 30);
    EXPECT_EQ(v.second, 15);
    EXPECT_EQ(v.terminateText, "10");
    EXPECT_TRUE(v.repeatOn);
    // The repeat count is shown without leading zeros ("0005" becomes "5"), while the step keeps
    // its two digits ("03").
    EXPECT_EQ(v.repeatCountText, "5");
    EXPECT_EQ(v.stepText, "03");
    EXPECT_EQ(v.unit, 1);  // "Hours"
    EXPECT_EQ(v.dateText, "3/14/2027");
    EXPECT_EQ(v.stepCaption, "Run once each");
    EXPECT_EQ(v.repeatCaption, " Repeat this Event");
    EXPECT_EQ(v.excludedShown, std::vector<std::string>{"Friday, December 25, 2026"});

    // Whatever another dialog left in the first slots stays out of the event.
    for (int slot = 0; slot < 5; ++slot) f.core.WorkEvent[slot] = "changed";
    // Ok copies the working fields back except slots 0 to 4, so the "changed" text placed there
    // never reaches the stored record.
    ASSERT_TRUE(f.model.Ok());
    // The expected record is the one loaded, with the day spec set again; index 13 of that spec is
    // its unit digit, and every other field must come back exactly as it was before Load.
    EventRecord expected = before;
    expected[fldDaySpec] = "0111110*+0005103";
    expected[fldDaySpec][13] = '1';  // unit 3 shows "Hours" in Weekly, and the selection stores it
    EXPECT_EQ(f.stored(), expected);
}

// The window picker is told to write into the watch-target field, and it starts from the title
// already stored there.
TEST(ScheduleEditor, WindowPickerOpensOnTheFieldsOwnTitle) {
    ScheduleFixture f;
    ASSERT_TRUE(f.model.Load(1));
    const WindowPickRequest pick = f.model.WindowPick();
    EXPECT_EQ(pick.field, WindowPickField::WatchTarget);
    EXPECT_EQ(pick.title, "Notepad");
}

TEST(ScheduleEditor, CancelLeavesTheEventAsItWas) {
    ScheduleFixture f;
    const EventRecord before = f.stored();
    ASSERT_TRUE(f.model.Load(1));
    // These edits stay in the model's working copy; only Ok copies them into the table.
    f.model.ModeChosen(int(ScheduleMode::OneDate));
    f.model.HourChosen(22);
    f.model.AddExcludedDate("1/1/2027");
    // No Ok(): the dialog unloads without writing back.
    EXPECT_EQ(f.stored(), before);
}

// Each case damages the stored specs; Load followed by Ok must then write the repaired form. An
// empty type becomes Weekly, and so does an unknown one. An empty or unparsable tail becomes the
// default "-0001001": repetition off, count 1, unit 0, step 01.
TEST(ScheduleEditor, OpensEmptyOrDamagedSchedulesInTheirSafeForms) {
    struct Case {
        const char* name;
        std::string scheduleType, daySpec, dateSpec;
        std::string wantDaySpec, wantDateSpec, wantType;
    };
    // Worked cases: the 14-character "0010000*+01005" keeps its day code "0010000" but loses its
    // short tail. "tomorrow*+0003001" keeps its tail and gets today's date, 12-15-2026. The
    // unknown "By Date" keeps both specs as they were.
    const Case cases[] = {
        {"no type, no days: Weekly, never due", "", "", "", "0000000*-0001001", "12-15-2026*-0001001", "Weekly"},
        {"unknown type", "By Date", "0100000*-0001001", "12-01-2026*+0002002", "0100000*-0001001",
         "12-01-2026*+0002002", "Weekly"},
        {"older 14-character day code", "Weekly", "0010000*+01005", "", "0010000*-0001001", "12-15-2026*-0001001",
         "Weekly"},
        {"date field without a date", "One Date", "", "tomorrow*+0003001", "0000000*-0001001", "12-15-2026*+0003001",
         "One Date"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScheduleFixture f;
        // The damage is written after the fixture has stored the event and before Load reads it.
        f.stored()[fldScheduleType] = c.scheduleType;
        f.stored()[fldDaySpec] = c.daySpec;
        f.stored()[fldDateSpec] = c.dateSpec;
        ASSERT_TRUE(f.model.Load(1));
        ASSERT_TRUE(f.model.Ok());
        EXPECT_EQ(f.stored()[fldDaySpec], c.wantDaySpec);
        EXPECT_EQ(f.stored()[fldDateSpec], c.wantDateSpec);
        EXPECT_EQ(f.stored()[fldScheduleType], c.wantType);
    }
}

// Each case starts again from the Weekly "0111110" and switches mode once. MonthWeek turns the
// first ticked day into weekday and week; MonthDay reads the code's last two digits as the day.
TEST(ScheduleEditor, SwitchingModeRewritesTheDayCodeInTheNewModesForm) {
    struct Case {
        ScheduleMode to;
        std::string dayCode;
    };
    const Case cases[] = {
        {ScheduleMode::MonthWeek, "0100000"},  // Monday, First
        {ScheduleMode::MonthDay, "0000010"},   // "10" read as the 10th
        {ScheduleMode::OneDate, "0111110"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.to));
        ScheduleFixture f;
        ASSERT_TRUE(f.model.Load(1));
        f.model.ModeChosen(int(c.to));
        ASSERT_TRUE(f.model.Ok());
        EXPECT_EQ(f.stored()[fldDaySpec].substr(0, 7), c.dayCode);
        // The stored type name comes from ScheduleType::All, indexed by the mode's numeric value,
        // so the mode order and that table must agree.
        EXPECT_EQ(f.stored()[fldScheduleType], ScheduleType::All[std::size_t(c.to)]);
    }
    // Second part: modes are switched in a row on one model, checking how each mode reads the day
    // code the previous mode left behind.
    ScheduleFixture f;
    ASSERT_TRUE(f.model.Load(1));
    f.model.ModeChosen(int(ScheduleMode::MonthWeek));
    EXPECT_EQ(f.model.View().weekday, 1);
    EXPECT_EQ(f.model.View().weekOfMonth, 0);
    f.model.ModeChosen(int(ScheduleMode::MonthDay));
    EXPECT_EQ(f.model.View().dayOfMonth, 0);  // "00" is no day: the 1st
}

// One model goes through three modes in a row, and each Ok writes the day code of the mode then
// chosen. Month Day stores the list index plus one in the last two digits: index 31, "Last", gives
// "32". Month Week puts the week index plus one at the weekday's position: Friday in week index 4
// gives "0000050".
TEST(ScheduleEditor, DayControlsOfEachModeBuildTheDayCode) {
    ScheduleFixture f;
    ASSERT_TRUE(f.model.Load(1));
    // Unticks Monday and ticks Saturday, turning "0111110" into "0011111".
    f.model.DayBoxClicked(1, false);
    f.model.DayBoxClicked(6, true);
    ASSERT_TRUE(f.model.Ok());
    EXPECT_EQ(f.stored()[fldDaySpec].substr(0, 7), "0011111");

    f.model.ModeChosen(int(ScheduleMode::MonthDay));
    f.model.DayOfMonthChosen(31);  // "Last"
    ASSERT_TRUE(f.model.Ok());
    EXPECT_EQ(f.stored()[fldDaySpec].substr(0, 7), "0000032");

    f.model.ModeChosen(int(ScheduleMode::MonthWeek));
    f.model.WeekOfMonthChosen(4);  // "Last"
    f.model.WeekdayChosen(5);      // Friday
    ASSERT_TRUE(f.model.Ok());
    EXPECT_EQ(f.stored()[fldDaySpec].substr(0, 7), "0000050");
}

// Any nonzero digit shows as a ticked box: the "3" on Monday and the "2" on Thursday. Boxes left
// untouched keep their digits instead of being rewritten as 1.
TEST(ScheduleEditor, WeeklyDayCodeWithOtherDigitsShowsUnchangedAtLoad) {
    ScheduleFixture f;
    f.stored()[fldDaySpec] = "0300200*-0001001";
    ASSERT_TRUE(f.model.Load(1));
    EXPECT_EQ(f.model.View().days, (std::array<bool, 7>{false, true, false, false, true, false, false}));
    ASSERT_TRUE(f.model.Ok());
    EXPECT_EQ(f.stored()[fldDaySpec], "0300200*-0001001");
}

// Unit lists differ by mode: two entries for Weekly and Month Week, four for Month Day, five for
// One Date. A stored digit past the end is clamped to the last entry (Weekly 3 becomes 1, Month
// Day 4 becomes 3). One Date is the exception: a 7 there selects nothing and is written back as 7.
TEST(ScheduleEditor, UnitListsClampOrRefuseTheStoredUnit) {
    struct Case {
        ScheduleMode mode;
        char storedUnit;
        std::optional<int> shown;
        char written;
        std::size_t listSize;
    };
    const Case cases[] = {
        {ScheduleMode::Weekly, '3', 1, '1', 2},    {ScheduleMode::MonthWeek, '0', 0, '0', 2},
        {ScheduleMode::MonthDay, '4', 3, '3', 4},  {ScheduleMode::OneDate, '4', 4, '4', 5},
        {ScheduleMode::OneDate, '7', std::nullopt, '7', 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, c.storedUnit) + " in mode " + std::to_string(int(c.mode)));
        ScheduleFixture f;
        f.stored()[fldScheduleType] = std::string(ScheduleType::All[std::size_t(c.mode)]);
        // Both specs carry the same unit, so the spec the mode reads sees it.
        f.stored()[fldDaySpec] = std::string("0000010*+0002") + c.storedUnit + "05";
        f.stored()[fldDateSpec] = std::string("01-02-2027*+0002") + c.storedUnit + "05";
        ASSERT_TRUE(f.model.Load(1));
        EXPECT_EQ(f.model.View().units.size(), c.listSize);
        EXPECT_EQ(f.model.View().unit, c.shown);
        ASSERT_TRUE(f.model.Ok());
        // One Date keeps its repetition in the date spec; every other mode tested here keeps it in
        // the day spec.
        const Field field = c.mode == ScheduleMode::OneDate ? fldDateSpec : fldDaySpec;
        // The unit digit sits three from the end in both layouts, with the two-digit step after
        // it: index 13 of a 16-character day spec, index 16 of a 19-character date spec.
        EXPECT_EQ(f.stored()[field][f.stored()[field].size() - 3], c.written);
    }
}

TEST(ScheduleEditor, RepetitionBoxAndUnitWriteTheTailOfTheModesSpec) {
    ScheduleFixture f;
    ASSERT_TRUE(f.model.Load(1));
    // One Date reads the '-' of the date spec, so repetition starts off and its controls stay
    // disabled until the box is ticked.
    f.model.ModeChosen(int(ScheduleMode::OneDate));
    EXPECT_FALSE(f.model.View().repeatOn);
    EXPECT_FALSE(f.model.View().repeatControlsEnabled);
    f.model.RepeatChecked(true);
    EXPECT_TRUE(f.model.View().repeatControlsEnabled);
    f.model.RepeatCountTyped("12");
    EXPECT_TRUE(f.model.RepeatCountLeft());
    f.model.StepTyped("7");
    EXPECT_TRUE(f.model.StepLeft());
    f.model.UnitChosen(4);  // Months
    ASSERT_TRUE(f.model.Ok());
    // "+0012407" means repetition on, count 12 padded to four digits, unit 4, and step 7 padded to
    // two digits.
    EXPECT_EQ(f.stored()[fldDateSpec], "03-14-2027*+0012407");
    EXPECT_EQ(f.stored()[fldDaySpec], "0111110*+0005103");  // untouched but for its unit, shown as Hours
}

// Table-driven check of each typed box. The text is typed, the box is left, and the leave call
// reports whether the value was taken. A refused value raises exactly one message, and the stored
// field keeps its old value.
TEST(ScheduleEditor, TypedValuesOutOfRangeAreRefusedAndPutBack) {
    using Typer = void (ScheduleEditorModel::*)(std::string_view);
    using Leaver = bool (ScheduleEditorModel::*)();
    struct Case {
        const char* name;
        Typer type;
        Leaver leave;
        std::string typed;
        bool accepted;
        std::string message;  // "" when accepted
        Field field;          // where an accepted value lands
        std::string stored;
    };
    const std::string earth = "Sorry, I only understand standard EARTH time in\nmilitary form. Hour must be between 0 and 23.";
    // Accepted values are stored as typed, not reformatted: "7" stays "7", "x" counts as 0 but is
    // stored as "x", and "2.5" stays "2.5". Repeat count and step land padded in the day spec, as
    // "1440" and "09".
    const Case cases[] = {
        {"hour 24", &ScheduleEditorModel::HourTyped, &ScheduleEditorModel::HourLeft, "24", false, earth, fldHour, "07"},
        {"hour typed by hand", &ScheduleEditorModel::HourTyped, &ScheduleEditorModel::HourLeft, "7", true, "", fldHour,
         "7"},
        {"hour not a number counts as 0", &ScheduleEditorModel::HourTyped, &ScheduleEditorModel::HourLeft, "x", true,
         "", fldHour, "x"},
        {"minute 60", &ScheduleEditorModel::MinuteTyped, &ScheduleEditorModel::MinuteLeft, "60", false,
         "Minute must be between 0 and 59", fldMinute, "30"},
        {"second -1", &ScheduleEditorModel::SecondTyped, &ScheduleEditorModel::SecondLeft, "-1", false,
         "Second must be between 0 and 59", fldSecond, "15"},
        {"terminate 1441", &ScheduleEditorModel::TerminateTyped, &ScheduleEditorModel::TerminateLeft, "1441", false,
         "Termination time must be a number of minutes from 0 to 1440", fldTerminateAfter, "10"},
        {"terminate fraction", &ScheduleEditorModel::TerminateTyped, &ScheduleEditorModel::TerminateLeft, "2.5", true,
         "", fldTerminateAfter, "2.5"},
        {"terminate text", &ScheduleEditorModel::TerminateTyped, &ScheduleEditorModel::TerminateLeft, "ten", false,
         "Termination time must be a number of minutes from 0 to 1440", fldTerminateAfter, "10"},
        {"repeat 5", &ScheduleEditorModel::RepeatCountTyped, &ScheduleEditorModel::RepeatCountLeft, "5", true, "",
         fldDaySpec, "0111110*+0005103"},
        {"repeat 0", &ScheduleEditorModel::RepeatCountTyped, &ScheduleEditorModel::RepeatCountLeft, "0", false,
         "Repetition must be a number from 1 to 1440", fldDaySpec, "0111110*+0005103"},
        {"repeat 1441", &ScheduleEditorModel::RepeatCountTyped, &ScheduleEditorModel::RepeatCountLeft, "1441", false,
         "Repetition must be a number from 1 to 1440", fldDaySpec, "0111110*+0005103"},
        {"repeat 1440", &ScheduleEditorModel::RepeatCountTyped, &ScheduleEditorModel::RepeatCountLeft, "1440", true, "",
         fldDaySpec, "0111110*+1440103"},
        {"step 60", &ScheduleEditorModel::StepTyped, &ScheduleEditorModel::StepLeft, "60", false,
         "Interval must be a number from 1 to 59", fldDaySpec, "0111110*+0005103"},
        {"step 9", &ScheduleEditorModel::StepTyped, &ScheduleEditorModel::StepLeft, "9", true, "", fldDaySpec,
         "0111110*+0005109"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScheduleFixture f;
        f.stored()[fldDaySpec] = "0111110*+0005103";
        f.stored()[fldScheduleType] = "Month Week";  // unit 1 stays 1
        // Sets the unit digit to 1, an entry the Month Week list holds, so Ok has no unit to
        // clamp.
        f.stored()[fldDaySpec][13] = '1';
        ASSERT_TRUE(f.model.Load(1));
        std::string want = c.stored;
        if (c.field == fldDaySpec) want[13] = c.stored[13] == '3' ? '1' : c.stored[13];
        (f.model.*c.type)(c.typed);
        EXPECT_EQ((f.model.*c.leave)(), c.accepted);
        if (c.accepted) EXPECT_TRUE(f.prompt.asked.empty());
        else EXPECT_EQ(f.Messages(), std::vector<std::string>{c.message});
        ASSERT_TRUE(f.model.Ok());
        // The typed repeat and step values live after the '*', so only that tail of the day spec
        // is compared.
        if (c.field == fldDaySpec) EXPECT_EQ(f.stored()[fldDaySpec].substr(7), want.substr(7));
        else EXPECT_EQ(f.stored()[c.field], want);
    }
}

// A taken value is what the list shows afterwards: its entry when it reads
// as one, else the typed text with no entry selected.
TEST(ScheduleEditor, TakenTimeIsShownAsTyped) {
    const struct {
        const char* typed;
        std::optional<int> entry;
    } cases[] = {{"15", 15}, {"00", 0}, {"23", 23}, {"9", std::nullopt}, {"x", std::nullopt}, {"015", std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        ScheduleFixture f;
        ASSERT_TRUE(f.model.Load(1));
        f.model.HourTyped(c.typed);
        EXPECT_TRUE(f.model.HourLeft());
        // hour is the selected entry index; hourText is the text in the box.
        EXPECT_EQ(f.model.View().hour, c.entry);
        EXPECT_EQ(f.model.View().hourText, c.typed);
        f.model.MinuteTyped(c.typed);
        EXPECT_TRUE(f.model.MinuteLeft());
        EXPECT_EQ(f.model.View().minute, c.entry);
    }
}

// A refused hour puts back the stored text and its entry. A later choice from the list is stored
// as that entry's two-digit text.
TEST(ScheduleEditor, RefusedHourShowsTheStoredHourAgain) {
    ScheduleFixture f;
    ASSERT_TRUE(f.model.Load(1));
    f.model.HourTyped("30");
    EXPECT_FALSE(f.model.HourLeft());
    EXPECT_EQ(f.model.View().hourText, "07");
    EXPECT_EQ(f.model.View().hour, 7);
    f.model.HourChosen(9);
    ASSERT_TRUE(f.model.Ok());
    EXPECT_EQ(f.stored()[fldHour], "09");
}

// The watch interval is two step digits, then a unit digit: 0 for seconds, 1 for minutes, 2 for
// hours, going by these cases. Hours allow 1 to 23 and the others 1 to 59. A refused step is
// replaced by the top of its range, so Ok stores "232", "590" or "591".
TEST(ScheduleEditor, WatchIntervalIsCheckedAgainstItsUnit) {
    struct Case {
        const char* name;
        std::string interval, typed;
        bool accepted;
        std::string message, stored;
    };
    const Case cases[] = {
        {"hours below 24", "052", "5", true, "", "052"},
        {"hours 24", "052", "24", false, "Interval must be a number from 1 to 23", "232"},
        {"minutes 59", "101", "59", true, "", "591"},
        {"seconds 60", "100", "60", false, "Interval must be a number from 1 to 59", "590"},
        {"not a number", "101", "ab", false, "Interval must be a number from 1 to 59", "591"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScheduleFixture f;
        f.stored()[fldScheduleType] = "File Change";
        f.stored()[fldWatchInterval] = c.interval;
        ASSERT_TRUE(f.model.Load(1));
        // File Change uses this caption instead of Weekly's "Run once each".
        EXPECT_EQ(f.model.View().stepCaption, "Run only every");
        f.model.StepTyped(c.typed);
        EXPECT_EQ(f.model.StepLeft(), c.accepted);
        if (!c.accepted) { EXPECT_EQ(f.Messages(), std::vector<std::string>{c.message}); }
        ASSERT_TRUE(f.model.Ok());
        EXPECT_EQ(f.stored()[fldWatchInterval], c.stored);
    }
}

// Ok runs the step check itself when the box was typed in but never left. It refuses the value,
// shows the limit 23 in the box and writes nothing. Leaving the box then takes the 23, and the
// next Ok stores "232".
TEST(ScheduleEditor, OnWindowIntervalIsRefusedAtOkAndTheDialogStays) {
    ScheduleFixture f;
    f.stored()[fldScheduleType] = "On Window";
    f.stored()[fldWatchInterval] = "052";
    const EventRecord before = f.stored();
    ASSERT_TRUE(f.model.Load(1));
    f.model.StepTyped("30");  // typed, then OK without leaving the box
    EXPECT_FALSE(f.model.Ok());
    EXPECT_EQ(f.Messages(), std::vector<std::string>{"Interval must be a number from 1 to 23"});
    EXPECT_EQ(f.model.View().stepText, "23");
    EXPECT_EQ(f.stored(), before);
    EXPECT_TRUE(f.model.StepLeft());
    ASSERT_TRUE(f.model.Ok());
    EXPECT_EQ(f.stored()[fldWatchInterval], "232");
}

// "301" loads as unit 1. Choosing unit 0 keeps step 30, so Ok stores "300".
TEST(ScheduleEditor, UnitClickStoresTheWatchInterval) {
    ScheduleFixture f;
    f.stored()[fldScheduleType] = "On Window";
    ASSERT_TRUE(f.model.Load(1));
    EXPECT_EQ(f.model.View().unit, 1);
    f.model.UnitChosen(0);
    ASSERT_TRUE(f.model.Ok());
    EXPECT_EQ(f.stored()[fldWatchInterval], "300");
}

// The target holds path, timestamp and size, separated by '|'. Load reads the file's current state
// but leaves the stored record alone; only Ok replaces the old baseline with the timestamp and
// size read from the file.
TEST(ScheduleEditor, FileChangeTakesTheFilesCurrentStateAsItsBaseline) {
    ScheduleFixture f;
    f.stored()[fldScheduleType] = "File Change";
    f.stored()[fldWatchTarget] = "C:\\Data\\log.txt|12/1/2026 8:00:00 AM|100";
    f.files.files["C:\\Data\\log.txt"] = {"12/15/2026 9:00:00 AM", 250};
    const EventRecord before = f.stored();
    ASSERT_TRUE(f.model.Load(1));
    EXPECT_EQ(f.model.View().pathText, "C:\\Data\\log.txt");
    EXPECT_TRUE(f.model.View().pathFound);
    EXPECT_EQ(f.stored(), before);  // Cancel keeps the old baseline
    ASSERT_TRUE(f.model.Ok());
    EXPECT_EQ(f.stored()[fldWatchTarget], "C:\\Data\\log.txt|12/15/2026 9:00:00 AM|250");
}

// A missing, an unreadable and an empty path all show as not found. Ok then keeps the old target
// together with its baseline.
TEST(ScheduleEditor, PathOfNoFileTurnsRedAndKeepsTheTarget) {
    ScheduleFixture f;
    f.stored()[fldScheduleType] = "File Change";
    f.stored()[fldWatchTarget] = "C:\\Data\\log.txt|12/1/2026 8:00:00 AM|100";
    f.files.unreadable.insert("C:\\Data\\locked.txt");
    ASSERT_TRUE(f.model.Load(1));
    for (const char* typed : {"C:\\Data\\gone.txt", "C:\\Data\\locked.txt", ""}) {
        f.model.PathChanged(typed);
        EXPECT_FALSE(f.model.View().pathFound) << typed;
    }
    ASSERT_TRUE(f.model.Ok());
    EXPECT_EQ(f.stored()[fldWatchTarget], "C:\\Data\\log.txt|12/1/2026 8:00:00 AM|100");
}

// The picker opens in the folder of the stored path, up to and including its last backslash, with
// the file name as the default.
TEST(ScheduleEditor, ChosenWatchFileBecomesTheTarget) {
    ScheduleFixture f;
    f.stored()[fldScheduleType] = "File Change";
    f.stored()[fldWatchTarget] = "C:\\Old\\a.txt|t|1";
    ASSERT_TRUE(f.model.Load(1));
    const FilePickRequest r = f.model.WatchFilePick();
    EXPECT_EQ(r.title, "Select file to watch");
    EXPECT_EQ(r.initialFolder, "C:\\Old\\");
    EXPECT_EQ(r.fileName, "a.txt");
    // The explicit length keeps the filter's embedded NULs, which a plain literal conversion would
    // cut at the first one.
    EXPECT_EQ(r.filter, std::string("All files\0*.*\0", 14));
    EXPECT_EQ(r.flags, kOpenDialogFlags);
    f.files.files["D:\\New\\b.log"] = {"12/2/2026 1:02:03 PM", 7};
    // The picked path is used whole; the name half of the reply, with its NUL and trailing bytes,
    // never reaches the target.
    f.model.WatchFilePicked({"D:\\New\\b.log", std::string("b.log\0junk", 10)});
    EXPECT_EQ(f.model.View().pathText, "D:\\New\\b.log");
    ASSERT_TRUE(f.model.Ok());
    EXPECT_EQ(f.stored()[fldWatchTarget], "D:\\New\\b.log|12/2/2026 1:02:03 PM|7");
}

// Leaving Weekly for a watch mode shows empty title and path boxes. On Ok, a '|'-separated file
// target is cleared when On Window is chosen; a plain title is kept in either mode.
TEST(ScheduleEditor, SwitchingBetweenWatchModesKeepsTheOtherModesTargetUntilEdited) {
    struct Case {
        const char* name;
        ScheduleMode to;
        std::string target, storedAfter;
    };
    const Case cases[] = {
        {"file target cleared for On Window", ScheduleMode::OnWindow, "C:\\a.txt|t|1", ""},
        {"title kept for On Window", ScheduleMode::OnWindow, "Notepad", "Notepad"},
        {"title kept for File Change", ScheduleMode::FileChange, "Notepad", "Notepad"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScheduleFixture f;
        f.stored()[fldWatchTarget] = c.target;
        ASSERT_TRUE(f.model.Load(1));
        f.model.ModeChosen(int(c.to));
        EXPECT_EQ(f.model.View().titleText, "");
        EXPECT_EQ(f.model.View().pathText, "");
        ASSERT_TRUE(f.model.Ok());
        EXPECT_EQ(f.stored()[fldWatchTarget], c.storedAfter);
    }
    // Second part: a window picked through the shared working copy shows up after AfterWindowPick,
    // and a typed title then replaces it.
    ScheduleFixture f;
    f.stored()[fldScheduleType] = "On Window";
    ASSERT_TRUE(f.model.Load(1));
    EXPECT_EQ(f.model.View().titleText, "Notepad");
    EXPECT_EQ(f.model.WindowPick().field, WindowPickField::WatchTarget);
    f.core.WorkEvent[fldWatchTarget] = "Calculator";  // what the picker writes
    f.model.AfterWindowPick();
    EXPECT_EQ(f.model.View().titleText, "Calculator");
    f.model.TitleChanged("Calc*");
    ASSERT_TRUE(f.model.Ok());
    // Wildcard text is stored as typed.
    EXPECT_EQ(f.stored()[fldWatchTarget], "Calc*");
}

TEST(ScheduleEditor, TypedDateIsCheckedWhenItsBoxIsLeft) {
    ScheduleFixture f;
    f.stored()[fldScheduleType] = "One Date";
    ASSERT_TRUE(f.model.Load(1));
    // A valid date shows what OK will store, in the short form.
    f.model.DateTyped("12/24/2026");
    EXPECT_TRUE(f.model.DateLeft());
    EXPECT_EQ(f.model.View().dateText, "12/24/2026");
    // Month-name dates also go through ReadEnUsDate, and they are shown back as m/d/yyyy.
    f.model.DateTyped("July 4, 2027");
    EXPECT_TRUE(f.model.DateLeft());
    EXPECT_EQ(f.model.View().dateText, "7/4/2027");
    // February 2027 has no 30th: one message is raised, and the box shows the last good date
    // again.
    f.model.DateTyped("2/30/2027");
    EXPECT_FALSE(f.model.DateLeft());
    EXPECT_EQ(f.Messages(), std::vector<std::string>{"Invalid Date.  Please enter a different date."});
    EXPECT_EQ(f.model.View().dateText, "7/4/2027");
    // An empty box is accepted and changes nothing, so Ok stores July 4 with the loaded tail
    // "*-0002204".
    f.model.DateTyped("");
    EXPECT_TRUE(f.model.DateLeft());
    ASSERT_TRUE(f.model.Ok());
    EXPECT_EQ(f.stored()[fldDateSpec], "07-04-2027*-0002204");
}

// Now fills the day controls of each mode. Weekly ticks only Tuesday (index 2). Month Day selects
// index 14, the "15th". Month Week writes '3' at Tuesday's position for the third week. The two
// watch modes ask the dialog to open a picker instead.
TEST(ScheduleEditor, NowPutsTodayIntoTheDayControlsOfEachMode) {
    ScheduleFixture f;  // Tuesday 15 December 2026, 09:41:07
    ASSERT_TRUE(f.model.Load(1));
    EXPECT_EQ(f.model.NowForDay(), NowAction::Done);
    EXPECT_EQ(f.model.View().days, (std::array<bool, 7>{false, false, true, false, false, false, false}));
    f.model.ModeChosen(int(ScheduleMode::MonthDay));
    f.model.NowForDay();
    EXPECT_EQ(f.model.View().dayOfMonth, 14);
    f.model.ModeChosen(int(ScheduleMode::MonthWeek));
    f.model.NowForDay();
    ASSERT_TRUE(f.model.Ok());
    EXPECT_EQ(f.stored()[fldDaySpec].substr(0, 7), "0030000");  // 3rd Tuesday
    f.model.ModeChosen(int(ScheduleMode::OnWindow));
    EXPECT_EQ(f.model.NowForDay(), NowAction::PickWindow);
    f.model.ModeChosen(int(ScheduleMode::FileChange));
    EXPECT_EQ(f.model.NowForDay(), NowAction::PickFile);
}

// In One Date, Now only asks for focus to move to the date box. NowForTime fills in both the date
// and the time, but the date reaches the spec only once the box is left.
TEST(ScheduleEditor, CtrlNInOneDatePutsTodayAndTheTimeInPlace) {
    ScheduleFixture f;
    f.stored()[fldScheduleType] = "One Date";
    ASSERT_TRUE(f.model.Load(1));
    EXPECT_EQ(f.model.NowForDay(), NowAction::FocusDate);
    f.model.NowForTime();
    const ScheduleView v = f.model.View();
    EXPECT_EQ(v.dateText, "12/15/2026");
    EXPECT_EQ(v.hourText, "09");
    EXPECT_TRUE(f.model.DateLeft());  // the focus went there; leaving it stores it
    ASSERT_TRUE(f.model.Ok());
    // The stored date uses dashes with a two-digit month and day, unlike the m/d/yyyy shown in the
    // box.
    EXPECT_EQ(f.stored()[fldDateSpec], "12-15-2026*-0002204");
    EXPECT_EQ(f.stored()[fldHour], "09");
    // Time fields are stored with two digits, seconds included ("07").
    EXPECT_EQ(f.stored()[fldMinute], "41");
    EXPECT_EQ(f.stored()[fldSecond], "07");
}

// Hour 25 has no list entry, so nothing is selected, yet its text is kept and written back. An
// empty minute is written as "00".
TEST(ScheduleEditor, StoredTimeTheListsCannotShowIsKept) {
    ScheduleFixture f;
    f.stored()[fldHour] = "25";
    f.stored()[fldMinute] = "";
    ASSERT_TRUE(f.model.Load(1));
    EXPECT_FALSE(f.model.View().hour.has_value());
    EXPECT_EQ(f.model.View().hourText, "25");
    ASSERT_TRUE(f.model.Ok());
    EXPECT_EQ(f.stored()[fldHour], "25");
    EXPECT_EQ(f.stored()[fldMinute], "00");
}

// A Task gets no close timer, and the repeat caption names the record's type.
TEST(ScheduleEditor, TaskHasNoCloseTimer) {
    ScheduleFixture f;
    f.stored()[fldType] = "Task";
    ASSERT_TRUE(f.model.Load(1));
    EXPECT_FALSE(f.model.View().terminateEnabled);
    EXPECT_EQ(f.model.View().repeatCaption, " Repeat this Task");
}

// The command line's extension picks an MCI device type, matched without regard to case
// ("tune.MID"). A path containing spaces is quoted; a path already quoted keeps a single pair of
// quotes. Other extensions, and an empty line, give no commands.
TEST(ScheduleEditor, MediaLengthAsksTheDeviceOfTheFilesKind) {
    struct Case {
        std::string cmdLine;
        std::optional<std::string> open;
    };
    const Case cases[] = {
        {"C:\\Music\\My Song.mp3", "open \"C:\\Music\\My Song.mp3\" type MPEGVideo alias tName"},
        {"\"C:\\Sounds\\a b.wav\"", "open \"C:\\Sounds\\a b.wav\" type waveaudio alias tName"},
        {"clip.avi", "open clip.avi type avivideo alias tName"},
        {"tune.MID", "open tune.MID type Sequencer alias tName"},
        {"notes.txt", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cmdLine);
        ScheduleFixture f;
        f.stored()[fldCmdLine] = c.cmdLine;
        ASSERT_TRUE(f.model.Load(1));
        const auto commands = f.model.MediaLengthCommands();
        ASSERT_EQ(commands.has_value(), c.open.has_value());
        if (!commands) continue;
        // The sequence opens the file under the alias tName, switches to milliseconds, asks for
        // the length, then closes the device.
        EXPECT_EQ(*commands, (std::vector<std::string>{*c.open, "set tName time format milliseconds",
                                                       "status tName length", "close tName"}));
    }
    ScheduleFixture f;
    ASSERT_TRUE(f.model.Load(1));
    // An empty reply is refused and leaves the close timer at 10.
    EXPECT_FALSE(f.model.MediaLengthAnswered(""));
    EXPECT_EQ(f.model.View().terminateText, "10");
    // 210000 ms / 60000 = 3.5 minutes. It is shown through FormatHashDecimals and stored after the
    // box is left.
    EXPECT_TRUE(f.model.MediaLengthAnswered("210000"));
    EXPECT_EQ(f.model.View().terminateText, "3.5");
    EXPECT_TRUE(f.model.TerminateLeft());
    ASSERT_TRUE(f.model.Ok());
    EXPECT_EQ(f.stored()[fldTerminateAfter], "3.5");
}

// At most two decimals, rounded (0.016 gives ".02", 125.004 gives "125."). No zero comes before
// the point, and the point stays even when there are no decimals ("3.").
TEST(ScheduleEditor, HashDecimalsFormat) {
    const std::pair<double, const char*> cases[] = {{3.5, "3.5"}, {0.5, ".5"}, {3.0, "3."}, {1.25, "1.25"},
                                                    {125.004, "125."}, {0.016, ".02"}};
    for (const auto& [value, text] : cases) EXPECT_EQ(FormatHashDecimals(value), text) << value;
}

// 31 ordinal entries with English suffixes, 11th to 13th included, then "Last" at index 31.
TEST(ScheduleEditor, ListsHoldTheirEntries) {
    const auto days = DayOfMonthEntries();
    ASSERT_EQ(days.size(), 32u);
    const std::pair<int, const char*> spots[] = {{0, "1st"},   {1, "2nd"},   {2, "3rd"},   {3, "4th"},
                                                 {10, "11th"}, {11, "12th"}, {20, "21st"}, {21, "22nd"},
                                                 {22, "23rd"}, {29, "30th"}, {30, "31st"}, {31, "Last"}};
    for (const auto& [index, text] : spots) EXPECT_EQ(days[std::size_t(index)], text);
    // TwoDigitEntries(n) holds "00" up to n−1, each padded to two digits.
    EXPECT_EQ(TwoDigitEntries(24).back(), "23");
    EXPECT_EQ(TwoDigitEntries(60)[5], "05");
}

// The question defaults to today in mm-dd-yyyy. An empty answer is Cancel and raises no message.
// Duplicates are found by date, not by text: "01-01-2027" matches "1/1/2027", and "12/25/2026"
// matches the loaded long form. Each kept date is stored in the long weekday form followed by '+'.
TEST(ScheduleEditor, ExcludedDatesAreAddedOnceInTheLongForm) {
    ScheduleFixture f;
    ASSERT_TRUE(f.model.Load(1));
    const auto q = f.model.AddDateQuestion();
    EXPECT_EQ(q.title, "Exlude Date");
    EXPECT_EQ(q.defaultAnswer, "12-15-2026");
    f.model.AddExcludedDate("");             // Cancel
    f.model.AddExcludedDate("1/1/2027");
    f.model.AddExcludedDate("01-01-2027");  // another spelling of the same day
    f.model.AddExcludedDate("12/25/2026");  // the one loaded
    f.model.AddExcludedDate("someday");
    EXPECT_EQ(f.Messages(), (std::vector<std::string>{"Date already exists in list", "Date already exists in list",
                                                      "Not a valid date"}));
    ASSERT_TRUE(f.model.Ok());
    EXPECT_EQ(f.stored()[fldDateExclusions], "Friday, December 25, 2026+Friday, January 1, 2027+");
}

// Delete needs a selected entry. Removing the last date stores an empty field, without a lone '+'.
TEST(ScheduleEditor, DeletingTheOnlyExcludedDateStoresNone) {
    ScheduleFixture f;
    ASSERT_TRUE(f.model.Load(1));
    f.model.DeleteExcludedDate();
    EXPECT_EQ(f.Messages(), std::vector<std::string>{"Nothing selected to remove"});
    f.model.ExcludedClicked(0);
    f.model.DeleteExcludedDate();
    EXPECT_TRUE(f.model.View().excludedShown.empty());
    ASSERT_TRUE(f.model.Ok());
    EXPECT_EQ(f.stored()[fldDateExclusions], "");
}

// Saving writes the joined '+' list as one line ending in CRLF and records the chosen name in
// settings. Opening reads only the first line, splits it at each '+', drops the text after the
// last '+' ("tail"), and replaces the whole list.
TEST(ScheduleEditor, ExclusionFileSavesOneLineAndLoadsItBack) {
    ScheduleFixture f;
    // Points the exclusion folder at the fixture's folder.
    f.core.settings.DateExFilePath = f.folder.dir();
    ASSERT_TRUE(f.model.Load(1));
    f.model.AddExcludedDate("1/1/2027");
    const FilePickRequest save = f.model.ExclusionFilePick(true);
    EXPECT_EQ(save.title, "Save date exclusion file");
    // The explicit length of 39 keeps the NULs inside the filter.
    EXPECT_EQ(save.filter, std::string("Tavrix date exclusion file\0*.ede;*.txt\0", 39));
    EXPECT_EQ(save.fileName, "datesdef.ede");
    EXPECT_EQ(save.flags, kSaveDialogFlags);
    EXPECT_EQ(f.model.ExclusionFilePick(false).flags, kOpenDialogFlags);
    f.model.ExclusionFileSaved({f.folder.Path("mine.ede"), "mine.ede"});
    EXPECT_EQ(f.folder.Read("mine.ede"), "Friday, December 25, 2026+Friday, January 1, 2027+\r\n");
    EXPECT_EQ(f.core.settings.DateExFileName, "mine.ede");

    f.folder.Write("other.txt", "Monday, May 3, 2027+Tuesday, May 4, 2027+tail\r\nignored+\r\n");
    f.model.ExclusionFileOpened({f.folder.Path("other.txt"), "other.txt"});
    EXPECT_EQ(f.model.View().excludedShown,
              (std::vector<std::string>{"Monday, May 3, 2027", "Tuesday, May 4, 2027"}));
    EXPECT_EQ(f.core.settings.DateExFileName, "other.txt");
    ASSERT_TRUE(f.model.Ok());
    EXPECT_EQ(f.stored()[fldDateExclusions], "Monday, May 3, 2027+Tuesday, May 4, 2027+");
}

// An empty first line, a first line with no '+', and a file that isn't there all leave the loaded
// list as it was.
TEST(ScheduleEditor, ExclusionFileThatHoldsNoDatesChangesNothing) {
    struct Case {
        const char* name;
        std::optional<std::string> content;  // none: no file
    };
    const Case cases[] = {{"empty line", std::string("\r\nMonday, May 3, 2027+\r\n")},
                          {"no plus", std::string("Monday, May 3, 2027\r\n")},
                          {"missing file", std::nullopt}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScheduleFixture f;
        if (c.content) f.folder.Write("dates.ede", *c.content);
        ASSERT_TRUE(f.model.Load(1));
        f.model.ExclusionFileOpened({f.folder.Path("dates.ede"), "dates.ede"});
        EXPECT_EQ(f.model.View().excludedShown, std::vector<std::string>{"Friday, December 25, 2026"});
    }
    // Saving an empty list creates no file.
    ScheduleFixture f;
    ASSERT_TRUE(f.model.Load(1));
    f.model.ExcludedClicked(0);
    f.model.DeleteExcludedDate();
    f.model.ExclusionFileSaved({f.folder.Path("none.ede"), "none.ede"});
    EXPECT_FALSE(f.folder.Exists("none.ede"));
}

// The panel's shown state is kept in the shared core, so a second model over the same core opens
// with the panel shown.
TEST(ScheduleEditor, ExclusionPanelStateOutlivesTheDialog) {
    ScheduleFixture f;
    ASSERT_TRUE(f.model.Load(1));
    EXPECT_FALSE(f.model.View().showExclusions);
    f.model.ToggleExclusions();
    ScheduleEditorModel again(f.core, f.files, ReadEnUsDate);
    ASSERT_TRUE(again.Load(1));
    EXPECT_TRUE(again.View().showExclusions);
}

// Only rows 0 and 1 exist, so row 7 can't load.
TEST(ScheduleEditor, LoadOfNoEventFails) {
    ScheduleFixture f;
    EXPECT_FALSE(f.model.Load(7));
}

}  // namespace
}  // namespace tavrix
