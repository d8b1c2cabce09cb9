/*
 * Builds the Print Options dialog in code, as a modal window over the main window, and drives
 * PrintList from its Print button. Load lays out two option pairs sized from their captions and
 * checks them from PrintType and PrintWhat. Each click writes its setting at once as 0 or -1, and
 * Cancel restores the values seen at opening. Print wires PrintHooks to the main window's activity
 * line, the message pump, the wait cursor and the printing_ flag, so a Cancel during a run only
 * clears that flag and the run ends by itself.
 */
#include "mainwin/print_dialog_win32.h"

#include <algorithm>
#include <utility>

#include "core/wait_seconds.h"
#include "mainwin/gdi_page_surface_win32.h"
#include "mainwin/print_layout.h"
#include "resource.h"
#include "win/code_dialog_win32.h"
#include "win/controls_win32.h"
#include "win/dialog_routines_win32.h"
#include "win/modal_dialog_win32.h"

namespace tavrix {
namespace {

// The frame runs from 4 to 70 and the buttons from 80 to 104, which leaves 8 below them.
constexpr int kClientHeight = 112;
constexpr int kButtonW = 80;
constexpr int kRadioMark = 26;  // the option's circle and the gap after it
// Tab comes to the first option of a pair, the arrow keys go between the two.
constexpr DWORD kFirstOfGroup = WS_GROUP | WS_TABSTOP;

class PrintDialog : public win::ModalDialog {
public:
    PrintDialog(Core& core, HWND mainWindow, const PrintDialogOptions& options)
        : core_(core), main_(mainWindow), options_(options) {}

    bool Show() {
        // RunModal returns only after EndDialog, so started_ is true whenever Print was entered,
        // even if the run was cancelled or failed.
        RunModal(main_, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME);
        return started_;
    }

private:
    INT_PTR HandleMessage(UINT msg, WPARAM wp, LPARAM) override {
        switch (msg) {
            // The return is FALSE because Load has already put the focus on Print; returning TRUE
            // would let the dialog move the focus to its first control.
            case WM_INITDIALOG: Load(); return FALSE;
            case WM_SETCURSOR:
                // During a run the wait cursor is kept by answering through DWLP_MSGRESULT;
                // otherwise the default handling picks the cursor.
                if (!busy_) return FALSE;
                ::SetCursor(::LoadCursor(nullptr, IDC_WAIT));
                ::SetWindowLongPtrA(hwnd_, DWLP_MSGRESULT, TRUE);
                return TRUE;
            case WM_COMMAND: Command(LOWORD(wp), HIWORD(wp)); return TRUE;
            case WM_CLOSE: Cancel(); return TRUE;
            default: return FALSE;
        }
    }

    void Load() {
        ::SetWindowTextA(hwnd_, "Print Options");
        win::TakeOwnerIcon(hwnd_, main_);
        openedType_ = core_.settings.PrintType;
        openedWhat_ = core_.settings.PrintWhat;

        // Sized from the texts in the dialog's font, so no caption is cut.
        const int labelW = std::max(TextWidth("Print an"), TextWidth("of the")) + 8;
        const int optionW = std::max(TextWidth("Event Summary"), TextWidth("Selected Event")) + kRadioMark;
        const int option2W = std::max(TextWidth("Event Detail"), TextWidth("Entire List")) + kRadioMark;
        const int optionX = 18 + labelW;
        const int option2X = optionX + optionW + 8;
        const int frameRight = option2X + option2W + 8;
        // The width covers the frame and both buttons with their gaps. For example, labelW 50,
        // optionW 110 and option2W 90 give optionX 68, option2X 186, frameRight 284 and a width of
        // 292.
        const int width = std::max(frameRight + 8, 2 * kButtonW + 26);
        win::SizeClientArea(hwnd_, width, kClientHeight);
        win::CenterForm(hwnd_, main_ ? main_ : hwnd_);

        using Kind = win::ControlKind;
        // Cancel sits 8 from the right edge, and Print sits 10 to its left.
        const int printX = width - 2 * kButtonW - 18, cancelX = width - kButtonW - 8;
        const win::ControlRow rows[] = {
            {Kind::Frame, IDC_PRINT_FRAME, "", 8, 4, width - 16, 66},
            {Kind::Caption, IDC_PRINT_AN_CAPTION, "Print an", 18, 21, labelW, 16, WS_GROUP},
            {Kind::OptionButton, IDC_PRINT_SUMMARY, "Event Summary", optionX, 18, optionW, 20, kFirstOfGroup},
            {Kind::OptionButton, IDC_PRINT_DETAIL, "Event Detail", option2X, 18, option2W, 20},
            {Kind::Caption, IDC_PRINT_OF_THE_CAPTION, "of the", 18, 45, labelW, 16, WS_GROUP},
            {Kind::OptionButton, IDC_PRINT_SELECTED_EVENT, "Selected Event", optionX, 42, optionW, 20, kFirstOfGroup},
            {Kind::OptionButton, IDC_PRINT_ENTIRE_LIST, "Entire List", option2X, 42, option2W, 20},
            {Kind::Button, IDC_PRINT_PRINT, "&Print", printX, 80, kButtonW, 24, WS_GROUP | BS_DEFPUSHBUTTON},
            {Kind::Button, IDC_PRINT_CANCEL, "&Cancel", cancelX, 80, kButtonW, 24},
        };
        win::MakeControls(hwnd_, rows);

        // Any nonzero setting selects the second choice of a pair, although the clicks store -1.
        const bool detail = core_.settings.PrintType != 0;
        const bool entire = core_.settings.PrintWhat != 0;
        win::SetChecked(Item(detail ? IDC_PRINT_DETAIL : IDC_PRINT_SUMMARY), true);
        win::SetChecked(Item(entire ? IDC_PRINT_ENTIRE_LIST : IDC_PRINT_SELECTED_EVENT), true);
        ::SetFocus(Item(IDC_PRINT_PRINT));
    }

    // In the dialog's font, which its controls share.
    int TextWidth(const char* text) const { return win::TextWidthInControl(hwnd_, text); }

    void Command(int id, int code) {
        switch (id) {
            case IDC_PRINT_SUMMARY:
            case IDC_PRINT_DETAIL:
                // Both buttons of a pair arrive here, and the value is read from the second
                // button's check, so a click on either one gives the same result.
                if (code == BN_CLICKED) core_.settings.PrintType = win::IsChecked(Item(IDC_PRINT_DETAIL)) ? -1 : 0;
                return;
            case IDC_PRINT_SELECTED_EVENT:
            case IDC_PRINT_ENTIRE_LIST:
                if (code == BN_CLICKED) core_.settings.PrintWhat = win::IsChecked(Item(IDC_PRINT_ENTIRE_LIST)) ? -1 : 0;
                return;
            case IDOK:
            case IDC_PRINT_PRINT: Print(); return;
            case IDCANCEL:
            case IDC_PRINT_CANCEL: Cancel(); return;
            default: return;
        }
    }

    // Runs to its end inside this click; a Cancel pressed meanwhile only
    // clears the flag, and the dialog closes once the run has let go.
    void Print() {
        if (inPrint_) return;
        inPrint_ = true;
        started_ = true;
        PrintHooks hooks;
        // The default printer is opened only when PrintList calls openSurface inside its try
        // block, so failures while opening are handled there.
        hooks.openSurface = options_.openSurface ? options_.openSurface : [] {
            return std::unique_ptr<PageSurface>(std::make_unique<GdiPageSurface>(OpenDefaultPrinter()));
        };
        hooks.pump = [this] {
            if (core_.svc.pump) core_.svc.pump->PumpPending();
        };
        hooks.status = [this](const std::string& text) {
            // When there is no main window or no activity line, the status text is dropped.
            if (HWND line = main_ ? ::GetDlgItem(main_, IDC_ACTIVITY_LINE) : nullptr) ::SetWindowTextA(line, text.c_str());
        };
        hooks.busyPointer = [this](bool busy) {
            busy_ = busy;
            ::SetCursor(::LoadCursor(nullptr, busy ? IDC_WAIT : IDC_ARROW));
        };
        // PrintList and the layout read this flag at each step, and Cancel clears it to stop the
        // run.
        hooks.printing = &printing_;
        PrintList(core_, PrintRequest{core_.settings.PrintType != 0, core_.settings.PrintWhat != 0}, hooks);
        // The dialog then closes with 1, whether the run printed, failed or was cancelled.
        inPrint_ = false;
        ::EndDialog(hwnd_, 1);
    }

    void Cancel() {
        // The settings go back to their opening values first, also when a run is in progress.
        core_.settings.PrintType = openedType_;
        core_.settings.PrintWhat = openedWhat_;
        if (inPrint_) {
            printing_ = false;
            return;
        }
        ::EndDialog(hwnd_, 0);
    }

    Core& core_;
    HWND main_;
    const PrintDialogOptions& options_;
    // These hold PrintType and PrintWhat as they were when the dialog opened, for Cancel to
    // restore.
    int openedType_ = 0;
    int openedWhat_ = 0;
    bool printing_ = false;
    bool inPrint_ = false;
    bool busy_ = false;
    bool started_ = false;
};

}  // namespace

bool ShowPrintDialog(Core& core, HWND mainWindow, const PrintDialogOptions& options) {
    PrintDialog dialog(core, mainWindow, options);
    return dialog.Show();
}

}  // namespace tavrix
