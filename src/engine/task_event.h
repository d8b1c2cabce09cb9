#pragma once
// DoTask: one run of an event of the kind "Task" (end the session or this
// program, type keys into a window, open a Control Panel applet, a file
// operation) or "Inet" (handed to the transfer and mail routines).
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/clock.h"
#include "core/core_state.h"
#include "core/event_table.h"
#include "core/run_dispatcher.h"
#include "engine/engine_status.h"
#include "engine/keystroke_list.h"
#include "engine/process_control.h"
#include "engine/send_keys_parser.h"

namespace tavrix {

// The transfer and mail routines of "Inet" events, by fldInetFunction. Each
// works on the event it is given and reports its own failures.
struct InetRoutines {
    std::function<void(Core&, int eventIndex)> httpDownload, ftpUpload, ftpDownload, sendEmail;
};

enum class SessionEnd { LogOff, ShutDown, Reboot, PowerOff };

// Everything that ends this machine's session or another machine's. Tests
// replace it: no test may shut down the machine it runs on.
class SystemShutdown {
public:
    virtual ~SystemShutdown() = default;
    // Failures are logged for gRunIndex; the shut-down is tried either way.
    virtual void EnableShutdownPrivilege(Core& core, bool remote) = 0;
    virtual ErrorInfo EndSession(SessionEnd how, bool force) = 0;
    virtual ErrorInfo Hibernate(bool force) = 0;
    virtual ErrorInfo ShutDownRemote(const RemoteShutdown& request) = 0;
};

struct ListedFile {
    std::string name;                       // without the folder
    std::optional<LocalDateTime> modified;  // local time; none when unreadable
};

// The ordinary files of a folder ("" = the current folder; otherwise it ends
// in "\" or ":"), for wildcards and the age test. Matching is done by the
// caller on the long names, so a short-name alias never widens a delete.
class FolderLister {
public:
    virtual ~FolderLister() = default;
    virtual std::vector<ListedFile> FilesIn(const std::string& folder) = 0;
};

struct TaskParts {
    ProcessActions& processes;
    WindowActions& windows;
    KeySender& keys;
    RecycleBin& recycleBin;
    EngineStatus& status;
    Notifier& notifier;
    SystemShutdown& shutdown;
    FolderLister& folders;
    // "Exit Tavrix": asks this program to end by its normal shut-down path.
    std::function<void(Core&)> endProgram;
    InetRoutines inet;
};

// Runs core.scheduler.gRunIndex. Returns the run's error message, "" when it
// had none.
std::string DoTask(Core& core, TaskParts& parts);

// " Name", " Task #3"; in the runner " (Name)", " (Task #3)".
std::string TaskDisplayName(const Core& core, int index);

// The applet command of a CplApplet caption and fldKeyDelay tab text, with
// rundll32.exe by its full path; none when the caption is not an applet of
// this program (or the system folder is not known).
std::optional<std::string> ControlPanelCommand(const Core& core, std::string_view caption, std::string_view tab);

// File masks as the file system reads them: "*" any run, "?" one character,
// letter case ignored.
bool HasWildcard(std::string_view name);
bool MatchesFileMask(std::string_view name, std::string_view mask);

// Whole date-interval boundaries from `from` to `to` ("h", "d", "ww" with
// weeks starting on Sunday, "m"); none for another interval.
std::optional<long> DateIntervalsBetween(std::string_view interval, const LocalDateTime& from,
                                         const LocalDateTime& to);

}  // namespace tavrix
