#pragma once
// frmKeyEdit's rules, apart from the window: which field it edits, its
// caption, Save, Restore and close, and the key translation that writes the
// keystroke notation for special keys as they are pressed.
#include <string>
#include <string_view>

#include "core/event_fields.h"
#include "core/event_record.h"

namespace tavrix {

// The long field of WorkEvent the editor works on.
enum class KeyEditText { Keystrokes, MailText };

// The notation text of a key going down, or empty when the key types as
// usual. keyData is the key message's lParam: an auto-repeat (bit 30) of
// Shift, Ctrl, Alt or Caps Lock is no new press, so holding a modifier writes
// its sign once; the key is still swallowed (discard) so the box stays calm.
struct KeyTranslation {
    bool discard = false;
    std::string text;
};
KeyTranslation TranslateKeyDown(unsigned virtualKey, unsigned long keyData);

// Backspace, Tab and Enter also arrive as typed characters; with the
// translation on they must not type as well as insert their codes.
bool DiscardTypedChar(unsigned character);

class KeyEditModel {
public:
    // work is WorkEvent; keyTranslate the KeyTranslate setting (non-zero = on),
    // which the Options menu changes at once.
    KeyEditModel(EventRecord& work, KeyEditText text, int& keyTranslate);

    int slot() const { return slot_; }
    bool keystrokeMode() const { return text_ == KeyEditText::Keystrokes; }
    std::string Caption() const;
    // A Multi's step list is no text to edit: the box starts empty.
    std::string InitialText() const;

    bool translating() const { return keystrokeMode() && keyTranslate_ != 0; }
    void SetTranslate(bool on) { keyTranslate_ = on ? -1 : 0; }

    bool saveEnabled() const { return changed_; }
    bool restoreEnabled() const { return changed_; }
    void TextChanged() { changed_ = true; }

    void Save(const std::string& text);
    std::string Restore() const;
    // Every way of closing keeps the text as it stands.
    void Close(const std::string& text) { Save(text); }

private:
    EventRecord& work_;
    KeyEditText text_;
    int slot_;
    int& keyTranslate_;
    bool changed_ = false;
};

}  // namespace tavrix
