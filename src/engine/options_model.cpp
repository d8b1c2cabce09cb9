/*
 * Translates between Settings and the value structs of the three option faces, with no windows
 * involved. Preference flags are stored as -1 or 0 and the four confirm choices as the low bits of
 * Confirm, while the timer settings pass through as they are. The timer boxes are checked against
 * fixed inclusive limits, and a refused value is replaced by the saved setting, which the rule
 * reaches through a member pointer.
 */
#include "engine/options_model.h"

#include <cmath>

#include "core/event_table.h"

namespace tavrix {
namespace {

// On is stored as -1, off as 0.
int Flag(bool on) { return on ? -1 : 0; }

struct BoxRule {
    long low, high;
    long Settings::*setting;
    const char* message;
};

// Each rule holds the box's inclusive limits, the setting a refused value returns to, and the
// refusal text.
const BoxRule& RuleOf(TimerBox box) {
    static const BoxRule kFreq{100, 1000, &Settings::CheckFreq,
                               "Checking frequency must be between 100 and 1000\n"
                               "milliseconds. Too quick and I'll explode, too slow and\n"
                               "I'll get bored."};
    static const BoxRule kRecheck{1, 1440, &Settings::Recheck,
                                  "Recheck timer must be between 1 and 1440 minutes (24 hours)"};
    return box == TimerBox::CheckFreq ? kFreq : kRecheck;
}

}  // namespace

std::string_view OptionsCaption(int face) {
    switch (face) {
        case kPreferencesFace: return "Preferences";
        case kTimerFace: return "Timer Options";
        case kRemoteFace: return "Remote Session Options";
        default: return {};
    }
}

PreferencesOptions ReadPreferences(const Settings& settings) {
    PreferencesOptions o;
    // Bit i of Confirm sets confirm[i]; Confirm 5 ticks exit and password secure, and any higher
    // bits are ignored.
    for (int i = 0; i < 4; ++i) o.confirm[size_t(i)] = (settings.Confirm & (1L << i)) != 0;
    o.useTrayIcon = settings.DoTBar != 0;
    // The help bar shows when StopHelp is 0, the reverse of the stored flag.
    o.showHelpBar = settings.StopHelp == 0;
    o.hideMouse = settings.HideCursor != 0;
    return o;
}

void StorePreferences(Settings& settings, const PreferencesOptions& options) {
    long confirm = 0;
    for (int i = 0; i < 4; ++i)
        if (options.confirm[size_t(i)]) confirm |= 1L << i;
    settings.Confirm = confirm;
    settings.HideCursor = Flag(options.hideMouse);
    settings.StopHelp = Flag(!options.showHelpBar);
    settings.DoTBar = Flag(options.useTrayIcon);
}

TimerOptions ReadTimerOptions(const Settings& settings) {
    return TimerOptions{settings.CheckFreq, settings.YieldToOthers, settings.Recheck, settings.CheckMissed != 0,
                        settings.RerunOpt};
}

void StoreTimerOptions(Settings& settings, const TimerOptions& options) {
    settings.CheckFreq = options.checkFreq;
    settings.YieldToOthers = options.yieldToOthers;
    settings.Recheck = options.recheck;
    settings.CheckMissed = options.checkMissed ? 1 : 0;
    settings.RerunOpt = options.rerunOpt;
}

const std::array<const char*, 3>& YieldChoices() {
    static const std::array<const char*, 3> kChoices{"Nobody...  Me First!", "All running programs",
                                                      "Programs we launch"};
    return kChoices;
}

long TimerBoxNumber(std::string_view text) {
    // nearbyint rounds in the current rounding mode, half to even by default, so 2.5 gives 2 and
    // 3.5 gives 4.
    const double n = std::nearbyint(LeadingNumber(text));
    // Clamped before the cast, so 1e12 becomes 2147483647 and is then refused by CheckTimerBox
    // instead of overflowing.
    constexpr double kFar = 2147483647.0;
    if (n > kFar) return 2147483647L;
    if (n < -kFar) return -2147483647L;
    return long(n);
}

TimerBoxVerdict CheckTimerBox(TimerBox box, long typed, const Settings& settings) {
    const BoxRule& rule = RuleOf(box);
    // Both limits stand: 100 and 1000 pass for the frequency, 1 and 1440 for the recheck.
    if (typed >= rule.low && typed <= rule.high) return TimerBoxVerdict{typed, std::nullopt};
    PromptRequest refusal;
    refusal.text = rule.message;
    refusal.title = "Sorry, I can't do that";
    refusal.icon = PromptIcon::Exclamation;
    // The refused value is replaced by the current setting, read through the rule's member
    // pointer.
    return TimerBoxVerdict{settings.*rule.setting, refusal};
}

RemoteOptions ReadRemoteOptions(const Settings& settings) {
    return RemoteOptions{settings.Allow_Remote, settings.Remote_Multinstance, settings.Remote_Update};
}

void StoreRemoteOptions(Settings& settings, const RemoteOptions& options) {
    settings.Allow_Remote = options.allowRemote;
    settings.Remote_Multinstance = options.multiInstance;
    settings.Remote_Update = options.updateData;
}

}  // namespace tavrix
