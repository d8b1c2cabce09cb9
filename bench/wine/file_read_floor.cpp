// What any Win32 backup of a folder tree must pay under Wine before it
// compresses or writes a byte: every folder listed, every file opened, read to
// its end and closed, with the calls and flags the zip backup uses. Under Wine
// the open, the first read and the close are each a trip to the Wine server,
// so this is the floor the backup's own time stands on. One line of
// name=value figures on standard output.
//
//   file_read_floor <folder>
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench_clock.h"

namespace {

struct Totals {
    long long files = 0;
    long long bytes = 0;
    long long failed = 0;
};

void ReadTree(const std::wstring& folder, std::vector<char>& buffer, Totals& totals) {
    WIN32_FIND_DATAW found{};
    HANDLE find = ::FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return;
    std::vector<std::wstring> files, folders;
    do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY ? folders : files).push_back(folder + L"\\" + name);
    } while (::FindNextFileW(find, &found));
    ::FindClose(find);
    for (const std::wstring& path : files) {
        HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            ++totals.failed;
            continue;
        }
        DWORD got = 0;
        while (::ReadFile(file, buffer.data(), DWORD(buffer.size()), &got, nullptr) && got > 0) totals.bytes += got;
        ::CloseHandle(file);
        ++totals.files;
    }
    for (const std::wstring& sub : folders) ReadTree(sub, buffer, totals);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: file_read_floor <folder>\n");
        return 2;
    }
    const int n = ::MultiByteToWideChar(CP_ACP, 0, argv[1], -1, nullptr, 0);
    std::wstring folder(std::size_t(n > 0 ? n : 1), L'\0');
    if (n > 0) ::MultiByteToWideChar(CP_ACP, 0, argv[1], -1, folder.data(), n);
    folder.resize(folder.size() - 1);
    std::vector<char> buffer(std::size_t(1) << 16);
    Totals totals;
    const double started = NowMs();
    ReadTree(folder, buffer, totals);
    const double ms = NowMs() - started;
    std::printf("floor_ms=%.0f files=%lld bytes=%lld failed=%lld\n", ms, totals.files, totals.bytes, totals.failed);
    return totals.failed == 0 && totals.files > 0 ? 0 : 1;
}
