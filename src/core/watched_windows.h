#pragma once
// The On Window events of the table, by the text each watches for. Thousands
// of them may watch titles that no window has; the due scan asks about each
// distinct text once a second from here, and looks only at the events whose
// text some window has, without reading the others.
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tavrix {

class WindowProbe;

class WatchedWindowEvents {
public:
    void Clear();
    // An On Window event and its target as stored ("text*" for a part).
    void Add(int eventIndex, std::string_view target);
    // The events whose target some window has now, as the schedule's hit
    // test says, in index order.
    const std::vector<int>& Hits(WindowProbe& probe);

private:
    struct Target {
        std::string text;
        std::vector<int> events;
    };
    std::vector<Target> targets_;
    std::unordered_map<std::string, std::size_t> byText_;
    std::vector<int> hits_;
};

// The hit test of an On Window target: shorter than 2 characters never; a
// trailing "*" asks for a part of a title, anything else for a whole title.
bool WindowTargetHit(WindowProbe& probe, std::string_view target);

}  // namespace tavrix
