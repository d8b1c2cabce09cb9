#pragma once
// The due scan: once per clock second it finds every event whose schedule
// comes due and hands each, oldest slot first and in index order within a
// second, to the run dispatcher; seconds caught up run each event once, for its
// latest slot in them. Clock schedules are rules over the local date
// and time; watch schedules poll a window or a file through probes.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/clock.h"
#include "core/core_state.h"
#include "core/event_record.h"

namespace tavrix {

// Local wall-clock time as seconds since 1970-01-01 00:00:00 of the same wall
// clock: no zone, so a clock change shows up as a jump in these numbers.
std::int64_t LocalSerial(const LocalDateTime& t);
LocalDateTime FromLocalSerial(std::int64_t serial);

// A stored time of day as seconds since midnight, in any layout the system's
// time forms write: "7:13:05 AM", "AM 7:13:05", "19:13:05", "19.13", with the
// locale's own markers before or after the time.
std::optional<int> ParseTimeOfDay(std::string_view text, const TimeMarkers& markers = {});

// The top-level windows, as the On Window schedule asks about them.
class WindowProbe {
public:
    virtual ~WindowProbe() = default;
    // A scan begins: a probe that keeps what it saw for the length of one
    // scan forgets it here.
    virtual void NewScan() {}
    // A top-level window has exactly this title.
    virtual bool TitleExists(std::string_view title) = 0;
    // Some top-level window's title contains the text (exact case).
    virtual bool TitleContains(std::string_view text) = 0;
};

struct WatchedFileState {
    std::string timeText;  // the modification date-time, as FileTimeText writes it
    std::uint64_t size = 0;
};

// The watched file of a File Change schedule. The scan asks every second for
// every such event, so the state is filled into the caller's record.
class FileProbe {
public:
    virtual ~FileProbe() = default;
    // An ordinary file matches the path (as FileExists).
    virtual bool Exists(std::string_view path) = 0;
    // Its modification time and size; false when they cannot be read.
    virtual bool Read(std::string_view path, WatchedFileState& state) = 0;
};

// The modification time text stored in a File Change target: the system's
// short date, a blank and its time.
std::string FileTimeText(const DateTimeFormat& format, const LocalDateTime& modified);

// Where a due event goes. The scan has set gRunIndex (and, in the main
// program, gRunTrigger) before the call.
class RunDispatcher {
public:
    virtual ~RunDispatcher() = default;
    // `slot` is the local date and time the schedule named. A run may come
    // late (a long run or an open dialog held the scan, a catch-up went past
    // midnight): what belongs to the slot's day is judged by that day, not by
    // the clock's.
    virtual void Run(Core& core, int eventIndex, const std::string& trigger, const LocalDateTime& slot) = 0;
};

// For tests that scan without the engine: logs the run it would make (at the
// event's log level) and stamps the last run, so watch intervals behave as
// they do with it.
class LoggingDispatcher : public RunDispatcher {
public:
    void Run(Core& core, int eventIndex, const std::string& trigger, const LocalDateTime& slot) override;
};

struct DueScanServices {
    RunDispatcher& dispatcher;
    WindowProbe& windows;
    FileProbe& files;
};

// Scans the local seconds since the last scan (the late ones back to
// kCatchUpSeconds, local time skipped by a forward clock change back to
// kSkippedClockSeconds more), never one second twice, plus the watch schedules
// at the current second, and runs what is due. Holds mBusy throughout; pumps
// core.svc.pump between runs (by YieldToOthers) and once at the end.
// A clock event is looked at again only from the second its rule may next run
// (DueScanPlan); every change of the table (Core::tableChanges, which edits
// and loads raise) and every new local minute look at each event again.
void CheckDueEvents(Core& core, DueScanServices& services);

// The scheduler was held (the runner's pause) and goes on at `now`: the scan's
// catch-up starts here, so no slot of the hold runs at the resume; those slots
// are the missed-event check's, as any other missed slot.
void ResumeScanAt(DueScanMemory& m, std::int64_t now, std::uint64_t tick);

// This program takes the scheduling over from one that ran the events until
// now (a runner stopped at the main program's start, a main program the
// runner waited for). The other one may have run a slot of this very second,
// so the first scan here goes on from the next second, as if it had scanned
// this one itself; the seconds after it are caught up as after any late scan.
void TakeOverScanning(Core& core);
// The same for a second taken earlier (before a long load).
void TakeOverScanning(Core& core, std::int64_t second);

// A program handing the scheduling to the other leaves the last second it
// scanned beside the programs: the main program when it starts the runner at
// its exit, the runner when the main program stops it at its start. The one
// leaving and the one starting take a second or more between them, and the
// starting one's first scan would otherwise look only at its own first
// second, or go on from it: a slot of the last second ran twice, or those in
// between not at all. Each program writes a record of its own name, read only
// by the other.
inline constexpr char kScanRecordName[] = "marlek.scan";        // for the runner
inline constexpr char kRunnerScanRecordName[] = "wexlo.scan";   // for the main program
// The record names the last second whose hits have all gone to the
// dispatcher, and after it the places in the data file of the events whose
// hits of the next second have: a scan catching several seconds up, or
// running several events in one, is stopped between any two of its runs.
void LeaveScanRecord(Core& core, std::string_view name);
struct ScanRecord {
    std::int64_t settledUpTo = 0;
    std::vector<int> ranInNextSecond;  // places in the data file left with it
};
// At a start that may follow that hand-over: a record left within
// kCatchUpSeconds, read and removed (it is used once); none when there is
// none, or it is unreadable, too old or from the future.
std::optional<ScanRecord> TakeScanRecord(Core& core, std::string_view name);
// Once the data file it was left with is loaded: the scan goes on from the
// second after the record's, without the events that ran in that one.
void GoOnFromScanRecord(Core& core, const ScanRecord& record);
// Both, for a table that is loaded already: true when there was a record;
// without one the scan starts at its first second, as always.
bool GoOnFromScanRecord(Core& core, std::string_view name);
// At a start that follows no such hand-over: a record of one whose other end
// never came is of no use to anyone now.
void DropScanRecord(Core& core, std::string_view name);

// YieldToOthers 1, or 2 while the termination queue has work: give pending
// messages their turn.
bool YieldWanted(const Core& core);

inline constexpr int kCatchUpSeconds = 5 * 60;
inline constexpr int kSkippedClockSeconds = 3 * 60 * 60;

// --- The rules, for the scan, the missed-event check and tests. ---

enum class ScheduleKind { None, Weekly, MonthDay, MonthWeek, OneDate, OnWindow, FileChange };
ScheduleKind ClassifySchedule(std::string_view scheduleType, bool caseSensitive);

enum class SlotRun { None, Base, Repeat };

// Whether a clock schedule runs its event at this local second.
SlotRun ClockSlotRun(const EventRecord& event, const LocalDateTime& at, bool caseSensitive);

// The run decision of a watch schedule after a hit: L is fldLastRunTime,
// the interval fldWatchInterval. The format is the one the stamps are written
// in (its markers read them back).
bool WatchRunDue(const EventRecord& event, const LocalDateTime& now, bool caseSensitive,
                 const DateTimeFormat& format);

}  // namespace tavrix
