#include "core/window_titles.h"

namespace tavrix {

void TitleSnapshotProbe::NewScan() {
    taken_ = false;
    titles_.clear();
    keys_.clear();
    exists_.clear();
    contains_.clear();
}

void TitleSnapshotProbe::Take() {
    if (taken_) return;
    taken_ = true;
    ++walks_;
    source_.ReadTitles(titles_);
    for (const WindowTitleSource::Title& t : titles_)
        if (t.key) keys_.insert(*t.key);
}

bool TitleSnapshotProbe::TitleExists(std::string_view title) {
    if (const auto known = exists_.find(title); known != exists_.end()) return known->second;
    const std::optional<std::string> key = source_.KeyOf(title);
    if (!key) return source_.TitleExistsNow(title);
    Take();
    const bool found = keys_.count(*key) != 0;
    exists_.emplace(std::string(title), found);
    return found;
}

bool TitleSnapshotProbe::TitleContains(std::string_view text) {
    Take();
    if (const auto known = contains_.find(text); known != contains_.end()) return known->second;
    bool found = false;
    for (const WindowTitleSource::Title& t : titles_)
        if (!t.leading.empty() && t.leading.find(text) != std::string::npos) {
            found = true;
            break;
        }
    contains_.emplace(std::string(text), found);
    return found;
}

}  // namespace tavrix
