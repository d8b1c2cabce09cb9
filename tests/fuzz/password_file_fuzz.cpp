// The password options file: whatever it holds, it is read without harm and
// the options read from it can always be saved and read back the same.
#include "core/password_file.h"
#include "fuzz/fuzz_support.h"

using namespace tavrix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FuzzCore t(MarlekMode());
    t.fs.files[PasswordOptionsFile(t.core)] = std::string(fuzz::Bytes(data, size));
    LoadPasswordFile(t.core);
    const auto first = t.core.password.gPwdOptions;
    FUZZ_CHECK(!SavePasswordFile(t.core).failed());
    LoadPasswordFile(t.core);
    FUZZ_CHECK(t.core.password.gPwdOptions == first);
    return 0;
}
