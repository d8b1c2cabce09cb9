// The settings file: read, written and read again, the second writing is the
// first one byte for byte. Then the input becomes values a program sets (a
// subject, a path, a message typed by the user): each is written and read
// back as it was set, with its blanks, tabs and quotes.
#include "core/settings.h"
#include "core/settings_file.h"
#include "fuzz/fuzz_support.h"

#include <array>

using namespace tavrix;

namespace {

// A value the writer can hold on one line; an empty one reads as the key's
// default, so it is not one of them.
std::string AsSetValue(std::string_view bytes) {
    std::string value;
    for (char c : bytes)
        if (c != '\r' && c != '\n') value += c;
    return value;
}

}  // namespace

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

    // Three values cut from the input, so one run tries different ends.
    const std::string whole = AsSetValue(fuzz::Bytes(data, size));
    const std::size_t third = whole.size() / 3;
    const std::array<std::string, 3> values = {whole.substr(0, third), whole.substr(third, third),
                                               whole.substr(2 * third)};
    Settings& s = t.core.settings;
    const std::array<std::string*, 3> keys = {&s.nEmailSubj, &s.PwdMessage1, &s.WFPath};
    for (std::size_t i = 0; i < keys.size(); ++i)
        if (!values[i].empty()) *keys[i] = values[i];
    const Settings set = s;
    FUZZ_CHECK(!WriteSetup(t.core, 0).failed());
    ReadSetup(t.core);
    for (std::size_t i = 0; i < keys.size(); ++i)
        if (!values[i].empty()) {
            if (*keys[i] != values[i])
                std::fprintf(stderr, "\"%s\" read back as \"%s\"\n", values[i].c_str(), keys[i]->c_str());
            FUZZ_CHECK(*keys[i] == values[i]);
        }
    FUZZ_CHECK(s.nEmailSubj == set.nEmailSubj && s.PwdMessage1 == set.PwdMessage1 && s.WFPath == set.WFPath);
    return 0;
}
