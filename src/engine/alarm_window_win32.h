#pragma once
// frmMessage, the alarm window, built in code so the main program and the
// runner show the same window without a resource. All decisions are the
// AlarmSession's; this class draws, measures and reports.
#include <windows.h>

#include <memory>
#include <string>

#include "engine/alarm_model.h"

namespace tavrix {

inline constexpr int kAlarmCloseId = 1001;    // Command1
inline constexpr int kAlarmMuteId = 1002;     // cmdMute
inline constexpr int kAlarmPictureId = 1003;  // Picture1
inline constexpr const char* kAlarmWindowClass = "TavrixAlarmWindow";

// winmm's PlaySoundA.
class WinmmAlarmSound : public AlarmSound {
public:
    bool Play(const std::string& path) override;
    void Stop() override;
    void Beep() override;
};

class AlarmWindow {
public:
    // `tickMs` is the period of both timers (a second; shorter in tests).
    explicit AlarmWindow(AlarmSound& sound, UINT tickMs = 1000);
    ~AlarmWindow();
    AlarmWindow(const AlarmWindow&) = delete;
    AlarmWindow& operator=(const AlarmWindow&) = delete;

    // Shows the alarm of core.gAlarmIndex. There is one window: while it is
    // open a further request only brings it to the front. Modal: returns when
    // the window is closed, with `owner` disabled meanwhile.
    void Show(Core& core, bool modal, HWND owner = nullptr);

    bool IsOpen() const;
    HWND window() const;
    // The message as the last paint drew it, its lines joined by CR LF.
    std::string LastPaintedText() const;

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace tavrix
