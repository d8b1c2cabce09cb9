// The password options and the set-password dialog as models: what a click
// stores, the time-out list, the question before the window is made
// invisible, and the rules of a new password and of an account's password.
#include <gtest/gtest.h>

#include "core/password_codec.h"
#include "core/password_file.h"
#include "core/test_support.h"
#include "mainwin/password_options_model.h"
#include "mainwin/set_password_model.h"

namespace tavrix {
namespace {

using Options = std::array<std::string, kPwdOptionCount>;

// Boxes 0 to 7 map to slots 2, 3, 4, 5, 6, 7, 0 and 8. Slot 1 holds the password and slot 9 the
// time-out, and no box writes either.
TEST(PasswordOptionsModel, BoxesShowTheirSlotExactlyAndAClickStoresItsWord) {
    test::CoreFixture f;
    f.core.password.gPwdOptions = {"True", "Secret42", "DisFile", "disedit", "AlwRun", "junk", "AlwSize", "HidIcon", "", "12"};
    PasswordOptionsModel m(f.core);
    // Only the checked word, compared exactly, checks a box.
    const bool expected[8] = {true, false, false, false, false, true, true, false};
    for (int box = 0; box < 8; ++box) EXPECT_EQ(m.BoxChecked(box), expected[box]) << "box " << box;
    // Slot 9 holds "12", the third entry of the time-out list, so the index is 2.
    EXPECT_EQ(m.LoadTimeout(), 2);
    EXPECT_EQ(f.core.password.gPwdOptions[5], "junk") << "a word no box knows stays until its box is clicked";

    struct Click {
        int box;
        bool checked;
        int slot;
        std::string word;
    };
    // Each click gives the box, its new state, and the slot and word expected after it. For
    // example, unchecking box 0 writes AlwFile into slot 2, and unchecking box 6 writes False into
    // slot 0.
    const std::vector<Click> clicks = {
        {0, false, 2, "AlwFile"}, {1, true, 3, "DisEdit"}, {2, true, 4, "DisRun"},  {3, false, 5, "ShoData"},
        {4, true, 6, "DisSize"},  {6, false, 0, "False"},  {7, true, 8, "DisExit"}, {5, false, 7, "ShoIcon"},
    };
    for (const Click& c : clicks) {
        // BoxClicked returns true only when a question must follow, and none of these clicks asks
        // one.
        EXPECT_FALSE(m.BoxClicked(c.box, c.checked, false)) << "box " << c.box << " asks nothing";
        EXPECT_EQ(f.core.password.gPwdOptions[std::size_t(c.slot)], c.word) << "box " << c.box;
    }
    // The slots that no box owns keep their values through every click.
    EXPECT_EQ(f.core.password.gPwdOptions[1], "Secret42");
    EXPECT_EQ(f.core.password.gPwdOptions[9], "12");
}

TEST(PasswordOptionsModel, TimeOutListTakesTheSlotOrFour) {
    // Only an exact list entry is found. Empty, unknown, space-padded or zero-led text gives index
    // 0.
    const std::vector<std::pair<std::string, int>> cases = {{"4", 0}, {"8", 1}, {"12", 2}, {"16", 3},
                                                            {"", 0},  {"20", 0}, {" 8", 0}, {"08", 0}};
    for (const auto& [slot, index] : cases) {
        test::CoreFixture f;
        f.core.password.gPwdOptions[9] = slot;
        PasswordOptionsModel m(f.core);
        EXPECT_EQ(m.LoadTimeout(), index) << slot;
        // After LoadTimeout, slot 9 holds the entry shown, so text that is not on the list becomes
        // "4".
        EXPECT_EQ(f.core.password.gPwdOptions[9], kPwdTimeouts[std::size_t(index)]) << slot;
    }
    test::CoreFixture f;
    PasswordOptionsModel m(f.core);
    // TimeoutChosen writes the list entry at the chosen index, and an index past the list changes
    // nothing.
    m.TimeoutChosen(3);
    EXPECT_EQ(f.core.password.gPwdOptions[9], "16");
    m.TimeoutChosen(7);
    EXPECT_EQ(f.core.password.gPwdOptions[9], "16") << "no such entry";
}

TEST(PasswordOptionsModel, MakeInvisibleAsksOnlyAfterLoadingAndAnythingButYesTakesItBack) {
    test::CoreFixture f;
    PasswordOptionsModel m(f.core);
    // With loading true the click is taken without a question, and slot 7 becomes HidIcon.
    EXPECT_FALSE(m.BoxClicked(kMakeInvisibleBox, true, true)) << "the load sets the box without asking";
    EXPECT_EQ(f.core.password.gPwdOptions[7], "HidIcon");
    for (PromptAnswer answer : {PromptAnswer::No, PromptAnswer::Cancel}) {
        // A user click that checks the box returns true, meaning the question must be asked before
        // the change stands.
        ASSERT_TRUE(m.BoxClicked(kMakeInvisibleBox, true, false));
        // No and Cancel each return true and set slot 7 back to ShoIcon.
        EXPECT_TRUE(m.InvisibleAnswered(answer));
        EXPECT_EQ(f.core.password.gPwdOptions[7], "ShoIcon");
    }
    ASSERT_TRUE(m.BoxClicked(kMakeInvisibleBox, true, false));
    // Yes returns false and keeps HidIcon in slot 7.
    EXPECT_FALSE(m.InvisibleAnswered(PromptAnswer::Yes));
    EXPECT_EQ(f.core.password.gPwdOptions[7], "HidIcon");

    const PromptRequest q = MakeInvisibleQuestion();
    EXPECT_EQ(q.title, "Security warning");
    // The text uses lone CR characters as line breaks and is compared exactly.
    EXPECT_EQ(q.text,
              "Are you sure you want to use this?\r\rMake Invisible will make the program inaccesible to EVERYONE\r"
              "and is only recommended for extreme 'set and leave' security\rsituations where access to the program "
              "is no longer required.");
    EXPECT_EQ(q.buttons, PromptButtons::YesNo);
    EXPECT_EQ(q.icon, PromptIcon::Exclamation);
    EXPECT_EQ(q.defaultButton, 1);
}

TEST(PasswordOptionsModel, OkWritesTheFileWithThePasswordAsItsHash) {
    test::CoreFixture f;
    f.core.password.gPwdOptions = {"False", "Secret42", "AlwFile", "AlwEdit", "AlwRun", "ShoData", "AlwSize", "ShoIcon",
                          "AlwExit", "16"};
    PasswordOptionsModel m(f.core);
    // Checking box 6 writes True into slot 0, checking box 1 writes DisEdit into slot 3, and list
    // entry 1 writes 8 into slot 9.
    m.BoxClicked(6, true, false);
    m.BoxClicked(1, true, false);
    m.TimeoutChosen(1);
    // Ok saves the file, and on failure gErrorMessage holds the reason, shown by the assertion.
    ASSERT_FALSE(m.Ok().failed()) << f.core.gErrorMessage;
    const std::string bytes = f.folder.Read("Marlek.pwd");
    EXPECT_EQ(bytes.find("Secret42"), std::string::npos);
    // Neither the plain password nor its scrambled form appears anywhere in the bytes.
    EXPECT_EQ(bytes.find(KeyScramble("Secret42")), std::string::npos) << "the password is not kept plain";

    // A second fixture loads the saved bytes, so the checks read the file and not the first
    // model's memory.
    test::CoreFixture back;
    back.folder.Write("Marlek.pwd", bytes);
    LoadPasswordFile(back.core);
    const Options expected = {"True", "", "AlwFile", "DisEdit", "AlwRun", "ShoData", "AlwSize", "ShoIcon",
                              "AlwExit", "8"};
    Options read = back.core.password.gPwdOptions;
    EXPECT_TRUE(IsPasswordHash(read[1])) << read[1];
    EXPECT_TRUE(ProgramPasswordMatches(back.core, "Secret42"));
    // Slot 1 is checked through its hash and then cleared, so the array comparison covers the
    // other nine slots.
    read[1].clear();
    EXPECT_EQ(read, expected);
}

// ---- frmSetPwd ----------------------------------------------------------------

struct SetPwdFixture {
    test::CoreFixture f;
    Core& core = f.core;
    // SetProgramPassword leaves slot 1 holding a hash, or the text itself when the text is empty
    // or a single space.
    explicit SetPwdFixture(const std::string& password) { SetProgramPassword(core, password); }
};

// Slot 1 holds `password` in its one-way form ("" for none).
::testing::AssertionResult HoldsPassword(const Core& core, const std::string& password) {
    // For an empty expected password only an empty slot passes. Otherwise the slot must be a hash
    // that the password opens.
    const std::string& slot = core.password.gPwdOptions[1];
    if (password.empty() ? slot.empty() : IsPasswordHash(slot) && ProgramPasswordMatches(core, password))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "slot 1 is '" << slot << "', not the hash of '" << password << "'";
}

TEST(SetPasswordModel, OpensOnTheOldBoxOnlyWhenAPasswordExists) {
    struct Case {
        std::string slot;
        bool oldEnabled, newEnabled, okEnabled;
        PasswordFocus focus;
    };
    // Only an empty slot or a single space counts as no password. Two spaces is a password, so the
    // dialog opens on the old box.
    const std::vector<Case> cases = {
        {"Secret42", true, false, true, PasswordFocus::Old},
        {"", false, true, false, PasswordFocus::New},
        {" ", false, true, false, PasswordFocus::New},
        {"  ", true, false, true, PasswordFocus::Old},
    };
    for (const Case& c : cases) {
        SetPwdFixture s(c.slot);
        SetPasswordModel m(s.core);
        // Activate returns where the focus goes, and view() gives the enabled state of each box
        // and of OK.
        const SetPasswordStep step = m.Activate();
        EXPECT_EQ(m.view().oldEnabled, c.oldEnabled) << "'" << c.slot << "'";
        EXPECT_EQ(m.view().newEnabled, c.newEnabled) << "'" << c.slot << "'";
        EXPECT_EQ(m.view().okEnabled, c.okEnabled) << "'" << c.slot << "'";
        EXPECT_EQ(step.focus, c.focus) << "'" << c.slot << "'";
        // In program mode the old box is shown whatever the slot holds.
        EXPECT_TRUE(m.view().oldShown);
    }
}

TEST(SetPasswordModel, TypingEnablesTheNextBoxesAndOk) {
    SetPwdFixture s("Secret42");
    SetPasswordModel m(s.core);
    m.Activate();
    // Typing into the old box enables the new box and does not ask for it to be emptied.
    EXPECT_FALSE(m.OldChanged("S").emptyNew);
    EXPECT_TRUE(m.view().newEnabled);
    // Blank old text disables the new box again and asks for it to be emptied.
    const SetPasswordStep blank = m.OldChanged("   ");
    EXPECT_FALSE(m.view().newEnabled);
    EXPECT_TRUE(blank.emptyNew);

    SetPwdFixture none("");
    SetPasswordModel fresh(none.core);
    fresh.Activate();
    // OK needs at least one non-blank character in the new box, and a leading blank does not
    // matter.
    fresh.NewChanged("  ");
    EXPECT_FALSE(fresh.view().okEnabled) << "blanks only";
    fresh.NewChanged(" x");
    EXPECT_TRUE(fresh.view().okEnabled);
    fresh.NewChanged("");
    EXPECT_FALSE(fresh.view().okEnabled);
}

TEST(SetPasswordModel, AWrongOldPasswordIsRefusedWhenTheFocusLeavesUnlessForCancel) {
    SetPwdFixture s("Secret42");
    SetPasswordModel m(s.core);
    m.Activate();
    // The old password is compared exactly, so a difference in letter case is wrong.
    m.OldChanged("secret42");
    const SetPasswordStep wrong = m.OldLeft("secret42");
    ASSERT_TRUE(wrong.message.has_value()) << "letter case counts";
    EXPECT_EQ(wrong.message->title, "Change Password");
    EXPECT_EQ(wrong.message->text, "That is not correct.Try Again.  You did write it down, didn't you.");
    EXPECT_EQ(wrong.message->buttons, PromptButtons::Ok);
    // A wrong old password empties both boxes, sends the focus back to the old box and disables
    // the new one.
    EXPECT_TRUE(wrong.emptyOld && wrong.emptyNew);
    EXPECT_EQ(wrong.focus, PasswordFocus::Old);
    EXPECT_FALSE(m.view().newEnabled);

    EXPECT_FALSE(m.OldLeft("Secret42").message.has_value());
    // After CancelPressed, leaving the old box checks nothing, so a wrong entry does not hold up
    // the cancel with a message.
    m.CancelPressed();
    EXPECT_FALSE(m.OldLeft("wrong").message.has_value()) << "on the way to Cancel";
    // None of these steps changed the stored password.
    EXPECT_TRUE(HoldsPassword(s.core, "Secret42"));
}

TEST(SetPasswordModel, OkRulesInTheirOrder) {
    struct Case {
        std::string slot, old, neu, retype;
        std::string messageTitle;  // "" = accepted
        std::string stored;
    };
    // The checks run in order: a new password under 5 characters, then the old password, then the
    // retype match. Only when all three pass is the new password stored and the dialog closed. A
    // slot of one space means no password, so the old text is ignored.
    const std::vector<Case> cases = {
        {"Secret42", "Secret42", "abcd", "abcd", "Invalid Password", "Secret42"},
        {"Secret42", "wrong", "abcd", "abcd", "Invalid Password", "Secret42"},  // the length comes first
        {"Secret42", "wrong", "abcde", "abcde", "Change Password", "Secret42"},
        {"Secret42", "Secret42", "abcde", "abcdf", "Tavrix Pro", "Secret42"},
        {"Secret42", "Secret42", "abcde", "abcde", "", "abcde"},
        {"", "", "new one", "new one", "", "new one"},
        {" ", "ignored", "new one", "new one", "", "new one"},
        {"", "", "    ", "    ", "Invalid Password", ""},
    };
    for (const Case& c : cases) {
        SetPwdFixture s(c.slot);
        SetPasswordModel m(s.core);
        m.Activate();
        const SetPasswordStep step = m.Ok(c.old, c.neu, c.retype);
        const std::string label = c.old + "/" + c.neu + "/" + c.retype;
        EXPECT_EQ(step.message ? step.message->title : "", c.messageTitle) << label;
        // close is true exactly when no message was returned.
        EXPECT_EQ(step.close, c.messageTitle.empty()) << label;
        EXPECT_TRUE(HoldsPassword(s.core, c.stored)) << label;
        // The length message has no icon, while the retype message uses the critical icon.
        if (c.messageTitle == "Invalid Password") {
            EXPECT_EQ(step.message->text, "Passwords must be 5 or more characters, please enter a longer password.");
            EXPECT_EQ(step.message->icon, PromptIcon::None);
        }
        if (c.messageTitle == "Tavrix Pro") {
            EXPECT_EQ(step.message->text, "The retype value does not match the first value.Try again.");
            EXPECT_EQ(step.message->icon, PromptIcon::Critical);
        }
        // After a length or retype refusal the new box is emptied and focused, and the old box is
        // kept.
        if (!c.messageTitle.empty() && c.messageTitle != "Change Password") {
            EXPECT_TRUE(step.emptyNew) << label;
            EXPECT_FALSE(step.emptyOld) << label;
            EXPECT_EQ(step.focus, PasswordFocus::New) << label;
        }
        // In program mode no account password is returned.
        EXPECT_FALSE(m.accountPassword().has_value()) << label;
    }
}

// Given an account name, the model asks for that account's password instead. The old box is
// hidden, its caption names the account, and no length rule applies.
TEST(SetPasswordModel, AccountModeAsksForTheUsersPasswordWithoutALengthRule) {
    struct Case {
        std::string neu, retype;
        bool close;
        std::optional<std::string> returned;
    };
    const std::vector<Case> cases = {
        {"pw", "pw", true, "pw"}, {"", "", true, ""}, {"pw", "pW", false, std::nullopt}};
    // Short and even empty passwords close the dialog and are returned. A retype that differs only
    // in letter case keeps the dialog open and returns nothing.
    for (const Case& c : cases) {
        SetPwdFixture s("Secret42");
        SetPasswordModel m(s.core, "backup-user");
        ASSERT_TRUE(m.accountMode());
        const SetPasswordStep opened = m.Activate();
        EXPECT_FALSE(m.view().oldShown);
        EXPECT_EQ(m.view().oldCaption, "Enter Password for backup-user");
        EXPECT_EQ(m.view().newCaption, "Password");
        EXPECT_EQ(m.view().retypeCaption, "Re-Type");
        EXPECT_TRUE(m.view().okEnabled);
        EXPECT_EQ(opened.focus, PasswordFocus::New);
        // Before OK, accountPassword is empty, the same as after a cancel.
        EXPECT_FALSE(m.accountPassword().has_value()) << "a cancel returns nothing";
        // Leaving the hidden old box checks nothing.
        EXPECT_FALSE(m.OldLeft("anything").message.has_value());
        const SetPasswordStep step = m.Ok("", c.neu, c.retype);
        EXPECT_EQ(step.close, c.close) << c.neu << "/" << c.retype;
        EXPECT_EQ(m.accountPassword(), c.returned);
        // Slot 1 keeps the hash of Secret42 in every case.
        EXPECT_TRUE(HoldsPassword(s.core, "Secret42")) << "the program password is not touched";
    }
}

}  // namespace
}  // namespace tavrix
