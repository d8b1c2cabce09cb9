// The keystroke editor's rules: key presses to notation, the field it edits,
// Save, Restore and close; and the reference window's tip numbering.
#include "editors/key_edit_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editors/key_ref_model.h"

namespace tavrix {
namespace {

// Repeat count one with bit 30 clear, so TranslateKeyDown sees a fresh press rather than a repeat;
// kAutoRepeat below sets that bit on the same count.
constexpr unsigned long kFirstPress = 0x00000001;
constexpr unsigned long kAutoRepeat = 0x40000001;  // bit 30: the key was already down

// What a run of key presses writes into the box: translated codes, and for the
// other keys the characters they type (given beside them).
struct Press {
    // The virtual-key code and key-data word handed to TranslateKeyDown for one press.
    unsigned vk;
    unsigned long keyData;
    unsigned typed;  // the character the key types, 0 for none
};

// Follows the editor's two stages. Each press first appends its translated text. Its typed
// character is then added only when the press was not discarded and DiscardTypedChar lets the
// character through. Example: shift adds "+", then 'A' adds no text but is not discarded, so its
// typed 'A' follows and the box reads "+A".
std::string Typed(const std::vector<Press>& presses) {
    std::string box;
    for (const Press& p : presses) {
        const KeyTranslation t = TranslateKeyDown(p.vk, p.keyData);
        box += t.text;
        // Enter, Tab and Backspace type characters 13, 9 and 8, which DiscardTypedChar rejects, so
        // only their notation "~", "{TAB}" and "{BS}" reaches the box.
        if (!t.discard && p.typed && !DiscardTypedChar(p.typed)) box += char(p.typed);
    }
    return box;
}

// A modifier that auto-repeats adds nothing after its first press, while an arrow adds its
// notation on every repeat. A second fresh shift press adds a second "+".
TEST(KeyEditTranslation, PressesBecomeTheNotation) {
    struct Case {
        const char* what;
        std::vector<Press> presses;
        std::string expected;
    } cases[] = {
        {"enter tab backspace", {{13, kFirstPress, 13}, {9, kFirstPress, 9}, {8, kFirstPress, 8}}, "~{TAB}{BS}"},
        {"shift then A", {{16, kFirstPress, 0}, {'A', kFirstPress, 'A'}}, "+A"},
        {"held shift", {{16, kFirstPress, 0}, {16, kAutoRepeat, 0}, {16, kAutoRepeat, 0}, {'B', kFirstPress, 'B'}},
         "+B"},
        {"held ctrl", {{17, kFirstPress, 0}, {17, kAutoRepeat, 0}}, "^"},
        {"held alt", {{18, kFirstPress, 0}, {18, kAutoRepeat, 0}, {18, kAutoRepeat, 0}}, "%"},
        {"held caps lock", {{20, kFirstPress, 0}, {20, kAutoRepeat, 0}}, "{CAPSLOCK}"},
        {"shift pressed twice", {{16, kFirstPress, 0}, {16, kFirstPress, 0}}, "++"},
        // An arrow held down moves as often as it repeats.
        {"held left", {{37, kFirstPress, 0}, {37, kAutoRepeat, 0}}, "{LEFT}{LEFT}"},
        {"letters and digits type", {{'H', kFirstPress, 'h'}, {'1', kFirstPress, '1'}, {' ', kFirstPress, ' '}}, "h1 "},
        {"escape and the block keys",
         {{27, 1, 27}, {33, 1, 0}, {34, 1, 0}, {35, 1, 0}, {36, 1, 0}, {45, 1, 0}, {46, 1, 0}},
         "{ESC}{PGUP}{PGDN}{END}{HOME}{INSERT}{DEL}"},
        {"arrows", {{37, 1, 0}, {38, 1, 0}, {39, 1, 0}, {40, 1, 0}}, "{LEFT}{UP}{RIGHT}{DOWN}"},
        {"function keys", {{112, 1, 0}, {121, 1, 0}, {123, 1, 0}}, "{F1}{F10}{F12}"},
        // F13 and the keys around the table type as usual (nothing here).
        {"outside the table", {{124, 1, 0}, {19, 1, 0}, {44, 1, 0}, {47, 1, 0}}, ""},
    };
    // Keys outside the table add no translated text, and their typed value here is 0, so their row
    // expects an empty box.
    for (const auto& c : cases) EXPECT_EQ(Typed(c.presses), c.expected) << c.what;
}

// discard is set for table keys, repeated modifiers included, but not for 'A' or F13. Of the
// characters tried, DiscardTypedChar rejects only 8, 9 and 13; line feed, escape and ordinary
// characters still type.
TEST(KeyEditTranslation, OnlyTheTableKeysAreSwallowed) {
    EXPECT_TRUE(TranslateKeyDown(16, kAutoRepeat).discard) << "a held modifier must not reach the box either";
    EXPECT_FALSE(TranslateKeyDown('A', kFirstPress).discard);
    EXPECT_FALSE(TranslateKeyDown(124, kFirstPress).discard);
    for (unsigned c : {8u, 9u, 13u}) EXPECT_TRUE(DiscardTypedChar(c)) << c;
    for (unsigned c : {10u, 27u, unsigned('a'), unsigned('~')}) EXPECT_FALSE(DiscardTypedChar(c)) << c;
}

// work is the event record the models read and write in place. keyTranslate is the shared
// translate setting, which the model reads at construction and SetTranslate writes back into.
class KeyEditModelTest : public ::testing::Test {
protected:
    EventRecord work{};
    int keyTranslate = -1;
};

// KeyEditText chooses both the record field returned by slot() and the caption. The mail text
// never translates, even with keyTranslate at -1.
TEST_F(KeyEditModelTest, TheTextNamesTheFieldAndTheCaption) {
    work[fldKeystrokes] = "%FS,";
    work[fldMailText] = "Hello";
    KeyEditModel keys(work, KeyEditText::Keystrokes, keyTranslate);
    EXPECT_EQ(keys.slot(), fldKeystrokes);
    EXPECT_EQ(keys.Caption(), "Keystroke Editor");
    EXPECT_EQ(keys.InitialText(), "%FS,");
    EXPECT_TRUE(keys.translating());

    KeyEditModel mail(work, KeyEditText::MailText, keyTranslate);
    EXPECT_EQ(mail.slot(), fldMailText);
    EXPECT_EQ(mail.Caption(), "Message Editor");
    EXPECT_EQ(mail.InitialText(), "Hello");
    EXPECT_FALSE(mail.translating()) << "the mail text is plain text";
}

// translating() starts from keyTranslate, which is 0 here and so off. SetTranslate stores true as
// -1 and false as 0 in that same int.
TEST_F(KeyEditModelTest, TranslateFollowsTheSettingAndChangesIt) {
    keyTranslate = 0;
    KeyEditModel keys(work, KeyEditText::Keystrokes, keyTranslate);
    EXPECT_FALSE(keys.translating());
    keys.SetTranslate(true);
    EXPECT_TRUE(keys.translating());
    EXPECT_EQ(keyTranslate, -1);
    keys.SetTranslate(false);
    EXPECT_EQ(keyTranslate, 0);
}

// A keystroke field that begins "<ML>" opens the editor empty, and Restore gives empty too. Close
// still overwrites the field with the box text.
TEST_F(KeyEditModelTest, AStepListOpensEmptyAndClosingWritesTheBox) {
    work[fldKeystrokes] = "<ML>1,2,";
    KeyEditModel keys(work, KeyEditText::Keystrokes, keyTranslate);
    EXPECT_EQ(keys.InitialText(), "");
    EXPECT_EQ(keys.Restore(), "");
    keys.Close("~");
    EXPECT_EQ(work[fldKeystrokes], "~");
}

// Save and Restore stay disabled until TextChanged. Restore returns the text loaded at
// construction until a Save writes the field, and that saved text becomes the new Restore point.
TEST_F(KeyEditModelTest, RestoreBringsBackTheLastSave) {
    work[fldMailText] = "first";
    KeyEditModel mail(work, KeyEditText::MailText, keyTranslate);
    EXPECT_FALSE(mail.saveEnabled());
    EXPECT_FALSE(mail.restoreEnabled());
    mail.TextChanged();
    EXPECT_TRUE(mail.saveEnabled());
    EXPECT_TRUE(mail.restoreEnabled());
    EXPECT_EQ(mail.Restore(), "first");
    mail.Save("second");
    EXPECT_EQ(work[fldMailText], "second");
    EXPECT_EQ(mail.Restore(), "second");
    EXPECT_EQ(work[fldKeystrokes], "") << "the other field is left alone";
}

// StartupTip moves forward by one below 10 and returns to 1 from 10 upward; NextTip wraps only
// after 14. Example: before 13, startup shows tip 1 while next shows tip 14.
TEST(TipRules, NumbersRunAsTheWindowShowsThem) {
    struct Case {
        int before, atStartup, next;
    } cases[] = {
        {1, 2, 2}, {9, 10, 10}, {10, 1, 11}, {13, 1, 14}, {14, 1, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StartupTip(c.before), c.atStartup) << c.before;
        EXPECT_EQ(NextTip(c.before), c.next) << c.before;
    }
}

// TipText places the given title into the tip. 0 and 15, both off the list, read as tip 1 for the
// text and the help context alike.
TEST(TipRules, EveryTipHasItsTextAndTopic) {
    const std::string title = "Tavrix Pro";
    EXPECT_EQ(TipText(1, title).rfind("Did you know Tavrix Pro has extensive", 0), 0u);
    EXPECT_NE(TipText(2, title).find("\r\n\r\nFind it at " + std::string(kFaqPageUrl)), std::string::npos);
    EXPECT_EQ(TipText(14, title).rfind("Want an email", 0), 0u);
    EXPECT_EQ(TipText(9, title),
              "The Inet event 'Upload File' option allows wildcards in the file name. Using a file specification "
              "like 'C:\\Dev\\Html\\Quenlo\\zul_*.htm' lets you upload only certain files from a directory.\r\n\r\n"
              "Note that the file name in the Internet Function Editor will turn RED if no files match your wildcard.");
    EXPECT_EQ(TipText(0, title), TipText(1, title)) << "a number off the list reads as the first tip";
    EXPECT_EQ(TipText(15, title), TipText(1, title));
    EXPECT_EQ(TipHelpContext(3), 13);
    EXPECT_EQ(TipHelpContext(12), 158);
    EXPECT_EQ(TipHelpContext(0), TipHelpContext(1));
}

// Paragraphs are divided by blank CRLF lines. The checks pin the opening, two places inside and
// the exact ending.
TEST(KeyReference, ExamplesAreSixParagraphs) {
    const std::string text = KeyExamplesText();
    EXPECT_EQ(text.rfind("SAVE A FILE\r\nIn most programs", 0), 0u);
    EXPECT_NE(text.find("%FO,c:\\files\\myfile.dat~~,"), std::string::npos);
    EXPECT_NE(text.find("myfile.dat,~,\r\n\r\nDELAYS\r\n"), std::string::npos);
    EXPECT_TRUE(text.ends_with("\r\n\r\n Paste : (^V) - or (%EP)     Print :  (%FP,~,)"));
}

}  // namespace
}  // namespace tavrix
