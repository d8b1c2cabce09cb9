/*
 * Keeps the gate's wait rules and the text around them. Refused counts wrong entries and, at each
 * third, starts a hold of nextHold_ and doubles the next one up to the cap; Accepted starts over,
 * and Request compares nowMs with holdUntil_. Keep and Resume carry the count, the next hold and
 * the time left from one process to the next, and the hold-record functions write and read those
 * as three keyed lines.
 */
#include "core/password_gate.h"

#include <algorithm>
#include <charconv>

namespace tavrix {
namespace {

// This rounds up, so a wait never reads shorter than it is: 4001 ms reads "5 seconds", and 1000 ms
// reads "1 second".
std::string Seconds(std::uint64_t ms) {
    const std::uint64_t seconds = (ms + 999) / 1000;
    return std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
}

}  // namespace

PasswordGate::Decision PasswordGate::Request(std::uint64_t nowMs) const {
    // An open question wins over a running hold: it is brought to the front rather than reported
    // as waiting.
    if (open_) return Decision::AlreadyOpen;
    return WaitLeftMs(nowMs) > 0 ? Decision::Wait : Decision::Open;
}

std::uint64_t PasswordGate::WaitLeftMs(std::uint64_t nowMs) const {
    return holdUntil_ > nowMs ? holdUntil_ - nowMs : 0;
}

std::uint64_t PasswordGate::Refused(std::uint64_t nowMs) {
    if (++wrong_ < kWrongEntriesPerHold) return 0;
    wrong_ = 0;
    const std::uint64_t hold = nextHold_;
    // Holds run 5, 10, 20, 40, 80 and 160 s, and then 300 s each time, since 320 s is cut to the
    // cap.
    nextHold_ = std::min(nextHold_ * 2, kLongestPasswordHoldMs);
    holdUntil_ = nowMs + hold;
    return hold;
}

void PasswordGate::Accepted() {
    wrong_ = 0;
    nextHold_ = kFirstPasswordHoldMs;
    holdUntil_ = 0;
}

std::uint64_t PasswordGate::Closed(int wrongEntries, bool accepted, std::uint64_t nowMs) {
    Closed();
    std::uint64_t hold = 0;
    // The entries are replayed in order at one nowMs. Seven wrong ones on a fresh count begin a 5
    // s hold at the third and a 10 s hold at the sixth, and 10000 is returned; an accepted
    // password then clears both.
    for (int i = 0; i < wrongEntries; ++i)
        if (const std::uint64_t begun = Refused(nowMs)) hold = begun;
    if (accepted) {
        Accepted();
        return 0;
    }
    return hold;
}

void PasswordGate::Resume(const Lasting& kept, std::uint64_t nowMs) {
    // A record claiming three or more wrong entries is read as two, so the next wrong entry begins
    // a hold.
    wrong_ = std::clamp(kept.wrong, 0, kWrongEntriesPerHold - 1);
    nextHold_ = std::clamp(kept.nextHoldMs, kFirstPasswordHoldMs, kLongestPasswordHoldMs);
    holdUntil_ = nowMs + std::min(kept.waitLeftMs, kLongestPasswordHoldMs);
}

namespace {

constexpr std::string_view kRecordKeys[3] = {"Refused=", "NextHold=", "HoldEnds="};

}  // namespace

std::string FormatPasswordHoldRecord(const PasswordHoldRecord& r) {
    return std::string(kRecordKeys[0]) + std::to_string(r.wrong) + "\r\n" + std::string(kRecordKeys[1]) +
           std::to_string(r.nextHoldMs) + "\r\n" + std::string(kRecordKeys[2]) + std::to_string(r.holdEnds) + "\r\n";
}

std::optional<PasswordHoldRecord> ParsePasswordHoldRecord(std::string_view text) {
    std::int64_t values[3] = {};
    for (int i = 0; i < 3; ++i) {
        // A line may end in LF or CRLF. A missing line leaves an empty one whose key does not
        // match, and any text after the third line is ignored.
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.substr(0, kRecordKeys[i].size()) != kRecordKeys[i]) return std::nullopt;
        line.remove_prefix(kRecordKeys[i].size());
        const auto [stop, error] = std::from_chars(line.data(), line.data() + line.size(), values[i]);
        if (error != std::errc() || stop != line.data() + line.size()) return std::nullopt;
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
    // A wrong count above kWrongEntriesPerHold is cut to it here, and Resume narrows it further.
    if (values[0] < 0 || values[1] < 0) return std::nullopt;
    return PasswordHoldRecord{int(std::min<std::int64_t>(values[0], kWrongEntriesPerHold)),
                              std::uint64_t(values[1]), values[2]};
}

std::string PasswordHoldLogLine(std::uint64_t holdMs) {
    return "[DT]Security event, " + std::to_string(kWrongEntriesPerHold) +
           " passwords refused: the next password question waits " + Seconds(holdMs);
}

constexpr std::string_view kHoldStatus = "Too many wrong passwords: the password can be entered again in ";

std::string PasswordHoldStatusText(std::uint64_t waitLeftMs) { return std::string(kHoldStatus) + Seconds(waitLeftMs); }

// Only the fixed beginning is compared, since the seconds after it change as the wait runs down.
bool IsPasswordHoldStatusText(std::string_view text) { return text.substr(0, kHoldStatus.size()) == kHoldStatus; }

}  // namespace tavrix
