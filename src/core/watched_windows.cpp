/*
 * Events are grouped by the exact target text, so Hits runs WindowTargetHit once per distinct text
 * and copies out the events of each text that hits.
 */
#include "core/watched_windows.h"

#include <algorithm>

#include "core/schedule_probes.h"

namespace tavrix {

bool WindowTargetHit(WindowProbe& probe, std::string_view target) {
    if (target.size() < 2) return false;
    if (target.back() == '*') return probe.TitleContains(target.substr(0, target.size() - 1));
    return probe.TitleExists(target);
}

void WatchedWindowEvents::Clear() {
    targets_.clear();
    byText_.clear();
    hits_.clear();
}

void WatchedWindowEvents::Add(int eventIndex, std::string_view target) {
    // A new text gets the next slot in targets_, and a repeated one only gains an event:
    // Add(3,"Calc*") then Add(7,"Calc*") give one target with events {3,7}.
    const auto [at, added] = byText_.try_emplace(std::string(target), targets_.size());
    if (added) targets_.push_back(Target{std::string(target), {}});
    targets_[at->second].events.push_back(eventIndex);
}

const std::vector<int>& WatchedWindowEvents::Hits(WindowProbe& probe) {
    hits_.clear();
    for (const Target& t : targets_)
        if (WindowTargetHit(probe, t.text)) hits_.insert(hits_.end(), t.events.begin(), t.events.end());
    // Targets are kept in first-added order, so the gathered indices need sorting.
    std::sort(hits_.begin(), hits_.end());
    return hits_;
}

}  // namespace tavrix
