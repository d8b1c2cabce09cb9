/*
 * Turns a due run into a log line and a last-run stamp without starting anything, so scans driven
 * without the engine still leave the stamps that watch intervals read.
 */
#include "core/slot_dispatcher.h"

#include <string>

#include "core/event_fields.h"
#include "core/event_log.h"
#include "core/event_table.h"
#include "core/run_stamp_record.h"

namespace tavrix {

void LoggingDispatcher::Run(Core& core, int eventIndex, const std::string& trigger, const LocalDateTime&) {
    const EventRecord& e = core.EventTable[std::size_t(eventIndex)];
    std::string line = "[DT]Due:";
    // An event with no description is named by its index: index 4 gives "[DT]Due: Event #4".
    line += e[fldDescription].empty() ? " Event #" + std::to_string(eventIndex) : " " + e[fldDescription];
    if (!trigger.empty()) line += " [trigger " + trigger + "]";
    WriteLog(core, eventIndex, line, kLogInfo);
    StampLastRun(core, eventIndex, core.svc.clock->Now());
}

}  // namespace tavrix
