// "Notification Options" on a real desktop: it opens on the stored method and
// flags, edits a copy that only OK makes the settings, switches methods
// without losing values, and Test runs with the values on screen while the
// dialog is held still; locked, another target needs the password.
#include "editors/notify_options_win32.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/test_support.h"
#include "win/window_test_support.h"

namespace tavrix {
namespace {

using test::ModalScript;
using test::TextOf;

// Sent straight to the control, so the dialog handles BM_CLICK before Click returns.
HWND Item(HWND d, int id) { return ::GetDlgItem(d, id); }
// Any state other than BST_CHECKED, including indeterminate, reads as unchecked.
bool Checked(HWND d, int id) { return ::SendMessageA(Item(d, id), BM_GETCHECK, 0, 0) == BST_CHECKED; }
bool Visible(HWND d, int id) { return ::IsWindowVisible(Item(d, id)) != FALSE; }
// CB_SETCURSEL changes the list without notifying the parent, so Choose then sends the
// CBN_SELCHANGE command itself. This makes the dialog switch methods as if the user had picked the
// entry.
void Choose(HWND d, int index) {
    ::SendMessageA(Item(d, kNotifyMethodList), CB_SETCURSEL, WPARAM(index), 0);
    ::SendMessageA(d, WM_COMMAND, MAKEWPARAM(kNotifyMethodList, CBN_SELCHANGE),
                   reinterpret_cast<LPARAM>(Item(d, kNotifyMethodList)));
}
void Type(HWND d, int id, const char* text) { ::SetWindowTextA(Item(d, id), text); }
void Click(HWND d, int id) { ::SendMessageA(Item(d, id), BM_CLICK, 0, 0); }

// Records what a test send saw: the values and whether the dialog could be used.
class ProbeNotifier : public Notifier {
public:
    std::vector<std::string> modes;
    std::vector<NotifySnapshot> values;
    std::vector<bool> dialogEnabled;
    // Runs inside the dialog's Test handling. Looking up the dialog at that moment shows whether
    // it was disabled during the send.
    void SendTestNotification(Core&, const NotifySnapshot& shown) override {
        modes.push_back(shown.NotifyMode);
        values.push_back(shown);
        HWND dialog = test::ThreadWindow("Notification Options");
        // If no window with that caption is found, the entry is false, the same as a disabled
        // dialog.
        dialogEnabled.push_back(dialog && ::IsWindowEnabled(dialog));
    }
};

// SetUp stores the MAPI method and fills in every method's address. Each test can then tell from
// the box contents which method's values the dialog loaded.
struct NotifyOptionsTest : ::testing::Test {
    test::CoreFixture f;
    ProbeNotifier notifier;
    void SetUp() override {
        Settings& s = f.core.settings;
        s.NotifyMode = "MAPI";
        s.NotifyEmail = "ops@example.test";
        s.nEmailPass = "mailpw";
        s.NotifyFTPaddr = "ftp.example.test";
        s.NotifyFile = "C:\\notes.txt";
        // The flags are read position by position, '1' meaning checked: here the first three boxes
        // open as on, off, on.
        s.NotifyFlags = "1010";
    }
};

TEST_F(NotifyOptionsTest, OpensOnTheStoredMethodEditsACopyAndCancelDropsIt) {
    std::string firstBox, passwordStyle, htmlLabel, mapiAgain, addrWhileOpen, flagsWhileOpen;
    // flag2 starts true, the opposite of what is expected, so a script step that never ran cannot
    // pass that check.
    bool flag1 = false, flag2 = true, flag3 = false, secondBoxShown = false, secondBoxHiddenForText = true;
    ModalScript script("Notification Options",
                       {{100, [&](HWND d) {
                             firstBox = TextOf(Item(d, kNotifyBox));
                             // kNotifyBox + 3 is the password box. Its style must mask the text
                             // even while the stored value is loaded into it.
                             passwordStyle = (::GetWindowLongA(Item(d, kNotifyBox + 3), GWL_STYLE) & ES_PASSWORD)
                                                 ? "password"
                                                 : "plain";
                             flag1 = Checked(d, kNotifyFlagBox);
                             flag2 = Checked(d, kNotifyFlagBox + 1);
                             flag3 = Checked(d, kNotifyFlagBox + 2);
                             // Index 4 relabels the first box as the FTP address and shows the
                             // second box. Index 3 (TEXT) hides the second box again.
                             Choose(d, 4);
                             htmlLabel = TextOf(Item(d, kNotifyLabel + 1));
                             secondBoxShown = Visible(d, kNotifyBox + 1);
                             // Typing into the open dialog must not reach the settings. The next
                             // line reads the stored address while the dialog is still up.
                             Type(d, kNotifyBox, "changed.example.test");
                             addrWhileOpen = f.core.settings.NotifyFTPaddr;
                             Choose(d, 3);
                             secondBoxHiddenForText = !Visible(d, kNotifyBox + 1);
                             // Back on index 1 (MAPI), the first box shows the email address
                             // again, so switching methods kept each method's own value.
                             Choose(d, 1);
                             mapiAgain = TextOf(Item(d, kNotifyBox));
                             // The click turns the second flag on in the dialog, but the stored
                             // flags must stay "1010" until OK.
                             Click(d, kNotifyFlagBox + 1);
                             flagsWhileOpen = f.core.settings.NotifyFlags;
                             Click(d, kNotifyCancel);
                         }}});
    // Cancel makes ShowNotifyOptions return false and leaves the mode, address and flags as SetUp
    // stored them.
    EXPECT_FALSE(ShowNotifyOptions(f.core, nullptr, notifier));
    // Without this check, an unrun script would leave the captured strings empty and the failures
    // would point to the wrong cause.
    ASSERT_TRUE(script.finished());
    EXPECT_EQ(firstBox, "ops@example.test");
    EXPECT_EQ(passwordStyle, "password");
    EXPECT_TRUE(flag1);
    EXPECT_FALSE(flag2);
    EXPECT_TRUE(flag3);
    EXPECT_EQ(htmlLabel, "FTP address");
    EXPECT_TRUE(secondBoxShown);
    EXPECT_TRUE(secondBoxHiddenForText);
    EXPECT_EQ(addrWhileOpen, "ftp.example.test") << "no send may use what the dialog holds";
    EXPECT_EQ(mapiAgain, "ops@example.test");
    EXPECT_EQ(flagsWhileOpen, "1010");
    const Settings& s = f.core.settings;
    EXPECT_EQ(s.NotifyMode, "MAPI");
    EXPECT_EQ(s.NotifyFTPaddr, "ftp.example.test");
    EXPECT_EQ(s.NotifyFlags, "1010");
}

// The first step sends two tests, TEXT then index 0. The second step presses OK, so the stored
// mode ends up being the last one chosen.
TEST_F(NotifyOptionsTest, TestSendsWithTheMethodOnScreenWhileTheDialogIsHeldAndOkKeepsTheChoice) {
    ModalScript script("Notification Options", {{100, [&](HWND d) {
                                                     Choose(d, 3);
                                                     Click(d, kNotifyTest);
                                                     Choose(d, 0);
                                                     Click(d, kNotifyTest);
                                                 }},
                                                {100, [&](HWND d) { Click(d, kNotifyOk); }}});
    EXPECT_TRUE(ShowNotifyOptions(f.core, nullptr, notifier));
    ASSERT_TRUE(script.finished());
    // Index 0 maps to an empty mode string. Each send carries the mode on screen, not the stored
    // "MAPI".
    EXPECT_EQ(notifier.modes, (std::vector<std::string>{"TEXT", ""}));
    // false for both sends means the dialog was disabled for the whole time SendTestNotification
    // ran.
    EXPECT_EQ(notifier.dialogEnabled, (std::vector<bool>{false, false})) << "no click can reach the dialog during Test";
    EXPECT_EQ(f.core.settings.NotifyMode, "");
    // Choosing no notification and pressing OK clears only the mode; the address fields keep their
    // stored text.
    EXPECT_EQ(f.core.settings.NotifyEmail, "ops@example.test") << "No Notification keeps the addresses";
}

// Locked, Test and OK with another place to send to ask for the password
// first: refused, nothing is sent and nothing kept; confirmed, the values
// confirmed are the ones used. The stored password never shows.
TEST_F(NotifyOptionsTest, ALockedDialogUsesAnotherTargetOnlyOnceThePasswordConfirmsIt) {
    Settings& s = f.core.settings;
    s.NotifyMode = "HTML";
    s.nFTPLogin = "alice";
    s.nFTPPass = "S3cretFtp!";
    // Locking makes any change of target go through the confirm callback before it is sent or
    // kept.
    f.core.password.gLocked = true;
    bool accept = false;
    std::vector<HWND> askedOver;
    // Records the window each question is asked over and answers with the current value of accept,
    // which the script flips between presses.
    const ConfirmPassword confirm = [&](HWND over) {
        askedOver.push_back(over);
        return accept;
    };
    std::string shown, addrWhileRefused;
    // sentWhileRefused starts at 99 so the count must really be taken inside the step to pass.
    std::size_t sentWhileRefused = 99, askedWhileRefused = 0, askedForOwnTarget = 0;
    bool openAfterRefusedOk = false;
    HWND dialog = nullptr;
    ModalScript script("Notification Options", {{100, [&](HWND d) {
                                                     dialog = d;
                                                     // The password box shows eight asterisks, never the
                                                     // stored FTP password.
                                                     shown = TextOf(Item(d, kNotifyBox + 3));
                                                     // Test with the stored FTP address asks nothing and
                                                     // sends once. The next Test goes to a changed
                                                     // address and is refused, so nothing is sent.
                                                     Click(d, kNotifyTest);
                                                     askedForOwnTarget = askedOver.size();
                                                     Type(d, kNotifyBox, "127.0.0.1:21103");
                                                     Click(d, kNotifyTest);
                                                     // The refused OK keeps the dialog open and stores
                                                     // nothing. After it, the counts are 1 send and 2
                                                     // questions.
                                                     Click(d, kNotifyOk);
                                                     sentWhileRefused = notifier.modes.size();
                                                     askedWhileRefused = askedOver.size();
                                                     addrWhileRefused = s.NotifyFTPaddr;
                                                     openAfterRefusedOk = ::IsWindow(d) != FALSE;
                                                     // The third question is accepted and the send uses
                                                     // the new address. With accept false again, the last
                                                     // Test asks nothing and still sends.
                                                     accept = true;
                                                     Click(d, kNotifyTest);
                                                     accept = false;
                                                     Click(d, kNotifyTest);
                                                 }},
                                                {100, [&](HWND d) { Click(d, kNotifyOk); }}});
    EXPECT_TRUE(ShowNotifyOptions(f.core, nullptr, notifier, confirm));
    ASSERT_TRUE(script.finished());
    EXPECT_EQ(shown, "********");
    EXPECT_EQ(askedForOwnTarget, 0u) << "the stored target needs no password";
    EXPECT_EQ(sentWhileRefused, 1u) << "Test sent to a changed server without the password";
    EXPECT_EQ(askedWhileRefused, 2u) << "Test and OK each ask";
    EXPECT_EQ(addrWhileRefused, "ftp.example.test") << "a refused OK kept the changed server";
    EXPECT_TRUE(openAfterRefusedOk);
    // The questions were asked twice while refused and once when accepted; the later Test and OK
    // reused the confirmation.
    ASSERT_EQ(askedOver.size(), 3u) << "once confirmed, the same target is not asked for again";
    EXPECT_EQ(askedOver[0], dialog) << "the question belongs to the dialog the user is in";
    ASSERT_EQ(notifier.values.size(), 3u);
    EXPECT_EQ(notifier.values[0].NotifyFTPaddr, "ftp.example.test");
    EXPECT_EQ(notifier.values[1].NotifyFTPaddr, "127.0.0.1:21103");
    EXPECT_EQ(s.NotifyFTPaddr, "127.0.0.1:21103");
    // The password box was never typed in, so OK keeps the stored password rather than the
    // asterisks shown.
    EXPECT_EQ(s.nFTPPass, "S3cretFtp!") << "the stand-in kept the stored password";
}

// Locked, a text file, a number or another method is a target too.
TEST_F(NotifyOptionsTest, ALockedDialogKeepsNoOtherFileOrMethodWithoutThePassword) {
    f.core.password.gLocked = true;
    f.core.settings.NotifyMode = "TEXT";
    int asked = 0;
    // The comma expression counts the question and then always refuses.
    const ConfirmPassword refuse = [&](HWND) { return ++asked, false; };
    ModalScript script("Notification Options", {{100, [&](HWND d) {
                                                     // A changed file path with OK asks once, is refused,
                                                     // and the dialog stays open.
                                                     Type(d, kNotifyBox, "C:\\elsewhere.txt");
                                                     Click(d, kNotifyOk);
                                                     // With the stored path restored, index 2 is still a
                                                     // different method, so OK asks a second time.
                                                     Type(d, kNotifyBox, "C:\\notes.txt");
                                                     Choose(d, 2);
                                                     Click(d, kNotifyOk);
                                                     // Back on TEXT with the stored file, only a flag
                                                     // changes. OK passes without a question, stores
                                                     // "1011" and closes.
                                                     Choose(d, 3);
                                                     Click(d, kNotifyFlagBox + 3);
                                                     Click(d, kNotifyOk);
                                                 }}});
    EXPECT_TRUE(ShowNotifyOptions(f.core, nullptr, notifier, refuse));
    ASSERT_TRUE(script.finished());
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(f.core.settings.NotifyMode, "TEXT");
    EXPECT_EQ(f.core.settings.NotifyFile, "C:\\notes.txt");
    EXPECT_EQ(f.core.settings.NotifyFlags, "1011") << "the classes of notices need no password";
}

// One at a time: asked again while it is open, no second one opens.
TEST_F(NotifyOptionsTest, ASecondRequestOpensNoSecondDialog) {
    // The inner ShowNotifyOptions call is made while the first dialog is modal. It must return
    // false at once without opening another window.
    int windows = 0;
    bool secondResult = true;
    ModalScript script("Notification Options", {{100, [&](HWND d) {
                                                     secondResult = ShowNotifyOptions(f.core, nullptr, notifier);
                                                     ::EnumThreadWindows(
                                                         ::GetCurrentThreadId(),
                                                         [](HWND w, LPARAM lp) -> BOOL {
                                                             // EnumThreadWindows visits this thread's top-level
                                                             // windows, so this counts only dialogs with that
                                                             // caption.
                                                             if (TextOf(w) == "Notification Options")
                                                                 ++*reinterpret_cast<int*>(lp);
                                                             return TRUE;
                                                         },
                                                         reinterpret_cast<LPARAM>(&windows));
                                                     // Cancel ends the outer dialog, so the outer call
                                                     // returns false as well.
                                                     Click(d, kNotifyCancel);
                                                 }}});
    EXPECT_FALSE(ShowNotifyOptions(f.core, nullptr, notifier));
    ASSERT_TRUE(script.finished());
    EXPECT_FALSE(secondResult);
    EXPECT_EQ(windows, 1);
}

// An untouched stand-in is no password: OK keeps the stored one.
TEST_F(NotifyOptionsTest, AnUntouchedPasswordBoxKeepsTheStoredPassword) {
    // Moving focus into the password box and out again without typing must not count as a new
    // password.
    ModalScript script("Notification Options", {{100, [&](HWND d) {
                                                     ::SetFocus(Item(d, kNotifyBox + 3));
                                                     ::SetFocus(Item(d, kNotifyBox));
                                                     Click(d, kNotifyOk);
                                                 }}});
    EXPECT_TRUE(ShowNotifyOptions(f.core, nullptr, notifier));
    ASSERT_TRUE(script.finished());
    EXPECT_EQ(f.core.settings.nEmailPass, "mailpw");
}

// Each method's help topic on its list, frame, labels and boxes, for F1.
TEST_F(NotifyOptionsTest, EachMethodSetsItsHelpTopicOnEveryPartOfIt) {
    std::vector<std::vector<DWORD>> seen;
    ModalScript script("Notification Options", {{100, [&](HWND d) {
                                                     // Each of the five method indices is chosen in turn,
                                                     // and the help ids of seven of its controls are read
                                                     // right after.
                                                     for (int i = 0; i < 5; ++i) {
                                                         Choose(d, i);
                                                         std::vector<DWORD> ids;
                                                         for (int id : {kNotifyMethodList, kNotifyMethodFrame, kNotifyLabel,
                                                                        kNotifyLabel + 1, kNotifyLabel + 4, kNotifyBox,
                                                                        kNotifyBox + 3})
                                                             ids.push_back(::GetWindowContextHelpId(Item(d, id)));
                                                         seen.push_back(ids);
                                                     }
                                                     Click(d, kNotifyCancel);
                                                 }}});
    ShowNotifyOptions(f.core, nullptr, notifier);
    ASSERT_TRUE(script.finished());
    ASSERT_EQ(seen.size(), 5u);
    // Method i gives every control id 76 + i: index 0 gives 76 and index 4 gives 80.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(seen[std::size_t(i)], std::vector<DWORD>(7, DWORD(76 + i))) << "method " << i;
}

}  // namespace
}  // namespace tavrix
