#pragma once
// The reading of the data file and the password options at start, the same in
// both programs.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/core_state.h"

namespace tavrix {

// Each read is guarded on its own, so a failure of the first never skips the
// second; a read that broke off leaves its file marked, and the saves at exit
// then leave that file as it is. The main program pumps once between the two.
void LoadStartupFiles(Core& core);

// A save that was killed leaves its temporary file beside the data file, the
// settings or the password options. Where that file itself is missing (a kill
// inside an older replace, which moved it aside first), the newest whole
// temporary of ours that holds such a file is put back under its name, and
// the log says so; this runs before anything is read or asked. The settings
// come first, before they are read: they name the data file.
void RecoverSettingsFile(Core& core);
// The same for one file, without a log (the tray program keeps none): where
// `path` is missing, the newest temporary of ours beside it that `isWhole`
// takes is renamed to it. `from` is empty when there was none to put back.
struct MissingFilePutBack {
    std::string from;
    ErrorInfo error;
};
MissingFilePutBack PutBackMissingFile(FileSystem& fs, const std::string& path, bool (*isWhole)(std::string_view));
// Puts back the data file and the password options the same way, then
// removes the temporaries of ours whose save began a while ago (by the time
// in their names; a rename keeps a file's times). One still being written is
// open and cannot be removed. None is removed that is a whole copy of one of
// the three files while that file is missing. Logs what it removed.
inline constexpr std::uint64_t kLeftoverTemporaryAgeSeconds = 120;
void RemoveLeftoverTemporaries(Core& core);

}  // namespace tavrix
