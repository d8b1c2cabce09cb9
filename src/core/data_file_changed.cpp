#include "core/data_file_changed.h"

#include "core/data_file.h"

namespace tavrix {

bool DataFileChanged(Core& core) {
    const auto stamp = core.svc.fs->Stamp(DataFileSavePath(core));
    if (!stamp) return false;
    // The user chose to keep the edits over this version of the file.
    if (core.gReloadDeclinedStamp == stamp) return false;
    return !core.gDataFileStampKnown || *stamp != core.gDataFileStamp;
}

}  // namespace tavrix
