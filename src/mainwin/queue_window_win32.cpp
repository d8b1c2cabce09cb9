/*
 * Runs the modal "Event Termination Que" dialog over the termination queue. WM_INITDIALOG builds
 * the controls, sizes and centres the window and starts the refresh timer. Each tick, and the
 * first activation, rebuild the list from the model while keeping the selection on the same slot.
 * Each list item stores its slot number as item data, which SelectedSlot reads back, and Clear and
 * End Now hand that slot to AskAndActOnSlot. The two action buttons are enabled only while a
 * listed program is selected.
 */
#include "mainwin/queue_window_win32.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "mainwin/queue_window_model.h"
#include "win/code_dialog_win32.h"
#include "win/controls_win32.h"
#include "win/modal_dialog_win32.h"
#include "win/dialog_routines_win32.h"
#include "win/handles.h"

namespace tavrix {
namespace {

constexpr int kButtonWidth = 63;
constexpr int kButtonHeight = 23;

class QueueWindow : public win::ModalDialog {
public:
    QueueWindow(Core& core, HWND owner) : core_(core), owner_(owner) {}

    void Show() {
        RunModal(owner_, WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME,
                                                          WS_EX_TOOLWINDOW);
    }

private:
    INT_PTR HandleMessage(UINT msg, WPARAM wp, LPARAM lp) override {
        const HWND hwnd = hwnd_;
        switch (msg) {
            case WM_INITDIALOG: Load(hwnd); return TRUE;
            // Only the first activation rebuilds; later refreshes come from the timer. FALSE lets
            // default activation handling run.
            case WM_ACTIVATE:
                if (LOWORD(wp) != WA_INACTIVE && !activated_) {
                    activated_ = true;
                    Rebuild();
                }
                return FALSE;
            case WM_TIMER:
                // Other timer ids are ignored but still reported as handled.
                if (wp == kQueueRefreshTimerId) Rebuild();
                return TRUE;
            case WM_SIZE: Layout(); return TRUE;
            case WM_GETMINMAXINFO: {
                auto* info = reinterpret_cast<MINMAXINFO*>(lp);
                // The minimum size is given in twips and converted for this window, so it keeps
                // the same physical size across display settings.
                info->ptMinTrackSize.x = win::TwipsToPixels(hwnd, 3250);
                info->ptMinTrackSize.y = win::TwipsToPixels(hwnd, 2000);
                return TRUE;
            }
            case WM_COMMAND:
                switch (LOWORD(wp)) {
                    case kQueueClearId: LeaveQueue(); return TRUE;
                    case kQueueEndNowId: EndNow(); return TRUE;
                    // Close carries IDCANCEL, so the dialog's cancel key ends it the same way.
                    case kQueueCloseId: ::EndDialog(hwnd, 0); return TRUE;
                    case kQueueListId:
                        // The placeholder row carries item data 0, which SelectedSlot rejects, so
                        // selecting it keeps the buttons disabled.
                        if (HIWORD(wp) == LBN_SELCHANGE) EnableActions(SelectedSlot().has_value());
                        return TRUE;
                    default: return FALSE;
                }
            // The timer is stopped with the window, so no tick rebuilds a destroyed list.
            case WM_DESTROY: ::KillTimer(hwnd, kQueueRefreshTimerId); return FALSE;
            default: return FALSE;
        }
    }

    void Load(HWND hwnd) {
        hwnd_ = hwnd;
        ::SetWindowTextA(hwnd, "Event Termination Que");
        win::TakeOwnerIcon(hwnd, owner_);
        // Placed by Layout().
        list_ = win::MakeControl(hwnd, "LISTBOX", "",
                                 WS_VISIBLE | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT, 0, 0, 10, 10,
                                 kQueueListId, WS_EX_CLIENTEDGE);
        clear_ = win::MakeButton(
            hwnd, {.id = kQueueClearId, .text = "Clear", .w = kButtonWidth, .h = kButtonHeight, .style = WS_DISABLED});
        endNow_ = win::MakeButton(hwnd, {.id = kQueueEndNowId, .text = "End Now", .w = kButtonWidth,
                                         .h = kButtonHeight, .style = WS_DISABLED});
        close_ = win::MakeButton(hwnd, {.id = kQueueCloseId, .text = "Close", .w = kButtonWidth, .h = kButtonHeight});
        ::SetWindowPos(hwnd, nullptr, 0, 0, 440, 260, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        win::CenterForm(hwnd, owner_);
        Layout();
        ::SetTimer(hwnd, kQueueRefreshTimerId, kQueueRefreshMs, nullptr);
    }

    void Layout() {
        // WM_SIZE can arrive before Load has created the list; the guard skips layout until then.
        if (!list_) return;
        RECT c{};
        ::GetClientRect(hwnd_, &c);
        // Margins are 6 px, and the list leaves a 50 px strip for the buttons. For a 424×221
        // client area, the list is 412×165 and the buttons' top is 191.
        const int listWidth = std::max<int>(0, c.right - 12);
        ::MoveWindow(list_, 6, 6, listWidth, std::max<int>(0, c.bottom - 6 - 50), TRUE);
        const int buttonTop = c.bottom - 30;
        ::MoveWindow(clear_, 6, buttonTop, kButtonWidth, kButtonHeight, TRUE);
        ::MoveWindow(endNow_, c.right / 2 - 30, buttonTop, kButtonWidth, kButtonHeight, TRUE);
        ::MoveWindow(close_, c.right - 69, buttonTop, kButtonWidth, kButtonHeight, TRUE);
    }

    // Measures the text in the list's own font against the list's client width. With no DC it
    // answers true, so the Long form is used.
    bool Fits(const std::string& text) const {
        RECT c{};
        ::GetClientRect(list_, &c);
        const win::WindowDc dc(list_);
        if (!dc) return true;
        const HGDIOBJ old =
            ::SelectObject(dc.get(), reinterpret_cast<HFONT>(::SendMessageA(list_, WM_GETFONT, 0, 0)));
        SIZE size{};
        ::GetTextExtentPoint32A(dc.get(), text.c_str(), int(text.size()), &size);
        ::SelectObject(dc.get(), old);
        // The comparison is strict, so text exactly as wide as the list does not fit.
        return size.cx < c.right;
    }

    std::optional<int> SelectedSlot() const {
        const LRESULT row = ::SendMessageA(list_, LB_GETCURSEL, 0, 0);
        if (row == LB_ERR) return std::nullopt;
        const LRESULT slot = ::SendMessageA(list_, LB_GETITEMDATA, WPARAM(row), 0);
        // Besides LB_ERR, item data outside 1..kTermQueueSlots is rejected, which covers the
        // placeholder's 0.
        if (slot == LB_ERR || slot < 1 || slot > kTermQueueSlots) return std::nullopt;
        return int(slot);
    }

    void Rebuild() {
        // The selection is read before LB_RESETCONTENT, which would clear it.
        const std::optional<int> selected = SelectedSlot();
        ::SendMessageA(list_, WM_SETREDRAW, FALSE, 0);
        ::SendMessageA(list_, LB_RESETCONTENT, 0, 0);
        const auto rows = ListQueuedPrograms(core_.engine.TermQueue, *core_.svc.clock);
        std::optional<int> reselect;
        if (!rows) {
            AddRow(std::string(kEmptyQueueRow), 0);
        } else {
            for (const QueueRow& row : *rows)
                AddRow(FittingQueueRowText(row, [this](const std::string& t) { return Fits(t); }), row.slot);
            reselect = RowOfSlot(*rows, selected);
        }
        if (reselect) ::SendMessageA(list_, LB_SETCURSEL, WPARAM(*reselect), 0);
        ::SendMessageA(list_, WM_SETREDRAW, TRUE, 0);
        ::InvalidateRect(list_, nullptr, TRUE);
        // The buttons stay enabled only when the previously selected slot is still listed.
        EnableActions(reselect.has_value());
    }

    void AddRow(const std::string& text, int slot) {
        const LRESULT row = ::SendMessageA(list_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
        // LB_ADDSTRING returns a negative value on failure, so item data is set only for a row
        // that was added.
        if (row >= 0) ::SendMessageA(list_, LB_SETITEMDATA, WPARAM(row), LPARAM(slot));
    }

    void EnableActions(bool enable) {
        win::EnableControl(hwnd_, clear_, enable, list_);
        win::EnableControl(hwnd_, endNow_, enable, list_);
    }

    void LeaveQueue() {
        const auto slot = SelectedSlot();
        if (!slot) return;
        AskAndActOnSlot(core_, *slot, QueueAction::LeaveQueue);
        // Clear rebuilds at once; End Now leaves the list to the next timer tick.
        Rebuild();
    }

    void EndNow() {
        const auto slot = SelectedSlot();
        if (!slot) return;
        AskAndActOnSlot(core_, *slot, QueueAction::EndNow);
    }

    Core& core_;
    HWND owner_;
    HWND list_ = nullptr;
    HWND clear_ = nullptr;
    HWND endNow_ = nullptr;
    HWND close_ = nullptr;
    // Set on the first activation, so later activations skip the immediate rebuild.
    bool activated_ = false;
};

}  // namespace

void ShowQueueWindow(Core& core, HWND owner) {
    QueueWindow window(core, owner);
    window.Show();
}

}  // namespace tavrix
