// The command line of both programs: any text is read without harm, and a
// data file it names has one of the data file extensions.
#include "core/command_line.h"
#include "core/path_routines.h"
#include "engine/send_keys_parser.h"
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
        if (after != before) {
            const std::string name = UpperCaseAscii(t.core.settings.DataFileName);
            FUZZ_CHECK(name.ends_with(".EDF") || name.ends_with(".DAT"));
        }
        IsNumeric(input);
        NumericToInteger(input);
    }
    return 0;
}
