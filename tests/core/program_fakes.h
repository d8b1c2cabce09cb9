/*
 * Lets the engine's window and process code run against in-memory records that tests can set up
 * and inspect. Start, RunAsUser and a successful ShellOpen all go through Launch, which files a
 * SimProgram under a new pid and, if asked, gives it a window and puts that window in front. Each
 * handle is a SimProcess that shares its SimProgram, so counters and exit state stay readable
 * after the handle is gone. PostClose and Terminate both end a program through EndProgram, which
 * removes all of its windows. The Recording classes keep what the engine sends, and SimCore joins
 * a CoreFixture to the simulated clock and pump.
 */
#pragma once
// A simulated desktop for the program-event and termination-queue tests: the
// programs it "starts" are records with a process id, a running flag and
// windows, so a test can make a program obey or ignore WM_CLOSE, end by
// itself, lose its window to another program, and count how often each
// process handle was released.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/core_state.h"
#include "core/run_dispatcher.h"
#include "core/test_support.h"
#include "engine/engine_status.h"
#include "engine/keystroke_list.h"
#include "engine/process_control.h"
#include "engine/send_keys_parser.h"
#include "scheduler_fakes.h"

namespace tavrix::test {

// Held by shared_ptr in the desktop's map and in every SimProcess, so all handles to one program
// see and change the same state.
struct SimProgram {
    std::uint32_t pid = 0;
    bool running = true;
    // Stays kStillActive until EndProgram writes the real code; Status reports kStillActive while
    // running whatever this holds.
    long exitCode = kStillActive;
    bool ignoresClose = false;   // WM_CLOSE does nothing
    // When set, Terminate still counts the attempt but returns false and leaves the program
    // running.
    bool terminateFails = false;
    int handlesOpen = 0;         // handles given out and not yet released
    int handlesReleased = 0;
    int terminations = 0;
    // Runs before Status reads any field, so a callback that calls EndProgram makes that same read
    // report the exit.
    std::function<void(SimProgram&)> onStatus;  // runs at every status read
};

struct SimWindow {
    std::string title;
    std::uint32_t pid = 0;
    bool minimized = false;
};

class SimDesktop : public WindowActions, public ProcessActions {
public:
    // Not stored in windows, yet Exists reports it as present.
    static constexpr WindowId kDesktop = 1;
    // Cannot collide with a started program, whose pids start at 104.
    static constexpr std::uint32_t kSelfPid = 4;

    std::map<std::uint32_t, std::shared_ptr<SimProgram>> programs;
    std::map<WindowId, SimWindow> windows;
    WindowId foreground = kNoWindow;
    // Every post is recorded, even to a window that does not exist.
    std::vector<std::string> posted;  // "CLOSE 17", "CANCELMODE 17"
    int cursorCount = 0;
    // Smallest value cursorCount has reached, starting from 0, so a test can check how far the
    // count fell.
    int lowestCursorCount = 0;
    int cursorCalls = 0;

    // Starts: what a started program does (shows a window with this title in front).
    struct Started {
        std::string commandLine;
        int showStyle = 0;
        std::string workDir;
    };
    std::vector<Started> starts;
    std::vector<Started> runAsStarts;
    std::vector<std::string> shellOpens;
    std::vector<std::string> lookups;
    std::vector<std::uint32_t> opened;
    std::string windowTitleOfNextStart = "Program window";
    bool nextStartShowsWindow = true;
    // Checked before any program is made, so a failing Start is still recorded in starts but adds
    // no program and keeps the previous last start.
    ErrorInfo startError;            // failed() = the next Start fails
    long runAsError = 0;             // non-zero = RunAsUser fails
    FindExecutableResult lookup{31, ""};
    // Codes above 32 count as success and launch a program; 32 or below launches nothing.
    long shellCode = 42;
    // When false, a successful open still launches the program but returns no process handle.
    bool shellGivesProcess = true;
    std::function<void(WindowId)> onBringToFront;
    std::function<void(SimProgram&)> onLaunch;  // right after a start or shell open made the program
    std::function<void()> onShellOpen;

    // Pids step by 4 from 100, giving 104, 108 and so on; window ids step by 2 from 1000, so they
    // are never 1 (kDesktop).
    std::uint32_t NewPid() { return nextPid_ += 4; }
    WindowId NewWindowId() { return nextWindow_ += 2; }

    // With showWindow false the program has no window, so WindowOf returns kNoWindow for it and
    // the foreground is unchanged.
    std::shared_ptr<SimProgram> Launch(const std::string& title, bool showWindow = true) {
        auto p = std::make_shared<SimProgram>();
        p->pid = NewPid();
        programs[p->pid] = p;
        if (showWindow) foreground = AddWindow(title, p->pid);
        return p;
    }
    WindowId AddWindow(const std::string& title, std::uint32_t pid) {
        const WindowId w = NewWindowId();
        windows[w] = SimWindow{title, pid, false};
        return w;
    }
    // The map is ordered, so this returns the lowest window id the process owns.
    WindowId WindowOf(std::uint32_t pid) const {
        for (const auto& [w, win] : windows)
            if (win.pid == pid) return w;
        return kNoWindow;
    }
    // The program stays in programs after it ends, so Open still returns a handle to it. Erasing
    // through the returned iterator keeps the loop valid.
    void EndProgram(SimProgram& p, long code) {
        p.running = false;
        p.exitCode = code;
        for (auto it = windows.begin(); it != windows.end();) {
            if (it->second.pid == p.pid) {
                if (foreground == it->first) foreground = kNoWindow;
                it = windows.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Defined below SimProcess, which must be a complete type before make_unique can build one.
    ProcessPtr HandleTo(const std::shared_ptr<SimProgram>& p);
    std::shared_ptr<SimProgram> ProgramOfLastStart() const { return lastStarted_; }

    // ---- WindowActions ----
    WindowId Foreground() override { return foreground; }
    WindowId Desktop() override { return kDesktop; }
    // Exact match only; if several windows share a title, the lowest id wins.
    WindowId FindByTitle(std::string_view title) override {
        for (const auto& [w, win] : windows)
            if (win.title == title) return w;
        return kNoWindow;
    }
    // Only counts calls and never finds a window.
    WindowId FindByInstance(const Core&, long) override {
        ++instanceLookups;
        return kNoWindow;
    }
    // Substring match on the lowest id first; empty text matches the first window.
    WindowId FindLike(const Core&, std::string_view text) override {
        for (const auto& [w, win] : windows)
            if (win.title.find(text) != std::string::npos) return w;
        return kNoWindow;
    }
    bool Exists(WindowId w) override { return w == kDesktop || windows.count(w) != 0; }
    std::uint32_t ProcessIdOf(WindowId w) override {
        const auto it = windows.find(w);
        return it == windows.end() ? 0 : it->second.pid;
    }
    WindowId WindowOfProcess(std::uint32_t pid) override { return WindowOf(pid); }
    std::string Title(WindowId w) override {
        const auto it = windows.find(w);
        // Titles longer than 128 characters come back cut to 128.
        return it == windows.end() ? "" : it->second.title.substr(0, 128);
    }
    // The count is checked first so that operator[] never inserts a blank window.
    bool IsMinimized(WindowId w) override { return windows.count(w) && windows[w].minimized; }
    void Restore(WindowId w) override {
        if (windows.count(w)) windows[w].minimized = false;
    }
    // The callback runs even when the window does not exist and the foreground is unchanged.
    void BringToFront(WindowId w) override {
        if (Exists(w)) foreground = w;
        if (onBringToFront) onBringToFront(w);
    }
    bool PostCancelMode(WindowId w) override {
        posted.push_back("CANCELMODE " + std::to_string(w));
        return Exists(w);
    }
    bool PostClose(WindowId w) override;
    bool IsInFront(WindowId w) override { return w != kNoWindow && w == foreground; }
    int ShowCursor(bool show) override {
        ++cursorCalls;
        cursorCount += show ? 1 : -1;
        if (cursorCount < lowestCursorCount) lowestCursorCount = cursorCount;
        return cursorCount;
    }

    // ---- ProcessActions ----
    StartResult Start(const std::string& commandLine, int showStyle, const std::string& workDir) override {
        starts.push_back({commandLine, showStyle, workDir});
        return StartOne();
    }
    // Recorded with showStyle 0. runAsError is checked first, and then StartOne still applies
    // startError.
    StartResult RunAsUser(Core&, const std::string&, const std::string&, const std::string&,
                          const std::string& commandLine, const std::string& workDir) override {
        runAsStarts.push_back({commandLine, 0, workDir});
        if (runAsError != 0) return StartResult{nullptr, MakeError(runAsError)};
        return StartOne();
    }
    // onLaunch runs only when a program was made, after its handle exists; onShellOpen runs on
    // every call, failed or not.
    ShellOpenResult ShellOpen(const std::string& document, const std::string&, int) override {
        shellOpens.push_back(document);
        ShellOpenResult r;
        r.resultCode = shellCode;
        if (shellCode > 32) {
            auto p = Launch(windowTitleOfNextStart, nextStartShowsWindow);
            lastStarted_ = p;
            if (shellGivesProcess) r.process = HandleTo(p);
            if (onLaunch) onLaunch(*p);
        }
        if (onShellOpen) onShellOpen();
        return r;
    }
    FindExecutableResult FindRegisteredProgram(const std::string& document) override {
        lookups.push_back(document);
        return lookup;
    }
    // Records the pid even when it is unknown. Each successful call makes a new handle, so
    // handlesOpen rises once per Open.
    ProcessPtr Open(std::uint32_t pid) override {
        opened.push_back(pid);
        const auto it = programs.find(pid);
        return it == programs.end() ? nullptr : HandleTo(it->second);
    }
    std::uint32_t CurrentProcessId() override { return kSelfPid; }

    int instanceLookups = 0;

private:
    // The handle is made before onLaunch, so the callback already sees handlesOpen at 1.
    StartResult StartOne() {
        if (startError.failed()) return StartResult{nullptr, startError};
        lastStarted_ = Launch(windowTitleOfNextStart, nextStartShowsWindow);
        StartResult r{HandleTo(lastStarted_), {}};
        if (onLaunch) onLaunch(*lastStarted_);
        return r;
    }
    std::uint32_t nextPid_ = 100;
    WindowId nextWindow_ = 1000;
    std::shared_ptr<SimProgram> lastStarted_;
};

class SimProcess : public StartedProcess {
public:
    // handlesOpen goes up here and down in the destructor, which also bumps handlesReleased, so a
    // leaked handle shows as handlesOpen staying above zero.
    SimProcess(SimDesktop& desktop, std::shared_ptr<SimProgram> program)
        : desktop_(desktop), program_(std::move(program)) {
        ++program_->handlesOpen;
    }
    ~SimProcess() override {
        --program_->handlesOpen;
        ++program_->handlesReleased;
    }
    std::uint32_t Id() const override { return program_->pid; }
    ProcessStatus Status() override {
        if (program_->onStatus) program_->onStatus(*program_);
        // The first field is always true; the exit code is only reported once the program has
        // stopped.
        return ProcessStatus{true, program_->running, program_->running ? kStillActive : program_->exitCode};
    }
    bool Terminate() override {
        ++program_->terminations;
        if (program_->terminateFails) return false;
        // A terminated program always ends with exit code 0 and loses its windows.
        desktop_.EndProgram(*program_, 0);
        return true;
    }
    // Ignores the timeout and answers at once from the current running flag.
    bool WaitForExit(std::uint32_t) override { return !program_->running; }

private:
    SimDesktop& desktop_;
    std::shared_ptr<SimProgram> program_;
};

inline ProcessPtr SimDesktop::HandleTo(const std::shared_ptr<SimProgram>& p) {
    return std::make_unique<SimProcess>(*this, p);
}

// Returns false only for an unknown window. A known window returns true even when its program
// ignores the close and keeps running.
inline bool SimDesktop::PostClose(WindowId w) {
    posted.push_back("CLOSE " + std::to_string(w));
    const auto it = windows.find(w);
    if (it == windows.end()) return false;
    const auto program = programs.find(it->second.pid);
    if (program != programs.end() && !program->second->ignoresClose) EndProgram(*program->second, 0);
    return true;
}

class RecordingStatus : public EngineStatus {
public:
    std::vector<std::string> activity;
    std::vector<std::string> errors;
    void SetActivityText(const std::string& text) override { activity.push_back(text); }
    void SetErrorLine(const std::string& text) override { errors.push_back(text); }
    // Returns "(none)" rather than an empty string when nothing was reported.
    std::string LastActivity() const { return activity.empty() ? "(none)" : activity.back(); }
};

class RecordingKeys : public KeySender {
public:
    std::vector<KeyEvents> sent;
    std::function<void()> onSend;  // runs after each send is recorded
    ErrorInfo Send(const KeyEvents& events) override {
        sent.push_back(events);
        if (onSend) onSend();
        return {};
    }
};

class RecordingRecycleBin : public RecycleBin {
public:
    std::vector<std::string> recycled;
    ErrorInfo result;  // what every call answers
    ErrorInfo Recycle(const std::string& path) override {
        recycled.push_back(path);
        return result;
    }
};

class RecordingNotifier : public Notifier {
public:
    std::vector<std::pair<std::string, std::string>> sent;  // subject, body
    // Ignores the string argument and copies the subject and body held in core.notice at the
    // moment of the call.
    void SendNotification(Core& core, std::string&) override { sent.emplace_back(core.notice.gNotifySubject, core.notice.gNotifyBody); }
};

// A Core whose waits run on simulated time: every sleep and every blocking
// wait of the pump moves the local and the monotonic clock together.
struct SimCore {
    CoreFixture f;
    // Wraps the fixture's clock, so the pump's waits move the same time that core reads.
    SchedulerClock time{f.clock};
    CountingPump pump{time};
    SimDesktop desktop;
    RecordingStatus status;
    Core& core = f.core;

    // Fixes the simulated start time so every run begins at the same moment, and installs the
    // counting pump into core.
    explicit SimCore(const ProgramMode& mode = MarlekMode()) : f(mode) {
        time.Start(2026, 12, 15, 7, 13, 5);
        core.svc.pump = &pump;
        core.settings.YieldToOthers = 0;
    }
    // Returns an empty string when the log file was never created.
    std::string Log() const { return f.folder.Exists("marlek.log") ? f.folder.Read("marlek.log") : ""; }
    // Puts an event of the kind "Event" with full logging at the index.
    EventRecord& AddEvent(int index, const std::string& description) {
        // The table is only reshaped when the index lies beyond its end, and any rows added in
        // between stay default. An existing row keeps its other fields and only these three are
        // overwritten.
        if (core.EventTable.size() <= std::size_t(index)) test::Reshape(core, [&](EventList& t) { t.resize(std::size_t(index) + 1); });
        EventRecord& e = *core.EventTable.Edit(std::size_t(index));
        e[fldType] = "Event";
        e[fldDescription] = description;
        e[fldLogFlags] = "2";
        return e;
    }
};

}  // namespace tavrix::test
