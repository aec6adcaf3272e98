#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "ui_common_win32/control_view.h"

namespace ui_common_win32 {

// One entry of a window's own menu and what choosing it runs: a window keeps its entries in one
// table, which gives its context menu, its system menu and the dispatch of both. The command is
// a system menu command too, so its low four bits stay clear (the system's own use them).
struct MenuCommand {
  UINT command;
  std::wstring text;
  std::function<void()> run;
};

// The table's commands and texts, in order.
std::vector<MenuEntry> EntriesOf(const std::vector<MenuCommand>& table);

// Runs the table's entry for `command` (a WM_COMMAND id or a WM_SYSCOMMAND's wParam); false
// when the table has none.
bool RunMenuCommand(const std::vector<MenuCommand>& table, UINT command);

// Appends a separator and `entries`, then the About entry (AppendAboutEntry), to the window's
// system menu: Alt+Space reaches them from a box whose own Shift+F10 menu is the box's.
void AppendToSystemMenu(HINSTANCE instance, HWND window, const std::vector<MenuEntry>& entries,
                        int aboutStringId, UINT aboutCommand);

// Where a menu opened from the keyboard (Shift+F10, the Menu key) goes, in screen coordinates:
// the control holding the focus, which the menu opens beside without covering it; the window's
// client area when the focus is elsewhere.
RECT KeyboardMenuAnchor(HWND window);

// The Menu key asks the focused control for its context menu, as Shift+F10 does (a box shows
// its own, a button hands the request to the window); not every system does it by itself.
// True for the key's messages, which it takes.
bool MenuKeyOpensContextMenu(const MSG& msg);

}  // namespace ui_common_win32
