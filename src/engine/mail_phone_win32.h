#pragma once
// Simple MAPI and Assisted Telephony, loaded when first used: a machine
// without a mail system or a dialer still runs every other notification.
#include <windows.h>

#include <string>

#include "engine/notifications.h"

namespace tavrix {

// A library handle freed at the end of its owner.
class LoadedLibrary {
public:
    explicit LoadedLibrary(std::string name) : name_(std::move(name)) {}
    ~LoadedLibrary();
    LoadedLibrary(const LoadedLibrary&) = delete;
    LoadedLibrary& operator=(const LoadedLibrary&) = delete;
    // The entry point, loading the library at the first call; null when
    // either is missing.
    FARPROC Entry(const char* name);

private:
    std::string name_;
    HMODULE module_ = nullptr;
    bool tried_ = false;
};

class SimpleMapiMail : public MailApi {
public:
    explicit SimpleMapiMail(std::string library = "mapi32.dll") : library_(std::move(library)) {}
    long Logon(const std::string& profile, const std::string& password, MailSession& session) override;
    long SendMail(MailSession session, const MailMessage& message) override;
    long Logoff(MailSession session) override;

private:
    LoadedLibrary library_;
};

class TapiPhone : public PhoneApi {
public:
    explicit TapiPhone(std::string library = "tapi32.dll") : library_(std::move(library)) {}
    long RequestMakeCall(const std::string& number, const std::string& appName, const std::string& calledParty,
                         const std::string& comment) override;

private:
    LoadedLibrary library_;
};

}  // namespace tavrix
