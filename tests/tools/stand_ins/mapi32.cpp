// A stand-in for the system's Simple MAPI library: it records every call and
// its records in the file TAVRIX_STANDIN_LOG names and answers with the codes
// the test chose (TAVRIX_MAPI_LOGON: one code per logon, comma-separated;
// TAVRIX_MAPI_SEND). Placed beside a test exe and preferred to Wine's own
// through WINEDLLOVERRIDES.
#include <windows.h>

#include <mapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Counts MAPILogon calls for the life of the process and is never reset, so the first logon reads
// field 0 of TAVRIX_MAPI_LOGON, the second field 1, and so on.
int logons = 0;

// Appends one line to the file TAVRIX_STANDIN_LOG names, opening and closing it on every call so
// each line is flushed by the time the call returns; with the variable unset nothing is recorded.
void Record(const std::string& line) {
    const char* path = std::getenv("TAVRIX_STANDIN_LOG");
    if (!path) return;
    if (FILE* f = std::fopen(path, "ab")) {
        std::fputs((line + "\n").c_str(), f);
        std::fclose(f);
    }
}

std::string Text(const char* s) { return s ? s : "(null)"; }

// Drops one comma-separated field per step and parses what is left. With "0,3", n=0 gives 0, n=1
// gives 3, and n=2 finds no comma and gives 0. An unset variable and a non-number also give 0.
ULONG NthCode(const char* variable, int n) {
    const char* list = std::getenv(variable);
    if (!list) return 0;
    std::string codes = list;
    for (int i = 0; i < n; ++i) {
        const auto comma = codes.find(',');
        if (comma == std::string::npos) return 0;
        codes.erase(0, comma + 1);
    }
    return ULONG(std::strtoul(codes.c_str(), nullptr, 10));
}

}  // namespace

extern "C" __declspec(dllexport) ULONG WINAPI MAPILogon(ULONG_PTR, LPSTR profile, LPSTR password, FLAGS flags, ULONG,
                                                        LPLHANDLE session) {
    Record("MAPILogon profile=" + Text(profile) + " password=" + Text(password) + " flags=" + std::to_string(flags));
    const ULONG code = NthCode("TAVRIX_MAPI_LOGON", logons++);
    // Only a logon answered with 0 hands back a session, the fixed 4242 that MAPISendMail and
    // MAPILogoff then record.
    if (code == 0 && session) *session = 4242;
    return code;
}

extern "C" __declspec(dllexport) ULONG WINAPI MAPISendMail(LHANDLE session, ULONG_PTR, lpMapiMessage m, FLAGS flags,
                                                           ULONG) {
    std::string line = "MAPISendMail session=" + std::to_string(session) + " flags=" + std::to_string(flags);
    if (m) {
        line += " subject=" + Text(m->lpszSubject) + " note=" + Text(m->lpszNoteText) + " type=" +
                Text(m->lpszMessageType) + " recips=" + std::to_string(m->nRecipCount);
        // Each recipient adds its name and class to the same line, in the order of the message's
        // array.
        for (ULONG i = 0; i < m->nRecipCount; ++i)
            line += " to=" + Text(m->lpRecips[i].lpszName) + " class=" + std::to_string(m->lpRecips[i].ulRecipClass);
        line += " files=" + std::to_string(m->nFileCount);
        for (ULONG i = 0; i < m->nFileCount; ++i)
            line += " path=" + Text(m->lpFiles[i].lpszPathName) + " name=" + Text(m->lpFiles[i].lpszFileName);
    }
    Record(line);
    // Every send answers with the first field of TAVRIX_MAPI_SEND, whatever number of sends came
    // before.
    return NthCode("TAVRIX_MAPI_SEND", 0);
}

extern "C" __declspec(dllexport) ULONG WINAPI MAPILogoff(LHANDLE session, ULONG_PTR, FLAGS, ULONG) {
    Record("MAPILogoff session=" + std::to_string(session));
    return 0;
}
