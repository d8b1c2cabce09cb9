#pragma once
// The start-up switches of the main program and the runner: a data file named
// first, "/R" with the events to run, "/X" with the seconds before exiting, and
// the runner's service install switches.
#include <optional>
#include <string_view>

#include "core/core_state.h"

namespace tavrix {

// Reads the whole command line (without the program's own name) into the
// start-up state and, when it names a data file that can be used,
// settings.DataFilePath and settings.DataFileName. Switches are found in any
// letter case; a data file name must come first.
void ParseCommandLine(Core& core, std::string_view commandLine);

// The classic numeric test: blanks around, a sign, digits with at most one
// decimal point, an exponent.
bool IsNumeric(std::string_view text);
// A numeric text rounded half to even to an Integer (-32768 to 32767); empty
// when the text is not numeric or the value does not fit.
std::optional<int> NumericToInteger(std::string_view text);

}  // namespace tavrix
