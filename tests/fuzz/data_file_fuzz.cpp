// The data file in both formats: whatever a load makes of the bytes, a save
// and a second load give the same table back, and a conversion keeps the
// bytes it started from.
#include "core/data_file.h"
#include "core/event_table.h"
#include "fuzz/fuzz_support.h"

using namespace tavrix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input = fuzz::Bytes(data, size);
    // The first byte picks the program: the runner converts silently, the
    // main program is told yes.
    const bool runner = size > 0 && (data[0] & 1);
    fuzz::FuzzCore t(runner ? WexloMode() : MarlekMode());
    const std::string path = std::string(fuzz::kAppDir) + "Event.edf";
    t.fs.files[path] = std::string(input);
    t.prompt.answers = {PromptAnswer::Yes};

    FUZZ_CHECK(!LoadDataFile(t.core).failed());
    UpdateEventCount(t.core);
    const EventList first = t.core.EventTable;
    const bool converted = !t.core.gConvertedDataFile.empty();

    FUZZ_CHECK(SaveDataFile(t.core).saved());
    if (converted) FUZZ_CHECK(t.fs.files[path + ".old"] == input);
    const std::string written = t.fs.files[path];
    FUZZ_CHECK(written.compare(0, kDataFileHeader.size(), kDataFileHeader) == 0);

    FUZZ_CHECK(!LoadDataFile(t.core).failed());
    UpdateEventCount(t.core);
    FUZZ_CHECK(t.core.gConvertedDataFile.empty());
    for (std::size_t e = 0; e < first.size() && e < t.core.EventTable.size(); ++e)
        for (int f = 0; f < kFieldCount; ++f)
            if (first[e][f] != t.core.EventTable[e][f])
                std::fprintf(stderr, "event %zu field %d: \"%s\" became \"%s\"\n", e, f, first[e][f].c_str(),
                             t.core.EventTable[e][f].c_str());
    FUZZ_CHECK(t.core.EventTable == first);
    FUZZ_CHECK(SaveDataFile(t.core).saved());
    FUZZ_CHECK(t.fs.files[path] == written);
    return 0;
}
