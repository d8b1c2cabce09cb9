/*
 * Converts notification passwords to and from an older scrambled layout, and copies the notice
 * settings into and out of a snapshot. ScrambleText writes a 3-character checksum, the text and a
 * 2-character length, then XOR-masks every byte. UnscrambleText unmasks a copy and accepts it only
 * when both number fields match what ScrambleText would have written for the middle text. The
 * snapshot functions share one member-pointer table, so they always move the same twelve fields.
 */
#include "core/settings.h"

#include <charconv>
#include <cstdlib>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

namespace tavrix {
namespace {

// Blanks pad on the left. A number longer than the width keeps its leading digits, e.g. "1234" at
// width 3 gives "123".
std::string RightAligned(std::string digits, std::size_t width) {
    if (digits.size() >= width) return digits.substr(0, width);
    return std::string(width - digits.size(), ' ') + digits;
}

// Byte values at even positions are added and those at odd positions subtracted, then the absolute
// value is taken. For "AB" that is 65 - 66 = -1, giving 1. An empty text gives 0.
long AlternatingSum(std::string_view t) {
    long sum = 0;
    for (std::size_t i = 0; i < t.size(); ++i) {
        const long c = static_cast<unsigned char>(t[i]);
        sum += i % 2 == 0 ? c : -c;
    }
    return std::labs(sum);
}

void Mask(std::string& s) {
    for (char& c : s) c = char(static_cast<unsigned char>(c) ^ kScrambleMask);
}

}  // namespace

// For "AB" the unmasked form is "  1AB 2", which is 7 bytes.
std::string ScrambleText(std::string_view text) {
    std::string whole = RightAligned(std::to_string(AlternatingSum(text)), 3);
    whole += text;
    whole += RightAligned(std::to_string(text.size()), 2);
    Mask(whole);
    return whole;
}

namespace {

// A part of the scrambled form as ScrambleText writes it: blanks, then at
// least one digit. A leading-number parse would take a text without digits as
// 0 and let any five plain characters pass for the scrambled "".
std::optional<unsigned long> PartNumber(std::string_view part) {
    const std::size_t first = part.find_first_not_of(' ');
    if (first == std::string_view::npos) return std::nullopt;
    unsigned long n = 0;
    const char* end = part.data() + part.size();
    const auto [stop, error] = std::from_chars(part.data() + first, end, n);
    if (error != std::errc() || stop != end) return std::nullopt;
    return n;
}

// A number too long for its part keeps its first digits there.
unsigned long AsWritten(unsigned long n, std::size_t width) {
    // limit becomes 10^width, and leading digits are kept the same way RightAligned cuts them. For
    // example, 1234 at width 3 gives 123.
    unsigned long limit = 1;
    for (std::size_t i = 0; i < width; ++i) limit *= 10;
    while (n >= limit) n /= 10;
    return n;
}

bool PartHolds(std::string_view part, unsigned long n) {
    const auto shown = PartNumber(part);
    return shown && *shown == AsWritten(n, part.size());
}

}  // namespace

// Unmasking works on a copy because the XOR undoes itself. A failed check therefore leaves the
// caller's text untouched. Fewer than 5 bytes cannot hold both number fields.
int UnscrambleText(std::string& text) {
    std::string plain = text;
    Mask(plain);
    if (plain.size() < 5) return -1;
    const std::string_view whole(plain);
    const std::string t = plain.substr(3, plain.size() - 5);
    if (!PartHolds(whole.substr(plain.size() - 2), t.size())) return -1;
    if (!PartHolds(whole.substr(0, 3), static_cast<unsigned long>(AlternatingSum(t)))) return -1;
    text = t;
    return 0;
}

namespace {

// The settings a notice goes by, beside their places in a snapshot: one list
// for taking and for putting back.
constexpr std::pair<std::string Settings::*, std::string NotifySnapshot::*> kNotifyFields[] = {
    {&Settings::NotifyMode, &NotifySnapshot::NotifyMode},     {&Settings::NotifyEmail, &NotifySnapshot::NotifyEmail},
    {&Settings::nEmailSubj, &NotifySnapshot::nEmailSubj},     {&Settings::nEmailLogin, &NotifySnapshot::nEmailLogin},
    {&Settings::nEmailPass, &NotifySnapshot::nEmailPass},     {&Settings::NotifyPhone, &NotifySnapshot::NotifyPhone},
    {&Settings::NotifyFile, &NotifySnapshot::NotifyFile},     {&Settings::NotifyFTPaddr, &NotifySnapshot::NotifyFTPaddr},
    {&Settings::NotifyFTPDir, &NotifySnapshot::NotifyFTPDir}, {&Settings::nFTPLogin, &NotifySnapshot::nFTPLogin},
    {&Settings::nFTPPass, &NotifySnapshot::nFTPPass},         {&Settings::NotifyFlags, &NotifySnapshot::NotifyFlags},
};

}  // namespace

// Adding a field to kNotifyFields extends both this function and RestoreNotifySnapshot.
NotifySnapshot TakeNotifySnapshot(const Settings& s) {
    NotifySnapshot n;
    for (const auto& [setting, value] : kNotifyFields) n.*value = s.*setting;
    return n;
}

void RestoreNotifySnapshot(Settings& s, const NotifySnapshot& n) {
    for (const auto& [setting, value] : kNotifyFields) s.*setting = n.*value;
}

// The subject, flags and passwords are never compared. An empty or unrecognised mode matches on
// the mode alone.
bool SameNoticeTarget(const NotifySnapshot& a, const NotifySnapshot& b) {
    if (a.NotifyMode != b.NotifyMode) return false;
    const std::string& m = a.NotifyMode;
    if (m == "MAPI") return a.NotifyEmail == b.NotifyEmail && a.nEmailLogin == b.nEmailLogin;
    if (m == "TAPI") return a.NotifyPhone == b.NotifyPhone;
    if (m == "TEXT") return a.NotifyFile == b.NotifyFile;
    if (m == "HTML")
        return a.NotifyFTPaddr == b.NotifyFTPaddr && a.NotifyFTPDir == b.NotifyFTPDir && a.nFTPLogin == b.nFTPLogin;
    return true;
}

}  // namespace tavrix
