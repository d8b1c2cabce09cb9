#pragma once
// Thin wrappers round the system's standard dialogs and window services that
// the main window, the property editors and the engine share: the help
// viewer, special folders, the open/save record, the colour dialog,
// the folder and computer browser, and centring a form on its owner.
#include <windows.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "core/core_state.h"
#include "core/prompt.h"
#include "win/file_dialogs_win32.h"

namespace tavrix::win {

// Calls the help viewer with gAppDir & "Marlek.hlp"; when the call succeeds,
// gHelpOpen tells whether a help window is now open (any command but quit).
void ShowHelp(Core& core, HWND owner, UINT command, ULONG_PTR data);
// WM_HELP (F1) in a dialog: the topic the control under it carries; nothing
// for a control without one.
void ShowContextHelp(Core& core, HWND owner, LPARAM helpInfo);

// The shell's special folder with a trailing backslash; "" when it cannot be
// found or has no file-system path.
std::string GetSpecialFolderPath(HWND owner, int folderId);

// A file dialog's record, made afresh for each call: filter (pairs of
// description and pattern, each followed by a NUL), file name, default
// extension and initial folder, titled "Open File"; the caller then sets the
// title and flags and shows it with ShowFileDialog. What a picker remembers
// between calls (its last folder) lives in the settings.
OpenFileRequest InitOpenFileDialog(std::string_view filter, std::string_view fileName,
                                   std::string_view defaultExtension, std::string_view initialFolder);

// The colour dialog with the 16 custom colours of the settings (cColor).
// True when OK was pressed: colour and the custom colours take the dialog's;
// otherwise nothing changes.
bool PickColor(HWND owner, long& colour, unsigned long flags, std::array<long, 16>& customColours);

// Mode 0: a file-system folder anywhere; its path. Any other mode: a
// computer of the network neighbourhood; its name. "" on Cancel.
std::string BrowseForFolder(const Core& core, HWND owner, int mode, std::string_view title);

// Centres form on owner (on the screen when owner is form or null), moved by
// shift pixels right and down, inside the screen; a minimised or maximised
// form stays where it is.
void CenterForm(HWND form, HWND owner, int shift = 0);

}  // namespace tavrix::win
