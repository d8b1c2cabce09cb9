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
#include <vector>

#include "core/schedule_probes.h"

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
// the windows; the scan's other questions cost no walk. What it learns of a
// watched title (its folded key, whether a window has it) outlives the scan:
// a walk that finds the same titles as the last changes no answer, and one
// that finds others looks each window's title up once among the watched
// ones. A scan asks what the scan before asked, in the same order; the
// questions are kept in that order with their answers, so a scan over an
// unchanged table reads them straight through instead of looking each text
// up among thousands.
class TitleSnapshotProbe : public WindowProbe {
public:
    explicit TitleSnapshotProbe(WindowTitleSource& source) : source_(source) {}
    TitleSnapshotProbe(const TitleSnapshotProbe&) = delete;
    TitleSnapshotProbe& operator=(const TitleSnapshotProbe&) = delete;
    void NewScan() override;
    bool TitleExists(std::string_view title) override;
    bool TitleContains(std::string_view text) override;

    // The walks made so far.
    std::uint64_t walks() const { return walks_; }
    // The texts asked about that are remembered now (a text no scan asked
    // for a while is forgotten).
    std::size_t remembered() const { return exact_.size() + parts_.size(); }

    // Scans between two looks for texts no longer asked about.
    static constexpr std::uint64_t kForgetAfterScans = 600;

private:
    void Take();
    void MarkWatchedHits();
    void Forget();
    struct Asked;
    Asked* Replayed(bool part, std::string_view text);
    Asked& Record(bool part, std::string_view text, void* entry);
    bool ExactAnswer(std::string_view title, void* entry, bool first);
    bool PartAnswer(std::string_view text, void* entry);

    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    // An exact title asked about.
    struct Watched {
        std::optional<std::string> key;  // none: too long to fold, asked of the windows each time
        std::uint64_t hitIn = 0;         // the window list (`listVersion_`) in which a window had it
        std::uint64_t askedIn = 0;       // the scan that last asked
    };
    // A text looked for in the titles.
    struct Part {
        std::uint64_t answeredFor = 0;  // the window list the answer is for
        bool found = false;
        std::uint64_t askedIn = 0;
    };
    template <class Value>
    using ByText = std::unordered_map<std::string, Value, TextHash, std::equal_to<>>;

    WindowTitleSource& source_;
    bool taken_ = false;
    std::uint64_t walks_ = 0;
    std::uint64_t scan_ = 0;
    // Counts the window lists that differed from the one before; 0 = none read yet.
    std::uint64_t listVersion_ = 0;
    std::vector<WindowTitleSource::Title> titles_;
    std::vector<WindowTitleSource::Title> walked_;
    ByText<Watched> exact_;
    // The watched titles by key (several letter cases of one title share it);
    // the map's nodes stay where they are, so their addresses serve.
    std::unordered_map<std::string, std::vector<Watched*>> watchedByKey_;
    ByText<Part> parts_;
    // The questions of the last scans in the order asked, their texts back to
    // back in askedTexts_; this scan has replayed the first `replayed_`.
    struct Asked {
        bool part = false;
        std::uint32_t offset = 0, size = 0;
        void* entry = nullptr;  // a Watched or a Part
        std::uint64_t answeredFor = 0;
        bool answer = false;
    };
    std::vector<Asked> asked_;
    std::string askedTexts_;
    std::size_t replayed_ = 0;
};

}  // namespace tavrix
