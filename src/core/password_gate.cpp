#include "core/password_gate.h"

#include <algorithm>

namespace tavrix {
namespace {

std::string Seconds(std::uint64_t ms) {
    const std::uint64_t seconds = (ms + 999) / 1000;
    return std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
}

}  // namespace

PasswordGate::Decision PasswordGate::Request(std::uint64_t nowMs) const {
    if (open_) return Decision::AlreadyOpen;
    return WaitLeftMs(nowMs) > 0 ? Decision::Wait : Decision::Open;
}

std::uint64_t PasswordGate::WaitLeftMs(std::uint64_t nowMs) const {
    return holdUntil_ > nowMs ? holdUntil_ - nowMs : 0;
}

std::uint64_t PasswordGate::Closed(int wrongEntries, bool accepted, std::uint64_t nowMs) {
    open_ = false;
    if (accepted) {
        wrong_ = 0;
        nextHold_ = kFirstPasswordHoldMs;
        holdUntil_ = 0;
        return 0;
    }
    wrong_ += std::max(wrongEntries, 0);
    if (wrong_ < kWrongEntriesPerHold) return 0;
    wrong_ = 0;
    const std::uint64_t hold = nextHold_;
    nextHold_ = std::min(nextHold_ * 2, kLongestPasswordHoldMs);
    holdUntil_ = nowMs + hold;
    return hold;
}

std::string PasswordHoldLogLine(std::uint64_t holdMs) {
    return "[DT]Security event, " + std::to_string(kWrongEntriesPerHold) +
           " passwords refused: the next password question waits " + Seconds(holdMs);
}

std::string PasswordHoldStatusText(std::uint64_t waitLeftMs) {
    return "Too many wrong passwords: the password can be entered again in " + Seconds(waitLeftMs);
}

}  // namespace tavrix
