#include "win/system_services_win32.h"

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
    st.wDayOfWeek = WORD(WeekdayOf(t.year, t.month, t.day));
    st.wHour = WORD(t.hour);
    st.wMinute = WORD(t.minute);
    st.wSecond = WORD(t.second);
    st.wMilliseconds = WORD(t.millisecond);
    return st;
}

bool LocalTimeOfFileTime(const FILETIME& utc, LocalDateTime& local) {
    SYSTEMTIME utcTime{}, localTime{};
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
    return n > 0 ? std::string(buf) : FormatMonthDayYear(t);
}

}  // namespace

std::string SystemDateTimeFormat::ShortDate(const LocalDateTime& t) const { return FormatDate(t, DATE_SHORTDATE); }
std::string SystemDateTimeFormat::LongDate(const LocalDateTime& t) const { return FormatDate(t, DATE_LONGDATE); }

std::string SystemDateTimeFormat::TimeText(const LocalDateTime& t) const {
    const SYSTEMTIME st = ToSystemTime(t);
    char buf[128] = {};
    const int n = ::GetTimeFormatA(LOCALE_USER_DEFAULT, 0, &st, nullptr, buf, sizeof buf);
    return n > 0 ? std::string(buf) : FormatHms24(t);
}

TimeMarkers SystemDateTimeFormat::Markers() const {
    TimeMarkers markers;
    char buf[64] = {};
    if (::GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_S1159, buf, sizeof buf) > 1) markers.am = buf;
    if (::GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_S2359, buf, sizeof buf) > 1) markers.pm = buf;
    return markers;
}

std::optional<std::string> MachineSecretProtector::Protect(std::string_view plain) {
    DATA_BLOB in{DWORD(plain.size()), reinterpret_cast<BYTE*>(const_cast<char*>(plain.data()))};
    DATA_BLOB out{};
    if (!::CryptProtectData(&in, L"Tavrix", nullptr, nullptr, nullptr,
                            CRYPTPROTECT_LOCAL_MACHINE | CRYPTPROTECT_UI_FORBIDDEN, &out))
        return std::nullopt;
    UniqueLocalMemory owner(out.pbData);
    return std::string(reinterpret_cast<const char*>(out.pbData), out.cbData);
}

std::optional<std::string> MachineSecretProtector::Unprotect(std::string_view blob) {
    DATA_BLOB in{DWORD(blob.size()), reinterpret_cast<BYTE*>(const_cast<char*>(blob.data()))};
    DATA_BLOB out{};
    if (!::CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        return std::nullopt;
    UniqueLocalMemory owner(out.pbData);
    std::string plain(reinterpret_cast<const char*>(out.pbData), out.cbData);
    ::SecureZeroMemory(out.pbData, out.cbData);
    return plain;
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
    if (request.defaultButton == 1) style |= MB_DEFBUTTON2;
    if (request.defaultButton == 2) style |= MB_DEFBUTTON3;
    switch (::MessageBoxA(owner, request.text.c_str(), request.title.c_str(), style)) {
        case IDYES: return PromptAnswer::Yes;
        case IDNO: return PromptAnswer::No;
        case IDCANCEL: return PromptAnswer::Cancel;
        default: return PromptAnswer::Ok;
    }
}

std::optional<OpenFileResult> MessageBoxPrompt::OpenFile(const OpenFileRequest& request) {
    return ShowFileDialog(owner, request, FileDialogKind::Open);
}

}  // namespace tavrix::win
