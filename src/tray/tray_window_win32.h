#pragma once
// frmNimbo: the tray program's hidden window. It holds the hot link to the
// runner's status (its hidden Label3), the icon in the notification area and
// the icon's menu; it starts a runner when none answers.
#include <windows.h>

#include <memory>
#include <string>

#include "core/clock.h"
#include "tray/tray_model.h"
#include "win/dde_win32.h"
#include "win/message_pump_win32.h"
#include "win/runner_host_win32.h"
#include "win/system_services_win32.h"

namespace tavrix {

inline constexpr char kTrayWindowClass[] = "TavrixNimbo";

struct TrayOptions {
    HINSTANCE instance = nullptr;
    std::string appDir;  // ends in a backslash
    bool isNT = false;
    bool trayCapable = true;
};

class TrayWindow {
public:
    static std::unique_ptr<TrayWindow> Create(const TrayOptions& options);
    ~TrayWindow();
    TrayWindow(const TrayWindow&) = delete;
    TrayWindow& operator=(const TrayWindow&) = delete;

    bool exiting() const { return exiting_; }
    // One pass of the main loop's check: the tray program goes with the
    // runner's window (once the start-up linking is over).
    void CheckRunner();

private:
    explicit TrayWindow(const TrayOptions& options);
    static LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    LRESULT Handle(UINT msg, WPARAM wp, LPARAM lp);

    bool TryLink();
    void BeginLinking();
    void PollStep();
    void OnStatus(const std::string& text);
    void AddIcon();
    void ShowMenu();
    void OnCommand(int id);
    void PauseOrContinue(bool pause);
    void OpenMainProgram();
    void Unload();
    std::string MenuStateText();

    TrayOptions options_;
    HWND hwnd_ = nullptr;
    HICON icon_ = nullptr;
    UINT taskbarCreated_ = 0;
    bool exiting_ = false;
    bool iconShown_ = false;
    bool useServiceControl_ = false;
    bool inCommand_ = false;
    bool lastStartAccepted_ = true;
    std::string status_;
    std::string pendingStatus_;
    std::unique_ptr<win::DdeClient> link_;
    std::unique_ptr<RunnerStartPoll> poll_;
    ULONGLONG lastRelink_ = 0;
    win::SystemClock clock_;
    Win32MessagePump pump_;
    win::Win32RunnerHost host_;
};

}  // namespace tavrix
