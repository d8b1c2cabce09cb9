// The password dialogs on a real desktop. "Password": the right password at
// the second try, three wrong ones ending with nothing left to press, and the
// time-out. "Password Options", "Set Password" and "Set Password Message":
// what they change in the password options file and in memory, and what
// Cancel and the close box leave.
#include "mainwin/password_dialog_win32.h"

#include <gtest/gtest.h>

#include <cctype>

#include "core/password_codec.h"
#include "core/password_file.h"
#include "editors/event_editors_win32.h"
#include "editors/program_editor_model.h"
#include "mainwin/password_dialogs_win32.h"
#include "mainwin/password_options_model.h"
#include "real_core.h"
#include "resource.h"

namespace tavrix {
namespace {

using test::Checked;
using test::Choose;
using test::Click;
using test::ComboText;
using test::Enabled;
using test::ItemText;
using test::ModalScript;
using test::OnceOpen;
using test::TextOf;
using test::Toggle;
using test::Type;
using test::Visible;
using Options = std::array<std::string, kPwdOptionCount>;

HWND Item(HWND d, int id) { return ::GetDlgItem(d, id); }
// WM_COMMAND goes straight to the dialog, not through the button, so the password check has run by
// the time Enter returns.
void Enter(HWND d, const char* text) {
    ::SetWindowTextA(Item(d, kPwdBox), text);
    ::SendMessageA(d, WM_COMMAND, MAKEWPARAM(kPwdOk, BN_CLICKED), reinterpret_cast<LPARAM>(Item(d, kPwdOk)));
}

// KeepLog lets tests read the security log. Slot 1 holds the program password in plain text and
// slot 9 the time-out.
struct PasswordDialogTest : ::testing::Test {
    test::RealCore real{"Event", "unused"};
    Core& core = real.core;
    Notifier none;
    void SetUp() override {
        core.settings.KeepLog = true;
        core.password.gPwdOptions[1] = "open sesame";
        core.password.gPwdOptions[9] = "8";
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

// Typed on the keyboard: after a wrong password the box's text comes up
// selected, so the next try replaces it instead of adding to it.
TEST_F(PasswordDialogTest, ARetypedPasswordReplacesTheWrongOne) {
    // Letter virtual-key codes equal the uppercase ASCII codes. Without Shift the edit box
    // receives lowercase, so "guess" arrives as typed.
    auto type = [](const char* text) {
        for (const char* p = text; *p; ++p) test::PressKeys({*p == ' ' ? WORD(VK_SPACE) : WORD(::toupper(*p))});
        test::PressKeys({VK_RETURN});
    };
    std::string afterWrong;
    bool focusInBox = false;
    // selStart 1 and selEnd 0 are not a valid selection, so the checks fail if the second step
    // never read them.
    DWORD selStart = 1, selEnd = 0;
    std::string atOpen;
    ModalScript script("Password", {{100,
                                     [&](HWND d) {
                                         ::SetForegroundWindow(d);
                                         atOpen = TextOf(Item(d, kPwdMessage));
                                         type("guess");
                                     }},
                                    {0,
                                     [&](HWND d) {
                                         afterWrong = TextOf(Item(d, kPwdMessage));
                                         focusInBox = ::GetFocus() == Item(d, kPwdBox);
                                         ::SendMessageA(Item(d, kPwdBox), EM_GETSEL, reinterpret_cast<WPARAM>(&selStart),
                                                        reinterpret_cast<LPARAM>(&selEnd));
                                         type("open sesame");
                                     },
                                     // The refusal of the first try has changed the message.
                                     [&](HWND d) { return TextOf(Item(d, kPwdMessage)) != atOpen; }}});
    EXPECT_TRUE(ShowPasswordQuestion(core, nullptr, none)) << "the second try was not taken alone";
    ASSERT_TRUE(script.finished());
    EXPECT_EQ(afterWrong, core.settings.PwdMessage2);
    EXPECT_TRUE(focusInBox);
    EXPECT_EQ(selStart, 0u);
    // "guess" has five characters, so a whole selection runs from 0 to 5.
    EXPECT_EQ(selEnd, 5u) << "the wrong try is selected whole";
}

TEST_F(PasswordDialogTest, ThirdFailureStopsTheInputsThenCloses) {
    std::string message;
    bool boxEnabled = true, okEnabled = true;
    ModalScript script("Password", {{100, [&](HWND d) {
                                         // Each Enter is checked synchronously. After the third
                                         // wrong try, the second step still finds the dialog up
                                         // with its inputs disabled.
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
    // The failure message stays up for at least 1000 ticks before the call returns false.
    EXPECT_GE(::GetTickCount64() - start, 1000u) << "the last message stands a second";
    EXPECT_EQ(message, " Three strikes...   YOU'RE OUT!");
    EXPECT_FALSE(boxEnabled);
    EXPECT_FALSE(okEnabled);
    const std::string log = real.Log();
    EXPECT_NE(log.find("Password attempt on : "), std::string::npos) << log;
    EXPECT_NE(log.find("Security event, access denied"), std::string::npos) << log;
    // Every wrong try contained "wrong", so this shows the log records the attempts without the
    // text typed.
    EXPECT_EQ(log.find("wrong"), std::string::npos);
}

TEST_F(PasswordDialogTest, TimeOutClosesTheDialogWhateverTheUserDoes) {
    // With a time-out of "1", typing in the box does not keep the dialog open. By the 1200 step,
    // only the expiry message is shown.
    core.password.gPwdOptions[9] = "1";
    std::string message;
    ModalScript script("Password", {{100, [&](HWND d) { ::SetWindowTextA(Item(d, kPwdBox), "typing..."); }},
                                    {1200, [&](HWND d) { message = TextOf(Item(d, kPwdMessage)); }}});
    EXPECT_FALSE(ShowPasswordQuestion(core, nullptr, none));
    EXPECT_EQ(message, "The time allowed to enter the password has expired!");
}

// The password options of a file on disk, the way the program reads them.
Options OptionsInFile(const test::RealCore& real) {
    test::RealCore back{"Event", "unused"};
    back.folder.Write("Marlek.pwd", real.folder.Read("Marlek.pwd"));
    LoadPasswordFile(back.core);
    return back.core.password.gPwdOptions;
}

// Fills in "Set Password" and presses the button.
void ChangePassword(HWND s, const char* old, const char* password, int button) {
    Type(s, kSetPwdOld, old);
    Type(s, kSetPwdNew, password);
    Type(s, kSetPwdRetype, password);
    Click(s, button);
}

struct PasswordOptionsTest : PasswordDialogTest {
    test::ScriptedPrompt prompt;
    // Box i maps to slot i + 2 for the first boxes (box 2 to slot 4, "AlwRun"). Box 6 maps to slot
    // 0, and slot 1 starts as plain text.
    const Options stored = {"False", "Secret42", "AlwFile", "AlwEdit", "AlwRun", "ShoData", "AlwSize", "ShoIcon",
                            "AlwExit", "16"};
    std::string fileBefore;
    void SetUp() override {
        PasswordDialogTest::SetUp();
        core.svc.prompt = &prompt;
        core.password.gPwdOptions = stored;
        // Saving in SetUp gives every test a file on disk, and fileBefore captures it so Cancel
        // can be checked byte for byte.
        ASSERT_FALSE(SavePasswordFile(core).failed()) << core.gErrorMessage;
        fileBefore = real.folder.Read("Marlek.pwd");
    }
};

TEST_F(PasswordOptionsTest, OkWritesTheBoxesTheTimeOutAndTheNewPasswordToTheFile) {
    bool loadedOk = false;
    std::string timeoutShown;
    OnceOpen watch("Password Options", [&](HWND d) {
        // Box 6 (slot 0 "False") and box 7 (slot 7 "ShoIcon") must both open unchecked.
        loadedOk = Checked(d, kPwdOptBox + 7) == false && Checked(d, kPwdOptBox + 6) == false;
        timeoutShown = ComboText(d, kPwdOptTimeout);
        Toggle(d, kPwdOptBox + 2);  // Disable run (now) event
        Toggle(d, kPwdOptBox + 6);  // Enable protection on Startup
        // Entry 1 of the time-out list is stored as "8", replacing the "16" that was shown at
        // open.
        Choose(d, kPwdOptTimeout, 1);
        // The script has to exist before the click, because Click blocks until "Set Password"
        // closes.
        ModalScript setPwd("Set Password", {{100, [&](HWND s) { ChangePassword(s, "Secret42", "Better99", IDOK); }}});
        Click(d, kPwdOptSetPassword);
        EXPECT_TRUE(setPwd.finished());
        Click(d, kPwdOptOk);
    });
    ShowPasswordOptions(core, nullptr);
    ASSERT_TRUE(watch.ran());
    EXPECT_TRUE(loadedOk);
    EXPECT_EQ(timeoutShown, "16");
    // Slot 1 holds the new password's one-way form, in memory and in the file.
    const Options expected = {"True", "", "AlwFile", "AlwEdit", "DisRun", "ShoData", "AlwSize", "ShoIcon",
                              "AlwExit", "8"};
    // The password slot is compared on its own, through the hash test and the match checks, so the
    // rest is compared with it cleared.
    const auto withoutPassword = [](Options o) {
        o[1].clear();
        return o;
    };
    EXPECT_EQ(withoutPassword(core.password.gPwdOptions), expected);
    EXPECT_TRUE(IsPasswordHash(core.password.gPwdOptions[1])) << core.password.gPwdOptions[1];
    EXPECT_TRUE(ProgramPasswordMatches(core, "Better99"));
    EXPECT_FALSE(ProgramPasswordMatches(core, "Secret42"));
    const Options inFile = OptionsInFile(real);
    EXPECT_EQ(withoutPassword(inFile), expected);
    EXPECT_EQ(inFile[1], core.password.gPwdOptions[1]);
    const std::string file = real.folder.Read("Marlek.pwd");
    // The file must not contain the scrambled form of the new password, only its hash.
    EXPECT_EQ(file.find(KeyScramble("Better99")), std::string::npos) << "the password is stored as its hash";
    EXPECT_TRUE(prompt.asked.empty());
}

// Tab goes through the restrictions, then through the options, as the two
// frames stand: the dialog manager's own order, from the first tab stop round.
TEST_F(PasswordOptionsTest, TabGoesFrameByFrame) {
    std::vector<int> order;
    OnceOpen watch("Password Options", [&](HWND d) {
        HWND first = ::GetNextDlgTabItem(d, nullptr, FALSE);
        // The cap of 20 ends the walk if the tab cycle never comes back to the first control.
        for (HWND w = first; w && order.size() < 20;) {
            order.push_back(::GetDlgCtrlID(w));
            w = ::GetNextDlgTabItem(d, w, FALSE);
            if (w == first) break;
        }
        ::PostMessageA(d, WM_CLOSE, 0, 0);
    });
    ShowPasswordOptions(core, nullptr);
    ASSERT_TRUE(watch.ran());
    const int b = kPwdOptBox;
    // Box b + 7 comes before b + 6, following where the controls stand in the frames rather than
    // their ids.
    EXPECT_EQ(order, (std::vector<int>{b, b + 1, b + 2, b + 3, b + 4, b + 5, b + 7, b + 6, kPwdOptTimeout,
                                       kPwdOptSetPassword, kPwdOptSetMessages, kPwdOptOk}));
}

TEST_F(PasswordOptionsTest, CancelAndTheCloseBoxLeaveTheFile) {
    OnceOpen watch("Password Options", [&](HWND d) {
        // Box 0 maps to slot 2: the toggle turns "AlwFile" into "DisFile" in memory only.
        Toggle(d, kPwdOptBox + 0);  // Disable all file commands
        ModalScript setPwd("Set Password",
                           {{100, [&](HWND s) { ChangePassword(s, "Secret42", "Better99", IDCANCEL); }}});
        Click(d, kPwdOptSetPassword);
        ModalScript messages("Set Password Message", {{100, [&](HWND m) {
                                                           Type(m, kPwdMsgText1, "changed");
                                                           Click(m, IDCANCEL);
                                                       }}});
        Click(d, kPwdOptSetMessages);
        ::SendMessageA(d, WM_CLOSE, 0, 0);
    });
    ShowPasswordOptions(core, nullptr);
    ASSERT_TRUE(watch.ran());
    EXPECT_EQ(real.folder.Read("Marlek.pwd"), fileBefore) << "only OK writes the file";
    EXPECT_EQ(core.password.gPwdOptions[1], "Secret42") << "Cancel keeps the password";
    // Closing with the close box leaves the toggle in memory but writes nothing. The next line
    // shows Set Password's Cancel left the plain-text password.
    EXPECT_EQ(core.password.gPwdOptions[2], "DisFile") << "the close box keeps the clicks in memory";
    EXPECT_EQ(core.settings.PwdMessage1, Settings{}.PwdMessage1);
}

TEST_F(PasswordOptionsTest, MakeInvisibleIsQuestionedAndNoTakesItBack) {
    // The first question is answered No, which unchecks the box again. The second is answered Yes,
    // which keeps it, so OK writes "HidIcon" to slot 7.
    prompt.answers = {PromptAnswer::No, PromptAnswer::Yes};
    bool afterNo = true, afterYes = false;
    OnceOpen watch("Password Options", [&](HWND d) {
        Toggle(d, kPwdOptBox + kMakeInvisibleBox);
        afterNo = Checked(d, kPwdOptBox + kMakeInvisibleBox);
        Toggle(d, kPwdOptBox + kMakeInvisibleBox);
        afterYes = Checked(d, kPwdOptBox + kMakeInvisibleBox);
        Click(d, kPwdOptOk);
    });
    ShowPasswordOptions(core, nullptr);
    ASSERT_EQ(prompt.asked.size(), 2u);
    EXPECT_EQ(prompt.asked[0].title, "Security warning");
    EXPECT_FALSE(afterNo);
    EXPECT_TRUE(afterYes);
    EXPECT_EQ(OptionsInFile(real)[7], "HidIcon");
}

TEST_F(PasswordOptionsTest, SetPasswordRefusesAWrongOldPasswordAndAShortNewOne) {
    bool newEnabledAtFirst = true, newEnabledAfterTyping = false;
    std::string oldAfterWrong = "?";
    // With a password already set, the new box starts disabled. Any typing in the old box enables
    // it; the check waits until the old box is left.
    ModalScript script("Set Password", {{100, [&](HWND s) {
                                             newEnabledAtFirst = Enabled(s, kSetPwdNew);
                                             ::SetFocus(::GetDlgItem(s, kSetPwdOld));
                                             Type(s, kSetPwdOld, "secret42");
                                             newEnabledAfterTyping = Enabled(s, kSetPwdNew);
                                             ::SetFocus(::GetDlgItem(s, kSetPwdNew));  // leaves the old box
                                             oldAfterWrong = ItemText(s, kSetPwdOld);
                                             Type(s, kSetPwdOld, "Secret42");
                                             // Four characters are refused as too short. Five pass
                                             // the length check, but a retype that differs raises
                                             // the third prompt.
                                             Type(s, kSetPwdNew, "abcd");
                                             Type(s, kSetPwdRetype, "abcd");
                                             Click(s, IDOK);
                                             Type(s, kSetPwdNew, "abcde");
                                             Type(s, kSetPwdRetype, "abcdX");
                                             Click(s, IDOK);
                                         }},
                                        {100, [&](HWND s) { Click(s, IDCANCEL); }}});
    ShowSetPassword(core, nullptr);
    ASSERT_TRUE(script.finished());
    EXPECT_FALSE(newEnabledAtFirst) << "a password exists: the old one first";
    EXPECT_TRUE(newEnabledAfterTyping);
    EXPECT_EQ(oldAfterWrong, "");
    ASSERT_EQ(prompt.asked.size(), 3u);
    EXPECT_EQ(prompt.asked[0].title, "Change Password");
    EXPECT_EQ(prompt.asked[1].title, "Invalid Password");
    EXPECT_EQ(prompt.asked[2].text, "The retype value does not match the first value.Try again.");
    EXPECT_EQ(core.password.gPwdOptions[1], "Secret42");
}

TEST_F(PasswordOptionsTest, PasswordBoxesShowDashes) {
    std::vector<char> masks;
    OnceOpen watch("Set Password", [&](HWND s) {
        for (int id : {kSetPwdOld, kSetPwdNew, kSetPwdRetype})
            masks.push_back(char(::SendMessageA(::GetDlgItem(s, id), EM_GETPASSWORDCHAR, 0, 0)));
        Click(s, IDCANCEL);
    });
    ShowSetPassword(core, nullptr);
    OnceOpen question("Password", [&](HWND d) {
        masks.push_back(char(::SendMessageA(::GetDlgItem(d, kPwdBox), EM_GETPASSWORDCHAR, 0, 0)));
        ::SendMessageA(d, WM_COMMAND, IDCANCEL, 0);
    });
    ShowPasswordQuestion(core, nullptr, none);
    EXPECT_EQ(masks, std::vector<char>(4, '-'));
}

// The program editor's run-as password goes through the account mode and is
// kept only in its protected form.
TEST_F(PasswordDialogTest, RunAsPasswordOfTheProgramEditorComesFromTheAccountMode) {
    EventRecord e;
    e[fldDescription] = "Nightly";
    e[fldType] = "Event";
    e[fldRunAs] = "1|svc-backup||rest";
    // Row 0 is an empty record, so the event sits at row 1, the one that RowMap and gSelectedRow
    // point to.
    core.EventTable.Replace({EventRecord{}, e});
    core.RowMap = {{0, ""}, {1, ""}};
    core.gSelectedRow = 1;
    std::string heading;
    bool oldBoxShown = true;
    OnceOpen editor("Event Properties", [&](HWND d) {
        // Opened for an account, "Set Password" names the user in its heading and hides the
        // old-password box. Only new and retype are filled in.
        ModalScript account("Set Password", {{100, [&](HWND s) {
                                                  heading = ItemText(s, kSetPwdOldLabel);
                                                  oldBoxShown = Visible(s, kSetPwdOld);
                                                  Type(s, kSetPwdNew, "pw");
                                                  Type(s, kSetPwdRetype, "pw");
                                                  Click(s, IDOK);
                                              }}});
        Click(d, IDC_PROGRAM_RUN_AS_PASSWORD);
        EXPECT_TRUE(account.finished());
        Click(d, IDOK);
    });
    MakeEventEditors(core).properties(PropertyEditor::Event, 1);
    ASSERT_TRUE(editor.ran());
    EXPECT_EQ(heading, "Enter Password for svc-backup");
    EXPECT_FALSE(oldBoxShown);
    const RunAsFields runAs = SplitRunAs(core.EventTable[1][fldRunAs]);
    EXPECT_EQ(runAs.user, "svc-backup");
    // The run-as field keeps the password only in protected form; revealing it with the same
    // protector gives back "pw".
    ASSERT_TRUE(IsProtectedPassword(runAs.password)) << core.EventTable[1][fldRunAs];
    EXPECT_EQ(RevealPassword(real.protector, runAs.password), std::optional<std::string>("pw"));
}

// The account's password comes back from the dialog itself: what OK took, or
// nothing at all for Cancel and a close request; the program password stays.
TEST_F(PasswordDialogTest, AccountPasswordIsTheDialogsAnswer) {
    SetProgramPassword(core, "Secret42");
    const struct {
        const char* what;
        // Each case fills in the same text. Only OK returns it; Cancel and WM_CLOSE give nullopt.
        int button;  // 0: a close request
        std::optional<std::string> answer;
    } cases[] = {{"OK", IDOK, "typed pw"}, {"Cancel", IDCANCEL, std::nullopt}, {"close request", 0, std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string heading;
        ModalScript account("Set Password", {{100, [&](HWND s) {
                                                  heading = ItemText(s, kSetPwdOldLabel);
                                                  Type(s, kSetPwdNew, "typed pw");
                                                  Type(s, kSetPwdRetype, "typed pw");
                                                  if (c.button) Click(s, c.button);
                                                  else ::SendMessageA(s, WM_CLOSE, 0, 0);
                                              }}});
        EXPECT_EQ(AskAccountPassword(core, nullptr, "svc-backup"), c.answer);
        EXPECT_TRUE(account.finished());
        EXPECT_EQ(heading, "Enter Password for svc-backup");
        // Asking for an account password never changes the program password set before the loop.
        EXPECT_TRUE(ProgramPasswordMatches(core, "Secret42"));
    }
}

TEST_F(PasswordDialogTest, PasswordMessagesOkStoresBothTexts) {
    std::string first, second;
    OnceOpen watch("Set Password Message", [&](HWND m) {
        first = ItemText(m, kPwdMsgText1);
        second = ItemText(m, kPwdMsgText2);
        // The CR LF pair typed into the first box is stored as is, line break included.
        Type(m, kPwdMsgText1, "Locked.\r\nAsk the admin.");
        Type(m, kPwdMsgText2, "No.");
        Click(m, IDOK);
    });
    ShowPasswordMessages(core, nullptr);
    EXPECT_EQ(first, Settings{}.PwdMessage1);
    EXPECT_EQ(second, Settings{}.PwdMessage2);
    EXPECT_EQ(core.settings.PwdMessage1, "Locked.\r\nAsk the admin.");
    EXPECT_EQ(core.settings.PwdMessage2, "No.");
}

}  // namespace
}  // namespace tavrix
