#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "ui_common/control_state.h"

namespace ui_common_win32 {

// UTF-8 to the wide text Windows takes, and back; `codePage` CP_ACP gives the bytes the C
// library's file functions take for a path.
std::wstring Widen(const std::string& text);
std::string Narrow(const std::wstring& text, unsigned codePage = CP_UTF8);

// A window's text as UTF-8.
std::string WindowText(HWND window);

// Makes a dialog control show `state`: enabled, visible, check mark, text, a drop-down box's
// items and selection, a progress bar's range and position. Leaves alone what already shows
// the state, so a box keeps its caret and the user's selection.
void ShowControlState(HWND control, const ui_common::ControlState& state);

// Shows `text` (UTF-8, lines ending in LF) in a modal dialog from the program's template
// `templateId`, in its read-only text box `textId`; its OK or Cancel closes it.
void ShowTextDialog(HINSTANCE instance, HWND owner, int templateId, int textId,
                    const std::string& text);

// Runs the message loop of a modeless dialog, with the dialog manager's keyboard handling,
// until `done` says so or the program is asked to quit. False when asked to quit. `shortcut`
// sees each message first and returns true for one it handled (a window's own key).
bool PumpDialogMessages(HWND dialog, const std::function<bool()>& done,
                        const std::function<bool(const MSG&)>& shortcut = {});

}  // namespace ui_common_win32
