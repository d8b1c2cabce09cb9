// The window snapshot's memory across scans: what it keeps of the watched
// titles must never outlive a change of the windows or of the asked texts.
#include "core/window_titles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/scheduler_fakes.h"

namespace tavrix {
namespace {

using Desktop = test::FakeTitleSource;

// Each scan asks about every watched text; the answers are those of a fresh
// probe, which knows nothing of earlier scans.
TEST(TitleSnapshotMemory, AnswersFollowTheWindowsFromScanToScan) {
    const std::vector<std::string> exact = {"Report - Notepad", "REPORT - NOTEPAD", "Calculator", "Untitled"};
    const std::vector<std::string> parts = {"Report", "Notepad", "Calc", "lator"};
    const std::vector<std::vector<std::string>> screens = {
        {},
        {"Report - Notepad"},
        {"Report - Notepad"},  // the same windows again
        {"Calculator", "Report - Notepad"},
        {"Report - Notepad", "Calculator"},  // the same titles in another order
        {"Untitled", "Calc"},
        {},
    };
    Desktop desktop;
    TitleSnapshotProbe kept(desktop);
    for (std::size_t k = 0; k < screens.size(); ++k) {
        SCOPED_TRACE("screen " + std::to_string(k));
        desktop.titles = screens[k];
        kept.NewScan();
        Desktop fresh;
        fresh.titles = screens[k];
        TitleSnapshotProbe reference(fresh);
        reference.NewScan();
        for (const std::string& t : exact) EXPECT_EQ(kept.TitleExists(t), reference.TitleExists(t)) << "= " << t;
        for (const std::string& t : parts) EXPECT_EQ(kept.TitleContains(t), reference.TitleContains(t)) << "~ " << t;
        // A title asked for the first time after the walk.
        const std::string late = "Late " + std::to_string(k);
        desktop.titles.push_back(late);
        EXPECT_FALSE(kept.TitleExists(late)) << "the walk of this scan had no such window";
    }
}

// Thousands of events watch titles of their own: each title is folded once,
// not once a scan, and a scan over the same windows costs no fold at all.
TEST(TitleSnapshotMemory, FoldsEachWatchedTitleOnce) {
    Desktop desktop;
    desktop.titles = {"Window 17", "Something else"};
    TitleSnapshotProbe probe(desktop);
    constexpr int kTitles = 2000;
    for (int scan = 0; scan < 5; ++scan) {
        probe.NewScan();
        int hits = 0;
        for (int i = 0; i < kTitles; ++i) hits += probe.TitleExists("window " + std::to_string(i)) ? 1 : 0;
        EXPECT_EQ(hits, 1);
        if (scan == 2) desktop.titles = {"Window 18"};
    }
    EXPECT_EQ(desktop.folds, kTitles);
}

// Texts no scan asks about any more (their events were removed) are let go;
// the ones still asked about are kept, with their answers.
TEST(TitleSnapshotMemory, ForgetsTextsNoLongerAskedAbout) {
    Desktop desktop;
    desktop.titles = {"Kept Window"};
    TitleSnapshotProbe probe(desktop);
    probe.NewScan();
    for (int i = 0; i < 100; ++i) {
        probe.TitleExists("gone " + std::to_string(i));
        probe.TitleContains("gone part " + std::to_string(i));
    }
    for (std::uint64_t scan = 0; scan < 2 * TitleSnapshotProbe::kForgetAfterScans; ++scan) {
        probe.NewScan();
        EXPECT_TRUE(probe.TitleExists("KEPT WINDOW"));
        EXPECT_TRUE(probe.TitleContains("Kept"));
    }
    EXPECT_EQ(probe.remembered(), 2u);
    desktop.titles.clear();
    probe.NewScan();
    EXPECT_FALSE(probe.TitleExists("kept window"));
    EXPECT_FALSE(probe.TitleContains("Kept"));
}

}  // namespace
}  // namespace tavrix
