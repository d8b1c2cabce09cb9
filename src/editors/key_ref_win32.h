#pragma once
// frmKeyRef: the keystroke reference (the key-code picture and a page of
// examples) or the tip of the day.
#include <windows.h>

#include "core/core_state.h"

namespace tavrix {

inline constexpr int kKeyRefPictureId = 1100;  // Image1
inline constexpr int kKeyRefTextId = 1101;     // Text1
inline constexpr int kKeyRefIconId = 1102;     // Image2
inline constexpr int kKeyRefOkId = IDCANCEL;   // Command1, the cancel button
inline constexpr int kKeyRefMoreId = 1103;     // Command2
inline constexpr int kKeyRefShowTipsId = 1104; // Check1

enum class KeyReferencePage { Keys, TipOfTheDay };

// Modal over owner. The tip of the day moves TipNum on and sets useTips from
// its check box at once.
void ShowKeyReference(Core& core, HWND owner, KeyReferencePage page);

}  // namespace tavrix
