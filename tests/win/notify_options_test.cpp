// "Notification Options" on a real desktop: it opens on the stored method and
// flags, edits the settings live, switches methods without losing values,
// Cancel puts all twelve back, and Test runs with the dialog held still.
#include "editors/notify_options_win32.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/test_support.h"
#include "win/window_test_support.h"

namespace tavrix {
namespace {

using test::ModalScript;
using test::TextOf;

HWND Item(HWND d, int id) { return ::GetDlgItem(d, id); }
bool Checked(HWND d, int id) { return ::SendMessageA(Item(d, id), BM_GETCHECK, 0, 0) == BST_CHECKED; }
bool Visible(HWND d, int id) { return ::IsWindowVisible(Item(d, id)) != FALSE; }
void Choose(HWND d, int index) {
    ::SendMessageA(Item(d, kNotifyMethodList), CB_SETCURSEL, WPARAM(index), 0);
    ::SendMessageA(d, WM_COMMAND, MAKEWPARAM(kNotifyMethodList, CBN_SELCHANGE),
                   reinterpret_cast<LPARAM>(Item(d, kNotifyMethodList)));
}
void Type(HWND d, int id, const char* text) { ::SetWindowTextA(Item(d, id), text); }
void Click(HWND d, int id) { ::SendMessageA(Item(d, id), BM_CLICK, 0, 0); }

// Records what a send saw: the method and whether the dialog could be used.
class ProbeNotifier : public Notifier {
public:
    std::vector<std::string> modes;
    std::vector<bool> dialogEnabled;
    void SendNotification(Core& core, std::string& method) override {
        if (method == "Test") method = core.settings.NotifyMode;
        modes.push_back(method);
        HWND dialog = test::ThreadWindow("Notification Options");
        dialogEnabled.push_back(dialog && ::IsWindowEnabled(dialog));
    }
};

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
        s.NotifyFlags = "1010";
    }
};

TEST_F(NotifyOptionsTest, OpensOnTheStoredMethodEditsLiveAndCancelRestoresEverything) {
    std::string firstBox, passwordStyle, htmlLabel, mapiAgain, addrWhileOpen, flagsWhileOpen;
    bool flag1 = false, flag2 = true, flag3 = false, secondBoxShown = false, secondBoxHiddenForText = true;
    ModalScript script("Notification Options",
                       {{100, [&](HWND d) {
                             firstBox = TextOf(Item(d, kNotifyBox));
                             passwordStyle = (::GetWindowLongA(Item(d, kNotifyBox + 3), GWL_STYLE) & ES_PASSWORD)
                                                 ? "password"
                                                 : "plain";
                             flag1 = Checked(d, kNotifyFlagBox);
                             flag2 = Checked(d, kNotifyFlagBox + 1);
                             flag3 = Checked(d, kNotifyFlagBox + 2);
                             Choose(d, 4);
                             htmlLabel = TextOf(Item(d, kNotifyLabel + 1));
                             secondBoxShown = Visible(d, kNotifyBox + 1);
                             Type(d, kNotifyBox, "changed.example.test");
                             addrWhileOpen = f.core.settings.NotifyFTPaddr;
                             Choose(d, 3);
                             secondBoxHiddenForText = !Visible(d, kNotifyBox + 1);
                             Choose(d, 1);
                             mapiAgain = TextOf(Item(d, kNotifyBox));
                             Click(d, kNotifyFlagBox + 1);
                             flagsWhileOpen = f.core.settings.NotifyFlags;
                             Click(d, kNotifyCancel);
                         }}});
    EXPECT_FALSE(ShowNotifyOptions(f.core, nullptr, notifier));
    ASSERT_TRUE(script.finished());
    EXPECT_EQ(firstBox, "ops@example.test");
    EXPECT_EQ(passwordStyle, "password");
    EXPECT_TRUE(flag1);
    EXPECT_FALSE(flag2);
    EXPECT_TRUE(flag3);
    EXPECT_EQ(htmlLabel, "FTP address");
    EXPECT_TRUE(secondBoxShown);
    EXPECT_TRUE(secondBoxHiddenForText);
    EXPECT_EQ(addrWhileOpen, "changed.example.test") << "edits reach the settings at once";
    EXPECT_EQ(mapiAgain, "ops@example.test");
    EXPECT_EQ(flagsWhileOpen, "1110");
    const Settings& s = f.core.settings;
    EXPECT_EQ(s.NotifyMode, "MAPI");
    EXPECT_EQ(s.NotifyFTPaddr, "ftp.example.test");
    EXPECT_EQ(s.NotifyFlags, "1010");
}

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
    EXPECT_EQ(notifier.modes, (std::vector<std::string>{"TEXT", ""}));
    EXPECT_EQ(notifier.dialogEnabled, (std::vector<bool>{false, false})) << "no click can reach the dialog during Test";
    EXPECT_EQ(f.core.settings.NotifyMode, "");
    EXPECT_EQ(f.core.settings.NotifyEmail, "ops@example.test") << "No Notification keeps the addresses";
}

// The stored password never shows; locked, a changed server or login gets
// nothing until the password is typed again; left alone it stays stored.
TEST_F(NotifyOptionsTest, ALockedDialogSendsTheStoredPasswordOnlyWhereItWasStoredFor) {
    Settings& s = f.core.settings;
    s.NotifyMode = "HTML";
    s.nFTPLogin = "alice";
    s.nFTPPass = "S3cretFtp!";
    f.core.gLocked = true;
    std::string shown, whileRefused;
    std::size_t sentWhileRefused = 99, askedWhileRefused = 0;
    bool openAfterRefusedOk = false;
    ModalScript script("Notification Options", {{100, [&](HWND d) {
                                                     shown = TextOf(Item(d, kNotifyBox + 3));
                                                     Type(d, kNotifyBox, "127.0.0.1:21103");
                                                     Click(d, kNotifyTest);
                                                     Click(d, kNotifyOk);
                                                     sentWhileRefused = notifier.modes.size();
                                                     askedWhileRefused = f.prompt.asked.size();
                                                     whileRefused = s.nFTPPass;
                                                     openAfterRefusedOk = ::IsWindow(d) != FALSE;
                                                     Type(d, kNotifyBox, "ftp.example.test");
                                                     Click(d, kNotifyTest);
                                                     Type(d, kNotifyBox, "127.0.0.1:21103");
                                                     Type(d, kNotifyBox + 3, "typed again");
                                                     Click(d, kNotifyTest);
                                                 }},
                                                {100, [&](HWND d) { Click(d, kNotifyOk); }}});
    EXPECT_TRUE(ShowNotifyOptions(f.core, nullptr, notifier));
    ASSERT_TRUE(script.finished());
    EXPECT_EQ(shown, "********");
    EXPECT_EQ(sentWhileRefused, 0u) << "Test sent the stored password to a changed server";
    ASSERT_EQ(askedWhileRefused, 2u) << "Test and OK each say why";
    EXPECT_NE(f.prompt.asked[0].text.find("type the password again"), std::string::npos) << f.prompt.asked[0].text;
    EXPECT_TRUE(openAfterRefusedOk);
    EXPECT_EQ(whileRefused, "S3cretFtp!");
    EXPECT_EQ(notifier.modes, (std::vector<std::string>{"HTML", "HTML"})) << "its own server, then the typed password";
    EXPECT_EQ(s.nFTPPass, "typed again");
    EXPECT_EQ(s.NotifyFTPaddr, "127.0.0.1:21103");
}

// An untouched stand-in is no password: OK keeps the stored one.
TEST_F(NotifyOptionsTest, AnUntouchedPasswordBoxKeepsTheStoredPassword) {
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
    for (int i = 0; i < 5; ++i) EXPECT_EQ(seen[std::size_t(i)], std::vector<DWORD>(7, DWORD(76 + i))) << "method " << i;
}

}  // namespace
}  // namespace tavrix
