/*
 * A window of five owner-drawn list boxes, one per column, scrolled together by one scroll bar
 * under a row of header buttons, with an in-place name editor, step markers and per-column pop-up
 * menus. AddControls subclasses the frame, creates a panel of its own class and subclasses each
 * list, header and the editor, so FrameProc, PanelProc and ChildProc all route messages to one
 * EventListWindow. Cell texts are read from the core through RowMap whenever a row is drawn or
 * asked for. Refresh rebuilds rows through RebuildEventList, then Layout sizes the columns and
 * ScrollTo brings every list to the same top row. While it does, syncing_ keeps the lists' own
 * scrolling from echoing back. Edits, double-clicks and pop-up choices consult MainWindowVerdict
 * first, and window-level commands go out through runCommand_.
 */
#include "mainwin/event_list_win32.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <string_view>
#include <unordered_map>

#include "core/event_fields.h"
#include "core/event_table.h"
#include "core/table_routines.h"
#include "core/wait_seconds.h"
#include "mainwin/main_window_win32.h"
#include "mainwin/security_state.h"
#include "mainwin/status_pane_win32.h"
#include "resource.h"

namespace tavrix {
namespace {

// The panel's window class, registered at most once per module instance in AddControls.
constexpr char kPanelClass[] = "TavrixPicList";
// The name of the frame property that points back to this object; FrameProc looks it up on every
// message.
constexpr char kOwnerProp[] = "TavrixEventList";
// Navy is the text colour of the list that has the focus and black that of the others; blue is the
// text of the editor and the markers, all on white.
constexpr COLORREF kNavy = RGB(0, 0, 0x80);
constexpr COLORREF kBlue = RGB(0, 0, 0xFF);
constexpr COLORREF kWhite = RGB(0xFF, 0xFF, 0xFF);
// Rows moved by a page click on the scroll bar, however many rows are actually visible.
constexpr long kLargeStepRows = 10;
// Rows moved per wheel notch.
constexpr long kWheelStepRows = 3;
// The context help id given to every list except Description.
constexpr DWORD kListHelpContext = 15;

// The kind each item of the type pop-up sets.
struct KindItem {
    int menuId;
    std::string_view kind;
};
// HandleCommand searches this table in order, and the first entry whose menuId matches sets its
// kind.
constexpr KindItem kKindItems[] = {
    {IDM_KIND_EVENT, EventType::Event}, {IDM_KIND_ALARM, EventType::Alarm},   {IDM_KIND_TASK, EventType::Task},
    {IDM_KIND_MULTI, EventType::Multi}, {IDM_KIND_BACKUP, EventType::Backup}, {IDM_KIND_INTERNET, EventType::Inet}};

// Every command of the list's pop-ups.
constexpr int kListCommands[] = {IDM_ROW_PROPERTIES, IDM_ROW_EDIT_NAME, IDM_ROW_RUN_NOW, IDM_ROW_SHORTCUT,
                                 IDM_ROW_ADD,        IDM_ROW_REMOVE,    IDM_ROW_COPY,    IDM_ROW_PASTE,
                                 IDM_KIND_EVENT,     IDM_KIND_ALARM,    IDM_KIND_TASK,   IDM_KIND_MULTI,
                                 IDM_KIND_BACKUP,    IDM_KIND_INTERNET, IDM_ENABLE_ON,   IDM_ENABLE_OFF};
// Measured in PlaceMarkers to size each marker, plus 4 pixels.
constexpr char kMarkerText[] = "<-";

// Sets a flag for its lifetime, then restores the value the flag had before rather than false.
// Scopes can therefore nest: an inner scope ending inside an outer one leaves the flag true.
class FlagScope {
public:
    explicit FlagScope(bool& flag) : flag_(flag), old_(flag) { flag_ = true; }
    ~FlagScope() { flag_ = old_; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& flag_;
    bool old_;
};

// Measures the text in the given font on the window's DC and restores the DC's previous font;
// gives a zero size when no DC can be had.
SIZE TextExtent(HWND window, HFONT font, std::string_view text) {
    SIZE size{};
    const win::WindowDc dc(window);
    if (!dc) return size;
    HGDIOBJ old = ::SelectObject(dc.get(), font);
    ::GetTextExtentPoint32A(dc.get(), text.data(), int(text.size()), &size);
    ::SelectObject(dc.get(), old);
    return size;
}

long TextWidth(HWND window, HFONT font, std::string_view text) { return TextExtent(window, font, text).cx; }

// The row height a list of texts takes from its font.
long FontHeight(HWND window, HFONT font) {
    TEXTMETRICA metrics{};
    const win::WindowDc dc(window);
    // Without a DC the height falls back to 13 pixels.
    if (!dc) return 13;
    HGDIOBJ old = ::SelectObject(dc.get(), font);
    ::GetTextMetricsA(dc.get(), &metrics);
    ::SelectObject(dc.get(), old);
    // Floored at 1, so the row height is never zero where it is used as a size.
    return std::max(1L, long(metrics.tmHeight));
}

// When CharUpperA gets a value whose high part is zero, it upper-cases that one character by the
// current locale and returns it in the low part. The unsigned char cast keeps bytes above 127 from
// sign-extending into the high part, where the value would be taken as a pointer.
char UpperAnsi(char c) {
    return char(reinterpret_cast<UINT_PTR>(::CharUpperA(reinterpret_cast<LPSTR>(UINT_PTR(static_cast<unsigned char>(c))))));
}

// A child's rectangle in its parent's client coordinates.
RECT RectInParent(HWND child) {
    // GetWindowRect gives screen coordinates; both corners are then mapped into the parent's
    // client area as two POINTs.
    RECT r{};
    ::GetWindowRect(child, &r);
    ::MapWindowPoints(HWND_DESKTOP, ::GetParent(child), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// Children are created at zero size and placed later by Layout. The id is passed in the menu slot,
// which makes it the control id. The font is set without a redraw. The param reaches WM_NCCREATE
// as lpCreateParams, which is where PanelProc picks it up.
HWND MakeChild(const char* cls, const char* text, DWORD style, HWND parent, int id, HFONT font, void* param = nullptr) {
    auto instance = reinterpret_cast<HINSTANCE>(::GetWindowLongPtrA(parent, GWLP_HINSTANCE));
    HWND child = ::CreateWindowExA(0, cls, text, WS_CHILD | WS_CLIPSIBLINGS | style, 0, 0, 0, 0, parent,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, param);
    if (child && font) ::SendMessageA(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return child;
}

// A null window gives 0 without sending anything, so calls on a control that failed to be created
// do nothing.
LRESULT Send(HWND w, UINT msg, WPARAM wp = 0, LPARAM lp = 0) { return w ? ::SendMessageA(w, msg, wp, lp) : 0; }

// The buffer is one byte longer to hold the terminating null GetWindowTextA writes, then trimmed
// back to the text's length.
std::string WindowText(HWND w) {
    const int n = w ? ::GetWindowTextLengthA(w) : 0;
    if (n <= 0) return std::string();
    std::string text(std::size_t(n) + 1, '\0');
    ::GetWindowTextA(w, text.data(), n + 1);
    text.resize(std::size_t(n));
    return text;
}

// Null when the main window carries no options, so every hook use checks for it.
const MainWindowHooks* HooksOf(HWND main) {
    const MainWindowOptions* options = MainWindowOptionsOf(main);
    return options ? &options->hooks : nullptr;
}

}  // namespace

// Shows the wait cursor for the object's lifetime; the destructor sets the arrow, not whatever
// cursor was showing before.
WaitCursor::WaitCursor() { ::SetCursor(::LoadCursor(nullptr, IDC_WAIT)); }
WaitCursor::~WaitCursor() { ::SetCursor(::LoadCursor(nullptr, IDC_ARROW)); }

EventListWindow::EventListWindow(Core& core, std::function<void(int)> runCommand)
    : core_(core), runCommand_(std::move(runCommand)) {}

// Must come before AddControls, which does nothing without frame_.
void EventListWindow::Attach(HWND mainWindow) {
    main_ = mainWindow;
    frame_ = ::GetDlgItem(mainWindow, IDC_EVENT_LIST_FRAME);
}

// ---- controls ---------------------------------------------------------------

void EventListWindow::AddControls() {
    // Returns without a frame. It also returns once the panel exists, so a second call does not
    // create a second set of controls.
    if (!frame_ || panel_) return;
    LOGFONTA lf{};
    ::GetObjectA(::GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf);
    // A bold copy of the default GUI font; the lists, headers, editor and markers all use it.
    lf.lfWeight = FW_BOLD;
    boldFont_.reset(::CreateFontIndirectA(&lf));
    white_.reset(::CreateSolidBrush(kWhite));

    ::SetPropA(frame_, kOwnerProp, this);
    // The frame's previous procedure; OnFrame hands it every message it does not consume and puts
    // it back at WM_NCDESTROY.
    frameProc_ = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrA(frame_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&EventListWindow::FrameProc)));

    auto instance = reinterpret_cast<HINSTANCE>(::GetWindowLongPtrA(frame_, GWLP_HINSTANCE));
    WNDCLASSEXA wc{};
    // Registered only when the class is not yet known to this instance. CS_DBLCLKS is set so the
    // panel class can receive double-clicks.
    if (!::GetClassInfoExA(instance, kPanelClass, &wc)) {
        wc.cbSize = sizeof wc;
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = &EventListWindow::PanelProc;
        wc.hInstance = instance;
        wc.hCursor = ::LoadCursor(nullptr, IDC_ARROW);
        wc.lpszClassName = kPanelClass;
        ::RegisterClassExA(&wc);
    }
    // The panel gets this object as its creation parameter; PanelProc stores it at WM_NCCREATE, so
    // messages from then on reach OnPanel.
    panel_ = MakeChild(kPanelClass, "", WS_VISIBLE | WS_CLIPCHILDREN, frame_, IDC_EVENT_LIST_PANEL, nullptr, this);
    if (!panel_) return;
    // Tab goes on from the headers into the columns.
    ::SetWindowLongPtrA(panel_, GWL_EXSTYLE, ::GetWindowLongPtrA(panel_, GWL_EXSTYLE) | WS_EX_CONTROLPARENT);

    // Created left to right, so the tab order follows the screen. The lists
    // keep a row count and no texts: at 100,000 rows five lists of texts took
    // seconds to fill and a third of the memory. The rows are drawn from the
    // table, and the style word says the list has texts, so LB_GETTEXT from
    // another process is carried as text to the procedure that answers it.
    const long rowHeight = FontHeight(panel_, boldFont_.get());
    // Columns are created in screen order, but each list is stored by its ListColumn index, so
    // lists_[colNumber] is the leftmost list.
    for (int c : kColumnScreenOrder) {
        HWND list = MakeChild("LISTBOX", "",
                              WS_VISIBLE | WS_BORDER | WS_TABSTOP | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT |
                                  LBS_OWNERDRAWFIXED | LBS_NODATA,
                              panel_, kColumnListIds[std::size_t(c)], boldFont_.get());
        lists_[std::size_t(c)] = list;
        // A list that fails to be created leaves a null slot; Send skips it.
        if (!list) continue;
        ::SetWindowLongPtrA(list, GWL_STYLE, ::GetWindowLongPtrA(list, GWL_STYLE) | LBS_HASSTRINGS);
        // The row height comes from the bold font, the same one WM_MEASUREITEM reports.
        Send(list, LB_SETITEMHEIGHT, 0, MAKELPARAM(rowHeight, 0));
        // Subclassed so keys, characters, the wheel, right clicks and text requests reach OnChild.
        Subclass(list);
        // The Description list keeps no help context of its own.
        if (c != colDescription) ::SetWindowContextHelpId(list, kListHelpContext);
    }
    // Over the top edge of the panel, and ahead of the columns in the tab
    // order, which follows the z-order: the headers left to right, then the lists.
    HWND previous = HWND_TOP;
    for (int c : kColumnScreenOrder) {
        HWND header = MakeChild("BUTTON", std::string(kColumnHeaders[std::size_t(c)]).c_str(),
                                WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, frame_, kColumnHeadIds[std::size_t(c)],
                                boldFont_.get());
        headers_[std::size_t(c)] = header;
        Subclass(header);
        ::SetWindowPos(header, previous, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        // Each header is placed just after the previous one, so the first header created sits at
        // the top of the z-order and the rest follow it in screen order.
        previous = header;
    }
    // A child of the frame rather than the panel, so its WM_VSCROLL reaches OnFrame.
    scroll_ = MakeChild("SCROLLBAR", "", WS_VISIBLE | SBS_VERT, frame_, IDC_EVENT_LIST_SCROLL, nullptr);
    // Created without WS_VISIBLE; PlaceEditor shows it while a name is being edited, and the
    // commit or drop paths hide it again.
    text1_ = MakeChild("EDIT", "", ES_AUTOHSCROLL | WS_BORDER, panel_, IDC_EVENT_NAME_EDITOR, boldFont_.get());
    Subclass(text1_);

    // Read back from the first list and floored at 1, because VisibleRows divides by it.
    itemHeight_ = std::max(1L, long(Send(lists_[0], LB_GETITEMHEIGHT)));
    // The pop-ups come from options->resources when set, otherwise from the instance. Without
    // options popups_ stays empty, and ShowPopup then does nothing.
    if (const MainWindowOptions* options = MainWindowOptionsOf(main_))
        popups_.reset(::LoadMenuA(options->resources ? options->resources : options->instance,
                                  MAKEINTRESOURCEA(IDR_LISTPOPUPS)));
    Layout();
}

// links_ has a fixed number of slots, and once they are full further children are not subclassed.
// ChildProc reads each link back through its address in GWLP_USERDATA, so a link must not move
// while its child lives.
void EventListWindow::Subclass(HWND child) {
    if (!child || linkCount_ >= links_.size()) return;
    ChildLink& link = links_[linkCount_++];
    link.owner = this;
    ::SetWindowLongPtrA(child, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&link));
    // GWLP_USERDATA is set before the procedure is swapped, so the first message through ChildProc
    // finds its link.
    link.old = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrA(child, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&EventListWindow::ChildProc)));
}

// ---- window procedures ------------------------------------------------------

LRESULT CALLBACK EventListWindow::FrameProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    // Messages that arrive before the property is set, or after it is removed, go to
    // DefWindowProcA.
    auto* self = static_cast<EventListWindow*>(::GetPropA(hwnd, kOwnerProp));
    if (!self) return ::DefWindowProcA(hwnd, msg, wp, lp);
    return self->OnFrame(hwnd, msg, wp, lp);
}

LRESULT CALLBACK EventListWindow::PanelProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    // WM_NCCREATE is the first message that carries the creation parameter. Messages before it
    // find no object and fall to DefWindowProcA.
    if (msg == WM_NCCREATE)
        ::SetWindowLongPtrA(hwnd, GWLP_USERDATA,
                            reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTA*>(lp)->lpCreateParams));
    auto* self = reinterpret_cast<EventListWindow*>(::GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (!self) return ::DefWindowProcA(hwnd, msg, wp, lp);
    return self->OnPanel(hwnd, msg, wp, lp);
}

// Each subclassed child carries its own link, holding this object and the procedure it replaced.
LRESULT CALLBACK EventListWindow::ChildProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    const auto* link = reinterpret_cast<const ChildLink*>(::GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (!link || !link->old) return ::DefWindowProcA(hwnd, msg, wp, lp);
    const WNDPROC old = link->old;
    // At WM_NCDESTROY the original procedure and an empty user data are put back before the
    // message is passed on, so no later message reaches this object.
    if (msg == WM_NCDESTROY) {
        ::SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old));
        ::SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
        return ::CallWindowProcA(old, hwnd, msg, wp, lp);
    }
    // A link without an owner passes every message straight to the old procedure.
    if (!link->owner) return ::CallWindowProcA(old, hwnd, msg, wp, lp);
    return link->owner->OnChild(hwnd, old, msg, wp, lp);
}

LRESULT EventListWindow::OnFrame(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_COMMAND: {
            const int id = LOWORD(wp);
            const int column = ColumnOfControl(kColumnHeadIds, id);
            // A header click sets EventSort to the header's column index. Clicking Description
            // gives 0 and sorts by name; clicking "#" gives 3, which keeps the file order. The
            // list is then rebuilt in that order.
            if (HIWORD(wp) == BN_CLICKED && column >= 0) {
                core_.settings.EventSort = column;
                Refresh();
                return 0;
            }
            break;
        }
        case WM_VSCROLL:
            if (reinterpret_cast<HWND>(lp) == scroll_) {
                OnScroll(wp);
                return 0;
            }
            break;
        case WM_SIZE: {
            // The old procedure handles the resize first, so Layout reads the frame's new client
            // size.
            const LRESULT r = ::CallWindowProcA(frameProc_, hwnd, msg, wp, lp);
            Layout();
            return r;
        }
        // The frame's own procedure and property are restored before the last message is passed
        // on.
        case WM_NCDESTROY: {
            WNDPROC old = frameProc_;
            ::SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old));
            ::RemovePropA(hwnd, kOwnerProp);
            return ::CallWindowProcA(old, hwnd, msg, wp, lp);
        }
        default: break;
    }
    return ::CallWindowProcA(frameProc_, hwnd, msg, wp, lp);
}

LRESULT EventListWindow::OnPanel(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_COMMAND: {
            const int id = LOWORD(wp), code = HIWORD(wp);
            // Only notifications from the five lists are handled here; selection changes,
            // double-clicks and focus changes are told apart by their code.
            if (const int column = ColumnOfControl(kColumnListIds, id); column >= 0) {
                if (code == LBN_SELCHANGE) OnSelectionChange(column);
                else if (code == LBN_DBLCLK) OnDoubleClick(column);
                else if (code == LBN_SETFOCUS || code == LBN_KILLFOCUS)
                    ::InvalidateRect(reinterpret_cast<HWND>(lp), nullptr, TRUE);
            } else if (id == IDC_EVENT_NAME_EDITOR && editing_) {
                // mEditName follows every keystroke, so CommitName reads the typed text from it. A
                // focus loss drops the typing.
                if (code == EN_CHANGE) mEditName = WindowText(text1_);
                else if (code == EN_KILLFOCUS) DropName(false);
            }
            // Every WM_COMMAND to the panel is consumed, including ones it does not recognise.
            return 0;
        }
        case WM_MEASUREITEM: {
            // Asked while a list is made, before it has its font.
            auto* measure = reinterpret_cast<MEASUREITEMSTRUCT*>(lp);
            // Measured in the panel's DC with the bold font, since the list asking has no font
            // yet.
            measure->itemHeight = UINT(FontHeight(hwnd, boldFont_.get()));
            return TRUE;
        }
        case WM_DRAWITEM: {
            const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lp);
            // Owner-draw items that are not one of the five lists go on to DefWindowProcA.
            if (item->CtlType != ODT_LISTBOX || ColumnOf(item->hwndItem) < 0) break;
            DrawCell(*item);
            return TRUE;
        }
        case WM_CTLCOLORLISTBOX: {
            HDC dc = reinterpret_cast<HDC>(wp);
            ::SetTextColor(dc, ::GetFocus() == reinterpret_cast<HWND>(lp) ? kNavy : RGB(0, 0, 0));
            ::SetBkColor(dc, kWhite);
            return reinterpret_cast<LRESULT>(white_.get());
        }
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORSTATIC: {
            HDC dc = reinterpret_cast<HDC>(wp);
            ::SetTextColor(dc, kBlue);
            ::SetBkColor(dc, kWhite);
            return reinterpret_cast<LRESULT>(white_.get());
        }
        case WM_ERASEBKGND: {
            RECT r;
            ::GetClientRect(hwnd, &r);
            ::FillRect(reinterpret_cast<HDC>(wp), &r, white_.get());
            return 1;
        }
        // Moving the mouse over the panel clears the help line and un-bolds the activity line.
        case WM_MOUSEMOVE:
            ClearHelpLine();
            if (HWND label3 = ::GetDlgItem(main_, IDC_ACTIVITY_LINE)) StatusPane::SetBold(label3, false);
            return 0;
        case WM_DESTROY:
            // The editor's focus loss during the teardown changes nothing.
            editing_ = false;
            break;
        default: break;
    }
    return ::DefWindowProcA(hwnd, msg, wp, lp);
}

LRESULT EventListWindow::OnChild(HWND hwnd, WNDPROC old, UINT msg, WPARAM wp, LPARAM lp) {
    const int column = ColumnOf(hwnd);
    if (column >= 0) {
        switch (msg) {
            case WM_KEYDOWN:
                // Enter acts as a double-click on the focused column.
                if (wp == VK_RETURN) {
                    OnDoubleClick(column);
                    return 0;
                }
                if (wp == VK_SPACE) {
                    // The key's character is already queued; inside the
                    // menu's loop it would find no item and close the menu.
                    MSG pending;
                    // Queued spaces are removed one by one while the next queued character is a
                    // space. A character other than a space ends the loop and stays queued.
                    while (::PeekMessageA(&pending, hwnd, WM_CHAR, WM_CHAR, PM_NOREMOVE) && pending.wParam == ' ')
                        ::PeekMessageA(&pending, hwnd, WM_CHAR, WM_CHAR, PM_REMOVE);
                    // Space opens the column's pop-up as if right-clicked, placed under the
                    // selected row.
                    ShowPopup(column, true);
                    return 0;
                }
                break;
            case WM_CHAR:
                // Enter and Space have done their work at the key press; the
                // search must not jump to a row for them.
                if (wp == '\r' || wp == ' ') return 0;
                // Characters from '!' up to 255 go to the type-ahead search; control characters
                // and wider values take the default path.
                if (wp > ' ' && wp < 256) {
                    SelectByCharacter(hwnd, column, char(wp));
                    return 0;
                }
                break;
            case LB_GETTEXT:
            // The lists hold no text, so these requests are answered from the core for any caller.
            case LB_GETTEXTLEN: return AnswerTextRequest(column, msg, wp, lp);
            case WM_RBUTTONDOWN: ShowPopup(column, false); return 0;
            case WM_MOUSEWHEEL: {
                // Integer division by 120 counts whole notches. A delta of 240 is 2 notches and
                // moves the top up 6 rows; a delta below 120 moves nothing.
                const int notches = GET_WHEEL_DELTA_WPARAM(wp) / WHEEL_DELTA;
                ScrollTo(top_ - notches * kWheelStepRows);
                return 0;
            }
            case WM_MOUSEMOVE:
                ClearHelpLine();
                ClearToolbar();
                break;
            default: break;
        }
        // Mouse wheel scrolling is handled above and does not reach this point.
        const LRESULT r = ::CallWindowProcA(old, hwnd, msg, wp, lp);
        // Keys, clicks and drags scroll the list they reach; the others follow.
        if (!syncing_ && msg != WM_DESTROY && msg != LB_GETTOPINDEX) {
            // Read through the old procedure to bypass this subclass. If the list moved its own
            // top row, ScrollTo brings the other lists and the scroll bar along. syncing_ stops
            // the LB_SETTOPINDEX calls that ScrollTo makes from landing here again.
            const long top = long(::CallWindowProcA(old, hwnd, LB_GETTOPINDEX, 0, 0));
            if (top >= 0 && top != top_) ScrollTo(top);
        }
        return r;
    }
    if (hwnd == text1_) {
        switch (msg) {
            case WM_KEYDOWN:
                if (wp == VK_RETURN) {
                    // Enter keeps the typed name and Escape drops it; both return focus to the
                    // Description list.
                    CommitName();
                    return 0;
                }
                if (wp == VK_ESCAPE) {
                    DropName(true);
                    return 0;
                }
                // Select all, as a text box does wherever the system's own does not.
                if (wp == 'A' && ::GetKeyState(VK_CONTROL) < 0 && ::GetKeyState(VK_SHIFT) >= 0 &&
                    ::GetKeyState(VK_MENU) >= 0) {
                    // EM_SETSEL from 0 to -1 selects the whole text.
                    Send(text1_, EM_SETSEL, 0, -1);
                    return 0;
                }
                break;
            case WM_CHAR:
                // These characters were handled at the key press; swallowing them here stops the
                // edit box from beeping.
                if (wp == '\r' || wp == 27 || wp == 1) return 0;  // no beep; 1 is Ctrl+A
                break;
            // A double-click inside the editor commits the name.
            case WM_LBUTTONDBLCLK: CommitName(); return 0;
            default: break;
        }
        return ::CallWindowProcA(old, hwnd, msg, wp, lp);
    }
    // A header button.
    switch (msg) {
        case WM_MOUSEMOVE:
        case WM_SETFOCUS: ClearToolbar(); break;
        // The button handles the release first, which sends BN_CLICKED and re-sorts through
        // OnFrame. Focus then moves to the list under that header.
        case WM_LBUTTONUP: {
            const int id = ::GetDlgCtrlID(hwnd);
            const LRESULT r = ::CallWindowProcA(old, hwnd, msg, wp, lp);
            const int c = ColumnOfControl(kColumnHeadIds, id);
            if (c >= 0 && lists_[std::size_t(c)]) ::SetFocus(lists_[std::size_t(c)]);
            return r;
        }
        default: break;
    }
    return ::CallWindowProcA(old, hwnd, msg, wp, lp);
}

// Gives -1 for any window that is not one of the five lists; OnChild uses this to tell lists from
// the editor and the headers.
int EventListWindow::ColumnOf(HWND list) const {
    for (int c = 0; c < kListColumnCount; ++c)
        if (lists_[std::size_t(c)] == list) return c;
    return -1;
}

// ---- layout and scrolling -----------------------------------------------------

void EventListWindow::Layout() {
    // Before AddControls has made the panel there is nothing to place.
    if (!panel_) return;
    RECT client;
    ::GetClientRect(frame_, &client);
    const long W = client.right, H = client.bottom;
    // Vertical lengths are divided by gTwipsPerPixelY, which falls back to 15 when unset.
    const float perPixelY = core_.system.gTwipsPerPixelY > 0 ? core_.system.gTwipsPerPixelY : 15.0f;
    // At 15 per pixel the header starts at -1 and is 18 pixels high, and the panel starts at 16.
    // The headers therefore overlap the panel's top edge by 2 pixels.
    const long headerTop = std::lround(-15 / perPixelY), headerHeight = std::lround(270 / perPixelY);
    const long panelTop = std::lround(240 / perPixelY);
    const long panelHeight = std::max(0L, H - panelTop - 2);

    ::MoveWindow(scroll_, int(W - 19), 17, 15, int(std::max(0L, H - 21)), TRUE);
    ::MoveWindow(panel_, 0, int(panelTop), int(std::max(0L, W - 20)), int(panelHeight), TRUE);

    // The Number column's width comes from as many eights as gLastEvent has digits: 1234 is
    // measured as "8888".
    const std::string digits(std::to_string(core_.EventTable.gLastEvent()).size(), '8');
    const long w3 = TextWidth(panel_, boldFont_.get(), digits) + 8;
    // The Type column is as wide as its widest kind text plus padding.
    const long c = TextWidth(panel_, boldFont_.get(), " Backup") + 8;
    // b is the width left after the scroll bar, Number and Type. d is what remains once the Enable
    // column's text is taken out, and Description and When share d.
    const long b = W - 19 - w3 - c;
    const long d = b - TextWidth(panel_, boldFont_.get(), " OFF ") + 4;
    // Description's default share is d/1.75, about 57 percent. With d = 700, e = 400 and When gets
    // 700 - 400 - 12 = 288.
    long e = std::lround(d / 1.75);
    // The When column shows its longest text whole where the window allows:
    // its share of the width is taken from Description, which keeps room for
    // its header.
    const long whenNeed = WidestWhenCell() + 8;
    if (d - e - 12 < whenNeed) {
        const long descriptionLeast = TextWidth(panel_, boldFont_.get(), "Description") + 16;
        // With d = 700, e = 400, whenNeed = 350 and descriptionLeast = 100: 288 is too little, so
        // e = max(min(400, 100), 338) = 338 and When gets exactly 350. With whenNeed = 650, e =
        // max(100, 38) = 100: Description keeps its least width and When gets 588.
        e = std::max(std::min(e, descriptionLeast), d - 12 - whenNeed);
    }

    struct Place {
        long left, width;
    };
    std::array<Place, kListColumnCount> at{};
    // Number starts at -1, so its left border lies outside the panel. Each next column starts one
    // pixel back, so neighbouring borders overlap into a single line.
    at[colNumber] = {-1, w3};
    at[colDescription] = {at[colNumber].left + w3 - 1, e};
    at[colWhen] = {at[colDescription].left + e - 1, d - e - 12};
    at[colType] = {at[colWhen].left + at[colWhen].width - 1, c};
    at[colEnable] = {at[colType].left + c - 1, 0};
    // Enable takes whatever width remains to the frame's right edge.
    at[colEnable].width = W - at[colEnable].left;
    for (int i = 0; i < kListColumnCount; ++i) {
        const Place p = at[std::size_t(i)];
        ::MoveWindow(lists_[std::size_t(i)], int(p.left), 0, int(std::max(0L, p.width)), int(panelHeight), TRUE);
        long headerWidth = p.width - 1;
        // The Enable header stops 4 pixels short of the frame's right edge.
        if (i == colEnable) headerWidth = W - (p.left + 1) - 4;
        ::MoveWindow(headers_[std::size_t(i)], int(p.left + 1), int(headerTop), int(std::max(0L, headerWidth)),
                     int(headerHeight), TRUE);
    }
    // Resizing changes VisibleRows, so the scroll range and the clamped top row are recomputed
    // after the columns are placed.
    UpdateScrollBar();
    ScrollTo(top_);
}

long EventListWindow::WidestWhenCell() const {
    long widest = 0;
    // 0 when no widths are known, as before the first Refresh.
    for (long w : whenWidths_) widest = std::max(widest, w);
    return widest;
}

long EventListWindow::CellWidth(const std::string& text) const {
    // An empty text is 0 wide without a DC being taken.
    return text.empty() ? 0 : TextWidth(panel_, boldFont_.get(), text);
}

long EventListWindow::RowCount() const { return rowCount_; }

// Whole rows that fit the first list's client height, at least 1. At 200 pixels with 16-pixel rows
// this gives 12.
long EventListWindow::VisibleRows() const {
    RECT r{};
    if (lists_[0]) ::GetClientRect(lists_[0], &r);
    return std::max(1L, long(r.bottom) / std::max(1L, itemHeight_));
}

void EventListWindow::UpdateScrollBar() {
    if (!scroll_) return;
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    // SIF_DISABLENOSCROLL keeps the bar visible but disabled when every row fits. nPage equal to
    // the visible rows makes the thumb cover one screen.
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
    info.nMin = 0;
    info.nMax = int(std::max(0L, RowCount() - 1));
    info.nPage = UINT(VisibleRows());
    info.nPos = int(top_);
    ::SetScrollInfo(scroll_, SB_CTL, &info, TRUE);
}

void EventListWindow::OnScroll(WPARAM request) {
    long top = top_;
    switch (LOWORD(request)) {
        case SB_LINEUP: --top; break;
        case SB_LINEDOWN: ++top; break;
        case SB_PAGEUP: top -= kLargeStepRows; break;
        case SB_PAGEDOWN: top += kLargeStepRows; break;
        case SB_TOP: top = 0; break;
        // Overshoots on purpose in effect: ScrollTo clamps the value to the last full page.
        case SB_BOTTOM: top = RowCount(); break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: {
            SCROLLINFO info{};
            info.cbSize = sizeof info;
            info.fMask = SIF_TRACKPOS;
            // Dragging reports the thumb's track position, which can differ from the scroll bar's
            // stored position.
            if (::GetScrollInfo(scroll_, SB_CTL, &info)) top = info.nTrackPos;
            break;
        }
        // Other codes, such as SB_ENDSCROLL, move nothing.
        default: return;
    }
    ScrollTo(top);
}

void EventListWindow::ScrollTo(long top) {
    if (!panel_) return;
    // The top row ranges from 0 to RowCount - VisibleRows. With 50 rows and 12 visible it stops at
    // 38; when every row fits it is 0.
    top = std::clamp(top, 0L, std::max(0L, RowCount() - VisibleRows()));
    top_ = top;
    {
        // The lists are moved under syncing_, so OnChild does not treat these moves as the user
        // scrolling.
        FlagScope sync(syncing_);
        for (HWND list : lists_) {
            if (Send(list, LB_GETTOPINDEX) != top) Send(list, LB_SETTOPINDEX, WPARAM(top));
        }
    }
    if (scroll_ && ::GetScrollPos(scroll_, SB_CTL) != top) ::SetScrollPos(scroll_, SB_CTL, int(top), TRUE);
    // Markers and the open editor are positioned relative to the top row, so they move with it.
    PlaceMarkers();
    PlaceEditor();
}

// The rows the lists show whole run from the top row for VisibleRows rows,
// whatever the window's size.
void EventListWindow::EnsureVisible(long row) {
    // Scrolls only as far as needed. With top 10 and 12 rows visible, row 25 gives top 25 - 12 + 1
    // = 14, and row 5 gives top 5.
    long top = top_;
    const long visible = VisibleRows();
    if (row < top) top = row;
    else if (row > top + visible - 1) top = row - visible + 1;
    ScrollTo(top);
}

// ---- rebuilding ---------------------------------------------------------------

void EventListWindow::Refresh() {
    if (!panel_) return;
    WaitCursor wait;
    // An open edit is dropped without saving, since the rows it was placed against are about to
    // change.
    if (editing_) {
        editing_ = false;
        ::ShowWindow(text1_, SW_HIDE);
    }
    // The old RowCount is passed as shownRows because RowMap still describes those rows. The
    // returned When texts set the new row count.
    const std::vector<std::string> when = RebuildEventList(core_, RowCount(), MainWindowLoading(main_));
    rowCount_ = long(when.size());
    {
        FlagScope sync(syncing_);
        for (HWND list : lists_) {
            Send(list, WM_SETREDRAW, FALSE);
            // LB_SETCOUNT sets the row count of these data-less lists. Redraw is held off while
            // the count and selection change, then each list is repainted once.
            Send(list, LB_SETCOUNT, WPARAM(rowCount_));
            Send(list, LB_SETCURSEL, WPARAM(core_.gSelectedRow));
            Send(list, WM_SETREDRAW, TRUE);
            ::InvalidateRect(list, nullptr, TRUE);
        }
    }
    // Many events share a When text: each distinct text is measured once.
    {
        std::vector<long> widths(when.size(), 0);
        // Keys are views into the strings of when, which outlives the map.
        std::unordered_map<std::string_view, long> measured;
        const win::WindowDc dc(panel_);
        HGDIOBJ oldFont = dc ? ::SelectObject(dc.get(), boldFont_.get()) : nullptr;
        for (std::size_t r = 0; dc && r < when.size(); ++r) {
            const std::string& text = when[r];
            auto [at, added] = measured.try_emplace(text, 0);
            // Empty texts keep width 0 without being measured.
            if (added && !text.empty()) {
                SIZE size{};
                ::GetTextExtentPoint32A(dc.get(), text.data(), int(text.size()), &size);
                at->second = size.cx;
            }
            widths[r] = at->second;
        }
        if (dc) ::SelectObject(dc.get(), oldFont);
        whenWidths_ = std::move(widths);
    }
    Layout();
    // Runs after Layout, because the new size can change how many rows are visible.
    EnsureVisible(core_.gSelectedRow);
    // The markers follow the selected Multi event to its new rows; rows they
    // pointed at before the rebuild may now show other events.
    if (markersShown_) {
        const auto selected = SelectedEventIndex(core_);
        ShowMarkers(selected ? StepMarkersFor(core_, *selected) : StepMarkers{});
    }
}

long EventListWindow::RowOfEvent(int eventIndex) const {
    // A linear search over the shown rows, bounded by both RowMap's size and gLastEvent + 1; -1
    // when the event has no row.
    const long rows = std::min<long>(long(core_.RowMap.size()), long(core_.EventTable.gLastEvent()) + 1);
    for (long r = 0; r < rows; ++r)
        if (core_.RowMap[std::size_t(r)].EventIndex == eventIndex) return r;
    return -1;
}

std::string EventListWindow::CellText(int column, long row) const {
    // While the list is hidden every cell reads as empty, both on screen and to text requests.
    if (EventListHidden(core_)) return std::string();
    if (row < 0 || row >= rowCount_ || std::size_t(row) >= core_.RowMap.size()) return std::string();
    return EventCellText(core_, core_.RowMap[std::size_t(row)].EventIndex, column);
}

LRESULT EventListWindow::AnswerTextRequest(int column, UINT msg, WPARAM row, LPARAM buffer) const {
    // A row outside the current count gives LB_ERR for both requests.
    if (long(row) < 0 || long(row) >= rowCount_) return LB_ERR;
    const std::string text = CellText(column, long(row));
    // LB_GETTEXT copies the text and its terminating null into the caller's buffer. Both requests
    // return the length without the null.
    if (msg == LB_GETTEXT && buffer) std::memcpy(reinterpret_cast<char*>(buffer), text.c_str(), text.size() + 1);
    return LRESULT(text.size());
}

// Drawn as a list of texts draws its rows: the text one pixel in, the
// selection in the system's colours, the focus rectangle on the caret's row.
void EventListWindow::DrawCell(const DRAWITEMSTRUCT& item) {
    HDC dc = item.hDC;
    RECT r = item.rcItem;
    // A focus-only change just toggles the focus rectangle, because DrawFocusRect draws by XOR.
    if (item.itemAction == ODA_FOCUS) {
        ::DrawFocusRect(dc, &r);
        return;
    }
    const bool selected = (item.itemState & ODS_SELECTED) != 0;
    const COLORREF text = selected ? ::GetSysColor(COLOR_HIGHLIGHTTEXT)
                                   : ::GetFocus() == item.hwndItem ? kNavy : RGB(0, 0, 0);
    ::SetTextColor(dc, text);
    ::SetBkColor(dc, selected ? ::GetSysColor(COLOR_HIGHLIGHT) : kWhite);
    HGDIOBJ old = ::SelectObject(dc, boldFont_.get());
    // itemID is -1 when an empty list draws its focus, and that cell has no text.
    const std::string cell = item.itemID == UINT(-1) ? std::string() : CellText(ColumnOf(item.hwndItem), long(item.itemID));
    ::ExtTextOutA(dc, r.left + 1, r.top, ETO_OPAQUE | ETO_CLIPPED, &r, cell.data(), UINT(cell.size()), nullptr);
    ::SelectObject(dc, old);
    if (item.itemState & ODS_FOCUS) ::DrawFocusRect(dc, &r);
}

void EventListWindow::SelectByCharacter(HWND list, int column, char typed) {
    // LB_ERR, which is -1, is read as row 0.
    const long caret = std::max(0L, long(Send(list, LB_GETCARETINDEX)));
    // The core's clock is used when one is provided, so the typing pauses follow it; otherwise the
    // system tick count is used.
    const std::uint64_t now = core_.svc.clock ? core_.svc.clock->TickMs() : ::GetTickCount64();
    const auto row = typeAhead_.Type(typed, now, caret, rowCount_, [&](long r, std::string_view prefix) {
        const std::string cell = CellText(column, r);
        if (cell.size() < prefix.size()) return false;
        for (std::size_t i = 0; i < prefix.size(); ++i)
            if (UpperAnsi(cell[i]) != UpperAnsi(prefix[i])) return false;
        return true;
    });
    // Nothing changes when no row matches or when the match is already selected.
    if (!row || *row == long(Send(list, LB_GETCURSEL))) return;
    Send(list, LB_SETCURSEL, WPARAM(*row));
    // The selection change is sent as if the user made it, so the other lists, the captions and
    // the markers follow through OnSelectionChange.
    Send(panel_, WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(list), LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
}

void EventListWindow::RedrawCell(int column, long row) {
    HWND list = lists_[std::size_t(column)];
    if (!list || row < 0 || row >= rowCount_) return;
    RECT item{};
    // Only that one row's rectangle is repainted.
    if (Send(list, LB_GETITEMRECT, WPARAM(row), reinterpret_cast<LPARAM>(&item)) != LB_ERR)
        ::InvalidateRect(list, &item, TRUE);
    const auto r = std::size_t(row);
    // The cached width is updated from the new When text. Only a wider text triggers Layout; a
    // shorter one keeps the column as it is until the next Layout.
    if (column == colWhen && r < whenWidths_.size()) {
        const long widestBefore = WidestWhenCell();
        whenWidths_[r] = CellWidth(CellText(colWhen, row));
        // A longer text than any before widens the column, as a rebuild would.
        if (whenWidths_[r] > widestBefore) Layout();
    }
}

void EventListWindow::RedrawEvent(int eventIndex) {
    const long row = RowOfEvent(eventIndex);
    if (row < 0) return;
    // The Number column is left out, since its cell does not change with an edit.
    for (int c : {colDescription, colWhen, colType, colEnable}) RedrawCell(c, row);
}

// ---- selection ----------------------------------------------------------------

void EventListWindow::SelectRow(long row) {
    const long rows = RowCount();
    // An empty list has no row to select.
    if (rows == 0) return;
    row = std::clamp(row, 0L, rows - 1);
    {
        FlagScope sync(syncing_);
        for (HWND list : lists_) Send(list, LB_SETCURSEL, WPARAM(row));
    }
    EnsureVisible(row);
    // ClickListRow gives nothing for the row clicked last, so the captions and markers then stay
    // as they are.
    if (auto click = ClickListRow(core_, row, mLastClickedRow)) {
        ApplyCaptions(click->buttonCaption, click->menuCaption);
        ShowMarkers(click->markers);
    }
}

void EventListWindow::OnSelectionChange(int column) {
    const LRESULT row = Send(lists_[std::size_t(column)], LB_GETCURSEL);
    if (row == LB_ERR) return;
    {
        FlagScope sync(syncing_);
        // The list the user moved already shows the selection; the others are set under syncing_
        // so they do not echo it back.
        for (HWND list : lists_)
            if (list != lists_[std::size_t(column)]) Send(list, LB_SETCURSEL, WPARAM(row));
    }
    // The list that changed may have scrolled on its own, so all lists first follow its top row,
    // then the selected row is made visible.
    const long top = long(Send(lists_[std::size_t(column)], LB_GETTOPINDEX));
    ScrollTo(top);
    EnsureVisible(long(row));
    if (auto click = ClickListRow(core_, long(row), mLastClickedRow)) {
        ApplyCaptions(click->buttonCaption, click->menuCaption);
        ShowMarkers(click->markers);
    }
}

void EventListWindow::ApplyCaptions(const std::string& button, const std::string& menu) {
    // The caption changes with the kind; its letter stays, so Alt+E still edits.
    if (HWND command = ::GetDlgItem(main_, IDC_EDIT_EVENT_BUTTON)) ::SetWindowTextA(command, ("&" + button).c_str());
    HMENU bar = ::GetMenu(main_);
    if (!bar) return;
    std::string caption = menu;
    MENUITEMINFOA item{};
    item.cbSize = sizeof item;
    item.fMask = MIIM_STRING;
    item.dwTypeData = caption.data();
    // The Event menu is the second of the bar.
    if (::SetMenuItemInfoA(bar, 1, TRUE, &item)) ::DrawMenuBar(main_);
}

// ---- step markers -------------------------------------------------------------

void EventListWindow::ShowMarkers(const StepMarkers& markers) {
    // Capped at the number of marker control ids reserved.
    const int wanted = std::min(markers.slots, IDC_STEP_MARKER_LAST - IDC_STEP_MARKER_0 + 1);
    // Markers are created as needed and kept. Slots beyond what the current event uses stay at row
    // -1 and are hidden.
    while (int(markers_.size()) < wanted) {
        HWND marker = MakeChild("STATIC", kMarkerText, SS_LEFT | SS_NOPREFIX, panel_,
                                IDC_STEP_MARKER_0 + int(markers_.size()), boldFont_.get());
        if (!marker) break;
        markers_.push_back(marker);
    }
    // Every slot is reset to -1 first, so markers left over from the previous event hide.
    markerRows_.assign(markers_.size(), -1);
    for (const StepMarker& m : markers.shown)
        if (m.slot >= 0 && std::size_t(m.slot) < markerRows_.size()) markerRows_[std::size_t(m.slot)] = m.row;
    // markersShown_ is what lets Refresh know it must recompute the markers.
    markersShown_ = !markers.shown.empty();
    PlaceMarkers();
}

void EventListWindow::PlaceMarkers() {
    if (markers_.empty()) return;
    const RECT name = RectInParent(lists_[colDescription]);
    const long width = TextWidth(panel_, boldFont_.get(), kMarkerText) + 4;
    RECT list{};
    ::GetClientRect(lists_[colDescription], &list);
    for (std::size_t i = 0; i < markers_.size(); ++i) {
        const long row = i < markerRows_.size() ? markerRows_[i] : -1;
        // The offset from the top row. With row 20, top 15 and 16-pixel rows, y = 80.
        const long y = (row - top_) * itemHeight_;
        // A marker hides when its slot has no row, when its row is above the top, or when its row
        // starts below the list's client area.
        if (row < 0 || row < top_ || y >= list.bottom) {
            ::ShowWindow(markers_[i], SW_HIDE);
            continue;
        }
        // Inside the name column's border, against its right edge.
        ::SetWindowPos(markers_[i], HWND_TOP, int(name.right - width - 2), int(name.top + 1 + y), int(width),
                       int(itemHeight_), SWP_NOACTIVATE | SWP_SHOWWINDOW);
    }
}

// ---- the name editor ------------------------------------------------------------

void EventListWindow::EditName() {
    // Nothing is edited while the list is hidden.
    if (!panel_ || EventListHidden(core_)) return;
    // Pending messages are handled first through the core's pump when one is set.
    if (core_.svc.pump) core_.svc.pump->PumpPending();
    const auto selected = SelectedEventIndex(core_);
    if (!selected) return;
    editEvent_ = *selected;
    // The event and its row are fixed for the whole edit; Refresh ends an open edit, so a rebuild
    // cannot leave it over another row.
    editRow_ = core_.gSelectedRow;
    EnsureVisible(editRow_);
    editing_ = true;
    // Sized before it takes the text, so the caret at the end scrolls nothing away.
    PlaceEditor();
    // The editor starts with the stored description, caret at the end.
    mEditName = core_.EventTable[std::size_t(editEvent_)][fldDescription];
    ::SetWindowTextA(text1_, mEditName.c_str());
    const int end = int(mEditName.size());
    Send(text1_, EM_SETSEL, WPARAM(end), LPARAM(end));
    ::SetFocus(text1_);
}

void EventListWindow::PlaceEditor() {
    if (!editing_ || !text1_) return;
    const RECT name = RectInParent(lists_[colDescription]);
    // The editor follows scrolling through ScrollTo, and is placed over the row's Description cell
    // and 2 pixels taller than a row.
    const long y = (editRow_ - top_) * itemHeight_;
    ::SetWindowPos(text1_, HWND_TOP, int(name.left), int(name.top + y), int(name.right - name.left),
                   int(itemHeight_ + 2), SWP_NOACTIVATE | SWP_SHOWWINDOW);
}

void EventListWindow::CommitName() {
    if (!editing_) return;
    editing_ = false;
    // Written only while the event still exists and only when the text differs, so an unchanged
    // name makes no edit through Edit.
    if (core_.EventTable.Holds(editEvent_) && core_.EventTable[std::size_t(editEvent_)][fldDescription] != mEditName)
        core_.EventTable.Edit(std::size_t(editEvent_))[fldDescription] = mEditName;
    ::ShowWindow(text1_, SW_HIDE);
    // Every cell of the event's row is repainted.
    RedrawEvent(editEvent_);
    ::SetFocus(lists_[colDescription]);
}

// Escape and a focus that goes elsewhere drop the typing.
void EventListWindow::DropName(bool refocus) {
    if (!editing_) return;
    editing_ = false;
    // mEditName is reset to the stored text, so the typed text is discarded.
    if (editEvent_ >= 0 && std::size_t(editEvent_) < core_.EventTable.size())
        mEditName = core_.EventTable[std::size_t(editEvent_)][fldDescription];
    ::ShowWindow(text1_, SW_HIDE);
    RedrawEvent(editEvent_);
    // Escape returns focus to the Description list. When focus went elsewhere it stays there, and
    // only the Description list's selection is set back to gSelectedRow.
    if (refocus) {
        ::SetFocus(lists_[colDescription]);
    } else {
        FlagScope sync(syncing_);
        Send(lists_[colDescription], LB_SETCURSEL, WPARAM(core_.gSelectedRow));
    }
}

// ---- double-clicks, pop-ups and their commands ---------------------------------

bool EventListWindow::EditingAllowed() const {
    // Editing in the list is allowed under the same verdict as Event Properties.
    return MainWindowVerdict(main_, IDM_EVENT_PROPERTIES) == CommandVerdict::Run;
}

void EventListWindow::AskForPassword() {
    const MainWindowHooks* hooks = HooksOf(main_);
    // The lock is lifted only when the hook exists and the password dialog reports success; the
    // window's security state is then applied again.
    if (!hooks || !hooks->showDialog || !hooks->showDialog(MainDialog::GetPassword)) return;
    core_.password.gLocked = false;
    ApplyMainWindowSecurity(main_);
}

bool EventListWindow::RunAllowed() const { return MainWindowVerdict(main_, IDM_ROW_RUN_NOW) == CommandVerdict::Run; }

void EventListWindow::OnDoubleClick(int column) {
    // When editing is refused, the double-click opens the password prompt instead, and that
    // double-click's action is not performed.
    if (!EditingAllowed()) {
        AskForPassword();
        return;
    }
    const auto selected = SelectedEventIndex(core_);
    if (!selected) return;
    switch (column) {
        case colDescription:
        // Description and Number open the event's properties, Enable and Type are changed in
        // place, and When opens the schedule.
        case colNumber: runCommand_(IDM_EVENT_PROPERTIES); return;
        case colEnable:
            ToggleEventEnable(core_, *selected);
            RedrawCell(colEnable, core_.gSelectedRow);
            return;
        case colType: {
            const std::string kind = CycleEventKind(core_, *selected);
            RedrawCell(colType, core_.gSelectedRow);
            // A cycle (fromPopup false) can give other captions than choosing the same kind from
            // the pop-up.
            const KindCaptions captions = CaptionsForKind(kind, false);
            ApplyCaptions(captions.button, captions.menu);
            return;
        }
        case colWhen: runCommand_(IDM_EVENT_TIME); return;
        default: return;
    }
}

void EventListWindow::ShowPopup(int column, bool fromKey) {
    // The When column has no pop-up, and nothing shows until the menus are loaded.
    if (!popups_ || column == colWhen) return;
    const int position = column == colEnable ? IDR_POPUP_MNUENP : column == colType ? IDR_POPUP_MNUTP : IDR_POPUP_MNUEP;
    HMENU menu = ::GetSubMenu(popups_.get(), position);
    if (!menu) return;
    // Only the row pop-up has items whose state depends on the lock and on the selected event.
    if (position == IDR_POPUP_MNUEP) {
        ::SetMenuDefaultItem(menu, IDM_ROW_PROPERTIES, FALSE);
        // Whether the selected event can run is judged at a right-click; the
        // Space key keeps what the last one found. The lock is judged always.
        if (!fromKey) {
            const auto selected = SelectedEventIndex(core_);
            popupCanRun_ = selected && EventCanRun(core_, *selected);
        }
        for (int item : {IDM_ROW_PROPERTIES, IDM_ROW_EDIT_NAME, IDM_ROW_RUN_NOW, IDM_ROW_SHORTCUT, IDM_ROW_ADD, IDM_ROW_REMOVE,
                         IDM_ROW_COPY, IDM_ROW_PASTE}) {
            const bool runs = item == IDM_ROW_RUN_NOW || item == IDM_ROW_SHORTCUT;
            // Run Now and Make Shortcut need both a Run verdict and a runnable event; the other
            // items need only the verdict.
            const bool enabled = MainWindowVerdict(main_, item) == CommandVerdict::Run && (!runs || popupCanRun_);
            ::EnableMenuItem(menu, UINT(item), MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
        }
    }
    POINT at{};
    if (fromKey) {
        HWND list = lists_[std::size_t(column)];
        RECT item{};
        if (Send(list, LB_GETITEMRECT, WPARAM(core_.gSelectedRow), reinterpret_cast<LPARAM>(&item)) == LB_ERR)
            item = RECT{};
        // Opened from a key, the menu goes 12 pixels in under the selected row's cell in this
        // column. If the row's rectangle cannot be read, it opens at the list's top edge.
        at = POINT{12, item.bottom};
        ::ClientToScreen(list, &at);
    } else {
        ::GetCursorPos(&at);
    }
    int id = 0;
    {
        // The menu is about the selected row: no reload may move the rows
        // while it is open.
        TableLock menuOpen(core_.scheduler.tableLock);
        // TPM_RETURNCMD makes the call return the chosen id instead of posting a command, and
        // TPM_NONOTIFY stops menu notifications. It gives 0 when the menu is dismissed.
        id = int(::TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, at.x, at.y, 0, main_, nullptr));
    }
    // The choice is carried out once the menu has closed and let go of the
    // table, so Add and Remove are not refused for the menu's own hold.
    if (id != 0) HandleCommand(id);
}

bool EventListWindow::HandleCommand(int id) {
    // Ids that are not the list's own return false so the caller can route them elsewhere. Owned
    // ids return true even when refused.
    if (!OwnsCommand(id)) return false;
    // A pop-up's choice comes here straight from the menu, past the window's
    // dispatcher: the lock is asked here too.
    switch (MainWindowVerdict(main_, id)) {
        case CommandVerdict::Run: break;
        case CommandVerdict::Refuse: return true;
        case CommandVerdict::AskPassword: AskForPassword(); return true;
    }
    switch (id) {
        case IDM_ROW_PROPERTIES: runCommand_(IDM_EVENT_PROPERTIES); return true;
        case IDM_ROW_ADD: runCommand_(IDM_EVENT_ADD); return true;
        case IDM_ROW_REMOVE: runCommand_(IDM_EVENT_REMOVE); return true;
        case IDM_ROW_COPY: runCommand_(IDM_EVENT_COPY); return true;
        case IDM_ROW_PASTE: runCommand_(IDM_EVENT_PASTE); return true;
        case IDM_ROW_SHORTCUT: {
            const auto selected = SelectedEventIndex(core_);
            // Whether the event can run is checked again at the moment of the choice.
            if (selected && EventCanRun(core_, *selected)) runCommand_(IDM_EVENT_SHORTCUT);
            return true;
        }
        case IDM_ROW_RUN_NOW: RunSelected(); return true;
        case IDM_ROW_EDIT_NAME: EditName(); return true;
        case IDM_ENABLE_ON:
        case IDM_ENABLE_OFF: SetEnable(id == IDM_ENABLE_ON); return true;
        default: break;
    }
    for (const KindItem& item : kKindItems)
        if (item.menuId == id) {
            SetKind(item.kind);
            return true;
        }
    return false;
}

bool EventListWindow::OwnsCommand(int id) {
    // A linear search of the sixteen ids in kListCommands.
    return std::find(std::begin(kListCommands), std::end(kListCommands), id) != std::end(kListCommands);
}

void EventListWindow::RunSelected() {
    const auto selected = SelectedEventIndex(core_);
    // Nothing runs without a selected, runnable event and a Run verdict for Run Now.
    if (!selected || !EventCanRun(core_, *selected) || !RunAllowed()) return;
    const MainWindowHooks* hooks = HooksOf(main_);
    if (!hooks || !hooks->runNow) return;
    PumpHoldingTheTable(core_);
    hooks->runNow(SelectedEvent(core_));
}

void EventListWindow::SetKind(std::string_view kind) {
    const auto selected = SelectedEventIndex(core_);
    if (!selected) return;
    // The table is written only when the kind differs. The cell and captions are refreshed either
    // way.
    if (core_.EventTable[std::size_t(*selected)][fldType] != kind)
        core_.EventTable.Edit(std::size_t(*selected))[fldType] = std::string(kind);
    RedrawCell(colType, core_.gSelectedRow);
    const KindCaptions captions = CaptionsForKind(kind, true);
    ApplyCaptions(captions.button, captions.menu);
}

void EventListWindow::SetEnable(bool on) {
    const auto selected = SelectedEventIndex(core_);
    if (!selected) return;
    // SetEventEnable writes "ON" or "Off", and only the Enable cell is repainted.
    SetEventEnable(core_, *selected, on);
    RedrawCell(colEnable, core_.gSelectedRow);
}

// ---- the status lines and the toolbar ---------------------------------------------

void EventListWindow::ClearHelpLine() {
    HWND label2 = ::GetDlgItem(main_, IDC_HELP_BAR);
    // The text is cleared only when there is some, so mouse moves over the list do not reset an
    // empty help bar over and over.
    if (label2 && ::GetWindowTextLengthA(label2) > 0) ::SetWindowTextA(label2, "");
}

void EventListWindow::ClearToolbar() {
    const MainWindowHooks* hooks = HooksOf(main_);
    // The hook is called with -1.
    if (hooks && hooks->clearBar) hooks->clearBar(-1);
}

}  // namespace tavrix
