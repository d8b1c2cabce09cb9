// CenterForm's arithmetic: on the owner, on the screen, and back inside it.
#include "core/form_placement.h"

#include <gtest/gtest.h>

namespace tavrix {
namespace {

// The cases center the form on the owner, or on the 1000x600 screen when self is true, using
// integer halving, then pull it back inside. On the owner, x is 100 + (601 - 200) / 2 = 300. Near
// the right edge, 900 + (100 - 300) / 2 = 800 is pulled back to 1000 - 300 = 700. A form larger
// than the screen ends at 0, 0.
TEST(CenteredFormPosition, CentresAndPullsBackInsideTheScreen) {
    const struct {
        const char* name;
        FormRect form, owner;
        bool self;
        FormPoint expected;
    } cases[] = {
        {"on the owner", {0, 0, 200, 100}, {100, 100, 601, 401}, false, {300, 250}},
        {"on the screen", {500, 500, 201, 101}, {}, true, {399, 249}},
        {"larger than the screen", {0, 0, 1200, 900}, {}, true, {0, 0}},
        {"owner near the right edge", {0, 0, 300, 200}, {900, 100, 100, 100}, false, {700, 50}},
        {"owner near the bottom edge", {0, 0, 300, 200}, {100, 700, 100, 100}, false, {0, 400}},
        {"owner off the top left", {0, 0, 300, 200}, {-500, -400, 100, 100}, false, {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CenteredFormPosition(c.form, c.owner, c.self, 1000, 600), c.expected);
    }
}

}  // namespace
}  // namespace tavrix
