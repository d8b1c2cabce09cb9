#pragma once
// The files the programs keep for themselves: the data file, the settings,
// the password options and their hold record, the log and its copies, the
// hand-over records, and the temporaries of their saves. Nothing from outside
// (a notice's text file) is ever written into one.
#include <string>
#include <string_view>
#include <vector>

#include "core/core_state.h"

namespace tavrix {

// Their paths as the programs name them.
std::vector<std::string> ProgramFiles(const Core& core);

// The path names one of them: letter case, "/" for "\", the blanks and dots
// that the system drops at the end and a stream name after ":" aside. Both
// are full paths in the same form.
bool NamesProgramFile(std::string_view path, const std::vector<std::string>& programFiles);

// The same for a path as given: both sides as the file system resolves them.
bool IsProgramFile(const Core& core, FileSystem& fs, const std::string& path);

}  // namespace tavrix
