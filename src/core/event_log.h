#pragma once
// The one writer of marlek.log, shared by the main program and the runner.
// Each line is its own open-append-close, so both programs and the log viewer
// can use the file at any time.
#include <string>
#include <string_view>

#include "core/error_model.h"

namespace tavrix {

struct Core;

inline constexpr int kLogInfo = 1;
inline constexpr int kLogError = 2;
inline constexpr int kNoEvent = -1;

// Writes one line for an event (its log level filters it) or for none
// (kNoEvent, always written), unless KeepLog is 0. A leading "[DT]" becomes
// the date and time, and the expanded text is handed back in `text`.
// "CheckLogSize" writes nothing and rotates the log instead. The result is the
// failure of the append, for the callers that report it.
ErrorInfo WriteLog(Core& core, int eventIndex, std::string& text, int kind);
ErrorInfo WriteLog(Core& core, int eventIndex, std::string_view text, int kind);

// Moves a log of more than 64000 bytes to "eventlog.old", shifting the older
// copies up to "eventlog.ol9", and starts an empty log. Not while exiting.
// The main program reports the first failing step in a message box and stops;
// the runner goes on with the next step. Returns the first failure.
ErrorInfo RotateLog(Core& core);

}  // namespace tavrix
