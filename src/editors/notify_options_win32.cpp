/*
 * Runs a modal dialog that edits the notification settings on a copy (draft_) of the core settings
 * and writes them back only at OK. Load builds the controls, selects the current method and fills
 * its boxes; control notifications then update draft_ through the model functions. Test and OK
 * both use UsableValues, which asks for the password while the program is locked and the send
 * target differs from the one at opening. A static window handle allows one instance at a time,
 * and a subclass on the first box opens a file picker on double-click when the method is TEXT.
 */
#include "editors/notify_options_win32.h"

#include <commctrl.h>
#include <commdlg.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/path_routines.h"
#include "core/stored_secret.h"
#include "editors/editor_frame_win32.h"
#include "editors/notify_options_model.h"
#include "win/code_dialog_win32.h"
#include "win/dialog_routines_win32.h"
#include "win/modal_dialog_win32.h"

namespace tavrix {
namespace {

// In the order of the NotifyFlags characters and the kNotifyFlagBox ids.
constexpr const char* kFlagCaptions[4] = {"Events run", "Event errors", "System events", "Security events"};
// The same id is used to install the subclass and to remove it.
constexpr UINT_PTR kBoxSubclass = 1;
// The open dialog offers a file that does not exist yet for creation.
constexpr unsigned long kNotifyFileDialogFlags =
    OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST | OFN_CREATEPROMPT | OFN_EXPLORER | OFN_LONGNAMES;

class NotifyDialog : public win::ModalDialog {
public:
    NotifyDialog(Core& core, HWND owner, Notifier& notifier, const ConfirmPassword& confirm)
        : core_(core), owner_(owner), notifier_(notifier), confirm_(confirm) {}

    // When another instance is already on screen, it is brought forward and this call returns
    // false without opening a second dialog.
    bool Show() {
        if (open_) {
            ::SetForegroundWindow(open_);
            return false;
        }
        const bool ok =
            RunModal(owner_, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, WS_EX_TOOLWINDOW) == IDOK;
        // open_ is set in Load and cleared here, once the modal loop has ended.
        open_ = nullptr;
        return ok;
    }

private:
    // data is the dialog pointer given at install time; the subclass removes itself on
    // WM_NCDESTROY so it never runs against a destroyed box.
    static LRESULT CALLBACK BoxProc(HWND box, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR data) {
        if (msg == WM_LBUTTONDBLCLK) reinterpret_cast<NotifyDialog*>(data)->PickFile();
        if (msg == WM_NCDESTROY) ::RemoveWindowSubclass(box, &NotifyDialog::BoxProc, kBoxSubclass);
        return ::DefSubclassProc(box, msg, wp, lp);
    }

    INT_PTR HandleMessage(UINT msg, WPARAM wp, LPARAM lp) override {
        switch (msg) {
            case WM_INITDIALOG: Load(); return TRUE;
            case WM_COMMAND: Command(LOWORD(wp), HIWORD(wp)); return TRUE;
            case WM_CLOSE: Cancel(); return TRUE;
            case WM_HELP: win::ShowContextHelp(core_, hwnd_, lp); return TRUE;
            default: return FALSE;
        }
    }

    // loading_ stays set while the check boxes are set from the settings, so their clicks are not
    // written back as edits.
    void Load() {
        open_ = hwnd_;
        loading_ = true;
        ::SetWindowTextA(hwnd_, "Notification Options");
        RECT frame{0, 0, win::TwipsToPixels(hwnd_, 4095), win::TwipsToPixels(hwnd_, 4020)};
        ::SetWindowPos(hwnd_, nullptr, 0, 0, frame.right, frame.bottom, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        win::CenterForm(hwnd_, owner_);
        draft_ = core_.settings;
        // Taken before any edit; UsableValues compares against it to decide whether a locked
        // program needs the password.
        opened_ = TakeNotifySnapshot(draft_);
        // Layout has to run first, because the combo, labels and boxes filled below are created
        // there.
        Layout();
        std::vector<std::string_view> methods;
        for (const NotifyMethod& m : NotifyMethods()) methods.push_back(m.listText);
        win::FillCombo(Item(kNotifyMethodList), methods);
        const int index = NotifyMethodIndex(draft_.NotifyMode);
        win::SelectEntry(Item(kNotifyMethodList), index);
        ChooseMethod(index);
        for (int i = 0; i < 4; ++i) win::SetChecked(Item(kNotifyFlagBox + i), NotifyFlagSet(draft_, i));
        ::SetWindowSubclass(Item(kNotifyBox), &NotifyDialog::BoxProc, kBoxSubclass, reinterpret_cast<DWORD_PTR>(this));
        loading_ = false;
    }

    void Layout() {
        RECT c;
        ::GetClientRect(hwnd_, &c);
        const int w = c.right;
        const int margin = 6, row = 24, labelW = 90;
        win::MakeControl(hwnd_, "BUTTON", "Notify me of", WS_VISIBLE | BS_GROUPBOX, margin, 2, w - 2 * margin, 60, -1);
        for (int i = 0; i < 4; ++i) {
            // The flags form a two-by-two grid: i = 3 goes to the right column (i % 2 = 1) and the
            // second row, at y = 18 + 20 = 38.
            const int x = margin + 8 + (i % 2) * ((w - 2 * margin) / 2);
            const int y = 18 + (i / 2) * 20;
            win::MakeControl(hwnd_, "BUTTON", kFlagCaptions[i], WS_VISIBLE | BS_AUTOCHECKBOX | WS_TABSTOP, x, y,
                             (w - 2 * margin) / 2 - 12, 18, kNotifyFlagBox + i);
        }
        const int top = 66;
        const int frameH = c.bottom - top - 40;
        win::MakeControl(hwnd_, "BUTTON", "", WS_VISIBLE | BS_GROUPBOX, margin, top, w - 2 * margin, frameH,
                         kNotifyMethodFrame);
        const int left = margin + 8, fieldX = left + labelW, fieldW = w - fieldX - margin - 8;
        win::MakeControl(hwnd_, "STATIC", "Notify using :", WS_VISIBLE | SS_LEFT, left, top + 18, labelW, 16,
                         kNotifyLabel);
        win::MakeControl(hwnd_, "COMBOBOX", "", WS_VISIBLE | CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, fieldX,
                         top + 14, fieldW, 120, kNotifyMethodList);
        for (int i = 0; i < 4; ++i) {
            // Box rows step by 24 below the method list: i = 0 is at top + 14 + 24 + 4 = 108.
            const int y = top + 14 + row * (i + 1) + 4;
            win::MakeControl(hwnd_, "STATIC", "", WS_VISIBLE | SS_LEFT, left, y + 3, labelW, 16, kNotifyLabel + 1 + i);
            // Only the last box, the password slot kNotifySecretBox, masks its input with '*'.
            const DWORD password = i == 3 ? ES_PASSWORD : 0;
            HWND box =
                win::MakeControl(hwnd_, "EDIT", "", WS_VISIBLE | ES_AUTOHSCROLL | WS_TABSTOP | WS_BORDER | password,
                                 fieldX, y, fieldW, 20, kNotifyBox + i);
            if (password) ::SendMessageA(box, EM_SETPASSWORDCHAR, WPARAM('*'), 0);
        }
        const int buttonY = c.bottom - 32, buttonW = 72;
        win::MakeControl(hwnd_, "BUTTON", "Test", WS_VISIBLE | BS_PUSHBUTTON | WS_TABSTOP, margin, buttonY, buttonW, 24,
                         kNotifyTest);
        win::MakeControl(hwnd_, "BUTTON", "OK", WS_VISIBLE | BS_DEFPUSHBUTTON | WS_TABSTOP, w - 2 * (buttonW + margin),
                         buttonY, buttonW, 24, kNotifyOk);
        win::MakeControl(hwnd_, "BUTTON", "Cancel", WS_VISIBLE | BS_PUSHBUTTON | WS_TABSTOP, w - buttonW - margin,
                         buttonY, buttonW, 24, kNotifyCancel);
    }

    // filling_ stops the EN_CHANGE notifications raised by SetWindowTextA from being stored back
    // into draft_. A label that is empty hides both the label and its box.
    void ChooseMethod(int index) {
        const std::array<std::string, kNotifyBoxCount> texts = ChooseNotifyMethod(draft_, index);
        const NotifyMethod& method = NotifyMethods()[std::size_t(index)];
        filling_ = true;
        for (int i = 0; i < kNotifyBoxCount; ++i) {
            const std::string label(method.labels[std::size_t(i)]);
            ::SetWindowTextA(Item(kNotifyLabel + 1 + i), label.c_str());
            ::SetWindowTextA(Item(kNotifyBox + i), texts[std::size_t(i)].c_str());
            win::ShowControl(Item(kNotifyLabel + 1 + i), !label.empty());
            win::ShowControl(Item(kNotifyBox + i), !label.empty());
        }
        filling_ = false;
        // F1 on any part of the method opens its topic.
        const auto topic = DWORD(method.helpTopic);
        for (int id : {kNotifyMethodList, kNotifyMethodFrame}) ::SetWindowContextHelpId(Item(id), topic);
        // The loop includes kNotifyLabel itself, the "Notify using :" label, as well as the four
        // box labels.
        for (int i = 0; i <= kNotifyBoxCount; ++i) ::SetWindowContextHelpId(Item(kNotifyLabel + i), topic);
        for (int i = 0; i < kNotifyBoxCount; ++i) ::SetWindowContextHelpId(Item(kNotifyBox + i), topic);
    }

    void Command(int id, int code) {
        if (id == kNotifyMethodList && code == CBN_SELCHANGE) {
            const int index = win::SelectedEntry(Item(kNotifyMethodList));
            if (index >= 0) ChooseMethod(index);
        } else if (id == kNotifyBox + kNotifySecretBox && (code == EN_SETFOCUS || code == EN_KILLFOCUS)) {
            // Typing starts in an empty box; left untouched, the stand-in comes back.
            if (RetypedSecret()) return;
            // When the password has not been retyped for this method, gaining focus clears the box
            // and losing it puts back NotifySecretBoxText. filling_ keeps this swap from counting
            // as typing.
            filling_ = true;
            ::SetWindowTextA(Item(id), code == EN_SETFOCUS ? "" : NotifySecretBoxText(draft_).c_str());
            filling_ = false;
        } else if (id >= kNotifyBox && id < kNotifyBox + kNotifyBoxCount && code == EN_CHANGE) {
            // Text that the dialog sets itself is not an edit.
            if (filling_) return;
            // Marks the password as typed for the current method, so later focus changes keep what
            // was typed.
            if (id - kNotifyBox == kNotifySecretBox) RetypedSecret() = true;
            StoreNotifyBox(draft_, id - kNotifyBox, win::ControlText(Item(id)));
        } else if (id >= kNotifyFlagBox && id < kNotifyFlagBox + 4 && code == BN_CLICKED) {
            // Ignores clicks while Load sets the check boxes.
            if (loading_) return;
            std::array<bool, 4> checked{};
            for (int i = 0; i < 4; ++i) checked[std::size_t(i)] = win::IsChecked(Item(kNotifyFlagBox + i));
            // All four flags are rebuilt from the boxes on every click.
            draft_.NotifyFlags = NotifyFlagsText(checked);
        } else if (id == kNotifyTest && code == BN_CLICKED) {
            Test();
        } else if (id == kNotifyOk && code == BN_CLICKED) {
            Ok();
        } else if (id == kNotifyCancel && code == BN_CLICKED) {
            Cancel();
        }
    }

    // The password of the method on screen was typed in this opening.
    bool& RetypedSecret() { return retyped_[std::size_t(NotifyMethodIndex(draft_.NotifyMode))]; }

    // The values on screen, when they may be used: while locked, another
    // method or place to send to only once the password confirms it (a
    // locked window is anyone's to type in). What was confirmed is what is
    // used, whatever reaches the boxes while the question is open.
    std::optional<NotifySnapshot> UsableValues() {
        // No password is asked when the program is unlocked, or when the target matches the one at
        // opening or the last confirmed one. The snapshot is taken before the question, so values
        // that change while it is open are not used.
        const NotifySnapshot shown = TakeNotifySnapshot(draft_);
        if (!core_.password.gLocked || SameNoticeTarget(shown, opened_) ||
            (confirmedTarget_ && SameNoticeTarget(shown, *confirmedTarget_)))
            return shown;
        // busy_ makes Test, OK, Cancel and PickFile return at once while the question pumps
        // messages.
        busy_ = true;
        // An empty confirm_ counts as a refusal.
        const bool confirmed = confirm_ && confirm_(hwnd_);
        busy_ = false;
        // The dialog may have been destroyed while the question was open.
        if (!::IsWindow(hwnd_)) return std::nullopt;
        ::SetForegroundWindow(hwnd_);
        if (!confirmed) return std::nullopt;
        confirmedTarget_ = shown;
        return shown;
    }

    void Test() {
        // Blocks a second send, or a send while the password question is still open.
        if (testing_ || busy_) return;
        const std::optional<NotifySnapshot> values = UsableValues();
        if (!values) return;
        // The send pumps messages: nothing on screen may change the method it
        // uses or close the dialog under it.
        testing_ = true;
        ::EnableWindow(hwnd_, FALSE);
        notifier_.SendTestNotification(core_, *values);
        ::EnableWindow(hwnd_, TRUE);
        testing_ = false;
        ::SetForegroundWindow(hwnd_);
    }

    // The checked values, not draft_ as a whole, go to core_.settings through
    // RestoreNotifySnapshot.
    void Ok() {
        if (testing_ || busy_) return;
        const std::optional<NotifySnapshot> values = UsableValues();
        if (!values) return;
        RestoreNotifySnapshot(core_.settings, *values);
        ::EndDialog(hwnd_, IDOK);
    }

    // draft_ is discarded. The guard keeps the dialog open while a send or the password question
    // is running under it.
    void Cancel() {
        if (testing_ || busy_) return;
        ::EndDialog(hwnd_, IDCANCEL);
    }

    void PickFile() {
        // Works only for the TEXT method and only when a prompt service exists.
        if (draft_.NotifyMode != "TEXT" || !core_.svc.prompt || testing_ || busy_) return;
        const std::string current = draft_.NotifyFile;
        OpenFileRequest request;
        request.title = "Select Notification File";
        request.filterName = "Text files";
        request.pattern = "*.txt";
        request.defaultExtension = "*.txt";
        // With no file set yet, the picker starts in the application folder.
        request.initialFolder = current.empty() ? core_.gAppDir : PathPart(current);
        request.initialName = FilePart(current);
        request.flags = kNotifyFileDialogFlags;
        const auto chosen = core_.svc.prompt->OpenFile(request);
        if (!chosen) return;
        draft_.NotifyFile = JoinPath(PathPart(chosen->path), FilePart(chosen->path));
        // draft_ already holds the new path, so the EN_CHANGE from setting the text is not stored
        // again.
        filling_ = true;
        ::SetWindowTextA(Item(kNotifyBox), draft_.NotifyFile.c_str());
        filling_ = false;
    }

    // Shared by all instances. It is non-null only while a dialog is on screen.
    static inline HWND open_ = nullptr;
    Core& core_;
    HWND owner_;
    Notifier& notifier_;
    const ConfirmPassword& confirm_;
    // What the dialog shows and edits; the settings take it at OK.
    Settings draft_;
    NotifySnapshot opened_;
    // The last target the password confirmed, so the same target is not asked about twice.
    std::optional<NotifySnapshot> confirmedTarget_;
    // Indexed by method list position; it starts all false on each opening.
    std::array<bool, kNotifyMethodCount> retyped_{};
    bool loading_ = false;
    bool filling_ = false;
    bool testing_ = false;
    bool busy_ = false;  // the password question is open over the dialog
};

}  // namespace

// True only when OK wrote the settings. It is false on cancel, on a failed password, or when
// another instance was already open.
bool ShowNotifyOptions(Core& core, HWND owner, Notifier& notifier, const ConfirmPassword& confirm) {
    NotifyDialog dialog(core, owner, notifier, confirm);
    return dialog.Show();
}

}  // namespace tavrix
