// The Win32 services behind the core's interfaces, on the real system.
#include <windows.h>
#include <dde.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "core/core_state.h"
#include "core/data_file.h"
#include "core/data_file_io.h"
#include "core/data_file_reload.h"
#include "core/time_text.h"
#include "core/event_table.h"
#include "core/file_system.h"
#include "core/own_files.h"
#include "core/path_routines.h"
#include "core/password_codec.h"
#include "core/test_support.h"
#include "win/handles.h"
#include "engine/multi_probes_win32.h"
#include "win/dde_win32.h"
#include "win/dialog_routines_win32.h"
#include "win/startup_win32.h"
#include "win/system_services_win32.h"
#include "win/win32_error.h"

namespace tavrix {
namespace {

using test::TempFolder;

TEST(Win32FileSystem, WriteAtomicallyReplacesAndLeavesNoTemporaryFile) {
    TempFolder folder;
    FileSystem& fs = RealFileSystem();
    folder.Write("data.edf", "old");
    ASSERT_FALSE(fs.WriteAtomically(folder.Path("data.edf"), "new contents").failed());
    EXPECT_EQ(folder.Read("data.edf"), "new contents");
    EXPECT_FALSE(fs.AnyFileMatches(folder.Path("*.tmp"))) << "temporary file left behind";

    // In parts: each written as it comes, in order, the last one short.
    const std::vector<std::string> parts = {std::string(1 << 20, 'a'), "b", std::string(70000, 'c')};
    std::size_t next = 0;
    ASSERT_FALSE(fs.WriteAtomicallyInParts(folder.Path("data.edf"), [&] {
                       return next < parts.size() ? std::string_view(parts[next++]) : std::string_view();
                   }).failed());
    EXPECT_EQ(next, parts.size());
    EXPECT_TRUE(folder.Read("data.edf") == parts[0] + parts[1] + parts[2]);
    EXPECT_FALSE(fs.AnyFileMatches(folder.Path("*.tmp"))) << "temporary file left behind";
}

TEST(Win32FileSystem, FailedReplaceKeepsTheOldFile) {
    TempFolder folder;
    FileSystem& fs = RealFileSystem();
    folder.Write("data.edf", "old");
    const std::string path = folder.Path("data.edf");
    ErrorInfo e;
    {
        // Another program holds the file open without letting it be replaced.
        HANDLE held = ::CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE) << ::GetLastError();
        e = fs.WriteAtomically(path, "new");
        ::CloseHandle(held);
    }
    EXPECT_TRUE(e.failed());
    EXPECT_EQ(folder.Read("data.edf"), "old");
    EXPECT_FALSE(fs.AnyFileMatches(folder.Path("*.tmp")));
    ASSERT_FALSE(fs.WriteAtomically(path, "new").failed()) << "once let go, the file is replaced";
    EXPECT_EQ(folder.Read("data.edf"), "new");
}

// The security descriptor of a file, as text, limited to its access list.
std::string DaclOf(const std::string& path) {
    DWORD needed = 0;
    ::GetFileSecurityA(path.c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &needed);
    std::string sd(needed, '\0');
    if (!needed || !::GetFileSecurityA(path.c_str(), DACL_SECURITY_INFORMATION, sd.data(), needed, &needed))
        return "unreadable " + std::to_string(::GetLastError());
    char* text = nullptr;
    if (!::ConvertSecurityDescriptorToStringSecurityDescriptorA(sd.data(), SDDL_REVISION_1, DACL_SECURITY_INFORMATION,
                                                                 &text, nullptr))
        return "unconvertible " + std::to_string(::GetLastError());
    std::string result(text);
    ::LocalFree(text);
    return result;
}

// AnyFileMatches passes over hidden files, and what a replace sets aside of a
// hidden file is hidden too: this sees every name.
bool AnyTemporaryLeft(const TempFolder& folder) {
    WIN32_FIND_DATAA data{};
    HANDLE find = ::FindFirstFileA(folder.Path("*.tmp").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return false;
    ::FindClose(find);
    return true;
}

TEST(Win32FileSystem, ReplacingKeepsTheOldFilesAttributes) {
    TempFolder folder;
    FileSystem& fs = RealFileSystem();
    folder.Write("Marlek.pwd", "old");
    const std::string path = folder.Path("Marlek.pwd");
    // Hidden, as a careful administrator leaves the options file.
    const DWORD kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;
    ASSERT_TRUE(::SetFileAttributesA(path.c_str(), kept)) << ::GetLastError();
    ASSERT_EQ(::GetFileAttributesA(path.c_str()) & kept, kept);
    for (const char* contents : {"first save", "second save"}) {
        ASSERT_FALSE(fs.WriteAtomically(path, contents).failed()) << contents;
        EXPECT_EQ(folder.Read("Marlek.pwd"), contents);
        EXPECT_EQ(::GetFileAttributesA(path.c_str()) & kept, kept) << contents;
        EXPECT_FALSE(AnyTemporaryLeft(folder)) << contents;
    }
    // A file that is not there yet is simply created.
    ASSERT_FALSE(fs.WriteAtomically(folder.Path("new.ini"), "fresh").failed());
    EXPECT_EQ(folder.Read("new.ini"), "fresh");
    EXPECT_EQ(::GetFileAttributesA(folder.Path("new.ini").c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
    ::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(Win32FileSystem, ReplacingKeepsTheOldFilesAccessList) {
    TempFolder folder;
    FileSystem& fs = RealFileSystem();
    folder.Write("Marlek.pwd", "old");
    const std::string path = folder.Path("Marlek.pwd");
    // Made private: the owner and the administrators only, nothing inherited.
    PSECURITY_DESCRIPTOR wanted = nullptr;
    ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorA("D:P(A;;FA;;;OW)(A;;FA;;;BA)", SDDL_REVISION_1,
                                                                       &wanted, nullptr))
        << ::GetLastError();
    ASSERT_TRUE(::SetFileSecurityA(path.c_str(), DACL_SECURITY_INFORMATION, wanted)) << ::GetLastError();
    ::LocalFree(wanted);
    const std::string before = DaclOf(path);
    if (before.find("(A;;FA;;;BA)") == std::string::npos)
        GTEST_SKIP() << "this system does not keep a file's access list (it reads back " << before << ")";
    for (const char* contents : {"first save", "second save"}) {
        ASSERT_FALSE(fs.WriteAtomically(path, contents).failed()) << contents;
        EXPECT_EQ(DaclOf(path), before) << contents;
    }
}

// Another program that looks at the file while saves replace it always finds
// it under its name: the replace is one rename, with no moment between a
// move aside and a move in.
TEST(Win32FileSystem, AReplacedFileIsNeverMissingUnderItsName) {
    TempFolder folder;
    FileSystem& fs = RealFileSystem();
    const std::string path = folder.Path("events.edf");
    folder.Write("events.edf", "first");
    std::atomic<bool> saving{true};
    std::atomic<int> saves{0};
    std::thread saver([&] {
        for (int i = 0; i < 300; ++i)
            if (!fs.WriteAtomically(path, "save " + std::to_string(i)).failed()) ++saves;
        saving = false;
    });
    int looks = 0, missing = 0;
    while (saving) {
        ++looks;
        if (::GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) ++missing;
    }
    saver.join();
    EXPECT_EQ(saves.load(), 300);
    EXPECT_EQ(missing, 0) << "missing at " << missing << " of " << looks << " looks";
    EXPECT_FALSE(AnyTemporaryLeft(folder));
}

// A file someone holds open for writing is in the middle of being written:
// the read that must not take such a file is refused; the ordinary one is not.
TEST(Win32FileSystem, AFileHeldOpenForWritingIsRefusedToTheCarefulRead) {
    TempFolder folder;
    FileSystem& fs = RealFileSystem();
    folder.Write("events.edf", "whole so far");
    const std::string path = folder.Path("events.edf");
    std::string bytes;
    {
        win::UniqueFileHandle writer(::CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                                   nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(writer) << ::GetLastError();
        EXPECT_EQ(fs.ReadAllUnlessBeingWritten(path, bytes).number, kErrFileAlreadyOpen);
        EXPECT_FALSE(fs.ReadAll(path, bytes).failed());
        EXPECT_EQ(fs.ReadPart(path, 0, 5, bytes, true).number, kErrFileAlreadyOpen);
        EXPECT_FALSE(fs.ReadPart(path, 0, 5, bytes, false).failed());
    }
    ASSERT_FALSE(fs.ReadAllUnlessBeingWritten(path, bytes).failed());
    EXPECT_EQ(bytes, "whole so far");
    // Parts from an offset: the last one short, none past the end.
    struct Part {
        std::uint64_t offset;
        std::size_t size;
        const char* bytes;
    } const parts[] = {{0, 5, "whole"}, {6, 5, "so fa"}, {9, 5, "far"}, {12, 5, ""}, {40, 5, ""}};
    for (const Part& part : parts) {
        ASSERT_FALSE(fs.ReadPart(path, part.offset, part.size, bytes, true).failed()) << part.offset;
        EXPECT_EQ(bytes, part.bytes) << part.offset;
    }
}

TEST(Win32FileSystem, ListingRulesAndStamps) {
    TempFolder folder;
    FileSystem& fs = RealFileSystem();
    folder.Write("a.txt", "12345");
    folder.Write("hidden.txt", "x");
    ::SetFileAttributesA(folder.Path("hidden.txt").c_str(), FILE_ATTRIBUTE_HIDDEN);
    ::CreateDirectoryA(folder.Path("sub.dir").c_str(), nullptr);

    EXPECT_TRUE(fs.AnyFileMatches(folder.Path("*.txt")));
    EXPECT_FALSE(fs.AnyFileMatches(folder.Path("hidden.txt"))) << "hidden files are not listed";
    EXPECT_FALSE(fs.AnyFileMatches(folder.Path("sub.dir"))) << "folders are not files";
    EXPECT_TRUE(fs.IsDirectory(folder.Path("sub.dir")));
    ::SetFileAttributesA(folder.Path("hidden.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
    ::RemoveDirectoryA(folder.Path("sub.dir").c_str());

    auto stamp = fs.Stamp(folder.Path("a.txt"));
    ASSERT_TRUE(stamp.has_value());
    EXPECT_EQ(stamp->size, 5u);
    EXPECT_FALSE(fs.Stamp(folder.Path("missing.txt")).has_value());
}

// The names the system resolves to the data file are the data file: a
// relative path, one through "..", a short name, trailing dots and blanks.
TEST(Win32FileSystem, EveryWayToNameTheDataFileNamesAProgramFile) {
    test::CoreFixture f;
    FileSystem& fs = RealFileSystem();
    f.core.svc.fs = &fs;
    f.folder.Write("long events name.edf", "!Tavrix 3!\r\n");
    f.core.settings.DataFilePath = f.folder.dir();
    f.core.settings.DataFileName = "long events name.edf";
    const std::string data = f.folder.Path("long events name.edf");
    char shortName[MAX_PATH * 2] = {};
    const DWORD n = ::GetShortPathNameA(data.c_str(), shortName, DWORD(sizeof shortName));
    char previous[MAX_PATH * 2] = {};
    ::GetCurrentDirectoryA(DWORD(sizeof previous), previous);
    ASSERT_TRUE(::SetCurrentDirectoryA(f.folder.dir().c_str()));
    const std::string folderName = FilePart(f.folder.dir().substr(0, f.folder.dir().size() - 1));
    for (const std::string& name :
         {data, std::string("long events name.edf"), "..\\" + folderName + "\\LONG EVENTS NAME.EDF",
          data + ". .", std::string(n > 0 ? shortName : data.c_str())})
        EXPECT_TRUE(IsProgramFile(f.core, fs, name)) << name;
    EXPECT_FALSE(IsProgramFile(f.core, fs, "notices.txt"));
    ::SetCurrentDirectoryA(previous);
}

TEST(Win32FileSystem, ErrorsMapToTheErrorModel) {
    TempFolder folder;
    std::string bytes;
    EXPECT_EQ(RealFileSystem().ReadAll(folder.Path("missing.edf"), bytes).number, kErrFileNotFound);
    EXPECT_EQ(RealFileSystem().ReadAll(folder.Path("no\\such\\dir\\x.edf"), bytes).number, kErrPathNotFound);
    EXPECT_EQ(win::ErrorFromWin32(ERROR_SUCCESS).number, kErrPathFileAccess) << "a failure without a code is still one";
}

TEST(Win32FileSystem, CopyKeepsTimeAndAttributesAndReplacesOnlyWhenComplete) {
    TempFolder folder;
    FileSystem& fs = RealFileSystem();
    folder.Write("report.log", "forty days old");
    folder.Write("copy.log", "older copy");
    const std::string source = folder.Path("report.log"), target = folder.Path("copy.log");
    // Forty days back, as a file an age-based clean-up is meant to find.
    FILETIME written{};
    {
        HANDLE h = ::CreateFileA(source.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE) << ::GetLastError();
        ULARGE_INTEGER t{};
        ::GetSystemTimeAsFileTime(&written);
        t.LowPart = written.dwLowDateTime;
        t.HighPart = written.dwHighDateTime;
        t.QuadPart -= 40ull * 24 * 3600 * 10'000'000;
        written.dwLowDateTime = t.LowPart;
        written.dwHighDateTime = t.HighPart;
        EXPECT_TRUE(::SetFileTime(h, nullptr, nullptr, &written)) << ::GetLastError();
        ::CloseHandle(h);
    }
    ::SetFileAttributesA(source.c_str(), FILE_ATTRIBUTE_READONLY);

    ASSERT_FALSE(fs.CopyFileTo(source, target).failed());
    EXPECT_EQ(folder.Read("copy.log"), "forty days old");
    const auto copied = fs.Stamp(target);
    ASSERT_TRUE(copied.has_value());
    EXPECT_EQ(copied->modified, (std::uint64_t(written.dwHighDateTime) << 32) | written.dwLowDateTime);
    EXPECT_TRUE(::GetFileAttributesA(target.c_str()) & FILE_ATTRIBUTE_READONLY);

    // A read-only target is not replaced, nor is any target by a copy that
    // fails; no temporary copy is left beside it.
    folder.Write("other.log", "newer");
    EXPECT_EQ(fs.CopyFileTo(folder.Path("other.log"), target).number, kErrPermissionDenied);
    EXPECT_EQ(folder.Read("copy.log"), "forty days old");
    ::SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_NORMAL);
    {
        HANDLE held = ::CreateFileA(folder.Path("other.log").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE) << ::GetLastError();
        EXPECT_TRUE(fs.CopyFileTo(folder.Path("other.log"), target).failed()) << "source held without sharing";
        ::CloseHandle(held);
    }
    EXPECT_EQ(folder.Read("copy.log"), "forty days old");
    EXPECT_FALSE(fs.AnyFileMatches(folder.Path("*.tmp")));
    for (const char* name : {"report.log", "copy.log"})
        ::SetFileAttributesA(folder.Path(name).c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(SystemMemoryAndDisk, VirtualMemoryIsTheAvailableCommitNotTheAddressSpace) {
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    ASSERT_TRUE(::GlobalMemoryStatusEx(&status)) << ::GetLastError();
    win::SystemMemoryAndDisk measures;
    const double available = measures.AvailableVirtualBytes();
    EXPECT_GT(available, 0.0);
    // The address space of a 64-bit process is far beyond any commit limit.
    EXPECT_LE(available, double(status.ullTotalPageFile));
    EXPECT_LE(measures.AvailablePhysicalBytes(), double(status.ullTotalPhys));
}

// The data file through the real loader and saver, on the cases the file
// system decides: attributes, the length of the path, odd line ends.
struct DiskDataFile {
    test::CoreFixture f{WexloMode()};
    Core& core = f.core;
    void Name(const std::string& folder, const std::string& file) {
        core.settings.DataFilePath = folder;
        core.settings.DataFileName = file;
    }
    std::string Path() const { return JoinPath(core.settings.DataFilePath, core.settings.DataFileName); }
    // Event.edf in the program folder, holding the bytes, loaded.
    bool Load(const std::string& bytes) {
        Name(f.folder.dir(), "Event.edf");
        f.folder.Write("Event.edf", bytes);
        const bool loaded = !LoadDataFile(core).failed();
        return loaded;
    }
};

std::string TwoEventFile(const std::string& end) {
    std::string bytes = "!Tavrix 3!" + end;
    for (int e = 0; e < 2; ++e)
        for (int i = 0; i < kFieldCount; ++i) bytes += (i == fldDescription ? "Event " + std::to_string(e) : "") + end;
    return bytes;
}

TEST(DataFileOnDisk, ReadOnlyFileIsNotWrittenOver) {
    DiskDataFile t;
    ASSERT_TRUE(t.Load(TwoEventFile("\r\n")));
    t.core.EventTable.Edit(0)[fldDescription] = "changed";
    ASSERT_TRUE(::SetFileAttributesA(t.Path().c_str(), FILE_ATTRIBUTE_READONLY)) << ::GetLastError();

    const SaveResult saved = SaveDataFile(t.core);
    EXPECT_EQ(saved.outcome, SaveOutcome::Failed);
    EXPECT_EQ(saved.error.number, kErrPermissionDenied);
    EXPECT_EQ(t.core.gErrorMessage, " Error #70 Permission denied In Sub SaveDataFile");
    EXPECT_EQ(t.f.folder.Read("Event.edf"), TwoEventFile("\r\n"));
    EXPECT_TRUE(::GetFileAttributesA(t.Path().c_str()) & FILE_ATTRIBUTE_READONLY);
    EXPECT_FALSE(RealFileSystem().AnyFileMatches(t.f.folder.Path("*.tmp")));

    ::SetFileAttributesA(t.Path().c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_TRUE(SaveDataFile(t.core).saved());
}

TEST(DataFileOnDisk, PathAtTheLimitIsSavedAndReadBack) {
    // Folders as deep as the system creates them (247 characters and the
    // backslash), then names that bring the whole path to 259 or just below.
    DiskDataFile t;
    std::string folder = t.f.folder.dir();
    while (folder.size() < 247) {
        folder += std::string(std::min<std::size_t>(40, 247 - folder.size()), 'd');
        ASSERT_TRUE(::CreateDirectoryA(folder.c_str(), nullptr)) << folder.size() << " " << ::GetLastError();
        folder += '\\';
    }
    ASSERT_EQ(folder.size(), 248u);
    for (const std::string& name : {std::string(259 - 248 - 4, 'n') + ".edf", std::string("E.edf")}) {
        t.Name(folder, name);
        t.core.EventTable.Replace(EventList(3, NewEventRecord()));
        t.core.EventTable.Edit(2)[fldDescription] = "far down";
        NormalizeEventFields(t.core);
        const SaveResult saved = SaveDataFile(t.core);
        ASSERT_TRUE(saved.saved()) << t.Path().size() << ": " << t.core.gErrorMessage;
        t.core.EventTable.Replace({});
        ASSERT_FALSE(LoadDataFile(t.core).failed()) << t.Path().size();
        ASSERT_EQ(t.core.EventTable.size(), 3u);
        EXPECT_EQ(t.core.EventTable[2][fldDescription], "far down");
        EXPECT_FALSE(RealFileSystem().AnyFileMatches(folder + "*.tmp"));
        ::DeleteFileA(t.Path().c_str());
    }
}

TEST(DataFileOnDisk, LfCrLineEndsAreOneLineEnd) {
    DiskDataFile t;
    ASSERT_TRUE(t.Load(TwoEventFile("\n\r")));
    ASSERT_EQ(t.core.EventTable.size(), 2u);
    EXPECT_EQ(t.core.EventTable[1][fldDescription], "Event 1");
    ASSERT_TRUE(SaveDataFile(t.core).saved());
    LoadDataFile(t.core);
    EXPECT_EQ(t.core.EventTable.size(), 2u);
}

TEST(MachineSecretProtector, PasswordRoundTripAtMachineScope) {
    win::MachineSecretProtector protector;
    const auto stored = ProtectPassword(protector, "s3cret|pass");
    ASSERT_TRUE(stored.has_value());
    EXPECT_TRUE(IsProtectedPassword(*stored));
    EXPECT_EQ(stored->find("s3cret"), std::string::npos);
    EXPECT_EQ(stored->find_first_of("|\r\n"), std::string::npos) << *stored;
    EXPECT_EQ(RevealPassword(protector, *stored), std::optional<std::string>("s3cret|pass"));
    EXPECT_EQ(RevealPassword(protector, "plain-old"), std::optional<std::string>("plain-old"));
}

std::string Hex(const std::string& bytes) {
    static const char* kDigits = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : bytes) (hex += kDigits[c >> 4]) += kDigits[c & 15];
    return hex;
}

TEST(MachineSecretProtector, DerivesTheStandardPbkdf2Keys) {
    // Published PBKDF2-HMAC-SHA-256 vectors: the system's derivation is the
    // standard one, not merely some one-way function.
    win::MachineSecretProtector protector;
    EXPECT_EQ(Hex(protector.DeriveKey("passwd", "salt", 1, 64).value_or("failed")),
              "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
              "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783");
    EXPECT_EQ(Hex(protector.DeriveKey("Password", "NaCl", 80000, 32).value_or("failed")),
              "4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56");
    const auto a = protector.RandomBytes(16), b = protector.RandomBytes(16);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->size(), 16u);
    EXPECT_NE(*a, *b);
}

TEST(MachineSecretProtector, ProgramPasswordHashIsOneWayAndSalted) {
    win::MachineSecretProtector protector;
    const auto first = HashPassword(protector, "Open Sesame");
    const auto second = HashPassword(protector, "Open Sesame");
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(IsPasswordHash(*first)) << *first;
    EXPECT_NE(*first, *second) << "each hash has its own salt";
    EXPECT_EQ(first->find("Sesame"), std::string::npos);
    EXPECT_TRUE(HashMatches(protector, *first, "Open Sesame"));
    EXPECT_TRUE(HashMatches(protector, *second, "Open Sesame"));
    EXPECT_FALSE(HashMatches(protector, *first, "open sesame"));
    EXPECT_FALSE(HashMatches(protector, *first, ""));
}

TEST(SystemDateTimeFormat, EnUsForms) {
    win::SystemDateTimeFormat format;
    const LocalDateTime t{2026, 12, 15, 7, 13, 5, 0, 2};
    EXPECT_EQ(format.ShortDate(t), "12/15/2026");
    EXPECT_EQ(format.LongDate(t), "Tuesday, December 15, 2026");
    EXPECT_EQ(format.TimeText(t), "7:13:05 AM");
}

// The stamps the programs write are read back in the system's own form,
// markers and all, morning and afternoon.
TEST(SystemDateTimeFormat, TheSystemsOwnTimesReadBack) {
    win::SystemDateTimeFormat format;
    const TimeMarkers markers = format.Markers();
    for (const int seconds : {0, 5, 9 * 3600 + 59, 12 * 3600, 12 * 3600 + 61, 23 * 3600 + 3599}) {
        const LocalDateTime t{2026, 12, 15, seconds / 3600, seconds / 60 % 60, seconds % 60, 0, 2};
        EXPECT_EQ(ParseTimeOfDay(format.TimeText(t), markers), seconds) << format.TimeText(t);
    }
}

// One update of a file holds off another of the same file, however its path
// is spelt, until the first lets go; the lock is a mutex that another
// program meets by the same full path.
TEST(Win32FileSystem, AnUpdateLockHoldsOffTheSameFileByAnyName) {
    TempFolder folder;
    FileSystem& fs = RealFileSystem();
    const std::string path = folder.Path("marlek.ini");
    std::string otherSpelling = folder.Path("sub\\..\\MARLEK.INI");
    auto first = fs.LockForUpdate(path);
    ASSERT_NE(first, nullptr);
    std::atomic<bool> taken{false};
    std::thread other([&] {
        auto second = fs.LockForUpdate(otherSpelling);
        taken = second != nullptr;
    });
    ::Sleep(300);
    EXPECT_FALSE(taken) << "a second update of the same file went ahead";
    first.reset();
    other.join();
    EXPECT_TRUE(taken);
    // Another file is not held off.
    auto unrelated = fs.LockForUpdate(folder.Path("other.ini"));
    EXPECT_NE(unrelated, nullptr);
}

TEST(DialogRoutines, HelpWithoutItsFileSaysSoAndOpensNothing) {
    test::CoreFixture f;
    win::ShowHelp(f.core, nullptr, HELP_CONTENTS, 1);
    ASSERT_EQ(f.prompt.asked.size(), 1u);
    EXPECT_EQ(f.prompt.asked[0].text,
              "The help file " + f.folder.dir() + "Marlek.hlp cannot be found, so no help can be shown.");
    EXPECT_EQ(f.prompt.asked[0].title, "Tavrix Pro");
    EXPECT_FALSE(f.core.mainWindow.gHelpOpen);
    // Closing help that never opened asks nothing.
    win::ShowHelp(f.core, nullptr, HELP_QUIT, 0);
    EXPECT_EQ(f.prompt.asked.size(), 1u);
}

TEST(Startup, VersionAndFoldersOfThisSystem) {
    Core core;
    win::ReadWindowsVersion(core);
    EXPECT_TRUE(core.system.gIsNT);
    EXPECT_TRUE(core.system.gIsWin2000XP) << "every NT from 2000 on";
    win::DetectShellFolderApi(core);
    EXPECT_FALSE(core.system.gShell32Path.empty());
    win::InitScreenMetrics(core);
    EXPECT_GT(core.system.gTwipsPerPixelX, 0.0f);
    EXPECT_FALSE(win::GetComputerNameText().empty());
    const std::string exe = win::ProgramPath();
    EXPECT_NE(exe.find(".exe"), std::string::npos) << exe;
}

TEST(Startup, SingleInstanceIsPerProgramPath) {
    win::SingleInstance first("MarlekTest", "C:\\A\\Marlek.exe");
    EXPECT_FALSE(first.previousInstanceRuns());
    win::SingleInstance again("MarlekTest", "c:\\a\\MARLEK.exe");
    EXPECT_TRUE(again.previousInstanceRuns());
    win::SingleInstance elsewhere("MarlekTest", "C:\\B\\Marlek.exe");
    EXPECT_FALSE(elsewhere.previousInstanceRuns());
}

}  // namespace
}  // namespace tavrix

namespace tavrix {
namespace {

// Run by the build once more with TZ=America/New_York (Wine takes its zone from
// the host when its server starts): the local times the watch probes and the
// clock report must follow the zone's daylight-saving rule of each date, not
// the offset in force today.
TEST(LocalTimeZone, NewYorkDaylightSavingChange) {
    const char* tz = std::getenv("TZ");
    if (!tz || std::string(tz) != "America/New_York") GTEST_SKIP() << "runs under TZ=America/New_York";
    auto localOf = [](WORD hour, WORD minute, WORD second) {
        SYSTEMTIME utc{2026, 3, 0, 8, hour, minute, second, 0};
        FILETIME ft{};
        ::SystemTimeToFileTime(&utc, &ft);
        LocalDateTime local;
        EXPECT_TRUE(win::LocalTimeOfFileTime(ft, local));
        return local;
    };
    // 2026-03-08: clocks go from 02:00 EST straight to 03:00 EDT.
    const LocalDateTime before = localOf(6, 59, 59);
    const LocalDateTime after = localOf(7, 0, 0);
    EXPECT_EQ(before.hour, 1);
    EXPECT_EQ(before.minute, 59);
    EXPECT_EQ(after.hour, 3);
    EXPECT_EQ(after.minute, 0);
}

// Wine's DDEML follows the data of a request with an acknowledgement, and
// from another process it can come after the client has taken the data.
// Such a late one must answer nothing: each later answer belongs to its own
// transaction.
TEST(DdeConversation, ALateAcknowledgementOfARequestAnswersNoLaterTransaction) {
    std::vector<std::string> commands;
    win::DdeServer server("TavrixPlatformTest", "fTopic", "Label3", [&](std::string_view command) {
        commands.emplace_back(command);
        return command != "Refuse";
    });
    server.Publish("Paused");
    win::DdeClient client("TavrixPlatformTest", "fTopic");
    ASSERT_TRUE(client.connected());
    ASSERT_EQ(client.Request("Label3").value_or("<none>"), "Paused");

    CONVINFO info{};
    info.cb = sizeof info;
    ASSERT_TRUE(::DdeQueryConvInfo(client.conversation(), QID_SYNC, &info));
    ASSERT_TRUE(::PostMessageA(info.hwnd, WM_DDE_ACK, reinterpret_cast<WPARAM>(info.hwndPartner),
                               ::PackDDElParam(WM_DDE_ACK, 0x8000, ::GlobalAddAtomA("Label3"))));

    EXPECT_TRUE(client.Execute("Go"));
    EXPECT_EQ(client.Request("Label3").value_or("<none>"), "Paused");
    EXPECT_FALSE(client.Execute("Refuse"));
    EXPECT_TRUE(client.Execute("Go again"));
    EXPECT_EQ(commands, (std::vector<std::string>{"Go", "Refuse", "Go again"}));
}

}  // namespace
}  // namespace tavrix
