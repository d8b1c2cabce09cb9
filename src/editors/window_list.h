#pragma once
// The window picker (frmTasks) without its window: which desktop windows it
// lists, under which title, and what Select writes into WorkEvent.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/core_state.h"

namespace tavrix {

inline constexpr std::string_view kWindowPickerCaption = "Window List";

// The desktop as the picker walks it; 0 is no window.
class WindowTree {
public:
    using Id = std::uintptr_t;
    virtual ~WindowTree() = default;
    virtual Id First() = 0;  // the first top-level window in the Z order
    virtual Id Next(Id window) = 0;
    virtual Id Parent(Id window) = 0;  // parent or owner, as GetParent gives it
    virtual Id Owner(Id window) = 0;
    virtual Id FirstChild(Id window) = 0;
    virtual std::string Title(Id window) = 0;  // "" for a window that is gone
    // Between two windows, so the program stays responsive on a long desktop.
    virtual void PumpMessages() {}
};

// FillWindowList: the titles to list, in Z order, each once. A window counts
// under the title of the last window of its GetParent chain. Without
// showAllTasks only windows with no owner and at least one child are listed.
// The programs' own windows and the picker itself never are.
std::vector<std::string> ListWindowTitles(WindowTree& tree, bool showAllTasks);

// The field of WorkEvent that the picker's Select writes.
enum class WindowPickField { KillTitle, TaskWindow, WatchTarget };

// What the calling editor asks of the picker.
struct WindowPickRequest {
    WindowPickField field = WindowPickField::KillTitle;
    std::string title;  // highlighted when the list is filled
};

class WindowPickerModel {
public:
    WindowPickerModel(Core& core, WindowPickRequest request) : core_(core), request_(std::move(request)) {}

    // Fills the list again and highlights the entry equal to the request's
    // title; returns its index, or -1.
    int Fill(WindowTree& tree);
    void ShowAllTasks(bool checked) { showAll_ = checked; }
    bool showAllTasks() const { return showAll_; }
    const std::vector<std::string>& titles() const { return titles_; }

    // A click on an entry (or the highlighting at fill time).
    void Highlight(int index);
    const std::string& picked() const { return picked_; }

    // Select: the highlighted title into the field the request names. With
    // nothing highlighted (in this fill) nothing is written and the answer is
    // false.
    bool Select();
    bool HasPick() const { return !picked_.empty(); }

private:
    Core& core_;
    WindowPickRequest request_;
    std::vector<std::string> titles_;  // mListedTitles
    std::string picked_;               // mPickedTitle
    bool showAll_ = false;             // mShowAllTasks
};

}  // namespace tavrix
