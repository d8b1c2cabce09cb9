// The library search each program sets at its start: a library asked for by
// name comes from the system folder only, never from the program's folder or
// the current folder, where anyone may have left a file of that name.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "core/test_support.h"
#include "win/startup_win32.h"

namespace tavrix {
namespace {

std::string ExeFolder() {
    char buf[MAX_PATH * 2] = {};
    const DWORD n = ::GetModuleFileNameA(nullptr, buf, DWORD(sizeof buf));
    const std::string path(buf, n);
    return path.substr(0, path.find_last_of('\\') + 1);
}

bool Exists(const std::string& path) { return ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Loads a library by its bare name; true when one was loaded (and freed).
bool LoadsByName(const char* name) {
    HMODULE m = ::LoadLibraryA(name);
    if (!m) return false;
    ::FreeLibrary(m);
    return true;
}

// One test: the search, once made safe, stays so for the process.
TEST(LibrarySearch, AfterTheStartOnlyTheSystemFolderIsSearched) {
    // The probe (tests/tools/stand_ins/probe_library.cpp) lies beside this
    // exe; a copy of it under another name goes into the current folder.
    const std::string besideExe = ExeFolder() + "probe_library.dll";
    ASSERT_TRUE(Exists(besideExe)) << besideExe;
    test::TempFolder current;
    const std::string inCurrent = current.Path("tavrix_cwd_probe.dll");
    ASSERT_TRUE(::CopyFileA(besideExe.c_str(), inCurrent.c_str(), FALSE)) << ::GetLastError();
    char before[MAX_PATH] = {};
    ::GetCurrentDirectoryA(MAX_PATH, before);
    ASSERT_TRUE(::SetCurrentDirectoryA(current.dir().c_str())) << ::GetLastError();

    // Without it, both are found by name: the probes are good ones.
    EXPECT_TRUE(LoadsByName("probe_library.dll"));
    EXPECT_TRUE(LoadsByName("tavrix_cwd_probe.dll"));
    ::DeleteFileA((besideExe + ".loaded").c_str());
    ::DeleteFileA((inCurrent + ".loaded").c_str());

    win::UseSafeLibrarySearch();
    EXPECT_FALSE(LoadsByName("probe_library.dll")) << "taken from the program's folder";
    EXPECT_FALSE(LoadsByName("tavrix_cwd_probe.dll")) << "taken from the current folder";
    EXPECT_FALSE(Exists(besideExe + ".loaded"));
    EXPECT_FALSE(Exists(inCurrent + ".loaded"));
    EXPECT_TRUE(LoadsByName("version.dll")) << "the system's own libraries still load by name";

    ::SetCurrentDirectoryA(before);
}

}  // namespace
}  // namespace tavrix
