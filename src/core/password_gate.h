#pragma once
// Who may open the password question now: one question at a time, and after
// every three wrong entries a wait before the next one opens, twice as long
// each time (5 s, 10 s, ... up to 5 minutes) until a password is accepted.
// Each wrong entry counts the moment it is refused and across questions, so
// closing a question (or ending the process) after two guesses gains nothing.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavrix {

inline constexpr std::uint64_t kFirstPasswordHoldMs = 5000;
inline constexpr std::uint64_t kLongestPasswordHoldMs = 5 * 60 * 1000;
inline constexpr int kWrongEntriesPerHold = 3;

class PasswordGate {
public:
    enum class Decision {
        Open,         // ask now
        AlreadyOpen,  // bring the open question to the front instead
        Wait,         // held after wrong entries; WaitLeftMs says how long
    };

    Decision Request(std::uint64_t nowMs) const;
    std::uint64_t WaitLeftMs(std::uint64_t nowMs) const;
    bool open() const { return open_; }

    void Opened() { open_ = true; }

    // What lasts beyond the process (the hold record): wrong entries since
    // the last hold, the next hold's length, and the time left of this one.
    struct Lasting {
        int wrong = 0;
        std::uint64_t nextHoldMs = kFirstPasswordHoldMs;
        std::uint64_t waitLeftMs = 0;
        bool operator==(const Lasting&) const = default;
    };
    Lasting Keep(std::uint64_t nowMs) const { return {wrong_, nextHold_, WaitLeftMs(nowMs)}; }
    // Taken back at start; values out of their range are brought into it, so
    // an edited record buys no guesses and holds no longer than the longest hold.
    void Resume(const Lasting& kept, std::uint64_t nowMs);
    // One entry refused. Returns the hold that begins with it, in
    // milliseconds (0: none); the question then takes no further entry.
    std::uint64_t Refused(std::uint64_t nowMs);
    // The password was accepted: the count and the doubling start afresh.
    void Accepted();
    // The question has closed; its entries have been counted as they came.
    void Closed() { open_ = false; }
    // The same for a question whose entries were not yet counted: this many
    // wrong ones, then the password or not. Returns the last hold begun.
    std::uint64_t Closed(int wrongEntries, bool accepted, std::uint64_t nowMs);

private:
    bool open_ = false;
    int wrong_ = 0;              // wrong entries since the last hold began
    std::uint64_t nextHold_ = kFirstPasswordHoldMs;
    std::uint64_t holdUntil_ = 0;
};

// The hold record beside the password options: three lines, the wrong
// entries, the next hold in milliseconds and the local time the hold ends
// (seconds of the wall clock, LocalSerial); nothing when it cannot be read.
struct PasswordHoldRecord {
    int wrong = 0;
    std::uint64_t nextHoldMs = kFirstPasswordHoldMs;
    std::int64_t holdEnds = 0;
    bool operator==(const PasswordHoldRecord&) const = default;
};
std::string FormatPasswordHoldRecord(const PasswordHoldRecord& record);
std::optional<PasswordHoldRecord> ParsePasswordHoldRecord(std::string_view text);

// The security event in the log when a hold begins.
std::string PasswordHoldLogLine(std::uint64_t holdMs);
// What the main window's activity line says while a request waits.
std::string PasswordHoldStatusText(std::uint64_t waitLeftMs);
// The activity line still says so (cleared when the hold ends).
bool IsPasswordHoldStatusText(std::string_view text);

}  // namespace tavrix
