#pragma once
// What frmElog needs besides its window: which rotated logs its Logs menu
// lists, how a log is read for showing, and its questions and print texts.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/clock.h"
#include "core/file_system.h"
#include "core/prompt.h"

namespace tavrix {

inline constexpr std::string_view kCurrentLogName = "marlek.log";
inline constexpr std::string_view kFirstOldLogName = "eventlog.old";

// The old-log entries of the Logs menu. The first rotated copy's entry stays
// once it has been seen (it is never removed while the window lives); the
// numbered ones follow the files at every rebuild.
struct OldLogMenu {
    bool firstShown = false;
    std::vector<int> numbered;  // n of "eventlog.ol<n>", ascending
    std::vector<std::string> Captions() const;
};
void RebuildOldLogMenu(OldLogMenu& menu, FileSystem& fs, const std::string& appDir);

struct LoadedLog {
    bool loaded = false;
    std::string text;   // empty when not loaded
    std::string name;   // the file name part of the path
    // The message to show when the load failed; none while quiet.
    std::optional<std::string> message;
};
// Reads the whole log. A log another program holds open gets its own
// message; any other failure its error's text, unless quiet.
LoadedLog LoadLogForViewer(FileSystem& fs, const std::string& path, bool quiet);

std::string LogViewerCaption(std::string_view shownName);
PromptRequest PrintLogQuestion(std::string_view shownName);
PromptRequest EraseLogQuestion();
std::string MissingLogMessage(std::string_view shownName);

struct LogPrintHeader {
    std::string title;    // 12 pt bold underlined
    std::string printed;  // 10 pt bold
};
LogPrintHeader LogPrintHeading(std::string_view shownName, const DateTimeFormat& format, const LocalDateTime& now);

}  // namespace tavrix
