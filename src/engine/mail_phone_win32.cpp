/*
 * Loads the system's mail and telephony libraries only when a call first needs them, and sends
 * each request to the matching entry point cast to its own signature. Each wrapper returns the
 * library's status as a long, or a fixed code when the library or the entry point is absent, so
 * callers handle a missing library like any failed call. Each wrapper owns one LoadedLibrary,
 * which tries the load once and frees the module when the wrapper ends. Text arguments are copied
 * into local buffers that live until the call returns.
 */
#include "engine/mail_phone_win32.h"

#include <mapi.h>

#include <vector>

namespace tavrix {
namespace {

// The entry points' own types, with no user interface (flags 0).
using LogonFn = ULONG(WINAPI*)(ULONG_PTR, LPSTR, LPSTR, FLAGS, ULONG, LPLHANDLE);
using SendMailFn = ULONG(WINAPI*)(LHANDLE, ULONG_PTR, lpMapiMessage, FLAGS, ULONG);
using LogoffFn = ULONG(WINAPI*)(LHANDLE, ULONG_PTR, FLAGS, ULONG);
using MakeCallFn = LONG(WINAPI*)(LPCSTR, LPCSTR, LPCSTR, LPCSTR);
// RequestMakeCall returns this when the library or its entry point cannot be found, in place of a
// result from the call.
constexpr long kTapiUnknown = -1;

template <typename Fn>
Fn EntryAs(LoadedLibrary& library, const char* name) {
    // The cast goes through void* to turn the generic FARPROC into the typed pointer. A null entry
    // stays null, so every caller tests the result before calling it.
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(library.Entry(name)));
}

// The records take writable pointers; the texts live in these copies.
LPSTR Writable(std::vector<char>& copy, const std::string& text) {
    // The caller's vector owns the copy, so the returned pointer is valid only while that vector
    // lives and is not assigned again. That is why each field of a record gets its own vector.
    copy.assign(text.begin(), text.end());
    // std::string iterators do not include the terminator, so it is added here: "abc" becomes four
    // chars.
    copy.push_back('\0');
    return copy.data();
}

}  // namespace

LoadedLibrary::~LoadedLibrary() {
    // Only a module that a load actually produced is freed; a failed or untried load leaves
    // module_ null.
    if (module_) ::FreeLibrary(module_);
}

FARPROC LoadedLibrary::Entry(const char* name) {
    // tried_ makes the load a single attempt: after a failure, later calls return null at once and
    // never retry.
    if (!tried_) {
        tried_ = true;
        // From the system folder alone: these are the system's libraries, and
        // a copy beside the program or in the current folder is not.
        module_ = ::LoadLibraryExA(name_.c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    }
    // A loaded library without that export also gives null.
    return module_ ? ::GetProcAddress(module_, name) : nullptr;
}

long SimpleMapiMail::Logon(const std::string& profile, const std::string& password, MailSession& session) {
    const auto logon = EntryAs<LogonFn>(library_, "MAPILogon");
    if (!logon) return kMapiNoLibrary;
    std::vector<char> p, w;
    LHANDLE handle = 0;
    const ULONG result = logon(0, Writable(p, profile), Writable(w, password), 0, 0, &handle);
    // Clears the password copy once the call has returned, before the vector releases it.
    std::fill(w.begin(), w.end(), '\0');
    // The session is set only on success; on failure the caller's session is left untouched.
    if (result == SUCCESS_SUCCESS) session = MailSession(handle);
    return long(result);
}

long SimpleMapiMail::SendMail(MailSession session, const MailMessage& message) {
    const auto send = EntryAs<SendMailFn>(library_, "MAPISendMail");
    if (!send) return kMapiNoLibrary;
    // Every pointer in the record points into these locals, which stay alive through the
    // synchronous call below.
    std::vector<char> subject, note, type, name, path, file;
    MapiRecipDesc recipient{};
    recipient.ulRecipClass = MAPI_TO;
    recipient.lpszName = Writable(name, message.recipientName);
    recipient.lpszAddress = nullptr;  // the mail system resolves the name
    MapiFileDesc attachment{};
    MapiMessage record{};
    record.lpszSubject = Writable(subject, message.subject);
    record.lpszNoteText = Writable(note, message.noteText);
    // The message type is passed as an empty text rather than as a null pointer.
    record.lpszMessageType = Writable(type, "");
    record.nRecipCount = 1;
    record.lpRecips = &recipient;
    if (message.attachment) {
        // ULONG(-1) is the Simple MAPI value for an attachment that has no position in the note
        // text.
        attachment.nPosition = ULONG(-1);
        attachment.lpszPathName = Writable(path, message.attachment->pathName);
        attachment.lpszFileName = Writable(file, message.attachment->fileName);
        record.nFileCount = 1;
        record.lpFiles = &attachment;
    }
    // Without an attachment, nFileCount and lpFiles keep their zeroed values, so the message goes
    // with no files.
    return long(send(LHANDLE(session), 0, &record, 0, 0));
}

long SimpleMapiMail::Logoff(MailSession session) {
    const auto logoff = EntryAs<LogoffFn>(library_, "MAPILogoff");
    if (!logoff) return kMapiNoLibrary;
    return long(logoff(LHANDLE(session), 0, 0, 0));
}

long TapiPhone::RequestMakeCall(const std::string& number, const std::string& appName, const std::string& calledParty,
                                const std::string& comment) {
    const auto call = EntryAs<MakeCallFn>(library_, "tapiRequestMakeCallA");
    if (!call) return kTapiUnknown;
    // The ANSI entry takes const pointers, so the strings' own buffers are passed without copies,
    // and the result comes back unchanged.
    return long(call(number.c_str(), appName.c_str(), calledParty.c_str(), comment.c_str()));
}

}  // namespace tavrix
