/*
 * Patches the internet library's import-table entry for connect so that each of its connects
 * passes through CaughtConnect, which reads two thread-local pointers. While a ControlCapture
 * lives on the thread, the address of each IP connect is recorded and the call goes through
 * unchanged. While a DataGuard lives, the host is swapped for the guard's control address and the
 * requested port is kept. A capture takes precedence when both are set, and without a successful
 * Install the library's connects reach the socket library directly.
 */
#include "engine/ftp_data_address_win32.h"

#include <ws2tcpip.h>

#include <atomic>
#include <cstring>
#include <mutex>

namespace tavrix::ftp_data {
namespace {

using ConnectCall = int(WSAAPI*)(SOCKET, const sockaddr*, int);
// Stored by Install before the entry is swapped, so CaughtConnect never loads it while it is still
// null.
std::atomic<ConnectCall> gRealConnect{nullptr};
// Per thread, so a capture or guard in one thread leaves every other thread's connects alone.
thread_local ControlCapture* tCapture = nullptr;
thread_local DataGuard* tGuard = nullptr;

// Only IPv4 and IPv6 addresses whose length covers their structure are captured or redirected;
// other families pass through.
bool IsIp(const sockaddr* to, int size) {
    if (!to) return false;
    if (to->sa_family == AF_INET) return size >= int(sizeof(sockaddr_in));
    if (to->sa_family == AF_INET6) return size >= int(sizeof(sockaddr_in6));
    return false;
}

int WSAAPI CaughtConnect(SOCKET s, const sockaddr* to, int size) {
    const ConnectCall real = gRealConnect.load();
    if (tCapture && IsIp(to, size)) {
        // Copies at most sockaddr_storage's size, so an oversized length cannot run past the
        // captured address.
        std::memcpy(&tCapture->address, to, std::size_t(size) < sizeof(sockaddr_storage) ? std::size_t(size)
                                                                                        : sizeof(sockaddr_storage));
        tCapture->seen = true;
    } else if (tGuard && IsIp(to, size) && to->sa_family == tGuard->control.ss_family) {
        sockaddr_storage there{};
        std::memcpy(&there, &tGuard->control, sizeof there);
        // For example, with control at host H port 21, a data connect to some other host on port
        // 50000 goes to H on port 50000.
        if (to->sa_family == AF_INET)
            reinterpret_cast<sockaddr_in&>(there).sin_port = reinterpret_cast<const sockaddr_in*>(to)->sin_port;
        else
            reinterpret_cast<sockaddr_in6&>(there).sin6_port = reinterpret_cast<const sockaddr_in6*>(to)->sin6_port;
        return real(s, reinterpret_cast<const sockaddr*>(&there), size);
    }
    return real(s, to, size);
}

// The library's import table entry that holds the socket library's connect.
void** ConnectEntry(HMODULE library, void* connect) {
    auto* base = reinterpret_cast<BYTE*>(library);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    if (dos->e_magic != IMAGE_DOS_SIGNATURE) return nullptr;
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (dir.VirtualAddress == 0) return nullptr;
    // Descriptors end at one with a zero Name and thunk lists at a zero Function; resolved
    // addresses are compared with connect's, so no import names are read.
    for (auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); d->Name != 0; ++d) {
        for (auto* t = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk); t->u1.Function != 0; ++t) {
            if (reinterpret_cast<void*>(t->u1.Function) == connect) return reinterpret_cast<void**>(&t->u1.Function);
        }
    }
    return nullptr;
}

}  // namespace

// call_once patches at most once per process; every later call returns the first outcome.
bool Install() {
    static std::once_flag once;
    static bool installed = false;
    std::call_once(once, [] {
        HMODULE sockets = ::LoadLibraryA("ws2_32.dll");
        HMODULE library = ::LoadLibraryA("wininet.dll");
        if (!sockets || !library) return;
        void* connect = reinterpret_cast<void*>(::GetProcAddress(sockets, "connect"));
        void** entry = connect ? ConnectEntry(library, connect) : nullptr;
        if (!entry) return;
        gRealConnect = reinterpret_cast<ConnectCall>(connect);
        DWORD was = 0;
        // The import table is made writable for the single write, and its previous protection,
        // kept in `was`, is put back afterwards.
        if (!::VirtualProtect(entry, sizeof *entry, PAGE_READWRITE, &was)) return;
        // One pointer-sized write: a call under way in another thread sees the old or the new entry.
        ::InterlockedExchangePointer(entry, reinterpret_cast<void*>(&CaughtConnect));
        ::VirtualProtect(entry, sizeof *entry, was, &was);
        // Reached only after the write; any earlier return leaves Install false for good.
        installed = true;
    });
    return installed;
}

// The destructor clears the pointer rather than restoring an earlier capture.
ControlCapture::ControlCapture() { tCapture = this; }
ControlCapture::~ControlCapture() { tCapture = nullptr; }

// Holds a reference, so the address passed in must outlive the guard.
DataGuard::DataGuard(const sockaddr_storage& controlAddress) : control(controlAddress) { tGuard = this; }
DataGuard::~DataGuard() { tGuard = nullptr; }

}  // namespace tavrix::ftp_data
