#pragma once
// What the tray program decides: its three settings words, whether it may
// start, the icon's tip, its pop-up menu, what a status text means, and the
// start-and-poll rules when no runner answers its link.
#include <cstdint>
#include <string>
#include <string_view>

namespace tavrix {

class FileSystem;

inline constexpr std::string_view kTrayTitle = "Brastel TB";
inline constexpr std::string_view kTrayIdleTip = "Brastel (idle)";

struct TraySettings {
    bool ShowTSMsg = true;
    bool Allow_Remote = true;
    bool Remote_Multinstance = false;
};

// marlek.ini in the program folder: [Toolbar] ShowTSMsg, [Remote_Options]
// Allow_Remote and Remote_Multinstance. A missing or empty key keeps its
// default; any other value is true only when it is exactly "True".
TraySettings ReadTraySettings(FileSystem& fs, const std::string& appDir);
// ShowTSMsg as "True" or "False", the rest of the file as it was. False when
// the file could not be written (or read: it is then left alone).
bool WriteTraySettings(FileSystem& fs, const std::string& appDir, const TraySettings& settings);

enum class TrayStart { Go, EndSilently, EndWithMessage };
struct TrayStartDecision {
    TrayStart what = TrayStart::Go;
    std::string message;
};
TrayStartDecision DecideTrayStart(bool remoteSession, const TraySettings& settings, bool previousInstance);

// A notification area to put the icon in: NT above 3.50, or any 9x.
bool TrayCapable(bool isNT, unsigned long major, unsigned long minor);

std::string TrayTip(std::string_view status);

struct TrayMenuState {
    bool showPause = false;
    bool showContinue = false;
    bool showSep2 = false;
};
// `state`: the service's state word when the service is used, else the status text.
TrayMenuState TrayMenuFor(std::string_view state);

// A status text holding "Service Stop" anywhere ends the tray program.
bool StatusEndsTray(std::string_view status);

// Starting a runner when none answered the link, then polling the link. One
// start at a time: a started runner is given the whole wait, and another
// start is made only when the one before has exited. With the service
// installed only the service is started, and only when it is not already on
// its way (then it is just waited for).
class RunnerStartPoll {
public:
    static constexpr std::uint64_t kWaitMs = 15000;
    static constexpr std::uint32_t kPollMs = 200;
    static constexpr int kProgramStarts = 4;

    enum class Action {
        Wait,          // poll again in kPollMs
        StartService,  // start the service (once)
        StartProgram,  // run wexlo.exe
        Linked,        // done: the link holds
        GiveUp,        // stop trying; the icon shows the idle tip
        Fail,          // the not-installed message, then the tray program ends
    };
    struct Inputs {
        std::uint64_t nowMs = 0;
        bool linked = false;
        std::string serviceState;       // when the service is installed
        bool startedProcessEnded = false;  // the program start made last has exited
        bool startAccepted = true;      // the start made last did happen
    };

    explicit RunnerStartPoll(bool serviceInstalled) : service_(serviceInstalled) {}
    Action Step(const Inputs& in);
    int starts() const { return starts_; }
    bool done() const { return done_; }

private:
    Action Finish(Action a) {
        done_ = true;
        return a;
    }
    bool service_;
    bool first_ = true;
    bool done_ = false;
    int starts_ = 0;
    std::uint64_t since_ = 0;
};

inline constexpr std::string_view kTrayNotInstalledMessage =
    "Unable to start Brastel.  The service doesn't appear to be installed!";

}  // namespace tavrix
