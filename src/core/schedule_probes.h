#pragma once
// What the watch schedules look at: the top-level windows an On Window event
// waits for and the file a File Change event watches, through probes the
// programs fill in from the system and tests from a script.
#include <cstdint>
#include <string>
#include <string_view>

namespace tavrix {

// The top-level windows, as the On Window schedule asks about them.
class WindowProbe {
public:
    virtual ~WindowProbe() = default;
    // A scan begins: a probe that keeps what it saw for the length of one
    // scan forgets it here.
    virtual void NewScan() {}
    // A top-level window has exactly this title.
    virtual bool TitleExists(std::string_view title) = 0;
    // Some top-level window's title contains the text (exact case).
    virtual bool TitleContains(std::string_view text) = 0;
};

struct WatchedFileState {
    std::string timeText;  // the modification date-time, as FileTimeText writes it
    std::uint64_t size = 0;
};

// The watched file of a File Change schedule. The scan asks every second for
// every such event, so the state is filled into the caller's record.
class FileProbe {
public:
    virtual ~FileProbe() = default;
    // An ordinary file matches the path (as FileExists).
    virtual bool Exists(std::string_view path) = 0;
    // Its modification time and size; false when they cannot be read.
    virtual bool Read(std::string_view path, WatchedFileState& state) = 0;
};

}  // namespace tavrix
