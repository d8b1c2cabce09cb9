// "Password" on a real desktop: the right password at the second try, three
// wrong ones ending with nothing left to press, and the time-out.
#include "mainwin/password_dialog_win32.h"

#include <gtest/gtest.h>

#include "real_core.h"

namespace tavrix {
namespace {

using test::ModalScript;
using test::TextOf;

HWND Item(HWND d, int id) { return ::GetDlgItem(d, id); }
void Enter(HWND d, const char* text) {
    ::SetWindowTextA(Item(d, kPwdBox), text);
    ::SendMessageA(d, WM_COMMAND, MAKEWPARAM(kPwdOk, BN_CLICKED), reinterpret_cast<LPARAM>(Item(d, kPwdOk)));
}

struct PasswordDialogTest : ::testing::Test {
    test::RealCore real{"Event", "unused"};
    Core& core = real.core;
    Notifier none;
    void SetUp() override {
        core.settings.KeepLog = true;
        core.gPwdOptions[1] = "open sesame";
        core.gPwdOptions[9] = "8";
    }
};

TEST_F(PasswordDialogTest, RightPasswordAtTheSecondTryIsAccepted) {
    std::string first, afterWrong, boxAfterWrong;
    ModalScript script("Password", {{100, [&](HWND d) {
                                         first = TextOf(Item(d, kPwdMessage));
                                         Enter(d, "guess");
                                         afterWrong = TextOf(Item(d, kPwdMessage));
                                         boxAfterWrong = TextOf(Item(d, kPwdBox));
                                         Enter(d, "open sesame");
                                     }}});
    EXPECT_TRUE(ShowPasswordQuestion(core, nullptr, none));
    ASSERT_TRUE(script.finished());
    EXPECT_EQ(first, core.settings.PwdMessage1);
    EXPECT_EQ(afterWrong, core.settings.PwdMessage2);
    EXPECT_EQ(boxAfterWrong, "guess") << "the typed text is kept";
    EXPECT_NE(real.Log().find("Security event, access granted"), std::string::npos) << real.Log();
}

TEST_F(PasswordDialogTest, ThirdFailureStopsTheInputsThenCloses) {
    std::string message;
    bool boxEnabled = true, okEnabled = true;
    ModalScript script("Password", {{100, [&](HWND d) {
                                         Enter(d, "one wrong");
                                         Enter(d, "two wrong");
                                         Enter(d, "three wrong");
                                     }},
                                    {0, [&](HWND d) {
                                         message = TextOf(Item(d, kPwdMessage));
                                         boxEnabled = ::IsWindowEnabled(Item(d, kPwdBox)) != FALSE;
                                         okEnabled = ::IsWindowEnabled(Item(d, kPwdOk)) != FALSE;
                                     }}});
    const ULONGLONG start = ::GetTickCount64();
    EXPECT_FALSE(ShowPasswordQuestion(core, nullptr, none));
    EXPECT_GE(::GetTickCount64() - start, 1000u) << "the last message stands a second";
    EXPECT_EQ(message, " Three strikes...   YOU'RE OUT!");
    EXPECT_FALSE(boxEnabled);
    EXPECT_FALSE(okEnabled);
    const std::string log = real.Log();
    EXPECT_NE(log.find("Password attempt on : "), std::string::npos) << log;
    EXPECT_NE(log.find("Security event, access denied"), std::string::npos) << log;
    EXPECT_EQ(log.find("wrong"), std::string::npos);
}

TEST_F(PasswordDialogTest, TimeOutClosesTheDialogWhateverTheUserDoes) {
    core.gPwdOptions[9] = "1";
    std::string message;
    ModalScript script("Password", {{100, [&](HWND d) { ::SetWindowTextA(Item(d, kPwdBox), "typing..."); }},
                                    {1200, [&](HWND d) { message = TextOf(Item(d, kPwdMessage)); }}});
    EXPECT_FALSE(ShowPasswordQuestion(core, nullptr, none));
    EXPECT_EQ(message, "The time allowed to enter the password has expired!");
}

}  // namespace
}  // namespace tavrix
