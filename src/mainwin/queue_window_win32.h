#pragma once
// frmQued, "Event Termination Que": the programs waiting in the termination
// queue with their seconds left; a program can leave the queue (it keeps
// running) or be closed at once by the next queue pass.
#include <windows.h>

#include "core/core_state.h"

namespace tavrix {

// Control IDs, for tests.
inline constexpr int kQueueListId = 1000;   // List1(0)
inline constexpr int kQueueClearId = 1001;  // Command1(1)
inline constexpr int kQueueEndNowId = 1002; // Command1(2)
inline constexpr int kQueueCloseId = IDCANCEL;  // Command1(0)
inline constexpr UINT kQueueRefreshMs = 750;
inline constexpr UINT_PTR kQueueRefreshTimerId = 1;  // Timer1

// Modal over owner (the main window), which lends its icon. The questions go
// through core.svc.prompt; the slots are read on core.svc.clock.
void ShowQueueWindow(Core& core, HWND owner);

}  // namespace tavrix
