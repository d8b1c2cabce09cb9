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

}  // namespace tavrix
