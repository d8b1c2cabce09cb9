#pragma once
#include <array>
#include <string>
#include <vector>

namespace tavrix {

constexpr int kFieldCount = 51;
using EventRecord = std::array<std::string, kFieldCount>;
using EventList = std::vector<EventRecord>;

}  // namespace tavrix
