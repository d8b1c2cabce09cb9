/*
 * Fuzz targets build a FuzzCore, place their input bytes straight into its MemoryFileSystem's map,
 * and then call the code under test, which reaches the fakes only through the pointers the
 * constructor stores in core.svc. MemoryFileSystem keeps each file as one string under its exact
 * path, and a counter of atomic writes feeds every file's stamp. Bytes views the fuzzer's buffer
 * as text, and FUZZ_CHECK turns any broken property into an abort that both the fuzzer and the
 * replay runner count as a failure.
 */
#pragma once
// What the fuzz targets share: a Core on the test fakes over a file system in
// memory (a target runs thousands of times a second, so no disk), and a check
// that stops the run loudly, as the fuzzer and the corpus replay both need.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/core_state.h"
#include "core/file_system.h"
#include "core/test_support.h"

namespace tavrix::fuzz {

// The do/while(0) wrapper makes the macro a single statement, so it still works after an if
// without braces; #condition prints the failed expression's source text before the abort.
#define FUZZ_CHECK(condition)                                                                  \
    do {                                                                                       \
        if (!(condition)) {                                                                    \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                      \
        }                                                                                      \
    } while (0)

// Paths are compared as written; folders exist whenever a file in them does.
class MemoryFileSystem : public FileSystem {
public:
    // Keyed by the exact path string, so "C:\\A\\x" and "c:\\a\\x" are two separate files; targets
    // plant their inputs here directly.
    std::map<std::string, std::string> files;

    // A missing path gives kErrFileNotFound and leaves the caller's bytes untouched.
    ErrorInfo ReadAll(const std::string& path, std::string& bytes) override {
        const auto it = files.find(path);
        if (it == files.end()) return MakeError(kErrFileNotFound);
        bytes = it->second;
        return {};
    }
    // Only this write advances writes_, so after it the stamp of every file changes, not just this
    // one.
    ErrorInfo WriteAtomically(const std::string& path, std::string_view bytes) override {
        files[path] = std::string(bytes);
        ++writes_;
        return {};
    }
    // operator[] creates a missing file first, so appending to a new path starts it from empty.
    ErrorInfo Append(const std::string& path, std::string_view bytes) override {
        files[path] += bytes;
        return {};
    }
    // Empties an existing file or creates a new one.
    ErrorInfo CreateEmpty(const std::string& path) override {
        files[path].clear();
        return {};
    }
    // erase returns how many entries went, 0 or 1, which picks success or not found.
    ErrorInfo Remove(const std::string& path) override {
        return files.erase(path) ? ErrorInfo{} : MakeError(kErrFileNotFound);
    }
    // An existing file under the new name is overwritten.
    ErrorInfo Rename(const std::string& from, const std::string& to) override {
        const auto it = files.find(from);
        if (it == files.end()) return MakeError(kErrFileNotFound);
        files[to] = it->second;
        files.erase(from);
        return {};
    }
    ErrorInfo CopyFileTo(const std::string& from, const std::string& to) override {
        const auto it = files.find(from);
        if (it == files.end()) return MakeError(kErrFileNotFound);
        files[to] = it->second;
        return {};
    }
    // No wildcard matching: a pattern is true only when a file has exactly that path.
    bool AnyFileMatches(const std::string& pattern) override { return files.count(pattern) != 0; }
    // True when any stored path is longer and starts with this one, e.g. "C:\\Tavrix\\" once
    // "C:\\Tavrix\\Event.edf" exists; with no files, nothing is a directory.
    bool IsDirectory(const std::string& path) override {
        for (const auto& [name, bytes] : files)
            if (name.size() > path.size() && name.compare(0, path.size(), path) == 0) return true;
        return false;
    }
    // The stamp pairs the shared write count with this file's size, so Append and CreateEmpty show
    // up only as a change of size.
    std::optional<FileStamp> Stamp(const std::string& path) override {
        const auto it = files.find(path);
        if (it == files.end()) return std::nullopt;
        return FileStamp{writes_, it->second.size()};
    }

private:
    std::uint64_t writes_ = 1;
};

// Ends in a backslash so a file name is simply appended, as in kAppDir + "marlek.ini".
inline constexpr const char* kAppDir = "C:\\Tavrix\\";

// A program folder in memory with the fakes of the portable tests.
struct FuzzCore {
    test::FakeClock clock;
    test::EnUsFormat format;
    test::ScriptedPrompt prompt;
    test::FakeProtector protector;
    MemoryFileSystem fs;
    // Declared after the fakes, so it is built after them and destroyed before them, and its svc
    // pointers never outlive what they point to.
    Core core;

    explicit FuzzCore(const ProgramMode& mode) {
        // A fixed moment keeps each run repeatable.
        clock.Set(2026, 12, 15, 7, 13, 5);
        core.mode = mode;
        core.svc.fs = &fs;
        core.svc.clock = &clock;
        core.svc.format = &format;
        core.svc.prompt = &prompt;
        core.svc.secrets = &protector;
        core.gAppDir = kAppDir;
        core.settings.DataFilePath = kAppDir;
        core.settings.DataFileName = "Event.edf";
    }
};

// No copy: the view lives only as long as the fuzzer's buffer.
inline std::string_view Bytes(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

}  // namespace tavrix::fuzz
