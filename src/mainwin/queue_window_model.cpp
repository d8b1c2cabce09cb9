/*
 * Builds the rows the termination-queue window lists, and acts on a slot the user picked.
 * ListQueuedPrograms walks the slots and keeps those in use with time left, and
 * FittingQueueRowText picks the widest row text that the caller's width test accepts.
 * AskAndActOnSlot captures the slot's event and process with RefOfSlot before asking. After the
 * answer, StillQueued confirms the slot still holds that same program before it is cleared or
 * ended.
 */
#include "mainwin/queue_window_model.h"

#include "core/event_log.h"
#include "mainwin/main_window_rules.h"

namespace tavrix {

// nullopt only when CountQueued reports zero; when slots are in use but every one is skipped
// below, an empty vector comes back instead.
std::optional<std::vector<QueueRow>> ListQueuedPrograms(const TermQueueTable& queue, const Clock& clock) {
    if (CountQueued(queue) == 0) return std::nullopt;
    std::vector<QueueRow> rows;
    // Slots are numbered from 1 to kTermQueueSlots inclusive; index 0 is never read.
    for (int i = 1; i <= kTermQueueSlots; ++i) {
        const TermSlot& slot = queue[i];
        if (slot.InUse != 1) continue;
        // Counted on the monotonic clock, as the queue pass counts: the seconds
        // since midnight would jump by a day for a program due after midnight.
        const long left = SecondsLeft(slot, clock);
        // A slot with zero or fewer seconds left is due and waits for the queue pass, so it is not
        // listed.
        if (left <= 0) continue;
        rows.push_back(QueueRow{i, slot.EventIndex, left, slot.Command, slot.EventName});
    }
    return rows;
}

// For eventIndex 3, command "notepad.exe", eventName "Backup" and 12 seconds: Long gives "Event #3
// notepad.exe Backup ends in: 12 seconds", Medium drops the command, Short drops both.
std::string QueueRowText(const QueueRow& row, QueueRowForm form) {
    std::string text = "Event #" + std::to_string(row.eventIndex) + " ";
    if (form == QueueRowForm::Long) text += row.command + " ";
    if (form != QueueRowForm::Short) text += row.eventName + " ";
    return text + "ends in: " + std::to_string(row.secondsLeft) + " seconds";
}

std::string FittingQueueRowText(const QueueRow& row, const std::function<bool(const std::string&)>& fits) {
    // Short is returned without testing, so every row gets text even when nothing fits.
    for (QueueRowForm form : {QueueRowForm::Long, QueueRowForm::Medium}) {
        std::string text = QueueRowText(row, form);
        if (fits(text)) return text;
    }
    return QueueRowText(row, QueueRowForm::Short);
}

// Matches on the stored slot number, not on the row position.
std::optional<int> RowOfSlot(const std::vector<QueueRow>& rows, std::optional<int> slot) {
    if (!slot) return std::nullopt;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].slot == *slot) return int(i);
    return std::nullopt;
}

PromptRequest LeaveQueueQuestion(const std::string& eventName) {
    return CautiousQuestion("Are you sure you want to clear " + eventName + " from the Event Que?\rClearing this event will stop " +
                                std::string(kApplicationTitle) + " from shutting it down.",
                            "Clear Selection");
}

PromptRequest EndNowQuestion(const std::string& eventName) {
    return CautiousQuestion("Are you sure you want to end " + eventName + " Now?", "Clear Selection");
}

QueuedProgramRef RefOfSlot(const TermQueueTable& queue, int slot) {
    const TermSlot& s = queue[slot];
    // The process id is 0 when the slot has no handle.
    return QueuedProgramRef{slot, s.Event, s.ProcessHandle ? s.ProcessHandle->Id() : 0, s.EventName};
}

TermSlot* StillQueued(TermQueueTable& queue, const QueuedProgramRef& ref) {
    TermSlot& s = queue[ref.slot];
    // A slot refilled for the same event by a new process still fails, on the process id.
    if (s.InUse != 1 || s.Event != ref.event) return nullptr;
    const std::uint32_t pid = s.ProcessHandle ? s.ProcessHandle->Id() : 0;
    return pid == ref.processId ? &s : nullptr;
}

bool AskAndActOnSlot(Core& core, int slot, QueueAction action) {
    // An out-of-range or empty slot, or no prompt service, returns false without asking.
    if (slot < 1 || slot > kTermQueueSlots || core.engine.TermQueue[slot].InUse != 1 || !core.svc.prompt) return false;
    const QueuedProgramRef asked = RefOfSlot(core.engine.TermQueue, slot);
    const PromptRequest question =
        action == QueueAction::LeaveQueue ? LeaveQueueQuestion(asked.eventName) : EndNowQuestion(asked.eventName);
    if (core.svc.prompt->Ask(question) != PromptAnswer::Yes) return false;
    TermSlot* still = StillQueued(core.engine.TermQueue, asked);
    if (!still) {
        WriteLog(core, kNoEvent,
                 "[DT]" + asked.eventName + " left the termination queue while its question was open; nothing done",
                 kLogInfo);
        return false;
    }
    if (action == QueueAction::LeaveQueue) {
        ClearSlot(*still);
    } else {
        EndSlotNow(*still, *core.svc.clock);
        // The ended slot is left for the queue pass; gQueuePending is raised for the scheduler.
        core.scheduler.gQueuePending = true;
    }
    return true;
}

}  // namespace tavrix
