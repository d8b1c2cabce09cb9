#pragma once
// The body both about boxes share, the main program's and the tray
// program's: a blue title, a link that turns bold and blue under the pointer
// and opens its web page, black texts on the button face.
#include <windows.h>

#include "win/handles.h"
#include "win/modal_dialog_win32.h"

namespace tavrix {

class AboutFrame : public win::ModalDialog {
public:
    bool highlighted() const { return highlighted_; }
    // The link bold and blue (on) or plain.
    void SetHighlight(bool on);
    // The about box of this window, or null.
    static AboutFrame* Of(HWND box);

protected:
    using Font = win::UniqueFont;

    // The title is drawn in blue; the link's cursor shows over the link.
    AboutFrame(int titleId, int linkId, LPCSTR linkCursor)
        : titleId_(titleId), linkId_(linkId), linkCursor_(linkCursor) {}

    // Makes the controls at WM_INITDIALOG; link_ and linkBold_ must be set.
    virtual void Load() = 0;
    virtual void LinkClicked() = 0;
    // Every other command.
    virtual void Command(int id) = 0;
    // The messages the frame leaves alone.
    virtual INT_PTR Other(UINT, WPARAM, LPARAM) { return FALSE; }

    // A centred label in its own font.
    HWND Label(int id, const char* text, DWORD style, int x, int top, int width, int height, HFONT font);
    // Only a web address goes to the shell's open verb; a failure (no
    // browser) leaves the box as it is.
    static void OpenWebPage(const char* url);

    Font link_, linkBold_;
    bool waiting_ = false;  // the wait cursor over the whole box

private:
    INT_PTR HandleMessage(UINT msg, WPARAM wp, LPARAM lp) final;
    INT_PTR Colours(HDC dc, HWND control) const;
    bool SetCursorFor(HWND over);

    int titleId_;
    int linkId_;
    LPCSTR linkCursor_;
    bool highlighted_ = false;
};

}  // namespace tavrix
