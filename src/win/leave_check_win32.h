#pragma once
// The check a dialog runs on a typed value as the focus leaves its box. It
// runs when the focus moves on to another control of the same dialog (or at
// OK): not on the way to Cancel, and not while the dialog loses the focus to
// another program or window, so no refusal pops up over what the user went
// to. One refusal per attempt: until the focus is back in the refused box,
// nothing else of the dialog checks, and OK waits.
#include <windows.h>

#include <functional>
#include <string>

namespace tavrix::win {

class LeaveCheck {
public:
    LeaveCheck() = default;
    ~LeaveCheck();
    LeaveCheck(const LeaveCheck&) = delete;
    LeaveCheck& operator=(const LeaveCheck&) = delete;

    // At the box's SETFOCUS: the text it holds as the user enters it.
    void Entered(HWND box);
    // The text the box held when the user entered it.
    const std::string& EntryText() const { return entryText_; }

    // At the box's KILLFOCUS: whether its check is to run now.
    bool ShouldCheck(HWND dialog) const;
    // A refusal is on screen, or the focus is on its way back to its box.
    bool Refusing() const { return showing_ || returning_ != nullptr; }

    // Runs check, which says why when it refuses; on a refusal the focus
    // goes back to the box with its text selected. False on a refusal.
    bool Run(HWND dialog, HWND box, const std::function<bool()>& check);

private:
    static LRESULT CALLBACK DialogProc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR data);

    HWND dialog_ = nullptr;  // the dialog whose procedure hands the focus back
    HWND entered_ = nullptr;
    std::string entryText_;
    HWND returning_ = nullptr;
    bool showing_ = false;
};

}  // namespace tavrix::win
