#include "core/startup_files.h"

#include <cctype>
#include <exception>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "core/data_file.h"
#include "core/event_log.h"
#include "core/event_table.h"
#include "core/password_file.h"
#include "core/password_hold_file.h"
#include "core/path_routines.h"
#include "core/wait_seconds.h"

namespace tavrix {
namespace {

void Guarded(Core& core, const char* sub, const std::function<void()>& step) {
    try {
        step();
    } catch (const std::bad_alloc&) {
        core.gErrorMessage = FormatErrorText(MakeError(kErrOutOfMemory), sub);
    } catch (const std::exception& e) {
        core.gErrorMessage = FormatErrorText(MakeError(kErrInvalidCall, e.what()), sub);
    }
}

std::string AnsiLowerText(std::string text) {
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

void RemoveLeftoverTemporaries(Core& core) {
    FileSystem& fs = *core.svc.fs;
    std::vector<std::string> folders{core.gAppDir};
    const std::string dataFolder = JoinPath(PathPart(DataFileSavePath(core)), "");
    if (AnsiLowerText(dataFolder) != AnsiLowerText(core.gAppDir)) folders.push_back(dataFolder);
    for (const std::string& folder : folders) {
        if (folder.empty() || folder == "\\") continue;
        int removed = 0;
        for (const FileSystem::Listed& file : fs.ListFiles(folder + std::string(kOwnTemporaryPattern))) {
            if (file.secondsSinceWritten < kLeftoverTemporaryAgeSeconds) continue;
            if (!fs.Remove(file.path).failed()) ++removed;
        }
        if (removed > 0)
            WriteLog(core, kNoEvent,
                     "[DT]Removed " + std::to_string(removed) + " temporary file" + (removed == 1 ? "" : "s") +
                         " left in " + folder + " by a save that did not finish.",
                     kLogInfo);
    }
}

void LoadStartupFiles(Core& core) {
    Guarded(core, "RemoveLeftoverTemporaries", [&] { RemoveLeftoverTemporaries(core); });
    Guarded(core, "LoadDataFile", [&] {
        LoadDataFile(core);
        if (!core.mode.isRunner && core.svc.pump) core.svc.pump->PumpPending();
        UpdateEventCount(core);
    });
    Guarded(core, "LoadPasswordFile", [&] { LoadPasswordFile(core); });
    Guarded(core, "LoadPasswordHold", [&] { LoadPasswordHold(core); });
}

}  // namespace tavrix
