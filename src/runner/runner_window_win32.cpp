#include "runner/runner_window_win32.h"

#include "core/event_log.h"
#include "core/run_dispatcher.h"
#include "core/wait_seconds.h"
#include "runner/runner_service_win32.h"
#include "win/runner_host_win32.h"

namespace tavrix {

std::unique_ptr<RunnerWindow> RunnerWindow::Load(HINSTANCE instance, Core& core) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = &RunnerWindow::WndProc;
    wc.hInstance = instance;
    wc.hIcon = ::LoadIconA(instance, MAKEINTRESOURCEA(1));
    if (!wc.hIcon) wc.hIcon = ::LoadIconA(nullptr, MAKEINTRESOURCEA(32512));  // IDI_APPLICATION
    wc.lpszClassName = kRunnerWindowClass;
    ::RegisterClassA(&wc);

    std::unique_ptr<RunnerWindow> self(new RunnerWindow(core));
    // No border, minimised and off the screen: it is never meant to be seen.
    const std::string title(kRunnerTitle);
    self->hwnd_ = ::CreateWindowExA(WS_EX_TOOLWINDOW, kRunnerWindowClass, title.c_str(), WS_POPUP | WS_MINIMIZE,
                                    -32000, -32000, 120, 40, nullptr, nullptr, instance, self.get());
    if (!self->hwnd_) return nullptr;
    ::CreateWindowExA(0, "STATIC", "", WS_CHILD, 0, 0, 100, 16, self->hwnd_,
                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(kRunnerLabel3Id)), instance, nullptr);
    ::CreateWindowExA(0, "EDIT", "", WS_CHILD, 0, 20, 100, 16, self->hwnd_,
                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(kRunnerZipTextId)), instance, nullptr);

    RunnerWindow* raw = self.get();
    self->dde_ = std::make_unique<win::DdeServer>(kRunnerDdeService, kRunnerDdeTopic, kRunnerStatusItem,
                                                  [raw](std::string_view command) {
                                                      // Inside the DDE transaction only the answer is
                                                      // given; the command runs on the window's turn.
                                                      raw->commands_.emplace_back(command);
                                                      ::PostMessageA(raw->hwnd_, kMsgRunnerCommand, 0, 0);
                                                      return ParseRunnerCommand(command) != RunnerCommand::Refused;
                                                  });
    if (!self->dde_->ok()) WriteLog(core, kNoEvent, std::string_view("[DT]DDE control channel unavailable"), kLogError);
    ::ShowWindow(self->hwnd_, SW_HIDE);
    return self;
}

RunnerWindow::~RunnerWindow() {
    dde_.reset();
    if (hwnd_) {
        ::SetWindowLongPtrA(hwnd_, GWLP_USERDATA, 0);
        ::DestroyWindow(hwnd_);
    }
}

void RunnerWindow::SetStatusText(const std::string& text) {
    status_ = text;
    if (HWND label = ::GetDlgItem(hwnd_, kRunnerLabel3Id)) ::SetWindowTextA(label, text.c_str());
    if (dde_) dde_->Publish(text);
}

void RunnerWindow::PumpPending() {
    if (core_.svc.pump) core_.svc.pump->PumpPending();
}

void RunnerWindow::LogServiceEvent(int type, int eventId, const std::string& text) {
    ReportServiceEvent(type, eventId, text);
}

void RunnerWindow::ShowBriefly() { ::ShowWindow(hwnd_, SW_SHOWMINNOACTIVE); }

LRESULT CALLBACK RunnerWindow::WndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCTA*>(lp);
        ::SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
        static_cast<RunnerWindow*>(cs->lpCreateParams)->hwnd_ = hwnd;
    }
    auto* self = reinterpret_cast<RunnerWindow*>(::GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (!self) return ::DefWindowProcA(hwnd, msg, wp, lp);
    return self->Handle(msg, wp, lp);
}

LRESULT RunnerWindow::Handle(UINT msg, WPARAM wp, LPARAM lp) {
    static const UINT stopping = ::RegisterWindowMessageA(kRunnerStoppingMessage);
    if (stopping != 0 && msg == stopping) {
        // Any program can send it; only the main or tray program of this
        // folder may spare a close its question.
        if (!win::ProcessRunsProgram(wp, core_.gAppDir + "marlek.exe") &&
            !win::ProcessRunsProgram(wp, core_.gAppDir + "nimbo.exe"))
            return 0;
        return AnswerStopAnnouncement(core_);
    }
    switch (msg) {
        case WM_ACTIVATE:
        case WM_SIZE:
            if (::IsWindowVisible(hwnd_)) ::ShowWindow(hwnd_, SW_HIDE);
            return 0;
        case WM_SHOWWINDOW:
            // Start shows the window; it goes again as soon as it is shown.
            if (wp) ::PostMessageA(hwnd_, WM_SIZE, 0, 0);
            break;
        case WM_CLOSE:
            // Accepted or not, the window stays until the loop's shut-down unloads it.
            DecideRunnerClose(core_, *this);
            return 0;
        case WM_QUERYENDSESSION:
            // Never stands in the way of a log-off or shut-down, locked or
            // running: the save follows in WM_ENDSESSION.
            endSession_.Queried(lp);
            return TRUE;
        case WM_ENDSESSION:
            // The session ends without the loop getting another pass.
            if (endSession_.Ends(wp, lp)) EndOfSession(core_);
            return 0;
        case kMsgRunnerCommand: {
            std::vector<std::string> commands;
            commands.swap(commands_);
            for (const std::string& command : commands) ExecuteRunnerCommand(core_, *this, command);
            return 0;
        }
        case kMsgServiceOrders:
            // The wake-up alone orders nothing: another program can post it too.
            for (ServiceOrder order : TakeServiceOrders()) CarryOut(order);
            return 0;
        default:
            break;
    }
    return ::DefWindowProcA(hwnd_, msg, wp, lp);
}

void RunnerWindow::CarryOut(ServiceOrder order) {
    switch (order) {
        case ServiceOrder::Start: ReportServiceEventDone(order, OnServiceStart(core_, *this)); return;
        case ServiceOrder::Stop: OnServiceStop(core_, *this); return;
        case ServiceOrder::Pause: ReportServiceEventDone(order, OnServicePause(core_, *this)); return;
        case ServiceOrder::Continue: ReportServiceEventDone(order, OnServiceContinue(core_, *this)); return;
    }
}

}  // namespace tavrix
