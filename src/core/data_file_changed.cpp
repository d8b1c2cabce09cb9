#include "core/data_file_changed.h"

#include "core/data_file.h"

namespace tavrix {

bool DataFileChanged(Core& core) {
    const auto stamp = core.svc.fs->Stamp(DataFileSavePath(core));
    if (!stamp) return false;
    return !core.gDataFileStampKnown || *stamp != core.gDataFileStamp;
}

}  // namespace tavrix
