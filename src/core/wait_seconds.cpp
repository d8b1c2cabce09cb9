/*
 * Both waits count time by the clock's TickMs and block in WaitForMessageOrTimeout between rounds
 * of pumping. WaitSecondsGuarded holds a caller's bool for its whole run, so a handler that starts
 * another wait on the same flag returns at once. PollPause runs a fixed-length pumping loop with
 * no guard and no exit check, or sleeps where polls take no messages.
 */
#include "core/wait_seconds.h"

#include <algorithm>
#include <cmath>

namespace tavrix {
namespace {

// Sets the flag for its own lifetime and clears it on every exit, including unwinding from an
// exception thrown by a handler run inside the pumping.
class GuardFlag {
public:
    explicit GuardFlag(bool& flag) : flag_(flag) { flag_ = true; }
    ~GuardFlag() { flag_ = false; }
    GuardFlag(const GuardFlag&) = delete;
    GuardFlag& operator=(const GuardFlag&) = delete;

private:
    bool& flag_;
};

// A timed wait longer than this is simply taken in several rounds.
constexpr double kLongestBlockMs = 0xFFFFFFFE;

}  // namespace

void WaitSeconds(Core& core, MessagePump& pump, double seconds) {
    WaitSecondsGuarded(core, pump, seconds, core.gWaitSecondsActive);
}

void WaitSecondsGuarded(Core& core, MessagePump& pump, double seconds, bool& guard) {
    if (!(seconds > 0) || guard) return;  // also refuses NaN, which would never elapse
    GuardFlag active(guard);
    const Clock& clock = *core.svc.clock;
    const double totalMs = seconds * 1000.0;
    const std::uint64_t start = clock.TickMs();
    // gExiting is checked before and after the optional sleep, so a handler that sets it while
    // pumping ends the wait without one more block.
    while (!core.gExiting) {
        pump.PumpPending();
        // A waitRoundSleepMs of zero or less skips the sleep.
        if (core.mode.waitRoundSleepMs > 0) pump.SleepMs(static_cast<std::uint32_t>(core.mode.waitRoundSleepMs));
        if (core.gExiting) break;
        const double elapsedMs = double(clock.TickMs() - start);
        if (elapsedMs >= totalMs) break;
        // ceil keeps a fractional remainder from waking early and spinning: with 1500 ms asked and
        // 1398.4 elapsed, it waits 102. The cap keeps the conversion to an integer in range for
        // very long waits, which then take several rounds.
        pump.WaitForMessageOrTimeout(static_cast<std::uint64_t>(std::min(std::ceil(totalMs - elapsedMs), kLongestBlockMs)));
    }
}

void PollPause(Core& core, std::uint32_t ms) {
    MessagePump* pump = core.svc.pump;
    // Without a pump, nothing is waited at all.
    if (!pump) return;
    if (!core.mode.pollsPump) {
        pump->SleepMs(ms);
        return;
    }
    const Clock& clock = *core.svc.clock;
    const std::uint64_t start = clock.TickMs();
    for (;;) {
        pump->PumpPending();
        // Pumping comes before the time check, so even a 0 ms pause dispatches what is waiting.
        const std::uint64_t elapsed = clock.TickMs() - start;
        if (elapsed >= ms) break;
        pump->WaitForMessageOrTimeout(ms - elapsed);
    }
}

}  // namespace tavrix
