#pragma once
// What the scheduler keeps between ticks and scans, and the flags the tick
// reads that other parts own (the dispatcher's run flag, the termination
// queue's pending flag, the remote-session timer switch).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/event_record.h"
#include "core/watched_windows.h"

namespace tavrix {

// Counted, because a dialog that closes while the scan it interrupted is still
// running must not clear the hold the scan relies on.
class BusyCount {
public:
    explicit operator bool() const { return holders_ > 0; }
    int holders() const { return holders_; }

private:
    friend class BusyGuard;
    int holders_ = 0;
};

// Holds the scheduler off (no due scan, no missed check) for its lifetime.
class BusyGuard {
public:
    explicit BusyGuard(BusyCount& busy) : busy_(busy) { ++busy_.holders_; }
    ~BusyGuard() { --busy_.holders_; }
    BusyGuard(const BusyGuard&) = delete;
    BusyGuard& operator=(const BusyGuard&) = delete;

private:
    BusyCount& busy_;
};

// Counted for the same reason: a scheduled run started from the message pump
// of a Run Now must not end the outer run's claim when it finishes first.
class RunCount {
public:
    explicit operator bool() const { return runs_ > 0; }
    int runs() const { return runs_; }
    // Puts the flag into a known state outright (window start-up, tests).
    RunCount& operator=(bool running) {
        runs_ = running ? 1 : 0;
        return *this;
    }

private:
    friend class RunGuard;
    int runs_ = 0;
};

// Marks a dispatched run as under way for its lifetime.
class RunGuard {
public:
    explicit RunGuard(RunCount& count) : count_(count) { ++count_.runs_; }
    ~RunGuard() {
        if (count_.runs_ > 0) --count_.runs_;
    }
    RunGuard(const RunGuard&) = delete;
    RunGuard& operator=(const RunGuard&) = delete;

private:
    RunCount& count_;
};

// What the due scan learnt of the table at its last full look, so that an
// idle second costs only the events that can be due in it. It holds for the
// table it was made from only: the same change count, place, size and last
// event (see DueScanPlanHolds in due_scan_plan.cpp); anything else and the scan
// looks at every event again.
struct DueScanPlan {
    bool made = false;
    std::uint64_t tableChanges = 0;  // EventTable.Changes() when made
    std::uintptr_t records = 0;      // where the table's records lay
    std::size_t size = 0;
    int lastEvent = 0;
    bool caseSensitive = false;
    std::int64_t madeMinute = 0;  // the local minute of the last full look
    // No clock schedule runs in [coveredFrom, wake[i]) for any event i.
    std::int64_t coveredFrom = 0;
    // Per event: the first second its clock rule may run (the scan looks at
    // it again then); the lowest value for a watch, looked at every second;
    // the highest for one that can never run.
    std::vector<std::int64_t> wake;
    std::int64_t earliestClockWake = 0;
    std::vector<int> watches;  // the File Change watch events, in index order
    WatchedWindowEvents windowWatches;  // the On Window ones, looked at when a window has their text
    std::uint64_t fullLooks = 0;  // scans that looked at every event
};

// The due scan's memory of which local seconds it has looked at. Times are
// local seconds since 1970-01-01 00:00:00 local (LocalSerial).
struct DueScanMemory {
    bool scannedOnce = false;
    std::int64_t lastScanned = 0;     // the local second of the previous scan
    std::uint64_t lastScanTick = 0;   // the monotonic clock at that scan
    std::uint64_t lastScanEndTick = 0;  // and when its runs were done
    std::int64_t highestScanned = 0;  // clock slots up to here have had their chance
    // How far the runs have got, which a scan's hits may trail by many
    // seconds: every hit up to settledUpTo has gone to the dispatcher, and of
    // the second after it, those of these events. A hand-over names this, so
    // the other program runs exactly what this one did not.
    std::int64_t settledUpTo = 0;
    std::vector<EventId> takenInNextSecond;
    // The clock was set back more than the reach of a set-back from this
    // local second: stamps up to it that lie ahead of the clock are from the
    // wrong time before.
    std::optional<std::int64_t> farSetBackFrom;
    DueScanPlan plan;
};

// A second the scan has settled: every hit up to it has gone to the
// dispatcher, and of the next second those of these events (places in the
// table).
struct SettledPoint {
    std::int64_t settledUpTo = 0;
    std::vector<int> taken;
};

// What this program has read of the record of run stamps beside the data
// file (run_stamp_record.h).
struct StampRecordState {
    std::string path;            // the record read
    std::uint64_t readUpTo = 0;  // its bytes read so far
    std::string lastLine;        // the last line read: the same file goes on after it
    // Read at the last load: where its lines leave the scan.
    std::optional<SettledPoint> settledAtLoad;
    // A record that grows past this is written anew with the last stamp of
    // each event, so it stays small however long a program runs unsaved.
    std::uint64_t compactAbove = 256 * 1024;
    bool appendFailed = false;  // said once in the log until a line goes out again
    // This program has said where its scan goes on from: it schedules, and
    // says so when it stops (a program held for the other one says nothing).
    bool scheduling = false;
};

// Held by everything that holds an event or asks on its behalf (the scan, a
// run from the choice of its event to its end, the missed check, a list
// command's question, an editor, the list's pop-up menu): meanwhile the table
// keeps its shape, so a reload only marks itself pending and Add, Remove, New
// and Open are refused. The pending reload is carried out by the first tick
// that finds the lock free, which is one of the outermost message loop.
using TableLock = BusyGuard;

struct SchedulerState {
    BusyCount mBusy;
    BusyCount tableLock;
    bool reloadPending = false;  // a changed data file waits for the lock to be free
    // A changed data file was not settled at the last look: the next look
    // comes at this tick (the monotonic clock), before the usual interval.
    std::optional<std::uint64_t> settleLookTick;
    // The status line says a reload is under way; it is cleared when the
    // reading ends, also when a save or a load dropped it.
    bool reloadStatusShown = false;
    bool gTimerDisabled = false;  // remote session: the user turned the timer off
    bool gQueuePending = false;   // the termination queue wants a pass
    RunCount mRunInProgress;      // dispatched runs under way
    int mRunningIndex = 0;
    bool mRunApproved = false;    // the last answer of the run question
    int gRunIndex = 0;
    std::string gRunTrigger;

    // The slot of the run the due scan is handing to the dispatcher, for the
    // stamp it writes; empty for runs that no scan started.
    std::optional<std::int64_t> dispatchingSlot;
    StampRecordState stampRecord;

    int mTodayWeekday = 1;  // Sunday = 1
    DueScanMemory due;

    // The tick's own statics; empty = never.
    std::optional<std::int64_t> mLastTickTime;
    std::optional<std::int64_t> mLastMissedCheck;
    std::optional<std::int64_t> mLastReloadCheck;
    bool mStatusClearPending = false;
    std::string mLastClockText;
};

}  // namespace tavrix
