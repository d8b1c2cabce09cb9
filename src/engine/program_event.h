#pragma once
// DoEvent: one run of an event of the kind "Event". It closes a named window
// first, starts the program or opens the document (also as another user),
// waits for the program's window, types the keystroke list into it and hands
// the program to the termination queue when it has a close timer.
#include <string>
#include <string_view>

#include "core/core_state.h"
#include "core/run_dispatcher.h"
#include "engine/engine_status.h"
#include "engine/keystroke_list.h"
#include "engine/process_control.h"
#include "engine/send_keys_parser.h"

namespace tavrix {

struct ProgramEventParts {
    ProcessActions& processes;
    WindowActions& windows;
    KeySender& keys;
    RecycleBin& recycleBin;
    EngineStatus& status;
    Notifier& notifier;
    // This program's own window (the main window, or the runner's) and its
    // title: keys and close timers never go there.
    WindowId ownWindow = kNoWindow;
    std::string ownTitle;
};

// Runs core.scheduler.gRunIndex. Returns the program's exit code when it had
// ended when last read, 259 while it ran, -1 when it was never read; the
// runner returns 0 at once when it is exiting.
long DoEvent(Core& core, ProgramEventParts& parts);

// fldTerminateAfter in seconds: minutes × 60, rounded; "" is 60; 0 = no timer.
long CloseTimerSeconds(std::string_view terminateAfter);
// The document named by fldCmdLine as a command line holds it: in double
// quotes when it has a blank, keeping a quote it already has at either end.
std::string QuoteDocument(std::string_view text);
// Why a start failed, by the shell open's result code (0 for other starts).
std::string StartErrorReason(long code);
// " Name", " Event #3"; in the runner " (Name)", " (Event #3)".
std::string ProgramEventName(const Core& core, int index);

}  // namespace tavrix
