/*
 * Turns special keys pressed in the keystroke editor into notation text and decides which typed
 * characters to swallow. KeyEditModel binds the editor to one long field of WorkEvent, either the
 * keystrokes or the mail text, and reads and writes that field directly.
 */
#include "editors/key_edit_model.h"

#include <array>
#include <string>
#include <utility>

namespace tavrix {
namespace {

// Windows virtual-key codes.
constexpr unsigned kShift = 16, kControl = 17, kAlt = 18, kCapsLock = 20;
constexpr unsigned kF1 = 112, kF12 = 123;
// Bit 30 of a key message's lParam is set when the key was already down, as happens on
// auto-repeat.
constexpr unsigned long kRepeatBit = 1ul << 30;

constexpr std::array<std::pair<unsigned, std::string_view>, 18> kKeyCodes{{
    {8, "{BS}"},       {9, "{TAB}"},     {13, "~"},        {kShift, "+"},     {kControl, "^"},
    {kAlt, "%"},       {kCapsLock, "{CAPSLOCK}"},          {27, "{ESC}"},     {33, "{PGUP}"},
    {34, "{PGDN}"},    {35, "{END}"},    {36, "{HOME}"},   {37, "{LEFT}"},    {38, "{UP}"},
    {39, "{RIGHT}"},   {40, "{DOWN}"},   {45, "{INSERT}"}, {46, "{DEL}"},
}};

bool IsModifier(unsigned vk) { return vk == kShift || vk == kControl || vk == kAlt || vk == kCapsLock; }

}  // namespace

KeyTranslation TranslateKeyDown(unsigned virtualKey, unsigned long keyData) {
    // F1 to F12 map to "{F1}" to "{F12}"; for example, key 115 gives "{F4}".
    if (virtualKey >= kF1 && virtualKey <= kF12) return {true, "{F" + std::to_string(virtualKey - kF1 + 1) + "}"};
    for (const auto& [code, text] : kKeyCodes) {
        if (code != virtualKey) continue;
        if (IsModifier(virtualKey) && (keyData & kRepeatBit)) return {true, ""};
        return {true, std::string(text)};
    }
    // Any other key is not discarded and types as usual.
    return {};
}

bool DiscardTypedChar(unsigned character) { return character == 8 || character == 9 || character == 13; }

KeyEditModel::KeyEditModel(EventRecord& work, KeyEditText text, int& keyTranslate)
    : work_(work),
      text_(text),
      slot_(text == KeyEditText::Keystrokes ? fldKeystrokes : fldMailText),
      keyTranslate_(keyTranslate) {}

std::string KeyEditModel::Caption() const { return keystrokeMode() ? "Keystroke Editor" : "Message Editor"; }

std::string KeyEditModel::InitialText() const {
    const std::string& text = work_[std::size_t(slot_)];
    // Text starting with "<ML>" is a step list and shows as an empty box.
    return text.starts_with("<ML>") ? std::string() : text;
}

void KeyEditModel::Save(const std::string& text) { work_[std::size_t(slot_)] = text; }

// The saved text, read as at opening (a step list still shows nothing).
std::string KeyEditModel::Restore() const { return InitialText(); }

}  // namespace tavrix
