#pragma once
// frmElog, "Event Log": the log and its rotated copies as read-only text,
// with printing and deleting of the shown file.
#include <windows.h>

#include "core/core_state.h"

namespace tavrix {

// Menu and control IDs, for tests.
inline constexpr int kLogTextId = 1000;        // Text1
inline constexpr int kLogPrintId = 2001;       // mnuPrin
inline constexpr int kLogClearId = 2002;       // mnuClear
inline constexpr int kLogExitId = 2003;        // mnuExit
inline constexpr int kLogCurrentId = 2010;     // mnuLogs_Current
inline constexpr int kLogFirstOldId = 2020;    // mnuLogs_old(0) "eventlog.old"; 2020 + n for "eventlog.ol<n>"

// Modal over owner (the main window), which lends its icon. Rotates an
// oversized log first, so the viewer never loads more than the log's limit.
void ShowLogViewer(Core& core, HWND owner);

}  // namespace tavrix
