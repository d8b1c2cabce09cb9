#pragma once
// Before a session ends the system asks every top-level window, waiting for
// the answer, and then tells it whether the session ends. A WM_ENDSESSION
// that follows no such question of the same session end comes from some other
// program and ends nothing; nor does a question that was only posted, since
// nobody waits for its answer.
#include <windows.h>

#include <optional>
#include <utility>

namespace tavrix::win {

class EndSessionGate {
public:
    // WM_QUERYENDSESSION, with its flags (log-off, critical, ...).
    void Queried(LPARAM flags) {
        if (::InSendMessage()) asked_ = flags;
        else asked_.reset();
    }
    // WM_ENDSESSION: true when the session ends now, as the question said.
    bool Ends(WPARAM ending, LPARAM flags) {
        const std::optional<LPARAM> asked = std::exchange(asked_, std::nullopt);
        return ending && asked && *asked == flags;
    }

private:
    std::optional<LPARAM> asked_;
};

}  // namespace tavrix::win
