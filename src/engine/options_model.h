#pragma once
// The options faces of frmPrompts (0, 1 and 3) without windows:
// what each face shows from the settings, what OK stores, and the checks of
// the timer boxes with their refusal texts.
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "core/prompt.h"
#include "core/settings.h"

namespace tavrix {

inline constexpr int kPreferencesFace = 0;
inline constexpr int kTimerFace = 1;
inline constexpr int kRemoteFace = 3;

// The dialog caption of a face; empty for a face this dialog does not show.
std::string_view OptionsCaption(int face);

// Face 0. confirm[i] is the Confirm bit 1 << i: exit, run now, password
// secure, delete/clear/paste.
struct PreferencesOptions {
    std::array<bool, 4> confirm{};
    bool useTrayIcon = false;  // DoTBar
    bool showHelpBar = false;  // not StopHelp
    bool hideMouse = false;    // HideCursor
    bool operator==(const PreferencesOptions&) const = default;
};
PreferencesOptions ReadPreferences(const Settings& settings);
// Confirm keeps no bits beyond the four boxes; the flags are stored -1/0.
void StorePreferences(Settings& settings, const PreferencesOptions& options);

// Face 1: the working copies, stored only by OK.
struct TimerOptions {
    long checkFreq = 250;
    int yieldToOthers = 1;  // index in YieldChoices()
    long recheck = 60;
    bool checkMissed = false;
    int rerunOpt = 0;  // 0 Log, 1 Notify, 2 Run
    bool operator==(const TimerOptions&) const = default;
};
TimerOptions ReadTimerOptions(const Settings& settings);
// CheckMissed is stored 1 or 0.
void StoreTimerOptions(Settings& settings, const TimerOptions& options);

// The items of the yield list, for YieldToOthers 0, 1 and 2.
const std::array<const char*, 3>& YieldChoices();

// The number a timer box holds, as its text is read: the leading number,
// rounded to a whole one; far too large numbers stay far out of range.
long TimerBoxNumber(std::string_view text);

enum class TimerBox { CheckFreq, Recheck };
// Leaving a box: a typed value within the box's limits stays; any other is
// refused with the message, and the box goes back to the stored setting.
struct TimerBoxVerdict {
    long value = 0;
    std::optional<PromptRequest> refusal;
};
TimerBoxVerdict CheckTimerBox(TimerBox box, long typed, const Settings& settings);

// Face 3.
struct RemoteOptions {
    bool allowRemote = false;
    bool multiInstance = false;
    bool updateData = false;
    bool operator==(const RemoteOptions&) const = default;
};
RemoteOptions ReadRemoteOptions(const Settings& settings);
void StoreRemoteOptions(Settings& settings, const RemoteOptions& options);

}  // namespace tavrix
