/*
 * Shows the event log in a modal dialog with a read-only text box, a File menu to print or erase
 * the shown log, and a Logs menu of the current and rotated logs. On WM_INITDIALOG, LogViewer
 * builds its menus and box, rotates the log, shows the current one and lists the old ones it
 * finds. Menu commands load another file into the box. shownName_ and shownText_ hold what the box
 * shows, and Print and Clear act on them. KeylessTextProc subclasses the box so that only moving
 * and copying keys reach it.
 */
#include "mainwin/log_viewer_win32.h"

#include <commctrl.h>
#include <commdlg.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/event_log.h"
#include "core/path_routines.h"
#include "mainwin/log_viewer_model.h"
#include "mainwin/main_window_rules.h"
#include "win/code_dialog_win32.h"
#include "win/modal_dialog_win32.h"
#include "win/dialog_routines_win32.h"
#include "win/handles.h"

namespace tavrix {
namespace {

// The log's lines as the printer gets them: CR LF, lone CR and lone LF end one.
std::vector<std::string> LinesOf(const std::string& text) {
    // A final line break adds no empty line, but a blank line inside is kept: "a\r\nb\n" gives
    // {"a","b"}, while "a\n\nb" gives {"a","","b"}.
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(line);
            line.clear();
            // A CR followed by LF counts as one break, so the LF is skipped.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            line += c;
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

// Height is negative points scaled to the printer's vertical dpi, so 10 pt at 600 dpi gives -83.
// The null face name leaves the choice of face to the font mapper.
win::UniqueFont PrinterFont(HDC dc, int points, bool bold, bool underline) {
    return win::UniqueFont(::CreateFontA(-::MulDiv(points, ::GetDeviceCaps(dc, LOGPIXELSY), 72), 0, 0, 0, bold ? FW_BOLD : FW_NORMAL,
                         FALSE, underline, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                         DEFAULT_QUALITY, DEFAULT_PITCH, nullptr));
}

// On the default printer; a step that fails ends the print without a message.
void PrintOnDefaultPrinter(const LogPrintHeader& heading, const std::string& text) {
    // PD_RETURNDEFAULT with PD_RETURNDC gets the default printer's context without showing the
    // dialog.
    PRINTDLGA pd{};
    pd.lStructSize = sizeof pd;
    pd.Flags = PD_RETURNDEFAULT | PD_RETURNDC;
    if (!::PrintDlgA(&pd) || !pd.hDC) return;
    const win::UniqueCreatedDc printer(pd.hDC);
    HDC dc = printer.get();
    DOCINFOA doc{};
    doc.cbSize = sizeof doc;
    doc.lpszDocName = heading.title.c_str();
    // StartPage is called only when StartDoc succeeded, by short-circuit.
    if (::StartDocA(dc, &doc) > 0 && ::StartPage(dc) > 0) {
        // y counts device pixels down from the top of the printable area, and VERTRES is its
        // height.
        const int pageHeight = ::GetDeviceCaps(dc, VERTRES);
        int y = 0;
        auto printLine = [&](const std::string& line, HFONT font) {
            const HGDIOBJ old = ::SelectObject(dc, font);
            TEXTMETRICA tm{};
            ::GetTextMetricsA(dc, &tm);
            if (y + tm.tmHeight > pageHeight) {
                ::EndPage(dc);
                ::StartPage(dc);
                ::SelectObject(dc, font);
                y = 0;
            }
            ::TextOutA(dc, 0, y, line.c_str(), int(line.size()));
            y += tm.tmHeight;
            ::SelectObject(dc, old);
        };
        // The fonts are created after the lambda but before its first call, and they outlive every
        // line printed.
        const win::UniqueFont title = PrinterFont(dc, 12, true, true);
        const win::UniqueFont printed = PrinterFont(dc, 10, true, false);
        const win::UniqueFont body = PrinterFont(dc, 10, false, false);
        printLine(heading.title, title.get());
        printLine(heading.printed, printed.get());
        // The title and printed lines go first in their own fonts, then every log line in the body
        // font, paging as needed.
        for (const std::string& line : LinesOf(text)) printLine(line, body.get());
        ::EndPage(dc);
        ::EndDoc(dc);
    }
    // Frees the device-mode and device-names blocks that PrintDlg allocated.
    if (pd.hDevMode) ::GlobalFree(pd.hDevMode);
    if (pd.hDevNames) ::GlobalFree(pd.hDevNames);
}

// The log is read-only. The box moves and copies by keyboard as a read-only
// text box does (arrows, Page Up/Down, Home/End with Shift and Ctrl, Ctrl+A,
// Ctrl+C, Ctrl+Insert); every other key and typed character is dropped
// before it sees it, Escape too (a multi-line box in a dialog takes it for a
// close). The dialog gets no say over the keys, so focusing the box never
// selects the whole log.
bool MovesOrCopies(WPARAM key) {
    // GetKeyState gives the key state as of the message being handled; the high bit means the key
    // is down.
    const bool ctrl = (::GetKeyState(VK_CONTROL) & 0x8000) != 0;
    switch (key) {
        case VK_LEFT:
        case VK_RIGHT:
        case VK_UP:
        case VK_DOWN:
        case VK_PRIOR:
        case VK_NEXT:
        case VK_HOME:
        case VK_END:
        case VK_SHIFT:
        case VK_CONTROL: return true;
        case VK_INSERT:
        case 'A':
        // Insert, A and C count only with Ctrl down and Shift up, so Ctrl+Shift+C, Shift+Insert
        // and a plain A are all dropped.
        case 'C': return ctrl && (::GetKeyState(VK_SHIFT) & 0x8000) == 0;
        default: return false;
    }
}

// Answering DLGC_WANTALLKEYS makes the dialog manager hand every key to the box, Escape and Tab
// included, so the filtering below decides them.
LRESULT CALLBACK KeylessTextProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR) {
    constexpr WPARAM kCtrlC = 3;  // the character Ctrl+C types
    switch (msg) {
        case WM_GETDLGCODE: return DLGC_WANTALLKEYS;
        case WM_KEYDOWN:
            if (!MovesOrCopies(wp)) return 0;
            // Ctrl+Insert and Ctrl+A are carried out here and not passed on; EM_SETSEL with 0 and
            // -1 selects all the text.
            if (wp == VK_INSERT) return ::SendMessageA(hwnd, WM_COPY, 0, 0);
            if (wp == 'A') return ::SendMessageA(hwnd, EM_SETSEL, 0, -1);
            break;
        case WM_KEYUP:
            if (!MovesOrCopies(wp)) return 0;
            break;
        // Every typed character is dropped except the control character Ctrl+C produces, which
        // copies.
        case WM_CHAR:
            if (wp == kCtrlC) return ::SendMessageA(hwnd, WM_COPY, 0, 0);
            return 0;
        case WM_DEADCHAR: return 0;
        default: break;
    }
    return ::DefSubclassProc(hwnd, msg, wp, lp);
}

class LogViewer : public win::ModalDialog {
public:
    LogViewer(Core& core, HWND owner) : core_(core), owner_(owner) {}

    // The frame is resizable, and Layout follows each size change.
    void Show() {
        RunModal(owner_, WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME);
    }

private:
    INT_PTR HandleMessage(UINT msg, WPARAM wp, LPARAM) override {
        const HWND hwnd = hwnd_;
        switch (msg) {
            // Answering FALSE keeps the dialog manager from setting a default focus.
            case WM_INITDIALOG: Load(hwnd); return FALSE;
            case WM_ACTIVATE:
                // The box is created without WS_VISIBLE and first appears when the dialog becomes
                // active.
                if (LOWORD(wp) != WA_INACTIVE && text_ && !::IsWindowVisible(text_)) ::ShowWindow(text_, SW_SHOW);
                return FALSE;
            case WM_SIZE: Layout(); return TRUE;
            case WM_COMMAND: return Command(LOWORD(wp));
            case WM_CLOSE: ::EndDialog(hwnd, 0); return TRUE;
            // Removes the subclass with the same id, 1, that Load used to install it.
            case WM_DESTROY: ::RemoveWindowSubclass(text_, &KeylessTextProc, 1); return FALSE;
            default: return FALSE;
        }
    }

    // The log is rotated before the current log is opened, and the Logs menu is built afterwards,
    // so it lists the files the rotation left.
    void Load(HWND hwnd) {
        hwnd_ = hwnd;
        win::TakeOwnerIcon(hwnd, owner_);
        // The bar and its pop-ups go with the window once it has them.
        win::UniqueMenu bar(::CreateMenu());
        HMENU file = ::CreatePopupMenu();
        ::AppendMenuA(file, MF_STRING, kLogPrintId, "&Print Log");
        ::AppendMenuA(file, MF_STRING, kLogClearId, "&Clear Log");
        ::AppendMenuA(file, MF_SEPARATOR, 0, nullptr);
        ::AppendMenuA(file, MF_STRING, kLogExitId, "E&xit");
        // logs_ is kept so BuildMenu can remove the old-log items and add them again.
        logs_ = ::CreatePopupMenu();
        ::AppendMenuA(logs_, MF_STRING, kLogCurrentId, "&Current");
        ::AppendMenuA(bar.get(), MF_POPUP, reinterpret_cast<UINT_PTR>(file), "&File");
        ::AppendMenuA(bar.get(), MF_POPUP, reinterpret_cast<UINT_PTR>(logs_), "&Logs");
        // On success the window owns the menu and release stops bar from destroying it; on failure
        // bar still destroys it.
        if (::SetMenu(hwnd, bar.get())) bar.release();
        // Read-only: typing cannot change the log; it can still be selected and copied.
        text_ = ::CreateWindowExA(WS_EX_CLIENTEDGE, "EDIT", "",
                                  WS_CHILD | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL |
                                      ES_AUTOHSCROLL,
                                  2, 2, 100, 100, hwnd, reinterpret_cast<HMENU>(INT_PTR(kLogTextId)),
                                  ::GetModuleHandleA(nullptr), nullptr);
        ::SendMessageA(text_, EM_SETLIMITTEXT, 0, 0);
        ::SendMessageA(text_, WM_SETFONT, ::SendMessageA(hwnd, WM_GETFONT, 0, 0), FALSE);
        ::SetWindowSubclass(text_, &KeylessTextProc, 1, 0);
        ::SetWindowTextA(hwnd, "Event Log");
        ::SetWindowPos(hwnd, nullptr, 0, 0, 640, 420, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        const int shift = win::TwipsToPixels(hwnd, 100);  // beside the owner's middle, not over it
        win::CenterForm(hwnd, owner_, shift);
        Layout();
        RotateLog(core_);
        OpenLog(core_.gAppDir + std::string(kCurrentLogName));
        BuildMenu();
    }

    // The box fills the client area less a 2-pixel margin on each side, never below 0: a client
    // 100 pixels wide gives a 96-pixel box.
    void Layout() {
        if (!text_) return;
        RECT c{};
        ::GetClientRect(hwnd_, &c);
        ::MoveWindow(text_, 2, 2, std::max<int>(0, c.right - 4), std::max<int>(0, c.bottom - 4), TRUE);
    }

    // On a failed load the box and shownText_ are emptied and any message is shown.
    void OpenLog(const std::string& path) {
        LoadedLog log = LoadLogForViewer(*core_.svc.fs, path, quiet_);
        if (!log.loaded) {
            ::SetWindowTextA(text_, "");
            shownText_.clear();
            if (log.message) Tell(*log.message);
            return;
        }
        // Putting the caret at the text's length, then EM_SCROLLCARET, scrolls to the newest lines
        // with nothing selected.
        shownText_ = std::move(log.text);
        shownName_ = log.name;
        ::SetWindowTextA(text_, shownText_.c_str());
        // The newest lines are at the end: show them, with nothing selected.
        const WPARAM end = WPARAM(::GetWindowTextLengthA(text_));
        ::SendMessageA(text_, EM_SETSEL, end, LPARAM(end));
        ::SendMessageA(text_, EM_SCROLLCARET, 0, 0);
        ::SetWindowTextA(hwnd_, LogViewerCaption(shownName_).c_str());
    }

    // quiet_ holds only for this load, so the current log reports only the in-use message.
    void OpenCurrentQuietly() {
        quiet_ = true;
        OpenLog(core_.gAppDir + std::string(kCurrentLogName));
        quiet_ = false;
    }

    void BuildMenu() {
        // Every possible old-log id, kLogFirstOldId to kLogFirstOldId + 9, is removed before the
        // rebuild. Deleting an id that is absent does nothing.
        for (int id = kLogFirstOldId; id <= kLogFirstOldId + 9; ++id) ::DeleteMenu(logs_, UINT(id), MF_BYCOMMAND);
        RebuildOldLogMenu(oldLogs_, *core_.svc.fs, core_.gAppDir);
        if (oldLogs_.firstShown) ::AppendMenuA(logs_, MF_STRING, kLogFirstOldId, std::string(kFirstOldLogName).c_str());
        // A numbered log's id is kLogFirstOldId + n, so eventlog.ol3 gets kLogFirstOldId + 3;
        // kLogFirstOldId itself is eventlog.old.
        for (int n : oldLogs_.numbered)
            ::AppendMenuA(logs_, MF_STRING, UINT_PTR(kLogFirstOldId + n), ("eventlog.ol" + std::to_string(n)).c_str());
        ::DrawMenuBar(hwnd_);
    }

    // Unknown ids answer FALSE so the dialog's default handling applies.
    INT_PTR Command(int id) {
        if (id == kLogCurrentId) {
            OpenCurrentQuietly();
        } else if (id == kLogFirstOldId) {
            OpenLog(core_.gAppDir + std::string(kFirstOldLogName));
        } else if (id > kLogFirstOldId && id <= kLogFirstOldId + 9) {
            // Ids past kLogFirstOldId map back to the number: kLogFirstOldId + 4 opens
            // eventlog.ol4.
            OpenLog(core_.gAppDir + "eventlog.ol" + std::to_string(id - kLogFirstOldId));
        } else if (id == kLogPrintId) {
            // Prints shownText_, the text the box holds, not a fresh read of the file.
            if (core_.svc.prompt->Ask(PrintLogQuestion(shownName_)) == PromptAnswer::Yes)
                PrintOnDefaultPrinter(LogPrintHeading(shownName_, *core_.svc.format, core_.svc.clock->Now()),
                                      shownText_);
        } else if (id == kLogClearId) {
            ClearLog();
        } else if (id == kLogExitId) {
            ::EndDialog(hwnd_, 0);
        } else {
            return FALSE;
        }
        return TRUE;
    }

    // The path comes from shownName_, so Clear erases whichever log is shown. Afterwards the
    // current log is reloaded quietly and the menu rebuilt, dropping an erased numbered log's
    // item.
    void ClearLog() {
        const std::string path = core_.gAppDir + shownName_;
        if (!FileExists(*core_.svc.fs, path)) {
            Tell(MissingLogMessage(shownName_));
            return;
        }
        if (core_.svc.prompt->Ask(EraseLogQuestion()) != PromptAnswer::Yes) return;
        const ErrorInfo removed = core_.svc.fs->Remove(path);
        if (removed.failed()) {
            Tell(removed.description);
            return;
        }
        ::SetWindowTextA(text_, "");
        shownText_.clear();
        OpenCurrentQuietly();
        BuildMenu();
    }

    // Shows the text with the application's title and an exclamation icon through the core prompt.
    void Tell(const std::string& text) {
        PromptRequest r;
        r.text = text;
        r.title = std::string(kApplicationTitle);
        r.icon = PromptIcon::Exclamation;
        core_.svc.prompt->Ask(r);
    }

    Core& core_;
    HWND owner_;
    HWND text_ = nullptr;
    HMENU logs_ = nullptr;
    OldLogMenu oldLogs_;
    std::string shownName_ = std::string(kCurrentLogName);
    std::string shownText_;
    bool quiet_ = false;
};

}  // namespace

// Runs the dialog modally and returns once it ends.
void ShowLogViewer(Core& core, HWND owner) {
    LogViewer viewer(core, owner);
    viewer.Show();
}

}  // namespace tavrix
