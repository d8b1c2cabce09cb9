#pragma once
// Whether the texts of a window read whole: each visible static text, check
// box and radio caption (and each text pane of the main window) is measured
// in its own font against its client area, as the text would be laid out
// there; the entries of each visible combo box against the part that shows
// them, and of each visible list box against its client area (or the reach
// of its horizontal scroll bar); and no other control may stand over the
// place where a text is drawn.
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

namespace tavrix::test {

inline std::string ClassOf(HWND w) {
    char name[64] = {};
    ::GetClassNameA(w, name, sizeof name);
    return name;
}

inline std::string WindowTextOf(HWND w) {
    const int length = ::GetWindowTextLengthA(w);
    if (length <= 0) return "";
    std::string text(std::size_t(length) + 1, '\0');
    text.resize(std::size_t(::GetWindowTextA(w, text.data(), length + 1)));
    return text;
}

inline std::string Describe(HWND w, const std::string& text) {
    return "id " + std::to_string(::GetDlgCtrlID(w)) + " \"" + text + "\"";
}

// Entries of a combo box wider than the part of the closed box that shows them.
inline std::vector<std::string> ClippedEntries(HWND combo) {
    std::vector<std::string> clipped;
    COMBOBOXINFO info{};
    info.cbSize = sizeof info;
    if (!::GetComboBoxInfo(combo, &info)) return {"no combo box info"};
    // The box draws its text a little in from the part's edges.
    const long room = info.rcItem.right - info.rcItem.left - 4;
    HDC dc = ::GetDC(combo);
    const HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageA(combo, WM_GETFONT, 0, 0)));
    const LRESULT count = ::SendMessageA(combo, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        char text[256] = {};
        ::SendMessageA(combo, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
        SIZE size{};
        ::GetTextExtentPoint32A(dc, text, lstrlenA(text), &size);
        if (size.cx > room)
            clipped.push_back(Describe(combo, text) + ": needs " + std::to_string(size.cx) + ", has " +
                              std::to_string(room));
    }
    ::SelectObject(dc, old);
    ::ReleaseDC(combo, dc);
    return clipped;
}

// Entries of a list box wider than its client area, unless its horizontal
// scroll bar reaches them.
inline std::vector<std::string> ClippedListEntries(HWND list) {
    std::vector<std::string> clipped;
    const LONG style = ::GetWindowLongA(list, GWL_STYLE);
    if ((style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) && !(style & LBS_HASSTRINGS)) return clipped;
    RECT client{};
    ::GetClientRect(list, &client);
    // The list draws its entries a pixel in from its left edge.
    long room = client.right - 1;
    if (style & WS_HSCROLL) room = std::max<long>(room, long(::SendMessageA(list, LB_GETHORIZONTALEXTENT, 0, 0)));
    HDC dc = ::GetDC(list);
    const HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageA(list, WM_GETFONT, 0, 0)));
    const LRESULT count = ::SendMessageA(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        const LRESULT length = ::SendMessageA(list, LB_GETTEXTLEN, WPARAM(i), 0);
        if (length <= 0) continue;
        std::string text(std::size_t(length) + 1, '\0');
        text.resize(std::size_t(::SendMessageA(list, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text.data()))));
        SIZE size{};
        ::GetTextExtentPoint32A(dc, text.c_str(), int(text.size()), &size);
        if (size.cx > room)
            clipped.push_back(Describe(list, text) + ": needs " + std::to_string(size.cx) + ", has " +
                              std::to_string(room));
    }
    ::SelectObject(dc, old);
    ::ReleaseDC(list, dc);
    return clipped;
}

// What a text control shows and where: the rectangle its text takes, in its
// parent's client coordinates. Nothing for controls without such a text.
struct DrawnText {
    HWND control = nullptr;
    std::string text;
    RECT need{};  // the text's own size, from the client's top left
    RECT client{};
    // Where ink is drawn, in the parent's client coordinates: each word of a
    // one-line text (the blanks between words may lie under another
    // control), the whole text of a wrapping one.
    std::vector<RECT> inParent;
};

inline bool MeasureText(HWND w, DrawnText& out) {
    const std::string cls = ClassOf(w);
    const LONG style = ::GetWindowLongA(w, GWL_STYLE);
    bool wraps = false, prefix = true;
    int textLeft = 0;  // where a caption starts after its box
    UINT align = DT_LEFT;
    if (lstrcmpiA(cls.c_str(), "Static") == 0) {
        const LONG type = style & SS_TYPEMASK;
        if (type != SS_LEFT && type != SS_CENTER && type != SS_RIGHT && type != SS_SIMPLE && type != SS_LEFTNOWORDWRAP)
            return false;
        // Ellipses are a chosen way to shorten a text, not a clip.
        if (style & SS_ELLIPSISMASK) return false;
        wraps = type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT;
        prefix = (style & SS_NOPREFIX) == 0;
        align = type == SS_CENTER ? DT_CENTER : type == SS_RIGHT ? DT_RIGHT : DT_LEFT;
    } else if (cls == "TavrixStatusPane") {
        wraps = true;
        prefix = false;
    } else if (lstrcmpiA(cls.c_str(), "Button") == 0) {
        const LONG type = style & BS_TYPEMASK;
        if (type != BS_CHECKBOX && type != BS_AUTOCHECKBOX && type != BS_RADIOBUTTON && type != BS_AUTORADIOBUTTON &&
            type != BS_3STATE && type != BS_AUTO3STATE)
            return false;
        if (style & (BS_PUSHLIKE | BS_LEFTTEXT | BS_RIGHT | BS_CENTER)) return false;
        wraps = (style & BS_MULTILINE) != 0;
        textLeft = ::GetSystemMetrics(SM_CXMENUCHECK) + 4;
    } else {
        return false;
    }
    std::string text = WindowTextOf(w);
    // Trailing blanks show nothing; a one-line label may cut them.
    if (!wraps)
        while (!text.empty() && text.back() == ' ') text.pop_back();
    if (text.empty()) return false;
    ::GetClientRect(w, &out.client);
    HDC dc = ::GetDC(w);
    HFONT font = reinterpret_cast<HFONT>(::SendMessageA(w, WM_GETFONT, 0, 0));
    const HGDIOBJ old = font ? ::SelectObject(dc, font) : nullptr;
    SIZE whole{};
    ::GetTextExtentPoint32A(dc, text.c_str(), int(text.size()), &whole);
    RECT need{0, 0, std::max<LONG>(1, out.client.right - textLeft), 0};
    ::DrawTextA(dc, text.c_str(), int(text.size()), &need,
                DT_CALCRECT | DT_EXPANDTABS | (wraps ? DT_WORDBREAK : DT_SINGLELINE) | (prefix ? 0 : DT_NOPREFIX));
    // A word wider than the label widens the measured rectangle.
    const long width = wraps ? need.right : std::max<long>(need.right, prefix ? 0 : whole.cx);
    long left = textLeft;
    if (align == DT_CENTER) left = (out.client.right - width) / 2;
    if (align == DT_RIGHT) left = out.client.right - width;
    out.control = w;
    out.text = text;
    out.need = RECT{left, 0, left + width, need.bottom};
    std::vector<RECT> ink;
    // A wrapping text that keeps to one line is drawn as a one-line text.
    RECT oneLine{0, 0, 0, 0};
    ::DrawTextA(dc, text.c_str(), int(text.size()), &oneLine,
                DT_CALCRECT | DT_EXPANDTABS | DT_SINGLELINE | (prefix ? 0 : DT_NOPREFIX));
    if (wraps && need.bottom > oneLine.bottom) {
        ink.push_back(out.need);
    } else {
        std::string shown;  // as drawn: a single "&" marks the next letter
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (prefix && text[i] == '&' && i + 1 < text.size()) ++i;
            shown += text[i];
        }
        for (std::size_t start = 0; start < shown.size();) {
            if (shown[start] == ' ') {
                ++start;
                continue;
            }
            std::size_t end = shown.find(' ', start);
            if (end == std::string::npos) end = shown.size();
            SIZE before{}, upTo{};
            ::GetTextExtentPoint32A(dc, shown.c_str(), int(start), &before);
            ::GetTextExtentPoint32A(dc, shown.c_str(), int(end), &upTo);
            ink.push_back(RECT{left + before.cx, 0, left + upTo.cx, need.bottom});
            start = end;
        }
    }
    if (old) ::SelectObject(dc, old);
    ::ReleaseDC(w, dc);
    // Only the part inside the control is drawn; what lies beyond is a clip.
    for (const RECT& r : ink) {
        RECT drawn{};
        if (!::IntersectRect(&drawn, &r, &out.client)) continue;
        ::MapWindowPoints(w, ::GetParent(w), reinterpret_cast<POINT*>(&drawn), 2);
        out.inParent.push_back(drawn);
    }
    return true;
}

// Whether a is above b among their siblings.
inline bool Above(HWND a, HWND b) {
    for (HWND w = ::GetWindow(a, GW_HWNDNEXT); w; w = ::GetWindow(w, GW_HWNDNEXT))
        if (w == b) return true;
    return false;
}

inline bool IsFrame(HWND w) {
    const std::string cls = ClassOf(w);
    const LONG style = ::GetWindowLongA(w, GWL_STYLE);
    if (lstrcmpiA(cls.c_str(), "Button") == 0) return (style & BS_TYPEMASK) == BS_GROUPBOX;
    if (lstrcmpiA(cls.c_str(), "Static") == 0) {
        const LONG type = style & SS_TYPEMASK;
        return (type >= SS_BLACKRECT && type <= SS_WHITEFRAME) || type >= SS_ETCHEDHORZ;
    }
    return false;
}

inline std::vector<HWND> VisibleDescendants(HWND window) {
    std::vector<HWND> all;
    ::EnumChildWindows(
        window,
        [](HWND w, LPARAM lp) -> BOOL {
            if (::IsWindowVisible(w)) reinterpret_cast<std::vector<HWND>*>(lp)->push_back(w);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&all));
    return all;
}

// Boxes, lists and buttons: what the user types into or presses.
inline bool IsInteractive(HWND w) {
    const std::string cls = ClassOf(w);
    for (const char* c : {"Edit", "ComboBox", "ListBox", "Button"})
        if (lstrcmpiA(cls.c_str(), c) == 0) return !IsFrame(w);
    return false;
}

// How far a text on a dialog's face keeps from its edges.
inline constexpr long kDialogEdge = 3;

// "id 12 "Schedule mode": needs 96x26, has 80x13" for every text that clips,
// "id 12 "Schedule mode": covered by id 14 at 80,3-92,16" for every text that
// another control stands over, and every entry of a list box that clips.
inline std::vector<std::string> ClippedLabels(HWND window) {
    std::vector<std::string> clipped;
    const std::vector<HWND> controls = VisibleDescendants(window);
    for (HWND w : controls) {
        // Two of them on one spot hide each other's edges; a shared one-pixel
        // border is how boxes in a row line up.
        if (IsInteractive(w)) {
            RECT own{};
            ::GetWindowRect(w, &own);
            // The window it stands in cuts off what lies beyond its edge.
            RECT room{}, inside{}, place = own;
            ::GetClientRect(::GetParent(w), &room);
            ::MapWindowPoints(HWND_DESKTOP, ::GetParent(w), reinterpret_cast<POINT*>(&place), 2);
            ::IntersectRect(&inside, &place, &room);
            // A dialog's edge cuts for good. A panel inside a window may hold a
            // control that reaches under its neighbour (the event list's last
            // column lies under the scroll bar), and columns that share a border
            // lean a pixel over their panel's edge.
            const bool inDialog = ::GetAncestor(w, GA_PARENT) == ::GetAncestor(w, GA_ROOT);
            const bool beyond = inDialog && (place.left < room.left - 1 || place.top < room.top - 1 ||
                                             place.right > room.right + 1 || place.bottom > room.bottom + 1);
            if (beyond && !::EqualRect(&inside, &place))
                clipped.push_back(Describe(w, WindowTextOf(w)) + ": beyond its window's edge at " +
                                  std::to_string(place.right) + "," + std::to_string(place.bottom) +
                                  ", the window has " + std::to_string(room.right) + "x" + std::to_string(room.bottom));
            for (HWND other : controls) {
                if (other <= w || ::GetParent(other) != ::GetParent(w) || !IsInteractive(other)) continue;
                RECT r{}, both{};
                ::GetWindowRect(other, &r);
                if (::IntersectRect(&both, &own, &r) && both.right - both.left > 1 && both.bottom - both.top > 1)
                    clipped.push_back(Describe(w, WindowTextOf(w)) + ": overlaps " + Describe(other, WindowTextOf(other)) +
                                      " by " + std::to_string(both.right - both.left) + "x" +
                                      std::to_string(both.bottom - both.top));
            }
        }
        if (lstrcmpiA(ClassOf(w).c_str(), "ComboBox") == 0) {
            for (const std::string& c : ClippedEntries(w)) clipped.push_back(c);
            continue;
        }
        if (lstrcmpiA(ClassOf(w).c_str(), "ListBox") == 0) {
            for (const std::string& c : ClippedListEntries(w)) clipped.push_back(c);
            continue;
        }
        DrawnText t;
        if (!MeasureText(w, t)) continue;
        if (t.need.left < 0 || t.need.right > t.client.right || t.need.bottom > t.client.bottom)
            clipped.push_back(Describe(w, t.text) + ": needs " + std::to_string(t.need.right - std::min(0L, t.need.left)) +
                              "x" + std::to_string(t.need.bottom) + ", has " + std::to_string(t.client.right) + "x" +
                              std::to_string(t.client.bottom));
        // The window it stands in cuts off what lies beyond its edge; on a
        // dialog's face a text that runs up to the frame reads as cut too.
        RECT room{};
        ::GetClientRect(::GetParent(w), &room);
        if (::GetParent(w) == ::GetAncestor(w, GA_ROOT)) ::InflateRect(&room, -kDialogEdge, -kDialogEdge);
        for (const RECT& word : t.inParent) {
            RECT inside{};
            ::IntersectRect(&inside, &word, &room);
            if (::EqualRect(&inside, &word)) continue;
            clipped.push_back(Describe(w, t.text) + ": beyond its window's edge at " + std::to_string(word.right) +
                              "," + std::to_string(word.bottom) + ", the window has " + std::to_string(room.right) +
                              "x" + std::to_string(room.bottom));
            break;
        }
        // The controls beside it: the frames drawn round it, a panel it stands
        // on whole, and a control below it that clips itself to its siblings
        // are no cover.
        RECT own{};
        ::GetWindowRect(w, &own);
        for (HWND other : controls) {
            if (other == w || ::GetParent(other) != ::GetParent(w) || IsFrame(other)) continue;
            if ((::GetWindowLongA(other, GWL_STYLE) & WS_CLIPSIBLINGS) && Above(w, other)) continue;
            RECT r{};
            ::GetWindowRect(other, &r);
            RECT both{};
            if (::UnionRect(&both, &r, &own) && ::EqualRect(&both, &r)) continue;
            ::MapWindowPoints(HWND_DESKTOP, ::GetParent(w), reinterpret_cast<POINT*>(&r), 2);
            for (const RECT& word : t.inParent) {
                RECT covered{};
                if (!::IntersectRect(&covered, &r, &word)) continue;
                clipped.push_back(Describe(w, t.text) + ": covered by " + Describe(other, WindowTextOf(other)) +
                                  " at " + std::to_string(covered.left) + "," + std::to_string(covered.top) + "-" +
                                  std::to_string(covered.right) + "," + std::to_string(covered.bottom));
                break;
            }
        }
    }
    return clipped;
}

// The text of a one-line box wider than the part of the box that shows it.
inline std::vector<std::string> ClippedBoxText(HWND box) {
    const std::string text = WindowTextOf(box);
    RECT client{};
    ::GetClientRect(box, &client);
    const LRESULT margins = ::SendMessageA(box, EM_GETMARGINS, 0, 0);
    const long room = client.right - LOWORD(margins) - HIWORD(margins) - 2;  // the caret's place at the end
    HDC dc = ::GetDC(box);
    const HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageA(box, WM_GETFONT, 0, 0)));
    SIZE size{};
    ::GetTextExtentPoint32A(dc, text.c_str(), int(text.size()), &size);
    ::SelectObject(dc, old);
    ::ReleaseDC(box, dc);
    if (size.cx <= room) return {};
    return {Describe(box, text) + ": needs " + std::to_string(size.cx) + ", has " + std::to_string(room)};
}

// The controls a user acts on that Tab never reaches: every visible, enabled
// box, list and button (an option button through its group) is a stop on the
// dialog's Tab round, apart from those named.
inline std::vector<std::string> UnreachedByTab(HWND dialog, const std::vector<int>& untabbed = {}) {
    std::vector<HWND> round;
    HWND first = ::GetNextDlgTabItem(dialog, nullptr, FALSE);
    for (HWND w = first; w && round.size() < 500; w = ::GetNextDlgTabItem(dialog, w, FALSE)) {
        if (std::find(round.begin(), round.end(), w) != round.end()) break;
        round.push_back(w);
    }
    const auto reached = [&](HWND w) { return std::find(round.begin(), round.end(), w) != round.end(); };
    std::vector<std::string> unreached;
    for (HWND w : VisibleDescendants(dialog)) {
        if (!IsInteractive(w) || !::IsWindowEnabled(w) || ::GetParent(w) != dialog) continue;
        if (std::find(untabbed.begin(), untabbed.end(), ::GetDlgCtrlID(w)) != untabbed.end()) continue;
        if (reached(w)) continue;
        const LONG type = ::GetWindowLongA(w, GWL_STYLE) & BS_TYPEMASK;
        const bool option = lstrcmpiA(ClassOf(w).c_str(), "Button") == 0 &&
                            (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON);
        if (option) {
            // Tab goes to the group, the arrow keys within it.
            bool groupReached = false;
            for (HWND g = ::GetNextDlgGroupItem(dialog, w, FALSE); g && g != w; g = ::GetNextDlgGroupItem(dialog, g, FALSE))
                groupReached |= reached(g);
            if (groupReached) continue;
        }
        unreached.push_back(Describe(w, WindowTextOf(w)) + ": not reached by Tab");
    }
    return unreached;
}

}  // namespace tavrix::test
