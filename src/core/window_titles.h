#pragma once
// The due scan asks about the top-level windows once for every enabled On
// Window event each second. A walk over the windows is dear (a trip to the
// window server for each), so the scan's probe walks them once per scan and
// answers every question of that scan from what it read.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/due_scan.h"

namespace tavrix {

// One walk over the top-level windows, as the system's two title lookups
// read them.
class WindowTitleSource {
public:
    virtual ~WindowTitleSource() = default;

    struct Title {
        // The title read into a 128-character buffer, as the search for part
        // of a title reads it.
        std::string leading;
        // The whole title in the form the exact lookup compares (letter case
        // folded); empty when the title was too long to read whole.
        std::optional<std::string> key;
    };
    // Appends one Title per top-level window; may stop early (the program is
    // ending).
    virtual void ReadTitles(std::vector<Title>& titles) = 0;
    // A looked-for title in the form of Title::key; empty when it is too long
    // for the walk to have read any title that equals it.
    virtual std::optional<std::string> KeyOf(std::string_view title) = 0;
    // The exact lookup done at once, for a title KeyOf cannot fold.
    virtual bool TitleExistsNow(std::string_view title) = 0;
};

// The window probe of the due scan: the first question after NewScan walks
// the windows; the scan's other questions cost no walk.
class TitleSnapshotProbe : public WindowProbe {
public:
    explicit TitleSnapshotProbe(WindowTitleSource& source) : source_(source) {}
    void NewScan() override;
    bool TitleExists(std::string_view title) override;
    bool TitleContains(std::string_view text) override;

    // The walks made so far.
    std::uint64_t walks() const { return walks_; }

private:
    void Take();

    WindowTitleSource& source_;
    bool taken_ = false;
    std::uint64_t walks_ = 0;
    // Looked up by the asked text itself: no copy of it per question.
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    using AnswerOfText = std::unordered_map<std::string, bool, TextHash, std::equal_to<>>;

    std::vector<WindowTitleSource::Title> titles_;
    std::unordered_set<std::string> keys_;
    // Many events watch for the same text; each is looked for once a scan
    // (folding a title for the exact lookup costs more than the look-up).
    AnswerOfText exists_;
    AnswerOfText contains_;
};

}  // namespace tavrix
