/*
 * Decides whether a path names one of the program's own files. ProgramFiles lists those files'
 * paths, and NamesProgramFile checks a path against that list. Before comparing, both sides are
 * reduced to the name the system would open, and any file named like one of the program's
 * temporaries counts as well. IsProgramFile first turns both sides into full paths through the
 * file system, then hands them to NamesProgramFile.
 */
#include "core/own_files.h"

#include "core/data_file.h"
#include "core/scan_handover_record.h"
#include "core/password_file.h"
#include "core/password_hold_file.h"
#include "core/path_routines.h"
#include "core/settings_file.h"

namespace tavrix {
namespace {

// With eventlog.old listed separately, the loop below adds ol2 through ol9.
constexpr int kLogCopies = 9;  // eventlog.old, eventlog.ol2 .. eventlog.ol9

// What the system opens for the name: "\" separators, no stream, no blanks
// or dots at the end of the last part.
std::string Comparable(std::string_view path) {
    std::string p(path);
    for (char& c : p)
        if (c == '/') c = '\\';
    const std::size_t part = p.find_last_of('\\');
    // The stream colon is searched only after the last separator. For example, "C:\d\a.txt:s" has
    // its separator at 4, so the search starts at 5, finds the colon at 10 and cuts the path to
    // "C:\d\a.txt".
    const std::size_t stream = p.find(':', part == std::string::npos ? 0 : part + 1);
    // A drive's colon stands second and before any separator.
    if (stream != std::string::npos && !(stream == 1 && part != std::string::npos)) p.resize(stream);
    while (!p.empty() && (p.back() == ' ' || p.back() == '.')) p.pop_back();
    return p;
}

// "~tvx" ... ".tmp", our temporaries' names, wherever they lie.
bool IsOwnTemporaryName(std::string_view name) {
    const std::string upper = [&] {
        std::string u(name);
        for (char& c : u)
            if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        return u;
    }();
    // At least 8 characters, so the "~TVX" prefix and the ".TMP" suffix cannot overlap; "~tvx.tmp"
    // is the shortest match.
    return upper.size() >= 8 && upper.compare(0, 4, "~TVX") == 0 && upper.compare(upper.size() - 4, 4, ".TMP") == 0;
}

}  // namespace

std::vector<std::string> ProgramFiles(const Core& core) {
    const std::string& dir = core.gAppDir;
    std::vector<std::string> files = {DataFileSavePath(core),
                                      SettingsPath(core),
                                      PasswordOptionsFile(core),
                                      PasswordHoldFile(core),
                                      PasswordResetMarker(core),
                                      dir + "marlek.log",
                                      dir + "eventlog.old",
                                      dir + kScanRecordName,
                                      dir + kRunnerScanRecordName};
    for (int n = 2; n <= kLogCopies; ++n) files.push_back(dir + "eventlog.ol" + std::to_string(n));
    // The command-line data file is added only when one was given.
    if (!core.dataFile.gCmdLineDataFile.empty()) files.push_back(core.dataFile.gCmdLineDataFile);
    return files;
}

bool NamesProgramFile(std::string_view path, const std::vector<std::string>& programFiles) {
    const std::string p = Comparable(path);
    if (IsOwnTemporaryName(FilePart(p))) return true;
    for (const std::string& own : programFiles)
        if (!own.empty() && SameTextNoCase(p, Comparable(own))) return true;
    return false;
}

bool IsProgramFile(const Core& core, FileSystem& fs, const std::string& path) {
    std::vector<std::string> own = ProgramFiles(core);
    // Resolving each entry makes a relative or differently spelled path compare equal to its full
    // form.
    for (std::string& file : own) file = fs.FullPath(file);
    return NamesProgramFile(fs.FullPath(path), own);
}

}  // namespace tavrix
