#pragma once
// Where a due slot goes: the due scan and the missed-event check hand each
// run through this one interface (the programs' run dispatcher, or a logger).
#include <string>

#include "core/calendar.h"
#include "core/core_state.h"

namespace tavrix {

// Where a due event goes. The scan has set gRunIndex (and, in the main
// program, gRunTrigger) before the call.
class RunDispatcher {
public:
    virtual ~RunDispatcher() = default;
    // `slot` is the local date and time the schedule named. A run may come
    // late (a long run or an open dialog held the scan, a catch-up went past
    // midnight): what belongs to the slot's day is judged by that day, not by
    // the clock's.
    virtual void Run(Core& core, int eventIndex, const std::string& trigger, const LocalDateTime& slot) = 0;
};

// For tests that scan without the engine: logs the run it would make (at the
// event's log level) and stamps the last run, so watch intervals behave as
// they do with it.
class LoggingDispatcher : public RunDispatcher {
public:
    void Run(Core& core, int eventIndex, const std::string& trigger, const LocalDateTime& slot) override;
};

}  // namespace tavrix
