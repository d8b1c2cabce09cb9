#pragma once
// What the due scan's watch schedules look at: top-level windows and files.
#include "core/core_state.h"
#include "core/schedule_probes.h"
#include "core/window_titles.h"

namespace tavrix::win {

class TopLevelWindowProbe : public WindowProbe {
public:
    explicit TopLevelWindowProbe(const Core& core) : core_(core) {}
    bool TitleExists(std::string_view title) override;
    bool TitleContains(std::string_view text) override;

private:
    const Core& core_;
};

// The titles for the due scan's snapshot (TitleSnapshotProbe): one read of
// each window's text per walk serves both lookups. The engine's window
// conditions wait for windows to come and go, so they keep asking
// TopLevelWindowProbe at once.
class TopLevelTitleSource : public WindowTitleSource {
public:
    explicit TopLevelTitleSource(const Core& core) : core_(core) {}
    void ReadTitles(std::vector<Title>& titles) override;
    std::optional<std::string> KeyOf(std::string_view title) override;
    bool TitleExistsNow(std::string_view title) override;

private:
    const Core& core_;
};

class WatchedFileProbe : public FileProbe {
public:
    explicit WatchedFileProbe(const DateTimeFormat& format) : format_(format) {}
    bool Exists(std::string_view path) override;
    bool Read(std::string_view path, WatchedFileState& state) override;

private:
    const DateTimeFormat& format_;
};

}  // namespace tavrix::win
