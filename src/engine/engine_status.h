#pragma once
// Where the engine's texts go: the main window's activity and error lines, or
// the runner's status text (the runner has no error line).
#include <string>

namespace tavrix {

class EngineStatus {
public:
    virtual ~EngineStatus() = default;
    // The main window's Label3; the runner's RunnerStatusText.
    virtual void SetActivityText(const std::string& text) = 0;
    // The main window's Label4; the runner shows none.
    virtual void SetErrorLine(const std::string& text) = 0;
};

}  // namespace tavrix
