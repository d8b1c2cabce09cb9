/*
 * Walks the desktop through a WindowTree and keeps the picker's state without a window.
 * ListWindowTitles produces the titles, WindowPickerModel::Fill stores them and highlights the
 * caller's title, Highlight records a click, and Select writes the highlighted title into one
 * WorkEvent field. Fill clears the pick, so Select only succeeds after a highlight made in the
 * current fill.
 */
#include "editors/window_list.h"

#include <algorithm>

namespace tavrix {
namespace {

// Only ASCII a to z are raised, so the title comparisons below ignore case for those letters
// alone.
std::string Upper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return out;
}

constexpr std::string_view kProductUpper = "TAVRIX";
// Guards against a parent chain or a Z order that loops while windows change.
constexpr int kMaxParentDepth = 256;
constexpr int kMaxWindows = 100000;

bool OwnWindowTitle(const std::string& title) {
    const std::string upper = Upper(title);
    // A prefix match: any title starting with TAVRIX in any letter case is skipped as one of the
    // program's own windows.
    if (upper.compare(0, kProductUpper.size(), kProductUpper) == 0) return true;
    return upper == "EVENT PROPERTIES" || upper == "MULTI-LIST PROPERTIES" || upper == Upper(kWindowPickerCaption);
}

}  // namespace

std::vector<std::string> ListWindowTitles(WindowTree& tree, bool showAllTasks) {
    std::vector<std::string> titles;
    int seen = 0;
    for (WindowTree::Id w = tree.First(); w != 0 && seen < kMaxWindows; w = tree.Next(w), ++seen) {
        std::string title = tree.Title(w);
        int depth = 0;
        // Each step replaces the title, so it ends as the title of the last ancestor reached; if
        // that one is empty the window is dropped even when its own title is set.
        for (WindowTree::Id p = tree.Parent(w); p != 0 && depth < kMaxParentDepth; p = tree.Parent(p), ++depth)
            title = tree.Title(p);
        const bool candidate = !title.empty() && !OwnWindowTitle(title) &&
                               std::find(titles.begin(), titles.end(), title) == titles.end();
        // The owner and child tests look at the window itself, not at the ancestor whose title it
        // takes.
        if (candidate && (showAllTasks || (tree.Owner(w) == 0 && tree.FirstChild(w) != 0)))
            titles.push_back(std::move(title));
        tree.PumpMessages();
    }
    return titles;
}

int WindowPickerModel::Fill(WindowTree& tree) {
    titles_ = ListWindowTitles(tree, showAll_);
    // A refill highlights afresh: a title picked from the old list is gone.
    picked_.clear();
    // The request's title must match exactly, letter case included; when it is not listed nothing
    // is highlighted and Select stays refused.
    const auto it = std::find(titles_.begin(), titles_.end(), request_.title);
    if (it == titles_.end()) return -1;
    const int index = int(it - titles_.begin());
    Highlight(index);
    return index;
}

void WindowPickerModel::Highlight(int index) {
    if (index < 0 || std::size_t(index) >= titles_.size()) return;
    picked_ = titles_[std::size_t(index)];
    core_.editors.gLastPickedTitle = picked_;
}

bool WindowPickerModel::Select() {
    // Nothing highlighted: nothing to write, the field keeps its value.
    if (picked_.empty()) return false;
    switch (request_.field) {
        case WindowPickField::KillTitle: core_.WorkEvent[fldKillTitle] = picked_; break;
        case WindowPickField::TaskWindow: core_.WorkEvent[fldTaskWindow] = picked_; break;
        case WindowPickField::WatchTarget: core_.WorkEvent[fldWatchTarget] = picked_; break;
    }
    return true;
}

}  // namespace tavrix
