#include "core/scheduler_tick.h"

#include <algorithm>
#include <cctype>
#include <new>
#include <string_view>

#include "core/data_file.h"
#include "core/data_file_changed.h"
#include "core/data_file_io.h"
#include "core/data_file_reload.h"
#include "core/event_log.h"
#include "core/event_table.h"
#include "core/missed_events.h"
#include "core/path_routines.h"
#include "core/run_stamp_record.h"
#include "core/settings.h"
#include "core/settings_file.h"
#include "core/text_compare.h"
#include "core/wait_seconds.h"

namespace tavrix {
namespace {

std::int64_t NowSerial(const Core& core) { return LocalSerial(core.svc.clock->Now()); }

// A clock set back makes the gap negative; that counts as elapsed, or a check
// would wait out the whole set-back.
bool IntervalElapsed(const std::optional<std::int64_t>& last, std::int64_t now, std::int64_t seconds) {
    if (!last) return true;
    const std::int64_t gap = now - *last;
    return gap < 0 || gap >= seconds;
}

void Pump(Core& core) {
    if (core.svc.pump) core.svc.pump->PumpPending();
}

void Wait(Core& core, double seconds) {
    if (core.svc.pump) WaitSeconds(core, *core.svc.pump, seconds);
}

// Notification and error texts stay on the activity line for one to two ticks.
bool IsTransientStatus(const Core& core, std::string_view text) {
    if (core.mode.isRunner) return text.find("QV Notify:") != std::string_view::npos;
    return ContainsNoCase(text, "QV Notify:") || ContainsNoCase(text, "Err:");
}

// One step of a reload; the last brings the file's table in and shows it.
void GoOnWithReload(Core& core, TickParts& parts) {
    const bool runner = core.mode.isRunner;
    bool replaced = false;
    bool keptMine = false;
    {
        // The reload's question and status wait pump messages; nothing
        // started there may take an event of the table being replaced.
        TableLock reloading(core.scheduler.tableLock);
        const ReloadOutcome outcome = parts.ReloadDataFile(core);
        replaced = outcome == ReloadOutcome::Replaced;
        keptMine = outcome == ReloadOutcome::KeptMine;
        if (!replaced && parts.ReloadUnderWay(core)) return;
        // A file left alone (held by its writer, cut short) is looked at
        // again shortly, not only at the next check, which may never come.
        if (!replaced) core.scheduler.settleLookTick = core.svc.clock->TickMs() + kSettleMs;
        if (replaced) {
            core.dataFile.gCmdLineDataFile.clear();
            if (!runner) parts.RefreshAfterReload(core);
            WriteLog(core, kNoEvent, std::string_view("[DT]Update (reload) data file."), kLogInfo);
            WriteLog(core, kNoEvent, std::string_view(), kLogInfo);
        }
        if (!runner) {
            parts.SetStatusText(replaced ? "Update complete" : "");
            if (replaced) Wait(core, 0.1);
            parts.SetStatusText("");
            core.scheduler.reloadStatusShown = false;
        }
    }
    // A save that found the file changed while the table was held waited for
    // this; with the table free it can be made now. When the user kept the
    // edits over the file, the save still goes on, asking as a save does
    // before it replaces another program's version.
    if ((replaced || keptMine) && core.dataFile.gSaveAfterReload) {
        core.dataFile.gSaveAfterReload = false;
        SaveDataFile(core);
    }
}

void ReloadChangedDataFile(Core& core, TickParts& parts) {
    if (!core.mode.isRunner) {
        TableLock reloading(core.scheduler.tableLock);
        parts.SetStatusText("Data file changed... updating");
        core.scheduler.reloadStatusShown = true;
        Wait(core, 0.1);
    }
    GoOnWithReload(core, parts);
}

// A changed file is reloaded once it has settled; until then it is looked
// at again kSettleMs on, sooner than the next check would come.
void ReloadOnceSettled(Core& core, TickParts& parts) {
    if (parts.ReloadUnderWay(core)) return;
    SchedulerState& st = core.scheduler;
    st.settleLookTick.reset();
    if (!parts.DataFileChanged(core)) return;
    // The version a reload already left alone is not read again; a later
    // one is.
    if (core.dataFile.gReloadRefusedStamp && core.dataFile.gReloadRefusedStamp == core.svc.fs->Stamp(DataFileSavePath(core))) {
        st.settleLookTick = core.svc.clock->TickMs() + kSettleMs;
        return;
    }
    if (!parts.DataFileSettled(core)) {
        st.settleLookTick = core.svc.clock->TickMs() + kSettleMs;
        return;
    }
    if (TableHeld(core)) st.reloadPending = true;
    else ReloadChangedDataFile(core, parts);
}

}  // namespace

void CoreTickParts::CheckDueEvents(Core& core) { tavrix::CheckDueEvents(core, services_); }

void CoreTickParts::CheckMissedEvents(Core& core) {
    MissedCheckServices missed{services_.dispatcher, notifier_ ? *notifier_ : silent_};
    tavrix::CheckMissedEvents(core, missed);
}

bool CoreTickParts::DataFileChanged(Core& core) { return tavrix::DataFileChanged(core); }

bool CoreTickParts::DataFileSettled(Core& core) { return DataFileSettledForReload(core); }

bool CoreTickParts::ReloadUnderWay(Core& core) { return tavrix::ReloadUnderWay(core); }

void CoreTickParts::SendWaitingNotices(Core& core) {
    if (notifier_) notifier_->SendWaitingNotices(core);
}

ReloadOutcome CoreTickParts::ReloadDataFile(Core& core) {
    try {
        return ReloadDataFileInSteps(core, reloadPace_);
    } catch (const std::bad_alloc&) {
        core.dataFile.gReloadReading.reset();
        core.gErrorMessage = FormatErrorText(MakeError(kErrOutOfMemory), "LoadDataFile");
        WriteLog(core, kNoEvent, "[DT]" + core.gErrorMessage, kLogError);
        return ReloadOutcome::LeftAlone;
    }
}

void SchedulerTick(Core& core, TickParts& parts) {
    SchedulerState& st = core.scheduler;
    const bool runner = core.mode.isRunner;

    if (!runner) parts.CheckTrayIcon(core);
    const LocalDateTime today = core.svc.clock->Now();
    st.mTodayWeekday = WeekdayOf(today.year, today.month, today.day) + 1;

    if (st.gQueuePending) {
        if (runner) {
            BusyGuard busy(st.mBusy);
            parts.ProcessTerminationQueue(core);
        } else {
            parts.ProcessTerminationQueue(core);
        }
    }

    if (!st.mBusy && !(st.gTimerDisabled && !runner)) {
        if (st.mLastTickTime && *st.mLastTickTime == NowSerial(core)) {
            if (runner) {
                Pump(core);
            } else {
                UpdateClockLabel(core, parts);
            }
        } else {
            parts.CheckDueEvents(core);
        }
        if (core.settings.CheckMissed != 0) {
            const std::int64_t now = NowSerial(core);
            if (IntervalElapsed(st.mLastMissedCheck, now, std::int64_t(core.settings.Recheck) * 60)) {
                // Marked first: a rerun pumps messages, and the tick nested
                // there must not start the same check again.
                st.mLastMissedCheck = now;
                parts.CheckMissedEvents(core);
            }
        }
    } else if (!runner) {
        UpdateClockLabel(core, parts);
    }

    // Outside the scan: the scans of the ticks in a notice's waits run what
    // comes due meanwhile.
    if (!NoticesWait(core)) parts.SendWaitingNotices(core);

    if (YieldWanted(core)) {
        Pump(core);
        // The runner's yield waits for a message rather than sleeping: idle
        // it gives the processor away all the same, and a message ends it.
        if (runner && core.svc.pump) {
            const long ms = (1000 - std::clamp(core.settings.CheckFreq, 100L, 1000L)) / 10;
            core.svc.pump->WaitForMessageOrTimeout(static_cast<std::uint64_t>(ms));
        }
    }

    if (st.mStatusClearPending) {
        parts.SetStatusText("");
        st.mStatusClearPending = false;
    }
    if (IsTransientStatus(core, parts.StatusText())) st.mStatusClearPending = true;

    // A reload under way reads on, a step at each tick, with the table in
    // use meanwhile.
    if (parts.ReloadUnderWay(core) && !TableHeld(core)) {
        GoOnWithReload(core, parts);
    } else if (st.reloadStatusShown && !parts.ReloadUnderWay(core)) {
        // A save or a load dropped the reading.
        parts.SetStatusText("");
        st.reloadStatusShown = false;
    }

    // A reload held off by the table lock, once nothing holds an event any
    // more; the second look at a file that had not settled, when it is due.
    if (st.reloadPending && !TableHeld(core)) {
        st.reloadPending = false;
        ReloadOnceSettled(core, parts);
    }
    if (st.settleLookTick && core.svc.clock->TickMs() >= *st.settleLookTick && !TableHeld(core))
        ReloadOnceSettled(core, parts);

    if (core.settings.Remote_Update && !core.system.gRemoteSession) {
        const std::int64_t now = NowSerial(core);
        if (!st.mLastReloadCheck) {
            st.mLastReloadCheck = now;
        } else if (!IntervalElapsed(st.mLastReloadCheck, now, kReloadCheckSeconds)) {
            if (!runner) {
                st.mLastTickTime = now;
                return;
            }
        } else {
            // Marked before the load: its waits pump messages, and a nested
            // tick must not find the interval elapsed and load again.
            st.mLastReloadCheck = now;
            ReloadOnceSettled(core, parts);
        }
    }

    st.mLastTickTime = NowSerial(core);
}

std::string ClockLabelText(const DateTimeFormat& format, const LocalDateTime& now) {
    const std::string day = DayName(WeekdayOf(now.year, now.month, now.day) + 1).substr(0, 3);
    return " " + day + ", " + format.ShortDate(now) + "  " + FormatHms24(now);
}

void UpdateClockLabel(Core& core, TickParts& parts) {
    std::string text = ClockLabelText(*core.svc.format, core.svc.clock->Now());
    if (text == core.scheduler.mLastClockText) return;
    core.scheduler.mLastClockText = text;
    parts.SetClockText(text);
}

void ExitAfterDelay(Core& core, const std::function<void()>& endProcess) {
    for (int i = 0; i < core.startup.gExitDelay; ++i) Wait(core, 1);
    if (!core.startup.gSavedAtExit) {
        // A run that ends by itself has no one to wait for.
        SaveDataFile(core, SaveAsking::Unattended);
        WriteSetup(core, 0);
        core.startup.gSavedAtExit = true;
    }
    // No later start goes on from a program that ended as it was told.
    if (!core.startup.gRunSwitch) RecordSchedulingEnded(core);
    endProcess();
}

}  // namespace tavrix
