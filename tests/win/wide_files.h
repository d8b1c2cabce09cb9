#pragma once
// Files whose names the ANSI code page cannot spell, made through the wide calls.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "win/handles.h"

namespace tavrix::test {

inline std::wstring Wide(const std::string& utf8) {
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    std::wstring w(std::size_t(n > 0 ? n : 0), L'\0');
    if (n > 0) ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), w.data(), n);
    return w;
}

// Writes the file at a UTF-8 path.
inline void PutWide(const std::string& path, const std::string& bytes) {
    win::UniqueFileHandle file(::CreateFileW(Wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                             FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(file) << path << " error " << ::GetLastError();
    DWORD written = 0;
    ASSERT_TRUE(::WriteFile(file.get(), bytes.data(), DWORD(bytes.size()), &written, nullptr));
}

}  // namespace tavrix::test
