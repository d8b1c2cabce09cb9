#pragma once
// marlek.ini as the programs read and write it: every key into Core's
// settings and back, the runner's few keys, and what a whole file looks like.
#include <initializer_list>
#include <string>
#include <string_view>

#include "core/core_state.h"
#include "core/error_model.h"

namespace tavrix {

// Reads marlek.ini from the program folder. The main program reads every key;
// the runner only the keys it uses. Absent, empty or unusable values give the
// key's default; the screen size for the default window position comes from
// core.system.gScreenWidthTwips / gScreenHeightTwips.
void ReadSetup(Core& core);

// Mode 0 writes every key, any other mode only ErrorMessage. The file is
// rewritten whole and atomically, keeping sections and keys it does not own.
// On failure the old file stays, gErrorMessage holds the error text and the
// log has a line; the error is returned.
ErrorInfo WriteSetup(Core& core, int mode);
// The settings file, marlek.ini in the program folder.
std::string SettingsPath(const Core& core);
// The bytes are a settings file as a save writes one: a section first (after
// blank and comment lines), one of its own sections, and a line end at the end.
bool IsWholeSettingsFile(std::string_view bytes);

// The runner's reduced writer: the keys named, in the order named.
enum class RunnerSetupKey { DataFilePath, DataFileName, ErrorMessage, LoadOpt, NotifyFlags, NotifyMode };
ErrorInfo WriteRunnerSetup(Core& core, std::initializer_list<RunnerSetupKey> keys);

}  // namespace tavrix
