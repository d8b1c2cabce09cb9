#pragma once
// Every run of an event passes through here: the scheduled runs of the due scan
// and the missed-event check, the user's Run Now and the /R list at start-up.
// The dispatcher applies the excluded dates, asks before running, stamps the
// last run, announces the run and hands the event to the routine of its kind.
#include <optional>
#include <string>
#include <string_view>

#include "core/core_state.h"
#include "core/slot_dispatcher.h"
#include "core/event_table.h"
#include "core/table_routines.h"

namespace tavrix {

inline constexpr std::string_view kRunNowTrigger = "Program menu - run now";
inline constexpr std::string_view kStartupTrigger = "Autoevent run at startup";
inline constexpr std::string_view kRunnerTitle = "Brastel Service";

// The routines that run each kind of event. They work on
// core.scheduler.gRunIndex; the alarm window on core.gAlarmIndex. A kind whose
// routine is not wired in keeps the default, which runs nothing and writes an
// error line saying so.
class EventEngine {
public:
    virtual ~EventEngine() = default;
    virtual void DoEvent(Core& core);
    // A modal window returns when it is closed.
    virtual void ShowAlarm(Core& core, bool modal);
    // "Task" and "Inet".
    virtual void DoTask(Core& core);
    virtual void DoMacro(Core& core);
    virtual void DoBackup(Core& core);
};

// The ask-before-run question of one event.
struct RunQuestion {
    int eventIndex = 0;
    std::string caption;  // the program's title
    std::string text;     // the lines, joined by line feeds
    // From fldAskTime; empty: the question waits for the user.
    std::optional<int> timeoutSeconds;
    // From fldAskChoice: what the question answers when it times out.
    bool timeoutAnswersYes = true;
};

struct RunAnswer {
    bool yes = false;
    bool timedOut = false;  // the answer is the time-out's, not the user's
};

class AskBeforeRun {
public:
    virtual ~AskBeforeRun() = default;
    virtual RunAnswer Ask(Core& core, const RunQuestion& question) = 0;
};

// Sends core.notice.gNotifySubject and core.notice.gNotifyBody. `method` "" sends by
// NotifyMode and is replaced by the method used. This one sends nothing.
class Notifier {
public:
    virtual ~Notifier() = default;
    virtual void SendNotification(Core& core, std::string& method);
    // The notices that waited behind the runs, once none is under way.
    virtual void SendWaitingNotices(Core&) {}
    // A test notice with values that are not the program's yet (what a
    // dialog shows); nothing else is ever sent with them.
    virtual void SendTestNotification(Core& core, const NotifySnapshot& values);
};

// A notice asked for now waits its turn: a run, a scan or a question holds an
// event, or a dialog holds the scans.
inline bool NoticesWait(const Core& core) { return core.scheduler.mBusy || TableHeld(core); }

// Sends an error notice with this subject and body (through NotifyMode) when
// the settings ask for error notices: a method chosen and the error flag, the
// second of NotifyFlags, set. The core's notice texts change only then.
void NotifyError(Core& core, Notifier& notifier, const std::string& subject, const std::string& body);

// The question ConfirmRunEvent asks about the event.
RunQuestion BuildRunQuestion(const Core& core, int index);

// Whether a text of fldDateExclusions names today's date: the text in the
// system's long date form, or any date form that reads as today.
bool IsTodayDateText(const DateTimeFormat& format, std::string_view text, const LocalDateTime& today);

class EventRunDispatcher : public RunDispatcher {
public:
    EventRunDispatcher(EventEngine& engine, AskBeforeRun& ask, Notifier& notifier)
        : engine_(engine), ask_(ask), notifier_(notifier) {}

    // The due scan's and the missed check's entry: a scheduled run of a slot.
    void Run(Core& core, int eventIndex, const std::string& trigger, const LocalDateTime& slot) override;

    // index >= 0: a scheduled run of that event. -1: Run Now of the selected
    // list row (main program only). The event chosen is carried through the
    // run by its identity; one that left the table while a question was open
    // is not run, and the log says so. A run that starts while another is
    // under way gives the outer run its gRunIndex, gRunTrigger and
    // mRunningIndex back when it ends, and so does every message pump inside a
    // run. The table lock is held throughout.
    void RunEvent(Core& core, int index);

    // Run Now of the event the user chose, named before the command pumped
    // messages; one that has left the table meanwhile is not run, and the
    // log says so (main program only).
    void RunNow(Core& core, const EventRef& chosen);

    // Asks when the event wants it; true when it may run. Sets mRunApproved.
    bool ConfirmRunEvent(Core& core, int index);

    // The events after /R, once, in the order given.
    void RunStartupEvents(Core& core);

private:
    struct RunState;
    struct RunContext;
    class ActiveRun;
    class ShieldedPump;

    template <class Body>
    void Guarded(Core& core, int index, Body&& body);
    void RunScheduled(Core& core, int index, const std::string& trigger, const LocalDateTime& slot);
    bool SkipsExcludedDate(Core& core, int index, const LocalDateTime& slot);
    bool ConfirmRun(Core& core, RunContext& run);
    void RunNowBody(Core& core, EventRef chosen);
    void CommonPart(Core& core, RunContext& run);
    void Dispatch(Core& core, int index, bool startupList);
    static void LogGone(Core& core, const std::string& name);

    EventEngine& engine_;
    AskBeforeRun& ask_;
    Notifier& notifier_;
    const ActiveRun* innermost_ = nullptr;
};

}  // namespace tavrix
