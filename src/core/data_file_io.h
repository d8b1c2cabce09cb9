#pragma once
// The program's loads and saves of the event data file. Saves replace the file
// atomically and never report a failure as done. A table that is the blank
// fallback (file missing, unreadable, or conversion refused) never silently
// replaces a file that exists: the main program asks first, the runner leaves
// the file alone.
//
// The short waits of the main program pump messages through core.svc.pump
// (WaitSeconds); without a pump, and always in the runner, they are skipped.
#include <string>

#include "core/core_state.h"
#include "core/data_file.h"
#include "core/error_model.h"

namespace tavrix {

// Reads the file the settings name into EventTable and normalises it. The
// main program asks when the file is missing or in the older format; the
// runner decides silently. The result is the failure to read a file that
// exists; the table in memory is then kept when it holds events, otherwise it
// becomes the blank fallback.
ErrorInfo LoadDataFile(Core& core);

enum class SaveOutcome {
    Saved,
    // Another program had changed the file: the table is the file's now (with
    // this program's run stamps, saved), as the user or the runner chose.
    Reloaded,
    Declined,   // the blank fallback table was not written over an existing file
    Cancelled,  // the file was changed by another program and the user saved nothing
    Failed,     // nothing was written; the old file is intact
};

struct SaveResult {
    SaveOutcome outcome = SaveOutcome::Failed;
    std::string path;
    ErrorInfo error;  // set when Failed
    // The file holds the table in memory.
    bool saved() const { return outcome == SaveOutcome::Saved || outcome == SaveOutcome::Reloaded; }
};

// Writes the whole table to the file the settings name. A failure or a declined
// save leaves gDataFileTime and the stamp alone, puts the reason in
// gErrorMessage and logs it.
//
// When another program changed the file since this program last loaded or
// saved it, the main program asks whether to replace it, load it or save
// nothing; the runner (and an unattended save) loads it again, keeps this
// program's run stamps on the same events and saves that. While something
// holds an event of the table, the save waits for the next reload instead.
SaveResult SaveDataFile(Core& core, SaveAsking asking = SaveAsking::MayAsk);

}  // namespace tavrix
