/*
 * Supplies the core's clock, date and time text, secret protection, key derivation, random bytes
 * and prompts from the Windows APIs. LocalDateTime and SYSTEMTIME are converted field by field
 * both ways, so the formatters can use the user locale's own routines and fall back to fixed forms
 * when those fail. Secrets are sealed with DPAPI for the local machine. The output the system
 * allocates is owned by UniqueLocalMemory and freed on the way out. Message boxes and file dialogs
 * get a visible, enabled window of the calling thread as owner when there is one.
 */
#include "win/system_services_win32.h"

#include <bcrypt.h>
#include <commdlg.h>
#include <wincrypt.h>

#include <algorithm>
#include <vector>

#include "win/file_dialogs_win32.h"
#include "win/handles.h"

namespace tavrix::win {

LocalDateTime FromSystemTime(const SYSTEMTIME& st) {
    return LocalDateTime{st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond, st.wMilliseconds, st.wDayOfWeek};
}

SYSTEMTIME ToSystemTime(const LocalDateTime& t) {
    SYSTEMTIME st{};
    st.wYear = WORD(t.year);
    st.wMonth = WORD(t.month);
    st.wDay = WORD(t.day);
    // The weekday is recomputed from the date, so it always agrees with year, month and day.
    st.wDayOfWeek = WORD(WeekdayOf(t.year, t.month, t.day));
    st.wHour = WORD(t.hour);
    st.wMinute = WORD(t.minute);
    st.wSecond = WORD(t.second);
    st.wMilliseconds = WORD(t.millisecond);
    return st;
}

bool LocalTimeOfFileTime(const FILETIME& utc, LocalDateTime& local) {
    SYSTEMTIME utcTime{}, localTime{};
    // A null time zone means the current one; local is left untouched on failure.
    if (!::FileTimeToSystemTime(&utc, &utcTime) || !::SystemTimeToTzSpecificLocalTime(nullptr, &utcTime, &localTime))
        return false;
    local = FromSystemTime(localTime);
    return true;
}

LocalDateTime SystemClock::Now() const {
    SYSTEMTIME st{};
    ::GetLocalTime(&st);
    return FromSystemTime(st);
}

namespace {

std::string FormatDate(const LocalDateTime& t, DWORD flags) {
    const SYSTEMTIME st = ToSystemTime(t);
    char buf[256] = {};
    const int n = ::GetDateFormatA(LOCALE_USER_DEFAULT, flags, &st, nullptr, buf, sizeof buf);
    // n counts the terminator, so any success is above zero; on failure the fixed month-day-year
    // form is used.
    return n > 0 ? std::string(buf) : FormatMonthDayYear(t);
}

}  // namespace

std::string SystemDateTimeFormat::ShortDate(const LocalDateTime& t) const { return FormatDate(t, DATE_SHORTDATE); }
std::string SystemDateTimeFormat::LongDate(const LocalDateTime& t) const { return FormatDate(t, DATE_LONGDATE); }

std::string SystemDateTimeFormat::TimeText(const LocalDateTime& t) const {
    const SYSTEMTIME st = ToSystemTime(t);
    char buf[128] = {};
    const int n = ::GetTimeFormatA(LOCALE_USER_DEFAULT, 0, &st, nullptr, buf, sizeof buf);
    // As with dates: a failed locale call falls back to a fixed 24-hour form.
    return n > 0 ? std::string(buf) : FormatHms24(t);
}

TimeMarkers SystemDateTimeFormat::Markers() const {
    TimeMarkers markers;
    char buf[64] = {};
    // A result of 1 is only the terminator, an empty marker, and leaves the default in place.
    if (::GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_S1159, buf, sizeof buf) > 1) markers.am = buf;
    if (::GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_S2359, buf, sizeof buf) > 1) markers.pm = buf;
    return markers;
}

std::optional<std::string> MachineSecretProtector::Protect(std::string_view plain) {
    // DATA_BLOB takes a non-const pointer; the input is only read.
    DATA_BLOB in{DWORD(plain.size()), reinterpret_cast<BYTE*>(const_cast<char*>(plain.data()))};
    DATA_BLOB out{};
    // LOCAL_MACHINE lets any account on this machine unprotect the blob; UI_FORBIDDEN makes the
    // call fail rather than show a prompt.
    if (!::CryptProtectData(&in, L"Tavrix", nullptr, nullptr, nullptr,
                            CRYPTPROTECT_LOCAL_MACHINE | CRYPTPROTECT_UI_FORBIDDEN, &out))
        return std::nullopt;
    // owner releases the system's buffer when the function returns, after the string has copied
    // it.
    UniqueLocalMemory owner(out.pbData);
    return std::string(reinterpret_cast<const char*>(out.pbData), out.cbData);
}

std::optional<std::string> MachineSecretProtector::Unprotect(std::string_view blob) {
    DATA_BLOB in{DWORD(blob.size()), reinterpret_cast<BYTE*>(const_cast<char*>(blob.data()))};
    DATA_BLOB out{};
    if (!::CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        return std::nullopt;
    UniqueLocalMemory owner(out.pbData);
    // The plain text is copied first; the system buffer is then wiped before owner frees it.
    std::string plain(reinterpret_cast<const char*>(out.pbData), out.cbData);
    ::SecureZeroMemory(out.pbData, out.cbData);
    return plain;
}

namespace {

// An algorithm provider closed at the end of its owner.
class AlgorithmProvider {
public:
    // A failed open leaves handle_ null, which callers test through get().
    AlgorithmProvider(const wchar_t* algorithm, ULONG flags) {
        if (!BCRYPT_SUCCESS(::BCryptOpenAlgorithmProvider(&handle_, algorithm, nullptr, flags))) handle_ = nullptr;
    }
    ~AlgorithmProvider() {
        if (handle_) ::BCryptCloseAlgorithmProvider(handle_, 0);
    }
    AlgorithmProvider(const AlgorithmProvider&) = delete;
    AlgorithmProvider& operator=(const AlgorithmProvider&) = delete;
    BCRYPT_ALG_HANDLE get() const { return handle_; }

private:
    BCRYPT_ALG_HANDLE handle_ = nullptr;
};

PUCHAR Bytes(std::string_view text) { return reinterpret_cast<PUCHAR>(const_cast<char*>(text.data())); }

}  // namespace

std::optional<std::string> MachineSecretProtector::DeriveKey(std::string_view password, std::string_view salt,
                                                             std::uint32_t iterations, std::size_t length) {
    // The HMAC flag lets the SHA-256 provider serve as PBKDF2's pseudo-random function.
    AlgorithmProvider hmac(BCRYPT_SHA256_ALGORITHM, BCRYPT_ALG_HANDLE_HMAC_FLAG);
    if (!hmac.get()) return std::nullopt;
    // The key is written straight into a string of the requested length: a length of 32 gives 32
    // bytes.
    std::string key(length, '\0');
    if (!BCRYPT_SUCCESS(::BCryptDeriveKeyPBKDF2(hmac.get(), Bytes(password), ULONG(password.size()), Bytes(salt),
                                                ULONG(salt.size()), iterations, Bytes(key), ULONG(key.size()), 0)))
        return std::nullopt;
    return key;
}

std::optional<std::string> MachineSecretProtector::RandomBytes(std::size_t count) {
    std::string bytes(count, '\0');
    // A null algorithm with the system-preferred flag uses the system's default generator.
    if (!BCRYPT_SUCCESS(::BCryptGenRandom(nullptr, Bytes(bytes), ULONG(bytes.size()), BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
        return std::nullopt;
    return bytes;
}

HWND UserWindow(HWND fallback) {
    const DWORD thread = ::GetCurrentThreadId();
    // Walks top-level windows in z-order from the top, so the first match is the frontmost window
    // of this thread.
    for (HWND w = ::GetTopWindow(nullptr); w; w = ::GetWindow(w, GW_HWNDNEXT)) {
        // Windows of other threads, even in this process, are skipped.
        if (::GetWindowThreadProcessId(w, nullptr) != thread) continue;
        if (!::IsWindowVisible(w) || !::IsWindowEnabled(w)) continue;
        // A tip or an open menu is no place the user works in.
        char cls[32] = {};
        ::GetClassNameA(w, cls, sizeof cls);
        if (::lstrcmpiA(cls, "tooltips_class32") == 0 || ::lstrcmpA(cls, "#32768") == 0) continue;
        return w;
    }
    return fallback;
}

PromptAnswer MessageBoxPrompt::Ask(const PromptRequest& request) {
    UINT style = MB_SETFOREGROUND;
    switch (request.buttons) {
        case PromptButtons::Ok: style |= MB_OK; break;
        case PromptButtons::YesNo: style |= MB_YESNO; break;
        case PromptButtons::YesNoCancel: style |= MB_YESNOCANCEL; break;
        case PromptButtons::OkCancel: style |= MB_OKCANCEL; break;
    }
    switch (request.icon) {
        case PromptIcon::None: break;
        case PromptIcon::Information: style |= MB_ICONINFORMATION; break;
        case PromptIcon::Question: style |= MB_ICONQUESTION; break;
        case PromptIcon::Exclamation: style |= MB_ICONEXCLAMATION; break;
        case PromptIcon::Critical: style |= MB_ICONERROR; break;
    }
    // defaultButton counts from zero: 1 picks the second button, 2 the third, any other value the
    // first.
    if (request.defaultButton == 1) style |= MB_DEFBUTTON2;
    if (request.defaultButton == 2) style |= MB_DEFBUTTON3;
    switch (::MessageBoxA(UserWindow(owner), request.text.c_str(), request.title.c_str(), style)) {
        case IDYES: return PromptAnswer::Yes;
        case IDNO: return PromptAnswer::No;
        case IDCANCEL: return PromptAnswer::Cancel;
        // IDOK and any other result, such as the 0 of a failed call, map to Ok.
        default: return PromptAnswer::Ok;
    }
}

std::optional<OpenFileResult> MessageBoxPrompt::OpenFile(const OpenFileRequest& request) {
    // The dialog's owner is picked the same way as for Ask.
    return ShowFileDialog(UserWindow(owner), request, FileDialogKind::Open);
}

}  // namespace tavrix::win
