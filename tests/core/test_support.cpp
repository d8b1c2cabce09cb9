/*
 * Implements the out-of-line parts of the test fakes: a repeatable key derivation and byte
 * generator for FakeProtector, the en-US and marker-first time and date texts, a temporary folder
 * that removes itself, and the fixture constructor that wires each fake into a Core. DeriveKey and
 * RandomBytes both honour the shared refuse flag, so a test can make every secret operation fail
 * at once. The CoreFixture constructor body runs after all its members are built, so their
 * addresses and the folder's path are ready to hand to core.
 */
#include "core/test_support.h"

#include <atomic>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <cstdlib>
#include <stdexcept>

namespace tavrix::test {

namespace {

// Folds one byte into the running hash: xor first, then multiply, wrapping modulo 2^64 as unsigned
// arithmetic does.
std::uint64_t Mix(std::uint64_t h, unsigned char c) { return (h ^ c) * 0x100000001B3ull; }

}  // namespace

std::optional<std::string> FakeProtector::DeriveKey(std::string_view password, std::string_view salt,
                                                    std::uint32_t iterations, std::size_t length) {
    // The call is counted and its rounds recorded before the refuse check, so a refused derivation
    // still shows in derivations and lastIterations.
    ++derivations;
    lastIterations = iterations;
    if (refuse) return std::nullopt;
    std::uint64_t h = 0xCBF29CE484222325ull;
    for (unsigned char c : password) h = Mix(h, c);
    // A zero byte between password and salt keeps the split visible: password "ab" with salt "c"
    // and password "a" with salt "bc" feed different byte streams.
    h = Mix(h, 0);
    for (unsigned char c : salt) h = Mix(h, c);
    // Feeds all four bytes of the count, low byte first, so a change in any byte of iterations
    // changes the key.
    for (int shift = 0; shift < 32; shift += 8) h = Mix(h, (iterations >> shift) & 0xFF);
    std::string key;
    while (key.size() < length) {
        // Mixing in the current key length before each output byte makes each byte depend on its
        // position; each round emits the state's top 8 bits, so length 3 takes three rounds and
        // length 0 returns an empty key.
        h = Mix(h, static_cast<unsigned char>(key.size()));
        key += char(h >> 56);
    }
    return key;
}

std::optional<std::string> FakeProtector::RandomBytes(std::size_t count) {
    // A refused call returns before touching the generator state, so the next accepted call
    // continues the same sequence.
    if (refuse) return std::nullopt;
    std::string bytes;
    while (bytes.size() < count) {
        // Three shift-xor steps on the 64-bit state, then bits 24 to 31 become the next byte; from
        // the fixed starting state every FakeProtector yields the same bytes in the same order.
        nextRandom_ ^= nextRandom_ << 13;
        nextRandom_ ^= nextRandom_ >> 7;
        nextRandom_ ^= nextRandom_ << 17;
        bytes += char(nextRandom_ >> 24);
    }
    return bytes;
}

std::string EnUsFormat::ShortDate(const LocalDateTime& t) const {
    // Month first, with no leading zeros on any part, so a single-digit month or day stays one
    // digit.
    return std::to_string(t.month) + "/" + std::to_string(t.day) + "/" + std::to_string(t.year);
}

std::string EnUsFormat::LongDate(const LocalDateTime& t) const {
    static const char* kDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    static const char* kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                    "July",    "August",   "September", "October", "November", "December"};
    // kDays is indexed directly by WeekdayOf's result and kMonths by month - 1, so both must
    // already be in range; no check is made here.
    return std::string(kDays[WeekdayOf(t.year, t.month, t.day)]) + ", " + kMonths[t.month - 1] + " " +
           std::to_string(t.day) + ", " + std::to_string(t.year);
}

std::string EnUsFormat::TimeText(const LocalDateTime& t) const {
    // Hour 0 becomes 12 and hours 13 to 23 drop by 12, while the marker is chosen by hour < 12, so
    // hour 0 reads 12 AM and hour 12 reads 12 PM.
    const int h12 = t.hour % 12 == 0 ? 12 : t.hour % 12;
    char buf[32];
    // Minutes and seconds are zero-padded but the hour is not: hour 7, minute 3, second 5 gives
    // "7:03:05 AM".
    std::snprintf(buf, sizeof buf, "%d:%02d:%02d %s", h12, t.minute, t.second, t.hour < 12 ? "AM" : "PM");
    return buf;
}

std::string MarkerFirstFormat::TimeText(const LocalDateTime& t) const {
    // The unreadable switch returns text with no digits, for tests of a time text that cannot be
    // parsed.
    if (unreadable) return "tea time";
    const int h12 = t.hour % 12 == 0 ? 12 : t.hour % 12;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d:%02d:%02d", h12, t.minute, t.second);
    // The marker is picked as in EnUsFormat but written before the time, e.g. hour 15 gives
    // markers.pm, a space, then "3:..".
    return (t.hour < 12 ? markers.am : markers.pm) + " " + buf;
}

TempFolder::TempFolder() {
    // Shared by every TempFolder, so each attempt's name differs from all earlier ones in the
    // process.
    static std::atomic<int> counter{0};
    std::error_code ec;
    const auto base = std::filesystem::temp_directory_path(ec);
    for (int attempt = 0;; ++attempt) {
        root_ = base / ("tavrix-test-" + std::to_string(std::rand()) + "-" + std::to_string(counter++));
        // With ec passed, create_directory reports failure instead of throwing and returns false
        // for an existing name, so the loop tries a new one.
        if (std::filesystem::create_directory(root_, ec)) break;
        // Attempts 0 to 101 are tried, 102 in all, before the constructor throws.
        if (attempt > 100) throw std::runtime_error("cannot create a temporary folder");
    }
    // Core routines work on Windows paths; the host file system maps the
    // backslashes back onto POSIX.
    dir_ = root_.string() + "\\";
}

// Errors go into ec, so remove_all cannot throw out of the destructor.
TempFolder::~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
}

// Uses root_, the native path, rather than the backslash-ended dir_; binary mode keeps \r\n
// exactly as given.
void TempFolder::Write(const std::string& name, const std::string& bytes) const {
    std::ofstream out(root_ / name, std::ios::binary);
    out << bytes;
}

// A file that cannot be opened reads as an empty string.
std::string TempFolder::Read(const std::string& name) const {
    std::ifstream in(root_ / name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool TempFolder::Exists(const std::string& name) const { return std::filesystem::exists(root_ / name); }

// The clock is set before any wiring, so whatever core reads from it is fixed for every test built
// on this fixture.
CoreFixture::CoreFixture(const ProgramMode& mode) {
    clock.Set(2026, 12, 15, 7, 13, 5);
    core.mode = mode;
    core.svc.fs = &fs;
    core.svc.clock = &clock;
    core.svc.format = &format;
    core.svc.prompt = &prompt;
    core.svc.secrets = &protector;
    core.gAppDir = folder.dir();
    core.system.gSystemDir = "C:\\Windows\\system32\\";
}

}  // namespace tavrix::test
