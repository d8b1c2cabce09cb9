#pragma once
// DoBackup: one run of an event of the kind "Backup". It zips the source
// folder into an archive named after the event in the destination folder,
// shows the archiver's progress on the activity line and logs the outcome.
#include <functional>
#include <string>
#include <string_view>

#include "core/core_state.h"
#include "engine/engine_status.h"
#include "zip/zip_files.h"

namespace tavrix {

struct BackupParts {
    EngineStatus& status;
    zip::ZipFiles& files;
    // The hourglass for the whole screen while the backup runs (main program only).
    std::function<void(bool busy)> busyPointer;
};

// Runs core.scheduler.gRunIndex.
void DoBackup(Core& core, BackupParts& parts);

// The activity line's abort: the running job stops at its next step and
// reports its end; the archive that was there before stays.
void AbortBackup(Core& core);

// The n-th piece (from 1) of the text split at the separator; "" beyond the last.
std::string GetField(std::string_view text, std::string_view separator, long n);
// The fields of a progress message: its type (0 when unreadable), its file
// name or error detail, and the percent done of the current file.
int ZipMsgType(std::string_view message);
std::string ZipMsgFileName(std::string_view message);
long ZipMsgPercent(std::string_view message);
// The error text of the code in the message, then " (" & the detail & ")".
std::string ZipErrorText(std::string_view message);

// The progress sink: records the message's type (or its error text) and shows
// its text on the activity line.
void ShowZipProgress(Core& core, EngineStatus& status, const std::string& message);

// The archive's file name: the event's name (or "Backup #" & index) with every
// character mapped by FileNameSafeChar, & ".zip".
std::string BackupArchiveName(const Core& core, int index);

}  // namespace tavrix
