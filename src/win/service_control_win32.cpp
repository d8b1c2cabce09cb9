/*
 * Puts the service control manager behind functions that take a service name. Each function opens
 * the manager and then the service with the one right its step needs. Both handles are held in
 * ScHandle, so they close when the function returns. The result comes back as a bool, a state word
 * or an enum. Control carries the stop, pause and continue requests, which differ only in right
 * and control code. Start and remove treat one known error as success, so a repeated call still
 * succeeds.
 */
#include "win/service_control_win32.h"

#include <windows.h>

#include <vector>

#include "core/runner_start_stop.h"

namespace tavrix::win {
namespace {

// Owns one service handle. Copying is deleted so no handle is closed twice, and a null handle is
// allowed and skipped when destroyed.
class ScHandle {
public:
    explicit ScHandle(SC_HANDLE h) : h_(h) {}
    ~ScHandle() {
        if (h_) ::CloseServiceHandle(h_);
    }
    ScHandle(const ScHandle&) = delete;
    ScHandle& operator=(const ScHandle&) = delete;
    SC_HANDLE get() const { return h_; }
    explicit operator bool() const { return h_ != nullptr; }

private:
    SC_HANDLE h_;
};

// Null machine and database names open the active services database of the local machine.
ScHandle OpenManager(DWORD rights) { return ScHandle(::OpenSCManagerA(nullptr, nullptr, rights)); }

ScHandle OpenService(const ScHandle& manager, std::string_view name, DWORD rights) {
    // A failed manager open passes through as an empty handle, so callers only need to test the
    // service handle.
    if (!manager) return ScHandle(nullptr);
    const std::string owned(name);
    return ScHandle(::OpenServiceA(manager.get(), owned.c_str(), rights));
}

bool Control(std::string_view name, DWORD right, DWORD control) {
    ScHandle manager = OpenManager(SC_MANAGER_CONNECT);
    ScHandle service = OpenService(manager, name, right);
    if (!service) return false;
    SERVICE_STATUS status{};
    // status receives the service's latest state but is not read; only whether the manager
    // accepted the control matters.
    return ::ControlService(service.get(), control, &status) != FALSE;
}

}  // namespace

bool ServiceExists(std::string_view name) {
    ScHandle manager = OpenManager(SC_MANAGER_CONNECT);
    return bool(OpenService(manager, name, SERVICE_QUERY_STATUS));
}

std::string ServiceStateText(std::string_view name) {
    ScHandle manager = OpenManager(SC_MANAGER_CONNECT);
    ScHandle service = OpenService(manager, name, SERVICE_QUERY_STATUS);
    SERVICE_STATUS status{};
    if (!service || !::QueryServiceStatus(service.get(), &status)) return "";
    return ServiceStateWord(status.dwCurrentState);
}

bool StartServiceByName(std::string_view name) {
    ScHandle manager = OpenManager(SC_MANAGER_CONNECT);
    ScHandle service = OpenService(manager, name, SERVICE_START);
    if (!service) return false;
    // The || reads GetLastError only after StartServiceA has failed, right after the call, before
    // anything else can overwrite it.
    return ::StartServiceA(service.get(), 0, nullptr) != FALSE || ::GetLastError() == ERROR_SERVICE_ALREADY_RUNNING;
}

bool StopServiceByName(std::string_view name) { return Control(name, SERVICE_STOP, SERVICE_CONTROL_STOP); }
bool PauseServiceByName(std::string_view name) {
    return Control(name, SERVICE_PAUSE_CONTINUE, SERVICE_CONTROL_PAUSE);
}
bool ContinueServiceByName(std::string_view name) {
    return Control(name, SERVICE_PAUSE_CONTINUE, SERVICE_CONTROL_CONTINUE);
}

InstallServiceResult InstallService(std::string_view name, std::string_view displayName,
                                    const std::string& commandLine) {
    // Creating needs SC_MANAGER_CREATE_SERVICE beyond connect; when that right is refused the
    // manager open fails and the result is Failed.
    ScHandle manager = OpenManager(SC_MANAGER_CONNECT | SC_MANAGER_CREATE_SERVICE);
    if (!manager) return InstallServiceResult::Failed;
    const std::string n(name), d(displayName);
    // The new service's handle asks only for query rights, enough to know it was made. The null
    // arguments give no load order group, tag, dependencies, account or password, so it runs as
    // LocalSystem.
    ScHandle service(::CreateServiceA(manager.get(), n.c_str(), d.c_str(), SERVICE_QUERY_STATUS,
                                      SERVICE_WIN32_OWN_PROCESS | SERVICE_INTERACTIVE_PROCESS, SERVICE_AUTO_START,
                                      SERVICE_ERROR_NORMAL, commandLine.c_str(), nullptr, nullptr, nullptr, nullptr,
                                      nullptr));
    if (service) return InstallServiceResult::Created;
    // An existing service of that name is reported apart from other failures, so callers can treat
    // it as installed.
    return ::GetLastError() == ERROR_SERVICE_EXISTS ? InstallServiceResult::AlreadyThere
                                                    : InstallServiceResult::Failed;
}

bool RemoveService(std::string_view name) {
    ScHandle manager = OpenManager(SC_MANAGER_CONNECT);
    ScHandle service = OpenService(manager, name, DELETE);
    if (!service) return false;
    // A service already marked for deletion counts as removed, so a second call right after the
    // first still returns true.
    return ::DeleteService(service.get()) != FALSE || ::GetLastError() == ERROR_SERVICE_MARKED_FOR_DELETE;
}

bool ReadServiceConfig(std::string_view name, ServiceConfig& config) {
    ScHandle manager = OpenManager(SC_MANAGER_CONNECT);
    ScHandle service = OpenService(manager, name, SERVICE_QUERY_CONFIG);
    if (!service) return false;
    DWORD needed = 0;
    ::QueryServiceConfigA(service.get(), nullptr, 0, &needed);
    if (needed == 0) return false;
    // The buffer holds the structure and the strings it points into, so the strings are copied out
    // before the buffer goes.
    std::vector<unsigned char> buffer(needed);
    auto* q = reinterpret_cast<QUERY_SERVICE_CONFIGA*>(buffer.data());
    if (!::QueryServiceConfigA(service.get(), q, needed, &needed)) return false;
    // Null string pointers become empty strings.
    config.imagePath = q->lpBinaryPathName ? q->lpBinaryPathName : "";
    config.displayName = q->lpDisplayName ? q->lpDisplayName : "";
    config.startType = q->dwStartType;
    config.serviceType = q->dwServiceType;
    return true;
}

}  // namespace tavrix::win
