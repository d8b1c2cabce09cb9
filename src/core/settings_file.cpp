#include "core/settings_file.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "core/event_log.h"
#include "core/ini_file.h"
#include "core/password_codec.h"
#include "core/path_routines.h"
#include "core/settings.h"

namespace tavrix {
namespace {

constexpr const char* kSettingsFileName = "marlek.ini";
constexpr const char* kMain = "marlek";
constexpr const char* kRemote = "Remote_Options";
constexpr const char* kNotify = "qv_Notify";
constexpr long kDefaultWindowSize = 7500;

}  // namespace

std::string SettingsPath(const Core& core) { return core.gAppDir + kSettingsFileName; }

namespace {

// A settings file begins with a section (after blank and comment lines); a
// data file or the password options, whose temporaries lie beside it under
// the same kind of name, begin with a line of their own, whatever their
// events or options hold further down.
bool BeginsWithASection(std::string_view bytes) {
    constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
    if (bytes.substr(0, kUtf8Mark.size()) == kUtf8Mark) bytes.remove_prefix(kUtf8Mark.size());
    while (!bytes.empty()) {
        const std::size_t end = bytes.find_first_of("\r\n");
        std::string_view line = bytes.substr(0, end);
        bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
        if (line.empty() || line.front() == ';') continue;
        return line.size() > 2 && line.front() == '[' && line.back() == ']';
    }
    return false;
}

}  // namespace

bool IsWholeSettingsFile(std::string_view bytes) {
    if (bytes.empty() || bytes.back() != '\n' || !BeginsWithASection(bytes)) return false;
    const IniFile ini = IniFile::Parse(bytes);
    for (const char* section : {kMain, kRemote, kNotify, "Toolbar"})
        if (ini.HasSection(section)) return true;
    return false;
}

namespace {

// ---- The classic numeric reading of a text ----

struct ParsedNumber {
    std::optional<double> value;  // empty when the number overflows
    bool whole = false;           // the text was nothing but the number
};

int DigitValue(char c, int base) {
    int d = -1;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    return d < base ? d : -1;
}

// "&H" hexadecimal or "&O" octal, a trailing "&" allowed; the value is taken
// as it reads (not as a 16-bit pattern), and the target type's range decides.
ParsedNumber ParseRadix(std::string_view s) {
    int base = 8;
    std::size_t i = 1;
    if (i < s.size() && (s[i] == 'H' || s[i] == 'h')) {
        base = 16;
        ++i;
    } else if (i < s.size() && (s[i] == 'O' || s[i] == 'o')) {
        ++i;
    }
    std::uint64_t v = 0;
    for (; i < s.size() && DigitValue(s[i], base) >= 0; ++i) {
        v = v * std::uint64_t(base) + std::uint64_t(DigitValue(s[i], base));
        if (v > 0xFFFFFFFFull) return {std::nullopt, false};
    }
    if (i < s.size() && s[i] == '&') ++i;
    return {double(v), i == s.size()};
}

// The numeric value of the text's leading number (blanks before it are
// skipped); a text without a number counts 0.
ParsedNumber ParseLeadingNumber(std::string_view text) {
    const auto start = text.find_first_not_of(" \t");
    const std::string_view s = start == std::string_view::npos ? std::string_view() : text.substr(start);
    if (s.size() >= 2 && s[0] == '&') return ParseRadix(s);

    std::size_t i = 0;
    std::string number;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) number += s[i++];
    bool digits = false;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) number += s[i], digits = true;
    if (i < s.size() && s[i] == '.') {
        number += s[i++];
        for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) number += s[i], digits = true;
    }
    if (!digits) return {0.0, s.empty()};
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E' || s[i] == 'd' || s[i] == 'D')) {
        std::size_t j = i + 1;
        std::string exponent = "e";
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) exponent += s[j++];
        const std::size_t firstDigit = j;
        for (; j < s.size() && s[j] >= '0' && s[j] <= '9'; ++j) exponent += s[j];
        if (j > firstDigit) number += exponent, i = j;
    }
    const double v = std::strtod(number.c_str(), nullptr);
    if (std::isinf(v)) return {std::nullopt, false};
    return {v, i == s.size()};
}

// Rounded half to even, as the classic conversions do; empty when out of range.
std::optional<long> RoundToRange(double v, long lo, long hi) {
    const double r = std::nearbyint(v);
    if (!(r >= double(lo) && r <= double(hi))) return std::nullopt;
    return long(r);
}

constexpr long kIntegerMin = -32768, kIntegerMax = 32767;
constexpr long kLongMin = -2147483647L - 1, kLongMax = 2147483647L;

// ---- Reading keys ----

class KeyReader {
public:
    explicit KeyReader(const IniFile& ini) : ini_(ini) {}

    // Absent and empty both give the default.
    std::string Text(const char* section, const char* key, std::string_view def) const {
        auto v = ini_.Get(section, key);
        return v && !v->empty() ? *v : std::string(def);
    }

    int Integer(const char* section, const char* key, int def) const {
        return int(Number(section, key, def, kIntegerMin, kIntegerMax));
    }
    long Long(const char* section, const char* key, long def) const {
        return Number(section, key, def, kLongMin, kLongMax);
    }
    double Double(const char* section, const char* key, double def) const {
        auto v = ini_.Get(section, key);
        if (!v || v->empty()) return def;
        return ParseLeadingNumber(*v).value.value_or(def);
    }

    // True only for the exact text "True".
    bool ExactTrue(const char* section, const char* key, bool def) const {
        auto v = ini_.Get(section, key);
        if (!v || v->empty()) return def;
        return *v == "True";
    }

    // "True"/"False" in any letter case or a number; any other text keeps the
    // current value.
    bool Boolean(const char* section, const char* key, bool def, bool current) const {
        auto v = ini_.Get(section, key);
        if (!v || v->empty()) return def;
        std::string lower = *v;
        for (char& c : lower)
            if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (lower == "true") return true;
        if (lower == "false") return false;
        const ParsedNumber n = ParseLeadingNumber(*v);
        if (!n.whole || !n.value) return current;
        return *n.value != 0;
    }

    // A stored password: protected, else the older scrambled form, else plain.
    // A protected value this machine cannot open goes to `unreadable`, so the
    // writer keeps it as stored rather than replace it with an empty one.
    std::string Password(const char* section, const char* key, SecretProtector* secrets,
                         std::string& unreadable) const {
        const std::string stored = Text(section, key, "");
        unreadable.clear();
        if (IsProtectedPassword(stored)) {
            // Another machine's value cannot be used here; the user enters it again.
            auto plain = secrets ? RevealPassword(*secrets, stored) : std::nullopt;
            if (!plain) unreadable = stored;
            return plain.value_or(std::string());
        }
        std::string text = stored;
        return UnscrambleText(text) == 0 ? text : stored;
    }

private:
    long Number(const char* section, const char* key, long def, long lo, long hi) const {
        auto v = ini_.Get(section, key);
        if (!v || v->empty()) return def;
        const ParsedNumber n = ParseLeadingNumber(*v);
        if (!n.value) return def;
        return RoundToRange(*n.value, lo, hi).value_or(def);
    }

    const IniFile& ini_;
};

std::string FourCharacters(std::string flags) {
    flags.resize(4, ' ');
    return flags;
}

IniFile LoadForReading(Core& core) {
    std::string bytes;
    // Read inside the update lock too: a replace that meets an open reader
    // fails on some systems, and the reader sees one whole version.
    const std::unique_ptr<FileLock> lock = core.svc.fs->LockForUpdate(SettingsPath(core));
    if (core.svc.fs->ReadAll(SettingsPath(core), bytes).failed()) bytes.clear();
    return IniFile::Parse(bytes);
}

void ReadNotifyKeys(Core& core, const KeyReader& r) {
    Settings& s = core.settings;
    s.NotifyFlags = FourCharacters(r.Text(kNotify, "NotifyFlags", "0000"));
    s.NotifyMode = r.Text(kNotify, "NotifyMode", "");
    s.NotifyEmail = r.Text(kNotify, "NotifyEmail", "");
    s.nEmailSubj = r.Text(kNotify, "nEmailSubj", "");
    s.nEmailLogin = r.Text(kNotify, "nEmailLogin", "");
    s.nEmailPass = r.Password(kNotify, "nEmailPass", core.svc.secrets, s.nEmailPassUnreadable);
    s.NotifyPhone = r.Text(kNotify, "NotifyPhone", "");
    s.NotifyFile = r.Text(kNotify, "NotifyFile", "");
    s.NotifyFTPaddr = r.Text(kNotify, "NotifyFTPaddr", "");
    s.NotifyFTPDir = r.Text(kNotify, "NotifyFTPDir", "");
    s.nFTPLogin = r.Text(kNotify, "nFTPLogin", "");
    s.nFTPPass = r.Password(kNotify, "nFTPPass", core.svc.secrets, s.nFTPPassUnreadable);
}

long LimitCheckFreq(long v) { return std::clamp(v, 100L, 1000L); }
long LimitRecheck(long v) { return std::clamp(v, 1L, 1440L); }
// The tips are numbered 1 to 14; any other number starts them again.
int LimitTipNum(int v) { return v >= 1 && v <= 14 ? v : 1; }

void ReadErrorMessage(Core& core, const KeyReader& r) {
    core.settings.ErrorMessage = r.Text(kMain, "ErrorMessage", "");
    core.gErrorMessage = core.settings.ErrorMessage;
}

// The tick's keys, read in the same order by both programs.
void ReadSchedulerKeys(Settings& s, const KeyReader& r) {
    s.CheckFreq = LimitCheckFreq(r.Long(kMain, "CheckFreq", 250));
    s.CheckMissed = r.Integer(kMain, "CheckMissed", 0);
    s.RerunOpt = r.Integer(kMain, "RerunOpt", 0);
    s.Recheck = LimitRecheck(r.Long(kMain, "Recheck", 60));
    s.YieldToOthers = r.Integer(kMain, "YieldToOthers", 1);
}

void ReadRunnerSetup(Core& core, const KeyReader& r) {
    Settings& s = core.settings;
    s.DataFileName = r.Text(kMain, "DataFileName", "event.edf");
    s.DataFilePath = r.Text(kMain, "DataFilePath", core.gAppDir);
    ReadErrorMessage(core, r);
    s.KeepLog = r.Integer(kMain, "KeepLog", -1);
    ReadSchedulerKeys(s, r);
    s.HideCursor = r.Integer(kMain, "HideCursor", 0);
    s.LoadOpt = r.Integer(kMain, "LoadOpt", 0);
    ReadNotifyKeys(core, r);
    s.Remote_Update = r.ExactTrue(kRemote, "Remote_Update", false);
}

void ReadMainSetup(Core& core, const KeyReader& r) {
    Settings& s = core.settings;
    const std::string media = core.gAppDir + "media\\";
    s.WindowStyle = r.Text(kMain, "WindowStyle", "Normal");
    s.MainLeft = r.Double(kMain, "MainLeft", double((core.system.gScreenWidthTwips - kDefaultWindowSize) / 2));
    s.MainTop = r.Double(kMain, "MainTop", double((core.system.gScreenHeightTwips - kDefaultWindowSize) / 2));
    s.MainWidth = r.Double(kMain, "MainWidth", double(kDefaultWindowSize));
    s.MainHeight = r.Long(kMain, "MainHeight", kDefaultWindowSize);
    s.DataFilePath = r.Text(kMain, "DataFilePath", core.gAppDir);
    const bool demoExists = FileExists(*core.svc.fs, JoinPath(s.DataFilePath, "demo1.edf"));
    s.DataFileName = r.Text(kMain, "DataFileName", demoExists ? "demo1.edf" : "event.edf");
    s.WFPath = r.Text(kMain, "WFPath", media);
    s.SPPath = r.Text(kMain, "SPPath", media);
    s.CLPath = r.Text(kMain, "CLPath", media);
    s.RPPath = r.Text(kMain, "RPPath", media);
    s.DPPath = r.Text(kMain, "DPPath", media);
    s.FOPath = r.Text(kMain, "FOPath", media);
    s.EFPath = r.Text(kMain, "EFPath", media);
    s.DateExFilePath = r.Text(kMain, "DateExFilePath", media);
    s.DateExFileName = r.Text(kMain, "DateExFileName", "datesdef.ede");
    ReadErrorMessage(core, r);
    s.PwdMessage1 = r.Text(kMain, "PwdMessage1", Settings{}.PwdMessage1);
    s.PwdMessage2 = r.Text(kMain, "PwdMessage2", Settings{}.PwdMessage2);
    s.KeepLog = r.Integer(kMain, "KeepLog", -1);
    s.KeyTranslate = r.Integer(kMain, "KeyTranslate", 0);
    s.StopHelp = r.Integer(kMain, "StopHelp", 0);
    ReadSchedulerKeys(s, r);
    s.EventSort = r.Long(kMain, "EventSort", 3);
    s.Confirm = r.Long(kMain, "Confirm", 15);
    s.PrintType = r.Integer(kMain, "PrintType", 0);
    s.PrintWhat = r.Integer(kMain, "PrintWhat", 0);
    s.LoadOpt = r.Integer(kMain, "LoadOpt", 0);
    s.HideCursor = r.Integer(kMain, "HideCursor", 0);
    s.useTips = r.Boolean(kMain, "useTips", true, s.useTips);
    s.TipNum = LimitTipNum(r.Integer(kMain, "TipNum", 1));
    s.DoTBar = r.Integer(kMain, "DoTBar", -1);
    s.ShowFileSize = r.Integer(kMain, "ShowFileSize", 0);
    for (std::size_t i = 0; i < s.cColor.size(); ++i)
        s.cColor[i] = r.Long(kMain, ("cColor_" + std::to_string(i)).c_str(), kDefaultCustomColor);
    s.Allow_Remote = r.ExactTrue(kRemote, "Allow_Remote", true);
    s.Remote_Multinstance = r.ExactTrue(kRemote, "Remote_Multinstance", false);
    s.Remote_Update = r.ExactTrue(kRemote, "Remote_Update", false);
    ReadNotifyKeys(core, r);
    // The installation's password for a reset of the protection: set by
    // whoever installs the system, in plain or protected form; never written.
    std::string unreadable;
    core.password.gDefaultPassword = r.Password(kMain, "DefaultPassword", core.svc.secrets, unreadable);
}

// ---- Writing keys ----

std::string NumberText(double v) {
    char buf[32];
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, res.ptr);
}

const char* TrueFalse(bool v) { return v ? "True" : "False"; }

// A data file named on the command line, or the runner's stand-in names for a
// blank fallback table, must not replace the user's choice in the file.
bool MayStoreDataFileNames(const Core& core) { return core.dataFile.gCmdLineDataFile.empty() && !core.dataFile.gDataFileNamesHeld; }

class KeyWriter {
public:
    KeyWriter(Core& core, IniFile& ini) : core_(core), ini_(ini) {}

    void Text(const char* section, const char* key, std::string_view v) { ini_.Set(section, key, v); }
    void Number(const char* section, const char* key, long v) { ini_.Set(section, key, std::to_string(v)); }

    void DataFileNames(bool path, bool name) {
        if (!MayStoreDataFileNames(core_)) return;
        if (path) Text(kMain, "DataFilePath", core_.settings.DataFilePath);
        if (name) Text(kMain, "DataFileName", core_.settings.DataFileName);
    }

    void ErrorMessage() {
        Text(kMain, "ErrorMessage", core_.gErrorMessage);
        wroteErrorMessage_ = true;
    }

    // A password the system refuses to protect is never stored in plain: the
    // key keeps what it held, and the refusal is reported.
    void Password(const char* key, const std::string& plain, const std::string& unreadable) {
        // No new password was entered over one that could not be opened here.
        if (plain.empty() && !unreadable.empty()) {
            Text(kNotify, key, unreadable);
            return;
        }
        auto stored = core_.svc.secrets ? ProtectPassword(*core_.svc.secrets, plain) : std::nullopt;
        if (!stored) {
            if (!keyError_.failed()) keyError_ = MakeError(kErrPermissionDenied);
            return;
        }
        Text(kNotify, key, *stored);
    }

    const ErrorInfo& keyError() const { return keyError_; }
    bool wroteErrorMessage() const { return wroteErrorMessage_; }

private:
    Core& core_;
    IniFile& ini_;
    ErrorInfo keyError_;
    bool wroteErrorMessage_ = false;
};

void WriteAllKeys(Core& core, KeyWriter& w) {
    const Settings& s = core.settings;
    w.Text(kMain, "WindowStyle", s.WindowStyle);
    w.Text(kMain, "MainLeft", NumberText(s.MainLeft));
    w.Text(kMain, "MainTop", NumberText(s.MainTop));
    w.Text(kMain, "MainWidth", NumberText(s.MainWidth));
    w.Number(kMain, "MainHeight", s.MainHeight);
    w.DataFileNames(true, true);
    w.Text(kMain, "WFPath", s.WFPath);
    w.Text(kMain, "SPPath", s.SPPath);
    w.Text(kMain, "CLPath", s.CLPath);
    w.Text(kMain, "RPPath", s.RPPath);
    w.Text(kMain, "DPPath", s.DPPath);
    w.Text(kMain, "FOPath", s.FOPath);
    w.Text(kMain, "EFPath", s.EFPath);
    w.Text(kMain, "DateExFilePath", s.DateExFilePath);
    w.Text(kMain, "DateExFileName", s.DateExFileName);
    w.ErrorMessage();
    w.Text(kMain, "PwdMessage1", s.PwdMessage1);
    w.Text(kMain, "PwdMessage2", s.PwdMessage2);
    w.Number(kMain, "KeyTranslate", s.KeyTranslate);
    w.Number(kMain, "KeepLog", s.KeepLog);
    w.Number(kMain, "CheckFreq", s.CheckFreq);
    w.Number(kMain, "CheckMissed", s.CheckMissed);
    w.Number(kMain, "RerunOpt", s.RerunOpt);
    w.Number(kMain, "Recheck", s.Recheck);
    w.Number(kMain, "YieldToOthers", s.YieldToOthers);
    w.Number(kMain, "StopHelp", s.StopHelp);
    w.Number(kMain, "EventSort", s.EventSort);
    w.Number(kMain, "Confirm", s.Confirm);
    w.Number(kMain, "PrintType", s.PrintType);
    w.Number(kMain, "PrintWhat", s.PrintWhat);
    w.Number(kMain, "LoadOpt", s.LoadOpt);
    w.Number(kMain, "HideCursor", s.HideCursor);
    w.Text(kMain, "useTips", TrueFalse(s.useTips));
    w.Number(kMain, "TipNum", s.TipNum);
    w.Number(kMain, "DoTBar", s.DoTBar);
    w.Number(kMain, "ShowFileSize", s.ShowFileSize);
    for (std::size_t i = 0; i < s.cColor.size(); ++i) w.Number(kMain, ("cColor_" + std::to_string(i)).c_str(), s.cColor[i]);
    w.Text(kRemote, "Allow_Remote", TrueFalse(s.Allow_Remote));
    w.Text(kRemote, "Remote_Multinstance", TrueFalse(s.Remote_Multinstance));
    w.Text(kRemote, "Remote_Update", TrueFalse(s.Remote_Update));
    w.Text(kNotify, "NotifyFlags", FourCharacters(s.NotifyFlags));
    w.Text(kNotify, "NotifyEmail", s.NotifyEmail);
    w.Text(kNotify, "nEmailSubj", s.nEmailSubj);
    w.Text(kNotify, "nEmailLogin", s.nEmailLogin);
    w.Password("nEmailPass", s.nEmailPass, s.nEmailPassUnreadable);
    w.Text(kNotify, "NotifyPhone", s.NotifyPhone);
    w.Text(kNotify, "NotifyFile", s.NotifyFile);
    w.Text(kNotify, "NotifyFTPaddr", s.NotifyFTPaddr);
    w.Text(kNotify, "NotifyFTPDir", s.NotifyFTPDir);
    w.Text(kNotify, "nFTPLogin", s.nFTPLogin);
    w.Password("nFTPPass", s.nFTPPass, s.nFTPPassUnreadable);
    w.Text(kNotify, "NotifyMode", s.NotifyMode);
}

void ReportWriteFailure(Core& core, const ErrorInfo& error) {
    core.gErrorMessage = FormatErrorText(error, "WriteSetup");
    WriteLog(core, kNoEvent, "[DT]" + core.gErrorMessage, kLogError);
}

// Reads the file as it is now, lets `apply` change its keys and writes it back
// whole. A file that exists but cannot be read is not overwritten: the keys
// of other programs would be lost.
ErrorInfo UpdateSettingsFile(Core& core, const std::function<void(KeyWriter&)>& apply) {
    FileSystem& fs = *core.svc.fs;
    const std::string path = SettingsPath(core);
    // The main program, the runner and the tray program all rewrite the file:
    // without the lock, two updates at once would each drop the other's keys.
    const std::unique_ptr<FileLock> lock = fs.LockForUpdate(path);
    std::string bytes;
    ErrorInfo error = fs.ReadAll(path, bytes);
    if (error.failed()) {
        if (fs.Stamp(path)) {
            ReportWriteFailure(core, error);
            return error;
        }
        bytes.clear();
    }
    IniFile ini = IniFile::Parse(bytes);
    KeyWriter writer(core, ini);
    apply(writer);
    error = fs.WriteAtomically(path, ini.Serialize());
    if (!error.failed() && writer.wroteErrorMessage()) core.settings.ErrorMessage = core.gErrorMessage;
    if (!error.failed()) error = writer.keyError();
    if (error.failed()) ReportWriteFailure(core, error);
    return error;
}

}  // namespace

void ReadSetup(Core& core) {
    const IniFile ini = LoadForReading(core);
    const KeyReader reader(ini);
    if (core.mode.isRunner) ReadRunnerSetup(core, reader);
    else ReadMainSetup(core, reader);
}

ErrorInfo WriteSetup(Core& core, int mode) {
    return UpdateSettingsFile(core, [&](KeyWriter& w) {
        if (mode == 0) WriteAllKeys(core, w);
        else w.ErrorMessage();
    });
}

ErrorInfo WriteRunnerSetup(Core& core, std::initializer_list<RunnerSetupKey> keys) {
    return UpdateSettingsFile(core, [&](KeyWriter& w) {
        const Settings& s = core.settings;
        for (RunnerSetupKey key : keys) {
            switch (key) {
                case RunnerSetupKey::DataFilePath: w.DataFileNames(true, false); break;
                case RunnerSetupKey::DataFileName: w.DataFileNames(false, true); break;
                case RunnerSetupKey::ErrorMessage: w.ErrorMessage(); break;
                case RunnerSetupKey::LoadOpt: w.Number(kMain, "LoadOpt", s.LoadOpt); break;
                case RunnerSetupKey::NotifyFlags: w.Text(kNotify, "NotifyFlags", FourCharacters(s.NotifyFlags)); break;
                case RunnerSetupKey::NotifyMode: w.Text(kNotify, "NotifyMode", s.NotifyMode); break;
            }
        }
    });
}

}  // namespace tavrix
