#pragma once
// The notification options as the dialog edits them (on its own copy of the
// settings): which boxes a method shows, what they are called and which
// setting each one writes.
#include <array>
#include <string>
#include <string_view>

#include "core/settings.h"

namespace tavrix {

inline constexpr int kNotifyMethodCount = 5;
inline constexpr int kNotifyBoxCount = 4;
// txtNAddr(3): the password of MAPI and HTML.
inline constexpr int kNotifySecretBox = 3;

struct NotifyMethod {
    std::string_view listText;
    std::string_view mode;  // NotifyMode
    // Label1(1..4); "" = the label and its box are hidden.
    std::array<std::string_view, kNotifyBoxCount> labels;
    int helpTopic;
};

// In the order of the list.
const std::array<NotifyMethod, kNotifyMethodCount>& NotifyMethods();
// The list index of a NotifyMode; anything unknown is "No Notification".
int NotifyMethodIndex(std::string_view mode);

// Chooses a method: sets NotifyMode and gives the four boxes' texts (the
// settings of that method, the password as its stand-in; boxes the method
// hides are empty).
std::array<std::string, kNotifyBoxCount> ChooseNotifyMethod(Settings& s, int index);
// What the password box of the current method shows.
std::string NotifySecretBoxText(Settings& s);
// A box's text goes to the setting of the current method that it shows.
void StoreNotifyBox(Settings& s, int box, const std::string& text);
// NotifyFlags from the four boxes; a flag's box is checked when its
// character is "1".
std::string NotifyFlagsText(const std::array<bool, 4>& checked);
bool NotifyFlagSet(const Settings& s, int flag);

}  // namespace tavrix
