#pragma once
// Plays parsed key events into the foreground window through SendInput, on the
// keyboard layout in use: characters by the key that types them (with the
// Shift, Ctrl or Alt they need), or as Unicode input where no key does.
#include <windows.h>

#include <string_view>
#include <vector>

#include "engine/send_keys_parser.h"

namespace tavrix {
struct Core;
}

namespace tavrix::win {

// 0 for KeyName::None.
WORD VirtualKeyOf(KeyName key);

// The inputs that type the events; the modifiers a character needs beyond the
// ones the events hold are pressed around that character alone.
std::vector<INPUT> InputsForKeyEvents(const KeyEvents& events);

class SendInputSender : public KeySender {
public:
    // Returns after the foreground window's thread has had the chance to take
    // every input (or stopped answering).
    ErrorInfo Send(const KeyEvents& events) override;
    // The wait for keys typed into one of our own windows pumps through the
    // program's pump (core.svc.pump as it is at each send), so one place
    // decides what may run under it.
    void UsePumpOf(Core* core) { core_ = core; }

private:
    Core* core_ = nullptr;
};

// Parses and types one item of send-keys notation: error 5 when malformed,
// and then nothing is typed.
ErrorInfo SendKeysNotation(KeySender& sender, std::string_view notation);

}  // namespace tavrix::win
