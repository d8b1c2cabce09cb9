#pragma once
// The programs and windows the engine starts, watches, closes and ends, as the
// portable decisions see them. A window is an opaque id (0 = none); a started
// process is an owned object, so the system handle behind it is released
// exactly once, whoever holds it last.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/error_model.h"
#include "core/process_handle.h"

namespace tavrix {

struct Core;

struct StartResult {
    ProcessPtr process;  // empty when nothing was started
    ErrorInfo error;     // why, when nothing was started
};

struct ShellOpenResult {
    long resultCode = 0;  // above 32 when the shell opened the document
    ProcessPtr process;   // the process the shell started; empty when it named none
};

struct FindExecutableResult {
    long resultCode = 0;  // above 32 when a program is registered
    std::string path;     // the buffer as the call filled it
};

class ProcessActions {
public:
    virtual ~ProcessActions() = default;
    // A command line (program quoted by the caller) with a show style; the
    // working folder goes to the new process ("" = the caller's).
    virtual StartResult Start(const std::string& commandLine, int showStyle, const std::string& workDir) = 0;
    // The same under another account. The error number is 0 only on success.
    virtual StartResult RunAsUser(Core& core, const std::string& user, const std::string& password,
                                  const std::string& domain, const std::string& commandLine,
                                  const std::string& workDir) = 0;
    // The shell's "open" verb on a document path (not quoted).
    virtual ShellOpenResult ShellOpen(const std::string& document, const std::string& workDir, int showStyle) = 0;
    virtual FindExecutableResult FindRegisteredProgram(const std::string& document) = 0;
    // Opens an existing process for watching and ending; empty when refused.
    virtual ProcessPtr Open(std::uint32_t processId) = 0;
    virtual std::uint32_t CurrentProcessId() = 0;
};

class WindowActions {
public:
    virtual ~WindowActions() = default;
    virtual WindowId Foreground() = 0;
    virtual WindowId Desktop() = 0;
    // The top-level window with exactly this title.
    virtual WindowId FindByTitle(std::string_view title) = 0;
    virtual WindowId FindByInstance(const Core& core, long instance) = 0;
    // The first top-level window whose title contains the text (exact case).
    virtual WindowId FindLike(const Core& core, std::string_view text) = 0;
    virtual bool Exists(WindowId window) = 0;
    virtual std::uint32_t ProcessIdOf(WindowId window) = 0;  // 0 when none
    // A visible top-level window of the process, one without an owner first;
    // 0 when it shows none.
    virtual WindowId WindowOfProcess(std::uint32_t processId) = 0;
    virtual std::string Title(WindowId window) = 0;          // up to 128 characters
    virtual bool IsMinimized(WindowId window) = 0;
    virtual void Restore(WindowId window) = 0;
    // Foreground and focus.
    virtual void BringToFront(WindowId window) = 0;
    virtual bool PostCancelMode(WindowId window) = 0;
    virtual bool PostClose(WindowId window) = 0;
    // The window is the foreground window, or its first, last, next or
    // previous sibling, its owner or its first child.
    virtual bool IsInFront(WindowId window) = 0;
    // The mouse pointer's show count after one step up or down.
    virtual int ShowCursor(bool show) = 0;
};

// A program path as a command line needs it: in double quotes when it holds a
// blank, so "C:\Program Files\x.exe" cannot start a planted "C:\Program.exe".
std::string QuoteProgramPath(std::string_view path);

// A program of the system (such as "rundll32.exe") by its full path in the
// system folder, quoted where it holds a blank; "" while the folder is not
// known, so nothing is started by a bare name.
std::string SystemProgram(const Core& core, std::string_view exeName);

}  // namespace tavrix
