#pragma once
// Shortcut files (.lnk) through the shell's own link object, so the shell
// shows and starts them like any other shortcut.
#include <optional>
#include <string>
#include <string_view>

namespace tavrix::win {

struct ShellLink {
    std::string target;            // the program the link starts
    std::string arguments;
    std::string workingDirectory;  // empty: none
};

// Writes folder\linkName.lnk (replacing one of that name). linkName must be a
// plain file name. False when the folder does not exist or the shell refuses.
bool CreateShellLink(std::string_view folder, std::string_view linkName, const ShellLink& link);

// Reads a .lnk back; empty when it cannot be read.
std::optional<ShellLink> ReadShellLink(std::string_view linkPath);

// The user's desktop folder, without a trailing backslash.
std::optional<std::string> DesktopDirectory();

}  // namespace tavrix::win
