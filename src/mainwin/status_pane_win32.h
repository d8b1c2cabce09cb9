#pragma once
// The painted children of frmEvent: its status lines, captions, toolbar strip
// and list frame. Each draws its own colours and tells the main window about
// the mouse and about a new text, which plain static controls cannot.
#include <windows.h>

namespace tavrix {

// Sent to the parent: wParam = the pane's control ID, lParam = the mouse message.
inline constexpr UINT kPaneMouseMessage = WM_APP + 2;
// Sent to the parent after the pane's text changed: wParam = its control ID.
inline constexpr UINT kPaneTextChanged = WM_APP + 3;

struct PaneStyle {
    COLORREF back = 0;
    bool systemBack = false;  // the button-face colour instead of `back`
    COLORREF text = 0;
    bool centred = false;
    bool border = false;      // single border
    bool toolbarEdge = false; // the toolbar strip's raised top and bottom lines
};

class StatusPane {
public:
    // The pane lives as long as its window.
    static HWND Create(HWND parent, int id, const char* text, const PaneStyle& style, HFONT font, HFONT boldFont);
    static void SetBold(HWND pane, bool bold);
    // Keeps the text out of the bottom rows, where a sibling draws over it.
    static void SetTextBottomInset(HWND pane, int pixels);
    static bool IsBold(HWND pane);

private:
    StatusPane(const PaneStyle& style, HFONT font, HFONT boldFont) : style_(style), font_(font), boldFont_(boldFont) {}
    static LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    LRESULT Handle(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    void Paint(HWND hwnd);

    PaneStyle style_;
    HFONT font_;
    HFONT boldFont_;
    bool bold_ = false;
    int textBottomInset_ = 0;
};

}  // namespace tavrix
