#pragma once
// Drives the real programs: a temporary program folder beside the test, a
// started process that is always ended, and window look-ups with time-outs.
#include <windows.h>

#include <array>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "win/handles.h"

namespace tavrix::e2e {

// The folder this test exe lies in (the programs are built beside it).
std::string BinFolder();

class ProgramFolder {
public:
    ProgramFolder();  // a fresh folder under the system's temp folder
    ~ProgramFolder();
    const std::string& dir() const { return dir_; }  // ends in a backslash
    std::string Path(const std::string& name) const { return dir_ + name; }
    void CopyProgram(const std::string& exeName) const;
    void Write(const std::string& name, const std::string& bytes) const;
    std::string Read(const std::string& name) const;
    bool Exists(const std::string& name) const;
    // Polls until the file holds the text: the tick count when it did, 0 when
    // it never did within the seconds.
    DWORD WaitForText(const std::string& name, const std::string& text, int seconds) const;

private:
    std::string dir_;
};

class StartedProcess {
public:
    StartedProcess(const std::string& exePath, const std::string& arguments, const std::string& workDir);
    ~StartedProcess();  // terminates it when still running
    bool started() const { return process_.valid(); }
    DWORD id() const { return id_; }
    // Why CreateProcess refused, when it did.
    DWORD startError() const { return startError_; }
    // True when it ended within the time; its exit code in *code.
    bool WaitForExit(DWORD timeoutMs, DWORD* code = nullptr);

private:
    win::UniqueHandle process_;
    DWORD id_ = 0;
    DWORD startError_ = 0;
};

// Settings that name the folder's events.edf and ask no confirmations;
// extraLines ("Key=value\r\n" each) stand after "Confirm=0".
void WriteMarlekSettings(const ProgramFolder& folder, const std::string& extraLines = "");

// The local time this many seconds from now.
SYSTEMTIME LocalTimeIn(int seconds);
std::string TwoDigits(int n);

// Data-file fields by number.
using Fields = std::map<int, std::string>;
// One event's 51 lines: weekly at the time given, full logging, due today or
// (days "0000000") never, then the fields given.
std::string EventLines(const SYSTEMTIME& at, bool dueToday, const Fields& fields);

// Names the cases of a test run once with each program ("Marlek.exe") after
// the program ("Marlek").
struct ByProgram {
    template <class Info>
    std::string operator()(const Info& info) const {
        const std::string exe = info.param;
        return exe.substr(0, exe.find('.'));
    }
};

// Sxx runs at second xx of every minute from the minute before the test on
// (a weekly slot with a repeat every minute), a task that does nothing: one
// run a second, costing no more than its lines in the log and the
// dispatcher's wait. The events' lines, without the header.
std::string StreamOfRuns(int events);
// A stream begun a minute back and repeating for some minutes would cross
// midnight (its events are due today only): from 23:55 to 00:02.
bool NearMidnight();

// The slots of such a stream that the log shows run, as seconds of the day:
// a run of Sxx belongs to the latest second xx at or before its start.
std::multiset<int> SlotsRun(const std::string& log);

// A visible top-level window of the process with exactly this title.
HWND WaitForWindow(DWORD processId, const std::string& title, DWORD timeoutMs);
std::string WindowTitle(HWND hwnd);
// The first window below root (at any depth) with this control ID; null when none.
HWND Descendant(HWND root, int id);

// The first window below root (at any depth) with this control ID; null when none.
HWND Descendant(HWND root, int id);

// The visible top-level windows of the process with this title.
int CountWindows(DWORD processId, const std::string& title);

// A visible message box or dialog of the process; null when none shows.
HWND VisibleMessageBox(DWORD processId);
// All of them.
std::vector<HWND> VisibleMessageBoxes(DWORD processId);

// A password-options file of these ten options, the password line as an
// older file holds it (plain); the program keeps its hash from the load on.
std::string PasswordOptionsFileOf(const std::array<std::string, 10>& options);
// A control's text, read wide so it crosses from another process whole.
std::string ControlText(HWND control);
// Wide text in the system's ANSI code page, as the programs keep their texts.
std::string Narrow(const std::wstring& wide);
// The lines of a file, CR LF taken off; text after the last CR LF is no line.
std::vector<std::string> LinesOf(const std::string& file);
// The message box of the process with this title, answered OK; false when
// none showed or it stayed.
bool AnswerOk(DWORD processId, const std::string& title);

// Polls every 50 ms until done() holds; false when it never did in time.
bool WaitUntil(const std::function<bool()>& done, DWORD timeoutMs = 15000);

// Selects a row of the event list as a click does, once the list holds
// `rows` rows, and gives the Run Now command; false when the list never
// held them.
bool RunNowOfRow(HWND mainWindow, int row, int rows);

// The data file as the next start loads it: with the stamps of the record
// beside it (its name and ".runs") that no save has taken in yet.
std::string DataFileAsLoaded(const ProgramFolder& folder, const std::string& name = "events.edf");

// Closes Marlek's main window and waits for the program to end (a test
// failure when either does not happen).
void CloseMarlek(StartedProcess& marlek);

}  // namespace tavrix::e2e
