/*
 * Runs a resizable modal editor over one text field held by KeyEditModel, which supplies the
 * caption and starting text and receives the text on each save and on close. A subclassed
 * multiline edit box fills the client area. While the model is translating, the box's key messages
 * go through TranslateKeyDown and DiscardTypedChar, so keystrokes are recorded as text instead of
 * editing the box or driving the dialog. The File menu's Save and Restore start greyed and follow
 * the model's flags after each edit. Ctrl+S, Ctrl+R and Ctrl+E are turned into the same menu
 * commands inside the subclass procedure.
 */
#include "editors/key_edit_win32.h"

#include <commctrl.h>

#include <algorithm>
#include <string>

#include "editors/editor_frame_win32.h"
#include "editors/key_edit_model.h"
#include "win/code_dialog_win32.h"
#include "win/dialog_routines_win32.h"
#include "win/handles.h"
#include "win/modal_dialog_win32.h"

namespace tavrix {
namespace {

constexpr COLORREF kGrey = RGB(0xC0, 0xC0, 0xC0);

// GetKeyState's high bit shows as a negative value and tells whether Control was down as of the
// message being handled.
bool ControlDown() { return ::GetKeyState(VK_CONTROL) < 0; }

// The File menu's shortcuts; a modal dialog has no accelerator table.
int ShortcutCommand(WPARAM vk) {
    // Letter keys arrive as the uppercase letters' virtual-key codes whatever Shift does; zero
    // means no shortcut and reads as false in callers.
    switch (vk) {
        case 'S': return kKeyEditSaveId;
        case 'R': return kKeyEditRestoreId;
        case 'E': return kKeyEditExitId;
        default: return 0;
    }
}

class KeyEditor : public win::ModalDialog {
public:
    KeyEditor(Core& core, HWND owner, KeyEditText text)
        : owner_(owner), model_(core.WorkEvent, text, core.settings.KeyTranslate) {}

    void Show() { RunModal(owner_, WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME); }

private:
    // Subclass procedure of the edit box; data is the KeyEditor registered in Load, and unhandled
    // messages go on to the box's own procedure.
    static LRESULT CALLBACK TextProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR data) {
        auto* self = reinterpret_cast<KeyEditor*>(data);
        LRESULT result = 0;
        if (self->TextMessage(hwnd, msg, wp, lp, result)) return result;
        return ::DefSubclassProc(hwnd, msg, wp, lp);
    }

    // True when the message is handled here and must not reach the text box.
    bool TextMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
        const bool translating = model_.translating();
        switch (msg) {
            case WM_GETDLGCODE:
                // Tab, Enter and Esc are keys to record, not the dialog's.
                result = ::DefSubclassProc(hwnd, msg, wp, lp) | (translating ? DLGC_WANTALLKEYS : 0);
                return translating;
            case WM_KEYDOWN:
            case WM_SYSKEYDOWN: {
                // Only plain key-down is taken, so Ctrl+Alt combinations are not shortcuts.
                // Posting lets the command run after this key message ends; the matching control
                // character is dropped under WM_CHAR.
                if (msg == WM_KEYDOWN && ControlDown() && ShortcutCommand(wp)) {
                    ::PostMessageA(hwnd_, WM_COMMAND, MAKEWPARAM(ShortcutCommand(wp), 0), 0);
                    return true;
                }
                if (!translating) return false;
                // No discard lets the key reach the box unchanged; discard with text inserts that
                // text at the caret as an undoable replacement; discard with empty text just drops
                // the key.
                const KeyTranslation t = TranslateKeyDown(unsigned(wp), static_cast<unsigned long>(lp));
                if (!t.discard) return false;
                if (!t.text.empty()) ::SendMessageA(hwnd, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(t.text.c_str()));
                return true;
            }
            case WM_KEYUP:
            case WM_SYSKEYUP:
                // The release of Alt or F10 would open the menu bar.
                return translating && (wp == VK_MENU || wp == VK_F10);
            case WM_CHAR:
                // The shortcut keys still yield these characters after their key-down; dropping
                // them keeps them out of the text in either mode.
                if (ControlDown() && (wp == 0x13 || wp == 0x12 || wp == 0x05)) return true;  // ^S ^R ^E
                return translating && DiscardTypedChar(unsigned(wp));
            default: return false;
        }
    }

    INT_PTR HandleMessage(UINT msg, WPARAM wp, LPARAM) override {
        switch (msg) {
            // FALSE because the focus is set in WM_ACTIVATE instead, once the hidden box is shown.
            case WM_INITDIALOG: Load(); return FALSE;
            case WM_ACTIVATE:
                // Skips deactivation and any activation that comes before Load has made the box.
                if (LOWORD(wp) == WA_INACTIVE || !text_) return FALSE;
                ::ShowWindow(text_, SW_SHOW);
                ::SetFocus(text_);
                return TRUE;
            case WM_SIZE: Layout(); return TRUE;
            case WM_CTLCOLORDLG: return reinterpret_cast<INT_PTR>(grey_.get());
            case WM_INITMENUPOPUP:
                // Only the Edit popup depends on live state; the File items follow each edit and
                // Translate each toggle.
                if (reinterpret_cast<HMENU>(wp) == edit_) EnableEditMenu();
                return FALSE;
            case WM_COMMAND: return Command(LOWORD(wp), HIWORD(wp));
            case WM_CLOSE:
                // Exit, Ctrl+E, IDCANCEL and the close box all end here, so the model receives the
                // final text before the dialog ends.
                model_.Close(win::ControlText(text_));
                ::EndDialog(hwnd_, 0);
                return TRUE;
            case WM_DESTROY: ::RemoveWindowSubclass(text_, &KeyEditor::TextProc, 1); return FALSE;
            default: return FALSE;
        }
    }

    void Load() {
        grey_.reset(::CreateSolidBrush(kGrey));
        HWND main = FindMainWindow();
        win::TakeOwnerIcon(hwnd_, main ? main : owner_);
        ::SetWindowTextA(hwnd_, model_.Caption().c_str());
        BuildMenu();
        // At 96 pixels per inch MulDiv(975, 96, 7200) gives 13, asked for as -13 so the value is
        // character height, not cell height.
        const int pt = -::MulDiv(975, win::TwipsToPixels(hwnd_, 1440), 7200);  // 9.75 pt
        font_.reset(::CreateFontA(pt, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                  CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, "MS Sans Serif"));
        // Hidden until the editor is active, then shown with the focus.
        text_ =
            win::MakeControl(hwnd_, "EDIT", "", WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN,
                             2, 2, 100, 100, kKeyEditTextId, WS_EX_CLIENTEDGE);
        ::SendMessageA(text_, EM_SETLIMITTEXT, 0, 0);
        ::SendMessageA(text_, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);
        ::SetWindowSubclass(text_, &KeyEditor::TextProc, 1, reinterpret_cast<DWORD_PTR>(this));
        // Keeps the EN_CHANGE raised by loading the starting text away from the model, so Save and
        // Restore stay greyed until a real edit.
        loading_ = true;
        ::SetWindowTextA(text_, model_.InitialText().c_str());
        loading_ = false;
        ::SetWindowPos(hwnd_, nullptr, 0, 0, 480, 320, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        // Sized first so centring uses the final 480 by 320 rectangle; Layout then fits the box to
        // the client area.
        win::CenterForm(hwnd_, owner_);
        Layout();
    }

    void BuildMenu() {
        // Ours until attached; from then on the window's, destroyed with it.
        win::UniqueMenu bar(::CreateMenu());
        HMENU file = ::CreatePopupMenu();
        ::AppendMenuA(file, MF_STRING | MF_GRAYED, kKeyEditSaveId, "&Save\tCtrl+S");
        ::AppendMenuA(file, MF_STRING | MF_GRAYED, kKeyEditRestoreId, "&Restore\tCtrl+R");
        ::AppendMenuA(file, MF_SEPARATOR, 0, nullptr);
        ::AppendMenuA(file, MF_STRING, kKeyEditExitId, "E&xit\tCtrl+E");
        edit_ = ::CreatePopupMenu();
        ::AppendMenuA(edit_, MF_STRING, kKeyEditCutId, "Cut\tCtrl+X");
        ::AppendMenuA(edit_, MF_STRING, kKeyEditCopyId, "&Copy\tCtrl+C");
        ::AppendMenuA(edit_, MF_STRING, kKeyEditPasteId, "&Paste\tCtrl+V");
        file_ = file;
        ::AppendMenuA(bar.get(), MF_POPUP, reinterpret_cast<UINT_PTR>(file), "&File");
        ::AppendMenuA(bar.get(), MF_POPUP, reinterpret_cast<UINT_PTR>(edit_), "&Edit");
        // Options exists only in keystroke mode; Command ignores the Translate ids otherwise, so
        // CheckTranslate never meets a null translate_.
        if (model_.keystrokeMode()) {
            HMENU options = ::CreatePopupMenu();
            translate_ = ::CreatePopupMenu();
            ::AppendMenuA(translate_, MF_STRING, kKeyEditTransOnId, "On");
            ::AppendMenuA(translate_, MF_STRING, kKeyEditTransOffId, "Off");
            ::AppendMenuA(options, MF_POPUP, reinterpret_cast<UINT_PTR>(translate_), "&Translate");
            ::AppendMenuA(bar.get(), MF_POPUP, reinterpret_cast<UINT_PTR>(options), "&Options");
            CheckTranslate();
        }
        // Once attached, the bar and its popups belong to the window; if SetMenu fails, bar frees
        // them on return.
        if (::SetMenu(hwnd_, bar.get())) bar.release();
    }

    void CheckTranslate() {
        const bool on = model_.translating();
        ::CheckMenuItem(translate_, kKeyEditTransOnId, MF_BYCOMMAND | (on ? MF_CHECKED : MF_UNCHECKED));
        ::CheckMenuItem(translate_, kKeyEditTransOffId, MF_BYCOMMAND | (on ? MF_UNCHECKED : MF_CHECKED));
    }

    // Equal selection ends mean a bare caret, so Cut and Copy are greyed; Paste is enabled
    // whatever the clipboard holds.
    void EnableEditMenu() {
        DWORD from = 0, to = 0;
        ::SendMessageA(text_, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
        const UINT selected = MF_BYCOMMAND | (from != to ? MF_ENABLED : MF_GRAYED);
        ::EnableMenuItem(edit_, kKeyEditCutId, selected);
        ::EnableMenuItem(edit_, kKeyEditCopyId, selected);
        ::EnableMenuItem(edit_, kKeyEditPasteId, MF_BYCOMMAND | MF_ENABLED);
    }

    void EnableFileMenu() {
        ::EnableMenuItem(file_, kKeyEditSaveId, MF_BYCOMMAND | (model_.saveEnabled() ? MF_ENABLED : MF_GRAYED));
        ::EnableMenuItem(file_, kKeyEditRestoreId, MF_BYCOMMAND | (model_.restoreEnabled() ? MF_ENABLED : MF_GRAYED));
    }

    INT_PTR Command(int id, int code) {
        switch (id) {
            case kKeyEditTextId:
                // Text set by Restore also lands here with loading_ false, so the model hears of
                // it and the File menu is refreshed.
                if (code == EN_CHANGE && !loading_) {
                    model_.TextChanged();
                    EnableFileMenu();
                }
                return TRUE;
            case kKeyEditSaveId: model_.Save(win::ControlText(text_)); return TRUE;
            case kKeyEditRestoreId: ::SetWindowTextA(text_, model_.Restore().c_str()); return TRUE;
            case IDCANCEL:
            case kKeyEditExitId: ::SendMessageA(hwnd_, WM_CLOSE, 0, 0); return TRUE;
            // The box's own clipboard commands put the selection on the
            // clipboard as text, in place of what was there.
            case kKeyEditCutId: ::SendMessageA(text_, WM_CUT, 0, 0); return TRUE;
            case kKeyEditCopyId: ::SendMessageA(text_, WM_COPY, 0, 0); return TRUE;
            case kKeyEditPasteId: ::SendMessageA(text_, WM_PASTE, 0, 0); return TRUE;
            case kKeyEditTransOnId:
            case kKeyEditTransOffId:
                if (!model_.keystrokeMode()) return TRUE;
                model_.SetTranslate(id == kKeyEditTransOnId);
                CheckTranslate();
                return TRUE;
            default: return FALSE;
        }
    }

    void Layout() {
        if (!text_) return;
        // Keeps a 2-pixel margin on each side; a client area under 4 pixels clamps the box to zero
        // size rather than a negative one.
        RECT c{};
        ::GetClientRect(hwnd_, &c);
        ::MoveWindow(text_, 2, 2, std::max<int>(0, c.right - 4), std::max<int>(0, c.bottom - 4), TRUE);
    }

    HWND owner_;
    KeyEditModel model_;
    HWND text_ = nullptr;
    // Popup handles are owned by the menu bar once attached, so they are not freed here.
    HMENU file_ = nullptr;
    HMENU edit_ = nullptr;
    HMENU translate_ = nullptr;
    // The box only borrows the font through WM_SETFONT, so it is kept here for the dialog's life.
    win::UniqueFont font_;
    win::UniqueBrush grey_;
    bool loading_ = false;
};

}  // namespace

// Blocks until the dialog ends; the editor, whose address is the subclass data, lives on this
// frame throughout.
void ShowKeyEditor(Core& core, HWND owner, KeyEditText text) {
    KeyEditor editor(core, owner, text);
    editor.Show();
}

}  // namespace tavrix
