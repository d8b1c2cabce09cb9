#pragma once
// The memory status and free disk space that the multi-event conditions read.
#include "engine/multi_event.h"

namespace tavrix::win {

class SystemMemoryAndDisk : public SystemMeasures {
public:
    double AvailablePhysicalBytes() override;
    double AvailableVirtualBytes() override;
    double FreeDiskBytes(const std::string& folder) override;
};

}  // namespace tavrix::win
