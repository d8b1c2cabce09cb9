#pragma once
// frmPrompts as the run question (its face 2): the question, "&Yes" and
// "&No", and a time-out that answers as the event says. The dialog is built in
// code, so every exe that links the engine can show it without a resource.
#include <windows.h>

#include "core/run_dispatcher.h"

namespace tavrix {

// Control IDs of the question face, for tests.
inline constexpr int kPromptsYesId = IDOK;         // cmdOK
inline constexpr int kPromptsNoId = IDCANCEL;      // Command1
inline constexpr int kPromptsQuestionId = 1103;    // Label1(3)
inline constexpr UINT_PTR kPromptsTimeoutTimer = 1;  // Timer1

class PromptsDialog : public AskBeforeRun {
public:
    // The owner (the main window, the runner's window) is disabled while the
    // question is open and lends the dialog its icon; its timer keeps running.
    explicit PromptsDialog(HWND owner = nullptr) : owner_(owner) {}
    void SetOwner(HWND owner) { owner_ = owner; }

    // Modal. A dialog that cannot be shown at all answers as its time-out would
    // (No when there is none), so nothing runs unasked on that account.
    RunAnswer Ask(Core& core, const RunQuestion& question) override;

private:
    HWND owner_;
};

}  // namespace tavrix
