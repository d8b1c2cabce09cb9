// The data file on disk is another program's only once it is whole, and the
// only whole copy of the events until this program has loaded it whole. A
// file that grows, or is cut and written again, while it is read in parts is
// a mix of two versions: it is not taken, the table in use stays, and it is
// read again once settled. Until a load completes, a save made meanwhile
// (from a message the load's wait pumps) or after a load that broke off
// writes nothing and says it did not save; the next load that completes lets
// saves write again.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/data_file.h"
#include "core/data_file_changed.h"
#include "core/data_file_io.h"
#include "core/data_file_reload.h"
#include "core/event_fields.h"
#include "core/event_table.h"
#include "core/scheduler_fakes.h"
#include "core/test_support.h"
#include "mainwin/event_list_commands.h"

namespace tavrix {
namespace {

EventRecord Named(const std::string& name) {
    EventRecord e = NewEventRecord();
    e[fldDescription] = name;
    return e;
}

std::string Records(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& name : names)
        for (const FieldText& field : Named(name)) out += field + "\r\n";
    return out;
}

std::vector<std::string> Names(const Core& core) {
    std::vector<std::string> names;
    for (const EventRecord& e : core.EventTable) names.push_back(e[fldDescription]);
    return names;
}

// Runs a hook of the test just before and just after each part of the data
// file is read; may keep no modification times finer than the size tells.
class GrowingFileSystem : public test::FaultyFileSystem {
public:
    std::string watched;
    bool timeless = false;
    std::function<void(int part, bool read)> around;
    ErrorInfo ReadPart(const std::string& path, std::uint64_t offset, std::size_t size, std::string& bytes,
                       bool unlessBeingWritten) override {
        const bool ours = path == watched && around;
        const int part = ours ? ++parts_ : 0;
        if (ours) around(part, false);
        const ErrorInfo error = FaultyFileSystem::ReadPart(path, offset, size, bytes, unlessBeingWritten);
        if (ours) around(part, true);
        return error;
    }
    std::optional<FileStamp> Stamp(const std::string& path) override {
        auto stamp = FaultyFileSystem::Stamp(path);
        if (stamp && timeless) stamp->modified = 0;
        return stamp;
    }
    void Reset() { parts_ = 0; }

private:
    int parts_ = 0;
};

const std::string kHeader = "!Tavrix 3!\r\n";
const std::vector<std::string> kMine{"Alpha", "Bravo", "Charlie"};
constexpr std::size_t kPart = 100;

// The part of a reading that ends in these bytes which comes up short.
int LastPart(const std::string& bytes) { return int(bytes.size() / kPart) + 1; }

TEST(DataFileGrown, AFileThatChangesWhileItIsReadIsTakenOnlyOnceItHasSettled) {
    const std::string theirs = kHeader + Records({"Alpha", "Bravo", "Delta"});
    const std::string grown = theirs + Records({"Echo"});
    const std::string cut = kHeader + Records({"Alpha", "Bravo"});
    const std::string sameSize = kHeader + Records({"Alpha", "Bravo", "Delte"});
    ASSERT_EQ(sameSize.size(), theirs.size());
    struct Write {
        int part;
        bool afterIt;
        std::string bytes;
    };
    const struct {
        const char* what;
        bool timeless;
        std::vector<Write> writes;  // the other program's, as this one reads
        std::vector<std::string> names;
    } cases[] = {
        {"grown before its first part is read", false, {{1, false, grown}}, {"Alpha", "Bravo", "Delta", "Echo"}},
        {"grown between two parts", false, {{3, false, grown}}, {"Alpha", "Bravo", "Delta", "Echo"}},
        {"grown after its last part", false, {{LastPart(theirs), true, grown}}, {"Alpha", "Bravo", "Delta", "Echo"}},
        {"cut short, then written again to its size where times are too coarse to tell",
         true,
         {{1, true, cut}, {LastPart(cut), true, sameSize}},
         {"Alpha", "Bravo", "Delte"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::CoreFixture f;
        GrowingFileSystem fs;
        fs.timeless = c.timeless;
        f.core.svc.fs = &fs;
        f.clock.Set(2026, 12, 15, 7, 13, 5);
        f.core.settings.DataFilePath = f.folder.dir();
        f.core.settings.DataFileName = "events.edf";
        fs.watched = DataFileSavePath(f.core);
        const auto settle = [&] {
            DataFileSettling(f.core, fs.watched);
            f.clock.ticks += kSettleMs;
        };
        f.folder.Write("events.edf", kHeader + Records(kMine));
        ASSERT_FALSE(LoadDataFile(f.core).failed());
        ASSERT_EQ(Names(f.core), kMine);

        f.folder.Write("events.edf", theirs);
        settle();
        fs.around = [&](int part, bool read) {
            for (const Write& w : c.writes)
                if (part == w.part && read == w.afterIt) f.folder.Write("events.edf", w.bytes);
        };
        EXPECT_EQ(ReloadDataFileInSteps(f.core, ReloadPace{kPart, 0, 0}), ReloadOutcome::LeftAlone);
        fs.around = nullptr;
        EXPECT_EQ(Names(f.core), kMine) << "what was read of two versions was taken";
        EXPECT_EQ(f.core.EventTable.gLastEvent(), 2);
        EXPECT_TRUE(DataFileChanged(f.core)) << "the next check must read it again";
        const std::string log = f.folder.Read("marlek.log");
        EXPECT_NE(log.find("was changed by another program but is still being written;"), std::string::npos) << log;

        settle();
        fs.Reset();
        EXPECT_EQ(ReloadDataFileInSteps(f.core, ReloadPace{kPart, 0, 0}), ReloadOutcome::Replaced);
        EXPECT_EQ(Names(f.core), c.names);
        EXPECT_FALSE(DataFileChanged(f.core));
    }
}

// A program at its start, before its load; another program saved the file.
struct Starting {
    test::CoreFixture f;
    test::SchedulerClock clock{f.clock};
    test::CountingPump pump{clock};
    std::string path;
    std::string bytes;  // the file as the other program saved it

    explicit Starting(const ProgramMode& mode) : f(mode) {
        clock.Start(2026, 12, 15, 7, 13, 5);
        f.core.settings.DataFilePath = f.folder.dir();
        f.core.settings.DataFileName = "events.edf";
        path = DataFileSavePath(f.core);
        const std::vector<EventRecord> events{Named("Alpha"), Named("Bravo"), Named("Charlie")};
        EXPECT_FALSE(WriteDataFileParts(f.fs, path, events, events.size()).failed());
        bytes = f.folder.Read("events.edf");
        f.core.svc.pump = &pump;
    }
    std::string Log() const { return f.folder.Exists("marlek.log") ? f.folder.Read("marlek.log") : ""; }

    // A load that breaks off midway: the read throws past it.
    void BreakTheLoad() {
        f.fs.fail = [&](const std::string& op, const std::string& at) -> ErrorInfo {
            if (op == "ReadAll" && at == path) throw std::runtime_error("the read broke off");
            return {};
        };
        EXPECT_THROW(LoadDataFile(f.core), std::runtime_error);
        f.fs.fail = nullptr;
    }
    // A save now writes nothing and says so, to its caller, in the error line
    // and in the log; the Save command reports it as failed.
    void ExpectSaveRefused() {
        const std::string said =
            "The event list was not saved because the data file could not be read whole: " + path +
            " was kept as it is.";
        const SaveResult result = SaveDataFile(f.core);
        EXPECT_EQ(result.outcome, SaveOutcome::Declined);
        EXPECT_FALSE(result.saved());
        EXPECT_EQ(f.core.gErrorMessage, said);
        EXPECT_NE(Log().find(said), std::string::npos) << Log();
        EXPECT_EQ(SaveDataFileCommand(f.core).status, ListCommandStatus::Failed);
        EXPECT_EQ(f.folder.Read("events.edf"), bytes) << "a save went over the only whole copy";
    }
    // After a load that completed, an edit is saved as always.
    void ExpectSavesWriteAgain() {
        ASSERT_FALSE(LoadDataFile(f.core).failed());
        ASSERT_EQ(f.core.EventTable.size(), 3u);
        f.core.EventTable.Edit(1)[fldDescription] = "Bravo, edited";
        EXPECT_TRUE(SaveDataFile(f.core).saved()) << f.core.gErrorMessage;
        EXPECT_NE(f.folder.Read("events.edf").find("Bravo, edited\r\n"), std::string::npos);
    }
};

// The main program's start-up load waits, pumping, for a file just written;
// a save from a message meanwhile (the session ending, a Save) would write
// the table not yet loaded over the file.
TEST(BrokenLoad, ASaveWhileTheLoadWaitsWritesNothing) {
    Starting p(MarlekMode());
    int savesInside = 0;
    p.pump.onPump = [&] {
        if (savesInside++ == 0) p.ExpectSaveRefused();
    };
    ASSERT_FALSE(LoadDataFile(p.f.core).failed());
    p.pump.onPump = nullptr;
    ASSERT_GT(savesInside, 0) << "the load did not wait";
    p.ExpectSavesWriteAgain();
}

// A load that broke off midway (anything thrown past it) leaves the table
// as far as it got: nothing is saved until a load completes.
TEST(BrokenLoad, ASaveAfterALoadThatBrokeOffWritesNothing) {
    for (const ProgramMode& mode : {MarlekMode(), WexloMode()}) {
        SCOPED_TRACE(mode.isRunner ? "runner" : "main program");
        Starting p(mode);
        p.BreakTheLoad();
        p.ExpectSaveRefused();
        p.ExpectSaveRefused();  // at every save after it, not only the first
        p.ExpectSavesWriteAgain();
    }
}

// A reload that takes another program's whole file makes the table whole
// again, as a completed load does: saves are made again.
TEST(BrokenLoad, AReloadThatTakesAWholeFileEndsTheRefusal) {
    for (const ProgramMode& mode : {MarlekMode(), WexloMode()}) {
        SCOPED_TRACE(mode.isRunner ? "runner" : "main program");
        Starting p(mode);
        p.BreakTheLoad();
        p.ExpectSaveRefused();

        p.clock.PassSeconds(5);
        const std::vector<EventRecord> events{Named("Alpha"), Named("Bravo"), Named("Charlie"), Named("Delta")};
        ASSERT_FALSE(WriteDataFileParts(p.f.fs, p.path, events, events.size()).failed());
        ReloadOutcome outcome = ReloadOutcome::LeftAlone;
        for (int look = 0; look < 10 && outcome != ReloadOutcome::Replaced; ++look) {
            p.clock.PassSeconds(3);
            outcome = ReloadDataFile(p.f.core);
        }
        ASSERT_EQ(outcome, ReloadOutcome::Replaced);
        ASSERT_EQ(p.f.core.EventTable.size(), 4u);
        p.f.core.EventTable.Edit(3)[fldDescription] = "Delta, edited";
        EXPECT_TRUE(SaveDataFile(p.f.core).saved()) << p.f.core.gErrorMessage;
        EXPECT_NE(p.f.folder.Read("events.edf").find("Delta, edited\r\n"), std::string::npos);
    }
}

}  // namespace
}  // namespace tavrix
