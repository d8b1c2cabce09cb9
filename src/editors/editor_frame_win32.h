#pragma once
// What the property dialogs share on the screen: the main window's help bar
// and error line, and the dialogs an editor opens in turn. Their controls
// are made by the makers of win/controls_win32.h.
#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/core_state.h"
#include "editors/work_event.h"
#include "mainwin/main_window_win32.h"
#include "win/caption_colour_win32.h"
#include "win/controls_win32.h"
#include "win/file_dialogs_win32.h"
#include "win/modal_dialog_win32.h"

namespace tavrix {

// The editors still call the shared control helpers by their plain names.
using win::CaptionColour;
using win::ControlText;
using win::EnterActsAsDoubleClick;
using win::FillCombo;
using win::FocusControl;
using win::HighlightCaption;
using win::IsChecked;
using win::kHighlightColour;
using win::MakeControl;
using win::PaintCaption;
using win::SelectedEntry;
using win::SelectEntry;
using win::SetChecked;
using win::SetControlText;
using win::ShowControl;
using win::SizeClientArea;

// gErrorMessage and gErrorHint in the main window's error line (Label4).
void ShowEditorError(const Core& core, HWND mainWindow);

// The editors pass only the empty code: the help bar (Label2) is cleared.
void ShowFieldHelp(HWND mainWindow, std::string_view code);

// ---- The frame every property editor stands in ------------------------------

// What the editors do alike: they run modally over the main window, paint a
// focused control's caption in the highlight colour, may clear the main
// window's help bar, and their boxes may act on a double-click and Enter. An
// editor answers the messages that are its own in EditorMessage; whatever it
// leaves gets the frame's answer.
class EditorFrame : public win::ModalDialog {
protected:
    enum class HelpBar {
        Kept,
        ClearedOnHover,     // by the mouse over the editor's face
        ClearedOnActivity,  // by that and by the editor's activation
    };
    explicit EditorFrame(HWND mainWindow, HelpBar helpBar = HelpBar::Kept) : main_(mainWindow), helpBar_(helpBar) {}

    // True when OK wrote the event.
    bool RunEditor() {
        RunModal(main_, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME);
        return written_;
    }

    // The editor's own answer, or nothing for the frame's.
    virtual std::optional<INT_PTR> EditorMessage(UINT msg, WPARAM wp, LPARAM lp) = 0;
    // Each time the editor becomes the active window.
    virtual void Activated() {}

    // The box's messages go to BoxMessage first; Enter in a box whose
    // EnterActs says so does what its double-click does.
    void SubclassBox(int id);
    virtual std::optional<LRESULT> BoxMessage(int id, UINT msg, WPARAM wp, LPARAM lp) {
        (void)id, (void)msg, (void)wp, (void)lp;
        return std::nullopt;
    }
    virtual bool EnterActs(int id) const {
        (void)id;
        return false;
    }
    virtual void DoubleClicked(int id) { (void)id; }

    void ClearHelpBar() const { ShowFieldHelp(main_, ""); }

    HWND main_;
    bool written_ = false;

private:
    INT_PTR HandleMessage(UINT msg, WPARAM wp, LPARAM lp) final;
    static LRESULT CALLBACK BoxProc(HWND box, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR frame);

    HelpBar helpBar_;
};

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
