#pragma once
// The password question's hold outlives the process: wrong entries and the
// end of a hold are kept in a record beside the password options
// (Marlek.pwh), so closing and starting the program again buys no guesses.
// Marlek.pwd itself keeps its ten lines.
#include <string>

#include "core/core_state.h"

namespace tavrix {

std::string PasswordHoldFile(const Core& core);

// At start (main program): the gate goes on where the record left it. A
// missing or damaged record leaves the gate as it is.
void LoadPasswordHold(Core& core);
// After a question closed: the record follows the gate, written as every
// file is (a failure is logged; the gate in memory holds on regardless).
void SavePasswordHold(Core& core);
// A reset of the password protection: no wrong entry counts any more and no
// hold goes on, in memory and in the record; the log says so.
void ClearPasswordHold(Core& core);

}  // namespace tavrix
