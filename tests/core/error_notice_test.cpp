// NotifyError: an error notice goes out only when a notify method is chosen
// and the error flag (the second of NotifyFlags) is set, and only then does
// it replace the core's notice texts.
#include <gtest/gtest.h>

#include "core/run_dispatcher.h"
#include "program_fakes.h"

namespace tavrix {
namespace {

TEST(NotifyError, SendsOnlyWhenAMethodAndTheErrorFlagAreSet) {
    const struct {
        const char* mode;
        const char* flags;
        bool sent;
    } cases[] = {
        {"Email", "0100", true}, {"TEXT", "11", true}, {"", "0100", false},
        {"Email", "1011", false}, {"Email", "1", false}, {"Email", "", false},
    };
    for (const auto& c : cases) {
        test::CoreFixture f;
        test::RecordingNotifier notifier;
        f.core.settings.NotifyMode = c.mode;
        f.core.settings.NotifyFlags = c.flags;
        f.core.notice.gNotifySubject = "earlier subject";
        f.core.notice.gNotifyBody = "earlier body";

        NotifyError(f.core, notifier, "QV Notify: Event Error", "it broke");

        SCOPED_TRACE(std::string(c.mode) + " / " + c.flags);
        if (c.sent) {
            ASSERT_EQ(notifier.sent.size(), 1u);
            EXPECT_EQ(notifier.sent[0], std::make_pair(std::string("QV Notify: Event Error"), std::string("it broke")));
        } else {
            EXPECT_TRUE(notifier.sent.empty());
            EXPECT_EQ(f.core.notice.gNotifySubject, "earlier subject");
            EXPECT_EQ(f.core.notice.gNotifyBody, "earlier body");
        }
    }
}

}  // namespace
}  // namespace tavrix
