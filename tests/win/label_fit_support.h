#pragma once
// Whether the labels of a window show their whole text: each visible static
// text (and each text pane of the main window) is measured in its own font
// and compared with its client area, as the text would be laid out there.
#include <windows.h>

#include <string>
#include <vector>

namespace tavrix::test {

inline std::string ClassOf(HWND w) {
    char name[64] = {};
    ::GetClassNameA(w, name, sizeof name);
    return name;
}

// "id 12 "Schedule mode": needs 96x26, has 80x13" for every label that clips.
inline std::vector<std::string> ClippedLabels(HWND window) {
    struct Search {
        std::vector<std::string> clipped;
    } search;
    ::EnumChildWindows(
        window,
        [](HWND w, LPARAM lp) -> BOOL {
            auto* s = reinterpret_cast<Search*>(lp);
            if (!::IsWindowVisible(w)) return TRUE;
            const std::string cls = ClassOf(w);
            const LONG style = ::GetWindowLongA(w, GWL_STYLE);
            bool wraps = false;
            bool prefix = true;
            if (lstrcmpiA(cls.c_str(), "Static") == 0) {
                const LONG type = style & SS_TYPEMASK;
                if (type != SS_LEFT && type != SS_CENTER && type != SS_RIGHT && type != SS_SIMPLE &&
                    type != SS_LEFTNOWORDWRAP)
                    return TRUE;
                // Ellipses are a chosen way to shorten a text, not a clip.
                if (style & SS_ELLIPSISMASK) return TRUE;
                wraps = type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT;
                prefix = (style & SS_NOPREFIX) == 0;
            } else if (cls == "TavrixStatusPane") {
                wraps = true;
                prefix = false;
            } else {
                return TRUE;
            }
            const int length = ::GetWindowTextLengthA(w);
            if (length == 0) return TRUE;
            std::string text(std::size_t(length) + 1, '\0');
            text.resize(std::size_t(::GetWindowTextA(w, text.data(), length + 1)));
            // Trailing blanks show nothing; a one-line label may cut them.
            if (!wraps)
                while (!text.empty() && text.back() == ' ') text.pop_back();
            if (text.empty()) return TRUE;
            RECT client{};
            ::GetClientRect(w, &client);
            HDC dc = ::GetDC(w);
            HFONT font = reinterpret_cast<HFONT>(::SendMessageA(w, WM_GETFONT, 0, 0));
            const HGDIOBJ old = font ? ::SelectObject(dc, font) : nullptr;
            SIZE whole{};
            ::GetTextExtentPoint32A(dc, text.c_str(), int(text.size()), &whole);
            RECT need{0, 0, client.right, 0};
            ::DrawTextA(dc, text.c_str(), int(text.size()), &need,
                        DT_CALCRECT | DT_EXPANDTABS | (wraps ? DT_WORDBREAK : DT_SINGLELINE) |
                            (prefix ? 0 : DT_NOPREFIX));
            if (old) ::SelectObject(dc, old);
            ::ReleaseDC(w, dc);
            // A word wider than the label widens the measured rectangle.
            const long needWidth = wraps ? need.right : std::max<long>(need.right, prefix ? 0 : whole.cx);
            if (needWidth > client.right || need.bottom > client.bottom)
                s->clipped.push_back("id " + std::to_string(::GetDlgCtrlID(w)) + " \"" + text + "\": needs " +
                                     std::to_string(needWidth) + "x" + std::to_string(need.bottom) + ", has " +
                                     std::to_string(client.right) + "x" + std::to_string(client.bottom));
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.clipped;
}

}  // namespace tavrix::test
