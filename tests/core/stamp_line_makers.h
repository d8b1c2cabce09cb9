#pragma once
// Lines of the run record beside the data file, as the programs write them,
// for tests that lay a record out by hand.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/run_stamp_record.h"

namespace tavrix::test {

inline StampLine Stamp(std::optional<std::int64_t> slot, int place, std::uint64_t event, std::string time) {
    StampLine line;
    line.slot = slot;
    line.place = place;
    line.event = event;
    line.date = "12-15-2026";
    line.time = std::move(time);
    return line;
}

inline StampLine Settled(std::int64_t second, std::vector<int> taken = {}) {
    StampLine line;
    line.kind = StampLine::Kind::Settled;
    line.settledUpTo = second;
    line.taken = std::move(taken);
    return line;
}

}  // namespace tavrix::test
