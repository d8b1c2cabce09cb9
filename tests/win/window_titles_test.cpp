// The due scan's window snapshot against the lookups it stands in for: the
// system's find-by-title and the walk that searches titles for a part, over
// real top-level windows.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/core_state.h"
#include "core/window_titles.h"
#include "win/schedule_probes_win32.h"

namespace tavrix {
namespace {

class TopLevelWindows {
public:
    TopLevelWindows() {
        WNDCLASSA wc{};
        wc.lpfnWndProc = ::DefWindowProcA;
        wc.hInstance = ::GetModuleHandleA(nullptr);
        wc.lpszClassName = "TavrixTitleProbeTest";
        ::RegisterClassA(&wc);
    }
    ~TopLevelWindows() {
        for (HWND w : windows_) ::DestroyWindow(w);
    }
    HWND Open(const std::string& title, bool visible = true) {
        HWND w = ::CreateWindowExA(0, "TavrixTitleProbeTest", title.c_str(), WS_OVERLAPPED | (visible ? WS_VISIBLE : 0),
                                   0, 0, 200, 100, nullptr, nullptr, ::GetModuleHandleA(nullptr), nullptr);
        if (w) windows_.push_back(w);
        return w;
    }

private:
    std::vector<HWND> windows_;
};

// Both the live probe and the snapshot must give the expected answer to every question, while the
// snapshot walks the windows only once per scan.
TEST(ScanWindowSnapshot, GivesTheHitsOfTheLookupsItStandsFor) {
    Core core;
    TopLevelWindows windows;
    // The long title is 167 characters, so its " tail end" lies beyond what the part search reads.
    // The huge one is 1118 characters, and an exact lookup must still match it whole.
    const std::string longTitle = "Tavrix probe long " + std::string(140, 'x') + " tail end";
    const std::string hugeTitle = "Tavrix probe huge " + std::string(1100, 'z');
    // One title holds a byte outside ASCII, so lookups are tested past plain letters.
    for (const std::string& t : {std::string("Tavrix Probe Alpha"), std::string("tavrix probe MIXED Case"),
                                 std::string("Tavrix Probe Caf\xe9"), longTitle, hugeTitle})
        ASSERT_NE(windows.Open(t), nullptr) << t << ": error " << ::GetLastError();
    // A window created without WS_VISIBLE is still found by both kinds of lookup.
    ASSERT_NE(windows.Open("Tavrix Probe Hidden", false), nullptr);

    win::TopLevelWindowProbe live(core);
    win::TopLevelTitleSource titles(core);
    TitleSnapshotProbe snapshot(titles);
    snapshot.NewScan();
    // In the expected hits, exact lookups ignore case, even for the byte outside ASCII, but part
    // searches keep it: "Probe Alpha" hits and "probe alpha" misses.
    struct Question {
        bool exact;
        std::string text;
        bool hit;
    } questions[] = {
        {true, "Tavrix Probe Alpha", true},
        {true, "TAVRIX PROBE ALPHA", true},
        {true, "Tavrix Probe Mixed Case", true},
        {true, "TAVRIX PROBE CAF\xc9", true},
        {true, "Tavrix Probe Hidden", true},
        {true, longTitle, true},
        {true, hugeTitle, true},
        {true, "Tavrix Probe Alph", false},
        {true, "Tavrix Probe Alpha ", false},
        {true, "Tavrix Probe Nowhere", false},
        {false, "Probe Alpha", true},
        {false, "probe alpha", false},
        {false, "Caf\xe9", true},
        {false, "MIXED", true},
        {false, "Hidden", true},
        {false, "probe long xxx", true},
        {false, "tail end", false},  // past the characters the search reads
        {false, "Tavrix Probe Nowhere", false},
    };
    for (const Question& q : questions) {
        SCOPED_TRACE((q.exact ? "= " : "~ ") + q.text.substr(0, 40));
        // The live probe walks the real windows on every call, so it is the reference the snapshot
        // is checked against.
        const bool byWalk = q.exact ? live.TitleExists(q.text) : live.TitleContains(q.text);
        const bool bySnapshot = q.exact ? snapshot.TitleExists(q.text) : snapshot.TitleContains(q.text);
        EXPECT_EQ(byWalk, q.hit);
        EXPECT_EQ(bySnapshot, q.hit);
    }
    EXPECT_EQ(snapshot.walks(), 1u) << "one walk for all the questions";

    // A window that opens is seen from the next scan on.
    ASSERT_NE(windows.Open("Tavrix Probe Late"), nullptr);
    // Until NewScan, the snapshot answers from its first walk, so a window opened since then stays
    // unseen.
    EXPECT_FALSE(snapshot.TitleContains("Probe Late"));
    snapshot.NewScan();
    EXPECT_TRUE(snapshot.TitleContains("Probe Late"));
    // After the rescan, the exact lookup still ignores case for the new window.
    EXPECT_TRUE(snapshot.TitleExists("tavrix probe late"));
    EXPECT_EQ(snapshot.walks(), 2u);
}

}  // namespace
}  // namespace tavrix
