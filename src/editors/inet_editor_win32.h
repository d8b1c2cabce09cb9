#pragma once
// frmInet, "Internet Functions": the property dialog of "Inet" events.
#include <windows.h>

#include <functional>
#include <optional>
#include <string>

#include "core/core_state.h"
#include "core/prompt.h"

namespace tavrix {

// Control IDs, for tests.
enum InetEditorControl : int {
    kInetName = 1200,        // Text1
    kInetNameCaption,        // Panel3D4
    kInetAsk,                // Check3D1
    kInetAskChoice,          // Combo1(1)
    kInetAskTime,            // Combo1(0)
    kInetAskIn,              // Label2(0)
    kInetAskSec,             // Label2(1)
    kInetFunctionCaption,    // Panel3D8
    kInetFunction,           // Combo6
    kInetAddressCaption,     // Panel3D2
    kInetAddress,            // Text4
    kInetProxyCaption,       // Panel3D12(0)
    kInetProxy,              // txtProxy
    kInetPassive,            // ckPassive
    kInetUserCaption,        // Panel3D12(2)
    kInetUser,               // txtUser
    kInetPasswordCaption,    // Panel3D12(3)
    kInetPassword,           // txtPwd
    kInetFileCaption,        // Label4
    kInetFile,               // txtFile
    kInetPath,               // txtPath
    kInetThirdCaption,       // Label1
    kInetMailText,           // txtEmsg
    kInetDir,                // txtDir
    kInetModeCaption,        // lblTmode
    kInetModeAuto,           // optTmode(0..2)
    kInetModeText,
    kInetModeBinary,
    kInetLogCaption,         // Label8
    kInetLogLevel,           // Combo3
    kInetFrame,
};

struct InetEditorHooks {
    // The file dialog and the folder browser (tests script them).
    std::function<std::optional<OpenFileResult>(HWND owner, const OpenFileRequest& request)> openFile;
    std::function<std::string(HWND owner, const std::string& title)> browseFolder;
    // The keystroke editor on the mail text.
    std::function<void(HWND owner)> editMailText;
};

// Modal over mainWindow for the event; true when OK wrote it back.
bool ShowInetEditor(Core& core, HWND mainWindow, int eventIndex, const InetEditorHooks& hooks = {});

}  // namespace tavrix
