#pragma once
// The user's preferences as marlek.ini holds them: one member per key, named
// by the key. Integer and Long keys keep their numbers as the file has them
// (several are -1/0 flags that other code also compares with other values);
// the Boolean keys convert at the file boundary.
#include <array>
#include <string>
#include <string_view>

namespace tavrix {

inline constexpr long kDefaultCustomColor = 0xFFFFFF;

constexpr std::array<long, 16> WhiteCustomColors() {
    std::array<long, 16> c{};
    for (auto& v : c) v = kDefaultCustomColor;
    return c;
}

struct Settings {
    // [marlek]
    std::string WindowStyle = "Normal";
    double MainLeft = 0;
    double MainTop = 0;
    double MainWidth = 7500;
    long MainHeight = 7500;
    std::string DataFilePath;
    std::string DataFileName;
    std::string WFPath, SPPath, CLPath, RPPath, DPPath, FOPath, EFPath;
    std::string DateExFilePath;
    std::string DateExFileName = "datesdef.ede";
    // The text the file held at the last read or write; the live text is
    // Core::gErrorMessage, which is what gets written.
    std::string ErrorMessage;
    std::string PwdMessage1 = "This program is password protected.  You must enter the password to continue.";
    std::string PwdMessage2 = "Bad password entered.  Access denied.";
    int KeepLog = -1;  // 0 = off; any other number = on
    int KeyTranslate = 0;
    int StopHelp = 0;
    long CheckFreq = 250;  // 100..1000 ms
    int CheckMissed = 0;
    int RerunOpt = 0;      // 0 log, 1 notify, 2 run
    long Recheck = 60;     // 1..1440 minutes
    int YieldToOthers = 1;
    long EventSort = 3;
    long Confirm = 15;
    int PrintType = 0;
    int PrintWhat = 0;
    int LoadOpt = 0;
    int HideCursor = 0;
    bool useTips = true;
    int TipNum = 1;
    int DoTBar = -1;
    int ShowFileSize = 0;
    std::array<long, 16> cColor = WhiteCustomColors();

    // [Remote_Options]
    bool Allow_Remote = true;
    bool Remote_Multinstance = false;
    bool Remote_Update = false;

    // [qv_Notify]
    std::string NotifyFlags = "0000";  // always 4 characters
    std::string NotifyMode;
    std::string NotifyEmail, nEmailSubj, nEmailLogin;
    std::string nEmailPass;  // plain in memory, protected in the file
    std::string NotifyPhone, NotifyFile, NotifyFTPaddr, NotifyFTPDir, nFTPLogin;
    std::string nFTPPass;  // plain in memory, protected in the file
    // The stored protected form of a password this machine cannot open (empty
    // when it could): written back as it was while no new password is set.
    std::string nEmailPassUnreadable, nFTPPassUnreadable;

    bool operator==(const Settings&) const = default;
};

// The twelve values a notice is sent with (method, addresses, logins,
// passwords and flags), taken at one moment.
struct NotifySnapshot {
    std::string NotifyMode, NotifyEmail, nEmailSubj, nEmailLogin, nEmailPass, NotifyPhone, NotifyFile, NotifyFTPaddr,
        NotifyFTPDir, nFTPLogin, nFTPPass, NotifyFlags;
};
NotifySnapshot TakeNotifySnapshot(const Settings& s);
void RestoreNotifySnapshot(Settings& s, const NotifySnapshot& snapshot);
// Both send to the same place: the method and whatever of it names where a
// notice goes (address, file, number, server, folder, login).
bool SameNoticeTarget(const NotifySnapshot& a, const NotifySnapshot& b);

// The older scrambled form of the notification passwords: a 3-character
// checksum, the text and a 2-character length, each byte masked.
inline constexpr unsigned char kScrambleMask = 0x0F;
std::string ScrambleText(std::string_view text);
// 0 and the text replaced by its plain form when it is a valid scrambled form;
// -1 and the text unchanged otherwise.
int UnscrambleText(std::string& text);

}  // namespace tavrix
