#pragma once
// Fakes shared by the portable tests: a settable clock, the en-US date forms,
// a prompt that answers from a script and records what it was asked, a
// reversible stand-in for the system's password protection, a file system that
// fails on request, and a temporary program folder.
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/core_state.h"
#include "core/file_system.h"
#include "core/prompt.h"
#include "core/secret_protector.h"
#include "core/table_routines.h"

namespace tavrix::test {

class FakeClock : public Clock {
public:
    LocalDateTime now;
    std::uint64_t ticks = 0;
    LocalDateTime Now() const override { return now; }
    std::uint64_t TickMs() const override { return ticks; }
    void Set(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
        now = LocalDateTime{y, mo, d, h, mi, s, 0, WeekdayOf(y, mo, d)};
    }
};

// The forms Wine shows with the en-US locale.
class EnUsFormat : public DateTimeFormat {
public:
    std::string ShortDate(const LocalDateTime& t) const override;
    std::string LongDate(const LocalDateTime& t) const override;
    std::string TimeText(const LocalDateTime& t) const override;
};

// A locale that writes its own marker words before the time ("AM 10:00:09"
// as some East Asian locales order it), or one whose time text reads as no
// time at all.
class MarkerFirstFormat : public EnUsFormat {
public:
    TimeMarkers markers;
    bool unreadable = false;
    std::string TimeText(const LocalDateTime& t) const override;
    TimeMarkers Markers() const override { return markers; }
};

class ScriptedPrompt : public Prompt {
public:
    std::vector<PromptRequest> asked;
    std::deque<PromptAnswer> answers;  // taken in order; Ok/No when empty
    std::vector<OpenFileRequest> openRequests;
    std::deque<std::optional<OpenFileResult>> openAnswers;  // nullopt = Cancel

    PromptAnswer Ask(const PromptRequest& request) override {
        asked.push_back(request);
        if (answers.empty()) return request.buttons == PromptButtons::Ok ? PromptAnswer::Ok : PromptAnswer::No;
        PromptAnswer a = answers.front();
        answers.pop_front();
        return a;
    }
    std::optional<OpenFileResult> OpenFile(const OpenFileRequest& request) override {
        openRequests.push_back(request);
        if (openAnswers.empty()) return std::nullopt;
        auto a = openAnswers.front();
        openAnswers.pop_front();
        return a;
    }
};

// Reversible, and recognisably not plain text: each byte is complemented.
class FakeProtector : public SecretProtector {
public:
    bool refuse = false;
    std::optional<std::string> Protect(std::string_view plain) override {
        if (refuse) return std::nullopt;
        std::string out(plain);
        for (char& c : out) c = char(~static_cast<unsigned char>(c));
        return "FAKE" + out;
    }
    std::optional<std::string> Unprotect(std::string_view blob) override {
        if (refuse || blob.substr(0, 4) != "FAKE") return std::nullopt;
        std::string out(blob.substr(4));
        for (char& c : out) c = char(~static_cast<unsigned char>(c));
        return out;
    }
    // Not PBKDF2, but like it a one-way function of all four inputs that
    // never holds the password's bytes; fast, so the tables stay quick.
    std::optional<std::string> DeriveKey(std::string_view password, std::string_view salt, std::uint32_t iterations,
                                          std::size_t length) override;
    std::optional<std::string> RandomBytes(std::size_t count) override;
    std::uint32_t lastIterations = 0;  // the rounds of the last DeriveKey
    int derivations = 0;

private:
    std::uint64_t nextRandom_ = 0x9E3779B97F4A7C15ull;
};

// As the system's protection does, a new protected form at every call (a
// running count in front), each read back to the same text.
class SaltedProtector : public FakeProtector {
public:
    std::optional<std::string> Protect(std::string_view plain) override {
        auto form = FakeProtector::Protect(plain);
        if (form) form = std::to_string(calls_++ % 10) + *form;
        return form;
    }
    std::optional<std::string> Unprotect(std::string_view blob) override {
        if (blob.empty() || blob[0] < '0' || blob[0] > '9') return std::nullopt;
        return FakeProtector::Unprotect(blob.substr(1));
    }

private:
    int calls_ = 0;
};

// Passes every call to the real file system unless a hook says it fails.
class FaultyFileSystem : public FileSystem {
public:
    FileSystem& real = RealFileSystem();
    // Called with the operation name ("ReadAll", "WriteAtomically", "Append",
    // "CreateEmpty", "Remove", "Rename", "CopyFileTo") and the (source) path; a failed ErrorInfo fails it.
    std::function<ErrorInfo(const std::string& op, const std::string& path)> fail;

    ErrorInfo Check(const char* op, const std::string& path) { return fail ? fail(op, path) : ErrorInfo{}; }
    ErrorInfo ReadAll(const std::string& p, std::string& b) override {
        auto e = Check("ReadAll", p);
        return e.failed() ? e : real.ReadAll(p, b);
    }
    ErrorInfo WriteAtomically(const std::string& p, std::string_view b) override {
        auto e = Check("WriteAtomically", p);
        return e.failed() ? e : real.WriteAtomically(p, b);
    }
    // Fails as WriteAtomically; the parts go to the real file system as they come.
    ErrorInfo WriteAtomicallyInParts(const std::string& p, const PartSource& next,
                                     const WholeCheck& whole = {}) override {
        auto e = Check("WriteAtomically", p);
        return e.failed() ? e : real.WriteAtomicallyInParts(p, next, whole);
    }
    ErrorInfo Append(const std::string& p, std::string_view b) override {
        auto e = Check("Append", p);
        return e.failed() ? e : real.Append(p, b);
    }
    ErrorInfo AppendFlushed(const std::string& p, std::string_view b) override {
        auto e = Check("Append", p);
        return e.failed() ? e : real.AppendFlushed(p, b);
    }
    ErrorInfo CreateEmpty(const std::string& p) override {
        auto e = Check("CreateEmpty", p);
        return e.failed() ? e : real.CreateEmpty(p);
    }
    ErrorInfo Remove(const std::string& p) override {
        auto e = Check("Remove", p);
        return e.failed() ? e : real.Remove(p);
    }
    // Reports "LockForUpdate" and, when the lock is released, "ReleaseLock".
    std::unique_ptr<FileLock> LockForUpdate(const std::string& p) override {
        struct Held : FileLock {
            std::function<void()> released;
            ~Held() override { released(); }
        };
        Check("LockForUpdate", p);
        auto held = std::make_unique<Held>();
        held->released = [this, p] { Check("ReleaseLock", p); };
        return held;
    }
    ErrorInfo Rename(const std::string& f, const std::string& t) override {
        auto e = Check("Rename", f);
        return e.failed() ? e : real.Rename(f, t);
    }
    ErrorInfo CopyFileTo(const std::string& f, const std::string& t) override {
        auto e = Check("CopyFileTo", f);
        return e.failed() ? e : real.CopyFileTo(f, t);
    }
    bool AnyFileMatches(const std::string& p) override { return real.AnyFileMatches(p); }
    std::vector<Listed> ListFiles(const std::string& p) override { return real.ListFiles(p); }
    bool IsDirectory(const std::string& p) override { return real.IsDirectory(p); }
    std::optional<FileStamp> Stamp(const std::string& p) override { return real.Stamp(p); }
};

// A fresh folder, removed again at the end of the test. dir() ends in a
// backslash so it can stand as gAppDir; Write/Read/Exists take plain names.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    const std::string& dir() const { return dir_; }
    std::string Path(const std::string& name) const { return dir_ + name; }
    void Write(const std::string& name, const std::string& bytes) const;
    std::string Read(const std::string& name) const;
    bool Exists(const std::string& name) const;

private:
    std::filesystem::path root_;
    std::string dir_;
};

// The table reshaped as another program's file would bring it (a setup, or
// a reload under a run): no edit of the user's.
template <class Change>
void Reshape(Core& core, Change&& change) {
    EventList records = core.EventTable.Records();
    change(records);
    core.EventTable.Replace(std::move(records));
}

// A Core wired to the fakes above (the file system may be swapped), with
// gAppDir in a temporary folder.
struct CoreFixture {
    FakeClock clock;
    EnUsFormat format;
    ScriptedPrompt prompt;
    FakeProtector protector;
    FaultyFileSystem fs;
    TempFolder folder;
    Core core;
    explicit CoreFixture(const ProgramMode& mode = MarlekMode());
};

// The event an editor opens: row 1 of a table whose row 0 is blank, selected.
struct EditedEventFixture : CoreFixture {
    EditedEventFixture(EventRecord e, std::string_view kind) {
        e[fldType] = std::string(kind);
        core.EventTable.Replace({EventRecord{}, e});
        core.RowMap = {{0, ""}, {1, ""}};
        core.gSelectedRow = 1;
    }
    const EventRecord& stored() const { return core.EventTable[1]; }
};

}  // namespace tavrix::test
