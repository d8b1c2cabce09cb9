#include "core/ini_file.h"

namespace tavrix {
namespace {

constexpr std::string_view kBlanks = " \t\r\n\v\f\x1a";

std::string_view Trim(std::string_view s) {
    const auto first = s.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(kBlanks);
    return s.substr(first, last - first + 1);
}

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    return true;
}

// The name of a "[section]" line; empty optional for any other line.
std::optional<std::string_view> SectionOf(std::string_view line) {
    const std::string_view t = Trim(line);
    if (t.empty() || t.front() != '[') return std::nullopt;
    std::string_view name = t.substr(1);
    const auto close = name.find(']');
    if (close != std::string_view::npos) name = name.substr(0, close);
    return Trim(name);
}

struct KeyLine {
    std::string_view key;
    std::string_view value;
};

// A line inside a section names a key, with or without "=value".
std::optional<KeyLine> KeyOf(std::string_view line) {
    if (SectionOf(line)) return std::nullopt;
    const auto eq = line.find('=');
    const std::string_view key = Trim(line.substr(0, eq));
    if (key.empty()) return std::nullopt;
    if (eq == std::string_view::npos) return KeyLine{key, {}};
    return KeyLine{key, Trim(line.substr(eq + 1))};
}

std::string_view StripQuotes(std::string_view v) {
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

// The reader trims blanks and takes off one pair of quotes, as the system's
// profile calls do; a value it would change that way goes inside quotes, so
// it reads back as written and does not lose a layer at every cycle.
std::string OneLine(std::string_view value) {
    std::string out(value);
    for (char& c : out)
        if (c == '\r' || c == '\n') c = ' ';
    if (out.empty()) return out;
    auto changedByReader = [](char c) { return kBlanks.find(c) != std::string_view::npos || c == '"' || c == '\''; };
    if (changedByReader(out.front()) || changedByReader(out.back())) out = '"' + out + '"';
    return out;
}

}  // namespace

IniFile IniFile::Parse(std::string_view bytes) {
    IniFile ini;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        auto nl = bytes.find('\n', pos);
        if (nl == std::string_view::npos) nl = bytes.size();
        std::string_view line = bytes.substr(pos, nl - pos);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        ini.lines_.emplace_back(line);
        pos = nl + 1;
    }
    return ini;
}

std::optional<IniFile::Range> IniFile::FindSection(std::string_view section) const {
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const auto name = SectionOf(lines_[i]);
        if (!name || !SameName(*name, section)) continue;
        std::size_t end = i + 1;
        while (end < lines_.size() && !SectionOf(lines_[end])) ++end;
        return Range{i, end};
    }
    return std::nullopt;
}

std::optional<std::string> IniFile::Get(std::string_view section, std::string_view key) const {
    const auto range = FindSection(section);
    if (!range) return std::nullopt;
    for (std::size_t i = range->header + 1; i < range->end; ++i) {
        const auto k = KeyOf(lines_[i]);
        if (k && SameName(k->key, key)) return std::string(StripQuotes(k->value));
    }
    return std::nullopt;
}

void IniFile::Set(std::string_view section, std::string_view key, std::string_view value) {
    const std::string v = OneLine(value);
    const auto range = FindSection(section);
    if (!range) {
        lines_.push_back(std::string("[").append(section).append("]"));
        lines_.push_back(std::string(key) + "=" + v);
        return;
    }
    for (std::size_t i = range->header + 1; i < range->end; ++i) {
        const auto k = KeyOf(lines_[i]);
        if (k && SameName(k->key, key)) {
            // Keep the key as the file spells it.
            lines_[i] = std::string(k->key) + "=" + v;
            return;
        }
    }
    // After the section's last non-blank line, so a blank line that separates
    // it from the next section stays where it is.
    std::size_t at = range->end;
    while (at > range->header + 1 && Trim(lines_[at - 1]).empty()) --at;
    lines_.insert(lines_.begin() + std::ptrdiff_t(at), std::string(key) + "=" + v);
}

std::string IniFile::Serialize() const {
    std::string out;
    for (const auto& line : lines_) {
        out += line;
        out += "\r\n";
    }
    return out;
}

}  // namespace tavrix
