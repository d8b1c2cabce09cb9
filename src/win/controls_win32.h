#pragma once
// Controls made in code, and the calls every dialog makes on them: one set of
// makers whose options are named, and a builder that makes a dialog's fixed
// controls from a table of rows.
#include <windows.h>

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tavrix::win {

// A child control at pixels, with the dialog's font; hidden unless style
// says WS_VISIBLE. The makers below are built on it; a control of a class
// they do not make (a scroll bar, an owner-drawn picture) is made with it.
HWND MakeControl(HWND parent, const char* cls, const char* text, DWORD style, int x, int y, int w, int h, int id,
                 DWORD exStyle = 0);

// ---- The makers ----------------------------------------------------------------

// What a maker is told, by name: {.id = IDC_X, .text = "Name", .x = 6, .y = 6,
// .w = 40}. Each maker shows its control unless visible is false and gives
// it the dialog's font; style adds to the styles of the kind.
struct ControlArgs {
    int id = -1;
    const char* text = "";
    int x = 0, y = 0, w = 0;
    int h = 0;               // 0: the kind's own (caption 16, text box 20, list 200 dropped down, button 23, box 20)
    DWORD style = 0;
    bool besideBox = false;  // 3 px lower, so a caption's text stands on the line of a box at y
    bool fitText = false;    // a caption or check box widens to its text, never narrows
    bool visible = true;
};

// A static text that shows its text as it is: an "&" in an event's name is no
// mnemonic. Style: SS_RIGHT, SS_CENTER, SS_LEFTNOWORDWRAP, SS_NOTIFY, ...
HWND MakeCaption(HWND dialog, const ControlArgs& args);
// A sunken text box with a tab stop; one line scrolls sideways, a box of
// several lines (ES_MULTILINE) wraps its words instead.
HWND MakeTextBox(HWND dialog, const ControlArgs& args);
// A drop-down list with a tab stop; CBS_DROPDOWN makes it one the user can
// type into. Its text is not used.
HWND MakeList(HWND dialog, const ControlArgs& args);
// A push button with a tab stop (BS_DEFPUSHBUTTON for the default one).
HWND MakeButton(HWND dialog, const ControlArgs& args);
// A check box with a tab stop that checks itself on a click.
HWND MakeCheckBox(HWND dialog, const ControlArgs& args);

// ---- A dialog's fixed controls as a table --------------------------------------

enum class ControlKind {
    Caption,       // as MakeCaption
    TextBox,       // as MakeTextBox
    List,          // as MakeList
    Button,        // as MakeButton
    CheckBox,      // as MakeCheckBox
    OptionButton,  // checks itself and clears the others of its group; the first of a group gives WS_GROUP | WS_TABSTOP
    Frame,         // a group box
};

// One control at its final place; style and a height of 0 mean what they
// mean to the makers.
struct ControlRow {
    ControlKind kind;
    int id;
    const char* text;
    int x, y, w, h;
    DWORD style = 0;
};

// Makes every row's control, shown and in the dialog's font, in the order of
// the rows, which is the Tab order.
void MakeControls(HWND dialog, std::span<const ControlRow> rows);

// ---- What dialogs do with their controls ---------------------------------------

// Sets the outer size so the client area is width x height pixels.
void SizeClientArea(HWND window, int width, int height);

std::string ControlText(HWND control);
// Sets the text only when it differs, so an unchanged box sends no EN_CHANGE.
void SetControlText(HWND control, std::string_view text);

// Empties the combo box (or list box) and adds the entries in order.
template <typename List>
void FillCombo(HWND combo, const List& entries) {
    char cls[16] = {};
    ::GetClassNameA(combo, cls, sizeof cls);
    const bool listBox = lstrcmpiA(cls, "ListBox") == 0;
    ::SendMessageA(combo, listBox ? LB_RESETCONTENT : CB_RESETCONTENT, 0, 0);
    for (const auto& entry : entries) {
        const std::string text(entry);
        ::SendMessageA(combo, listBox ? LB_ADDSTRING : CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    }
}
// No index (or one past the list) leaves the combo box without a selection.
void SelectEntry(HWND combo, std::optional<int> index);
// The selected entry, -1 when none.
int SelectedEntry(HWND combo);
// The focus as Tab gives it: a text box's text comes up selected, so what
// the user types replaces it.
void FocusControl(HWND dialog, HWND control);
void SetChecked(HWND button, bool on);
bool IsChecked(HWND button);
void ShowControl(HWND control, bool on);

// For a box whose Enter does what its double-click does: the box asks for the
// key before the dialog takes it for the default button, act runs on the key
// and its character is swallowed so nothing beeps. The subclass procedure's
// answer when msg was Enter's, nothing otherwise.
std::optional<LRESULT> EnterActsAsDoubleClick(UINT msg, WPARAM wp, LPARAM lp, const std::function<void()>& act);

}  // namespace tavrix::win
