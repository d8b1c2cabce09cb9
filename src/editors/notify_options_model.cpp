/*
 * Describes each notification method by its list text, NotifyMode code, four box labels and help
 * topic, and ties each of the four boxes to a Settings field through BoxSettings, which is chosen
 * by the current NotifyMode. ChooseNotifyMethod writes NotifyMode before it asks BoxSettings, so
 * the boxes come from the newly chosen method. StoreNotifyBox and NotifySecretBoxText follow
 * whatever NotifyMode holds when they are called. NotifyFlags is a string of '0' and '1'
 * characters, one per flag box.
 */
#include "editors/notify_options_model.h"

#include "core/stored_secret.h"

namespace tavrix {

const std::array<NotifyMethod, kNotifyMethodCount>& NotifyMethods() {
    static const std::array<NotifyMethod, kNotifyMethodCount> methods = {{
        {"No Notification", "", {"", "", "", ""}, 76},
        {"Send Email   (MAPI)", "MAPI", {"Email Address", "Email Subject", "Email Login", "Email Pass"}, 77},
        {"Phone Call    (TAPI)", "TAPI", {"Phone/Pager #", "", "", ""}, 78},
        {"Write to File  (TEXT)", "TEXT", {"File Path/Name", "", "", ""}, 79},
        {"Upload FTP  (HTML)", "HTML", {"FTP address", "FTP Directory", "FTP Login", "FTP Pass"}, 80},
    }};
    return methods;
}

int NotifyMethodIndex(std::string_view mode) {
    // Starts at 1 so the empty mode of "No Notification" is never matched; an empty or unknown
    // mode falls through to 0, while "TEXT" gives 3.
    for (int i = 1; i < kNotifyMethodCount; ++i)
        if (NotifyMethods()[std::size_t(i)].mode == mode) return i;
    return 0;
}

namespace {

// The settings that the boxes of the current method show; null where none.
std::array<std::string*, kNotifyBoxCount> BoxSettings(Settings& s) {
    const std::string& m = s.NotifyMode;
    if (m == "MAPI") return {&s.NotifyEmail, &s.nEmailSubj, &s.nEmailLogin, &s.nEmailPass};
    if (m == "TAPI") return {&s.NotifyPhone, nullptr, nullptr, nullptr};
    if (m == "TEXT") return {&s.NotifyFile, nullptr, nullptr, nullptr};
    if (m == "HTML") return {&s.NotifyFTPaddr, &s.NotifyFTPDir, &s.nFTPLogin, &s.nFTPPass};
    return {nullptr, nullptr, nullptr, nullptr};
}

}  // namespace

std::array<std::string, kNotifyBoxCount> ChooseNotifyMethod(Settings& s, int index) {
    // An out-of-range index becomes "No Notification", whose empty mode leaves every box without a
    // setting.
    if (index < 0 || index >= kNotifyMethodCount) index = 0;
    s.NotifyMode = std::string(NotifyMethods()[std::size_t(index)].mode);
    std::array<std::string, kNotifyBoxCount> texts;
    const auto settings = BoxSettings(s);
    for (int i = 0; i < kNotifyBoxCount; ++i)
        if (settings[std::size_t(i)]) texts[std::size_t(i)] = *settings[std::size_t(i)];
    // The password slot gets SecretBoxText of its setting rather than the setting itself.
    texts[kNotifySecretBox] = SecretBoxText(texts[kNotifySecretBox]);
    return texts;
}

std::string NotifySecretBoxText(Settings& s) {
    const std::string* password = BoxSettings(s)[kNotifySecretBox];
    return password ? SecretBoxText(*password) : std::string();
}

void StoreNotifyBox(Settings& s, int box, const std::string& text) {
    if (box < 0 || box >= kNotifyBoxCount) return;
    // A box the current method does not use has no target, so its text is dropped.
    if (std::string* target = BoxSettings(s)[std::size_t(box)]) *target = text;
}

std::string NotifyFlagsText(const std::array<bool, 4>& checked) {
    std::string flags;
    // {true, false, false, true} gives "1001".
    for (bool c : checked) flags += c ? '1' : '0';
    return flags;
}

bool NotifyFlagSet(const Settings& s, int flag) {
    // A flag past the end of a short NotifyFlags string counts as unset.
    return flag >= 0 && std::size_t(flag) < s.NotifyFlags.size() && s.NotifyFlags[std::size_t(flag)] == '1';
}

}  // namespace tavrix
