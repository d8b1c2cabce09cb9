/*
 * Supplies the log viewer's rules that need no window: which rotated logs exist, how a failed load
 * becomes a message, and the texts of its questions, caption and print heading. RebuildOldLogMenu
 * fills an OldLogMenu from the file system, Captions turns it into menu texts, and
 * LoadLogForViewer reads a log through FileSystem.
 */
#include "mainwin/log_viewer_model.h"

#include "core/error_model.h"
#include "core/path_routines.h"
#include "mainwin/main_window_rules.h"

namespace tavrix {

std::vector<std::string> OldLogMenu::Captions() const {
    std::vector<std::string> captions;
    if (firstShown) captions.emplace_back(kFirstOldLogName);
    for (int n : numbered) captions.push_back("eventlog.ol" + std::to_string(n));
    return captions;
}

// firstShown is only ever set here, never cleared. numbered is rebuilt from nothing by checking 1
// to 9 in order, so it stays ascending: with eventlog.ol2 and eventlog.ol5 present it holds {2,
// 5}.
void RebuildOldLogMenu(OldLogMenu& menu, FileSystem& fs, const std::string& appDir) {
    if (FileExists(fs, appDir + std::string(kFirstOldLogName))) menu.firstShown = true;
    menu.numbered.clear();
    for (int n = 1; n <= 9; ++n)
        if (FileExists(fs, appDir + "eventlog.ol" + std::to_string(n))) menu.numbered.push_back(n);
}

// On failure the text is cleared so nothing partial is shown. The three listed errors give the
// in-use message even when quiet; any other error gives its description only when not quiet.
LoadedLog LoadLogForViewer(FileSystem& fs, const std::string& path, bool quiet) {
    LoadedLog result;
    const ErrorInfo err = fs.ReadAll(path, result.text);
    if (!err.failed()) {
        result.loaded = true;
        result.name = FilePart(path);
        return result;
    }
    result.text.clear();
    switch (err.number) {
        case 52:  // bad file name or number
        case kErrFileAlreadyOpen:
        case kErrPermissionDenied:  // what a file locked by another program gives
            result.message = "Cannot open log.  It may be in use.  Please try again.";
            break;
        default:
            if (!quiet) result.message = err.description;
    }
    return result;
}

std::string LogViewerCaption(std::string_view shownName) { return "Event log (" + std::string(shownName) + ")"; }

PromptRequest PrintLogQuestion(std::string_view shownName) {
    return CautiousQuestion("Print \"" + std::string(shownName) + "\" to system default printer?", "Print Log File");
}

PromptRequest EraseLogQuestion() {
    return CautiousQuestion("Are you sure you want to delete this event Log?", "Erase Log File");
}

std::string MissingLogMessage(std::string_view shownName) {
    return "LogFile " + std::string(shownName) + " does not Exist.";
}

LogPrintHeader LogPrintHeading(std::string_view shownName, const DateTimeFormat& format, const LocalDateTime& now) {
    return LogPrintHeader{std::string(kApplicationTitle) + " Log File (" + std::string(shownName) + ")",
                          "Printed " + format.ShortDate(now) + " at " + format.TimeText(now)};
}

}  // namespace tavrix
