/*
 * Turns one item of send-keys notation into a flat list of key down and up events, and masks such
 * items for the log. Parser walks the text with a single cursor, pos_: Sequence reads modifier
 * prefixes and calls Unit, and Unit recurses into Sequence for a "(" group. Each event is pushed
 * into the caller's vector as soon as it is read. Modifiers pressed before an item are released
 * after it, in reverse order. MaskedForLog scans the same notation on its own and hands each
 * braced item to MaskedBraces, which shares the key-name lookup with the parser.
 */
#include "engine/send_keys_parser.h"

#include <array>
#include <optional>
#include <string>

namespace tavrix {
namespace {

// A repeat count beyond this is a typing accident, not a wish for a million keys.
constexpr long kMaxRepeat = 32767;
// Each "(" costs two frames of the parser's own stack: far more groups than
// anyone writes, far fewer than a thread's stack holds.
constexpr int kMaxGroupDepth = 256;
// Repeat counts multiply what an item types; past this many keys an item is a
// mistake, not a typing run worth minutes and hundreds of megabytes.
constexpr long kMaxKeysPerItem = 100000;

// One spelling and the key it names; several spellings can name one key.
struct NamedKey {
    std::string_view text;
    KeyName key;
};

// The first entry of a key is the name the notation writes for it.
constexpr std::array<NamedKey, 30> kBraceNames = {{
    {"ENTER", KeyName::Enter},       {"TAB", KeyName::Tab},           {"BACKSPACE", KeyName::Backspace},
    {"BS", KeyName::Backspace},      {"BKSP", KeyName::Backspace},    {"DEL", KeyName::Delete},
    {"DELETE", KeyName::Delete},     {"INSERT", KeyName::Insert},     {"INS", KeyName::Insert},
    {"HOME", KeyName::Home},         {"END", KeyName::End},           {"PGUP", KeyName::PageUp},
    {"PGDN", KeyName::PageDown},     {"UP", KeyName::Up},             {"DOWN", KeyName::Down},
    {"LEFT", KeyName::Left},         {"RIGHT", KeyName::Right},       {"ESC", KeyName::Escape},
    {"BREAK", KeyName::Break},       {"CAPSLOCK", KeyName::CapsLock}, {"NUMLOCK", KeyName::NumLock},
    {"SCROLLLOCK", KeyName::ScrollLock}, {"PRTSC", KeyName::PrintScreen}, {"HELP", KeyName::Help},
    {"CLEAR", KeyName::Clear},       {"ADD", KeyName::Add},           {"SUBTRACT", KeyName::Subtract},
    {"MULTIPLY", KeyName::Multiply}, {"DIVIDE", KeyName::Divide},     {"ESCAPE", KeyName::Escape},
}};

constexpr std::array<std::string_view, 16> kFunctionNames = {"F1", "F2",  "F3",  "F4",  "F5",  "F6",  "F7",  "F8",
                                                             "F9", "F10", "F11", "F12", "F13", "F14", "F15", "F16"};

// The name is upper-cased, then searched linearly. A function key's name comes from its index:
// "f7" becomes "F7", found at index 6, giving F1 + 6 = F7. This relies on F1 to F16 being
// consecutive.
std::optional<KeyName> LookUpName(std::string_view name) {
    const std::string upper = UpperCaseAscii(name);
    for (const auto& entry : kBraceNames)
        if (entry.text == upper) return entry.key;
    for (std::size_t i = 0; i < kFunctionNames.size(); ++i)
        if (kFunctionNames[i] == upper) return KeyName(int(KeyName::F1) + int(i));
    return std::nullopt;
}

// Only plain decimal digits are accepted, with no sign or blank. The parse stops as soon as the
// value passes kMaxRepeat, so it cannot overflow: "99999" reaches 9999, then 99999 > 32767 and
// fails. "0" is accepted and types nothing.
std::optional<long> ParseCount(std::string_view text) {
    if (text.empty()) return std::nullopt;
    long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
        if (value > kMaxRepeat) return std::nullopt;
    }
    return value;
}

// kModNone for every other character; this is how Sequence finds the end of a modifier prefix.
std::uint8_t ModifierOf(char c) {
    switch (c) {
        case '+': return kModShift;
        case '^': return kModControl;
        case '%': return kModAlt;
        default: return kModNone;
    }
}

KeyEvent NamedEvent(KeyName key, std::uint8_t held) { return {KeyEvent::Kind::Named, key, 0, held, true}; }
KeyEvent CharEvent(char c, std::uint8_t held) { return {KeyEvent::Kind::Character, KeyName::None, c, held, true}; }

// One tap is a press and a release of the same event, so it adds two entries whatever `down` was
// on entry.
void TapInto(KeyEvents& out, KeyEvent e) {
    e.down = true;
    out.push_back(e);
    e.down = false;
    out.push_back(e);
}

class Parser {
public:
    Parser(std::string_view text, KeyEvents& out) : text_(text), out_(out) {}

    // Succeeds only when the top-level sequence consumed all the text and no tap was dropped at
    // the key limit. A stray ")" at top level stops Sequence before the end.
    bool Run() {
        if (!Sequence(kModNone, false)) return false;
        return pos_ == text_.size() && !tooMany_;
    }

private:
    // Items up to the end, or up to the ")" that closes a group (left unread).
    bool Sequence(std::uint8_t held, bool inGroup) {
        while (pos_ < text_.size()) {
            // At top level this returns false. Inside a group it returns true and leaves the ")"
            // for Unit to consume.
            if (text_[pos_] == ')') return inGroup;
            // Modifiers in the order written; a repeated one counts once.
            std::array<std::uint8_t, 3> pressed{};
            std::size_t pressedCount = 0;
            std::uint8_t now = held;
            // A modifier already held, here or by an enclosing group, is skipped. So "+(+a)"
            // presses Shift once, and pressed never holds more than three entries.
            while (pos_ < text_.size() && ModifierOf(text_[pos_]) != kModNone) {
                const std::uint8_t m = ModifierOf(text_[pos_++]);
                if (now & m) continue;
                Press(ModifierKeyOf(m), now, true);
                now = std::uint8_t(now | m);
                pressed[pressedCount++] = m;
            }
            if (pos_ >= text_.size() || text_[pos_] == ')') return false;  // a modifier with nothing to modify
            if (!Unit(now)) return false;
            // Releases in reverse of the presses: "+^a" gives Shift down, Ctrl down, a, Ctrl up,
            // Shift up. Modifiers held by an enclosing group stay down.
            while (pressedCount > 0) {
                const std::uint8_t m = pressed[--pressedCount];
                now = std::uint8_t(now & ~m);
                Press(ModifierKeyOf(m), now, false);
            }
        }
        // Reaching the end inside a group means its ")" is missing.
        return !inGroup;
    }

    bool Unit(std::uint8_t held) {
        const char c = text_[pos_];
        switch (c) {
            case '(':
                // The limit is checked before recursing, so the recursion depth never exceeds
                // kMaxGroupDepth groups.
                if (depth_ == kMaxGroupDepth) return false;
                ++pos_;
                ++depth_;
                if (!Sequence(held, true)) return false;
                --depth_;
                if (pos_ >= text_.size() || text_[pos_] != ')') return false;
                ++pos_;
                return true;
            case '~':
                ++pos_;
                Tap(NamedEvent(KeyName::Enter, held));
                return true;
            case '{': return Braced(held);
            // A "}" outside braces is refused; a closing brace is typed as "{}}".
            case '}': return false;
            default:
                ++pos_;
                Tap(CharEvent(c, held));
                return true;
        }
    }

    // "{" content "}", where the content's first character may itself be "}".
    bool Braced(std::uint8_t held) {
        // The search for "}" starts one past the content's first character, so "{}}" yields the
        // content "}". Text "{}" alone fails: nothing follows to close it.
        const std::size_t start = pos_ + 1;
        if (start >= text_.size()) return false;
        const std::size_t close = text_.find('}', start + 1);
        if (close == std::string_view::npos) return false;
        const std::string_view content = text_.substr(start, close - start);
        pos_ = close + 1;

        std::string_view name = content;
        long count = 1;
        // The last blank splits the name from the count: "{LEFT 3}" gives LEFT three times. A lone
        // " " is a space character. In "{  3}" the name is " ", so a space is typed three times.
        // In "{ 3}" the blank is at 0, so the item is refused.
        const std::size_t blank = content.rfind(' ');
        if (content.size() > 1 && blank != std::string_view::npos) {
            if (blank == 0) return false;
            const auto parsed = ParseCount(content.substr(blank + 1));
            if (!parsed) return false;
            count = *parsed;
            name = content.substr(0, blank);
        }

        KeyEvent key;
        // A one-character name is that character as written, so "{+}" types a plus sign. A longer
        // name must be a key.
        if (name.size() == 1) {
            key = CharEvent(name[0], held);
        } else {
            const auto named = LookUpName(name);
            if (!named) return false;
            key = NamedEvent(*named, held);
        }
        // Written as a subtraction so the sum cannot overflow. With keys_ at 99990, a count of 20
        // exceeds the 10 left and the item is refused before any tap.
        if (count > kMaxKeysPerItem - keys_) return false;
        for (long i = 0; i < count; ++i) Tap(key);
        return true;
    }

    // Modifier presses and releases go straight to out_ and are not counted in keys_.
    void Press(KeyName key, std::uint8_t held, bool down) {
        KeyEvent e = NamedEvent(key, held);
        e.down = down;
        out_.push_back(e);
    }
    // Single taps ("~" and plain characters) are not checked in advance. Past the limit the tap is
    // dropped and tooMany_ makes Run fail.
    void Tap(const KeyEvent& e) {
        if (keys_ == kMaxKeysPerItem) {
            tooMany_ = true;
            return;
        }
        ++keys_;
        TapInto(out_, e);
    }

    // A view only: the notation must outlive the parser.
    std::string_view text_;
    KeyEvents& out_;
    std::size_t pos_ = 0;
    int depth_ = 0;
    // Counts taps across the whole item, including every group.
    long keys_ = 0;
    bool tooMany_ = false;
};

// What the log shows of one braced item: the name of a key that types no
// character stays, with its count; a braced character (the one way to type
// + ^ % ~ ( ) { }) and a key that types one are masked. A name that is no
// key's types nothing at all (the item is refused) and stays as written.
std::string MaskedBraces(std::string_view braced) {
    // A piece not ending in "}" is shown as written: the unterminated tail MaskedForLog passes in,
    // or a lone "{".
    if (braced.size() < 2 || braced.back() != '}') return std::string(braced);
    const std::string_view content = braced.substr(1, braced.size() - 2);
    std::string_view name = content;
    std::string_view count;
    const std::size_t blank = content.rfind(' ');
    // A count is split off only where Braced would accept one, so "{a x}" is treated as one
    // unknown name.
    if (content.size() > 1 && blank != std::string_view::npos && blank > 0 && ParseCount(content.substr(blank + 1))) {
        name = content.substr(0, blank);
        count = content.substr(blank + 1);
    }
    const auto key = name.size() > 1 ? LookUpName(name) : std::nullopt;
    // The keypad operator keys type a character, so they are masked like one.
    const bool typesNothing = key && *key != KeyName::Add && *key != KeyName::Subtract &&
                              *key != KeyName::Multiply && *key != KeyName::Divide;
    if (name.size() > 1 && !key) return std::string(braced);
    const std::string shown = typesNothing ? std::string(name) : std::string("*");
    // "{a}" shows as "*", "{a 3}" as "{* 3}", "{TAB}" stays "{TAB}".
    if (count.empty()) return typesNothing ? "{" + shown + "}" : shown;
    return "{" + shown + " " + std::string(count) + "}";
}

}  // namespace

// Any other value maps to Alt, including kModNone and combined bits.
KeyName ModifierKeyOf(std::uint8_t modifier) {
    switch (modifier) {
        case kModShift: return KeyName::Shift;
        case kModControl: return KeyName::Control;
        default: return KeyName::Alt;
    }
}

// Bytes outside a-z are left alone, so non-ASCII letters keep their case.
std::string UpperCaseAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return out;
}

ErrorInfo ParseSendKeys(std::string_view notation, KeyEvents& events) {
    events.clear();
    Parser parser(notation, events);
    if (parser.Run()) return {};
    // Cleared again because the parser pushes events as it goes, and a failure can come after some
    // were added.
    events.clear();
    return MakeError(kErrInvalidCall);
}

// Two events per byte with no modifiers, even for characters that need Shift; the sender adds
// those.
KeyEvents LiteralText(std::string_view text) {
    KeyEvents events;
    events.reserve(text.size() * 2);
    for (char c : text) TapInto(events, CharEvent(c, kModNone));
    return events;
}

// The modifier keys are not in kBraceNames, so they are handled first. Otherwise the first entry
// for a key wins, e.g. Backspace gives "BACKSPACE".
std::string_view KeyNameText(KeyName key) {
    switch (key) {
        case KeyName::None: return "";
        case KeyName::Shift: return "SHIFT";
        case KeyName::Control: return "CTRL";
        case KeyName::Alt: return "ALT";
        default: break;
    }
    if (key >= KeyName::F1 && key <= KeyName::F16) return kFunctionNames[std::size_t(int(key) - int(KeyName::F1))];
    for (const auto& entry : kBraceNames)
        if (entry.key == key) return entry.text;
    return "";
}

std::string MaskedForLog(std::string_view keys, bool literal) {
    std::string out;
    out.reserve(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const char c = keys[i];
        if (literal) {
            out += '*';
        } else if (c == '{') {
            // "{}}" names the closing brace itself.
            std::size_t close = keys.find('}', i + 1);
            // The find from i + 1 stops at once on "{}}"; the closing brace is moved to i + 2.
            if (close == i + 1 && i + 2 < keys.size() && keys[i + 2] == '}') close = i + 2;
            // With no closing brace the rest of the text is taken, and MaskedBraces shows it as
            // written; ParseSendKeys refuses such text.
            if (close == std::string_view::npos) close = keys.size() - 1;
            out += MaskedBraces(keys.substr(i, close - i + 1));
            i = close;
        } else {
            // Outside braces, notation characters stay and everything else is masked: "^a~" shows
            // as "^*~".
            out += std::string_view("+^%~()").find(c) == std::string_view::npos ? '*' : c;
        }
    }
    return out;
}

}  // namespace tavrix
