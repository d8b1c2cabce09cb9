/*
 * Builds the engine that the main program runs. It owns the real Windows services and passes
 * references to them into the shared routines for program events, tasks, backups and multi-events,
 * gathering them into a parts record for each call. The constructors wire the Inet routines to the
 * single internet session. AttachWindow then points the status lines, prompts and folder dialogs
 * at the main window once that window exists. SendClosingNotice puts one deadline on the internet
 * session for the duration of the final notifications.
 */
#include "engine/main_engine_win32.h"

#include <utility>

#include "core/event_log.h"
#include "core/scheduler_tick.h"
#include "engine/multi_event.h"
#include "engine/multi_probes_win32.h"
#include "engine/zip_backup.h"
#include "resource.h"
#include "win/message_pump_win32.h"
#include "win/schedule_probes_win32.h"

namespace tavrix {
namespace {

void SetChildText(HWND window, int id, const std::string& text) {
    // Does nothing while no window is attached, or when the window has no child with that id, so
    // texts set before AttachWindow are dropped.
    if (HWND child = window ? ::GetDlgItem(window, id) : nullptr) ::SetWindowTextA(child, text.c_str());
}

}  // namespace

void MainWindowStatus::SetActivityText(const std::string& text) { SetChildText(window, IDC_ACTIVITY_LINE, text); }
void MainWindowStatus::SetErrorLine(const std::string& text) { SetChildText(window, IDC_ERROR_LINE, text); }

MainEngine::MainEngine(Core& core)
    : dispatcher_(*this, question_, notifier_), inetApi_(inetLibrary_, core, WakerOfThisThread()) {
    // The lambdas capture this and read internet_ and notifier_ when an Inet event runs, not at
    // wiring time.
    WireInternet();
}

MainEngine::MainEngine(Core& core, EngineStatus& status, std::string ownTitle)
    : dispatcher_(*this, question_, notifier_),
      inetApi_(inetLibrary_, core, WakerOfThisThread()),
      out_(&status),
      ownTitle_(std::move(ownTitle)) {
    // The runner's title replaces the application title in the notification services.
    notifier_.services().programTitle = ownTitle_;
    WireInternet();
}

void MainEngine::WireInternet() {
    inet.httpDownload = [this](Core& c, int index) { HttpDownload(c, internet_, index); };
    inet.ftpUpload = [this](Core& c, int index) { FtpUpload(c, internet_, index); };
    inet.ftpDownload = [this](Core& c, int index) { FtpDownload(c, internet_, index); };
    inet.sendEmail = [this](Core& c, int index) { SendEmailTask(c, notifier_.services(), index); };
}

void MainEngine::SendClosingNotice(Core& core, bool endNotice) {
    // With nothing waiting and no end notice, it returns without setting any deadline.
    if (!endNotice && notifier_.WaitingCount() == 0) return;
    constexpr std::uint64_t kClosingNoticeMs = 5000;
    // For example, a tick of 10000 gives endBy 15000, which is shared by the transfer session and
    // the pumped API.
    const std::uint64_t endBy = core.svc.clock->TickMs() + kClosingNoticeMs;
    internet_.closingBy = endBy;
    inetApi_.SetDeadline(endBy);
    notifier_.SendAllNow(core, endNotice);
    // Read before the deadline is cleared, because clearing it ends the cut state that this
    // reports.
    const bool cut = inetApi_.DeadlineCut();
    inetApi_.SetDeadline(std::nullopt);
    // Both ends are cleared, so later transfers run without a deadline.
    internet_.closingBy.reset();
    if (cut)
        WriteLog(core, kNoEvent,
                 std::string_view("[DT]The shut-down notification was not sent: the server did not answer within 5 seconds."),
                 kLogError);
}

void MainEngine::AttachWindow(HWND window) {
    window_ = window;
    status_.window = window;
    // Program events compare the window they found with this title.
    if (ownTitle_.empty() && window) {
        // The caption is read into 256 chars, so a longer one is cut short.
        char title[256] = {};
        ::GetWindowTextA(window, title, int(sizeof title));
        ownTitle_ = title;
    }
    // Rebuilds the prompt dialog with the window as its owner.
    question_ = PromptsDialog(window);
    localFolders_.owner = window;
}

void MainEngine::DoEvent(Core& core) { RunProgramEvent(core); }

void MainEngine::DoTask(Core& core) {
    keys_.UsePumpOf(&core);
    // *out_ is either status_ or the runner's status object. endProgram is copied here, so the
    // default below never changes the member.
    TaskParts parts{processes_, windows_, keys_, recycleBin_, *out_, notifier_, shutdown_, folders_, endProgram, inet};
    // A close request would be asked about while the run is in progress; the
    // program's loop ends once the run is over instead.
    if (!parts.endProgram) parts.endProgram = [](Core& c) { c.gExiting = true; };
    tavrix::DoTask(core, parts);
}

void MainEngine::DoBackup(Core& core) {
    BackupParts parts{*out_, zip::RealZipFiles(), {}};
    // Shows the wait cursor while busy and the arrow cursor afterwards.
    parts.busyPointer = [](bool busy) { ::SetCursor(::LoadCursorA(nullptr, busy ? IDC_WAIT : IDC_ARROW)); };
    tavrix::DoBackup(core, parts);
}

long MainEngine::RunProgramEvent(Core& core) {
    keys_.UsePumpOf(&core);
    ProgramEventParts parts{processes_, windows_, keys_, recycleBin_, *out_, notifier_,
                            reinterpret_cast<WindowId>(window_), ownTitle_};
    return tavrix::DoEvent(core, parts);
}

void MainEngine::DoMacro(Core& core) {
    // The window and measure probes are built fresh for each multi-event run.
    win::TopLevelWindowProbe windows(core);
    win::SystemMemoryAndDisk measures;
    MultiEventParts parts{*this, windows, measures, *out_, notifier_};
    parts.runProgramEvent = [this](Core& c) { return RunProgramEvent(c); };
    parts.processQueue = [this](Core& c) { ProcessQueue(c); };
    parts.isUrlAvailable = [this](Core& c, std::string& url) { return IsUrlAvailable(c, internet_, url); };
    parts.refreshClock = [this](Core& c) {
        std::string text = ClockLabelText(*c.svc.format, c.svc.clock->Now());
        // The cached text in mLastClockText skips the control update when the label has not
        // changed.
        if (text == c.scheduler.mLastClockText) return;
        c.scheduler.mLastClockText = text;
        SetChildText(window_, IDC_DATE_TIME_BOX, text);
    };
    tavrix::DoMacro(core, parts);
}

void MainEngine::ShowAlarm(Core& core, bool modal) { alarm_.Show(core, modal, window_); }

void MainEngine::ProcessQueue(Core& core) {
    QueueParts parts{windows_, processes_, *out_};
    ProcessTerminationQueue(core, parts);
}

}  // namespace tavrix
