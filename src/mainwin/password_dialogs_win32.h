#pragma once
// The dialogs that configure the password protection: frmPwdOpt ("Password
// Options"), frmSetPwd ("Set Password", also the run-as account's password
// of the program editor) and frmPwdMsg ("Set Password Message").
#include <windows.h>

#include <optional>
#include <string>

#include "core/core_state.h"

namespace tavrix {

// frmPwdOpt: Check1(0..7) are kPwdOptBox + 0..7.
inline constexpr int kPwdOptBox = 1320;
inline constexpr int kPwdOptTimeout = 1330;       // Combo1
inline constexpr int kPwdOptTimeoutLabel = 1331;  // Label2
inline constexpr int kPwdOptSetPassword = 1332;   // "Set Password"
inline constexpr int kPwdOptSetMessages = 1333;   // "Set Messages"
inline constexpr int kPwdOptRestrictions = 1334;  // the "RESTRICTIONS" frame
inline constexpr int kPwdOptOptions = 1335;       // the "OPTIONS" frame
inline constexpr int kPwdOptOk = IDOK;            // cmdExit

// frmSetPwd.
inline constexpr int kSetPwdOldLabel = 1340;
inline constexpr int kSetPwdNewLabel = 1341;
inline constexpr int kSetPwdRetypeLabel = 1342;
inline constexpr int kSetPwdOld = 1343;
inline constexpr int kSetPwdNew = 1344;
inline constexpr int kSetPwdRetype = 1345;

// frmPwdMsg.
inline constexpr int kPwdMsgFrame1 = 1350;  // Label1(0)
inline constexpr int kPwdMsgFrame2 = 1351;  // Label1(1)
inline constexpr int kPwdMsgText1 = 1352;
inline constexpr int kPwdMsgText2 = 1353;

// Modal over the main window; OK writes the password options file. The
// close box keeps what was changed in memory.
void ShowPasswordOptions(Core& core, HWND mainWindow);
// Modal over owner; sets the program password (slot 1, in memory).
void ShowSetPassword(Core& core, HWND owner);
// Modal over owner: the password typed for the account user; nothing on
// Cancel.
std::optional<std::string> AskAccountPassword(Core& core, HWND owner, const std::string& user);
// Modal over owner; OK stores PwdMessage1 and PwdMessage2 (in memory).
void ShowPasswordMessages(Core& core, HWND owner);

}  // namespace tavrix
