#pragma once
// frmPrompts as the options dialog: the faces "Preferences" (0), "Timer
// Options" (1) and "Remote Session Options" (3). The run question (2)
// is PromptsDialog. Built in code, like the run question.
#include <windows.h>

#include "core/core_state.h"
#include "engine/options_model.h"

namespace tavrix {

// Control IDs, for tests. OK is IDOK (cmdOK), Cancel IDCANCEL (Command1).
inline constexpr int kOptSystrayId = 1201;   // ckSystray
inline constexpr int kOptHelpId = 1202;      // ckHelp
inline constexpr int kOptMouseId = 1203;     // ckMouse
inline constexpr int kOptPromptId = 1210;    // ckPrompt(0..3) = 1210..1213
inline constexpr int kOptFreqId = 1301;      // Text1
inline constexpr int kOptYieldId = 1302;     // Combo2
inline constexpr int kOptMissedId = 1303;    // Check1
inline constexpr int kOptRecheckId = 1304;   // Text2
inline constexpr int kOptActionId = 1305;    // Label1(6)
inline constexpr int kOptRerunId = 1310;     // Optrerun(0..2) = 1310..1312
inline constexpr int kOptAllowRemoteId = 1401;  // chkAllowRemote
inline constexpr int kOptMultiInstId = 1402;    // ckMultiInst
inline constexpr int kOptUpdateDataId = 1403;   // ckUpdateData

// Shows the face (kPreferencesFace, kTimerFace, kRemoteFace) modally, owned
// by owner (it lends its icon). OK stores the face's values into
// core.settings and returns true; Cancel and the close box store nothing.
// Refusals of the timer boxes go through core.svc.prompt. Any other face
// shows nothing and returns false.
bool ShowOptionsDialog(Core& core, HWND owner, int face);

}  // namespace tavrix
