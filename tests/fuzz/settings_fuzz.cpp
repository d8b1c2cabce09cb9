// The settings file: read, written and read again, the second writing is the
// first one byte for byte.
#include "core/settings.h"
#include "fuzz/fuzz_support.h"

using namespace tavrix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FuzzCore t(MarlekMode());
    const std::string path = std::string(fuzz::kAppDir) + "marlek.ini";
    t.fs.files[path] = std::string(fuzz::Bytes(data, size));
    ReadSetup(t.core);
    if (WriteSetup(t.core, 0).failed()) return 0;
    const std::string first = t.fs.files[path];
    ReadSetup(t.core);
    FUZZ_CHECK(!WriteSetup(t.core, 0).failed());
    FUZZ_CHECK(t.fs.files[path] == first);
    return 0;
}
