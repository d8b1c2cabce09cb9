// The data file in both formats: whatever a load makes of the bytes, a save
// and a second load give the same table back, and a conversion keeps the
// bytes it started from. The first save protects the plain passwords an
// older file holds; from then on every load and save gives the same bytes
// and table again, and each password still reveals the text it held, NUL
// bytes and all.
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "core/data_file.h"
#include "core/data_file_io.h"
#include "core/data_file_reload.h"
#include "core/event_table.h"
#include "core/password_codec.h"
#include "fuzz/fuzz_support.h"

using namespace tavrix;

namespace {

constexpr int kRunAsPasswordPart = 2;
constexpr int kInetPasswordPart = 4;

struct Split {
    std::string rest;  // the value with its password part left out
    std::optional<std::string> password;
};

// The password part as the program reads it, and the rest of the value.
Split SplitPassword(std::string_view value, int index, SecretProtector& secrets) {
    std::size_t begin = 0;
    for (int i = 0; i < index; ++i) {
        const std::size_t bar = value.find('|', begin);
        if (bar == std::string_view::npos) return {std::string(value), std::string()};
        begin = bar + 1;
    }
    const std::size_t end = std::min(value.find('|', begin), value.size());
    Split split;
    split.rest = std::string(value.substr(0, begin)) + std::string(value.substr(end));
    split.password = RevealPassword(secrets, value.substr(begin, end - begin));
    return split;
}

void Report(std::size_t e, int f, const std::string& before, const std::string& after) {
    std::fprintf(stderr, "event %zu field %d: \"%s\" became \"%s\"\n", e, f, before.c_str(), after.c_str());
}

// The same events, the protection of plain passwords aside.
bool SameApartFromProtection(const EventList& plain, const EventList& saved, SecretProtector& secrets) {
    if (plain.size() != saved.size()) return false;
    bool same = true;
    for (std::size_t e = 0; e < plain.size(); ++e) {
        for (int f = 0; f < kFieldCount; ++f) {
            const std::string before = plain[e][f], after = saved[e][f];
            if (before == after) continue;
            const int part = f == fldRunAs ? kRunAsPasswordPart : f == fldInetParams ? kInetPasswordPart : -1;
            if (part >= 0) {
                const Split a = SplitPassword(before, part, secrets), b = SplitPassword(after, part, secrets);
                if (a.rest == b.rest && a.password && a.password == b.password) continue;
            }
            Report(e, f, before, after);
            same = false;
        }
    }
    return same;
}

}  // namespace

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
    const EventList first = t.core.EventTable;
    const bool converted = !t.core.dataFile.gConvertedDataFile.empty();

    // A save writes only what adds something of ours: an edit, say.
    t.core.EventTable.Edit(0);
    FUZZ_CHECK(SaveDataFile(t.core).saved());
    if (converted) FUZZ_CHECK(t.fs.files[path + ".old"] == input);
    const std::string written = t.fs.files[path];
    FUZZ_CHECK(written.compare(0, kDataFileHeader.size(), kDataFileHeader) == 0);

    FUZZ_CHECK(!LoadDataFile(t.core).failed());
    FUZZ_CHECK(t.core.dataFile.gConvertedDataFile.empty());
    FUZZ_CHECK(SameApartFromProtection(first, t.core.EventTable, t.protector));
    const EventList second = t.core.EventTable;

    t.core.EventTable.Edit(0);
    FUZZ_CHECK(SaveDataFile(t.core).saved());
    FUZZ_CHECK(t.fs.files[path] == written);
    FUZZ_CHECK(!LoadDataFile(t.core).failed());
    FUZZ_CHECK(t.core.EventTable == second);
    return 0;
}
