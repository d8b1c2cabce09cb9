#pragma once
// The real services behind the core's interfaces.
#include <windows.h>

#include "core/clock.h"
#include "core/prompt.h"
#include "core/secret_protector.h"

namespace tavrix::win {

class SystemClock : public Clock {
public:
    LocalDateTime Now() const override;
    std::uint64_t TickMs() const override { return ::GetTickCount64(); }
};

// The user's locale forms, as the system formats them.
class SystemDateTimeFormat : public DateTimeFormat {
public:
    std::string ShortDate(const LocalDateTime& t) const override;
    std::string LongDate(const LocalDateTime& t) const override;
    std::string TimeText(const LocalDateTime& t) const override;
    TimeMarkers Markers() const override;
};

// Machine scope, so the runner service can read what the main program stored.
class MachineSecretProtector : public SecretProtector {
public:
    std::optional<std::string> Protect(std::string_view plain) override;
    std::optional<std::string> Unprotect(std::string_view blob) override;
    std::optional<std::string> DeriveKey(std::string_view password, std::string_view salt, std::uint32_t iterations,
                                         std::size_t length) override;
    std::optional<std::string> RandomBytes(std::size_t count) override;
};

// The window the user is in: the topmost visible, enabled window of this
// thread (the dialog when one is open, not the main window it disables);
// fallback when the thread shows none. Windows enables a box's owner when the
// box closes, so a box owned by anything else could free a window under a
// modal dialog.
HWND UserWindow(HWND fallback);

// Message boxes and the common open dialog, owned by the window the user is
// in; `owner` (set once a window exists) when the thread shows none.
class MessageBoxPrompt : public Prompt {
public:
    HWND owner = nullptr;
    PromptAnswer Ask(const PromptRequest& request) override;
    std::optional<OpenFileResult> OpenFile(const OpenFileRequest& request) override;
};

LocalDateTime FromSystemTime(const SYSTEMTIME& st);

// The local time of a file time, under the daylight-saving rule of that date
// (FileTimeToLocalFileTime would apply today's offset to every date).
bool LocalTimeOfFileTime(const FILETIME& utc, LocalDateTime& local);
SYSTEMTIME ToSystemTime(const LocalDateTime& t);

}  // namespace tavrix::win
