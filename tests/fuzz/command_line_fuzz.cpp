// The command line of both programs: any text is read without harm, and a
// data file it names is taken only when it exists.
#include "core/command_line.h"
#include "core/path_routines.h"
#include "fuzz/fuzz_support.h"

using namespace tavrix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input = fuzz::Bytes(data, size);
    for (const ProgramMode& mode : {MarlekMode(), WexloMode()}) {
        fuzz::FuzzCore t(mode);
        t.fs.files[std::string(fuzz::kAppDir) + "Other.edf"] = "!Tavrix 3!\r\n";
        const std::string before = JoinPath(t.core.settings.DataFilePath, t.core.settings.DataFileName);
        ParseCommandLine(t.core, input);
        const std::string after = JoinPath(t.core.settings.DataFilePath, t.core.settings.DataFileName);
        if (after != before) FUZZ_CHECK(t.fs.files.count(after) != 0);
        IsNumeric(input);
        NumericToInteger(input);
    }
    return 0;
}
