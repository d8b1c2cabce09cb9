// The fields' long texts through the pool, as a build without the address
// sanitizer runs them (with it, each text has a heap block of its own).
#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include "core/field_text.h"

namespace tavrix {
namespace {

// A freed block goes back to the list of the size it was taken at: the next
// text of the same length gets it again. Freed at another size, it lands in
// another list and the next text takes fresh room instead. The lengths sit at
// the pool's class edges, counting the terminator.
TEST(FieldTextPool, ATextsFreedBlockServesTheNextTextOfItsLength) {
    for (std::size_t length : {16u, 17u, 31u, 32u, 47u, 48u, 100u, 254u, 255u}) {
        const char* first = nullptr;
        {
            FieldText text(std::string(length, 'a'));
            first = text.data();
        }
        FieldText again(std::string(length, 'b'));
        EXPECT_EQ(static_cast<const void*>(again.data()), static_cast<const void*>(first)) << length << " bytes";
    }
}

// Texts made, grown, shrunk and dropped in a random order round the class
// edges: a block freed into a larger class than its own would be handed out
// again over its neighbour, and some text would change.
TEST(FieldTextPool, TextsKeepTheirBytesThroughAnyOrderOfEdits) {
    const std::size_t lengths[] = {0, 15, 16, 17, 30, 31, 32, 33, 63, 64, 200, 255, 256, 300};
    std::mt19937 random(5);
    std::vector<FieldText> texts(64);
    std::vector<std::string> expected(64);
    for (int step = 0; step < 100000; ++step) {
        const std::size_t at = random() % texts.size();
        const std::size_t length = lengths[random() % std::size(lengths)];
        const std::string value(length, char('A' + random() % 26));
        ASSERT_EQ(std::string(texts[at].data(), texts[at].size()), expected[at]) << "step " << step;
        if (random() % 2) texts[at] = value;
        else texts[at] = FieldText(value);
        expected[at] = value;
    }
    for (std::size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(std::string(texts[i].data(), texts[i].size()), expected[i]);
}

}  // namespace
}  // namespace tavrix
