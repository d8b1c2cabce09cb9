/*
 * Tests the event list model. These cover the row texts of one event and the five orders EventSort
 * selects. They also check how RebuildEventList fills RowMap, with each row's EventIndex and
 * SortKey, and keeps the selection on its event. Other tests cover the step markers beside a Multi
 * event's rows, row clicks with their captions, type-ahead search, and edits of enable and kind
 * made in the list. ListFixture resizes the table. Sorted sets the sort and rebuilds in loading
 * mode, and Order reads back the event shown in each row.
 */
#include "mainwin/event_list_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/event_fields.h"
#include "core/event_table.h"
#include "core/test_support.h"

namespace tavrix {
namespace {

using test::CoreFixture;

const std::string kSep(1, kStepSeparator);

struct ListFixture : CoreFixture {
    // Starts with no events unless a count is given.
    explicit ListFixture(int events = 0) { Resize(events); }
    void Resize(int events) {
        core.EventTable.Replace(EventList(std::size_t(events), EventRecord{}));
    }
    EventRecord& E(int i) { return *core.EventTable.Edit(std::size_t(i)); }
    void Name(int i, const char* name, const char* type, const char* enable) {
        E(i)[fldDescription] = name;
        E(i)[fldType] = type;
        E(i)[fldEnable] = enable;
    }
    // Every event gets the time 07:00:00, so When texts differ only by their schedule.
    void Schedule(int i, const char* type, const char* daySpec, const char* dateSpec = "", const char* target = "") {
        E(i)[fldScheduleType] = type;
        E(i)[fldDaySpec] = daySpec;
        E(i)[fldDateSpec] = dateSpec;
        E(i)[fldWatchTarget] = target;
        E(i)[fldHour] = "07";
        E(i)[fldMinute] = "00";
        E(i)[fldSecond] = "00";
    }
    std::vector<int> Order() const {
        std::vector<int> order;
        // Reads only rows 0 to gLastEvent, because RowMap can hold more entries than there are
        // events.
        for (int r = 0; r <= core.EventTable.gLastEvent(); ++r) order.push_back(core.RowMap[std::size_t(r)].EventIndex);
        return order;
    }
    std::vector<int> Sorted(long eventSort) {
        core.settings.EventSort = eventSort;
        // Loading mode resets the selection to row 0.
        RebuildEventList(core, core.EventTable.gLastEvent() + 1, true);
        return Order();
    }
};

TEST(EventRowTexts, FiveColumnsOfOneEvent) {
    ListFixture f(8);
    f.Name(7, "Nightly backup", "Backup", "ON");
    // The first seven digits mark days starting with Sunday, so 0111110 means Monday to Friday,
    // shown as "Weekdays".
    f.Schedule(7, "Weekly", "0111110*-0001001");
    const EventRowCells cells = EventRowTexts(f.core, 7);
    EXPECT_EQ(cells[colNumber], "7");
    EXPECT_EQ(cells[colDescription], "Nightly backup");
    EXPECT_EQ(cells[colWhen], "Weekdays at 07:00:00");
    EXPECT_EQ(cells[colType], "Backup");
    EXPECT_EQ(cells[colEnable], "ON");
    EXPECT_EQ(kColumnHeaders[colNumber], "#");
    EXPECT_EQ(kColumnHeaders[colWhen], "When");
}

// ---- Sort orders ------------------------------------------------------------

TEST(EventSort, ByNameIsBinaryAscendingAndStable) {
    ListFixture f(5);
    const char* names[] = {"beta", "Alpha", "alpha", "Beta", "Alpha"};
    for (int i = 0; i < 5; ++i) f.E(i)[fldDescription] = names[i];
    // In a byte-wise compare "A" sorts before "B", which sorts before "a". The two "Alpha" entries
    // keep their file order, 1 then 4.
    EXPECT_EQ(f.Sorted(0), (std::vector<int>{1, 4, 3, 2, 0}));
}

TEST(EventSort, ByEnableIsBinaryDescending) {
    // In descending byte order "on" comes first, since "n" is above "f".
    ListFixture f(5);
    const char* enables[] = {"ON", "off", "Off", "on", "off"};
    for (int i = 0; i < 5; ++i) f.E(i)[fldEnable] = enables[i];
    // "off" before "Off" before "ON"; the two "off" keep their file order.
    EXPECT_EQ(f.Sorted(1), (std::vector<int>{3, 1, 4, 2, 0}));
}

TEST(EventSort, ByTypeComparesTheFirstCharacterOnly) {
    ListFixture f(7);
    const char* kinds[] = {"Task", "Alarm", "Multi", "Event", "Backup", "Inet", "Apple"};
    for (int i = 0; i < 7; ++i) f.E(i)[fldType] = kinds[i];
    // Only the first letter counts, so "Apple" (event 6) stays after "Alarm" (event 1), as in the
    // file.
    EXPECT_EQ(f.Sorted(2), (std::vector<int>{1, 6, 4, 3, 5, 2, 0}));
}

TEST(EventSort, FileOrderForThreeAndUnknownValues) {
    ListFixture f(4);
    const char* names[] = {"d", "c", "b", "a"};
    for (int i = 0; i < 4; ++i) f.E(i)[fldDescription] = names[i];
    // Each value outside 0, 1, 2 and 4 gives no sort direction and keeps file order.
    for (long sort : {3L, 5L, -1L, 99L}) {
        EXPECT_EQ(SortDirectionOf(sort), SortDirection::None);
        EXPECT_EQ(f.Sorted(sort), (std::vector<int>{0, 1, 2, 3})) << sort;
    }
    // Sorting by name first and then back to the file order puts rows and
    // events together again.
    f.Sorted(0);
    EXPECT_EQ(f.Sorted(3), (std::vector<int>{0, 1, 2, 3}));
}

TEST(EventSort, BySchedulePutsTheKindsInTheirOrder) {
    // Listed in the order the sort must give; stored in another order.
    struct Sched {
        const char* type;
        const char* daySpec;
        const char* dateSpec;
        const char* target;
    };
    const std::vector<Sched> expected = {
        {"Weekly", "0100000*-0001001", "", ""},        // Mondays
        {"Weekly", "0010000*-0001001", "", ""},        // Tuesdays
        {"Weekly", "1000000*-0001001", "", ""},        // Sundays
        {"Weekly", "1100000*-0001001", "", ""},        // S.M
        {"Weekly", "0101010*-0001001", "", ""},        // M.W.F
        {"Weekly", "0010100*-0001001", "", ""},        // T.T
        {"Weekly", "0111110*-0001001", "", ""},        // Weekdays
        {"Weekly", "1111111*-0001001", "", ""},        // Everyday
        {"Month Week", "0100000*-0001001", "", ""},    // 1st Mon
        {"Month Week", "2000000*-0001001", "", ""},    // 2nd Sun
        {"Month Week", "0050000*-0001001", "", ""},    // Last Tue
        {"Month Day", "0000032*-0001001", "", ""},     // Last of Mo (same prefix, "o" after "T")
        {"Month Day", "0000001*-0001001", "", ""},     // 1st of Mo
        {"Month Day", "0000012*-0001001", "", ""},     // 12th of Mo
        {"Month Day", "0000031*-0001001", "", ""},     // 31st of Mo
        // By the date they store: as texts "3/1/2026" would come last.
        {"One Date", "0000000*-0001001", "03-01-2026*-0001001", ""},
        {"One Date", "0000000*-0001001", "12-15-2026*-0001001", ""},
        {"One Date", "0000000*-0001001", "01-05-2027*-0001001", ""},
        {"One Date", "0000000*-0001001", "bad", ""},  // Unspecified
        {"File Change", "0000000*-0001001", "", "C:\\log.txt|x|1"},
        {"On Window", "0000000*-0001001", "", "Notepad"},
        {"Weekly", "0000000*-0001001", "", ""},        // Never
    };
    const int n = int(expected.size());
    ListFixture f(n);
    // Event i holds the schedule expected at row (i * 7) % n; 7 and 22 share no factor.
    std::vector<int> order(static_cast<std::size_t>(n));
    // For example, event 1 holds row 7's schedule (Everyday) and event 2 holds row 14's (31st of
    // Mo).
    for (int i = 0; i < n; ++i) {
        const int row = (i * 7) % n;
        const Sched& s = expected[std::size_t(row)];
        f.Schedule(i, s.type, s.daySpec, s.dateSpec, s.target);
        order[std::size_t(row)] = i;
    }
    EXPECT_EQ(f.Sorted(4), order);
}

TEST(EventSort, EqualScheduleKeysKeepTheFileOrder) {
    ListFixture f(5);
    for (int i = 0; i < 5; ++i) f.Schedule(i, "Weekly", i % 2 ? "0100000*-0001001" : "0000000*-0001001");
    // Weekly with no days means Never, which sorts last. Within each key, file order is kept.
    EXPECT_EQ(f.Sorted(4), (std::vector<int>{1, 3, 0, 2, 4}));
}

TEST(ScheduleSortKey, PrefixByDescription) {
    struct Case {
        const char* type;
        const char* description;
        unsigned char prefix;
    };
    // The key's first byte is the prefix, followed by the description. Never takes 128 and so
    // sorts after every other kind. A day of month runs from 91 for the 1st to 121 for the 31st,
    // and an unrecognised pattern takes 122.
    const Case cases[] = {
        {"Weekly", "Never", 128},
        {"On Window", "On Window never mind", 128},  // "Never" in any letters is tested first
        {"On Window", "On Window Notepad", 127},
        {"File Change", "File a.txt changes", 126},
        {"File Change", "Never", 128},
        {"Month Day", "1st of Mo at 1:2:3", 91},
        {"Month Day", "31st of Mo at 1:2:3", 121},
        {"Month Day", "Last of Mo at 1:2:3", 90},
        {"Weekly", "Mondays at 1:2:3", 58},
        {"Weekly", "mondays at 1:2:3", 58},
        {"Weekly", "Sundays at 1:2:3", 64},
        {"Weekly", "S.F at 1:2:3", 68},
        {"Weekly", "W.M at 1:2:3", 79},
        {"Weekly", "F.W at 1:2:3", 83},
        {"Weekly", "Weekends at 1:2:3", 84},
        {"Weekly", "Everyday at 1:2:3", 85},
        {"Month Week", "4th Sat at 1:2:3", 89},
        {"Month Week", "Last Sat at 1:2:3", 90},
        {"Weekly", "M.S at 1:2:3", 122},
        {"One Date", "Unspecified at 1:2:3", 122},
    };
    for (const Case& c : cases) {
        EventRecord e;
        e[fldScheduleType] = c.type;
        const std::string key = ScheduleSortKey(e, c.description);
        ASSERT_FALSE(key.empty());
        EXPECT_EQ(static_cast<unsigned char>(key[0]), c.prefix) << c.description;
        EXPECT_NE(key.find(c.description), std::string::npos) << c.description;
    }
    EventRecord date;
    date[fldScheduleType] = "One Date";
    date[fldDateSpec] = "01-05-2027*-0001001";
    // One Date keys on its stored date as year/month/day after "z", so years sort in order
    // regardless of how the date is shown.
    EXPECT_EQ(ScheduleSortKey(date, "1/5/2027 at 07:00:00"), "z2027/01/05" "1/5/2027 at 07:00:00");
    EXPECT_EQ(ScheduleSortKey(EventRecord{}, "M.S at 1:2:3"), "zM.S at 1:2" "M.S at 1:2:3");
}

TEST(EventSortKey, KeysOfEachSort) {
    ListFixture f(1);
    f.Name(0, "Backup", "Multi", "ON");
    f.Schedule(0, "Weekly", "0000000*-0001001");
    // The keys are the description, the enable text, the kind's first letter, nothing for file
    // order, and the schedule key with Never's prefix byte.
    EXPECT_EQ(EventSortKey(f.core, 0, 0), "Backup");
    EXPECT_EQ(EventSortKey(f.core, 0, 1), "ON");
    EXPECT_EQ(EventSortKey(f.core, 0, 2), "M");
    EXPECT_EQ(EventSortKey(f.core, 0, 3), "");
    EXPECT_EQ(EventSortKey(f.core, 0, 4), "\x80" "Never");
    // An index past the table gives an empty key.
    EXPECT_EQ(EventSortKey(f.core, 1, 0), "");
}

// ---- Rebuild and selection --------------------------------------------------

TEST(RebuildEventList, RowsFollowTheSortAndGiveTheirWhenTexts) {
    ListFixture f(3);
    const char* names[] = {"c", "a", "b"};
    for (int i = 0; i < 3; ++i) f.E(i)[fldDescription] = names[i];
    f.E(1)[fldScheduleType] = "On Window";
    f.E(1)[fldWatchTarget] = "Notes";
    f.core.settings.EventSort = 0;
    // The returned When texts are in row order, one per row.
    const auto when = RebuildEventList(f.core, 0, true);
    EXPECT_EQ(f.Order(), (std::vector<int>{1, 2, 0}));
    EXPECT_EQ(f.core.RowMap[2].SortKey, "c");
    ASSERT_EQ(when.size(), 3u);
    for (std::size_t r = 0; r < 3; ++r)
        EXPECT_EQ(when[r], EventRowTexts(f.core, f.core.RowMap[r].EventIndex)[colWhen]) << "row " << r;
    EXPECT_NE(when[0], when[1]);
}

TEST(RebuildEventList, SelectionFollowsItsEvent) {
    ListFixture f(4);
    const char* names[] = {"d", "c", "b", "a"};
    for (int i = 0; i < 4; ++i) f.E(i)[fldDescription] = names[i];
    // File order puts event 1 ("c") in row 1. Sorting by name gives a, b, c, d, which are events
    // 3, 2, 1, 0, so the selection follows event 1 to row 2.
    f.Sorted(3);
    f.core.gSelectedRow = 1;  // event 1, "c"
    f.core.settings.EventSort = 0;
    RebuildEventList(f.core, 4, false);
    EXPECT_EQ(f.core.gSelectedRow, 2);
    EXPECT_EQ(*SelectedEventIndex(f.core), 1);
}

TEST(RebuildEventList, SelectionRules) {
    struct Case {
        const char* what;
        int eventsBefore;
        int eventsAfter;
        long shownRows;
        long selectedRow;
        bool loading;
        long expected;
    };
    const Case cases[] = {
        {"loading selects row 0", 5, 5, 5, 3, true, 0},
        {"kept event", 5, 5, 5, 3, false, 3},
        {"a row past the shown ones selects the one before the last", 5, 6, 5, 5, false, 4},
        {"an empty list before", 1, 1, 0, 0, false, 0},
        // A smaller file: the kept event is gone, and the row must exist.
        {"kept index gone", 40, 5, 40, 30, false, 4},
    };
    for (const Case& c : cases) {
        ListFixture f(c.eventsBefore);
        f.Sorted(3);
        f.Resize(c.eventsAfter);
        f.core.gSelectedRow = c.selectedRow;
        // In the last case only 5 events remain, so the selection falls to row 4, the last row
        // that exists.
        RebuildEventList(f.core, c.shownRows, c.loading);
        EXPECT_EQ(f.core.gSelectedRow, c.expected) << c.what;
        EXPECT_TRUE(SelectedEventIndex(f.core).has_value()) << c.what;
    }
}

TEST(RebuildEventList, RowMapGrowsAndNeverShrinks) {
    ListFixture f(6);
    f.Sorted(3);
    f.Resize(2);
    f.core.settings.EventSort = 3;
    // After shrinking to 2 events, RowMap keeps its 6 entries, and only the first two name events.
    RebuildEventList(f.core, 6, false);
    EXPECT_EQ(f.core.RowMap.size(), 6u);
    EXPECT_EQ(f.Order(), (std::vector<int>{0, 1}));
}

// ---- Clicks and markers -----------------------------------------------------

TEST(StepMarkers, OneMarkerPerEventStepBesideItsRow) {
    ListFixture f(7);
    const char* names[] = {"g", "f", "e", "d", "c", "b", "a"};
    for (int i = 0; i < 7; ++i) f.E(i)[fldDescription] = names[i];
    f.E(2)[fldType] = "Multi";
    // The pieces are 5, D05S, an empty piece, d10M, 1 and 42, which makes 6 slots. Only the steps
    // naming existing events get a marker: 5 at slot 0 and 1 at slot 4. 42 is past the table and
    // gets none.
    f.E(2)[fldKeystrokes] = "<ML>5" + kSep + "D05S" + kSep + kSep + "d10M" + kSep + "1" + kSep + "42" + kSep;
    f.Sorted(0);  // rows show 6, 5, 4, 3, 2, 1, 0
    const StepMarkers m = StepMarkersFor(f.core, 2);
    EXPECT_EQ(m.slots, 6);
    ASSERT_EQ(m.shown.size(), 2u);
    EXPECT_EQ(m.shown[0].slot, 0);
    EXPECT_EQ(m.shown[0].row, 1);  // event 5
    EXPECT_EQ(m.shown[1].slot, 4);
    EXPECT_EQ(m.shown[1].row, 5);  // event 1
}

TEST(StepMarkers, NoneForOtherKindsOrWithoutAStepList) {
    ListFixture f(3);
    f.Sorted(3);
    f.E(0)[fldType] = "Task";
    f.E(0)[fldKeystrokes] = "<ML>1" + kSep;
    f.E(1)[fldType] = "Multi";
    f.E(1)[fldKeystrokes] = "1" + kSep + "2" + kSep;
    // A Task event, or a Multi event whose list lacks "<ML>", gets no slots.
    EXPECT_EQ(StepMarkersFor(f.core, 0).slots, 0);
    EXPECT_TRUE(StepMarkersFor(f.core, 0).shown.empty());
    EXPECT_EQ(StepMarkersFor(f.core, 1).slots, 0);
}

TEST(ClickListRow, CaptionsAndMarkersOnlyForANewRow) {
    ListFixture f(3);
    f.Sorted(3);
    f.E(2)[fldType] = "Multi";
    f.E(2)[fldKeystrokes] = "<ML>0" + kSep;
    long last = 0;
    // Right after the load row 0 counts as clicked: the design captions stay.
    EXPECT_FALSE(ClickListRow(f.core, 0, last).has_value());
    const auto click = ClickListRow(f.core, 2, last);
    ASSERT_TRUE(click.has_value());
    EXPECT_EQ(f.core.gSelectedRow, 2);
    EXPECT_EQ(last, 2);
    EXPECT_EQ(click->menuCaption, "&Multi");
    EXPECT_EQ(click->buttonCaption, "Edit Multi");
    ASSERT_EQ(click->markers.shown.size(), 1u);
    EXPECT_EQ(click->markers.shown[0].row, 0);
    // Clicking the same row again returns nothing.
    EXPECT_FALSE(ClickListRow(f.core, 2, last).has_value());
    f.E(1)[fldType] = "event";
    const auto other = ClickListRow(f.core, 1, last);
    ASSERT_TRUE(other.has_value());
    // The menu keeps a letter of its own beside the "&Edit Event" button.
    EXPECT_EQ(other->menuCaption, "E&vent");
    EXPECT_EQ(other->markers.slots, 0);
    EXPECT_TRUE(other->markers.shown.empty());
}

// ---- Typing in a list ---------------------------------------------------------

TEST(TypeAhead, LettersInQuickSuccessionSearchByPrefix) {
    // The rows are searched by prefix in any case through startsWith.
    const std::vector<std::string> rows = {"April", "November report 00001", "yak", "Yankee", "yanks", "Zed"};
    const auto startsWith = [&](long r, std::string_view prefix) {
        return StartsWithIgnoringCase(rows[std::size_t(r)], prefix);
    };
    struct Key {
        char typed;
        std::uint64_t at;
        std::optional<long> row;
    };
    const struct {
        const char* what;
        long caret;
        std::vector<Key> keys;
    } cases[] = {
        {"a prefix narrows, the row found stays while it matches", 0,
         {{'y', 0, 2}, {'A', 300, 2}, {'n', 600, 3}, {'k', 900, 3}, {'s', 1200, 4}}},
        {"a pause starts anew", 2, {{'y', 0, 3}, {'n', 1200, 1}}},
        {"the same letter again goes on to the next row", 0, {{'y', 0, 2}, {'y', 100, 3}, {'y', 200, 4}, {'y', 300, 2}}},
        {"the first letter starts after the caret and wraps", 4, {{'a', 0, 0}}},
        {"nothing starts so", 0, {{'y', 0, 2}, {'q', 100, std::nullopt}, {'q', 1500, std::nullopt}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TypeAhead search;
        long caret = c.caret;
        for (const Key& k : c.keys) {
            // The match starts after the caret and wraps. Keys 300 ms apart build one prefix,
            // while a gap of 1200 ms starts a new one. For example, "y" finds yak, "yan" finds
            // Yankee, and "yanks" moves on to yanks.
            const auto row = search.Type(k.typed, 10000 + k.at, caret, long(rows.size()), startsWith);
            EXPECT_EQ(row, k.row) << "after '" << k.typed << "' at " << k.at;
            // The caret moves to the row found, so the next search starts after it.
            if (row) caret = *row;
        }
    }
    TypeAhead empty;
    // With no rows there is never a match.
    EXPECT_EQ(empty.Type('a', 0, 0, 0, startsWith), std::nullopt);
}

// ---- Edits in the list ------------------------------------------------------

TEST(ToggleEventEnable, OnInAnyLettersTurnsOff) {
    const std::pair<const char*, const char*> cases[] = {
        {"On", "off"}, {"ON", "off"}, {"oN", "off"}, {"off", "ON"}, {"Off", "ON"}, {"", "ON"}, {"yes", "ON"}};
    ListFixture f(1);
    // "on" in any case becomes "off", and every other value becomes "ON".
    for (const auto& [before, after] : cases) {
        f.E(0)[fldEnable] = before;
        EXPECT_EQ(ToggleEventEnable(f.core, 0), after) << before;
        EXPECT_EQ(f.E(0)[fldEnable], after) << before;
    }
    EXPECT_EQ(SetEventEnable(f.core, 0, true), "ON");
    // An explicit off writes "Off", unlike the toggle's "off".
    EXPECT_EQ(SetEventEnable(f.core, 0, false), "Off");
}

TEST(CycleEventKind, RoundTheSixKinds) {
    ListFixture f(1);
    f.E(0)[fldType] = "Event";
    const char* order[] = {"Alarm", "Task", "Multi", "Backup", "Inet", "Event"};
    // The kinds cycle Event, Alarm, Task, Multi, Backup, Inet and back to Event. An unknown or
    // empty kind goes to Event.
    for (const char* next : order) EXPECT_EQ(CycleEventKind(f.core, 0), next);
    f.E(0)[fldType] = "Timer";
    EXPECT_EQ(CycleEventKind(f.core, 0), "Event");
    f.E(0)[fldType] = "";
    EXPECT_EQ(CycleEventKind(f.core, 0), "Event");
}

TEST(CaptionsForKind, CycleAndPopupDifferOnlyForInet) {
    // Only Inet's button differs between the two forms, as "INet" and "Inet".
    EXPECT_EQ(CaptionsForKind("Inet", false).button, "Edit INet");
    EXPECT_EQ(CaptionsForKind("Inet", true).button, "Edit Inet");
    EXPECT_EQ(CaptionsForKind("Inet", true).menu, "&Internet");
    EXPECT_EQ(CaptionsForKind("Multi", false).button, "Edit List");
    EXPECT_EQ(CaptionsForKind("Multi", true).menu, "&List");
    EXPECT_EQ(CaptionsForKind("Event", false).menu, "E&vent");
    EXPECT_EQ(CaptionsForKind("Backup", true).button, "Edit Backup");
}

TEST(EventCanRun, ByKind) {
    ListFixture f(1);
    f.folder.Write("ring.wav", "RIFF");
    const std::string dir = f.folder.dir();
    struct Case {
        const char* what;
        std::vector<std::pair<Field, std::string>> fields;
        bool canRun;
    };
    // An alarm sound counts only when it is switched on ("T") and its file exists in the wave
    // folder. A backup needs a source folder that exists. A Multi event needs at least one
    // separator after its prefix. An unknown kind can run.
    const std::vector<Case> cases = {
        {"empty event", {{fldType, "Event"}}, false},
        {"event with a program", {{fldType, "event"}, {fldProgram, "notepad.exe"}}, true},
        {"event closing a window", {{fldType, "Event"}, {fldKillTitle, "Notepad"}}, true},
        {"alarm with text", {{fldType, "Alarm"}, {fldMessage, "Wake up"}}, true},
        {"alarm with a sound that exists", {{fldType, "Alarm"}, {fldWaveOn, "T"}, {fldWaveDir, dir}, {fldWaveFile, "ring.wav"}}, true},
        {"alarm with a missing sound", {{fldType, "Alarm"}, {fldWaveOn, "T"}, {fldWaveDir, dir}, {fldWaveFile, "gone.wav"}}, false},
        {"alarm with the sound off", {{fldType, "Alarm"}, {fldWaveOn, "F"}, {fldWaveDir, dir}, {fldWaveFile, "ring.wav"}}, false},
        {"exit task", {{fldType, "Task"}, {fldTask, "ExitWin"}}, true},
        {"send-keys task without keys", {{fldType, "Task"}, {fldTask, "SendKey"}}, false},
        {"send-keys task with keys", {{fldType, "Task"}, {fldTask, "SendKey"}, {fldKeystrokes, "~"}}, true},
        {"multi with a step", {{fldType, "Multi"}, {fldKeystrokes, "<ML>1" + kSep}}, true},
        {"multi without a separator", {{fldType, "Multi"}, {fldKeystrokes, "<ML>1"}}, false},
        {"backup between folders", {{fldType, "Backup"}, {fldProgramDir, dir}, {fldWorkDir, dir}}, true},
        {"backup from a missing folder", {{fldType, "Backup"}, {fldProgramDir, dir + "nope"}, {fldWorkDir, dir}}, false},
        {"unknown kind", {{fldType, "Timer"}}, true},
    };
    for (const Case& c : cases) {
        // The record is reset for each case, so no fields carry over.
        f.E(0) = EventRecord{};
        for (const auto& [field, value] : c.fields) f.E(0)[field] = value;
        EXPECT_EQ(EventCanRun(f.core, 0), c.canRun) << c.what;
    }
}

}  // namespace
}  // namespace tavrix
