#pragma once
// The event record's value sets, the small codecs for the composite fields,
// the normaliser that brings every loaded event to the current encodings, and
// the list's row map.
//
// Passwords inside events (the run-as and internet password parts) are kept in
// memory in their stored form: whatever the file held (protected, or plain from
// an older file) or what an editor wrote through FormatRunAs/FormatInetParams
// (protected). Readers always go through ParseRunAs/ParseInetParams, which give
// the plain password either way. The data file writer protects any plain part
// it finds (ProtectStoredPasswords) before the bytes leave the program, so no
// plain password reaches the file.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/event_fields.h"
#include "core/event_record.h"
#include "core/event_store.h"
#include "core/secret_protector.h"

namespace tavrix {


// ---- Value sets -----------------------------------------------------------

namespace EventType {
inline constexpr std::string_view Event = "Event";
inline constexpr std::string_view Alarm = "Alarm";
inline constexpr std::string_view Task = "Task";
inline constexpr std::string_view Multi = "Multi";
inline constexpr std::string_view Backup = "Backup";
inline constexpr std::string_view Inet = "Inet";
// Menu order.
inline constexpr std::array<std::string_view, 6> All = {Event, Alarm, Task, Multi, Backup, Inet};
// The type popup names "Inet" so.
inline constexpr std::string_view InetCaption = "Internet";
}  // namespace EventType
bool IsEventType(std::string_view text);

namespace ScheduleType {
inline constexpr std::string_view Weekly = "Weekly";
inline constexpr std::string_view MonthDay = "Month Day";
inline constexpr std::string_view MonthWeek = "Month Week";
inline constexpr std::string_view OneDate = "One Date";
inline constexpr std::string_view OnWindow = "On Window";
inline constexpr std::string_view FileChange = "File Change";
// Editor order. Any other value (also "") is never due.
inline constexpr std::array<std::string_view, 6> All = {Weekly, MonthDay, MonthWeek, OneDate, OnWindow, FileChange};
// Names of older files, rewritten by the normaliser.
inline constexpr std::string_view OldByDate = "By Date";
inline constexpr std::string_view OldByDay = "By Day";
}  // namespace ScheduleType

namespace TaskCode {
inline constexpr std::string_view ExitWin = "ExitWin";
inline constexpr std::string_view SendKey = "SendKey";
inline constexpr std::string_view RunCPLA = "RunCPLA";
inline constexpr std::string_view FileOPT = "FileOPT";
inline constexpr std::array<std::string_view, 4> All = {ExitWin, SendKey, RunCPLA, FileOPT};
// A Multi event keeps its cancel-if switch in fldTask.
inline constexpr std::string_view MultiCancelOn = ExitWin;
inline constexpr std::string_view MultiCancelOff = SendKey;
}  // namespace TaskCode

// Captions stored in fldTaskMode of an ExitWin task; the list index is the mode.
namespace ExitMode {
inline constexpr std::array<std::string_view, 7> Captions = {
    "Log Off Windows", "Shut Down Windows", "Reboot Windows", "Power Off System",
    "Exit Tavrix",     "Shut Down Remote",  "Hibernate"};
inline constexpr int LogOff = 0, ShutDown = 1, Reboot = 2, PowerOff = 3, ExitProgram = 4, ShutDownRemote = 5,
                     Hibernate = 6;
inline constexpr std::string_view OlderExitCaption = "Exit Marlek";
}  // namespace ExitMode
// The list index of a stored caption (the older exit caption counts as "Exit
// Tavrix"); empty when the caption is unknown.
std::optional<int> ExitModeIndex(std::string_view caption);

namespace CplApplet {
inline constexpr std::array<std::string_view, 15> Captions = {
    "Control Panel",         "Regional Settings",        "Mouse Properties",      "System Properties",
    "Date/Time Properties",  "Multimedia Properties",    "Network Properties",    "Password Properties",
    "Tweak UI Properties",   "Internet Properties",      "Display Properties",    "Modem Properties",
    "Add/Remove Programs",   "Accessibility Properties", "Power Options"};
}  // namespace CplApplet

enum class FileOp : int { Copy = 0, Rename = 1, Recycle = 2, Delete = 3, Move = 4 };
inline constexpr std::array<std::string_view, 5> kFileOpCaptions = {"Copy File", "Rename File", "Recycle File",
                                                                    "Delete File", "Move File"};

namespace InetFunction {
inline constexpr std::string_view SendEmail = "Send Email (MAPI)";
inline constexpr std::string_view FtpUpload = "Upload File (FTP)";
inline constexpr std::string_view HttpDownload = "Download File (HTTP)";
inline constexpr std::string_view FtpDownload = "Download File (FTP)";
inline constexpr std::array<std::string_view, 4> All = {SendEmail, FtpUpload, HttpDownload, FtpDownload};
}  // namespace InetFunction

// fldStyle of an Event: the window-show value handed to the program start.
enum class LaunchStyle : int { Normal = 1, Minimized = 2, Maximized = 3, Background = 7, Invisible = 0 };
inline constexpr std::array<LaunchStyle, 5> kLaunchStyleOrder = {LaunchStyle::Normal, LaunchStyle::Minimized,
                                                                 LaunchStyle::Maximized, LaunchStyle::Background,
                                                                 LaunchStyle::Invisible};

// fldStyle of an Alarm.
enum class AlarmStyle : int {
    Simple = 1,
    Flashing = 2,
    LoopWave = 3,
    FlashLoop = 7,
    AlwaysOnTop = 0,
    TopFlashing = 4,
    TopLoopWave = 5,
    TopFlashLoop = 6,
};
inline constexpr std::array<AlarmStyle, 8> kAlarmStyleOrder = {
    AlarmStyle::Simple,      AlarmStyle::Flashing,    AlarmStyle::LoopWave,    AlarmStyle::FlashLoop,
    AlarmStyle::AlwaysOnTop, AlarmStyle::TopFlashing, AlarmStyle::TopLoopWave, AlarmStyle::TopFlashLoop};
bool AlarmFlashes(int style);
bool AlarmRepeatsSound(int style);
bool AlarmOnTop(int style);

// fldStyle of a Multi, as a decimal index.
enum class RunIfKind : int {
    WindowExists = 0,
    FileExists = 1,
    FileContains = 2,
    PhysMemory = 3,
    VirtMemory = 4,
    DiskSpace = 5,
    WindowNotExist = 6,
    FileNotExist = 7,
    HttpConnectOk = 8,
    HttpConnectFail = 9,
};

// fldTaskMode of a Multi, as a decimal index.
enum class CancelIfKind : int {
    EventError = 0,
    WindowExists = 1,
    FileExists = 2,
    FileContains = 3,
    PhysMemory = 4,
    VirtMemory = 5,
    DiskSpace = 6,
    WindowNotExist = 7,
    FileNotExist = 8,
    HttpConnectOk = 9,
    HttpConnectFail = 10,
    AppExitStatus = 11,
};

// Character 1 of fldLogFlags.
enum class LogLevel : int { None = 0, Error = 1, Full = 2 };

// fldKeyDelay of an Event or SendKey task: seconds, as the list offers them.
inline constexpr std::array<std::string_view, 13> kKeyDelayValues = {"01", "02", "05", "10",  "15",  "30", "45",
                                                                     "60", "90", "120", "240", "480", "960"};
// fldReloadDelay of an Event: seconds.
inline constexpr std::array<std::string_view, 7> kReloadDelayValues = {"02", "05", "10", "15", "30", "45", "60"};
// fldIgnoreErrors: the list index is stored.
inline constexpr std::array<std::string_view, 4> kIgnoreErrorsCaptions = {
    "None, exit on error", "Window error", "Program error", "Window/Program errors"};
// fldAskTime "0".."5"; empty when the code is none of them.
std::optional<int> AskTimeoutSeconds(std::string_view askTime);

// fldEnable: "ON" in any letter case.
bool IsEventEnabled(std::string_view enable);

// The classic Val of the start of a text: blanks skipped, an optional sign,
// digits and one decimal point; 0 when no number starts the text.
double LeadingNumber(std::string_view text);

// The leading number cut to [low, high] before it becomes an integer: a field
// can hold any run of digits, and a double beyond an integer's range has no
// integer value at all.
long LeadingNumberIn(std::string_view text, long low, long high);

// A field read "as a whole number": the leading number rounded, 0 when it is
// beyond any integer. The multi-event amounts are read this way by the engine
// and checked this way by the editor, so both mean the same megabytes.
long long WholeNumberOf(std::string_view text);

// Bounds for the numbers of the fields that have no narrower rule.
inline constexpr long kInt32Least = -2147483647L - 1;
inline constexpr long kInt32Most = 2147483647L;
// The longest warning the system accepts before it shuts another machine down
// (ten years in seconds).
inline constexpr long kMostShutdownWarningSeconds = 315360000L;
// Font sizes of the alarm window beyond this draw nothing readable.
inline constexpr long kMostFontSize = 1000;
// A colour is an RGB value (0 to &HFFFFFF) or, stored as a negative 32-bit
// number, a system colour (&H800000nn).
inline constexpr long kLeastColour = kInt32Least;
inline constexpr long kMostColour = 0xFFFFFFL;

// ---- Schedule codes (fldDaySpec, fldDateSpec) ------------------------------

enum class RepeatUnit : int { Minutes = 0, Hours = 1, Days = 2, Weeks = 3, Months = 4 };

// The 9-character repeat code: "*", "+"/"-", four digits of extra runs, the
// unit digit, two digits of gap.
struct RepeatCode {
    bool on = false;
    int count = 1;  // extra runs after the scheduled one
    int unit = 0;   // RepeatUnit
    int gap = 1;    // units between runs
    bool operator==(const RepeatCode&) const = default;
};
RepeatCode ParseRepeatCode(std::string_view code);
std::string FormatRepeatCode(const RepeatCode& repeat);

// fldDaySpec: the 7-character day code followed by the repeat code.
struct DaySpec {
    std::string dayCode = "0000000";
    RepeatCode repeat;
};
DaySpec ParseDaySpec(std::string_view value);
std::string FormatDaySpec(const DaySpec& parsed);

// Day codes by schedule type. Weekly: a flag per day, Sunday first.
std::string WeeklyDayCode(const std::array<bool, 7>& days);
std::array<bool, 7> WeeklyDays(std::string_view dayCode);
// Month Day: 1..31, 32 = the month's last day.
std::string MonthDayCode(int dayOfMonth);
int MonthDayOf(std::string_view dayCode);
// Month Week: week 1..5 (5 = last) at the weekday's place, 1 = Sunday.
struct MonthWeek {
    int week = 0;
    int weekday = 0;  // 1 = Sunday .. 7 = Saturday; 0 when no place holds a week digit
};
std::string MonthWeekCode(const MonthWeek& when);
MonthWeek MonthWeekOf(std::string_view dayCode);

// fldDateSpec: "mm-dd-yyyy" followed by the repeat code.
struct DateSpec {
    int month = 1;
    int day = 1;
    int year = 2000;
    RepeatCode repeat;
};
DateSpec ParseDateSpec(std::string_view value);
std::string FormatDateSpec(const DateSpec& parsed);

// ---- Watch schedules (fldWatchTarget, fldWatchInterval) --------------------

// On Window: a title, or a text before "*" that a title must contain.
struct WindowWatch {
    bool watched = false;  // titles of fewer than 2 characters watch nothing
    bool contains = false;
    std::string text;      // the title, or the text before the closing "*"
};
WindowWatch ParseWindowWatch(std::string_view target);

// File Change: path, modification time text and size text as last seen.
struct FileWatch {
    std::string path;
    std::string modified;
    std::string size;
};
FileWatch ParseFileWatch(std::string_view target);
std::string FormatFileWatch(const FileWatch& watch);

// The shortest gap between two runs of a watch schedule.
struct WatchInterval {
    int number = 30;
    char unit = '0';  // '0' seconds, '1' minutes, '2' hours, other: once a day
    // The gap in seconds; empty when no second run may follow on the same day.
    std::optional<long> GapSeconds() const;
};
WatchInterval ParseWatchInterval(std::string_view value);
std::string FormatWatchInterval(const WatchInterval& interval);

// ---- Multi step list (fldKeystrokes of a Multi) ----------------------------

inline constexpr std::string_view kStepListPrefix = "<ML>";
inline constexpr char kStepSeparator = '\xA4';

struct MultiStep {
    bool isDelay = false;
    int eventIndex = 0;     // an event step
    int delay = 0;          // a delay step: 1..99
    char delayUnit = 'S';   // 'S' seconds, 'M' minutes
    bool operator==(const MultiStep&) const = default;
};
// The steps of a list: the pieces after "<ML>" that a separator ends (text after
// the last separator is not a step). No steps when the prefix is missing.
std::vector<std::string> SplitStepList(std::string_view value);
// "" for no steps, else "<ML>" and every step followed by the separator.
std::string JoinStepList(const std::vector<std::string>& steps);
// Empty when the text is neither a decimal event index nor a delay "Dnn" + S/M.
std::optional<MultiStep> ParseStep(std::string_view text);
std::string FormatStep(const MultiStep& step);

// ---- Parts joined by "|" ---------------------------------------------------

// A "|" inside one part would shift every later part at the next load. Boxes
// whose valid values never hold one (file names, masks, folders, machine,
// user and mail names) refuse it with this message; URLs and FTP folders
// keep it as "%7C", which the servers read the same.
inline constexpr std::string_view kPartSeparatorRefusal =
    "Sorry, the character \"|\" cannot be used here.  Please leave it out.";
bool HoldsPartSeparator(std::string_view text);
std::string EscapePartSeparator(std::string_view text);
// The FTP commands name the folder itself, not a URL: "%7C" back to "|".
std::string UnescapePartSeparator(std::string_view text);
// An FTP folder and name is no URL: a "%" of its own is written "%25", so
// that only what was escaped is read back. A part stored without any "%25"
// was written before, when only the "|" was escaped, and reads as then.
std::string EscapeFtpNamePart(std::string_view text);
std::string UnescapeFtpNamePart(std::string_view text);

// The protected form a password part was read from and the plain text it
// gave. Each protection makes a new form, so a password the user did not
// change is written back in the form it was read.
struct StoredSecret {
    std::string form;
    std::string plain;
};

// The nine parts of fldInetParams; Password is plain.
struct InetParts {
    std::string EmailAddress;
    std::string HttpUrl;
    std::string FtpServer;
    std::string User;
    std::string Password;
    std::string LocalFile;
    std::string FtpDir;
    std::string DownloadDir;
    std::string Proxy;
    // A stored password this machine cannot unprotect (another machine's, or
    // damaged); written back unchanged while Password stays "".
    std::string unreadablePassword;    StoredSecret storedPassword;
};
InetParts ParseInetParams(std::string_view value, SecretProtector& secrets);
// Empty when the system refuses to protect the password. A "|" in the URL or
// the FTP folder is written as "%7C"; FtpDir is held as the server names it.
std::optional<std::string> FormatInetParams(const InetParts& parts, SecretProtector& secrets);

// fldRunAs: flag "1" runs as the named user; rest is kept as read.
struct RunAs {
    bool enabled = false;
    std::string user;
    std::string password;  // plain
    std::string rest;      // everything after the third "|"
    std::string unreadablePassword;  // as in InetParts
    StoredSecret storedPassword;     // as in InetParts
};
RunAs ParseRunAs(std::string_view value, SecretProtector& secrets);
std::optional<std::string> FormatRunAs(const RunAs& runAs, SecretProtector& secrets);

// Replaces a plain password part of fldRunAs and fldInetParams by its
// protected form in place. False when the system refused to protect one (the
// record is left as it was for that field).
bool ProtectStoredPasswords(EventRecord& event, SecretProtector& secrets);
// A password part of fldRunAs or fldInetParams is held in plain text (an
// older file's), to be protected by the next save.
bool HoldsPlainPassword(const EventRecord& event);

// fldAlarmLook.
struct AlarmLook {
    std::string fontName;
    int fontSize = 0;
    long colour = 0;
    std::string iconPath;
};
AlarmLook ParseAlarmLook(std::string_view value);
std::string FormatAlarmLook(const AlarmLook& look);

// fldRemoteShutdown.
struct RemoteShutdown {
    std::string machine;
    std::string message;
    long warningSeconds = 0;
    bool force = false;
    bool reboot = false;
};
RemoteShutdown ParseRemoteShutdown(std::string_view value);
std::string FormatRemoteShutdown(const RemoteShutdown& shutdown);

// fldFileFunction: four parts, each followed by "|".
struct FileFunction {
    int op = 0;  // FileOp
    std::string source;
    std::string newName;
    std::string destination;
};
FileFunction ParseFileFunction(std::string_view value);
std::string FormatFileFunction(const FileFunction& function);

// ---- fldOptions ------------------------------------------------------------

// The digit at a 0-based place; 0 when missing or not a digit.
int OptionDigit(std::string_view options, std::size_t place);
// Editors change single characters in place; a short value is padded with "0".
void SetOptionDigit(std::string& options, std::size_t place, int digit);
void SetOptionDigit(FieldText& options, std::size_t place, int digit);

enum class BackupReplace : int { Never = 0, IfNewer = 1, Always = 2 };
enum class BackupCompression : int { Off = 0, Min = 1, Max = 2 };
enum class FtpTransfer : int { Automatic = 0, Text = 1, Binary = 2 };
enum class AgeUnit : int { Hours = 0, Days = 1, Weeks = 2, Months = 3 };
// FileOPT task: character 1 "1" turns the age test on.
inline bool FileAgeTestOn(std::string_view options) { return !options.empty() && options[0] == '1'; }

// ---- fldDateExclusions -----------------------------------------------------

// The dates, each ended by "+"; text after the last "+" is not a date.
std::vector<std::string> SplitDateExclusions(std::string_view value);
std::string JoinDateExclusions(const std::vector<std::string>& dates);

// ---- The table -------------------------------------------------------------

// What Add gives a new event.
EventRecord NewEventRecord();

// Brings one event to the current encodings and defaults (the runner keeps a
// few values the main program rewrites); an undated One Date gets emptyDate.
void NormalizeOneEvent(EventRecord& e, bool runner, std::string_view emptyDate);

// One row of the main list.
struct RowMapEntry {
    int EventIndex = 0;
    std::string SortKey;
};

}  // namespace tavrix
