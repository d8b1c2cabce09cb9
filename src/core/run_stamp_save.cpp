#include "core/run_stamp_save.h"

#include "core/data_file.h"
#include "core/due_scan.h"

namespace tavrix {

bool SaveRunStamps(Core& core) {
    SchedulerState& st = core.scheduler;
    const std::uint64_t now = core.svc.clock->TickMs();
    // A save clears the stamps noted. A failure is in the error line and the
    // log already, and the next try waits; a save put off for another
    // program's change is made by the reload, and the ones after it are due
    // as usual.
    const bool saved = SaveDataFile(core).saved();
    if (saved && core.mode.isRunner) KeepScanRecordCurrent(core);
    st.mStampSaveFailed = !saved && !st.mReloadPending;
    st.mNextStampSaveTick = now + (st.mStampSaveFailed ? kStampSaveRetryMs : kStampSaveGapMs);
    return saved;
}

void KeepScanRecordCurrent(Core& core) {
    if (core.gPaused) {
        DropScanRecord(core, kRunnerScanRecordName);
    } else {
        LeaveScanRecord(core, kRunnerScanRecordName);
    }
}

bool SaveRunStampsBeforeRun(Core& core) {
    const SchedulerState& st = core.scheduler;
    if (!core.mode.savesRunStampsBeforeRun || core.gRunStamped.empty()) return false;
    if (core.gSavedAtExit || core.gExiting) return false;
    if (st.mRunInProgress || st.mReloadPending) return false;
    if (st.mStampSaveFailed && st.mNextStampSaveTick && core.svc.clock->TickMs() < *st.mNextStampSaveTick) return false;
    // The scan and the run hold the table, so a file another program changed
    // is never loaded here: the save is put off until the reload instead.
    return SaveRunStamps(core);
}

}  // namespace tavrix
