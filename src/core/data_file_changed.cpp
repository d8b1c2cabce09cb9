#include "core/data_file_changed.h"

#include "core/data_file.h"

namespace tavrix {
namespace {

constexpr std::uint64_t kRecentLookMs = 3 * kSettleMs;

}  // namespace

bool DataFileChanged(Core& core) {
    const auto stamp = core.svc.fs->Stamp(DataFileSavePath(core));
    if (!stamp) return false;
    // The user chose to keep the edits over this version of the file.
    if (core.dataFile.gReloadDeclinedStamp == stamp) return false;
    return !core.dataFile.gDataFileStampKnown || *stamp != core.dataFile.gDataFileStamp;
}

Settling DataFileSettling(Core& core, const std::string& path) {
    const auto stamp = core.svc.fs->Stamp(path);
    if (!stamp) return Settling::Settled;
    const std::uint64_t now = core.svc.clock->TickMs();
    auto& look = core.dataFile.gSettleLook;
    // The same program names the same file the same way each time.
    const bool samePath = look && look->path == path;
    if (samePath && look->stamp == *stamp) return now - look->tickMs >= kSettleMs ? Settling::Settled : Settling::FirstLook;
    // A change since a look long ago is only a new version, not a writer.
    const bool recent = samePath && now - look->tickMs <= kRecentLookMs;
    const Settling seen = recent ? Settling::Changing : Settling::FirstLook;
    look = DataFileState::SettleLook{path, *stamp, now};
    return seen;
}

}  // namespace tavrix
