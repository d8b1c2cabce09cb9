// The options faces on a real desktop: each reads the settings into its
// controls, OK stores a change and Cancel drops it.
#include "engine/options_dialog_win32.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/test_support.h"

namespace tavrix {
namespace {

// The buffer is zeroed, so a failed read gives "". Text longer than 255 characters is cut off.
std::string ItemText(HWND d, int id) {
    char buf[256] = {};
    ::GetDlgItemTextA(d, id, buf, sizeof buf);
    return buf;
}
bool IsChecked(HWND d, int id) { return ::IsDlgButtonChecked(d, id) == BST_CHECKED; }
bool IsEnabled(HWND d, int id) { return ::IsWindowEnabled(::GetDlgItem(d, id)) != FALSE; }
void Click(HWND d, int id) { ::SendMessageA(::GetDlgItem(d, id), BM_CLICK, 0, 0); }
// Dispatches messages that the dialog posted, such as a focus move back, so the state read next
// reflects them.
void PumpPending() {
    MSG msg;
    while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
    }
}
// With lParam TRUE, wParam is the control handle. Focus moves the way the dialog manager moves it,
// so the control being left sees its focus loss.
void FocusOn(HWND d, int id) { ::SendMessageA(d, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(::GetDlgItem(d, id)), TRUE); }

// Runs the action once from inside the dialog's modal loop, when the dialog
// with the caption is up; a dialog left open is cancelled so the test ends.
class WhileOpen {
public:
    WhileOpen(std::string caption, std::function<void(HWND)> action)
        : caption_(std::move(caption)), action_(std::move(action)), start_(::GetTickCount64()) {
        current_ = this;
        // The 50-tick interval only sets how often the dialog is looked for.
        timer_ = ::SetTimer(nullptr, 0, 50, &WhileOpen::Tick);
    }
    // Clearing current_ makes a tick that is still queued after destruction return without
    // touching a freed object.
    ~WhileOpen() {
        ::KillTimer(nullptr, timer_);
        current_ = nullptr;
    }
    bool ran() const { return ran_; }

private:
    // The timer callback gets no user pointer, so it finds its watcher through the static
    // current_.
    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
        WhileOpen* self = current_;
        if (!self) return;
        HWND dialog = ::FindWindowA("#32770", self->caption_.c_str());
        if (!dialog || !::IsWindowVisible(dialog)) return;
        // After 15000 ticks, IDCANCEL is posted on every tick, even once the action has run, so a
        // dialog that stays open cannot hang the test.
        if (::GetTickCount64() - self->start_ > 15000) ::PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
        // The action waits 200 ticks after construction, and ran_ keeps it to one run.
        if (self->ran_ || ::GetTickCount64() - self->start_ < 200) return;
        self->ran_ = true;
        self->action_(dialog);
    }

    // Only one watcher can be active: constructing a second one replaces the first in current_.
    static inline WhileOpen* current_ = nullptr;
    std::string caption_;
    std::function<void(HWND)> action_;
    ULONGLONG start_;
    UINT_PTR timer_ = 0;
    bool ran_ = false;
};

class OptionsDialogTest : public ::testing::Test {
protected:
    // The watcher must exist before ShowOptionsDialog blocks. After it returns, both checks
    // confirm that the action ran and that the dialog closed.
    bool Show(int face, const char* caption, std::function<void(HWND)> action) {
        WhileOpen watch(caption, std::move(action));
        const bool stored = ShowOptionsDialog(f.core, nullptr, face);
        EXPECT_TRUE(watch.ran()) << caption << " never appeared";
        EXPECT_EQ(::FindWindowA("#32770", caption), nullptr) << "still open";
        return stored;
    }
    test::CoreFixture f;
};

TEST_F(OptionsDialogTest, PreferencesShowTheSettingsAndOnlyOkStoresAChange) {
    // The same edits run once ending in OK and once in Cancel. The settings are reset at the start
    // of each pass.
    for (bool ok : {true, false}) {
        Settings& s = f.core.settings;
        // Box i shows bit i of Confirm: 5 is binary 101, so boxes 0 and 2 open checked. Checking
        // box 1 on OK gives 5 | 2 = 7.
        s.Confirm = 5;
        // The tray box opens checked for DoTBar -1 and the help box for StopHelp 0. Turning help
        // off stores -1.
        s.DoTBar = -1;
        s.StopHelp = 0;
        s.HideCursor = 0;
        bool shown[7] = {};
        const bool stored = Show(0, "Preferences", [&](HWND d) {
            for (int i = 0; i < 4; ++i) shown[i] = IsChecked(d, kOptPromptId + i);
            shown[4] = IsChecked(d, kOptSystrayId);
            shown[5] = IsChecked(d, kOptHelpId);
            shown[6] = IsChecked(d, kOptMouseId);
            Click(d, kOptPromptId + 1);  // "Run now" on
            Click(d, kOptHelpId);        // "Show help bar" off
            Click(d, ok ? IDOK : IDCANCEL);
        });
        const bool expected[7] = {true, false, true, false, true, true, false};
        for (int i = 0; i < 7; ++i) EXPECT_EQ(shown[i], expected[i]) << "box " << i;
        EXPECT_EQ(stored, ok);
        EXPECT_EQ(s.Confirm, ok ? 7 : 5);
        EXPECT_EQ(s.StopHelp, ok ? -1 : 0);
        EXPECT_EQ(s.DoTBar, -1);
        EXPECT_EQ(s.HideCursor, 0);
    }
}

TEST_F(OptionsDialogTest, TimerOptionsRefuseABadIntervalAndOkStoresTheWorkingValues) {
    for (bool ok : {true, false}) {
        Settings& s = f.core.settings;
        s.CheckFreq = 300;
        s.Recheck = 30;
        s.CheckMissed = 1;
        s.RerunOpt = 1;
        s.YieldToOthers = 2;
        f.prompt.asked.clear();
        struct Seen {
            std::string freq, recheck, yield, afterRefusal;
            bool missed = false, notify = false, recheckEnabled = false, rerunEnabled = true;
            int items = 0;
        } seen;
        const bool stored = Show(1, "Timer Options", [&](HWND d) {
            seen.freq = ItemText(d, kOptFreqId);
            seen.recheck = ItemText(d, kOptRecheckId);
            seen.missed = IsChecked(d, kOptMissedId);
            seen.notify = IsChecked(d, kOptRerunId + 1);
            seen.yield = ItemText(d, kOptYieldId);
            seen.items = int(::SendDlgItemMessageA(d, kOptYieldId, CB_GETCOUNT, 0, 0));
            ::SetDlgItemTextA(d, kOptFreqId, "50");
            FocusOn(d, kOptFreqId);
            FocusOn(d, kOptRecheckId);  // leaving the box refuses 50
            PumpPending();              // the focus comes back to the box
            seen.afterRefusal = ItemText(d, kOptFreqId);
            ::SetDlgItemTextA(d, kOptFreqId, "500");
            // Turning missed checks off disables the recheck box and all the rerun choices, yet
            // their stored values stay as they were.
            Click(d, kOptMissedId);  // off
            seen.recheckEnabled = IsEnabled(d, kOptRecheckId);
            seen.rerunEnabled = IsEnabled(d, kOptRerunId) || IsEnabled(d, kOptRerunId + 2);
            Click(d, ok ? IDOK : IDCANCEL);
        });
        EXPECT_EQ(seen.freq, "300");
        EXPECT_EQ(seen.recheck, "30");
        EXPECT_TRUE(seen.missed);
        EXPECT_TRUE(seen.notify);
        EXPECT_EQ(seen.items, 3);
        EXPECT_EQ(seen.yield, "Programs we launch");
        // One refusal in total: 500 was accepted without a second prompt.
        ASSERT_EQ(f.prompt.asked.size(), 1u);
        EXPECT_EQ(f.prompt.asked[0].title, "Sorry, I can't do that");
        EXPECT_EQ(f.prompt.asked[0].text.rfind("Checking frequency must be between 100 and 1000\n", 0), 0u);
        EXPECT_EQ(seen.afterRefusal, "300");
        EXPECT_FALSE(seen.recheckEnabled);
        EXPECT_FALSE(seen.rerunEnabled);
        EXPECT_EQ(stored, ok);
        EXPECT_EQ(s.CheckFreq, ok ? 500 : 300);
        EXPECT_EQ(s.CheckMissed, ok ? 0 : 1);
        EXPECT_EQ(s.Recheck, 30);
        EXPECT_EQ(s.RerunOpt, 1);
        EXPECT_EQ(s.YieldToOthers, 2);
    }
}

TEST_F(OptionsDialogTest, EnterOnABadIntervalRefusesItAndStoresNothing) {
    f.core.settings.CheckFreq = 300;
    bool stillOpen = false;
    std::string kept;
    const bool stored = Show(1, "Timer Options", [&](HWND d) {
        ::SetDlgItemTextA(d, kOptFreqId, "5000");
        ::SendMessageA(d, WM_COMMAND, IDOK, 0);  // what Enter in the box sends
        stillOpen = ::IsWindowVisible(d) != FALSE;
        kept = ItemText(d, kOptFreqId);
        Click(d, IDCANCEL);
    });
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(kept, "300");
    EXPECT_EQ(f.prompt.asked.size(), 1u);
    // The Cancel that follows makes the call return false, and CheckFreq stays unchanged.
    EXPECT_FALSE(stored);
    EXPECT_EQ(f.core.settings.CheckFreq, 300);
}

TEST_F(OptionsDialogTest, RemoteOptionsStoreTheDisabledBoxToo) {
    for (bool ok : {true, false}) {
        Settings& s = f.core.settings;
        s.Allow_Remote = false;
        s.Remote_Multinstance = true;
        s.Remote_Update = false;
        bool allow = true, multi = false, multiEnabled = true, update = true, enabledAfterAllow = false;
        const bool stored = Show(3, "Remote Session Options", [&](HWND d) {
            allow = IsChecked(d, kOptAllowRemoteId);
            multi = IsChecked(d, kOptMultiInstId);
            multiEnabled = IsEnabled(d, kOptMultiInstId);
            update = IsChecked(d, kOptUpdateDataId);
            Click(d, kOptUpdateDataId);
            // Allowing remote sessions enables the multi-instance box. Disallowing again disables
            // it but leaves it checked, so OK still stores true.
            Click(d, kOptAllowRemoteId);
            enabledAfterAllow = IsEnabled(d, kOptMultiInstId);
            Click(d, kOptAllowRemoteId);  // off again: the multi-instance box greys out but keeps its value
            Click(d, ok ? IDOK : IDCANCEL);
        });
        EXPECT_FALSE(allow);
        EXPECT_TRUE(multi);
        EXPECT_FALSE(multiEnabled);
        EXPECT_FALSE(update);
        EXPECT_TRUE(enabledAfterAllow);
        EXPECT_EQ(stored, ok);
        EXPECT_FALSE(s.Allow_Remote);
        EXPECT_TRUE(s.Remote_Multinstance);
        // Only the update box really changed: OK stores its new value, Cancel keeps false.
        EXPECT_EQ(s.Remote_Update, ok);
    }
}

}  // namespace
}  // namespace tavrix
