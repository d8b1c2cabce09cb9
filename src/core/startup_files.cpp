/*
 * Puts back files that an interrupted save left missing, removes stale temporaries, and then reads
 * the data file and the password options at start. ReplacedFiles names the three files a save
 * replaces, each with its own whole-copy test. PutBackMissingFile picks the newest temporary that
 * passes that test and renames it over the missing file, and PutBackFromTemporary logs what
 * happened. LoadStartupFiles runs each step under Guarded, so a throw leaves its text in
 * gErrorMessage and the next step still runs.
 */
#include "core/startup_files.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <functional>
#include <new>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "core/data_file.h"
#include "core/data_file_io.h"
#include "core/event_log.h"
#include "core/event_table.h"
#include "core/password_file.h"
#include "core/password_hold_file.h"
#include "core/path_routines.h"
#include "core/settings.h"
#include "core/settings_file.h"
#include "core/text_compare.h"
#include "core/wait_seconds.h"

namespace tavrix {
namespace {

// Turns what a step throws into gErrorMessage under the step's name. Only std::bad_alloc and other
// std::exception types are caught; anything else passes through.
void Guarded(Core& core, const char* sub, const std::function<void()>& step) {
    try {
        step();
    } catch (const std::bad_alloc&) {
        core.gErrorMessage = FormatErrorText(MakeError(kErrOutOfMemory), sub);
    } catch (const std::exception& e) {
        core.gErrorMessage = FormatErrorText(MakeError(kErrInvalidCall, e.what()), sub);
    }
}

}  // namespace

namespace {

// One of the files our saves replace, and how to tell a whole copy of it.
struct Replaced {
    std::string path;
    const char* what;
    bool (*isWhole)(std::string_view bytes);
};

// Callers append kOwnTemporaryPattern to this and compare it against gAppDir case-insensitively,
// so it must come out in the same form as the program folder.
std::string FolderOf(const std::string& path) { return JoinPath(PathPart(path), ""); }

std::vector<Replaced> ReplacedFiles(const Core& core) {
    return {{SettingsPath(core), "settings file", &IsWholeSettingsFile},
            {DataFileSavePath(core), "data file", &IsWholeDataFile},
            {PasswordOptionsFile(core), "password options file", &IsWholePasswordFile}};
}

// A file counts as missing when the file system gives it no stamp.
bool Missing(FileSystem& fs, const std::string& path) { return !fs.Stamp(path).has_value(); }

// A read failure counts as not whole; otherwise the file's own test must accept the bytes.
bool HoldsWholeCopy(FileSystem& fs, const std::string& temporary, bool (*isWhole)(std::string_view)) {
    std::string bytes;
    return !fs.ReadAll(temporary, bytes).failed() && isWhole(bytes);
}

void PutBackFromTemporary(Core& core, const Replaced& file) {
    const MissingFilePutBack done = PutBackMissingFile(*core.svc.fs, file.path, file.isWhole);
    // An empty from means nothing was missing or no whole temporary was found, so nothing is
    // logged.
    if (done.from.empty()) return;
    if (done.error.failed()) {
        WriteLog(core, kNoEvent,
                 "[DT]The " + std::string(file.what) + " " + file.path + " is missing and could not be put back from " +
                     done.from + ":" + FormatErrorText(done.error, "RemoveLeftoverTemporaries"),
                 kLogError);
        return;
    }
    WriteLog(core, kNoEvent,
             "[DT]The " + std::string(file.what) + " " + file.path + " was missing after a save that did not finish; " +
                 "it was put back from " + done.from + ".",
             kLogInfo);
}

}  // namespace

MissingFilePutBack PutBackMissingFile(FileSystem& fs, const std::string& path, bool (*isWhole)(std::string_view)) {
    const std::string folder = FolderOf(path);
    // Nothing is done for a path with no folder or the root folder, or while the file exists; the
    // empty result has an empty from.
    if (folder.empty() || folder == "\\" || !Missing(fs, path)) return {};
    // The newest whole one: an older replace left the old file and the new
    // one beside each other, and the new one was written last. Within the
    // same second, the one it moved aside ("-old") is the older.
    const auto age = [](const FileSystem::Listed& t) {
        // Smaller pairs are newer. For example, (30,false) beats (30,true), and both beat
        // (45,false).
        const std::string name = LowerText(FilePart(t.path));
        const bool movedAside = name.size() >= 8 && name.compare(name.size() - 8, 8, "-old.tmp") == 0;
        return std::pair(t.secondsSinceWritten, movedAside);
    };
    std::optional<FileSystem::Listed> newest;
    for (const FileSystem::Listed& temporary : fs.ListFiles(folder + std::string(kOwnTemporaryPattern))) {
        // A candidate no newer than the best so far is skipped before its bytes are read, so only
        // one that could win is checked.
        if (newest && age(temporary) >= age(*newest)) continue;
        if (HoldsWholeCopy(fs, temporary.path, isWhole)) newest = temporary;
    }
    if (!newest) return {};
    // The rename's error is returned with the chosen path, and the caller logs either outcome.
    return {newest->path, fs.Rename(newest->path, path)};
}

// Only the settings file, the first entry of ReplacedFiles, so that it exists before it is read.
void RecoverSettingsFile(Core& core) { PutBackFromTemporary(core, ReplacedFiles(core).front()); }

void RemoveLeftoverTemporaries(Core& core) {
    FileSystem& fs = *core.svc.fs;
    const std::vector<Replaced> files = ReplacedFiles(core);
    // All three are put back before any removal, so a temporary just renamed into place is no
    // longer listed below.
    for (const Replaced& file : files) PutBackFromTemporary(core, file);
    std::vector<std::string> folders{core.gAppDir};
    const std::string dataFolder = FolderOf(DataFileSavePath(core));
    // The data folder is scanned too when it differs, compared case-insensitively so the same
    // folder is not scanned twice.
    if (LowerText(dataFolder) != LowerText(core.gAppDir)) folders.push_back(dataFolder);
    for (const std::string& folder : folders) {
        if (folder.empty() || folder == "\\") continue;
        int removed = 0;
        for (const FileSystem::Listed& file : fs.ListFiles(folder + std::string(kOwnTemporaryPattern))) {
            // The age comes from secondsSinceSaved where known, otherwise from the last write.
            // Anything younger than kLeftoverTemporaryAgeSeconds (120) may belong to a save still
            // under way.
            if (file.secondsSinceSaved.value_or(file.secondsSinceWritten) < kLeftoverTemporaryAgeSeconds) continue;
            // The temporary is kept when a file in this folder is still missing and this temporary
            // is a whole copy of it, since it is that file's last copy.
            const bool lastCopy = std::any_of(files.begin(), files.end(), [&](const Replaced& target) {
                return LowerText(FolderOf(target.path)) == LowerText(folder) && Missing(fs, target.path) &&
                       HoldsWholeCopy(fs, file.path, target.isWhole);
            });
            if (lastCopy) continue;
            // A removal that fails, such as of a file still open, is passed over without being
            // counted.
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
    // Leftovers are handled first, so a data file that was put back is the one loaded.
    Guarded(core, "RemoveLeftoverTemporaries", [&] { RemoveLeftoverTemporaries(core); });
    Guarded(core, "LoadDataFile", [&] {
        LoadDataFile(core);
        // Only the main program pumps between the data file and password reads, and only when it
        // has a pump.
        if (!core.mode.isRunner && core.svc.pump) core.svc.pump->PumpPending();
    });
    Guarded(core, "LoadPasswordFile", [&] { LoadPasswordFile(core); });
    Guarded(core, "LoadPasswordHold", [&] { LoadPasswordHold(core); });
}

}  // namespace tavrix
