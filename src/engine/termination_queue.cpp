#include "engine/termination_queue.h"

#include <cmath>
#include <optional>
#include <utility>

#include "core/core_state.h"
#include "core/calendar.h"
#include "core/event_log.h"
#include "core/event_table.h"
#include "core/path_routines.h"
#include "core/table_routines.h"
#include "core/wait_seconds.h"
#include "engine/delay_seconds.h"

namespace tavrix {
namespace {

// How long a pass waits for a process it has just ended to be gone.
constexpr std::uint32_t kTerminateWaitMs = 1000;
constexpr int kNormalFocus = 1;

// Where the slot's event sits now; kNoEvent when it has left the table.
int EventOf(const Core& core, const TermSlot& slot) {
    const auto now = FindEvent(core, slot.Event, int(slot.EventIndex));
    return now ? *now : kNoEvent;
}

void Info(Core& core, const TermSlot& slot, const std::string& text) {
    WriteLog(core, EventOf(core, slot), std::string_view(text), kLogInfo);
}

void Info(Core& core, int eventIndex, const std::string& text) {
    WriteLog(core, eventIndex, std::string_view(text), kLogInfo);
}

void Pump(Core& core) {
    if (core.svc.pump) core.svc.pump->PumpPending();
}

// Plain decimal text such as "05" or "1.5"; what a delay field must hold to count.
bool IsNumberText(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    bool digits = false, point = false;
    for (; i < text.size() && text[i] != ' '; ++i) {
        if (text[i] >= '0' && text[i] <= '9') digits = true;
        else if (text[i] == '.' && !point) point = true;
        else return false;
    }
    while (i < text.size() && text[i] == ' ') ++i;
    return digits && i == text.size();
}

struct SlotView {
    bool running = false;     // the queued process still runs
    bool windowOurs = false;  // the queued window is there and still the program's
};

SlotView Look(TermSlot& slot, WindowActions& windows) {
    SlotView v;
    if (slot.ProcessHandle) {
        const ProcessStatus st = slot.ProcessHandle->Status();
        v.running = st.readable && st.running;
    }
    if (slot.WindowHandle != kNoWindow && windows.Exists(slot.WindowHandle))
        v.windowOurs = windows.ProcessIdOf(slot.WindowHandle) == slot.WindowProcessId;
    return v;
}

void EndProcess(TermSlot& slot) {
    if (!slot.ProcessHandle) return;
    const ProcessStatus st = slot.ProcessHandle->Status();
    if (st.readable && st.running && slot.ProcessHandle->Terminate()) slot.ProcessHandle->WaitForExit(kTerminateWaitMs);
}

// The closing lines; a program that still runs or still shows its window was
// not closed, whichever of the two it is.
void LogOutcome(Core& core, TermSlot& slot, WindowActions& windows) {
    const SlotView after = Look(slot, windows);
    Info(core, slot, "[DT]" + slot.EventName);
    Info(core, slot, (after.running || after.windowOurs ? "Unable to close " : "Closed ") + slot.Command);
}

enum class SlotStep { Stay, Free };

bool AskToClose(TermSlot& slot, WindowActions& windows, WindowId window, std::uint64_t now) {
    windows.BringToFront(window);
    windows.PostCancelMode(window);
    if (!windows.PostClose(window)) return false;
    slot.CloseRequestedTick = now;
    return true;
}

SlotStep ServeSlot(Core& core, QueueParts& parts, TermSlot& slot) {
    WindowActions& windows = parts.windows;
    const std::uint64_t now = core.svc.clock->TickMs();
    const SlotView v = Look(slot, windows);

    if (slot.CloseRequestedTick) {
        if (!v.running && !v.windowOurs) {
            LogOutcome(core, slot, windows);
            return SlotStep::Free;
        }
        if (now - *slot.CloseRequestedTick < parts.graceMs) return SlotStep::Stay;
        EndProcess(slot);
        LogOutcome(core, slot, windows);
        return SlotStep::Free;
    }
    if (!v.running && !v.windowOurs) {
        Info(core, slot, "[DT]" + slot.EventName);
        Info(core, slot, slot.EventName + " closed before timer expired.");
        return SlotStep::Free;
    }
    if (now < slot.EndTick) return SlotStep::Stay;

    // Due: ask first, and give the program its grace time to save and go.
    if (v.windowOurs && AskToClose(slot, windows, slot.WindowHandle, now)) return SlotStep::Stay;
    if (!v.windowOurs && v.running) {
        // Its window was never identified, or has gone: the one it shows now
        // is asked, as any other program's would be.
        const std::uint32_t pid = slot.ProcessHandle->Id();
        const WindowId shown = windows.WindowOfProcess(pid);
        if (shown != kNoWindow) {
            slot.WindowHandle = shown;
            slot.WindowProcessId = pid;
            if (AskToClose(slot, windows, shown, now)) return SlotStep::Stay;
        }
    }
    // Nothing could be asked to close: the process end is all there is.
    EndProcess(slot);
    LogOutcome(core, slot, windows);
    return SlotStep::Free;
}

struct AfterClose {
    std::string file;
    std::string folder;
    std::string delay;
};

void RunAfterCloseProgram(Core& core, QueueParts& parts, int eventIndex, const std::string& eventName) {
    if (eventIndex < 0 || std::size_t(eventIndex) >= core.EventTable.size()) return;
    const EventRecord& event = core.EventTable[std::size_t(eventIndex)];
    // Copied: the wait pumps messages, and a reload may replace the table.
    const AfterClose program{event[fldReloadFile], event[fldReloadDir], event[fldReloadDelay]};
    if (program.file.empty()) return;
    if (IsNumberText(program.delay)) DelaySeconds(core, std::round(LeadingNumber(program.delay)));
    // A file named without a folder is looked for in the current folder.
    const std::string path = program.folder.empty() ? program.file : JoinPath(program.folder, program.file);
    bool started = false;
    if (FileExists(*core.svc.fs, path)) started = bool(parts.processes.Start(QuoteProgramPath(path), kNormalFocus, "").process);
    Info(core, eventIndex, "[DT]" + eventName);
    Info(core, eventIndex, (started ? "Opened : " : "Unable to open : ") + program.file);
    Info(core, eventIndex, "");
    Pump(core);
}

}  // namespace

long SecondsSinceMidnight(const LocalDateTime& t) {
    return long(t.hour) * 3600 + long(t.minute) * 60 + t.second + (t.millisecond >= 500 ? 1 : 0);
}

std::string QueueStatusText(int count) {
    if (count == 0) return "";
    if (count == 1) return "One event queued for termination.";
    return std::to_string(count) + " events queued for termination.";
}

int QueueProgram(Core& core, QueuedProgram program) {
    TermQueueTable& queue = core.engine.TermQueue;
    for (int i = 1; i <= kTermQueueSlots; ++i) {
        TermSlot& slot = queue[i];
        if (slot.InUse == 1) continue;
        const LocalDateTime now = core.svc.clock->Now();
        slot.InUse = 1;
        slot.EventIndex = program.eventIndex;
        slot.Event = program.event;
        slot.StartTimer = SecondsSinceMidnight(now);
        slot.EndTimer = slot.StartTimer + program.closeSeconds;
        slot.EndTime = FromLocalSerial(LocalSerial(now) + program.closeSeconds);
        slot.ProcessHandle = std::move(program.process);
        slot.WindowHandle = program.window;
        slot.WindowProcessId = program.windowProcessId;
        slot.Command = std::move(program.command);
        slot.EventName = std::move(program.eventName);
        slot.EndTick = core.svc.clock->TickMs() + std::uint64_t(program.closeSeconds) * 1000;
        slot.CloseRequestedTick.reset();
        core.scheduler.gQueuePending = true;
        return i;
    }
    return 0;
}

int CountQueued(const TermQueueTable& queue) {
    int count = 0;
    for (int i = 1; i <= kTermQueueSlots; ++i) count += queue[i].InUse == 1 ? 1 : 0;
    return count;
}

int QueuedSlotFor(const TermQueueTable& queue, EventId event) {
    if (event == kNoEventId) return 0;
    for (int i = 1; i <= kTermQueueSlots; ++i)
        if (queue[i].InUse == 1 && queue[i].Event == event) return i;
    return 0;
}

bool IsQueuedFor(const TermQueueTable& queue, EventId event) { return QueuedSlotFor(queue, event) != 0; }

void ClearSlot(TermSlot& slot) {
    slot.InUse = 0;
    slot.ProcessHandle.reset();
    slot.CloseRequestedTick.reset();
}

void ClearQueue(TermQueueTable& queue) {
    for (int i = 1; i <= kTermQueueSlots; ++i) ClearSlot(queue[i]);
}

void EndSlotNow(TermSlot& slot, const Clock& clock) {
    const LocalDateTime now = clock.Now();
    slot.EndTimer = SecondsSinceMidnight(now);
    slot.EndTime = now;
    slot.EndTick = clock.TickMs();
}

long SecondsLeft(const TermSlot& slot, const Clock& clock) {
    const std::int64_t ms = std::int64_t(slot.EndTick) - std::int64_t(clock.TickMs());
    return long(ms >= 0 ? ms / 1000 : -((999 - ms) / 1000));
}

void ProcessTerminationQueue(Core& core, QueueParts& parts) {
    TermQueueTable& queue = core.engine.TermQueue;
    BusyGuard pass(queue.passes);
    const bool runner = core.mode.isRunner;
    bool sawInUse = false;

    for (int i = 1; i <= kTermQueueSlots; ++i) {
        Pump(core);
        if (core.gExiting) break;
        // The slot is served with no message pumped, so a pass nested in this
        // one's pumping finds it either untouched or done.
        std::optional<std::pair<int, std::string>> afterClose;
        {
            TermSlot& slot = queue[i];
            if (slot.InUse != 1) continue;
            sawInUse = true;
            // The runner's tick stays out of its due and missed checks meanwhile.
            std::optional<BusyGuard> busy;
            if (runner) busy.emplace(core.scheduler.mBusy);
            if (ServeSlot(core, parts, slot) == SlotStep::Free) {
                const int eventIndex = EventOf(core, slot);
                Info(core, eventIndex, "");
                afterClose.emplace(eventIndex, slot.EventName);
                ClearSlot(slot);
            }
        }
        if (afterClose) {
            if (afterClose->first == kNoEvent) {
                Info(core, kNoEvent, "[DT]" + afterClose->second);
                Info(core, kNoEvent, "No after-close program: the event is no longer in the table");
                Info(core, kNoEvent, "");
            } else {
                RunAfterCloseProgram(core, parts, afterClose->first, afterClose->second);
            }
        }
        const int yield = core.settings.YieldToOthers;
        if (yield == 1 || (yield == 2 && core.scheduler.gQueuePending)) Pump(core);
    }
    // Counted at the end: a run started from the pumping may have queued a
    // program in a slot this pass had already passed.
    const int count = CountQueued(queue);
    if (!runner) core.engine.gQueueInUse = sawInUse || count > 0;
    if (count == 0) core.scheduler.gQueuePending = false;
    parts.status.SetActivityText(QueueStatusText(count));
}

}  // namespace tavrix
