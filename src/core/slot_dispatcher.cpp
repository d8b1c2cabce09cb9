#include "core/slot_dispatcher.h"

#include <string>

#include "core/event_fields.h"
#include "core/event_log.h"
#include "core/event_table.h"

namespace tavrix {

void LoggingDispatcher::Run(Core& core, int eventIndex, const std::string& trigger, const LocalDateTime&) {
    EventRecord& e = core.EventTable[eventIndex];
    std::string line = "[DT]Due:";
    line += e[fldDescription].empty() ? " Event #" + std::to_string(eventIndex) : " " + e[fldDescription];
    if (!trigger.empty()) line += " [trigger " + trigger + "]";
    WriteLog(core, eventIndex, line, kLogInfo);
    StampLastRun(core, e, core.svc.clock->Now());
}

}  // namespace tavrix
