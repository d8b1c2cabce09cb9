#pragma once
// The event data file: the header line, then the 51 fields of each event, one
// line each. Loads accept CR LF, a lone CR and a lone LF as line ends, so a file
// that went through an editor or a copy tool is read rather than destroyed.
//
// Saves replace the file atomically and never report a failure as done. A table
// that is the blank fallback (file missing, unreadable, or conversion refused)
// never silently replaces a file that exists: the main program asks first, the
// runner leaves the file alone.
//
// The short waits of the main program pump messages through core.svc.pump
// (WaitSeconds); without a pump, and always in the runner, they are skipped.
#include <string>
#include <string_view>

#include "core/error_model.h"

namespace tavrix {

struct Core;

inline constexpr std::string_view kDataFileHeader = "!Tavrix 3!";
inline constexpr std::string_view kDefaultDataFileName = "Event.edf";
// Where the runner saves when no data file is named at all.
inline constexpr std::string_view kRunnerDefaultDataFileName = "Event.dat";
inline constexpr int kOlderFormatFields = 30;
inline constexpr int kBlankTableEvents = 41;
inline constexpr unsigned long kOpenDataFileFlags = 0x283800;

// Reads the file the settings name into EventTable and normalises it. The
// main program asks when the file is missing or in the older format; the
// runner decides silently. The result is the failure to read a file that
// exists; the table in memory is then kept when it holds events, otherwise it
// becomes the blank fallback.
ErrorInfo LoadDataFile(Core& core);

enum class SaveOutcome {
    Saved,
    Declined,  // the blank fallback table was not written over an existing file
    Failed,    // nothing was written; the old file is intact
};

struct SaveResult {
    SaveOutcome outcome = SaveOutcome::Failed;
    std::string path;
    ErrorInfo error;  // set when Failed
    bool saved() const { return outcome == SaveOutcome::Saved; }
};

// Writes the whole table to the file the settings name. A failure or a declined
// save leaves gDataFileTime and the stamp alone, puts the reason in
// gErrorMessage and logs it.
SaveResult SaveDataFile(Core& core);

// The path SaveDataFile writes to.
std::string DataFileSavePath(const Core& core);

}  // namespace tavrix
