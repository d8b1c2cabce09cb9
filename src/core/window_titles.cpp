#include "core/window_titles.h"

namespace tavrix {

void TitleSnapshotProbe::NewScan() {
    taken_ = false;
    titles_.clear();
    keys_.clear();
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
    const std::optional<std::string> key = source_.KeyOf(title);
    if (!key) return source_.TitleExistsNow(title);
    Take();
    return keys_.count(*key) != 0;
}

bool TitleSnapshotProbe::TitleContains(std::string_view text) {
    Take();
    auto [at, added] = contains_.try_emplace(std::string(text), false);
    if (added) {
        for (const WindowTitleSource::Title& t : titles_)
            if (!t.leading.empty() && t.leading.find(text) != std::string::npos) {
                at->second = true;
                break;
            }
    }
    return at->second;
}

}  // namespace tavrix
