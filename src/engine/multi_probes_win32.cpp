#include "engine/multi_probes_win32.h"

#include <windows.h>

namespace tavrix::win {
namespace {

// The extended status: the plain one saturates above 4 GB.
MEMORYSTATUSEX MemoryStatus() {
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    if (!::GlobalMemoryStatusEx(&status)) return MEMORYSTATUSEX{};
    return status;
}

}  // namespace

double SystemMemoryAndDisk::AvailablePhysicalBytes() { return double(MemoryStatus().ullAvailPhys); }

// What a user means by virtual memory is what the system can still commit
// (RAM and page file together), not this process's 64-bit address space,
// which is about 128 TB free whatever the machine holds.
double SystemMemoryAndDisk::AvailableVirtualBytes() { return double(MemoryStatus().ullAvailPageFile); }

double SystemMemoryAndDisk::FreeDiskBytes(const std::string& folder) {
    ULARGE_INTEGER available{}, total{}, free{};
    if (!::GetDiskFreeSpaceExA(folder.c_str(), &available, &total, &free)) return 0;
    return double(available.QuadPart);
}

}  // namespace tavrix::win
