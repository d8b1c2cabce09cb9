/*
 * Take walks the windows at most once per scan. Each exact or part entry keeps its answer stamped
 * with listVersion_, and the stamp moves only when a walk finds a different list. Each scan's
 * questions are also recorded in order, along with their entries. The next scan checks each
 * question against the record at the same position, and at the first difference it cuts the record
 * there and records afresh.
 */
#include "core/window_titles.h"

#include <algorithm>
#include <utility>

namespace tavrix {
namespace {

// Both forms are compared because part answers read leading and exact answers read key.
bool SameTitle(const WindowTitleSource::Title& a, const WindowTitleSource::Title& b) {
    return a.leading == b.leading && a.key == b.key;
}

}  // namespace

void TitleSnapshotProbe::NewScan() {
    taken_ = false;
    ++scan_;
    // Forget reads the replayed_ count of the scan just ended, so it runs before that count is
    // reset.
    if (scan_ % kForgetAfterScans == 0) Forget();
    replayed_ = 0;
}

void TitleSnapshotProbe::Take() {
    if (taken_) return;
    taken_ = true;
    ++walks_;
    walked_.clear();
    source_.ReadTitles(walked_);
    // The first walk always counts as a new list. Otherwise an empty first list would leave
    // listVersion_ at 0, and every Watched with hitIn 0 would count as hit.
    if (listVersion_ != 0 && walked_.size() == titles_.size() &&
        std::equal(walked_.begin(), walked_.end(), titles_.begin(), SameTitle))
        return;
    // The swap keeps both buffers, so the next walk reads into reused storage.
    titles_.swap(walked_);
    ++listVersion_;
    // Only hits are marked. An entry whose title vanished keeps its old hitIn, which no longer
    // equals the raised version.
    MarkWatchedHits();
}

void TitleSnapshotProbe::MarkWatchedHits() {
    for (const WindowTitleSource::Title& t : titles_) {
        if (!t.key) continue;
        const auto watched = watchedByKey_.find(*t.key);
        if (watched == watchedByKey_.end()) continue;
        for (Watched* w : watched->second) w->hitIn = listVersion_;
    }
}

TitleSnapshotProbe::Asked* TitleSnapshotProbe::Replayed(bool part, std::string_view text) {
    if (replayed_ >= asked_.size()) return nullptr;
    Asked& a = asked_[replayed_];
    // Cutting at this position makes replayed_ equal the record's size, so every later question of
    // this scan is recorded instead of replayed.
    if (a.part != part || a.size != text.size() || askedTexts_.compare(a.offset, a.size, text) != 0) {
        // Asked otherwise from here on: the table changed.
        askedTexts_.resize(a.offset);
        asked_.resize(replayed_);
        return nullptr;
    }
    ++replayed_;
    return &a;
}

TitleSnapshotProbe::Asked& TitleSnapshotProbe::Record(bool part, std::string_view text, void* entry) {
    Asked a;
    a.part = part;
    a.offset = std::uint32_t(askedTexts_.size());
    a.size = std::uint32_t(text.size());
    a.entry = entry;
    askedTexts_.append(text);
    asked_.push_back(a);
    replayed_ = asked_.size();
    // The reference holds only until the next push_back on asked_.
    return asked_.back();
}

bool TitleSnapshotProbe::ExactAnswer(std::string_view title, void* entry, bool first) {
    Watched& w = *static_cast<Watched*>(entry);
    if (!w.key) return source_.TitleExistsNow(title);
    Take();
    // Asked for the first time: the list was matched without it.
    if (first && std::any_of(titles_.begin(), titles_.end(), [&](const WindowTitleSource::Title& t) {
            return t.key == w.key;
        }))
        w.hitIn = listVersion_;
    return w.hitIn == listVersion_;
}

bool TitleSnapshotProbe::PartAnswer(std::string_view text, void* entry) {
    Take();
    Part& p = *static_cast<Part*>(entry);
    if (p.answeredFor != listVersion_) {
        p.answeredFor = listVersion_;
        p.found = std::any_of(titles_.begin(), titles_.end(), [&](const WindowTitleSource::Title& t) {
            return !t.leading.empty() && t.leading.find(text) != std::string::npos;
        });
    }
    return p.found;
}

bool TitleSnapshotProbe::TitleExists(std::string_view title) {
    if (Asked* a = Replayed(false, title)) {
        // A title with no key is never answered from a snapshot; each ask goes to the windows.
        if (!static_cast<Watched*>(a->entry)->key) return source_.TitleExistsNow(title);
        Take();
        if (a->answeredFor != listVersion_) {
            a->answer = ExactAnswer(title, a->entry, false);
            a->answeredFor = listVersion_;
        }
        return a->answer;
    }
    // TextHash and equal_to<> let the lookup take the string_view, so no string is built for a
    // known text.
    auto at = exact_.find(title);
    const bool first = at == exact_.end();
    if (first) {
        // KeyOf runs once per new text. The entry is listed under its key so that MarkWatchedHits
        // reaches it; unordered_map nodes do not move on rehash.
        at = exact_.emplace(std::string(title), Watched{source_.KeyOf(title)}).first;
        if (at->second.key) watchedByKey_[*at->second.key].push_back(&at->second);
    }
    // Only this path stamps askedIn. Replayed questions are stamped later by Forget from the
    // replayed_ count.
    at->second.askedIn = scan_;
    const bool answer = ExactAnswer(title, &at->second, first);
    Asked& a = Record(false, title, &at->second);
    a.answer = answer;
    a.answeredFor = listVersion_;
    return answer;
}

bool TitleSnapshotProbe::TitleContains(std::string_view text) {
    if (Asked* a = Replayed(true, text)) {
        Take();
        if (a->answeredFor != listVersion_) {
            a->answer = PartAnswer(text, a->entry);
            a->answeredFor = listVersion_;
        }
        return a->answer;
    }
    auto at = parts_.find(text);
    if (at == parts_.end()) at = parts_.emplace(std::string(text), Part{}).first;
    at->second.askedIn = scan_;
    const bool answer = PartAnswer(text, &at->second);
    Asked& a = Record(true, text, &at->second);
    a.answer = answer;
    a.answeredFor = listVersion_;
    return answer;
}

// A title that no scan of the last while asked about (its event was removed
// or changed) is dropped, so the memory follows the table.
void TitleSnapshotProbe::Forget() {
    // What the last scan replayed was asked all the same; the kept order
    // points at the entries, and goes with them.
    for (std::size_t k = 0; k < replayed_ && k < asked_.size(); ++k) {
        // Without this stamp, a text asked only through replay would look unasked and be dropped.
        if (asked_[k].part) static_cast<Part*>(asked_[k].entry)->askedIn = scan_;
        else static_cast<Watched*>(asked_[k].entry)->askedIn = scan_;
    }
    asked_.clear();
    askedTexts_.clear();
    // At scan 1200, oldest is 600: entries last asked in scan 600 or before go, and 601 onward
    // stay. At scan 600, oldest is 0 and nothing goes, since every askedIn is at least 1.
    const std::uint64_t oldest = scan_ > kForgetAfterScans ? scan_ - kForgetAfterScans : 0;
    for (auto at = exact_.begin(); at != exact_.end();) {
        if (at->second.askedIn > oldest) {
            ++at;
            continue;
        }
        if (at->second.key) {
            const auto byKey = watchedByKey_.find(*at->second.key);
            if (byKey != watchedByKey_.end()) {
                std::vector<Watched*>& list = byKey->second;
                // The pointer leaves the key's list before its node is erased. An emptied list is
                // removed so the key map shrinks with the table.
                list.erase(std::remove(list.begin(), list.end(), &at->second), list.end());
                if (list.empty()) watchedByKey_.erase(byKey);
            }
        }
        at = exact_.erase(at);
    }
    for (auto at = parts_.begin(); at != parts_.end();) {
        if (at->second.askedIn > oldest) ++at;
        else at = parts_.erase(at);
    }
}

}  // namespace tavrix
