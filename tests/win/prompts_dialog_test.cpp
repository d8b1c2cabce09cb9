// The run question on a real desktop: its texts, its time-out and its buttons.
#include "engine/prompts_dialog_win32.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "core/test_support.h"

namespace tavrix {
namespace {

// Opens PromptsDialog's run question on a real desktop and answers it from inside its own modal
// loop. A WhileOpen made just before Ask sets a thread timer that the dialog's loop dispatches
// every 50 ms. Each tick finds the dialog by class and caption and notes when it was last seen
// open. Once the set delay has passed, the tick hands the dialog, once, to the test's action,
// which reads its controls, clicks, presses Enter or closes it. The tests then compare Ask's
// RunAnswer and the open time the watch recorded with the question's time-out and time-out answer.
std::string TextOf(HWND hwnd) {
    // Longer texts are cut at the buffer; the question text here is far shorter.
    char buf[1024] = {};
    ::GetWindowTextA(hwnd, buf, sizeof buf);
    return buf;
}

std::string ClassOf(HWND hwnd) {
    char buf[64] = {};
    ::GetClassNameA(hwnd, buf, sizeof buf);
    return buf;
}

// Watches the question from inside its modal loop: a thread timer fires
// there every 50 ms, notes how long the dialog has been open and, once it has
// been open for a while, hands it to the action. Closing a window costs Wine
// here about two seconds without a window manager, so times are taken from
// what the watch saw, not from the return of the call.
class WhileOpen {
public:
    // Only one watch may live at a time: current_ is static, and a second watch would take the
    // timer callbacks from the first.
    WhileOpen(std::string caption, ULONGLONG afterMs, std::function<void(HWND)> action)
        : caption_(std::move(caption)), afterMs_(afterMs), action_(std::move(action)), start_(::GetTickCount64()) {
        current_ = this;
        // A thread timer with no window runs only while a message loop on this thread dispatches,
        // which here is the dialog's modal loop.
        timer_ = ::SetTimer(nullptr, 0, 50, &WhileOpen::Tick);
    }
    // Killing the timer and clearing current_ means a tick arriving later finds no watch and
    // returns.
    ~WhileOpen() {
        ::KillTimer(nullptr, timer_);
        current_ = nullptr;
    }
    bool ran() const { return ran_; }
    // From the start of the watch to the last tick that saw the dialog open.
    ULONGLONG openMs() const { return lastSeen_ - start_; }

private:
    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
        WhileOpen* self = current_;
        if (!self) return;
        // #32770 is the system class of dialog boxes, so only a dialog with this caption matches.
        HWND dialog = ::FindWindowA("#32770", self->caption_.c_str());
        // A hidden or not yet created dialog is not counted, so lastSeen_ marks only times it was
        // on screen.
        if (!dialog || !::IsWindowVisible(dialog)) return;
        const ULONGLONG now = ::GetTickCount64();
        self->lastSeen_ = now;
        // A question that never ends would hang the test; this one fails instead.
        if (now - self->start_ > kRescueMs) ::PostMessageA(dialog, WM_COMMAND, kPromptsNoId, 0);
        // ran_ is set before the action runs, since actions such as clicks can run nested message
        // loops that dispatch this timer again.
        if (self->ran_ || now - self->start_ < self->afterMs_) return;
        self->ran_ = true;
        self->action_(dialog);
    }

    // Fifteen seconds is above every wait in these tests, the longest being the six-second
    // no-time-out test, so the rescue only fires on a question that would otherwise never close.
    static constexpr ULONGLONG kRescueMs = 15000;
    static inline WhileOpen* current_ = nullptr;
    std::string caption_;
    ULONGLONG afterMs_;
    std::function<void(HWND)> action_;
    ULONGLONG start_;
    ULONGLONG lastSeen_ = 0;
    UINT_PTR timer_ = 0;
    bool ran_ = false;
};

// Moves the real pointer to the button's centre and clicks there, so the dialog must be in front
// on an interactive desktop.
void ClickAt(HWND button) {
    RECT r{};
    ::GetWindowRect(button, &r);
    const int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
    ::SetCursorPos(x, y);
    INPUT in[2] = {};
    in[0].type = in[1].type = INPUT_MOUSE;
    in[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    in[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    // An ASSERT in a void helper ends only this helper; the failure is still recorded for the
    // test.
    ASSERT_EQ(::SendInput(2, in, sizeof(INPUT)), 2u) << ::GetLastError();
}

// The key goes to the focused control; with Yes the default button, Enter answers Yes.
void PressEnter() {
    INPUT in[2] = {};
    in[0].type = in[1].type = INPUT_KEYBOARD;
    in[0].ki.wVk = in[1].ki.wVk = VK_RETURN;
    in[1].ki.dwFlags = KEYEVENTF_KEYUP;
    ASSERT_EQ(::SendInput(2, in, sizeof(INPUT)), 2u) << ::GetLastError();
}

class PromptsDialogTest : public ::testing::Test {
protected:
    // Every test starts from this question and overrides only what it needs.
    PromptsDialogTest() {
        question.eventIndex = 0;
        question.caption = "Tavrix Pro";
        question.text = "Tavrix Pro is scheduled to run \nEvent: Backup the mail\nProgr : C:\\Tools\\mailsave.exe\n\nIs "
                        "this OK?";
        question.timeoutSeconds = 5;  // fldAskTime "0"
    }

    test::CoreFixture f;
    PromptsDialog dialog;
    RunQuestion question;
};

TEST_F(PromptsDialogTest, TheQuestionShowsItsTextsAndTimesOutToTheEventsAnswer) {
    // Both time-out answers are tried, so the result can only come from the event's choice and not
    // from a fixed default.
    for (bool answersYes : {false, true}) {
        question.timeoutAnswersYes = answersYes;  // fldAskChoice "1" / "0"
        struct Seen {
            std::string label, yes, no;
            bool topmost = false, yesIsDefault = false, focusOnYes = false;
            // 9999 makes the centre checks fail if the action never ran.
            int centreOffsetX = 9999, centreOffsetY = 9999;
        } seen;
        // The action reads the dialog 100 ms into the watch and answers nothing, so the question
        // must end on its own.
        WhileOpen check("Tavrix Pro", 100, [&](HWND d) {
            seen.label = TextOf(::GetDlgItem(d, kPromptsQuestionId));
            seen.yes = TextOf(::GetDlgItem(d, kPromptsYesId));
            seen.no = TextOf(::GetDlgItem(d, kPromptsNoId));
            seen.focusOnYes = ::GetFocus() == ::GetDlgItem(d, kPromptsYesId);
            seen.topmost = (::GetWindowLongA(d, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
            // Either the dialog reports Yes as its default id or the Yes button carries the
            // default-button style.
            seen.yesIsDefault = LOWORD(::SendMessageA(d, DM_GETDEFID, 0, 0)) == kPromptsYesId ||
                                (::GetWindowLongA(::GetDlgItem(d, kPromptsYesId), GWL_STYLE) & BS_DEFPUSHBUTTON);
            RECT r{};
            ::GetWindowRect(d, &r);
            // The dialog's centre measured from the screen's; integer halving can shift it by one
            // on each side, hence the limit of 2.
            seen.centreOffsetX = (r.left + r.right) / 2 - ::GetSystemMetrics(SM_CXSCREEN) / 2;
            seen.centreOffsetY = (r.top + r.bottom) / 2 - ::GetSystemMetrics(SM_CYSCREEN) / 2;
            EXPECT_EQ(ClassOf(::GetDlgItem(d, kPromptsQuestionId)), "Static");
        });
        const RunAnswer answer = dialog.Ask(f.core, question);
        // Read from the watch, not timed around Ask, because closing the window can take much
        // longer than the question stayed open.
        const ULONGLONG ms = check.openMs();
        ASSERT_TRUE(check.ran()) << "the question never appeared";
        EXPECT_EQ(seen.label, question.text);
        EXPECT_EQ(seen.yes, "&Yes");
        EXPECT_EQ(seen.no, "&No");
        EXPECT_TRUE(seen.topmost);
        EXPECT_TRUE(seen.yesIsDefault);
        EXPECT_TRUE(seen.focusOnYes);
        EXPECT_LE(std::abs(seen.centreOffsetX), 2);
        EXPECT_LE(std::abs(seen.centreOffsetY), 2);
        EXPECT_EQ(answer.yes, answersYes);
        EXPECT_TRUE(answer.timedOut);
        // 4800 to 6000 ms brackets the five-second time-out with room for the 50 ms tick.
        EXPECT_GE(ms, 4800u) << "answered before its five seconds";
        EXPECT_LT(ms, 6000u) << "the time-out did not end the question";
        // The question is gone once Ask has returned.
        EXPECT_EQ(::FindWindowA("#32770", "Tavrix Pro"), nullptr) << "still open";
    }
}

TEST_F(PromptsDialogTest, AClickOrEnterAnswersAtOnceAndTheCloseBoxSaysNo) {
    struct Case {
        const char* what;
        int button;  // 0: the close box, -1: the Enter key
        bool timeoutAnswersYes;
        bool yes;
    } cases[] = {
        {"No, the time-out would say Yes", kPromptsNoId, true, false},
        {"Yes, the time-out would say No", kPromptsYesId, false, true},
        {"close box", 0, true, false},
        {"Enter, the time-out would say No", -1, false, true},
    };
    for (const Case& c : cases) {
        question.timeoutAnswersYes = c.timeoutAnswersYes;
        // 300 ms in, far short of the five-second time-out, so any answer seen comes from the
        // click or key.
        WhileOpen click("Tavrix Pro", 300, [&](HWND d) {
            // Positive ids are buttons clicked with the real mouse; -1 presses Enter and 0 posts
            // WM_CLOSE.
            if (c.button > 0) ClickAt(::GetDlgItem(d, c.button));
            else if (c.button < 0) PressEnter();
            else ::PostMessageA(d, WM_CLOSE, 0, 0);
        });
        const RunAnswer answer = dialog.Ask(f.core, question);
        const ULONGLONG ms = click.openMs();
        ASSERT_TRUE(click.ran()) << c.what;
        EXPECT_EQ(answer.yes, c.yes) << c.what;
        EXPECT_FALSE(answer.timedOut) << c.what;
        // Answered well before the time-out would have ended it.
        EXPECT_LT(ms, 1500u) << c.what;
    }
}

TEST_F(PromptsDialogTest, WithoutATimeOutTheQuestionWaitsForTheUser) {
    // With no time-out the Yes time-out answer cannot apply, so a No without timedOut can only
    // come from the click.
    question.timeoutSeconds.reset();  // fldAskTime "9"
    question.timeoutAnswersYes = true;
    bool openAfterSixSeconds = false;
    WhileOpen later("Tavrix Pro", 6000, [&](HWND d) {
        // Six seconds is past the five a timed question would have lasted; BM_CLICK then presses
        // No directly.
        openAfterSixSeconds = true;
        ::SendMessageA(::GetDlgItem(d, kPromptsNoId), BM_CLICK, 0, 0);
    });
    const RunAnswer answer = dialog.Ask(f.core, question);
    const ULONGLONG ms = later.openMs();
    EXPECT_TRUE(openAfterSixSeconds);
    EXPECT_FALSE(answer.yes);
    EXPECT_FALSE(answer.timedOut);
    EXPECT_GE(ms, 5900u);
}

// Counts the owner's timer ticks; the callback has no user pointer, so the count is global and
// reset before use.
int gOwnerTicks = 0;
void CALLBACK CountOwnerTick(HWND, UINT, UINT_PTR, DWORD) { ++gOwnerTicks; }

TEST_F(PromptsDialogTest, TheRunnersQuestionIsModalToItsOwnerWhoseTimerKeepsTicking) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = ::DefWindowProcA;
    wc.hInstance = ::GetModuleHandleA(nullptr);
    // The icon the owner's class gives; the question must show the same one.
    wc.hIcon = ::LoadIcon(nullptr, IDI_INFORMATION);
    wc.lpszClassName = "PromptsTestOwner";
    ::RegisterClassA(&wc);
    HWND owner = ::CreateWindowExA(0, "PromptsTestOwner", "Owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 200, 100,
                                   nullptr, nullptr, wc.hInstance, nullptr);
    ASSERT_NE(owner, nullptr) << ::GetLastError();
    // Ask will make the question modal to this window.
    dialog.SetOwner(owner);
    f.core.mode = WexloMode();
    question.caption = "Brastel Service";
    ::SetTimer(owner, 7, 50, &CountOwnerTick);
    // Timer 7 on the owner, set just above, is dispatched by any loop on this thread, so it should
    // keep counting during the question's modal loop; the count starts from zero here.
    gOwnerTicks = 0;
    int ticksWhileOpen = 0;
    bool ownerDisabled = false;
    HWND ownerSeen = nullptr;
    HICON icon = nullptr;
    RECT label{};
    WhileOpen check("Brastel Service", 400, [&](HWND d) {
        HWND l = ::GetDlgItem(d, kPromptsQuestionId);
        ::GetWindowRect(l, &label);
        ::MapWindowPoints(nullptr, d, reinterpret_cast<POINT*>(&label), 2);
        // MapWindowPoints has turned the label's screen rectangle, read as two points, into dialog
        // client coordinates. At 400 ms about eight 50 ms ticks are possible, and at least two
        // must have counted.
        ticksWhileOpen = gOwnerTicks;
        ownerDisabled = !::IsWindowEnabled(owner);
        ownerSeen = ::GetWindow(d, GW_OWNER);
        icon = reinterpret_cast<HICON>(::SendMessageA(d, WM_GETICON, ICON_BIG, 0));
        ::SendMessageA(::GetDlgItem(d, kPromptsYesId), BM_CLICK, 0, 0);
    });
    const RunAnswer answer = dialog.Ask(f.core, question);
    EXPECT_TRUE(check.ran());
    EXPECT_TRUE(answer.yes);
    EXPECT_EQ(ownerSeen, owner);
    EXPECT_TRUE(ownerDisabled) << "the question is modal to its owner";
    EXPECT_EQ(icon, wc.hIcon);
    EXPECT_EQ(label.top, 16) << "the runner's own label";
    EXPECT_EQ(label.right - label.left, 217);
    EXPECT_EQ(label.bottom - label.top, 102);
    EXPECT_GE(ticksWhileOpen, 2) << "the scheduler's timer stopped under the question";
    // A modal question disables its owner while open and must enable it again on return.
    EXPECT_TRUE(::IsWindowEnabled(owner));
    ::DestroyWindow(owner);
}

}  // namespace
}  // namespace tavrix
