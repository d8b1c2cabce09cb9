#pragma once
// A starting program and the scheduling the other one ran until now: which
// record of the other's last second this start goes on from, which records
// no one will go on from, and the second the first scan goes on from once the
// data file is loaded. Both programs' starts run these steps; they differ in
// their side (which record each takes, which it leaves) and in what became of
// the other program at their start.
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/core_state.h"
#include "core/scan_handover_record.h"

namespace tavrix {

// Which hand-over records a program takes and leaves.
struct HandOverSide {
    std::string_view takes;   // the one the other program leaves for this one
    std::string_view leaves;  // the one this program leaves for the other
    // The other program starts this one at its exit, right after leaving its
    // record: found at a start that stopped nothing, it is the other's last
    // word still. The runner never starts the main program, so a runner's
    // record that no stop of this start produced is stale.
    bool startedByTheOther = false;
};
inline constexpr HandOverSide kMainProgramSide{kRunnerScanRecordName, kScanRecordName, false};
inline constexpr HandOverSide kRunnerSide{kScanRecordName, kRunnerScanRecordName, true};

// What became of the other program at this start.
enum class OtherProgram {
    NotRunning,  // nothing was stopped for this start
    Stopped,     // it ran the events until now and has ended for this one
    StillOpen,   // asked to close, it has not: this one schedules once it has
};

// The part this copy takes in the scheduling.
enum class HandOverPart {
    Schedules,
    // A second copy in a remote session, beside one that schedules: it goes
    // on only from the second it stopped the runner at, and says nothing on
    // the stamp record the scheduling one keeps.
    BesideAnother,
    // A /run /exit copy: it takes no record away from the programs that
    // schedule, and says nothing on the stamp record either.
    RunsAndExits,
};

struct ScanHandOver {
    ScanHandOver(const HandOverSide& s, HandOverPart p) : side(s), part(p) {}
    HandOverSide side;
    HandOverPart part;
    OtherProgram other = OtherProgram::NotRunning;
    std::optional<ScanRecord> record;            // the other's last second
    std::optional<std::int64_t> otherStoppedAt;  // the second it stopped at
};

// Before the data file is loaded, as soon as the start knows what became of
// the other program: takes the record it left (its age judged now, at the
// stop) and removes the records no one will go on from. A copy that does not
// schedule touches no record.
void TakeHandOver(Core& core, ScanHandOver& handOver, OtherProgram other);

// The other program this start waited for has closed now: its record is
// taken. The caller loads the data file again and then goes on.
void OtherProgramClosed(Core& core, ScanHandOver& handOver);

// Once the data file is loaded (the records name events by their place in
// it): the scan goes on as GoOnAtStart decides, or, beside another, from the
// second the other stopped at. Nothing while the other is still open.
void GoOnAfterLoad(Core& core, const ScanHandOver& handOver);

// At an orderly exit: a copy that scheduled tells the stamp record that it
// stops, so no later start goes on from its last second.
void SchedulingEndsAtExit(Core& core, const ScanHandOver& handOver);

}  // namespace tavrix
