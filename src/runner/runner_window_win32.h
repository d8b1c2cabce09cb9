#pragma once
// frmWexlo: the runner's only window. Never shown; other programs find it by
// its caption, read its status text over DDE and send it the control
// commands; the service layer brings it the service control manager's events.
#include <windows.h>

#include <memory>
#include <vector>
#include <string>

#include "core/core_state.h"
#include "engine/engine_status.h"
#include "runner/runner_control.h"
#include "runner/runner_service_win32.h"
#include "win/dde_win32.h"
#include "win/end_session_win32.h"

namespace tavrix {

inline constexpr int kRunnerLabel3Id = 3;
inline constexpr int kRunnerZipTextId = 4;
inline constexpr char kRunnerWindowClass[] = "TavrixWexlo";

// Posted by the service layer's thread: orders of the service control manager
// wait in its queue (TakeServiceOrders); the window reports each outcome back.
inline constexpr UINT kMsgServiceOrders = WM_APP + 10;
// Posted by the DDE server's execute callback: run the queued commands.
inline constexpr UINT kMsgRunnerCommand = WM_APP + 14;

class RunnerWindow : public RunnerSurface {
public:
    // Creates the hidden window and its DDE server; nullptr when the window
    // cannot be made.
    static std::unique_ptr<RunnerWindow> Load(HINSTANCE instance, Core& core);
    ~RunnerWindow() override;
    RunnerWindow(const RunnerWindow&) = delete;
    RunnerWindow& operator=(const RunnerWindow&) = delete;

    HWND hwnd() const { return hwnd_; }
    bool ddeReady() const { return dde_ && dde_->ok(); }

    std::string StatusText() override { return status_; }
    void SetStatusText(const std::string& text) override;
    void PumpPending() override;
    void LogServiceEvent(int type, int eventId, const std::string& text) override;
    void ShowBriefly() override;

private:
    explicit RunnerWindow(Core& core) : core_(core) {}
    static LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    LRESULT Handle(UINT msg, WPARAM wp, LPARAM lp);
    void CarryOut(ServiceOrder order);

    Core& core_;
    HWND hwnd_ = nullptr;
    std::string status_;
    std::vector<std::string> commands_;
    std::unique_ptr<win::DdeServer> dde_;
    win::EndSessionGate endSession_;
};

// The engine's texts on Label3; the runner has no error line.
class RunnerStatus : public EngineStatus {
public:
    RunnerWindow* window = nullptr;
    void SetActivityText(const std::string& text) override {
        if (window) window->SetStatusText(text);
    }
    void SetErrorLine(const std::string&) override {}
};

}  // namespace tavrix
