// A stand-in for the system's Assisted Telephony library: it records each call
// request in the file TAVRIX_STANDIN_LOG names and answers with the code in
// TAVRIX_TAPI_RESULT (0 when unset).
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {
std::string Text(const char* s) { return s ? s : "(null)"; }
}  // namespace

extern "C" __declspec(dllexport) LONG WINAPI tapiRequestMakeCallA(LPCSTR number, LPCSTR app, LPCSTR party,
                                                                  LPCSTR comment) {
    if (const char* path = std::getenv("TAVRIX_STANDIN_LOG")) {
        if (FILE* f = std::fopen(path, "ab")) {
            const std::string line = "tapiRequestMakeCallA number=" + Text(number) + " app=" + Text(app) +
                                     " party=" + Text(party) + " comment=" + Text(comment) + "\n";
            std::fputs(line.c_str(), f);
            std::fclose(f);
        }
    }
    const char* result = std::getenv("TAVRIX_TAPI_RESULT");
    return result ? LONG(std::strtol(result, nullptr, 10)) : 0;
}
