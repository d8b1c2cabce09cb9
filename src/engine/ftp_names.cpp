/*
 * Tells whether a name is plain ASCII and whether a FEAT reply lists UTF8, and builds the error
 * text for a non-ASCII name that cannot be sent.
 */
#include "engine/ftp_names.h"

#include <algorithm>
#include <cctype>

namespace tavrix {

// Any byte at 0x80 or above makes the name non-ASCII; an empty name counts as ASCII.
bool IsAsciiName(std::string_view name) {
    return std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Splits on LF, trims blanks and a trailing CR, and compares the feature in upper case, so the
// line " utf8\r" matches.
bool FeaturesSayUtf8(std::string_view answer) {
    while (!answer.empty()) {
        const std::size_t end = answer.find('\n');
        std::string_view line = answer.substr(0, end);
        answer = end == std::string_view::npos ? std::string_view() : answer.substr(end + 1);
        // A feature line begins with a blank; the first and last lines are the reply's own.
        if (line.empty() || line[0] != ' ') continue;
        while (!line.empty() && std::isspace(static_cast<unsigned char>(line.front()))) line.remove_prefix(1);
        while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.remove_suffix(1);
        std::string feature(line);
        for (char& c : feature) c = char(std::toupper(static_cast<unsigned char>(c)));
        if (feature == "UTF8") return true;
    }
    return false;
}

std::string NameRefusedText(std::string_view prefix, std::string_view name) {
    return std::string(prefix) + "Unable to send the name " + std::string(name) +
           " to the FTP server: it does not say it speaks UTF-8, and the name is not plain ASCII";
}

}  // namespace tavrix
