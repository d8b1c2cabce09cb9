/*
 * Stateless helpers for Windows paths, URLs, file tests, weekday codes, sizes, word-wrap pieces
 * and error texts. The private routines at the top (code-page lower-casing, decimal-sign swapping,
 * fixed and general number formatting, and cutting text at a separator) serve the exported ones
 * below them. Each routine works only on its arguments or on the FileSystem it is given, so calls
 * can come in any order.
 */
#include "core/path_routines.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>

#include "core/error_model.h"

namespace tavrix {
namespace {

constexpr auto npos = std::string_view::npos;

// Lower case in the ANSI code page (1252): ASCII letters and the accented capitals.
char AnsiLower(char c) {
    const auto u = static_cast<unsigned char>(c);
    // Capitals sit 0x20 below their lower-case forms in both blocks tested here; the switch covers
    // the four capitals outside those blocks, and any other byte comes back unchanged.
    if ((u >= 'A' && u <= 'Z') || (u >= 0xC0 && u <= 0xDE && u != 0xD7)) return char(u + 0x20);
    switch (u) {
        case 0x8A: return char(0x9A);
        case 0x8C: return char(0x9C);
        case 0x8E: return char(0x9E);
        case 0x9F: return char(0xFF);
        default: return c;
    }
}

std::string AnsiLower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = AnsiLower(c);
    return out;
}

// printf's decimal point becomes the locale's decimal sign.
std::string WithDecimalSign(std::string s, std::string_view decimalSign) {
    // Only the first dot is replaced; the texts that printf gives here hold at most one.
    const auto dot = s.find('.');
    return dot == std::string::npos ? s : s.substr(0, dot) + std::string(decimalSign) + s.substr(dot + 1);
}

// The "Fixed" format: two decimals, no thousands separators. Rounds half away
// from zero on the value's 15 significant digits, as the classic formatter
// does, so 1.005 shows as 1.01 and not as the binary neighbour's 1.00.
std::string FormatFixed(double value, std::string_view decimalSign) {
    char buf[64];
    // From 1e15 up, "%.15g" leaves no fraction digit to round on, so "%.2f" prints the value
    // directly.
    if (value >= 1e15) {  // no fraction digits left among the significant ones
        std::snprintf(buf, sizeof buf, "%.2f", value);
        return WithDecimalSign(buf, decimalSign);
    }
    std::snprintf(buf, sizeof buf, "%.15g", value);
    const std::string s = buf;
    const auto dot = s.find('.');
    std::string whole = dot == std::string::npos ? s : s.substr(0, dot);
    std::string fraction = dot == std::string::npos ? "" : s.substr(dot + 1);
    // Padding to three digits makes fraction[2] exist: "2" has no fraction and becomes "000".
    fraction.resize(std::max<std::size_t>(fraction.size(), 3), '0');
    std::string digits = whole + fraction.substr(0, 2);
    // Worked example: 1.005 prints as "1.005", so digits is "100", and the third digit '5' rounds
    // it to "101", giving "1.01". For 9.995, every '9' in "999" carries to '0', and the leading
    // '1' makes "1000", giving "10.00".
    if (fraction[2] >= '5') {
        std::size_t i = digits.size();
        while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
        if (i == 0) digits.insert(digits.begin(), '1');
        else ++digits[i - 1];
    }
    // The last two digits are the decimals, and everything before them is the whole part.
    return digits.substr(0, digits.size() - 2) + std::string(decimalSign) + digits.substr(digits.size() - 2);
}

// The "General Number" format of a single-precision value: up to seven
// significant digits, no thousands separators.
std::string FormatGeneralSingle(float value, std::string_view decimalSign) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.7G", double(value));
    return WithDecimalSign(buf, decimalSign);
}

// Up to and including the last of the separators; "" without one.
std::string UpToLast(std::string_view text, std::string_view separators) {
    // Any one of the separators counts, so "C:file" gives "C:".
    const auto cut = text.find_last_of(separators);
    return cut == npos ? std::string() : std::string(text.substr(0, cut + 1));
}

// After the last separator; the whole text without one.
std::string AfterLast(std::string_view text, char separator) {
    const auto cut = text.rfind(separator);
    return std::string(cut == npos ? text : text.substr(cut + 1));
}

}  // namespace

std::string JoinPath(std::string_view folder, std::string_view file) {
    std::string out(folder);
    // An empty folder still gets the backslash, so ("", "a.txt") gives "\a.txt".
    if (out.empty() || out.back() != '\\') out += '\\';
    out += file;
    return out;
}

std::string PathPart(std::string_view path) { return UpToLast(path, ":\\"); }

std::string FilePart(std::string_view path) { return AfterLast(path, '\\'); }

std::string TempPathBeside(std::string_view target, std::string_view tag) {
    const std::size_t slash = target.rfind('\\');
    // With no backslash the temporary gets a bare name, for example "~x.tmp", in the current
    // folder; "C:\a\b.dat" gives "C:\a\~x.tmp".
    const std::string_view folder = slash == npos ? std::string_view() : target.substr(0, slash + 1);
    return std::string(folder) + "~" + std::string(tag) + ".tmp";
}

std::string OwnTemporaryTag(std::uint64_t unixSeconds, std::string_view unique) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string tag = "tvxs";
    // Takes the low 32 bits, most significant nibble first: 255 seconds gives "tvxs000000ff".
    for (int shift = 28; shift >= 0; shift -= 4) tag += kHex[(unixSeconds >> shift) & 0xF];
    return tag + "-" + std::string(unique);
}

std::optional<std::uint64_t> SaveTimeOfOwnTemporary(std::string_view fileName) {
    constexpr std::string_view kStart = "~tvxs";
    constexpr std::size_t kDigits = 8;
    // The name needs at least "~tvxs", eight digits and the '-' (14 characters), and the prefix
    // matches in any case.
    if (fileName.size() < kStart.size() + kDigits + 1 || !SameTextNoCase(fileName.substr(0, kStart.size()), kStart))
        return std::nullopt;
    if (fileName[kStart.size() + kDigits] != '-') return std::nullopt;
    std::uint64_t seconds = 0;
    for (char c : fileName.substr(kStart.size(), kDigits)) {
        // OR-ing with 0x20 lower-cases ASCII letters, so "FF" and "ff" both read as 255.
        const char lower = char(c | 0x20);
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (lower >= 'a' && lower <= 'f') digit = lower - 'a' + 10;
        if (digit < 0) return std::nullopt;
        seconds = seconds * 16 + std::uint64_t(digit);
    }
    return seconds;
}

std::string LongPathForm(std::string_view path) {
    constexpr std::size_t kClassicLimit = 260;  // with its NUL
    // A path of 259 characters plus its NUL reaches 260 and is converted, while 258 characters
    // stay as they are.
    if (path.size() + 1 < kClassicLimit) return std::string(path);
    if (path.substr(0, 4) == "\\\\?\\") return std::string(path);
    const bool drive = path.size() > 2 && path[1] == ':' && path[2] == '\\';
    if (drive) return "\\\\?\\" + std::string(path);
    // "\\server\share\x" becomes "\\?\UNC\server\share\x"; the two leading backslashes are
    // dropped. Relative paths fall through unchanged.
    if (path.substr(0, 2) == "\\\\") return "\\\\?\\UNC\\" + std::string(path.substr(2));
    return std::string(path);
}

std::string UrlPathPart(std::string_view text) { return UpToLast(text, "/"); }

std::string UrlFilePart(std::string_view text) { return AfterLast(text, '/'); }

std::string FileExtension(std::string_view name) {
    const auto dot = name.rfind('.');
    return AnsiLower(dot == npos ? name : name.substr(dot + 1));
}

bool FileExists(FileSystem& fs, std::string_view path) {
    // Both texts would list the current folder or drive root, so they are refused before any
    // search is made.
    if (path.empty() || path == "\\") return false;
    return fs.AnyFileMatches(std::string(path));
}

// JoinPath adds a trailing backslash when the path lacks one, so "C:\Data" is tested as
// "C:\Data\".
bool DirExists(FileSystem& fs, std::string_view path) { return fs.IsDirectory(JoinPath(path, "")); }

std::string TrimAtNull(std::string& text) {
    const auto nul = text.find('\0');
    // "ab\0c" becomes "ab", while a NUL in the first place leaves the text whole.
    if (nul != std::string::npos && nul > 0) text.resize(nul);
    return text;
}

double LargeIntToDouble(std::int32_t low, std::int32_t high) {
    constexpr double kTwo32 = 4294967296.0;
    // A negative half gets 2^32 added to read it as unsigned: low = -1, high = 0 gives 4294967295.
    const double lo = low < 0 ? double(low) + kTwo32 : double(low);
    const double hi = high < 0 ? double(high) + kTwo32 : double(high);
    return lo + hi * kTwo32;
}

int WeekOfMonth(int dayOfMonth) {
    if (dayOfMonth <= 7) return 1;
    if (dayOfMonth <= 14) return 2;
    if (dayOfMonth <= 21) return 3;
    if (dayOfMonth <= 28) return 4;
    return 5;
}

int WeekdayMaskPlace(double number) {
    double unit = 1000000.0;
    // Place p accepts any value from unit to seven times unit, so 3000000 gives 1, 40 gives 6, and
    // 1500 gives 4. Anything outside all seven ranges, such as 8000000 or 0.5, gives 0.
    for (int place = 1; place <= 7; ++place, unit /= 10.0) {
        if (number >= unit && number <= 7.0 * unit) return place;
    }
    return 0;
}

std::string DayName(int number) {
    static const char* const kNames[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    return number >= 1 && number <= 7 ? kNames[number - 1] : "";
}

bool IsDeviceName(std::string_view name) {
    // Only the part before the first dot counts, and trailing blanks are trimmed from it, so "com1
    // .txt" is tested as "COM1".
    std::string_view stem = name.substr(0, name.find('.'));
    while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
    std::string upper(stem);
    for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
    for (std::string_view device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
        if (upper == device) return true;
    // Beyond the fixed names, only four-character COM or LPT names remain, and their last
    // character decides; "COM0" is false.
    if (upper.size() != 4 || (upper.rfind("COM", 0) != 0 && upper.rfind("LPT", 0) != 0)) return false;
    // The superscripts one, two and three of the ANSI code page count as digits.
    const auto last = static_cast<unsigned char>(upper[3]);
    return (last >= '1' && last <= '9') || last == 0xB9 || last == 0xB2 || last == 0xB3;
}

char FileNameSafeChar(char& c) {
    switch (c) {
        case '!':
        // Maps each character on its own, so a name like "a b.zip" becomes "a_b_zip" one character
        // at a time.
        case '|': c = '1'; break;
        case '\'': c = '^'; break;
        case '+': c = '-'; break;
        case '=': c = '~'; break;
        case ',':
        case '.':
        case '/':
        case ':':
        case ';':
        case '[':
        case '\\':
        case ']':
        case '`':
        case ' ': c = '_'; break;
        default: break;
    }
    return c;
}

std::string FormatSize(float bytes, std::string_view decimalSign) {
    const double b = bytes;
    // The limits are strict: 1000 bytes stays "1000 bytes", while 1536 gives 1.536, which
    // FormatFixed rounds to "1.54KB".
    if (b <= 0) return "";
    if (b > 1e9) return FormatFixed(b / 1e9, decimalSign) + "GB";
    if (b > 1e6) return FormatFixed(b / 1e6, decimalSign) + "MB";
    if (b > 1000) return FormatFixed(b / 1000, decimalSign) + "KB";
    return FormatGeneralSingle(bytes, decimalSign) + " bytes";
}

std::string NextWrapToken(std::string& text) {
    std::string piece;
    // Slashes and backslashes alone never split: a text without a blank, line break or hyphen
    // comes back whole and leaves text empty.
    if (text.find_first_of(" \r\n-") == std::string::npos) {
        piece.swap(text);
        return piece;
    }
    // No fixed "not found" position: a piece may be longer than any sentinel.
    auto lower = [&](std::size_t found, std::size_t& p) {
        if (found != std::string::npos && (p == std::string::npos || found < p)) p = found;
    };
    std::size_t p = text.find(' ');
    lower(text.find('\r'), p);
    lower(text.find('\n'), p);
    // A hyphen takes precedence over backslashes, and backslashes over slashes; only one of these
    // three joins the blank and line-break search. "ab-cd ef" gives "ab-".
    if (text.find('-') != std::string::npos) {
        lower(text.find('-'), p);
    } else if (text.find('\\') != std::string::npos) {
        lower(text.find('\\'), p);
    } else {
        lower(text.find('/'), p);
    }
    // The piece keeps its separator, and p is always found here because the test above found one
    // of the blank, line-break or hyphen characters.
    piece = text.substr(0, p + 1);
    text.erase(0, p + 1);
    return piece;
}

std::string ErrorMessageText(long number, std::string_view description, std::string_view procedure) {
    const std::string start = " Error in ";
    // The listed error numbers get fixed start-up texts that ignore description and procedure;
    // every other number gets the general error text, which uses both.
    switch (number) {
        case kErrInvalidCall:
            return start + " keystrokes, please check your keystrokes against Tavrix's keystroke reference.";
        case kErrOutOfMemory: return start + " loading, out of memory.";
        case kErrFileNotFound: return start + " loading, specified program not found.";
        case kErrDeviceUnavailable:
            return start + " A device you are trying to access is either not online or does not exist." +
                   " This is likely a network connection problem with a shared drive or printer.";
        case kErrPathFileAccess: return start + " loading, path/file access error.";
        case kErrPathNotFound: return start + " loading, invalid program path.";
        default: return FormatErrorText(ErrorInfo{number, std::string(description)}, procedure);
    }
}

}  // namespace tavrix
