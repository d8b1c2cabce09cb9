#pragma once
// A private-profile file in memory, read and changed the way the system's
// profile calls do it, so the settings file stays readable by every program
// that shares it. Lines we do not touch (other sections, unknown keys, blank
// lines) are kept as they were; the whole file is written back at once.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrix {

class IniFile {
public:
    // Accepts CR LF, LF or a missing final line end.
    static IniFile Parse(std::string_view bytes);

    // The value of the first matching key of the first matching section
    // (names compared without letter case), trimmed of blanks and of one pair
    // of matching surrounding quotes; empty optional when the key is absent.
    std::optional<std::string> Get(std::string_view section, std::string_view key) const;

    // A "[section]" line of that name (letter case aside) is in the file.
    bool HasSection(std::string_view section) const { return FindSection(section).has_value(); }

    // Replaces the key's line in place, or appends the key after the last line
    // of its section, or appends the section at the end of the file. Line
    // breaks inside the value become blanks: they would start new lines.
    void Set(std::string_view section, std::string_view key, std::string_view value);

    // Every line ending in CR LF.
    std::string Serialize() const;

private:
    struct Range {
        std::size_t header;  // index of the "[section]" line
        std::size_t end;     // one past the section's last line
    };
    std::optional<Range> FindSection(std::string_view section) const;

    std::vector<std::string> lines_;
};

}  // namespace tavrix
