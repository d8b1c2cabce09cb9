#pragma once
// The service control manager, opened with only the rights each call needs,
// so a user without administrator rights still reads the true state and can
// do what the manager grants. Every handle is closed again.
#include <string>
#include <string_view>

namespace tavrix::win {

// The service can be opened for status queries.
bool ServiceExists(std::string_view name);
// Its state as a word ("Running", "Paused", ...); "" on any failure.
std::string ServiceStateText(std::string_view name);

// True when the manager accepted the request. A start of a service that
// already runs counts as accepted: it runs.
bool StartServiceByName(std::string_view name);
bool StopServiceByName(std::string_view name);
bool PauseServiceByName(std::string_view name);
bool ContinueServiceByName(std::string_view name);

enum class InstallServiceResult { Created, AlreadyThere, Failed };
// An interactive own-process service that starts with the system, running
// `commandLine` (its program path quoted by the caller).
InstallServiceResult InstallService(std::string_view name, std::string_view displayName,
                                    const std::string& commandLine);
// True when the service is gone or marked for removal.
bool RemoveService(std::string_view name);

struct ServiceConfig {
    std::string imagePath;
    std::string displayName;
    unsigned long startType = 0;
    unsigned long serviceType = 0;
};
// False when the service cannot be opened or its configuration read.
bool ReadServiceConfig(std::string_view name, ServiceConfig& config);

}  // namespace tavrix::win
