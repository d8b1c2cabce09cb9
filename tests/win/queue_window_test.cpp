// frmQued on a real desktop over a queue of fake programs: the empty queue,
// the rows counting down, the row forms by width, and the two buttons.
#include "mainwin/queue_window_win32.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/test_support.h"
#include "mainwin/queue_window_model.h"
#include "win/window_test_support.h"

namespace tavrix {
namespace {

using test::ModalScript;

// Now is fixed to one date while TickMs follows the real tick count, so end ticks set by Queue run
// down in real time as the script's steps wait.
class RealTicks : public Clock {
public:
    LocalDateTime Now() const override { return LocalDateTime{2026, 12, 15, 10, 0, 0, 0, WeekdayOf(2026, 12, 15)}; }
    std::uint64_t TickMs() const override { return ::GetTickCount64(); }
};

// Reads every line of the queue list box back as text, in list order, into a zeroed 512-char
// buffer each; an empty list gives an empty vector.
std::vector<std::string> Rows(HWND dialog) {
    HWND list = ::GetDlgItem(dialog, kQueueListId);
    std::vector<std::string> rows;
    const LRESULT n = ::SendMessageA(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
        char text[512] = {};
        ::SendMessageA(list, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
        rows.emplace_back(text);
    }
    return rows;
}

using test::Enabled;

// LB_SETCURSEL changes the selection without sending LBN_SELCHANGE to the dialog.
void Select(HWND dialog, int row) { ::SendDlgItemMessageA(dialog, kQueueListId, LB_SETCURSEL, WPARAM(row), 0); }
// Sends the same WM_COMMAND a button click sends, with no control handle in lParam, and returns
// once the dialog has handled it.
void Press(HWND dialog, int id) { ::SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
// Every script that is meant to finish ends the window this way.
void Close(HWND dialog) { Press(dialog, kQueueCloseId); }

// Each test gets a fresh CoreFixture, so queue slots and prompt answers never carry over between
// tests.
class QueueWindowTest : public ::testing::Test {
protected:
    test::CoreFixture f;
    Core& core = f.core;
    RealTicks clock;

    // Installed before the window is shown, so the window reads the same tick source Queue used
    // for EndTick.
    void SetUp() override { core.svc.clock = &clock; }

    // Fills a TermQueue slot directly with a fixed command path; msLeft 90'000 puts EndTick 90
    // seconds after the call.
    void Queue(int slot, long eventIndex, std::uint64_t msLeft, const std::string& name) {
        TermSlot& s = core.engine.TermQueue[slot];
        s.InUse = 1;
        s.EventIndex = eventIndex;
        s.EndTick = clock.TickMs() + msLeft;
        s.Command = "C:\\Program Files\\Tools\\viewer.exe";
        s.EventName = name;
    }
};

TEST_F(QueueWindowTest, EmptyQueueShowsOneRowAndNoActions) {
    std::vector<std::string> rows;
    bool clear = true, endNow = true;
    // The script's steps act on the dialog while ShowQueueWindow blocks; finished() confirms every
    // step ran.
    ModalScript script("Event Termination Que", {{100, [&](HWND d) {
                                                      rows = Rows(d);
                                                      clear = Enabled(d, kQueueClearId);
                                                      endNow = Enabled(d, kQueueEndNowId);
                                                      Close(d);
                                                  }}});
    ShowQueueWindow(core, nullptr);
    ASSERT_TRUE(script.finished());
    // With no slot in use, the list holds one placeholder row and neither Clear nor End Now can be
    // pressed.
    EXPECT_EQ(rows, std::vector<std::string>{"No Events in the Que"});
    EXPECT_FALSE(clear);
    EXPECT_FALSE(endNow);
}

TEST_F(QueueWindowTest, RowsCountDownAndTakeTheFormThatFits) {
    Queue(3, 7, 90'000, "Nightly viewer");
    std::vector<std::string> first, later, narrow;
    ModalScript script("Event Termination Que",
                       {{100,
                         [&](HWND d) {
                             // Which form fits depends on the fonts of the prefix, so the test gives the
                             // window the width the long form needs and has it rebuild at once.
                             ::SetWindowPos(d, nullptr, 0, 0, 1000, 300, SWP_NOMOVE | SWP_NOZORDER);
                             ::SendMessageA(d, WM_TIMER, kQueueRefreshTimerId, 0);
                             // Read right after the forced rebuild at width 1000, so the long form
                             // with command and name is expected.
                             first = Rows(d);
                         }},
                        {1600, [&](HWND d) {
                             // Taken at least a second after the first read, so the seconds in the
                             // row have changed.
                             later = Rows(d);
                             ::SetWindowPos(d, nullptr, 0, 0, 10, 10, SWP_NOMOVE | SWP_NOZORDER);  // kept at its minimum
                         }},
                        {900, [&](HWND d) {
                             // After the shrink the row must drop the command and name.
                             narrow = Rows(d);
                             Close(d);
                         }}});
    ShowQueueWindow(core, nullptr);
    ASSERT_TRUE(script.finished());
    ASSERT_EQ(first.size(), 1u);
    // Either 89 or 90 is accepted because the time between Queue and the rebuild can round the
    // remaining seconds either way.
    EXPECT_TRUE(first[0] == "Event #7 C:\\Program Files\\Tools\\viewer.exe Nightly viewer ends in: 89 seconds" ||
                first[0] == "Event #7 C:\\Program Files\\Tools\\viewer.exe Nightly viewer ends in: 90 seconds")
        << first[0];
    ASSERT_EQ(later.size(), 1u);
    EXPECT_NE(later[0], first[0]) << "the seconds count down";
    ASSERT_EQ(narrow.size(), 1u);
    // rfind at position 0 checks only the prefix, so the seconds may be any value.
    EXPECT_EQ(narrow[0].rfind("Event #7 ends in: ", 0), 0u) << narrow[0];
}

TEST_F(QueueWindowTest, ClearAnsweredYesTakesTheProgramOutOfTheQueue) {
    // Two slots give two rows; prompt answers are used in order, so the first Clear is answered No
    // and the second Yes.
    Queue(2, 4, 60'000, "Report");
    Queue(5, 9, 60'000, "Viewer");
    f.prompt.answers = {PromptAnswer::No, PromptAnswer::Yes};
    bool enabledAfterSelect = false;
    std::vector<std::string> after;
    // Rows follow slot order, so selecting row 1 picks slot 5, "Viewer".
    ModalScript script("Event Termination Que", {{100, [&](HWND d) { Select(d, 1); }},
                                                 {900, [&](HWND d) {
                                                      // Read after a wait, once the selection has had time
                                                      // to enable Clear.
                                                      enabledAfterSelect = Enabled(d, kQueueClearId);
                                                      Press(d, kQueueClearId);  // No: nothing changes
                                                      Press(d, kQueueClearId);  // Yes
                                                  }},
                                                 {900, [&](HWND d) {
                                                      after = Rows(d);
                                                      Close(d);
                                                  }}});
    ShowQueueWindow(core, nullptr);
    ASSERT_TRUE(script.finished());
    EXPECT_TRUE(enabledAfterSelect);
    ASSERT_EQ(f.prompt.asked.size(), 2u);
    // Both questions concern the same row, so only the first text is checked.
    EXPECT_EQ(f.prompt.asked[0].text, LeaveQueueQuestion("Viewer").text);
    EXPECT_EQ(core.engine.TermQueue[5].InUse, 0);
    EXPECT_EQ(core.engine.TermQueue[2].InUse, 1);
    ASSERT_EQ(after.size(), 1u);
    // Only event 4 from slot 2 remains listed.
    EXPECT_NE(after[0].find("Event #4 "), std::string::npos) << after[0];
}

TEST_F(QueueWindowTest, EndNowMakesTheSlotDueForTheNextPass) {
    Queue(1, 6, 120'000, "Viewer");
    f.prompt.answers = {PromptAnswer::Yes};
    std::vector<std::string> after;
    ModalScript script("Event Termination Que", {{100, [&](HWND d) {
                                                      Select(d, 0);
                                                      Press(d, kQueueEndNowId);
                                                  }},
                                                 {900, [&](HWND d) {
                                                      after = Rows(d);
                                                      Close(d);
                                                  }}});
    ShowQueueWindow(core, nullptr);
    ASSERT_TRUE(script.finished());
    ASSERT_EQ(f.prompt.asked.size(), 1u);
    // End Now asks with the event name built into the question.
    EXPECT_EQ(f.prompt.asked[0].text, "Are you sure you want to end Viewer Now?");
    // End Now does not free the slot; it makes it due and sets gQueuePending so the scheduler's
    // next pass ends the program.
    EXPECT_EQ(core.engine.TermQueue[1].InUse, 1) << "the queue pass closes it, not the window";
    EXPECT_LE(SecondsLeft(core.engine.TermQueue[1], clock), 0);
    EXPECT_TRUE(core.scheduler.gQueuePending);
    // The slot is still in use, so the list is empty rather than showing the empty-queue
    // placeholder row.
    EXPECT_TRUE(after.empty()) << "a due slot is no longer listed";
}

// By keys alone: the last program cleared from the queue greys out Clear
// and End Now under the focus, which goes to the list, and Tab then reaches
// Close, which Enter presses.
TEST_F(QueueWindowTest, ClearingTheLastProgramByKeyboardLeavesTheFocusOnTheList) {
    Queue(2, 4, 60'000, "Report");
    f.prompt.answers = {PromptAnswer::Yes};
    std::string focusAfterClear, focusAfterTab;
    bool stillOpen = false;
    // Names whichever control holds the focus, so a failure shows where the focus went.
    auto name = [](HWND d) -> std::string {
        HWND focus = ::GetFocus();
        if (focus == ::GetDlgItem(d, kQueueListId)) return "list";
        if (focus == ::GetDlgItem(d, kQueueClearId)) return "Clear";
        if (focus == ::GetDlgItem(d, kQueueCloseId)) return "Close";
        return focus ? "another window" : "nothing";
    };
    ModalScript script("Event Termination Que",
                       {{100,
                         [&](HWND d) {
                             ::SetForegroundWindow(d);
                             ::SendMessageA(d, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(::GetDlgItem(d, kQueueListId)),
                                            TRUE);
                             // With the focus on the list, Down selects the only row, which makes
                             // Clear usable; the next steps Tab to Clear and press it with Space.
                             test::PressKeys({VK_DOWN});
                         }},
                        {200, [&](HWND) { test::PressKeys({VK_TAB}); }},
                        {200, [&](HWND) { test::PressKeys({VK_SPACE}); }},
                        {300,
                         [&](HWND d) {
                             // Clear and End Now are greyed once the last row is gone, so the
                             // focus must move to the list.
                             focusAfterClear = name(d);
                             test::PressKeys({VK_TAB});
                         }},
                        {200,
                         [&](HWND d) {
                             focusAfterTab = name(d);
                             // Enter on Close ends the modal window, so the last step should never
                             // run.
                             test::PressKeys({VK_RETURN});
                         }},
                        {300, [&](HWND d) {
                             stillOpen = true;
                             Close(d);
                         }}});
    ShowQueueWindow(core, nullptr);
    // script.finished() is not checked here because the last step is expected never to run.
    EXPECT_EQ(core.engine.TermQueue[2].InUse, 0) << "Space on Clear, then Yes";
    EXPECT_EQ(focusAfterClear, "list");
    EXPECT_EQ(focusAfterTab, "Close");
    // stillOpen turns true only if the window outlived the Enter key.
    EXPECT_FALSE(stillOpen) << "Enter on Close left the window open";
}

}  // namespace
}  // namespace tavrix
