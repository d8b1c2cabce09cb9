// The makers and the builder of win/controls_win32.h on a dialog of the
// empty template: every kind comes out of its class with its own styles and
// the row's, at its place, under its id, in the dialog's font, in the order
// of the rows; the named options move, fit and hide what they say.
#include "win/controls_win32.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "win/code_dialog_win32.h"

namespace tavrix {
namespace {

using win::ControlKind;

// Makes a modeless dialog from the empty template; its procedure returns FALSE to every message,
// which leaves each one to the default dialog handling. It is destroyed at scope end and cannot be
// copied, so the window is destroyed once.
class HostDialog {
public:
    HostDialog() {
        const std::vector<WORD> tmpl = win::EmptyDialogTemplate(WS_POPUP | WS_CAPTION);
        hwnd_ = ::CreateDialogIndirectParamA(::GetModuleHandleA(nullptr),
                                             reinterpret_cast<LPCDLGTEMPLATEA>(tmpl.data()), nullptr,
                                             [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; }, 0);
    }
    ~HostDialog() { ::DestroyWindow(hwnd_); }
    HostDialog(const HostDialog&) = delete;
    HostDialog& operator=(const HostDialog&) = delete;
    HWND get() const { return hwnd_; }

private:
    HWND hwnd_ = nullptr;
};

std::string ClassOf(HWND w) {
    char cls[32] = {};
    ::GetClassNameA(w, cls, sizeof cls);
    return cls;
}

DWORD StyleOf(HWND w) { return DWORD(::GetWindowLongPtrA(w, GWL_STYLE)); }
DWORD ExStyleOf(HWND w) { return DWORD(::GetWindowLongPtrA(w, GWL_EXSTYLE)); }

// Maps both corners of the control's screen rectangle into the dialog's client coordinates, so
// they compare directly with a row's x and y.
RECT PlaceIn(HWND dialog, HWND control) {
    RECT r{};
    ::GetWindowRect(control, &r);
    ::MapWindowPoints(HWND_DESKTOP, dialog, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// A combo box takes a closed height of its own; the height it was made with
// goes to its list, dropped down.
int DroppedHeight(HWND combo) {
    // Only the height of the dropped-down rectangle is used, so its screen position does not
    // matter.
    RECT dropped{};
    ::SendMessageA(combo, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dropped));
    return int(dropped.bottom - dropped.top);
}

// The list of a combo box shows its scroll bar once it holds more than it shows.
bool ListScrolls(HWND combo) {
    // Forty entries are more than a list of these heights shows at once, so a list that can scroll
    // must show its bar.
    std::vector<std::string> entries;
    for (int i = 0; i < 40; ++i) entries.push_back("entry " + std::to_string(i));
    win::FillCombo(combo, entries);
    COMBOBOXINFO info{};
    info.cbSize = sizeof info;
    // Reads the style of the drop-down list window that GetComboBoxInfo returns, not the style of
    // the combo box itself.
    return ::GetComboBoxInfo(combo, &info) && (StyleOf(info.hwndList) & WS_VSCROLL) != 0;
}

HFONT FontOf(HWND w) { return reinterpret_cast<HFONT>(::SendMessageA(w, WM_GETFONT, 0, 0)); }

int TextWidth(HWND control) {
    char text[256] = {};
    ::GetWindowTextA(control, text, sizeof text);
    return win::TextWidthInControl(control, text);
}

// One entry per row, checked against the control made from that row.
struct Expected {
    const char* cls;
    DWORD typeMask;  // the bits that hold the control's type
    DWORD type;
    DWORD has;       // besides WS_CHILD | WS_VISIBLE
    DWORD hasNot;
    DWORD exStyle;   // WS_EX_CLIENTEDGE or 0
};

TEST(ControlsTest, EveryRowKindIsMadeWithItsClassStylesPlaceIdAndTheDialogFont) {
    HostDialog dialog;
    ASSERT_NE(dialog.get(), nullptr) << ::GetLastError();
    const HFONT dialogFont = FontOf(dialog.get());
    ASSERT_NE(dialogFont, nullptr);

    // Each row gives a kind, an id, a text, x, y, w, h and extra styles; rows 102 and 106 give a
    // height of 0 to get the kind's own.
    const win::ControlRow rows[] = {
        {ControlKind::Caption, 101, "Right &caption", 4, 6, 90, 16, SS_RIGHT},
        {ControlKind::Caption, 102, "Plain", 4, 30, 40, 0},
        {ControlKind::TextBox, 103, "12", 100, 4, 60, 20, ES_NUMBER},
        {ControlKind::TextBox, 104, "two\r\nlines", 100, 28, 120, 40, ES_MULTILINE | WS_VSCROLL},
        {ControlKind::List, 105, "", 170, 4, 80, 150},
        {ControlKind::List, 106, "", 170, 30, 80, 0},
        {ControlKind::List, 107, "", 170, 56, 80, 150, CBS_DROPDOWN},
        {ControlKind::Button, 108, "&OK", 4, 80, 75, 23, BS_DEFPUSHBUTTON},
        {ControlKind::CheckBox, 109, "Ask first", 4, 110, 90, 18, BS_NOTIFY},
        {ControlKind::OptionButton, 110, "Summary", 100, 110, 80, 20, WS_GROUP | WS_TABSTOP},
        {ControlKind::OptionButton, 111, "Detail", 100, 132, 80, 20},
        {ControlKind::Frame, 112, "Print", 96, 100, 160, 60},
    };
    // A typeMask of 0 with a type of 0 passes for any style; the Edit rows use it because their
    // class alone fixes their type. For combo boxes the mask is the low two bits, where
    // CBS_DROPDOWN and CBS_DROPDOWNLIST differ.
    const Expected expected[] = {
        {"Static", SS_TYPEMASK, SS_RIGHT, SS_NOPREFIX, WS_TABSTOP, 0},
        {"Static", SS_TYPEMASK, SS_LEFT, SS_NOPREFIX, WS_TABSTOP, 0},
        {"Edit", 0, 0, WS_TABSTOP | ES_AUTOHSCROLL | ES_NUMBER, ES_MULTILINE, WS_EX_CLIENTEDGE},
        // A box of several lines wraps its words, so it does not scroll sideways.
        {"Edit", 0, 0, WS_TABSTOP | ES_MULTILINE | WS_VSCROLL, ES_AUTOHSCROLL, WS_EX_CLIENTEDGE},
        {"ComboBox", 3, CBS_DROPDOWNLIST, WS_TABSTOP, 0, 0},
        {"ComboBox", 3, CBS_DROPDOWNLIST, WS_TABSTOP, 0, 0},
        {"ComboBox", 3, CBS_DROPDOWN, WS_TABSTOP, 0, 0},
        {"Button", BS_TYPEMASK, BS_DEFPUSHBUTTON, WS_TABSTOP, 0, 0},
        {"Button", BS_TYPEMASK, BS_AUTOCHECKBOX, WS_TABSTOP | BS_NOTIFY, 0, 0},
        {"Button", BS_TYPEMASK, BS_AUTORADIOBUTTON, WS_GROUP | WS_TABSTOP, 0, 0},
        // Only the first option of a group is a tab stop.
        {"Button", BS_TYPEMASK, BS_AUTORADIOBUTTON, 0, WS_GROUP | WS_TABSTOP, 0},
        {"Button", BS_TYPEMASK, BS_GROUPBOX, 0, WS_TABSTOP, 0},
    };
    static_assert(std::size(rows) == std::size(expected));
    win::MakeControls(dialog.get(), rows);

    // The dialog's first child. Following GW_HWNDNEXT from it walks the children in creation
    // order, so each control must be the next one after its row's predecessor.
    HWND next = ::GetWindow(dialog.get(), GW_CHILD);
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const win::ControlRow& row = rows[i];
        const Expected& want = expected[i];
        SCOPED_TRACE("row " + std::to_string(i) + " id " + std::to_string(row.id));
        HWND c = ::GetDlgItem(dialog.get(), row.id);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c, next) << "the rows' order is the Tab order";
        next = ::GetWindow(c, GW_HWNDNEXT);
        EXPECT_EQ(ClassOf(c), want.cls);
        const DWORD style = StyleOf(c);
        EXPECT_EQ(style & (WS_CHILD | WS_VISIBLE), DWORD(WS_CHILD | WS_VISIBLE));
        EXPECT_EQ(style & want.typeMask, want.type);
        EXPECT_EQ(style & want.has, want.has);
        EXPECT_EQ(style & want.hasNot, 0u);
        EXPECT_EQ(ExStyleOf(c) & WS_EX_CLIENTEDGE, want.exStyle);
        EXPECT_EQ(FontOf(c), dialogFont);
        const RECT at = PlaceIn(dialog.get(), c);
        EXPECT_EQ(at.left, row.x);
        EXPECT_EQ(at.top, row.y);
        EXPECT_EQ(at.right - at.left, row.w);
        // A combo box's closed height is its own, so a list's height is checked through its
        // dropped list instead.
        if (row.kind == ControlKind::List) {
            EXPECT_TRUE(ListScrolls(c));
        } else {
            // Row 102 was made with height 0 and must come out 16 high.
            EXPECT_EQ(at.bottom - at.top, row.h ? row.h : 16) << "a height of 0 is the kind's own";
        }
        char text[64] = {};
        ::GetWindowTextA(c, text, sizeof text);
        EXPECT_STREQ(text, row.text);
    }
    EXPECT_EQ(next, nullptr) << "no control beyond the rows";
    // Row 105 asked for 150 and row 106 gave 0, so a difference of 50 means the default dropped
    // height is 200.
    EXPECT_EQ(DroppedHeight(::GetDlgItem(dialog.get(), 106)) - DroppedHeight(::GetDlgItem(dialog.get(), 105)), 50)
        << "a height of 0 drops a list 200 pixels down";
}

TEST(ControlsTest, TheMakersGiveEachKindItsHeightAndTheNamedOptionsMoveFitAndHide) {
    HostDialog dialog;
    ASSERT_NE(dialog.get(), nullptr) << ::GetLastError();
    const HWND d = dialog.get();
    // Much wider than the 8 pixels the fitted rows give it, so fitting must widen them.
    const char* longText = "A caption far wider than its design room";
    struct Case {
        const char* name;
        HWND control;
        RECT place;   // a fitted control's right edge is where it started
        bool fitted;  // at least as wide as its text (and box)
        bool visible;
    };
    // A fitted check box must hold its text plus the width of its box.
    const int checkMark = ::GetSystemMetrics(SM_CXMENUCHECK);
    // The places show each maker's own height: caption 16, text box 20, button 23, check box 20. A
    // caption beside a box moves down 3, so y 6 gives top 9 and bottom 25. A caption wider than
    // its text keeps its 300.
    const Case cases[] = {
        {"caption", win::MakeCaption(d, {.id = 201, .text = "Name", .x = 6, .y = 6, .w = 34}),
         {6, 6, 40, 22}, false, true},
        {"caption beside a box",
         win::MakeCaption(d, {.id = 202, .text = "in", .x = 50, .y = 6, .w = 12, .besideBox = true}),
         {50, 9, 62, 25}, false, true},
        {"caption fitted", win::MakeCaption(d, {.id = 203, .text = longText, .x = 6, .y = 30, .w = 8, .fitText = true}),
         {6, 30, 14, 46}, true, true},
        {"caption wider than its text",
         win::MakeCaption(d, {.id = 204, .text = "ab", .x = 6, .y = 50, .w = 300, .fitText = true}),
         {6, 50, 306, 66}, false, true},
        {"text box", win::MakeTextBox(d, {.id = 205, .x = 6, .y = 70, .w = 100}),
         {6, 70, 106, 90}, false, true},
        {"hidden text box", win::MakeTextBox(d, {.id = 206, .x = 110, .y = 70, .w = 100, .visible = false}),
         {110, 70, 210, 90}, false, false},
        {"button", win::MakeButton(d, {.id = 207, .text = "Cancel", .x = 6, .y = 96, .w = 75}),
         {6, 96, 81, 119}, false, true},
        {"check box", win::MakeCheckBox(d, {.id = 208, .text = "Ask", .x = 6, .y = 124, .w = 60}),
         {6, 124, 66, 144}, false, true},
        {"check box fitted",
         win::MakeCheckBox(d, {.id = 209, .text = longText, .x = 6, .y = 148, .w = 8, .fitText = true}),
         {6, 148, 14, 168}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.control, nullptr);
        const RECT at = PlaceIn(d, c.control);
        EXPECT_EQ(at.left, c.place.left);
        EXPECT_EQ(at.top, c.place.top);
        EXPECT_EQ(at.bottom, c.place.bottom);
        // Only the width is checked for fitted controls; the right edge then depends on the
        // measured text.
        if (c.fitted) {
            const bool box = ClassOf(c.control) == "Button";
            EXPECT_GE(at.right - at.left, TextWidth(c.control) + (box ? checkMark : 0));
        } else {
            EXPECT_EQ(at.right, c.place.right) << "kept its width";
        }
        EXPECT_EQ((StyleOf(c.control) & WS_VISIBLE) != 0, c.visible);
    }

    // One list without a height and one with 150; again the difference of their dropped heights
    // shows the default of 200.
    HWND list = win::MakeList(d, {.id = 210, .x = 220, .y = 6, .w = 80});
    HWND shorter = win::MakeList(d, {.id = 211, .x = 220, .y = 36, .w = 80, .h = 150});
    ASSERT_NE(list, nullptr);
    ASSERT_NE(shorter, nullptr);
    // The low two bits hold the combo type; a list is made as a drop-down list.
    EXPECT_EQ(StyleOf(list) & 3u, DWORD(CBS_DROPDOWNLIST));
    EXPECT_EQ(DroppedHeight(list) - DroppedHeight(shorter), 50) << "a list's own height dropped down is 200";
}

}  // namespace
}  // namespace tavrix
