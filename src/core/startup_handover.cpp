#include "core/startup_handover.h"

#include "core/calendar.h"
#include "core/run_stamp_record.h"
#include "core/scan_window.h"

namespace tavrix {

namespace {

std::int64_t NowSerial(const Core& core) { return LocalSerial(core.svc.clock->Now()); }

}  // namespace

void TakeHandOver(Core& core, ScanHandOver& handOver, OtherProgram other) {
    handOver.other = other;
    if (other == OtherProgram::Stopped) handOver.otherStoppedAt = NowSerial(core);
    if (handOver.part == HandOverPart::RunsAndExits) return;
    const HandOverSide& side = handOver.side;
    if (other == OtherProgram::Stopped || (other == OtherProgram::NotRunning && side.startedByTheOther))
        handOver.record = TakeScanRecord(core, side.takes);
    // One the take could not read would be gone on from at a later start.
    DropScanRecord(core, side.takes);
    // Left by this program's last run for one that never took it.
    DropScanRecord(core, side.leaves);
}

void OtherProgramClosed(Core& core, ScanHandOver& handOver) {
    handOver.other = OtherProgram::Stopped;
    handOver.record = TakeScanRecord(core, handOver.side.takes);
    handOver.otherStoppedAt = NowSerial(core);
}

void GoOnAfterLoad(Core& core, const ScanHandOver& handOver) {
    if (handOver.other == OtherProgram::StillOpen) return;
    if (handOver.part == HandOverPart::Schedules) {
        GoOnAtStart(core, handOver.record, handOver.otherStoppedAt);
    } else if (handOver.otherStoppedAt) {
        TakeOverScanning(core, *handOver.otherStoppedAt);
    }
}

void SchedulingEndsAtExit(Core& core, const ScanHandOver& handOver) {
    if (handOver.part == HandOverPart::Schedules) RecordSchedulingEnded(core);
}

}  // namespace tavrix
