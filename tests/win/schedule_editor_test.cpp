// The schedule dialog on a real desktop: what the controls show for an
// event, and what OK and Cancel leave in it.
#include "editors/schedule_editor_win32.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/test_support.h"
#include "window_test_support.h"

namespace tavrix {
namespace {

using test::TextOf;

using test::Choose;
using test::Click;
using test::ComboText;
using test::Visible;

// Two events are stored and the edited one is row 1, so every test passes index 1 to
// ShowScheduleEditor; row 0 is an empty record, and RowMap and gSelectedRow both cover row 1.
struct ScheduleDialogFixture : test::CoreFixture {
    ScheduleDialogFixture() {
        EventRecord e;
        e[fldDescription] = "Nightly";
        e[fldProgram] = "job.exe";
        // The case tables below show how this spec splits: typing 7 as the repeat count turns 0003
        // into 0007, and typing 05 as the interval turns the final 02 into 05. The dialog shows it
        // as Monday and Friday ticked, repeat on, count 3 and step 02 in Hours.
        e[fldDaySpec] = "0100010*+0003102";
        e[fldHour] = "07";
        e[fldMinute] = "30";
        e[fldSecond] = "05";
        e[fldTerminateAfter] = "15";
        e[fldType] = "Event";
        e[fldScheduleType] = "Weekly";
        // The date spec is shown only in One Date mode; the date case stores a typed 7/4/2027 as
        // 07-04-2027 and keeps the suffix after the date.
        e[fldDateSpec] = "06-01-2027*-0001001";
        core.EventTable.Replace({EventRecord{}, e});
        core.RowMap = {{0, ""}, {1, ""}};
        core.gSelectedRow = 1;
    }
    // Edit gives a pointer into the live table, so reading through it after the dialog closes
    // shows what OK stored.
    EventRecord& stored() { return *core.EventTable.Edit(1); }
};

// A single scripted pass reads every control as the dialog opens, switches the mode twice to see
// which groups show, picks hour 22 and presses OK; the stored event must then differ only in the
// fields this touched.
TEST(ScheduleEditorDialog, ShowsTheScheduleAndOkWritesTheNewModeAndTime) {
    ScheduleDialogFixture f;
    // A copy taken before the dialog runs, used as the base of the expected record.
    EventRecord before = f.stored();
    // Each after-switch flag starts at the opposite of its expected value, so a step that never
    // ran fails its check instead of passing by default.
    struct Seen {
        std::string mode, hour, minute, second, terminate, repeatCaption, count, step, unit, caption;
        bool monday = false, tuesday = false, friday = false, repeat = false, daysShown = false, dateShown = false;
        bool dateShownAfter = false, daysShownAfter = true, timeShownInWatch = true;
    } seen;
    // The step reads every control before it changes any, so the first readings reflect the stored
    // event and not the script's own choices.
    test::ModalScript script("Event Schedule", {{0, [&](HWND d) {
        seen.caption = TextOf(d);
        seen.mode = ComboText(d, IDC_SCHEDULE_MODE);
        seen.hour = ComboText(d, IDC_SCHEDULE_HOUR);
        seen.minute = ComboText(d, IDC_SCHEDULE_MINUTE);
        seen.second = ComboText(d, IDC_SCHEDULE_SECOND);
        seen.terminate = TextOf(::GetDlgItem(d, IDC_SCHEDULE_TERMINATE));
        seen.repeatCaption = TextOf(::GetDlgItem(d, IDC_SCHEDULE_REPEAT));
        seen.count = TextOf(::GetDlgItem(d, IDC_SCHEDULE_REPEAT_COUNT));
        seen.step = TextOf(::GetDlgItem(d, IDC_SCHEDULE_STEP));
        seen.unit = ComboText(d, IDC_SCHEDULE_STEP_UNIT);
        seen.monday = ::IsDlgButtonChecked(d, IDC_SCHEDULE_MONDAY) == BST_CHECKED;
        seen.tuesday = ::IsDlgButtonChecked(d, IDC_SCHEDULE_TUESDAY) == BST_CHECKED;
        seen.friday = ::IsDlgButtonChecked(d, IDC_SCHEDULE_FRIDAY) == BST_CHECKED;
        seen.repeat = ::IsDlgButtonChecked(d, IDC_SCHEDULE_REPEAT) == BST_CHECKED;
        seen.daysShown = Visible(d, IDC_SCHEDULE_SUNDAY);
        seen.dateShown = Visible(d, IDC_SCHEDULE_DATE);
        // The first reads showed the day boxes and no date box for Weekly, so these switches test
        // that each mode swaps which groups are visible.
        Choose(d, IDC_SCHEDULE_MODE, 4);  // On Window: no time lists
        seen.timeShownInWatch = Visible(d, IDC_SCHEDULE_HOUR);
        Choose(d, IDC_SCHEDULE_MODE, 3);  // One Date
        seen.dateShownAfter = Visible(d, IDC_SCHEDULE_DATE);
        seen.daysShownAfter = Visible(d, IDC_SCHEDULE_SUNDAY);
        // Choosing index 22 of the hour list is what stores the hour "22" checked below.
        Choose(d, IDC_SCHEDULE_HOUR, 22);
        Click(d, IDOK);
    }}});
    // OK makes ShowScheduleEditor return true; the parent window is null and 1 is the row edited.
    EXPECT_TRUE(ShowScheduleEditor(f.core, nullptr, 1, "Event Schedule"));
    // If the dialog closed before the script ran, every seen value would still be its default, so
    // nothing below would mean anything.
    ASSERT_TRUE(script.finished());
    EXPECT_EQ(seen.caption, "Event Schedule");
    EXPECT_EQ(seen.mode, "Weekly");
    EXPECT_EQ(seen.hour, "07");
    EXPECT_EQ(seen.minute, "30");
    EXPECT_EQ(seen.second, "05");
    EXPECT_EQ(seen.terminate, "15");
    EXPECT_EQ(seen.repeatCaption, " Repeat this Event");
    EXPECT_EQ(seen.count, "3");
    EXPECT_EQ(seen.step, "02");
    EXPECT_EQ(seen.unit, "Hours");
    EXPECT_TRUE(seen.monday);
    EXPECT_FALSE(seen.tuesday);
    EXPECT_TRUE(seen.friday);
    EXPECT_TRUE(seen.repeat);
    EXPECT_TRUE(seen.daysShown);
    EXPECT_FALSE(seen.dateShown);
    EXPECT_FALSE(seen.timeShownInWatch);
    EXPECT_TRUE(seen.dateShownAfter);
    EXPECT_FALSE(seen.daysShownAfter);

    // The whole record is compared, so any field that OK writes beyond mode, hour and the watch
    // interval fails the test.
    EventRecord expected = before;
    expected[fldScheduleType] = "One Date";
    expected[fldHour] = "22";
    expected[fldWatchInterval] = "0";  // the watch mode's unit list stored "Seconds" as it opened
    EXPECT_EQ(f.stored(), expected);
}

// Typing into a box and pressing Enter keeps what was typed: OK runs the
// box's own check first, as leaving it would.
TEST(ScheduleEditorDialog, EnterInABoxKeepsTheTypedValue) {
    // Each case names its box, what to type, the field that changes and the full string expected
    // there; oneDate switches to One Date first because the date box is hidden in Weekly mode.
    struct Case {
        const char* what;
        int box;
        const char* typed;
        int field;
        const char* stored;
        bool oneDate;
    };
    const Case cases[] = {
        {"hour", IDC_SCHEDULE_HOUR, "11", fldHour, "11", false},
        {"minute", IDC_SCHEDULE_MINUTE, "45", fldMinute, "45", false},
        {"second", IDC_SCHEDULE_SECOND, "20", fldSecond, "20", false},
        {"terminate after", IDC_SCHEDULE_TERMINATE, "25", fldTerminateAfter, "25", false},
        {"repeat count", IDC_SCHEDULE_REPEAT_COUNT, "7", fldDaySpec, "0100010*+0007102", false},
        {"interval", IDC_SCHEDULE_STEP, "05", fldDaySpec, "0100010*+0003105", false},
        {"date", IDC_SCHEDULE_DATE, "7/4/2027", fldDateSpec, "07-04-2027*-0001001", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new fixture for each case, so each one starts from the same stored event.
        ScheduleDialogFixture f;
        test::ModalScript script("Event Schedule",
                                 {{0,
                                   [&](HWND d) {
                                       if (c.oneDate) Choose(d, IDC_SCHEDULE_MODE, 3);
                                       // WM_NEXTDLGCTL with TRUE in lParam moves the focus to this
                                       // exact control the way the dialog manager does, rather
                                       // than through a bare SetFocus.
                                       HWND box = ::GetDlgItem(d, c.box);
                                       ::SendMessageA(d, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(box), TRUE);
                                       // For a time list the focus lands on the list's inner edit
                                       // and not on the control itself, so the keys go to whatever
                                       // holds the focus now.
                                       HWND edit = ::GetFocus();
                                       ::SendMessageA(edit, EM_SETSEL, 0, -1);
                                       // The keys are posted, not sent, so the dialog's own loop
                                       // handles them after this step returns, with Enter last.
                                       for (const char* p = c.typed; *p; ++p) ::PostMessageA(edit, WM_CHAR, *p, 1);
                                       ::PostMessageA(edit, WM_KEYDOWN, VK_RETURN, 1);
                                       ::PostMessageA(edit, WM_KEYUP, VK_RETURN, 0xC0000001);
                                   }}});
        // Enter acts as OK here, so the dialog returns true without any click.
        EXPECT_TRUE(ShowScheduleEditor(f.core, nullptr, 1, "Event Schedule")) << "Enter is OK";
        ASSERT_TRUE(script.finished());
        // The case table holds the field as an int, while the record is indexed by size_t.
        EXPECT_EQ(f.stored()[std::size_t(c.field)], c.stored);
    }
}

// Typed on the keyboard as a user does: Tab into the list (its text comes up
// selected), the digits, Tab out. The value is checked on leaving.
TEST(ScheduleEditorDialog, TypedTimesAreTakenAndCheckedOnLeaving) {
    // Unlike the Enter test, these keys are pressed with test::PressKeys and not posted to one
    // window, so the dialog's focus handling decides where they land.
    struct Case {
        const char* what;
        int box;
        std::string typed;
        int field;
        const char* stored;
        const char* refusal;  // "" when the value is taken
        const char* shown;    // the list's text after leaving
    };
    // A refused value keeps the stored value (07 or 30) and the list shows it again; a one-digit
    // hour is stored as typed, with no padding.
    const Case cases[] = {
        {"two-digit hour", IDC_SCHEDULE_HOUR, "15", fldHour, "15", "", "15"},
        {"one-digit hour, as typed", IDC_SCHEDULE_HOUR, "9", fldHour, "9", "", "9"},
        {"hour past 23", IDC_SCHEDULE_HOUR, "25", fldHour, "07",
         "Sorry, I only understand standard EARTH time in\nmilitary form. Hour must be between 0 and 23.", "07"},
        {"minute", IDC_SCHEDULE_MINUTE, "45", fldMinute, "45", "", "45"},
        {"minute past 59", IDC_SCHEDULE_MINUTE, "60", fldMinute, "30", "Minute must be between 0 and 59", "30"},
        {"second", IDC_SCHEDULE_SECOND, "59", fldSecond, "59", "", "59"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScheduleDialogFixture f;
        // One answer is queued for a refusal prompt; cases whose value is taken must leave asked
        // empty.
        f.prompt.answers = {PromptAnswer::Ok};
        std::string shown;
        bool reached = false;
        test::ModalScript script(
            "Event Schedule",
            {{0,
              [&](HWND d) {
                  ::SetForegroundWindow(d);
                  // The focus goes to the control before the list and Tab then enters the list,
                  // which is the way a user tabs in.
                  HWND before = ::GetNextDlgTabItem(d, ::GetDlgItem(d, c.box), TRUE);
                  ::SendMessageA(d, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(before), TRUE);
                  test::PressKeys({VK_TAB});
              },
             },
             {150,
              [&](HWND d) {
                  // The focus sits on the list's inner edit, so its parent is compared with the
                  // list.
                  reached = ::GetParent(::GetFocus()) == ::GetDlgItem(d, c.box);
                  for (char digit : c.typed) test::PressKeys({WORD(digit)});
                  test::PressKeys({VK_TAB});
              }},
             {300, [&](HWND d) {
                  // Read after the Tab out, so a refusal's restored text is what gets compared.
                  shown = TextOf(::GetDlgItem(d, c.box));
                  Click(d, IDOK);
              }}});
        EXPECT_TRUE(ShowScheduleEditor(f.core, nullptr, 1, "Event Schedule"));
        ASSERT_TRUE(script.finished());
        // If Tab never reached the list, the digits went somewhere else and the field checks would
        // prove nothing.
        ASSERT_TRUE(reached) << "Tab never reached the list";
        EXPECT_EQ(f.stored()[std::size_t(c.field)], c.stored);
        EXPECT_EQ(shown, c.shown);
        if (*c.refusal) {
            ASSERT_EQ(f.prompt.asked.size(), 1u);
            EXPECT_EQ(f.prompt.asked[0].text, c.refusal);
        } else {
            EXPECT_TRUE(f.prompt.asked.empty()) << f.prompt.asked[0].text;
        }
    }
}

// A later visit to a time list takes a retyped value as well: whether the
// user comes back by Shift+Tab or the list took the focus back after a
// refusal, its text comes up selected and what is typed replaces it.
TEST(ScheduleEditorDialog, RetypedTimesReplaceTheOldText) {
    // Each case visits a list twice: the first value is either taken and Shift+Tab comes back, or
    // refused so the list keeps the focus; the second visit types 9, which has to replace the old
    // text whole.
    struct Case {
        const char* what;
        int box;
        const char* first;  // typed at the first visit, left by Tab
        bool refused;       // the first is refused and the list takes the focus back; else Shift+Tab comes back
        int field;
    };
    const Case cases[] = {
        {"hour, back by Shift+Tab", IDC_SCHEDULE_HOUR, "15", false, fldHour},
        {"minute, back by Shift+Tab", IDC_SCHEDULE_MINUTE, "45", false, fldMinute},
        {"second, back by Shift+Tab", IDC_SCHEDULE_SECOND, "20", false, fldSecond},
        {"hour after a refusal", IDC_SCHEDULE_HOUR, "25", true, fldHour},
        {"minute after a refusal", IDC_SCHEDULE_MINUTE, "60", true, fldMinute},
        {"second after a refusal", IDC_SCHEDULE_SECOND, "75", true, fldSecond},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScheduleDialogFixture f;
        f.prompt.answers = {PromptAnswer::Ok};
        bool back = false;
        auto typeAndLeave = [](const char* digits) {
            for (const char* p = digits; *p; ++p) test::PressKeys({WORD(*p)});
            test::PressKeys({VK_TAB});
        };
        // The steps are built as a vector because the Shift+Tab step exists only for cases whose
        // first value was taken.
        std::vector<test::ModalScript::Step> steps = {
            {0,
             [&](HWND d) {
                 ::SetForegroundWindow(d);
                 HWND before = ::GetNextDlgTabItem(d, ::GetDlgItem(d, c.box), TRUE);
                 ::SendMessageA(d, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(before), TRUE);
                 test::PressKeys({VK_TAB});
             }},
            {150, [&](HWND) { typeAndLeave(c.first); }}};
        if (!c.refused) steps.push_back({300, [](HWND) { test::PressKeys({VK_SHIFT, VK_TAB}); }});
        steps.push_back({300, [&](HWND d) {
                             // Checked on both paths before typing, so after a refusal the list
                             // must still hold the focus.
                             back = ::GetParent(::GetFocus()) == ::GetDlgItem(d, c.box);
                             typeAndLeave("9");
                         }});
        steps.push_back({300, [&](HWND d) { Click(d, IDOK); }});
        test::ModalScript script("Event Schedule", std::move(steps));
        EXPECT_TRUE(ShowScheduleEditor(f.core, nullptr, 1, "Event Schedule"));
        ASSERT_TRUE(script.finished());
        ASSERT_TRUE(back) << "the list did not have the focus";
        // A stored 9, and not for example 159, shows the old text was selected and replaced.
        EXPECT_EQ(f.stored()[std::size_t(c.field)], "9");
        // A refused first value adds exactly one prompt; the 9 typed afterwards is never refused.
        EXPECT_EQ(f.prompt.asked.size(), c.refused ? 1u : 0u);
    }
}

// A bad hour typed, then the user goes to another window: no refusal pops
// up over it. Back in the dialog the list still holds the typed text and
// the focus; moving on inside the dialog refuses it, once.
TEST(ScheduleEditorDialog, ATypedValueIsCheckedInsideTheDialogNotWhenTheUserGoesElsewhere) {
    ScheduleDialogFixture f;
    f.prompt.answers = {PromptAnswer::Ok};
    // A visible top-level EDIT window made by this process gives the foreground somewhere else to
    // go.
    HWND other = ::CreateWindowExA(0, "EDIT", "another program", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 700, 500, 300,
                                   120, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(other, nullptr);
    // Both start at 99, so a step that never ran cannot look like zero prompts.
    std::size_t askedAway = 99, askedBack = 99;
    std::string textBack;
    bool focusBack = false;
    test::ModalScript script(
        "Event Schedule",
        {{0,
          [&](HWND d) {
              ::SetForegroundWindow(d);
              ::SendMessageA(d, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(::GetDlgItem(d, IDC_SCHEDULE_HOUR)), TRUE);
              // Types 25, an hour past 23, and stays in the list.
              for (WORD key : {WORD('2'), WORD('5')}) test::PressKeys({key});
          }},
         {200, [&](HWND) { ::SetForegroundWindow(other); }},
         {300,
          [&](HWND d) {
              // Counted while the other window is in front; a check run when the dialog lost
              // activation would already have prompted.
              askedAway = f.prompt.asked.size();
              ::SetForegroundWindow(d);
          }},
         {300,
          [&](HWND d) {
              askedBack = f.prompt.asked.size();
              textBack = TextOf(::GetDlgItem(d, IDC_SCHEDULE_HOUR));
              focusBack = ::GetParent(::GetFocus()) == ::GetDlgItem(d, IDC_SCHEDULE_HOUR);
              // A Tab inside the dialog is what makes the check run, and it runs once.
              test::PressKeys({VK_TAB});
          }},
         {300, [&](HWND d) { Click(d, IDOK); }}});
    EXPECT_TRUE(ShowScheduleEditor(f.core, nullptr, 1, "Event Schedule"));
    ::DestroyWindow(other);
    ASSERT_TRUE(script.finished());
    EXPECT_EQ(askedAway, 0u) << "a refusal popped up over the other window";
    EXPECT_EQ(askedBack, 0u);
    EXPECT_EQ(textBack, "25");
    EXPECT_TRUE(focusBack);
    ASSERT_EQ(f.prompt.asked.size(), 1u) << "Tab inside the dialog checks it";
    // The refused 25 is never stored, so the hour stays 07.
    EXPECT_EQ(f.stored()[fldHour], "07");
}

// Mode, hour and the exclusion panel are all changed and then Cancel is pressed: the event must
// come back unchanged, but the panel's flag lives in core.editors and stays set.
TEST(ScheduleEditorDialog, CancelLeavesTheEventAlone) {
    ScheduleDialogFixture f;
    const EventRecord before = f.stored();
    test::ModalScript script("Event Schedule", {{0, [&](HWND d) {
        Choose(d, IDC_SCHEDULE_MODE, 1);
        Choose(d, IDC_SCHEDULE_HOUR, 3);
        Click(d, IDC_SCHEDULE_EXCLUDE);
        Click(d, IDCANCEL);
    }}});
    // Cancel makes ShowScheduleEditor return false.
    EXPECT_FALSE(ShowScheduleEditor(f.core, nullptr, 1, "Event Schedule"));
    ASSERT_TRUE(script.finished());
    EXPECT_EQ(f.stored(), before);
    EXPECT_TRUE(f.core.editors.gShowExclusions);  // the panel's state outlives the dialog
}

}  // namespace
}  // namespace tavrix
