/*
 * Reads, writes and upgrades the packed text fields of an event record. Each composite field has a
 * Parse/Format pair: positional substrings for the schedule codes, and "|"-joined parts for the
 * others. NormalizeEvent is reached through NormalizeOneEvent and rewrites a freshly loaded record
 * in place. It widens the older day and date codes, replaces unknown or old values, and fills
 * empty fields with defaults. Password parts pass through SecretProtector: the parsers hand out
 * the plain text, and the formatters (and ProtectStoredPasswords) store only protected forms.
 */
#include "core/event_table.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "core/clock.h"
#include "core/password_codec.h"

namespace tavrix {
namespace {

// The older 7-character repeat code: "*", sign "-" (off), two digits of count "01", unit "0", two
// digits of gap "01".
constexpr std::string_view kRepeatOffTail = "*-01001";

// Left, Right and Mid clip to the text instead of throwing. Mid is empty when `from` lies past the
// end, and substr trims an `n` that runs beyond it.
std::string_view Left(std::string_view s, std::size_t n) { return s.substr(0, std::min(n, s.size())); }
std::string_view Right(std::string_view s, std::size_t n) { return s.substr(s.size() - std::min(n, s.size())); }
std::string_view Mid(std::string_view s, std::size_t from, std::size_t n) {
    return from >= s.size() ? std::string_view() : s.substr(from, n);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool AllDigits(std::string_view s) { return !s.empty() && std::all_of(s.begin(), s.end(), IsDigit); }

std::string AsciiUpper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return out;
}

// Leading number cut to the 32-bit range and truncated toward zero, so "12ab" gives 12 and ""
// gives 0.
int IntOf(std::string_view s) { return int(LeadingNumberIn(s, kInt32Least, kInt32Most)); }

// Zero-pads to `width`, so Digits(7, 2) is "07". A wider value is not cut, which is why every
// caller clamps first.
std::string Digits(long value, int width) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%0*ld", width, value);
    return buf;
}

long Clamp(long value, long low, long high) { return std::max(low, std::min(high, value)); }

// Parts joined by "|"; with a limit, the last part takes the rest of the text.
std::vector<std::string_view> SplitParts(std::string_view value, std::size_t limit = 0) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        if (limit != 0 && parts.size() + 1 == limit) {
            parts.push_back(value.substr(start));
            break;
        }
        const auto bar = value.find('|', start);
        if (bar == std::string_view::npos) {
            parts.push_back(value.substr(start));
            break;
        }
        parts.push_back(value.substr(start, bar - start));
        start = bar + 1;
    }
    return parts;
}

// A part beyond the end reads as "", so short values parse to defaults.
std::string PartOr(const std::vector<std::string_view>& parts, std::size_t i) {
    return i < parts.size() ? std::string(parts[i]) : std::string();
}

// Where part `index` (0-based) of a "|"-joined value lies; empty when the value
// has fewer separators than that.
struct Span {
    std::size_t begin, end;
};
// Example: "0|u|pw|x" with index 2 gives begin 4 and end 6. A part at the very end runs to
// value.size().
std::optional<Span> PartSpan(std::string_view value, int index) {
    std::size_t begin = 0;
    for (int i = 0; i < index; ++i) {
        const auto bar = value.find('|', begin);
        if (bar == std::string_view::npos) return std::nullopt;
        begin = bar + 1;
    }
    const auto bar = value.find('|', begin);
    return Span{begin, bar == std::string_view::npos ? value.size() : bar};
}

// 0-based part indices of the password inside fldRunAs and fldInetParams.
constexpr int kRunAsPasswordPart = 2;
constexpr int kInetPasswordPart = 4;

// A missing, empty or already protected part counts as success without any change. On refusal,
// `value` is left untouched and false is returned. The edit is made on a std::string copy that is
// then assigned back.
bool ProtectPart(FieldText& value, int index, SecretProtector& secrets) {
    const auto span = PartSpan(value, index);
    if (!span || span->begin == span->end) return true;
    const std::string_view part = std::string_view(value).substr(span->begin, span->end - span->begin);
    if (IsProtectedPassword(part)) return true;
    auto stored = ProtectPassword(secrets, part);
    if (!stored) return false;
    std::string replaced = value;
    replaced.replace(span->begin, span->end - span->begin, *stored);
    value = replaced;
    return true;
}

// The plain password of a stored part; a part this machine cannot unprotect
// is handed back in `unreadable` so it can be written back unchanged.
std::string RevealPart(std::string_view stored, SecretProtector& secrets, std::string& unreadable,
                       StoredSecret& kept) {
    // When RevealPassword fails, the stored text goes to `unreadable` and the plain password is
    // "". StorePart later writes that stored text back unchanged.
    auto plain = RevealPassword(secrets, stored);
    if (plain) {
        // A plain part of an older file is not kept: the next save protects it.
        if (IsProtectedPassword(stored)) kept = StoredSecret{std::string(stored), *plain};
        return *plain;
    }
    unreadable = std::string(stored);
    return std::string();
}

// The order matters. First, an empty plain password with an unreadable form keeps that form. Next,
// an unchanged plain password reuses the form it was read from, so an unedited record saves byte
// for byte. Only otherwise is a new protection made, which is empty when it is refused.
std::optional<std::string> StorePart(const std::string& plain, const std::string& unreadable,
                                     const StoredSecret& kept, SecretProtector& secrets) {
    if (plain.empty() && !unreadable.empty()) return unreadable;
    if (!kept.form.empty() && plain == kept.plain) return kept.form;
    return ProtectPassword(secrets, plain);
}

// The last seven characters have the older repeat shape: "*", a sign, then five digits.
bool EndsWithRepeatShape(std::string_view v) {
    if (v.size() < 7) return false;
    const auto tail = Right(v, 7);
    return tail[0] == '*' && (tail[1] == '+' || tail[1] == '-') && AllDigits(tail.substr(2));
}

// Three stages, each on the result of the one before: the single old day
// digit, the 14-character form, then the 16-character form with four digits of
// repeat count.
void UpgradeDaySpec(FieldText& v) {
    // Trace of "3": stage one gives "3*-01001" (8 characters). Stage two gives "0001000*-01001"
    // (14). Stage three keeps the first 9 characters, inserts "00" and adds the last 5, giving
    // "0001000*-0001001" (16). An empty value becomes day 9, which sets no day.
    if (v.size() <= 7) v = v.empty() ? "9" + std::string(kRepeatOffTail) : v.substr(0, 1) + std::string(kRepeatOffTail);
    if (v.size() <= 13) {
        // Day digits 0..6 mark one day (Sunday first), 7 marks every day and 8 marks Monday to
        // Friday. Any other value leaves all seven at "0".
        const int day = IsDigit(v[0]) ? v[0] - '0' : 0;
        std::string code = "0000000";
        if (day <= 6) code[day] = '1';
        else if (day == 7) code = "1111111";
        else if (day == 8) code = "0111110";
        v = code + std::string(EndsWithRepeatShape(v) ? Right(v, 7) : kRepeatOffTail);
    }
    if (v.size() <= 15) v = std::string(Left(v, 9)) + "00" + std::string(Right(v, 5));
}

// An empty field stays empty when no emptyDate is given. Trace of "12-25-2003": stage one gives
// "12-25-2003*-01001". Stage two keeps 12 characters, inserts "00" and adds the last 5, giving
// "12-25-2003*-0001001" (19 characters), which ParseDateSpec reads at offset 10.
void UpgradeDateSpec(FieldText& v, std::string_view emptyDate) {
    if (v.empty() && emptyDate.empty()) return;
    if (v.size() <= 16) {
        // A date shorter than its 10 characters is padded, or the second
        // stage would cut into the repeat code and every load would change
        // the field once more.
        std::string date(v.empty() ? emptyDate : Left(v, 10));
        date.resize(std::max<std::size_t>(date.size(), 10), ' ');
        v = date + std::string(kRepeatOffTail);
    }
    if (v.size() <= 18) v = std::string(Left(v, 12)) + "00" + std::string(Right(v, 5));
}

void NormalizeEvent(EventRecord& e, bool runner, std::string_view emptyDate) {
    UpgradeDaySpec(e[fldDaySpec]);
    if (e[fldTerminateAfter].empty()) e[fldTerminateAfter] = "00";

    // The runner accepts "ON" or "OFF" in any letter case and turns anything else into "Off". The
    // main program keeps only an "ON" spelling and rewrites everything else, "Off" included, to
    // "off".
    const std::string enable = AsciiUpper(e[fldEnable]);
    if (runner) {
        if (enable != "ON" && enable != "OFF") e[fldEnable] = "Off";
    } else if (enable != "ON") {
        e[fldEnable] = "off";
    }

    if (!IsEventType(e[fldType])) e[fldType] = std::string(EventType::Event);
    if (e[fldScheduleType] == ScheduleType::OldByDate) e[fldScheduleType] = std::string(ScheduleType::OneDate);
    else if (e[fldScheduleType] == ScheduleType::OldByDay) e[fldScheduleType] = std::string(ScheduleType::Weekly);

    UpgradeDateSpec(e[fldDateSpec], emptyDate);

    FieldText& interval = e[fldWatchInterval];
    // A zero or missing count in the first two characters becomes 30 while the last character (the
    // unit) is kept. For example, "000" becomes "300" and "" becomes "30".
    if (LeadingNumber(Left(interval, 2)) == 0) interval = "30" + std::string(Right(interval, 1));

    // A value without any "|" is replaced by eight bars, which means nine empty parts.
    if (e[fldInetParams].find('|') == std::string::npos) e[fldInetParams] = "||||||||";
    if (e[fldOptions].size() <= 1) e[fldOptions] = runner ? "10" : "01";

    // The runner stops here, so it never fills the age count, log flags or run-as defaults.
    if (runner) return;
    if (e[fldAgeCount].empty()) e[fldAgeCount] = "07";
    if (e[fldLogFlags].empty()) e[fldLogFlags] = "20000000";
    if (e[fldRunAs].find('|') == std::string::npos) e[fldRunAs] = "0|||||||";
}

}  // namespace

void NormalizeOneEvent(EventRecord& e, bool runner, std::string_view emptyDate) { NormalizeEvent(e, runner, emptyDate); }

// ---- Value sets -----------------------------------------------------------

bool IsEventType(std::string_view text) {
    // Exact, case-sensitive match against the six type names.
    return std::find(EventType::All.begin(), EventType::All.end(), text) != EventType::All.end();
}

std::optional<int> ExitModeIndex(std::string_view caption) {
    // The older exit caption maps to ExitProgram (index 4), so older files keep their mode.
    if (caption == ExitMode::OlderExitCaption) return ExitMode::ExitProgram;
    const auto it = std::find(ExitMode::Captions.begin(), ExitMode::Captions.end(), caption);
    if (it == ExitMode::Captions.end()) return std::nullopt;
    return int(it - ExitMode::Captions.begin());
}

// These sets follow AlarmStyle. Flashing covers 2, TopFlashing 4, TopFlashLoop 6 and FlashLoop 7.
// Sound repeats for 3, 5, 6 and 7. The window stays on top for 0, 4, 5 and 6.
bool AlarmFlashes(int style) { return style == 2 || style == 4 || style == 6 || style == 7; }
bool AlarmRepeatsSound(int style) { return style == 3 || style == 5 || style == 6 || style == 7; }
bool AlarmOnTop(int style) { return style == 0 || style == 4 || style == 5 || style == 6; }

std::optional<int> AskTimeoutSeconds(std::string_view askTime) {
    static constexpr int kSeconds[] = {5, 10, 15, 30, 45, 60};
    // Only one character from "0" to "5" is accepted; for example, "3" gives 30 seconds.
    if (askTime.size() != 1 || askTime[0] < '0' || askTime[0] > '5') return std::nullopt;
    return kSeconds[askTime[0] - '0'];
}

bool IsEventEnabled(std::string_view enable) { return AsciiUpper(enable) == "ON"; }

// Example: "  -12.5kg" gives -12.5, while "abc" and "+" give 0. A second "." or an exponent ends
// the number.
double LeadingNumber(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    double value = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i) value = value * 10 + (text[i] - '0');
    if (i < text.size() && text[i] == '.') {
        double scale = 0.1;
        for (++i; i < text.size() && IsDigit(text[i]); ++i, scale /= 10) value += (text[i] - '0') * scale;
    }
    return negative ? -value : value;
}

long LeadingNumberIn(std::string_view text, long low, long high) {
    const double value = LeadingNumber(text);
    // Written as !(value > low), so every value at or below `low` returns `low`. Values inside the
    // range are truncated toward zero, so "7.9" gives 7 and "-3.5" gives -3.
    if (!(value > double(low))) return low;
    if (value >= double(high)) return high;
    return long(value);
}

long long WholeNumberOf(std::string_view text) {
    const double v = LeadingNumber(text);
    // A digit run long enough to overflow to infinity also fails this test and gives 0. Any other
    // value is rounded half away from zero, so "2.5" gives 3.
    if (!(std::fabs(v) < 9.0e18)) return 0;
    return std::llround(v);
}

// ---- Schedule codes -------------------------------------------------------

RepeatCode ParseRepeatCode(std::string_view code) {
    // Places: 1 is the sign, 2-5 the count, 6 the unit and 7-8 the gap. For example, "*+0003102"
    // gives on, count 3, unit 1 (hours) and gap 2. Missing places read as 0, replacing the struct
    // defaults.
    RepeatCode r;
    r.on = code.size() > 1 && code[1] == '+';
    r.count = IntOf(Mid(code, 2, 4));
    r.unit = IntOf(Mid(code, 6, 1));
    r.gap = IntOf(Mid(code, 7, 2));
    return r;
}

std::string FormatRepeatCode(const RepeatCode& repeat) {
    // Clamping to each field's width keeps the result exactly 9 characters long.
    return std::string("*") + (repeat.on ? '+' : '-') + Digits(Clamp(repeat.count, 0, 9999), 4) +
           Digits(Clamp(repeat.unit, 0, 9), 1) + Digits(Clamp(repeat.gap, 0, 99), 2);
}

DaySpec ParseDaySpec(std::string_view value) {
    DaySpec parsed;
    parsed.dayCode = std::string(Left(value, 7));
    parsed.repeat = ParseRepeatCode(Mid(value, 7, 9));
    return parsed;
}

std::string FormatDaySpec(const DaySpec& parsed) {
    std::string code = parsed.dayCode;
    // The day code is padded or cut to 7 characters, so the result is always 16 characters.
    code.resize(7, '0');
    return code + FormatRepeatCode(parsed.repeat);
}

std::string WeeklyDayCode(const std::array<bool, 7>& days) {
    std::string code(7, '0');
    for (int i = 0; i < 7; ++i)
        if (days[i]) code[i] = '1';
    return code;
}

std::array<bool, 7> WeeklyDays(std::string_view dayCode) {
    std::array<bool, 7> days{};
    // Any character other than "1", or a missing place, reads as false.
    for (std::size_t i = 0; i < 7 && i < dayCode.size(); ++i) days[i] = dayCode[i] == '1';
    return days;
}

// Example: 15 gives "0000015", and MonthDayOf reads places 5-6 back.
std::string MonthDayCode(int dayOfMonth) { return "00000" + Digits(Clamp(dayOfMonth, 0, 99), 2); }

int MonthDayOf(std::string_view dayCode) { return IntOf(Mid(dayCode, 5, 2)); }

std::string MonthWeekCode(const MonthWeek& when) {
    std::string code(7, '0');
    // Week 3 on weekday 2 (Monday) gives "0300000". A weekday outside 1..7 leaves every place at
    // "0".
    if (when.weekday >= 1 && when.weekday <= 7) code[when.weekday - 1] = char('0' + Clamp(when.week, 0, 9));
    return code;
}

MonthWeek MonthWeekOf(std::string_view dayCode) {
    for (std::size_t i = 0; i < 7 && i < dayCode.size(); ++i) {
        // The first place holding 1..5 wins, and its 0-based position plus one becomes the
        // weekday.
        if (dayCode[i] >= '1' && dayCode[i] <= '5') return MonthWeek{dayCode[i] - '0', int(i) + 1};
    }
    return MonthWeek{};
}

DateSpec ParseDateSpec(std::string_view value) {
    DateSpec parsed;
    // Fixed places of "mm-dd-yyyy": month 0-1, day 3-4, year 6-9, then the repeat code from place
    // 10.
    parsed.month = IntOf(Mid(value, 0, 2));
    parsed.day = IntOf(Mid(value, 3, 2));
    parsed.year = IntOf(Mid(value, 6, 4));
    parsed.repeat = ParseRepeatCode(Mid(value, 10, 9));
    return parsed;
}

std::string FormatDateSpec(const DateSpec& parsed) {
    return Digits(Clamp(parsed.month, 0, 99), 2) + "-" + Digits(Clamp(parsed.day, 0, 99), 2) + "-" +
           Digits(Clamp(parsed.year, 0, 9999), 4) + FormatRepeatCode(parsed.repeat);
}

// ---- Watch schedules ------------------------------------------------------

WindowWatch ParseWindowWatch(std::string_view target) {
    WindowWatch w;
    // Example: "Note*" gives contains true and text "Note". A lone "*" gives contains true but
    // watched false, because it has fewer than 2 characters.
    w.watched = target.size() >= 2;
    w.contains = !target.empty() && target.back() == '*';
    w.text = std::string(w.contains ? target.substr(0, target.size() - 1) : target);
    return w;
}

FileWatch ParseFileWatch(std::string_view target) {
    // Limit 3 keeps any further "|" inside the size part.
    const auto parts = SplitParts(target, 3);
    return FileWatch{PartOr(parts, 0), PartOr(parts, 1), PartOr(parts, 2)};
}

std::string FormatFileWatch(const FileWatch& watch) { return watch.path + "|" + watch.modified + "|" + watch.size; }

std::optional<long> WatchInterval::GapSeconds() const {
    switch (unit) {
        case '0': return long(number);
        // Example: number 15 with unit '1' gives 900 seconds.
        case '1': return long(number) * 60;
        case '2': return long(number) * 3600;
        default: return std::nullopt;
    }
}

WatchInterval ParseWatchInterval(std::string_view value) {
    WatchInterval w;
    w.number = IntOf(Left(value, 2));
    // The unit is the last character even for a one-character value, so "5" reads as number 5 with
    // unit '5', which GapSeconds treats as once a day.
    w.unit = value.empty() ? '0' : value.back();
    return w;
}

std::string FormatWatchInterval(const WatchInterval& interval) {
    return Digits(Clamp(interval.number, 0, 99), 2) + interval.unit;
}

// ---- Multi step list ------------------------------------------------------

std::vector<std::string> SplitStepList(std::string_view value) {
    std::vector<std::string> steps;
    if (value.substr(0, kStepListPrefix.size()) != kStepListPrefix) return steps;
    std::size_t start = kStepListPrefix.size();
    // Example: "<ML>3¤D05S¤" gives "3" and "D05S". Two adjacent separators yield an empty step.
    for (auto end = value.find(kStepSeparator, start); end != std::string_view::npos;
         end = value.find(kStepSeparator, start)) {
        steps.emplace_back(value.substr(start, end - start));
        start = end + 1;
    }
    return steps;
}

std::string JoinStepList(const std::vector<std::string>& steps) {
    if (steps.empty()) return std::string();
    std::string out(kStepListPrefix);
    for (const auto& step : steps) {
        out += step;
        out += kStepSeparator;
    }
    return out;
}

std::optional<MultiStep> ParseStep(std::string_view text) {
    // Only the exact shape "D", two digits, then "S" or "M" is a delay, so "D5S" is refused.
    if (text.size() == 4 && text[0] == 'D' && AllDigits(text.substr(1, 2)) && (text[3] == 'S' || text[3] == 'M')) {
        MultiStep step;
        step.isDelay = true;
        step.delay = IntOf(text.substr(1, 2));
        step.delayUnit = text[3];
        return step;
    }
    // At most nine digits, so the index always fits the 32-bit range IntOf reads. Empty text fails
    // AllDigits.
    if (!AllDigits(text) || text.size() > 9) return std::nullopt;
    MultiStep step;
    step.eventIndex = IntOf(text);
    return step;
}

std::string FormatStep(const MultiStep& step) {
    // The delay is clamped to two digits, so ParseStep reads it back.
    if (step.isDelay) return std::string("D").append(Digits(Clamp(step.delay, 0, 99), 2)) + step.delayUnit;
    return std::to_string(step.eventIndex);
}

// ---- Parts joined by "|" --------------------------------------------------

bool HoldsPartSeparator(std::string_view text) { return text.find('|') != std::string_view::npos; }

// Only "|" is escaped and "%" is left alone, so escaping a value that already holds "%7C" does not
// change it.
std::string EscapePartSeparator(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '|') out += "%7C";
        else out += c;
    }
    return out;
}

namespace {

// One pass from the left, so an escaped "%" never joins what follows it.
std::string UnescapeParts(std::string_view text, bool percentToo) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::string_view rest = text.substr(i, 3);
        // Lower-case "%7c" is accepted as well as "%7C".
        if (rest.size() == 3 && rest[0] == '%' && rest[1] == '7' && (rest[2] == 'C' || rest[2] == 'c')) {
            out += '|';
            i += 2;
        } else if (percentToo && rest == "%25") {
            out += '%';
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace

// "%25" is left as it stands here; only the separator is decoded.
std::string UnescapePartSeparator(std::string_view text) { return UnescapeParts(text, false); }

// Example: "a%|b" becomes "a%25%7Cb". Escaping "%" first keeps a literal "%7C" in a name from
// reading back as "|".
std::string EscapeFtpNamePart(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '%') out += "%25";
        else if (c == '|') out += "%7C";
        else out += c;
    }
    return out;
}

std::string UnescapeFtpNamePart(std::string_view text) {
    // A part with no "%25" is read as the older form, decoding "%7C" only.
    return UnescapeParts(text, text.find("%25") != std::string_view::npos);
}

InetParts ParseInetParams(std::string_view value, SecretProtector& secrets) {
    // Limit 9 keeps any extra "|" inside Proxy. HttpUrl is kept in its stored, escaped form, while
    // FtpDir is decoded.
    const auto p = SplitParts(value, 9);
    InetParts parts;
    parts.EmailAddress = PartOr(p, 0);
    parts.HttpUrl = PartOr(p, 1);
    parts.FtpServer = PartOr(p, 2);
    parts.User = PartOr(p, 3);
    parts.Password = RevealPart(PartOr(p, 4), secrets, parts.unreadablePassword, parts.storedPassword);
    parts.LocalFile = PartOr(p, 5);
    parts.FtpDir = UnescapeFtpNamePart(PartOr(p, 6));
    parts.DownloadDir = PartOr(p, 7);
    parts.Proxy = PartOr(p, 8);
    return parts;
}

std::optional<std::string> FormatInetParams(const InetParts& parts, SecretProtector& secrets) {
    auto password = StorePart(parts.Password, parts.unreadablePassword, parts.storedPassword, secrets);
    // A refused protection fails the whole value, so no plain password is written.
    if (!password) return std::nullopt;
    return parts.EmailAddress + "|" + EscapePartSeparator(parts.HttpUrl) + "|" + parts.FtpServer + "|" + parts.User +
           "|" + *password + "|" + parts.LocalFile + "|" + EscapeFtpNamePart(parts.FtpDir) + "|" +
           parts.DownloadDir + "|" + parts.Proxy;
}

RunAs ParseRunAs(std::string_view value, SecretProtector& secrets) {
    // Limit 4 makes `rest` everything after the third "|". Only the exact text "1" turns run-as
    // on.
    const auto p = SplitParts(value, 4);
    RunAs r;
    r.enabled = PartOr(p, 0) == "1";
    r.user = PartOr(p, 1);
    r.password = RevealPart(PartOr(p, 2), secrets, r.unreadablePassword, r.storedPassword);
    r.rest = PartOr(p, 3);
    return r;
}

std::optional<std::string> FormatRunAs(const RunAs& runAs, SecretProtector& secrets) {
    auto password = StorePart(runAs.password, runAs.unreadablePassword, runAs.storedPassword, secrets);
    if (!password) return std::nullopt;
    return std::string(runAs.enabled ? "1" : "0") + "|" + runAs.user + "|" + *password + "|" + runAs.rest;
}

bool HoldsPlainPassword(const EventRecord& event) {
    // Checks the same two password parts that ProtectStoredPasswords rewrites; a missing or empty
    // part counts as not plain.
    for (const auto& [field, index] : {std::pair{fldRunAs, kRunAsPasswordPart}, std::pair{fldInetParams, kInetPasswordPart}}) {
        const std::string_view value = event[field];
        const auto span = PartSpan(value, index);
        if (span && span->begin != span->end &&
            !IsProtectedPassword(value.substr(span->begin, span->end - span->begin)))
            return true;
    }
    return false;
}

bool ProtectStoredPasswords(EventRecord& event, SecretProtector& secrets) {
    // Both calls are made before the results are combined, so a refusal on fldRunAs still lets
    // fldInetParams be protected.
    const bool runAs = ProtectPart(event[fldRunAs], kRunAsPasswordPart, secrets);
    const bool inet = ProtectPart(event[fldInetParams], kInetPasswordPart, secrets);
    return runAs && inet;
}

AlarmLook ParseAlarmLook(std::string_view value) {
    // Limit 4 keeps any "|" inside iconPath. The size and colour are clamped to their declared
    // bounds before conversion.
    const auto p = SplitParts(value, 4);
    AlarmLook look;
    look.fontName = PartOr(p, 0);
    look.fontSize = int(LeadingNumberIn(PartOr(p, 1), 0, kMostFontSize));
    look.colour = LeadingNumberIn(PartOr(p, 2), kLeastColour, kMostColour);
    look.iconPath = PartOr(p, 3);
    return look;
}

std::string FormatAlarmLook(const AlarmLook& look) {
    return look.fontName + "|" + std::to_string(look.fontSize) + "|" + std::to_string(look.colour) + "|" +
           look.iconPath;
}

RemoteShutdown ParseRemoteShutdown(std::string_view value) {
    auto p = SplitParts(value);
    // A message may hold "|" itself: the machine comes first and the three
    // numbers last, so the message is whatever lies between.
    if (p.size() > 5) {
        // Example: "pc|a|b|30|0|-1" splits into 6 parts. The message starts at 3 and the tail is
        // 3+2+3 = 8, so the message is the 3 characters "a|b". With 5 or fewer parts, missing ones
        // read as "", giving 0 or false.
        const auto messageBegin = p[0].size() + 1;
        std::size_t tail = 0;
        for (std::size_t i = p.size() - 3; i < p.size(); ++i) tail += p[i].size() + 1;
        const std::string_view message = value.substr(messageBegin, value.size() - messageBegin - tail);
        p = {p[0], message, p[p.size() - 3], p[p.size() - 2], p[p.size() - 1]};
    }
    RemoteShutdown r;
    r.machine = PartOr(p, 0);
    r.message = PartOr(p, 1);
    r.warningSeconds = LeadingNumberIn(PartOr(p, 2), 0, kMostShutdownWarningSeconds);
    r.force = LeadingNumber(PartOr(p, 3)) != 0;
    r.reboot = LeadingNumber(PartOr(p, 4)) != 0;
    return r;
}

std::string FormatRemoteShutdown(const RemoteShutdown& s) {
    // True is written as "-1"; the parser treats any non-zero number as true.
    return s.machine + "|" + s.message + "|" + std::to_string(s.warningSeconds) + "|" + (s.force ? "-1" : "0") +
           "|" + (s.reboot ? "-1" : "0");
}

FileFunction ParseFileFunction(std::string_view value) {
    // No limit is used. The trailing "|" that FormatFileFunction adds gives a fifth, empty part
    // that is ignored.
    const auto p = SplitParts(value);
    FileFunction f;
    f.op = IntOf(PartOr(p, 0));
    f.source = PartOr(p, 1);
    f.newName = PartOr(p, 2);
    f.destination = PartOr(p, 3);
    return f;
}

std::string FormatFileFunction(const FileFunction& f) {
    return std::to_string(f.op) + "|" + f.source + "|" + f.newName + "|" + f.destination + "|";
}

// ---- fldOptions -----------------------------------------------------------

int OptionDigit(std::string_view options, std::size_t place) {
    // Example: options "10" gives place 0 as 1 and place 5 as 0.
    return place < options.size() && IsDigit(options[place]) ? options[place] - '0' : 0;
}

void SetOptionDigit(std::string& options, std::size_t place, int digit) {
    // Example: "1" with place 3 and digit 2 becomes "1002". The digit is clamped to 0..9.
    if (options.size() <= place) options.resize(place + 1, '0');
    options[place] = char('0' + Clamp(digit, 0, 9));
}

// Edits a std::string copy through the overload above, then assigns the result back.
void SetOptionDigit(FieldText& options, std::size_t place, int digit) {
    std::string text = options;
    SetOptionDigit(text, place, digit);
    options = text;
}

// ---- fldDateExclusions ----------------------------------------------------

std::vector<std::string> SplitDateExclusions(std::string_view value) {
    std::vector<std::string> dates;
    std::size_t start = 0;
    // Example: "01-02-2003+05-06-2003+x" gives two dates; the "x" after the last "+" is dropped.
    for (auto end = value.find('+'); end != std::string_view::npos; end = value.find('+', start)) {
        dates.emplace_back(value.substr(start, end - start));
        start = end + 1;
    }
    return dates;
}

std::string JoinDateExclusions(const std::vector<std::string>& dates) {
    std::string out;
    // Every date, the last included, is followed by "+", which SplitDateExclusions needs in order
    // to read it back.
    for (const auto& date : dates) out += date + "+";
    return out;
}

// ---- The table ------------------------------------------------------------

EventRecord NewEventRecord() {
    EventRecord e;
    e[fldDescription] = "New Event";
    // The 14-character day spec; the last stage of UpgradeDaySpec widens it to 16 when the record
    // is normalised.
    e[fldDaySpec] = "0000000*-01001";
    e[fldTerminateAfter] = "00";
    e[fldEnable] = "Off";
    e[fldType] = std::string(EventType::Event);
    e[fldOptions] = "01";
    e[fldAgeCount] = "07";
    e[fldLogFlags] = "20000000";
    return e;
}

}  // namespace tavrix
