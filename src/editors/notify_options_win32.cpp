#include "editors/notify_options_win32.h"

#include <commctrl.h>
#include <commdlg.h>

#include <array>
#include <string>

#include "core/path_routines.h"
#include "editors/notify_options_model.h"
#include "win/code_dialog_win32.h"
#include "win/dialog_routines_win32.h"

namespace tavrix {
namespace {

constexpr const char* kFlagCaptions[4] = {"Events run", "Event errors", "System events", "Security events"};
constexpr UINT_PTR kBoxSubclass = 1;
// The open dialog offers a file that does not exist yet for creation.
constexpr unsigned long kNotifyFileDialogFlags =
    OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST | OFN_CREATEPROMPT | OFN_EXPLORER | OFN_LONGNAMES;

std::string WindowText(HWND window) {
    std::string text(std::size_t(::GetWindowTextLengthA(window)) + 1, '\0');
    text.resize(std::size_t(::GetWindowTextA(window, text.data(), int(text.size()))));
    return text;
}

class NotifyDialog {
public:
    NotifyDialog(Core& core, HWND owner, Notifier& notifier) : core_(core), owner_(owner), notifier_(notifier) {}

    bool Show() {
        std::vector<WORD> tmpl = win::EmptyDialogTemplate(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
                                                          WS_EX_TOOLWINDOW);
        return ::DialogBoxIndirectParamA(::GetModuleHandleA(nullptr), reinterpret_cast<LPCDLGTEMPLATEA>(tmpl.data()),
                                         owner_, &NotifyDialog::Proc, reinterpret_cast<LPARAM>(this)) == IDOK;
    }

private:
    static INT_PTR CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
        if (msg == WM_INITDIALOG) ::SetWindowLongPtrA(hwnd, DWLP_USER, lp);
        auto* self = reinterpret_cast<NotifyDialog*>(::GetWindowLongPtrA(hwnd, DWLP_USER));
        return self ? self->Handle(hwnd, msg, wp, lp) : FALSE;
    }

    static LRESULT CALLBACK BoxProc(HWND box, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR data) {
        if (msg == WM_LBUTTONDBLCLK) reinterpret_cast<NotifyDialog*>(data)->PickFile();
        if (msg == WM_NCDESTROY) ::RemoveWindowSubclass(box, &NotifyDialog::BoxProc, kBoxSubclass);
        return ::DefSubclassProc(box, msg, wp, lp);
    }

    INT_PTR Handle(HWND hwnd, UINT msg, WPARAM wp, LPARAM) {
        switch (msg) {
            case WM_INITDIALOG: Load(hwnd); return TRUE;
            case WM_COMMAND: Command(LOWORD(wp), HIWORD(wp)); return TRUE;
            case WM_CLOSE: Cancel(); return TRUE;
            default: return FALSE;
        }
    }

    HWND Item(int id) const { return ::GetDlgItem(dlg_, id); }

    void Load(HWND hwnd) {
        dlg_ = hwnd;
        loading_ = true;
        ::SetWindowTextA(hwnd, "Notification Options");
        RECT frame{0, 0, win::TwipsToPixels(hwnd, 4095), win::TwipsToPixels(hwnd, 4020)};
        ::SetWindowPos(hwnd, nullptr, 0, 0, frame.right, frame.bottom, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        win::CenterForm(hwnd, owner_);
        opened_ = TakeNotifySnapshot(core_.settings);
        Layout();
        HWND list = Item(kNotifyMethodList);
        for (const NotifyMethod& m : NotifyMethods())
            ::SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(std::string(m.listText).c_str()));
        const int index = NotifyMethodIndex(core_.settings.NotifyMode);
        ::SendMessageA(list, CB_SETCURSEL, WPARAM(index), 0);
        ChooseMethod(index);
        for (int i = 0; i < 4; ++i)
            ::SendMessageA(Item(kNotifyFlagBox + i), BM_SETCHECK,
                           NotifyFlagSet(core_.settings, i) ? BST_CHECKED : BST_UNCHECKED, 0);
        ::SetWindowSubclass(Item(kNotifyBox), &NotifyDialog::BoxProc, kBoxSubclass, reinterpret_cast<DWORD_PTR>(this));
        loading_ = false;
    }

    void Layout() {
        RECT c;
        ::GetClientRect(dlg_, &c);
        const int w = c.right;
        const int margin = 6, row = 24, labelW = 90;
        win::AddControl(dlg_, "BUTTON", "Notify me of", BS_GROUPBOX, -1, margin, 2, w - 2 * margin, 60);
        for (int i = 0; i < 4; ++i) {
            const int x = margin + 8 + (i % 2) * ((w - 2 * margin) / 2);
            const int y = 18 + (i / 2) * 20;
            win::AddControl(dlg_, "BUTTON", kFlagCaptions[i], BS_AUTOCHECKBOX | WS_TABSTOP, kNotifyFlagBox + i, x, y,
                            (w - 2 * margin) / 2 - 12, 18);
        }
        const int top = 66;
        const int frameH = c.bottom - top - 40;
        win::AddControl(dlg_, "BUTTON", "", BS_GROUPBOX, -1, margin, top, w - 2 * margin, frameH);
        const int left = margin + 8, fieldX = left + labelW, fieldW = w - fieldX - margin - 8;
        win::AddControl(dlg_, "STATIC", "Notify using :", SS_LEFT, kNotifyLabel, left, top + 18, labelW, 16);
        win::AddControl(dlg_, "COMBOBOX", "", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, kNotifyMethodList, fieldX,
                        top + 14, fieldW, 120);
        for (int i = 0; i < 4; ++i) {
            const int y = top + 14 + row * (i + 1) + 4;
            win::AddControl(dlg_, "STATIC", "", SS_LEFT, kNotifyLabel + 1 + i, left, y + 3, labelW, 16);
            const DWORD password = i == 3 ? ES_PASSWORD : 0;
            HWND box = win::AddControl(dlg_, "EDIT", "", ES_AUTOHSCROLL | WS_TABSTOP | WS_BORDER | password,
                                       kNotifyBox + i, fieldX, y, fieldW, 20);
            if (password) ::SendMessageA(box, EM_SETPASSWORDCHAR, WPARAM('*'), 0);
        }
        const int buttonY = c.bottom - 32, buttonW = 72;
        win::AddControl(dlg_, "BUTTON", "Test", BS_PUSHBUTTON | WS_TABSTOP, kNotifyTest, margin, buttonY, buttonW, 24);
        win::AddControl(dlg_, "BUTTON", "OK", BS_DEFPUSHBUTTON | WS_TABSTOP, kNotifyOk, w - 2 * (buttonW + margin),
                        buttonY, buttonW, 24);
        win::AddControl(dlg_, "BUTTON", "Cancel", BS_PUSHBUTTON | WS_TABSTOP, kNotifyCancel, w - buttonW - margin,
                        buttonY, buttonW, 24);
    }

    void ChooseMethod(int index) {
        const std::array<std::string, kNotifyBoxCount> texts = ChooseNotifyMethod(core_.settings, index);
        const NotifyMethod& method = NotifyMethods()[std::size_t(index)];
        filling_ = true;
        for (int i = 0; i < kNotifyBoxCount; ++i) {
            const std::string label(method.labels[std::size_t(i)]);
            ::SetWindowTextA(Item(kNotifyLabel + 1 + i), label.c_str());
            ::SetWindowTextA(Item(kNotifyBox + i), texts[std::size_t(i)].c_str());
            const int show = label.empty() ? SW_HIDE : SW_SHOW;
            ::ShowWindow(Item(kNotifyLabel + 1 + i), show);
            ::ShowWindow(Item(kNotifyBox + i), show);
        }
        filling_ = false;
    }

    void Command(int id, int code) {
        if (id == kNotifyMethodList && code == CBN_SELCHANGE) {
            const LRESULT index = ::SendMessageA(Item(kNotifyMethodList), CB_GETCURSEL, 0, 0);
            if (index != CB_ERR) ChooseMethod(int(index));
        } else if (id >= kNotifyBox && id < kNotifyBox + kNotifyBoxCount && code == EN_CHANGE) {
            if (!filling_) StoreNotifyBox(core_.settings, id - kNotifyBox, WindowText(Item(id)));
        } else if (id >= kNotifyFlagBox && id < kNotifyFlagBox + 4 && code == BN_CLICKED) {
            if (loading_) return;
            std::array<bool, 4> checked{};
            for (int i = 0; i < 4; ++i)
                checked[std::size_t(i)] = ::SendMessageA(Item(kNotifyFlagBox + i), BM_GETCHECK, 0, 0) == BST_CHECKED;
            core_.settings.NotifyFlags = NotifyFlagsText(checked);
        } else if (id == kNotifyTest && code == BN_CLICKED) {
            Test();
        } else if (id == kNotifyOk && code == BN_CLICKED) {
            if (!testing_) ::EndDialog(dlg_, IDOK);
        } else if (id == kNotifyCancel && code == BN_CLICKED) {
            Cancel();
        }
    }

    void Test() {
        if (testing_) return;
        // The send pumps messages: nothing on screen may change the method it
        // uses or close the dialog under it.
        testing_ = true;
        ::EnableWindow(dlg_, FALSE);
        std::string method = "Test";
        notifier_.SendNotification(core_, method);
        ::EnableWindow(dlg_, TRUE);
        testing_ = false;
        ::SetForegroundWindow(dlg_);
    }

    void Cancel() {
        if (testing_) return;
        RestoreNotifySnapshot(core_.settings, opened_);
        ::EndDialog(dlg_, IDCANCEL);
    }

    void PickFile() {
        if (core_.settings.NotifyMode != "TEXT" || !core_.svc.prompt || testing_) return;
        const std::string& current = core_.settings.NotifyFile;
        OpenFileRequest request;
        request.title = "Select Notification File";
        request.filterName = "Text files";
        request.pattern = "*.txt";
        request.defaultExtension = "*.txt";
        request.initialFolder = current.empty() ? core_.gAppDir : PathPart(current);
        request.initialName = FilePart(current);
        request.flags = kNotifyFileDialogFlags;
        const auto chosen = core_.svc.prompt->OpenFile(request);
        if (!chosen) return;
        core_.settings.NotifyFile = JoinPath(PathPart(chosen->path), FilePart(chosen->path));
        filling_ = true;
        ::SetWindowTextA(Item(kNotifyBox), core_.settings.NotifyFile.c_str());
        filling_ = false;
    }

    Core& core_;
    HWND owner_;
    Notifier& notifier_;
    HWND dlg_ = nullptr;
    NotifySnapshot opened_;
    bool loading_ = false;
    bool filling_ = false;
    bool testing_ = false;
};

}  // namespace

bool ShowNotifyOptions(Core& core, HWND owner, Notifier& notifier) {
    NotifyDialog dialog(core, owner, notifier);
    return dialog.Show();
}

}  // namespace tavrix
