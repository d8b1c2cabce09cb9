#pragma once
// The thread's window-message queue behind the portable waits.
#include <functional>

#include "core/wait_seconds.h"

namespace tavrix {

class Win32MessagePump : public MessagePump {
public:
    void PumpPending() override;
    void WaitForMessageOrTimeout(std::uint64_t ms) override;
    void SleepMs(std::uint32_t ms) override;

    // A WM_QUIT met while pumping; the programs end through gExiting, but the
    // request is kept so the owner of the loop can still honour it.
    bool QuitReceived() const { return quitReceived_; }
    int QuitCode() const { return quitCode_; }

private:
    bool quitReceived_ = false;
    int quitCode_ = 0;
};

// Called from any thread: makes this thread's message wait return, so a wait
// for work done elsewhere sees it at once.
std::function<void()> WakerOfThisThread();

}  // namespace tavrix
