/*
 * Splits one start-up command line into a data file, a /R run list and a /X exit delay, or, for
 * the runner alone, a service install mode. The data file is found first, by a .DAT or .EDF ending
 * where a name ends. The switches are then searched anywhere in any letter case, and each argument
 * stops at its first blank. IsNumeric and NumericToInteger give the switches the classic numeric
 * test and Integer rounding.
 */
#include "core/command_line.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "core/path_routines.h"

namespace tavrix {
namespace {

constexpr auto npos = std::string_view::npos;

char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

// The needles are ASCII, so folding ASCII letters is the whole case rule.
std::size_t FindNoCase(std::string_view text, std::string_view needle, std::size_t from = 0) {
    for (std::size_t i = from; i + needle.size() <= text.size(); ++i) {
        std::size_t k = 0;
        while (k < needle.size() && AsciiUpper(text[i + k]) == AsciiUpper(needle[k])) ++k;
        if (k == needle.size()) return i;
    }
    return npos;
}

bool IsQuote(char c) { return c == '"' || c == '\''; }

// An extension counts only where a name ends, so "C:\my.data\x.edf" is not cut
// at the folder's ".data".
std::size_t FindNameEnding(std::string_view line, std::string_view extension) {
    // Each search starts one past the last hit: "a.dat.dat x" fails at the first ".dat", which a
    // dot follows, and ends at the second, which a blank follows.
    for (std::size_t at = FindNoCase(line, extension); at != npos; at = FindNoCase(line, extension, at + 1)) {
        const std::size_t end = at + extension.size();
        if (end == line.size() || line[end] == ' ' || IsQuote(line[end])) return end;
    }
    return npos;
}

void DropLeadingQuote(std::string& text) {
    if (!text.empty() && IsQuote(text.front())) text.erase(0, 1);
}

void UseDataFile(Core& core, std::string folder, std::string name) {
    core.settings.DataFilePath = std::move(folder);
    core.settings.DataFileName = std::move(name);
}

void ParseDataFile(Core& core, std::string_view line) {
    std::size_t end = FindNameEnding(line, ".DAT");
    if (end == npos) end = FindNameEnding(line, ".EDF");
    if (end == npos) return;

    std::string text(line.substr(0, end));
    DropLeadingQuote(text);
    core.dataFile.gCmdLineDataFile = text;
    std::string folder = PathPart(text);
    std::string name = FilePart(text);
    // A name without a folder is looked for in the program folder, whose text ends in a backslash.
    if (folder.empty()) folder = core.gAppDir;
    if (FileExists(*core.svc.fs, folder + name)) {
        UseDataFile(core, std::move(folder), std::move(name));
        return;
    }

    // Not a file as given: take the last blank-separated word as the name.
    const auto blank = text.rfind(' ');
    if (blank != std::string::npos) text.erase(0, blank + 1);
    DropLeadingQuote(text);  // a quoted name after other words keeps no quote
    core.dataFile.gCmdLineDataFile = text;
    const auto slash = text.rfind('\\');
    // A name with a backslash is used without an existence check; a bare name is used only when it
    // exists in the program folder.
    if (slash == std::string::npos) {
        if (FileExists(*core.svc.fs, core.gAppDir + text)) UseDataFile(core, core.gAppDir, text);
    } else {
        UseDataFile(core, text.substr(0, slash + 1), text.substr(slash + 1));
    }
}

// The switch's argument: what follows it, cut after its first blank (the blank stays).
std::string_view SwitchArgument(std::string_view line, std::size_t switchAt) {
    // The +2 skips the two letters of the switch, so "/X15 more" gives "15 "; IsNumeric accepts
    // the trailing blank.
    std::string_view rest = line.substr(switchAt + 2);
    const auto blank = rest.find(' ');
    return blank == npos ? rest : rest.substr(0, blank + 1);
}

void ParseRunSwitch(Core& core, std::string_view line) {
    const auto at = FindNoCase(line, "/R");
    // The flag is set whenever the switch appears, even if no entry in its list passes.
    core.startup.gRunSwitch = at != npos;
    if (at == npos) return;
    std::string_view rest = SwitchArgument(line, at);
    core.startup.gStartupRunList.clear();
    for (;;) {
        const auto comma = rest.find(',');
        const std::string_view piece = rest.substr(0, comma);
        // Pieces that fail the numeric test are dropped: "/R3,x,5 " keeps "3" and "5 " (with its
        // blank).
        if (IsNumeric(piece)) core.startup.gStartupRunList.emplace_back(piece);
        if (comma == npos) break;
        rest.remove_prefix(comma + 1);
    }
}

void ParseExitSwitch(Core& core, std::string_view line) {
    const auto at = FindNoCase(line, "/X");
    core.startup.gExitSwitch = at != npos;
    if (at == npos) return;
    // gExitDelay keeps its earlier value when the argument is not numeric or does not fit an
    // Integer.
    if (auto delay = NumericToInteger(SwitchArgument(line, at))) core.startup.gExitDelay = *delay;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::size_t SkipDigits(std::string_view t, std::size_t i) {
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
    return i;
}

double RoundHalfEven(double v) {
    const double down = std::floor(v);
    const double diff = v - down;
    if (diff < 0.5) return down;
    if (diff > 0.5) return down + 1;
    // Ties go to the even neighbour: 2.5 gives 2, 3.5 gives 4, and -2.5 gives -2 (floor -3 is
    // odd).
    return std::fmod(down, 2.0) == 0 ? down : down + 1;
}

}  // namespace

bool IsNumeric(std::string_view t) {
    std::size_t i = 0;
    while (i < t.size() && IsBlank(t[i])) ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    const std::size_t wholeStart = i;
    i = SkipDigits(t, i);
    std::size_t digits = i - wholeStart;
    // Digits may stand on either side of the point, so "5." and ".5" pass, but a lone "." or sign
    // does not.
    if (i < t.size() && t[i] == '.') {
        const std::size_t fractionStart = ++i;
        i = SkipDigits(t, i);
        digits += i - fractionStart;
    }
    if (digits == 0) return false;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        const std::size_t exponentStart = i;
        i = SkipDigits(t, i);
        // An exponent needs at least one digit: "1e" and "1e+" fail.
        if (i == exponentStart) return false;
    }
    while (i < t.size() && IsBlank(t[i])) ++i;
    return i == t.size();
}

std::optional<int> NumericToInteger(std::string_view text) {
    if (!IsNumeric(text)) return std::nullopt;
    const std::string owned(text);
    // The copy supplies the terminating null that strtod needs and a string_view does not
    // guarantee.
    const double rounded = RoundHalfEven(std::strtod(owned.c_str(), nullptr));
    // "1e999" reads as infinity and fails this range, like 32767.5, which rounds to 32768.
    if (!(rounded >= -32768.0 && rounded <= 32767.0)) return std::nullopt;  // the classic overflow
    return static_cast<int>(rounded);
}

void ParseCommandLine(Core& core, std::string_view commandLine) {
    // The install switches count only as the entire command line, in exact case; they skip the
    // rest of the parse.
    if (core.mode.isRunner &&
        (commandLine == "-install" || commandLine == "-uninstall" || commandLine == "-uninstall_E")) {
        core.startup.gInstallModeGiven = true;
        core.startup.gInstallMode = std::string(commandLine);
        return;
    }
    ParseDataFile(core, commandLine);
    ParseRunSwitch(core, commandLine);
    ParseExitSwitch(core, commandLine);
}

}  // namespace tavrix
