#include "core/scan_window.h"

#include <algorithm>

#include "core/calendar.h"

namespace tavrix {

ScanWindow TakeScanWindow(DueScanMemory& m, std::int64_t now, std::uint64_t tick) {
    ScanWindow w{now, now, now};
    if (m.scannedOnce) {
        if (now <= m.lastScanned) {
            // The clock was set back: the scan goes on from the new time. A
            // slot at an event's own time that ran already in the repeated
            // time is told by its stamp (RanAlready). A clock set back
            // further was wrong before: its stamps ahead of now count for
            // nothing.
            if (now == m.lastScanned) w.from = w.to + 1;
            if (m.lastScanned - now > kSkippedClockSeconds)
                m.farSetBackFrom = std::max(m.farSetBackFrom.value_or(m.highestScanned), m.highestScanned);
        } else {
            const std::int64_t localGap = now - m.lastScanned;
            const std::int64_t realGap =
                tick >= m.lastScanTick ? std::int64_t((tick - m.lastScanTick + 500) / 1000) : 0;
            // Local time that passed while hardly any real time did was skipped
            // by a forward clock change; it is scanned on top of the late seconds.
            const std::int64_t skipped = localGap - realGap;
            // The reach bounds a gap in scanning: the seconds the last scan's
            // own runs took are no gap, however long they were.
            const std::int64_t ranFor = m.lastScanEndTick >= m.lastScanTick
                                            ? std::int64_t((m.lastScanEndTick - m.lastScanTick) / 1000)
                                            : 0;
            std::int64_t reach = kCatchUpSeconds + ranFor;
            if (skipped > 0 && skipped <= kSkippedClockSeconds) reach += skipped;
            w.runFrom = std::max(m.lastScanned + 1, now - reach);
            // The window spans two calendar days at most.
            w.from = std::max({m.lastScanned + 1, w.runFrom - kGivenUpLookBack, now - kSecondsPerDay + 1});
            w.runFrom = std::max(w.runFrom, w.from);
            if (w.from > m.lastScanned + 1) {
                w.unseenFrom = m.lastScanned + 1;
                w.unseenTo = w.from - 1;
            }
        }
    }
    if (m.farSetBackFrom && now > *m.farSetBackFrom) m.farSetBackFrom.reset();
    m.scannedOnce = true;
    m.lastScanned = now;
    m.lastScanTick = tick;
    m.lastScanEndTick = tick;
    m.highestScanned = std::max(m.highestScanned, now);
    return w;
}

void MarkScannedUpTo(DueScanMemory& m, std::int64_t second, std::int64_t now, std::uint64_t tick) {
    const std::uint64_t back = std::uint64_t(now - second) * 1000;
    m.lastScanned = m.scannedOnce ? std::max(m.lastScanned, second) : second;
    m.lastScanTick = tick >= back ? tick - back : 0;
    m.lastScanEndTick = m.lastScanTick;
    m.highestScanned = std::max(m.highestScanned, second);
    m.scannedOnce = true;
    m.settledUpTo = m.lastScanned;
    m.takenInNextSecond.clear();
}

void ResumeScanAt(DueScanMemory& m, std::int64_t now, std::uint64_t tick) {
    if (!m.scannedOnce) return;
    // As if the second before the resume had just been scanned.
    MarkScannedUpTo(m, now - 1, now, tick);
}

void TakeOverScanning(Core& core) { TakeOverScanning(core, LocalSerial(core.svc.clock->Now())); }

void TakeOverScanning(Core& core, std::int64_t second) {
    const std::int64_t now = LocalSerial(core.svc.clock->Now());
    MarkScannedUpTo(core.scheduler.due, std::min(second, now), now, core.svc.clock->TickMs());
}

}  // namespace tavrix
