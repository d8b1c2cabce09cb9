#pragma once
// A started program and a window as the core keeps them (the termination
// queue holds both); the engine and the platform layer make and use them.
#include <cstdint>
#include <memory>

namespace tavrix {

using WindowId = std::uintptr_t;
inline constexpr WindowId kNoWindow = 0;

// The exit code a process reports while it runs; a program may also end with
// it, so "running" is decided by waiting on the process, never by the code.
inline constexpr long kStillActive = 259;

struct ProcessStatus {
    bool readable = false;  // the exit code could be read
    bool running = false;
    long exitCode = -1;     // kStillActive while running
};

class StartedProcess {
public:
    virtual ~StartedProcess() = default;  // releases the handle
    virtual std::uint32_t Id() const = 0;
    virtual ProcessStatus Status() = 0;
    // Ends the process at once with exit code 0.
    virtual bool Terminate() = 0;
    // Blocks up to ms for the process to end; true when it has.
    virtual bool WaitForExit(std::uint32_t ms) = 0;
};
using ProcessPtr = std::unique_ptr<StartedProcess>;

}  // namespace tavrix
