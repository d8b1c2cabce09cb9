/*
 * Checks that FieldText stores any byte string exactly as std::string would. This covers texts
 * short enough to stand inline and longer ones kept in a block, and the ways one is built,
 * assigned, copied, moved, grown, compared, searched and joined. Every check goes through
 * ExpectHolds, which matches the field against a std::string. kTexts runs each test on both sides
 * of the 15-byte inline limit, on embedded NULs and on bytes above 127.
 */
#include "core/field_text.h"

#include <algorithm>
#include <sstream>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace tavrix {
namespace {

using namespace std::string_literals;

// Texts on both sides of the inline limit, and bytes a char-by-char or C
// string shortcut would get wrong: NUL inside, the one-byte 164 the step
// lists use, and other high bytes.
const std::vector<std::string> kTexts = {
    ""s,
    "a"s,
    "0111110*+001210"s,            // 15: the last that stands inline
    "0111110*+0012103"s,           // 16: the first in a block
    "12-15-2026*-0001001"s,
    std::string(15, '\0'),
    std::string(16, '\0'),
    "a\0b"s,
    "<ML>1\xA4" "D10S\xA4" "7\xA4"s,  // 11 bytes, inline
    "<ML>1\xA4" "D10S\xA4" "7\xA4" "12\xA4" "99\xA4"s,
    "\xFF\x80\xA4\x01"s,
    std::string(100000, '\xA4'),
};

// Each read path is checked on its own, because inline and block storage can answer them from
// different places. Indexing stops at 40 bytes so the 100000-byte text does not add 100000
// expectations.
void ExpectHolds(const FieldText& field, const std::string& text) {
    EXPECT_EQ(field.size(), text.size());
    EXPECT_EQ(field.empty(), text.empty());
    EXPECT_EQ(std::string_view(field), text);
    EXPECT_EQ(field.str(), text);
    // The NUL one past the end must be there even when the text is itself made of NULs, as with
    // the 15- and 16-byte cases.
    EXPECT_EQ(field.c_str()[text.size()], '\0') << "a C string reader would run on";
    for (std::size_t i = 0; i < std::min<std::size_t>(text.size(), 40); ++i) EXPECT_EQ(field[i], text[i]) << i;
}

// Each text is made five ways: from std::string, from a view, by assignment, by assign() with a
// pointer and size, and converted back to std::string.
TEST(FieldText, HoldsEveryTextWhicheverWayItIsMade) {
    for (const std::string& text : kTexts) {
        SCOPED_TRACE(testing::Message() << "size " << text.size());
        ExpectHolds(FieldText(text), text);
        ExpectHolds(FieldText(std::string_view(text)), text);
        // The target starts long, in a block, so assigning a short text moves it into inline
        // storage; fromShort below starts inline and checks the other way.
        FieldText assigned = "something else that is long enough for a block";
        assigned = text;
        ExpectHolds(assigned, text);
        FieldText fromShort = "x";
        fromShort.assign(text.data(), text.size());
        ExpectHolds(fromShort, text);
        // The implicit conversion must copy every byte, including embedded NULs such as those in
        // "a\0b".
        std::string converted = assigned;
        EXPECT_EQ(converted, text);
    }
    ExpectHolds(FieldText(), "");
    ExpectHolds(FieldText("plain C text"), "plain C text");
}

TEST(FieldText, CopiesAndMovesLeaveBothSidesWhole) {
    for (const std::string& text : kTexts) {
        SCOPED_TRACE(testing::Message() << "size " << text.size());
        FieldText original(text);
        // Changing the copy must not touch the original, whichever storage either one uses.
        FieldText copy(original);
        copy += "!";
        ExpectHolds(original, text);
        ExpectHolds(copy, text + "!");

        FieldText moved(std::move(copy));
        ExpectHolds(moved, text + "!");
        ExpectHolds(copy, "");  // a moved-from field is empty and still usable
        copy = "again";
        ExpectHolds(copy, "again");

        // The target starts in a block, so copy assignment from an inline original also crosses
        // the limit.
        FieldText target = "a text too long to stand inline";
        target = original;
        ExpectHolds(target, text);
        target = std::move(moved);
        ExpectHolds(target, text + "!");

        // Copy and move through a reference to the same object must leave the text as it was, so
        // neither may free or clear the storage before reading it.
        FieldText& self = target;
        target = self;
        ExpectHolds(target, text + "!");
        target = std::move(self);
        ExpectHolds(target, text + "!");
    }
}

TEST(FieldText, AssignmentFromItsOwnBytes) {
    // A block that becomes inline text overlays its own address: the new text
    // must be taken before the block goes.
    FieldText field = "0123456789abcdefghij";
    // The view points into the 20-byte block being replaced, and the 10 bytes taken from it now
    // fit inline.
    field = std::string_view(field).substr(3, 10);
    ExpectHolds(field, "3456789abc");
    field = std::string_view(field).substr(1);
    ExpectHolds(field, "456789abc");

    FieldText longer = "0123456789abcdefghijklmnopqrstuvwxyz";
    // Here 20 bytes stay in a block, so the view reads from the very block being overwritten.
    longer = std::string_view(longer).substr(2, 20);
    ExpectHolds(longer, "23456789abcdefghijkl");
    longer = std::string_view(longer).substr(1, 20);  // the same size: the block is reused
    ExpectHolds(longer, "3456789abcdefghijkl");

    FieldText doubled = "abcdefghi";
    // Appending a field to itself: 9 + 9 = 18 bytes crosses the inline limit, and 18 + 18 = 36
    // grows the block, each while reading from the field being grown.
    doubled += doubled;
    ExpectHolds(doubled, "abcdefghiabcdefghi");
    doubled += doubled;
    ExpectHolds(doubled, "abcdefghiabcdefghiabcdefghiabcdefghi");
}

TEST(FieldText, GrowsAcrossTheInlineLimit) {
    FieldText field;
    std::string expected;
    for (int i = 0; i < 40; ++i) {
        // Every third byte is 164, so high bytes land on both sides of the limit as the field
        // grows one byte at a time up to 40.
        const char c = i % 3 == 0 ? '\xA4' : char('a' + i % 26);
        field += c;
        expected += c;
        ExpectHolds(field, expected);
    }
    FieldText pieces = "0123456789";
    // 10 + 5 = 15 bytes, the last size that stays inline; the push_back below makes 16, the first
    // in a block, and that last byte is a NUL.
    pieces.append("abcde");  // exactly 15
    ExpectHolds(pieces, "0123456789abcde");
    pieces.push_back('\0');
    ExpectHolds(pieces, "0123456789abcde\0"s);
    pieces.clear();
    ExpectHolds(pieces, "");
    pieces += "after the clear";
    ExpectHolds(pieces, "after the clear");
}

TEST(FieldText, ComparesAsStdStringDoes) {
    // std::string orders bytes as unsigned values: 164 sorts after every ASCII
    // byte, and a shorter prefix first.
    const std::vector<std::string> ordered = {
        ""s, "\0"s, "\0a"s, "A"s, "a"s, "ab"s, "abcdefghijklmnop"s, "abcdefghijklmnoq"s, "b"s, "\x7F"s, "\xA4"s,
        "\xFF"s,
    };
    // The table is checked first: if it were not sorted under std::string, the pair comparisons
    // below would prove nothing about order.
    ASSERT_TRUE(std::is_sorted(ordered.begin(), ordered.end()));
    // Every pair is tried, each text with itself included, with FieldText, std::string and
    // string_view in turn on either side of the operator.
    for (const std::string& a : ordered) {
        for (const std::string& b : ordered) {
            const FieldText fa(a), fb(b);
            SCOPED_TRACE(testing::Message() << "sizes " << a.size() << ", " << b.size());
            EXPECT_EQ(fa == fb, a == b);
            EXPECT_EQ(fa != fb, a != b);
            EXPECT_EQ(fa < fb, a < b);
            EXPECT_EQ(fa == b, a == b);
            EXPECT_EQ(a == fb, a == b);
            EXPECT_EQ(fa < b, a < b);
            EXPECT_EQ(a < fb, a < b);
            EXPECT_EQ(fa == std::string_view(b), a == b);
            EXPECT_EQ(std::string_view(a) != fb, a != b);
            EXPECT_EQ(fa > std::string_view(b), a > b);
            EXPECT_EQ(fa.compare(b) < 0, a.compare(b) < 0);
        }
    }
    const FieldText field = "ON";
    EXPECT_TRUE(field == "ON");
    EXPECT_TRUE("ON" == field);
    EXPECT_TRUE(field != "on");
    EXPECT_TRUE(field < "OZ");
    EXPECT_FALSE(FieldText("a\0b"s) == "a") << "a C string compare would stop at the NUL";
}

TEST(FieldText, ReadsAndJoinsAsAString) {
    const FieldText field = "C:\\Program Files\\Tool\\";
    // The offsets count bytes: the first backslash of "C:\" is at 2, and "Tool" starts at 17,
    // after the 13 bytes of "Program Files" and a backslash at 16.
    EXPECT_EQ(field.find('\\'), 2u);
    EXPECT_EQ(field.find("Tool"), 17u);
    EXPECT_EQ(field.find("absent"), FieldText::npos);
    EXPECT_EQ(field.rfind('\\'), field.size() - 1);
    EXPECT_EQ(field.substr(3, 7), "Program");
    EXPECT_EQ(field.substr(17), "Tool\\");
    // Asking for a start past size() throws std::out_of_range, as std::string::substr does.
    EXPECT_THROW((void)field.substr(field.size() + 1), std::out_of_range);
    EXPECT_EQ(field.front(), 'C');
    EXPECT_EQ(field.back(), '\\');
    EXPECT_TRUE(field.starts_with("C:"));
    EXPECT_TRUE(field.ends_with("Tool\\"));

    const FieldText name = "tool.exe";
    const std::string folder = "D:\\";
    // Concatenation must build a whole text whether the FieldText is on the left or the right,
    // next to another FieldText, a std::string, a C string, a view or a single char.
    EXPECT_EQ(field + name, "C:\\Program Files\\Tool\\tool.exe");
    EXPECT_EQ(folder + name, "D:\\tool.exe");
    EXPECT_EQ(std::string("D:\\") + name, "D:\\tool.exe");
    EXPECT_EQ("\"" + name + "\"", "\"tool.exe\"");
    EXPECT_EQ(name + std::string_view(" /q"), "tool.exe /q");
    EXPECT_EQ(name + '|', "tool.exe|");
    EXPECT_EQ('|' + name, "|tool.exe");

    FieldText edited = name;
    // Writing through operator[] must change the stored byte, so it returns a reference, not a
    // copy.
    edited[0] = 'T';
    EXPECT_EQ(edited, "Tool.exe");

    std::ostringstream out;
    // Stream output writes every byte, 164 included, for an inline text and for a 20-byte one in a
    // block.
    out << FieldText("1\xA4" "2") << '|' << FieldText(std::string(20, 'z'));
    EXPECT_EQ(out.str(), "1\xA4" "2|" + std::string(20, 'z'));
}

}  // namespace
}  // namespace tavrix
