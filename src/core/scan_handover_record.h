#pragma once
// The hand-over record of the scan: the file a program leaves beside the
// programs when it hands the scheduling to the other one, saying how far its
// runs got, and what the one taking over does with it.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/core_state.h"

namespace tavrix {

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

}  // namespace tavrix
