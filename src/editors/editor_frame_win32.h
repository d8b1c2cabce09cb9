#pragma once
// What the property dialogs share on the screen: the main window's help bar
// and error line, and the dialogs an editor opens in turn. Their controls
// are made by the makers of win/controls_win32.h.
#include <windows.h>

#include <array>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/core_state.h"
#include "editors/window_list.h"
#include "editors/work_event.h"
#include "mainwin/main_window_win32.h"
#include "win/caption_colour_win32.h"
#include "win/controls_win32.h"
#include "win/file_dialogs_win32.h"
#include "win/leave_check_win32.h"
#include "win/modal_dialog_win32.h"

namespace tavrix {

// Clears the main window's help bar (IDC_HELP_BAR), which an editor's activity
// leaves stale.
void ClearFieldHelp(HWND mainWindow);

// ---- The frame every property editor stands in ------------------------------

// A control and the captions it lights while it has the focus (0 for none).
struct CaptionLight {
    int control;
    std::array<int, 2> captions;
};

// What the editors do alike: they run modally over the main window, paint a
// focused control's caption in the highlight colour, may clear the main
// window's help bar, and their boxes may act on a double-click and Enter. An
// editor answers the messages that are its own in EditorMessage; whatever it
// leaves gets the frame's answer.
class EditorFrame : public win::ModalDialog {
public:
    // Runs the editor modally over the main window; true when OK wrote the event.
    bool Run() {
        RunModal(main_, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME);
        return written_;
    }

protected:
    enum class HelpBar {
        Kept,
        ClearedOnHover,     // by the mouse over the editor's face
        ClearedOnActivity,  // by that and by the editor's activation
    };
    EditorFrame(Core& core, HWND mainWindow, int eventIndex, HelpBar helpBar = HelpBar::Kept)
        : core_(core), main_(mainWindow), eventIndex_(eventIndex), helpBar_(helpBar) {}

    // Where an editor stands once centred over the main window: most move up
    // (the alarm editor also left) so that the event's list row stays in
    // sight. They differ in whether the move stops at the screen's edge and
    // whether it may activate the still hidden window, and keep those
    // differences.
    struct Offset {
        int leftTwips = 0;
        int upTwips = 0;
        int upByHeightOver = 0;    // up by its own height divided by this; 0 for none
        bool keptOnScreen = true;  // the left and top edges stop at 0
        bool activates = true;     // the move may activate the still hidden window
    };
    struct Opening {
        const char* title;
        int width = 0, height = 0;  // of the client area; 0 where the editor sizes itself
        Offset offset{};
    };
    // Takes the title and size, stands centred over the main window and moved
    // by the offset, and takes the main window's icon.
    void Open(const Opening& opening);

    // Sets the controls from the event with their change handlers quiet;
    // fill says whether a step of the load failed, which the main window's
    // error line then shows.
    template <class Fill>
    void FillFromEvent(Fill&& fill) {
        quiet_ = true;
        const bool failed = fill();
        quiet_ = false;
        if (failed) ShowErrorLine(core_, main_);
    }

    // Lights (or dims) the captions of the control in the editor's table.
    void LightCaptions(std::span<const CaptionLight> table, int id, bool on) const;

    // A text box's notices as the editors with typed values take them: its
    // captions lit while it has the focus, its leave check as the focus
    // goes (none once the editor is closing), and its changes unless the
    // editor is setting it itself.
    void TextBoxNotice(int id, int code);
    virtual void Focus(int id, bool on) { (void)id, (void)on; }
    // False when the box's check refused what it holds.
    virtual bool LostFocus(int id) {
        (void)id;
        return true;
    }
    virtual void Changed(int id) { (void)id; }

    // The editor's own answer, or nothing for the frame's.
    virtual std::optional<INT_PTR> EditorMessage(UINT msg, WPARAM wp, LPARAM lp) = 0;
    // Each time the editor becomes the active window, and the first time.
    virtual void Activated() {}
    virtual void FirstActivated() {}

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

    void ClearHelpBar() const { ClearFieldHelp(main_); }

    Core& core_;
    HWND main_;
    int eventIndex_;
    // While the editor sets its controls itself, their change notices store nothing.
    bool quiet_ = false;
    win::LeaveCheck check_;
    bool closing_ = false;
    bool written_ = false;

private:
    INT_PTR HandleMessage(UINT msg, WPARAM wp, LPARAM lp) final;
    static LRESULT CALLBACK BoxProc(HWND box, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR frame);

    HelpBar helpBar_;
    bool activated_ = false;
};

// ---- The dialogs an editor opens in turn -------------------------------------

// An empty hook falls back to the system's dialog (file dialogs, folder
// browser, window picker, colour dialog, sound) or does nothing (the
// keystroke editor and reference, the set-password dialog, until they
// exist), so tests can stand in for each.
struct EditorHooks {
    std::function<std::optional<OpenFileResult>(HWND owner, const OpenFileRequest&, win::FileDialogKind)> fileDialog;
    std::function<std::string(HWND owner, const std::string& title)> browseFolder;
    std::function<bool(HWND owner, const WindowPickRequest&)> pickWindow;  // frmTasks on WorkEvent; true on Select
    std::function<void(HWND owner)> editKeystrokes;    // frmKeyEdit on fldKeystrokes
    std::function<void(HWND owner)> showKeyReference;  // frmKeyRef
    // frmSetPwd in account mode: the password typed for the account user,
    // nothing on Cancel.
    std::function<std::optional<std::string>(HWND owner, const std::string& user)> accountPassword;
    // The colour dialog: the colour chosen, nothing on Cancel.
    std::function<std::optional<long>(HWND owner, long colour)> pickColor;
    // Plays a wave file asynchronously.
    std::function<void(const std::string& path)> playSound;
    // The computer browser of a remote shut-down.
    std::function<std::string(HWND owner, const std::string& title)> browseComputer;
};

// The file dialog in the pattern every editor uses: the request becomes a
// record of its own with its title and flags, then goes to the hook or the
// system.
std::optional<OpenFileResult> ShowFilePicker(HWND owner, const FilePickRequest& request, const EditorHooks& hooks);
// The folder browser (file-system folders) through the hook or the system.
std::string BrowseFolderFor(Core& core, HWND owner, const std::string& title, const EditorHooks& hooks);
// The window picker through the hook or frmTasks itself. True when Select
// was pressed.
bool PickWindowFor(Core& core, HWND owner, const WindowPickRequest& request, const EditorHooks& hooks);

}  // namespace tavrix
