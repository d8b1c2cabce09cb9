/*
 * Checks ParseSendKeys, which turns send-keys notation into a flat list of key-down and key-up
 * events, along with LiteralText and MaskedForLog. A local renderer folds each matching down/up
 * pair into one token and brackets modifier presses, so expected sequences read compactly; Parsed
 * reduces a failure to its error number. The cases cover plain characters, modifier prefixes and
 * groups, braced names and repeat counts, error 5 on malformed input with the output emptied,
 * bounds on group depth and total keys, and a log mask that hides typed characters while keeping
 * key names.
 */
#include "engine/send_keys_parser.h"

#include <gtest/gtest.h>

#include <string>

namespace tavrix {
namespace {

// A tap (down then up of the same key) is one token: 'a' or {ENTER}, with the
// modifiers it is typed under after a slash (S, C, A); modifier presses are
// "[SHIFT" and releases "SHIFT]". Anything else shows as down/up halves.
std::string Render(const KeyEvents& events) {
    // Characters render quoted and named keys render braced through KeyNameText.
    auto name = [](const KeyEvent& e) {
        if (e.kind == KeyEvent::Kind::Character) return "'" + std::string(1, e.character) + "'";
        return "{" + std::string(KeyNameText(e.key)) + "}";
    };
    // Letters always come out in S, C, A order whatever order the keys were pressed, so "%+^x"
    // renders 'x'/SCA.
    auto mods = [](std::uint8_t m) {
        std::string s;
        if (m & kModShift) s += 'S';
        if (m & kModControl) s += 'C';
        if (m & kModAlt) s += 'A';
        return s.empty() ? s : "/" + s;
    };
    auto isModifierKey = [](const KeyEvent& e) {
        return e.kind == KeyEvent::Kind::Named &&
               (e.key == KeyName::Shift || e.key == KeyName::Control || e.key == KeyName::Alt);
    };
    std::string out;
    for (std::size_t i = 0; i < events.size(); ++i) {
        const KeyEvent& e = events[i];
        std::string token;
        // Modifier keys never fold, so their nesting stays visible. Any other down event folds
        // with the next event only when that event is its release with the same kind, key,
        // character and modifiers. For example, Shift+'a' down then up renders 'a'/S.
        if (isModifierKey(e)) {
            token = e.down ? "[" + std::string(KeyNameText(e.key)) : std::string(KeyNameText(e.key)) + "]";
        } else if (e.down && i + 1 < events.size() && !events[i + 1].down && events[i + 1].kind == e.kind &&
                   events[i + 1].key == e.key && events[i + 1].character == e.character &&
                   events[i + 1].modifiers == e.modifiers) {
            token = name(e) + mods(e.modifiers);
            // Skips the release that was folded into the token.
            ++i;
        } else {
            // Unpaired halves stay explicit, so a missing release or a changed modifier shows in
            // the expected string.
            token = (e.down ? "down " : "up ") + name(e) + mods(e.modifiers);
        }
        if (!out.empty()) out += ' ';
        out += token;
    }
    return out;
}

std::string Parsed(std::string_view text) {
    KeyEvents events;
    const ErrorInfo e = ParseSendKeys(text, events);
    // On failure the events are discarded and only the error number is compared.
    if (e.failed()) return "error " + std::to_string(e.number);
    return Render(events);
}

// Notable cases: a prefix applies only to the next item ("+ab"). A group carries it over several
// keys ("+(ab)c"). A doubled prefix presses once ("++a"). A zero count types nothing ("{LEFT
// 0}x"). A braced single letter is a character, not a name ("{h 3}"). A closing brace can be typed
// braced with a count ("{} 2}").
TEST(SendKeysParser, NotationBecomesKeyEvents) {
    struct Case {
        const char* text;
        const char* keys;
    } cases[] = {
        {"", ""},
        {"abc", "'a' 'b' 'c'"},
        {"Hi 2", "'H' 'i' ' ' '2'"},
        {"+a", "[SHIFT 'a'/S SHIFT]"},
        {"+ab", "[SHIFT 'a'/S SHIFT] 'b'"},
        {"+(ab)c", "[SHIFT 'a'/S 'b'/S SHIFT] 'c'"},
        {"%FS", "[ALT 'F'/A ALT] 'S'"},
        {"^%{DEL}", "[CTRL [ALT {DEL}/CA ALT] CTRL]"},
        {"%+^x", "[ALT [SHIFT [CTRL 'x'/SCA CTRL] SHIFT] ALT]"},
        {"++a", "[SHIFT 'a'/S SHIFT]"},
        {"+(^a b)", "[SHIFT [CTRL 'a'/SC CTRL] ' '/S 'b'/S SHIFT]"},
        {"+(+a)", "[SHIFT 'a'/S SHIFT]"},
        {"(ab)", "'a' 'b'"},
        {"+()", "[SHIFT SHIFT]"},
        {"~", "{ENTER}"},
        {"^~", "[CTRL {ENTER}/C CTRL]"},
        {"{ENTER}{tab}{Esc}", "{ENTER} {TAB} {ESC}"},
        {"{BS}{BKSP}{BACKSPACE}", "{BACKSPACE} {BACKSPACE} {BACKSPACE}"},
        {"{DEL}{DELETE}{INS}{INSERT}", "{DEL} {DEL} {INSERT} {INSERT}"},
        {"{LEFT 3}", "{LEFT} {LEFT} {LEFT}"},
        {"+{LEFT 2}", "[SHIFT {LEFT}/S {LEFT}/S SHIFT]"},
        {"{LEFT 0}x", "'x'"},
        {"{h 3}", "'h' 'h' 'h'"},
        {"{H}", "'H'"},
        {"{+}{^}{%}{~}{(}{)}", "'+' '^' '%' '~' '(' ')'"},
        {"{{}{}}{[}{]}", "'{' '}' '[' ']'"},
        {"{} 2}", "'}' '}'"},
        {"{~ 2}", "'~' '~'"},
        {"{ }", "' '"},
        {"{  2}", "' ' ' '"},
        {"[x]", "'[' 'x' ']'"},
        {"{F1}{f12}{F16}", "{F1} {F12} {F16}"},
        {"%{F4}", "[ALT {F4}/A ALT]"},
        {"{PGUP}{PGDN}{HOME}{END}{UP}{DOWN}{RIGHT}", "{PGUP} {PGDN} {HOME} {END} {UP} {DOWN} {RIGHT}"},
        {"{BREAK}{CAPSLOCK}{NUMLOCK}{SCROLLLOCK}{PRTSC}{HELP}{CLEAR}",
         "{BREAK} {CAPSLOCK} {NUMLOCK} {SCROLLLOCK} {PRTSC} {HELP} {CLEAR}"},
        {"{ADD}{SUBTRACT}{MULTIPLY}{DIVIDE}", "{ADD} {SUBTRACT} {MULTIPLY} {DIVIDE}"},
        {"myfile.dat~~", "'m' 'y' 'f' 'i' 'l' 'e' '.' 'd' 'a' 't' {ENTER} {ENTER}"},
    };
    for (const auto& c : cases) EXPECT_EQ(Parsed(c.text), c.keys) << c.text;
}

TEST(SendKeysParser, MalformedNotationIsErrorFiveAndTypesNothing) {
    // These cover unknown names ("{WAIT 2}", "{CDATE}", "{SHIFT}"), function numbers out of range
    // or zero-padded, counts that are non-numeric, negative, empty, doubled or too large,
    // unbalanced braces and parentheses, and a prefix with nothing after it ("+", "abc^", "+)",
    // "(+)").
    const char* cases[] = {
        "{",        "}",         "a}",        "{ENTER",    "ENTER}",   "{}",          "(",
        ")",        "+(a",       "a)",        "(a))",      "{NOSUCH}", "{CDATE}",     "{WAIT 2}",
        "{LEFT x}", "{LEFT -1}", "{LEFT }",   "{LEFT 2 3}", "{ 3}",    "{LEFT 99999}", "{F0}",
        "{F17}",    "{F01}",     "+",         "abc^",      "+)",       "(+)",         "{SHIFT}",
    };
    for (const char* text : cases) {
        // Starting with one event shows that a failure clears the output rather than just
        // appending nothing.
        KeyEvents events{KeyEvent{}};  // a leftover from an earlier call must not survive
        const ErrorInfo e = ParseSendKeys(text, events);
        EXPECT_EQ(e.number, kErrInvalidCall) << text;
        EXPECT_EQ(e.description, "Invalid procedure call or argument") << text;
        EXPECT_TRUE(events.empty()) << text << " left " << Render(events);
    }
}

TEST(SendKeysParser, NestingAndRepeatsHaveABound) {
    // nested(d) wraps one 'a' in d groups, so an accepted case yields exactly its down and up
    // events.
    const auto nested = [](int depth) { return std::string(depth, '(') + "a" + std::string(depth, ')'); };
    // The key total counts repeats: 3 × 30000 + 10000 = 100000 keys, accepted as 200000 events.
    // One more character, or a count of 10001, exceeds it.
    const auto repeated = [](int items, const std::string& one) {
        std::string text;
        for (int i = 0; i < items; ++i) text += one;
        return text;
    };
    struct Case {
        std::string what;
        std::string text;
        bool accepted;
        std::size_t events;
    } const cases[] = {
        {"256 groups", nested(256), true, 2},
        {"257 groups", nested(257), false, 0},
        {"12,000 groups", nested(12000), false, 0},
        {"deep groups closed wrongly", std::string(12000, '(') + "a", false, 0},
        {"exactly 100,000 keys", repeated(3, "{a 30000}") + "{b 10000}", true, 200000},
        {"one key more", repeated(3, "{a 30000}") + "{b 10000}c", false, 0},
        {"one repeat more", repeated(3, "{a 30000}") + "{b 10001}", false, 0},
        {"a long item of the largest repeat", repeated(2000, "{a 32767}"), false, 0},
    };
    for (const auto& c : cases) {
        KeyEvents events;
        const ErrorInfo e = ParseSendKeys(c.text, events);
        EXPECT_EQ(e.number, c.accepted ? 0L : long(kErrInvalidCall)) << c.what;
        EXPECT_EQ(events.size(), c.events) << c.what;
    }
}

TEST(SendKeysParser, ModifierPressesCarryWhatIsAlreadyHeld) {
    KeyEvents events;
    // ASSERT stops before comparing against a partial list.
    ASSERT_FALSE(ParseSendKeys("+^a", events).failed());
    using K = KeyEvent::Kind;
    // Each modifier press carries the modifiers already held, so Control's press records Shift and
    // Shift's records none. Releases unwind in reverse, and Control is released while Shift is
    // still held.
    const KeyEvents expected = {
        {K::Named, KeyName::Shift, 0, kModNone, true},
        {K::Named, KeyName::Control, 0, kModShift, true},
        {K::Character, KeyName::None, 'a', kModShift | kModControl, true},
        {K::Character, KeyName::None, 'a', kModShift | kModControl, false},
        {K::Named, KeyName::Control, 0, kModShift, false},
        {K::Named, KeyName::Shift, 0, kModNone, false},
    };
    EXPECT_EQ(events, expected);
}

// F9 is expected at F1 plus 8, which holds only if F1 through F16 are consecutive in KeyName.
TEST(SendKeysParser, EveryKeyNameHasItsKey) {
    struct Case {
        const char* name;
        KeyName key;
    } cases[] = {
        {"ENTER", KeyName::Enter},       {"TAB", KeyName::Tab},           {"BS", KeyName::Backspace},
        {"BKSP", KeyName::Backspace},    {"BACKSPACE", KeyName::Backspace}, {"DEL", KeyName::Delete},
        {"DELETE", KeyName::Delete},     {"INS", KeyName::Insert},        {"INSERT", KeyName::Insert},
        {"HOME", KeyName::Home},         {"END", KeyName::End},           {"PGUP", KeyName::PageUp},
        {"PGDN", KeyName::PageDown},     {"UP", KeyName::Up},             {"DOWN", KeyName::Down},
        {"LEFT", KeyName::Left},         {"RIGHT", KeyName::Right},       {"ESC", KeyName::Escape},
        {"BREAK", KeyName::Break},       {"CAPSLOCK", KeyName::CapsLock}, {"NUMLOCK", KeyName::NumLock},
        {"SCROLLLOCK", KeyName::ScrollLock}, {"PRTSC", KeyName::PrintScreen}, {"HELP", KeyName::Help},
        {"CLEAR", KeyName::Clear},       {"ADD", KeyName::Add},           {"SUBTRACT", KeyName::Subtract},
        {"MULTIPLY", KeyName::Multiply}, {"DIVIDE", KeyName::Divide},     {"F1", KeyName::F1},
        {"F9", KeyName(int(KeyName::F1) + 8)}, {"F16", KeyName::F16},
    };
    for (const auto& c : cases) {
        KeyEvents events;
        ASSERT_FALSE(ParseSendKeys("{" + std::string(c.name) + "}", events).failed()) << c.name;
        // Each name must give exactly one tap, down first and up second.
        ASSERT_EQ(events.size(), 2u) << c.name;
        EXPECT_EQ(events[0].kind, KeyEvent::Kind::Named) << c.name;
        EXPECT_EQ(events[0].key, c.key) << c.name;
        EXPECT_TRUE(events[0].down && !events[1].down) << c.name;
    }
}

TEST(SendKeysParser, LiteralTextTypesEveryCharacterWithoutNotation) {
    // The text holds every notation sign. LiteralText must treat each byte as a plain character
    // with no modifiers.
    const std::string text = "%+^~{037}(x)\xA4";
    const KeyEvents events = LiteralText(text);
    // Two events per byte: the down at an even index, the up right after it.
    ASSERT_EQ(events.size(), text.size() * 2);
    for (std::size_t i = 0; i < text.size(); ++i) {
        for (int half = 0; half < 2; ++half) {
            const KeyEvent& e = events[i * 2 + half];
            EXPECT_EQ(e.kind, KeyEvent::Kind::Character) << i;
            EXPECT_EQ(e.character, text[i]) << i;
            EXPECT_EQ(e.modifiers, kModNone) << i;
            EXPECT_EQ(e.down, half == 0) << i;
        }
    }
    // The same text as notation would hold Alt down, or be refused outright.
    EXPECT_EQ(Parsed("%"), "error 5");
    // "%x" contrasts with "%": a prefix followed by a key holds Alt around it, while a lone prefix
    // is error 5.
    EXPECT_EQ(Parsed("%x"), "[ALT 'x'/A ALT]");
}

}  // namespace
}  // namespace tavrix

namespace tavrix {
namespace {

// Each typed character becomes '*'. Modifier signs, group parentheses, braced key names and repeat
// counts stay; a braced character keeps its braces and count but is masked. Unrecognised or
// unclosed braced text is copied as is. With literal set, every byte is masked, notation signs
// included. For example, "{TAB 3}x{}}y{{}{~}{(}{)}{^}" masks x, }, y, {, ~, (, ) and ^ to eight
// stars.
TEST(SendKeysParser, TheLogShowsKeyNamesAndModifiersButNoTypedCharacter) {
    struct Case {
        const char* keys;
        bool literal;
        const char* logged;
    };
    const Case cases[] = {
        {"Hunter2pw{ENTER}", false, "*********{ENTER}"},
        {"%FS", false, "%**"},
        {"+(ab)~", false, "+(**)~"},
        // Braces are the only way to type + ^ % ~ ( ) { }: what they type is masked too.
        {"Pw{S}{e}{c}{r}{e}{t}9{+}{%}x{ENTER}", false, "************{ENTER}"},
        {"{TAB 3}x{}}y{{}{~}{(}{)}{^}", false, "{TAB 3}********"},
        {"{a 4}{f1}{PGDN 2}", false, "{* 4}{f1}{PGDN 2}"},
        // The keypad's arithmetic keys type their sign.
        {"{ADD}{SUBTRACT 2}{MULTIPLY}{DIVIDE}{HOME}", false, "*{* 2}**{HOME}"},
        // Unknown or unfinished: refused, nothing of it is typed.
        {"{WAIT 2}", false, "{WAIT 2}"},
        {"ab{unclosed", false, "**{unclosed"},
        {"12/15/2026", true, "**********"},
        {"%{x}", true, "****"},
        {"", false, ""},
    };
    // The empty case shows that an empty input gives an empty log entry.
    for (const Case& c : cases) EXPECT_EQ(MaskedForLog(c.keys, c.literal), c.logged) << c.keys;
}

}  // namespace
}  // namespace tavrix
