// The password question as a state machine: three attempts, a right password
// at the second try, the time-out and its slot, the log lines and the notice.
#include <gtest/gtest.h>

#include "mainwin/password_question.h"

#include "core/password_file.h"
#include "core/password_hold_file.h"
#include "program_fakes.h"

namespace tavrix {
namespace {

using test::RecordingNotifier;
using test::SimCore;

struct QuestionFixture {
    SimCore sim;
    Core& core = sim.core;
    RecordingNotifier notifier;
    PasswordQuestion q{core, notifier};
    QuestionFixture() {
        core.settings.KeepLog = true;
        SetProgramPassword(core, "open sesame");
        core.password.gPwdOptions[9] = "8";
    }
};

TEST(PasswordQuestion, ThreeWrongEntriesEndWithTheStrikesAndADeniedEvent) {
    QuestionFixture f;
    EXPECT_EQ(f.q.Open(), 8000);
    EXPECT_EQ(f.q.message(), f.core.settings.PwdMessage1);
    EXPECT_EQ(f.q.Submit("wrong one"), PasswordQuestion::Outcome::TryAgain);
    EXPECT_EQ(f.q.message(), f.core.settings.PwdMessage2);
    EXPECT_EQ(f.q.Submit("Open Sesame"), PasswordQuestion::Outcome::TryAgain) << "letter case counts";
    EXPECT_EQ(f.q.Submit("open"), PasswordQuestion::Outcome::Refused);
    EXPECT_EQ(f.q.message(), " Three strikes...   YOU'RE OUT!");
    EXPECT_EQ(f.q.Submit("open sesame"), PasswordQuestion::Outcome::Refused) << "no fourth attempt";
    f.q.Close();
    f.q.Close();
    const std::string log = f.sim.Log();
    EXPECT_NE(log.find("Password attempt on : 12/15/2026 at 7:13:05 AM\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" - Security event, access denied\r\n\r\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("access denied", log.find("access denied") + 1), std::string::npos) << "closed once";
    EXPECT_EQ(log.find("sesame"), std::string::npos);
    EXPECT_TRUE(f.notifier.sent.empty()) << "no notice without the security flag";
}

// Each wrong entry is in the hold record before its answer shows, so a
// process ended after two of them has spent them; the denied event is in the
// log as soon as the third is refused, not a second later at the close.
TEST(PasswordQuestion, EveryWrongEntryIsCountedOnDiskTheMomentItIsRefused) {
    QuestionFixture f;
    const auto record = [&] { return ParsePasswordHoldRecord(f.sim.f.folder.Read("Marlek.pwh")); };
    f.q.Open();
    EXPECT_FALSE(f.sim.f.folder.Exists("Marlek.pwh"));
    ASSERT_EQ(f.q.Submit("wrong one"), PasswordQuestion::Outcome::TryAgain);
    ASSERT_TRUE(record().has_value());
    EXPECT_EQ(record()->wrong, 1);
    ASSERT_EQ(f.q.Submit("wrong two"), PasswordQuestion::Outcome::TryAgain);
    EXPECT_EQ(record()->wrong, 2);

    // The process ends here; the next one goes on from the record.
    QuestionFixture next;
    next.sim.f.folder.Write("Marlek.pwh", f.sim.f.folder.Read("Marlek.pwh"));
    LoadPasswordHold(next.core);
    next.q.Open();
    EXPECT_EQ(next.q.Submit("wrong three"), PasswordQuestion::Outcome::Refused) << "the third guess began no hold";
    EXPECT_EQ(next.q.message(), " Three strikes...   YOU'RE OUT!");
    EXPECT_EQ(next.core.password.passwordGate.Request(next.core.svc.clock->TickMs()), PasswordGate::Decision::Wait);
    const std::string log = next.sim.Log();
    EXPECT_NE(log.find("3 passwords refused"), std::string::npos) << log;
    EXPECT_NE(log.find("Security event, access denied"), std::string::npos) << "logged only at the close: " << log;
    const auto kept = ParsePasswordHoldRecord(next.sim.f.folder.Read("Marlek.pwh"));
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->wrong, 0);
    EXPECT_GT(kept->holdEnds, 0) << "the hold is on disk";
}

TEST(PasswordQuestion, RightPasswordAtTheSecondTryIsGrantedAndNotifiedWhenAskedFor) {
    QuestionFixture f;
    f.core.settings.NotifyMode = "TEXT";
    f.core.settings.NotifyFlags = "0001";
    f.q.Open();
    EXPECT_EQ(f.q.Submit("guess"), PasswordQuestion::Outcome::TryAgain);
    EXPECT_EQ(f.q.Submit("open sesame"), PasswordQuestion::Outcome::Accepted);
    EXPECT_TRUE(f.q.accepted());
    f.q.Close();
    ASSERT_EQ(f.notifier.sent.size(), 1u);
    EXPECT_EQ(f.notifier.sent[0], std::make_pair(std::string("QV Notify: Password Attempt"),
                                                 std::string("Security event, access granted")));
    EXPECT_NE(f.sim.Log().find(" - Security event, access granted\r\n"), std::string::npos);
}

TEST(PasswordQuestion, ShortPasswordsAreNeverAcceptedAndTheTimeOutEndsIt) {
    QuestionFixture f;
    SetProgramPassword(f.core, "abcd");
    f.q.Open();
    EXPECT_EQ(f.q.Submit("abcd"), PasswordQuestion::Outcome::TryAgain);
    f.q.TimeUp();
    EXPECT_EQ(f.q.message(), "The time allowed to enter the password has expired!");
    EXPECT_EQ(f.q.Submit("abcd"), PasswordQuestion::Outcome::Refused);
    f.q.Close();
    EXPECT_FALSE(f.q.accepted());
}

// Such a stored form stands in slot 1 as the file holds it; whoever reads the
// file could type it.
TEST(PasswordQuestion, AStoredFormThisMachineCannotOpenIsNeverAccepted) {
    QuestionFixture f;
    f.core.password.gPwdOptions[1] = "PW1:c3RvcmVkIGVsc2V3aGVyZQ==";
    f.core.password.gPwdUnreadable = f.core.password.gPwdOptions[1];
    f.q.Open();
    EXPECT_EQ(f.q.Submit("PW1:c3RvcmVkIGVsc2V3aGVyZQ=="), PasswordQuestion::Outcome::TryAgain);
    f.core.password.gPwdUnreadable.clear();
    EXPECT_EQ(f.q.Submit("PW1:c3RvcmVkIGVsc2V3aGVyZQ=="), PasswordQuestion::Outcome::Accepted)
        << "the same text as a plain password of an older file";
}

TEST(PasswordQuestion, TimeOutSlot) {
    const std::vector<std::pair<std::string, int>> cases = {
        {"12", 12000}, {"4", 4000}, {"", 8000}, {"abc", 8000}, {"0", 8000}, {"-5", 8000}, {"1e30", 86400000}};
    for (const auto& [slot, ms] : cases) EXPECT_EQ(PasswordTimeoutMs(slot), ms) << slot;
}

}  // namespace
}  // namespace tavrix
