#pragma once

#include <windows.h>

namespace ui_common_win32 {

// Each radio group of the dialog is one Tab stop, on its checked radio (on its first enabled
// radio while none is checked), as the dialog manager expects of an automatic group.
void OneTabStopPerRadioGroup(HWND dialog);

// When the focus was on a control that is now disabled or hidden, it moves on to the next one
// that takes it: without a focus the dialog gets no keys at all, not even Escape.
void KeepFocusInDialog(HWND dialog);

// The dialog's own control that holds `window`: itself, or the drop-down box whose edit it is.
// Null for a window outside the dialog.
HWND ControlHolding(HWND dialog, HWND window);

}  // namespace ui_common_win32
