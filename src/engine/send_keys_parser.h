#pragma once
// The send-keys notation of keystroke items, turned into key presses that a
// sender plays into the foreground window. Nothing here knows a virtual key:
// the sender maps the names and characters to whatever the system needs.
//
//   "+" Shift, "^" Ctrl, "%" Alt   for the next key or a "(...)" group
//   "~"                            Enter
//   {NAME} {NAME n}                a named key, n times
//   {c} {c n}                      a character, also + ^ % ~ ( ) { } [ ]
//
// A malformed text yields error 5 and no key at all, so a half-typed item
// never reaches the target window. Groups nested deeper than 256 and an item
// that would type more than 100,000 keys count as malformed.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/error_model.h"

namespace tavrix {

enum class KeyName : std::uint8_t {
    None,
    Shift,
    Control,
    Alt,
    Enter,
    Tab,
    Backspace,
    Delete,
    Insert,
    Home,
    End,
    PageUp,
    PageDown,
    Up,
    Down,
    Left,
    Right,
    Escape,
    Break,
    CapsLock,
    NumLock,
    ScrollLock,
    PrintScreen,
    Help,
    Clear,
    Add,
    Subtract,
    Multiply,
    Divide,
    F1,  // F1 .. F16 are consecutive
    F16 = F1 + 15,
};

enum KeyModifier : std::uint8_t { kModNone = 0, kModShift = 1, kModControl = 2, kModAlt = 4 };

struct KeyEvent {
    enum class Kind : std::uint8_t { Named, Character };
    Kind kind = Kind::Named;
    KeyName key = KeyName::None;  // Named
    char character = 0;           // Character: a byte of the ANSI code page
    // The modifiers the notation holds down while this event happens, not
    // counting a modifier key's own press or release.
    std::uint8_t modifiers = kModNone;
    bool down = true;

    bool operator==(const KeyEvent&) const = default;
};

using KeyEvents = std::vector<KeyEvent>;

// Plays key events into the foreground window and returns once it has taken
// them; tests stand in a recording fake.
class KeySender {
public:
    virtual ~KeySender() = default;
    virtual ErrorInfo Send(const KeyEvents& events) = 0;
};

// Parses one item of send-keys notation. On error `events` is left empty.
ErrorInfo ParseSendKeys(std::string_view notation, KeyEvents& events);

// Every byte of the text as a character to type, no notation: what an expanded
// date, time or character code must become, so "%" types a percent sign.
KeyEvents LiteralText(std::string_view text);

// What the log shows of a keystroke item: every character it types is "*",
// while the modifiers, "~", the parentheses and the key names in braces stay
// as written (a keystroke list often types a login). Literal text is masked whole.
std::string MaskedForLog(std::string_view keys, bool literal);

// The key of one modifier bit (kModShift, kModControl or kModAlt).
KeyName ModifierKeyOf(std::uint8_t modifier);

// The name of a key as the notation writes it ("ENTER", "F7"); "" for None.
std::string_view KeyNameText(KeyName key);

// Key names and keystroke variables match in any letter case; only a-z change.
std::string UpperCaseAscii(std::string_view text);

}  // namespace tavrix
