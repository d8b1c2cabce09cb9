#pragma once
// What frmQued shows of the termination queue: a row per queued program with
// its seconds left, in the longest form that fits, and the two questions
// before a program leaves the queue or is closed at once.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/clock.h"
#include "core/core_state.h"
#include "core/prompt.h"
#include "engine/termination_queue.h"

namespace tavrix {

inline constexpr std::string_view kEmptyQueueRow = "No Events in the Que";

struct QueueRow {
    int slot = 0;
    long eventIndex = 0;
    long secondsLeft = 0;
    std::string command;
    std::string eventName;
};

// The queued programs not yet due, in slot order; nullopt when no slot is in
// use (the window then shows kEmptyQueueRow). A slot whose time is up but
// which the queue pass has not served yet is left out.
std::optional<std::vector<QueueRow>> ListQueuedPrograms(const TermQueueTable& queue, const Clock& clock);

enum class QueueRowForm { Long, Medium, Short };
std::string QueueRowText(const QueueRow& row, QueueRowForm form);
// The long form when it fits, else the medium, else the short one.
std::string FittingQueueRowText(const QueueRow& row, const std::function<bool(const std::string&)>& fits);

// The row to select after a rebuild: the one of the slot selected before, so
// a row that vanished above it never shifts the selection onto another
// program. nullopt when that slot is no longer listed.
std::optional<int> RowOfSlot(const std::vector<QueueRow>& rows, std::optional<int> slot);

PromptRequest LeaveQueueQuestion(const std::string& eventName);
PromptRequest EndNowQuestion(const std::string& eventName);

// The program a question about a slot is about: the slot, and the event and
// process that filled it. The question pumps messages; meanwhile the queue
// may serve the slot and fill it again, even for the same event.
struct QueuedProgramRef {
    int slot = 0;
    EventId event = kNoEventId;
    std::uint32_t processId = 0;
    std::string eventName;
};
QueuedProgramRef RefOfSlot(const TermQueueTable& queue, int slot);
// The slot while it still holds that program; nullptr once it does not.
TermSlot* StillQueued(TermQueueTable& queue, const QueuedProgramRef& ref);

enum class QueueAction { LeaveQueue, EndNow };
// "Clear" and "End Now" on a slot: asks (core.svc.prompt) and, on Yes, acts on
// the program asked about when the slot still holds it; when it does not,
// nothing is done and the log says so. True when it acted.
bool AskAndActOnSlot(Core& core, int slot, QueueAction action);

}  // namespace tavrix
