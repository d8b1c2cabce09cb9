/*
 * Implements the frame shared by the property editors. Its message handler first lets the editor's
 * own EditorMessage answer, then clears the main window's help bar according to helpBar_ and calls
 * the activation hooks. Open places the window, TextBoxNotice routes a text box's notices to the
 * Focus, LostFocus and Changed hooks, and BoxProc sends subclassed boxes' messages to BoxMessage.
 * The picker functions call the hook when one is set and otherwise the system dialog.
 */
#include "editors/editor_frame_win32.h"

#include <commctrl.h>

#include <algorithm>

#include "editors/window_picker_win32.h"
#include "resource.h"
#include "win/code_dialog_win32.h"
#include "win/dialog_routines_win32.h"

namespace tavrix {
namespace {

// SubclassBox and BoxProc share this id, and RemoveWindowSubclass only removes the subclass when
// it is given the same id.
constexpr UINT_PTR kBoxSubclassId = 1;

}  // namespace

void ClearFieldHelp(HWND mainWindow) {
    if (!mainWindow) return;
    if (HWND bar = ::GetDlgItem(mainWindow, IDC_HELP_BAR)) ::SetWindowTextA(bar, "");
}

INT_PTR EditorFrame::HandleMessage(UINT msg, WPARAM wp, LPARAM lp) {
    // Only messages the editor leaves as nullopt fall through to the frame's cases below.
    if (const auto own = EditorMessage(msg, wp, lp)) return *own;
    switch (msg) {
        case WM_ACTIVATE:
            // Deactivation calls no hooks, and FALSE leaves the dialog manager's default handling
            // in place.
            if (LOWORD(wp) == WA_INACTIVE) return FALSE;
            if (helpBar_ == HelpBar::ClearedOnActivity) ClearHelpBar();
            Activated();
            // activated_ makes FirstActivated run once, after Activated has already run for that
            // same activation.
            if (!activated_) {
                activated_ = true;
                FirstActivated();
            }
            return FALSE;
        case WM_MOUSEMOVE:
            // Both ClearedOnHover and ClearedOnActivity clear the bar here; only Kept leaves it
            // alone.
            if (helpBar_ != HelpBar::Kept) ClearHelpBar();
            return FALSE;
        case WM_CTLCOLORSTATIC:
        // Static and button captions both get their colouring from PaintCaption, and its result is
        // the dialog's answer.
        case WM_CTLCOLORBTN: return win::PaintCaption(reinterpret_cast<HDC>(wp), reinterpret_cast<HWND>(lp));
        default: return FALSE;
    }
}

void EditorFrame::Open(const Opening& opening) {
    ::SetWindowTextA(hwnd_, opening.title);
    if (opening.width > 0) win::SizeClientArea(hwnd_, opening.width, opening.height);
    // With no main window, hwnd_ itself is passed as the reference window.
    win::CenterForm(hwnd_, main_ ? main_ : hwnd_);
    const Offset& offset = opening.offset;
    // An all-zero offset skips the move and leaves the centred position.
    if (offset.leftTwips || offset.upTwips || offset.upByHeightOver) {
        RECT r{};
        ::GetWindowRect(hwnd_, &r);
        long left = r.left - win::TwipsToPixels(hwnd_, offset.leftTwips);
        long top = r.top - win::TwipsToPixels(hwnd_, offset.upTwips);
        // The zero case never gets here, since the test above returns early. For example, a window
        // 400 pixels tall with upByHeightOver 4 moves up another 100 pixels.
        if (offset.upByHeightOver) top -= (r.bottom - r.top) / offset.upByHeightOver;
        // Clamping only applies to the left and top edges; the right and bottom edges may still go
        // off screen.
        if (offset.keptOnScreen) {
            left = std::max(0L, left);
            top = std::max(0L, top);
        }
        ::SetWindowPos(hwnd_, HWND_TOP, int(left), int(top), 0, 0,
                       SWP_NOSIZE | (offset.activates ? 0 : SWP_NOZORDER | SWP_NOACTIVATE));
    }
    win::TakeOwnerIcon(hwnd_, main_);
}

void EditorFrame::LightCaptions(std::span<const CaptionLight> table, int id, bool on) const {
    for (const CaptionLight& light : table) {
        // Every table entry for this control applies, so duplicate entries each light their
        // captions.
        if (light.control != id) continue;
        for (int caption : light.captions)
            if (caption) win::HighlightCaption(Item(caption), on ? 1 : 0);
    }
}

void EditorFrame::TextBoxNotice(int id, int code) {
    if (code == EN_SETFOCUS) {
        Focus(id, true);
        check_.Entered(Item(id));
    } else if (code == EN_KILLFOCUS) {
        Focus(id, false);
        // LostFocus's result is ignored here. The check is skipped once closing_ is set.
        if (!closing_ && check_.ShouldCheck(hwnd_)) LostFocus(id);
    } else if (code == EN_CHANGE && !quiet_) {
        Changed(id);
    }
}

void EditorFrame::SubclassBox(int id) {
    ::SetWindowSubclass(Item(id), &EditorFrame::BoxProc, kBoxSubclassId, reinterpret_cast<DWORD_PTR>(this));
}

// The frame pointer is the reference data SubclassBox registered. Enter handling runs first, then
// BoxMessage, then the default procedure.
LRESULT CALLBACK EditorFrame::BoxProc(HWND box, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR frame) {
    auto* self = reinterpret_cast<EditorFrame*>(frame);
    const int id = ::GetDlgCtrlID(box);
    if (self->EnterActs(id))
        if (const auto answer = win::EnterActsAsDoubleClick(msg, wp, lp, [&] { self->DoubleClicked(id); }))
            return *answer;
    if (const auto own = self->BoxMessage(id, msg, wp, lp)) return *own;
    // The subclass is removed after BoxMessage has seen WM_NCDESTROY, so the frame pointer is
    // never used for a destroyed box.
    if (msg == WM_NCDESTROY) ::RemoveWindowSubclass(box, &EditorFrame::BoxProc, kBoxSubclassId);
    return ::DefSubclassProc(box, msg, wp, lp);
}

std::optional<OpenFileResult> ShowFilePicker(HWND owner, const FilePickRequest& request, const EditorHooks& hooks) {
    OpenFileRequest record =
        win::InitOpenFileDialog(request.filter, request.fileName, request.defaultExtension, request.initialFolder);
    record.title = request.title;
    record.flags = request.flags;
    const auto kind = request.save ? win::FileDialogKind::Save : win::FileDialogKind::Open;
    // A set hook takes the full record and kind, so the system dialog is never shown.
    if (hooks.fileDialog) return hooks.fileDialog(owner, record, kind);
    return win::ShowFileDialog(owner, record, kind);
}

std::string BrowseFolderFor(Core& core, HWND owner, const std::string& title, const EditorHooks& hooks) {
    return hooks.browseFolder ? hooks.browseFolder(owner, title) : win::BrowseForFolder(core, owner, 0, title);
}

bool PickWindowFor(Core& core, HWND owner, const WindowPickRequest& request, const EditorHooks& hooks) {
    return hooks.pickWindow ? hooks.pickWindow(owner, request) : ShowWindowPicker(core, owner, request);
}

}  // namespace tavrix
