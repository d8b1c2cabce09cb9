#pragma once
// The common open and save dialogs for an OpenFileRequest.
#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

#include "core/prompt.h"

namespace tavrix::win {

enum class FileDialogKind { Open, Save };

// The dialog appends its default extension as given, after a dot, so a
// pattern-like "*.edf" must reach it as "edf".
std::string DialogDefaultExtension(std::string_view extension);

// Shows the dialog modally over owner; empty on Cancel or failure.
std::optional<OpenFileResult> ShowFileDialog(HWND owner, const OpenFileRequest& request, FileDialogKind kind);

}  // namespace tavrix::win
