#pragma once
// DoMacro: one run of a multi-event ("Multi"). It runs the events and delays of
// its step list in order, when its only-run-if condition allows, and stops early
// when its cancel-if condition holds after a step. A program event that a step
// starts with a close timer is waited for until the termination queue has
// closed it, so the next step finds it gone.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/core_state.h"
#include "core/schedule_probes.h"
#include "core/run_dispatcher.h"
#include "engine/engine_status.h"

namespace tavrix {

// What the memory and disk conditions measure, in bytes.
class SystemMeasures {
public:
    virtual ~SystemMeasures() = default;
    virtual double AvailablePhysicalBytes() = 0;
    virtual double AvailableVirtualBytes() = 0;
    // Bytes available to this user on the drive of the folder; 0 when unknown.
    virtual double FreeDiskBytes(const std::string& folder) = 0;
};

struct MultiEventParts {
    // Runs the Alarm, Task, Inet and Backup steps (and the Event steps when
    // runProgramEvent is empty).
    EventEngine& engine;
    WindowProbe& windows;
    SystemMeasures& measures;
    EngineStatus& status;
    Notifier& notifier;
    // Runs gRunIndex as a program event and gives DoEvent's result, which the
    // App Exit Status condition compares. Empty: engine.DoEvent, result 0.
    std::function<long(Core&)> runProgramEvent = nullptr;
    // One pass over the termination queue.
    std::function<void(Core&)> processQueue = nullptr;
    // The main window's clock label; the runner has none.
    std::function<void(Core&)> refreshClock = nullptr;
    // Whether the URL answers. Empty: every URL counts as not available, so
    // "Http connect OK" never holds and "Http connect Fail" always does.
    std::function<bool(Core&, std::string& url)> isUrlAvailable = nullptr;
};

// Runs the multi-event core.scheduler.gRunIndex. Leaves gRunIndex at the last
// event step's index and gAlarmIndex at the last alarm step's.
void DoMacro(Core& core, MultiEventParts& parts);

// The non-empty steps of a step list ("<ML>" then each step followed by the
// character 164; text after the last one is no step); none when the list does
// not begin with "<ML>".
std::vector<std::string> MacroSteps(std::string_view list);

// Whether the file holds the text: in one of its comma-separated fields (quotes
// around a field dropped) or in one of its lines; exact case. A missing or
// unreadable file holds nothing, and an empty text is held by any file with a
// non-empty line.
bool FileContainsText(FileSystem& fs, const std::string& path, std::string_view text);

// The root of the drive a folder lies on ("C:\", "\\server\share\"); the folder
// itself when it names no drive.
std::string DriveRootOf(std::string_view folder);

}  // namespace tavrix
