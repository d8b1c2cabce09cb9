// An allocation that fails midway through the start-up reads must leave both
// files as they are at exit. One allocation is made to fail at a time, at
// every point of the load in turn, through a counting replacement of the
// global allocator (this test exe only).
#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include <gtest/gtest.h>

#include "core/data_file.h"
#include "core/data_file_io.h"
#include "core/event_table.h"
#include "core/password_codec.h"
#include "core/password_file.h"
#include "core/startup_files.h"
#include "core/test_support.h"

namespace {

// -1: every allocation succeeds; n >= 0: the allocation after n more fails.
std::atomic<long> gAllocationsBeforeFailure{-1};
std::atomic<bool> gFailureInjected{false};

void* CountedAllocation(std::size_t size) {
    long left = gAllocationsBeforeFailure.load();
    while (left >= 0 && !gAllocationsBeforeFailure.compare_exchange_weak(left, left - 1)) {
    }
    if (left == 0) {
        gFailureInjected = true;
        throw std::bad_alloc();
    }
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}

}  // namespace

// Every unaligned form is replaced, so what one of them allocates the same
// allocator frees (the aligned forms keep the library's own pair).
void* operator new(std::size_t size) { return CountedAllocation(size); }
void* operator new[](std::size_t size) { return CountedAllocation(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size ? size : 1); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size ? size : 1); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace tavrix {
namespace {

using test::CoreFixture;

// Makes the allocation after `n` more fail, for the scope of one load.
class FailingAllocation {
public:
    explicit FailingAllocation(long n) {
        gFailureInjected = false;
        gAllocationsBeforeFailure = n;
    }
    ~FailingAllocation() { gAllocationsBeforeFailure = -1; }
};

// A program folder with a data file and options file written the way the
// savers write them, so a complete load and a save give the same bytes back.
struct Installation {
    CoreFixture f;
    std::string dataBytes;
    std::string optionBytes;

    Installation(const ProgramMode& mode, int events) : f(mode) {
        f.core.settings.DataFilePath = f.folder.dir();
        f.core.settings.DataFileName = "Event.edf";
        Core writer;
        writer.mode = MarlekMode();
        writer.svc = f.core.svc;
        writer.gAppDir = f.core.gAppDir;
        writer.settings = f.core.settings;
        EventList records;
        for (int i = 0; i < events; ++i) {
            EventRecord e = NewEventRecord();
            e[fldDescription] = "Nightly copy #" + std::to_string(i) + std::string(40, 'x');
            e[fldProgramDir] = "C:\\Tools\\Copy" + std::to_string(i) + "\\";
            records.push_back(e);
        }
        writer.EventTable.Replace(std::move(records));
        NormalizeEventFields(writer);
        writer.password.gPwdOptions = {"True", "Secret42", "DisFile", "AlwEdit", "DisRun",
                              "HidData", "AlwSize", "ShoIcon", "DisExit", "8"};
        EXPECT_TRUE(SaveDataFile(writer).saved());
        EXPECT_FALSE(SavePasswordFile(writer).failed());
        dataBytes = f.folder.Read("Event.edf");
        optionBytes = f.folder.Read("Marlek.pwd");
    }

    // What the programs do at exit.
    void SaveAtExit() {
        SaveDataFile(f.core);
        SavePasswordFile(f.core);
    }
};

TEST(LoadFailure, NoAllocationFailureDuringStartupLetsTheExitSaveReplaceAFile) {
    for (const ProgramMode& mode : {MarlekMode(), WexloMode()}) {
        bool completed = false;
        for (long n = 0; !completed; ++n) {
            Installation t(mode, 3);
            {
                FailingAllocation failing(n);
                LoadStartupFiles(t.f.core);
                completed = !gFailureInjected;
            }
            t.SaveAtExit();
            const std::string at = std::string(mode.isRunner ? "runner" : "main program") +
                                   ", allocation " + std::to_string(n) + " failed";
            ASSERT_EQ(t.f.folder.Read("Event.edf"), t.dataBytes) << at;
            ASSERT_EQ(t.f.folder.Read("Marlek.pwd"), t.optionBytes) << at;
            if (completed) {
                EXPECT_EQ(t.f.core.EventTable.gLastEvent(), 2) << at;
            }
        }
    }
}

TEST(LoadFailure, AReloadThatBreaksOffKeepsTheWholeOlderTable) {
    bool completed = false;
    for (long n = 0; !completed; ++n) {
        Installation t(WexloMode(), 2);
        LoadDataFile(t.f.core);
        const EventList before = t.f.core.EventTable;
        Installation bigger(WexloMode(), 4);
        t.f.folder.Write("Event.edf", bigger.dataBytes);
        {
            FailingAllocation failing(n);
            LoadDataFile(t.f.core);
            completed = !gFailureInjected;
        }
        const std::size_t events = t.f.core.EventTable.size();
        ASSERT_TRUE(events == 2 || events == 4) << "allocation " << n << " gave " << events << " events";
        if (events == 2) {
            EXPECT_EQ(t.f.core.EventTable, before) << "allocation " << n;
        } else {
            EXPECT_EQ(t.f.core.EventTable[3][fldDescription].substr(0, 14), "Nightly copy #") << "allocation " << n;
        }
    }
}

}  // namespace
}  // namespace tavrix
