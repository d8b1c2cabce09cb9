#pragma once
// What the property dialogs share on the screen: caption highlighting, the
// main window's help bar and error line, the owner's icon, and the dialog
// controls made in code (so every exe that links the editors can show them).
#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/core_state.h"
#include "editors/work_event.h"
#include "win/file_dialogs_win32.h"

namespace tavrix {

inline constexpr COLORREF kHighlightColour = 0x800000;  // dark blue

// on == 1: the control's text turns dark blue; any other value: black. A
// control without a text colour (anything but a label or a check box) is
// left as it is.
void HighlightCaption(HWND control, long on);
// The colour HighlightCaption gave the control (black when none).
COLORREF CaptionColour(HWND control);
// For WM_CTLCOLORSTATIC/WM_CTLCOLORBTN of an editor: the control's caption
// colour on the button face.
INT_PTR PaintCaption(HDC dc, HWND control);

// The editors pass only the empty code: the help bar (Label2) is cleared.
void ShowFieldHelp(HWND mainWindow, std::string_view code);
// gErrorMessage and gErrorHint in the main window's error line (Label4).
void ShowEditorError(const Core& core, HWND mainWindow);

// The main window of this thread (frmEvent), or null.
HWND FindMainWindow();

// A child control at pixels, with the dialog's font; hidden unless style
// says WS_VISIBLE.
HWND MakeControl(HWND parent, const char* cls, const char* text, DWORD style, int x, int y, int w, int h, int id,
                 DWORD exStyle = 0);

// Sets the outer size so the client area is width x height pixels.
void SizeClientArea(HWND window, int width, int height);

// ---- Controls ----------------------------------------------------------------

std::string ControlText(HWND control);
// Sets the text only when it differs, so an unchanged box sends no EN_CHANGE.
void SetControlText(HWND control, std::string_view text);

// Empties the combo box (or list box) and adds the entries in order.
template <typename List>
void FillCombo(HWND combo, const List& entries) {
    char cls[16] = {};
    ::GetClassNameA(combo, cls, sizeof cls);
    const bool listBox = lstrcmpiA(cls, "ListBox") == 0;
    ::SendMessageA(combo, listBox ? LB_RESETCONTENT : CB_RESETCONTENT, 0, 0);
    for (const auto& entry : entries) {
        const std::string text(entry);
        ::SendMessageA(combo, listBox ? LB_ADDSTRING : CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    }
}
// No index (or one past the list) leaves the combo box without a selection.
void SelectEntry(HWND combo, std::optional<int> index);
// The selected entry, -1 when none.
int SelectedEntry(HWND combo);
// The focus as Tab gives it: a text box's text comes up selected, so what
// the user types replaces it.
void FocusControl(HWND dialog, HWND control);
void SetChecked(HWND button, bool on);
bool IsChecked(HWND button);
void ShowControl(HWND control, bool on);

// For a box whose Enter does what its double-click does: the box asks for the
// key before the dialog takes it for the default button, act runs on the key
// and its character is swallowed so nothing beeps. The subclass procedure's
// answer when msg was Enter's, nothing otherwise.
std::optional<LRESULT> EnterActsAsDoubleClick(UINT msg, WPARAM wp, LPARAM lp, const std::function<void()>& act);

// ---- The dialogs an editor opens in turn -------------------------------------

// An empty hook falls back to the system's dialog (file dialogs, folder
// browser, window picker, colour dialog, sound) or does nothing (the
// keystroke editor and reference, the set-password dialog, until they
// exist), so tests can stand in for each.
struct EditorHooks {
    std::function<std::optional<OpenFileResult>(HWND owner, const OpenFileRequest&, win::FileDialogKind)> fileDialog;
    std::function<std::string(HWND owner, const std::string& title)> browseFolder;
    std::function<bool(HWND owner)> pickWindow;        // frmTasks on WorkEvent; true on Select
    std::function<void(HWND owner)> editKeystrokes;    // frmKeyEdit
    std::function<void(HWND owner)> showKeyReference;  // frmKeyRef
    std::function<void(HWND owner)> setPassword;       // frmSetPwd in account mode (gSetPwdMode 42)
    // The colour dialog: the colour chosen, nothing on Cancel.
    std::function<std::optional<long>(HWND owner, long colour)> pickColor;
    // Plays a wave file asynchronously.
    std::function<void(const std::string& path)> playSound;
    // The computer browser of a remote shut-down.
    std::function<std::string(HWND owner, const std::string& title)> browseComputer;
};

// The shared file dialog in the pattern every editor uses: the request goes
// into gOpenFileName with its title and flags, then to the hook or the system.
std::optional<OpenFileResult> ShowFilePicker(HWND owner, const FilePickRequest& request, const EditorHooks& hooks);
// The folder browser (file-system folders) through the hook or the system.
std::string BrowseFolderFor(Core& core, HWND owner, const std::string& title, const EditorHooks& hooks);
// The window picker through the hook or frmTasks itself; gWindowPickMode is
// the caller's to set. True when Select was pressed.
bool PickWindowFor(Core& core, HWND owner, const EditorHooks& hooks);

}  // namespace tavrix
