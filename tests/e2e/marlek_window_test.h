#pragma once
// A test that drives the real Marlek.exe's main window from a program folder
// of its own, and the password question the window opens.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "e2e/e2e_support.h"
#include "mainwin/password_dialog_win32.h"

namespace tavrix::e2e {

class MarlekWindowTest : public ::testing::Test {
protected:
    ProgramFolder folder;
    std::unique_ptr<StartedProcess> marlek;
    HWND window = nullptr;

    // Starts the Marlek.exe of the folder and waits for its main window.
    void StartMarlek(DWORD windowMs = 30000) {
        marlek = std::make_unique<StartedProcess>(folder.Path("Marlek.exe"), "", folder.dir());
        ASSERT_TRUE(marlek->started()) << "CreateProcess error " << marlek->startError();
        window = WaitForWindow(marlek->id(), "Tavrix Professional", windowMs);
        ASSERT_NE(window, nullptr) << "no main window";
    }
    void Post(int command) const { ::PostMessageA(window, WM_COMMAND, MAKEWPARAM(command, 0), 0); }
    HWND Shown(const std::string& title, DWORD ms = 15000) const { return WaitForWindow(marlek->id(), title, ms); }
    std::string Log() const { return folder.Read("marlek.log"); }
};

inline constexpr char kPasswordChecking[] = "Checking the password...";

inline std::string PasswordMessage(HWND question) { return ControlText(::GetDlgItem(question, kPwdMessage)); }

// Typed and OK pressed. The press returns once it is handled: judged, or the
// check under way.
inline void TypePassword(HWND question, const std::string& typed) {
    const std::wstring wide(typed.begin(), typed.end());
    ::SendMessageW(::GetDlgItem(question, kPwdBox), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wide.c_str()));
    ::SendMessageW(::GetDlgItem(question, kPwdOk), BM_CLICK, 0, 0);
}

// Typed, and its answer shown (the check of a hash takes a while).
inline bool PasswordAnswered(HWND question, const std::string& typed) {
    TypePassword(question, typed);
    return WaitUntil([&] { return !::IsWindow(question) || PasswordMessage(question) != kPasswordChecking; }, 20000);
}

inline void CancelPassword(HWND question) {
    ::SendMessageW(::GetDlgItem(question, kPwdCancel), BM_CLICK, 0, 0);
    WaitUntil([&] { return !::IsWindow(question); }, 5000);
}

}  // namespace tavrix::e2e
