/*
 * Runs window commands from a table and offers them in the system menu, and gives the keyboard a
 * way to open context menus. The same table yields the menu's entries and, through RunMenuCommand,
 * the action for a chosen command.
 */
#include "ui_common_win32/window_menu.h"

#include "ui_common_win32/dialog_focus.h"

namespace ui_common_win32 {

std::vector<MenuEntry> EntriesOf(const std::vector<MenuCommand>& table) {
  std::vector<MenuEntry> entries;
  for (const MenuCommand& row : table) entries.push_back({row.command, row.text});
  return entries;
}

bool RunMenuCommand(const std::vector<MenuCommand>& table, UINT command) {
  for (const MenuCommand& row : table) {
    // With duplicate commands the first row wins. A row without an action still counts as handled.
    if (row.command != command) continue;
    if (row.run) row.run();
    return true;
  }
  return false;
}

void AppendToSystemMenu(HINSTANCE instance, HWND window, const std::vector<MenuEntry>& entries,
                        int aboutStringId, UINT aboutCommand) {
  // FALSE gives the window's own copy of the system menu, which may be changed; TRUE would reset
  // it.
  HMENU menu = GetSystemMenu(window, FALSE);
  if (menu == nullptr) return;
  if (!entries.empty()) AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  for (const MenuEntry& entry : entries) {
    AppendMenuW(menu, MF_STRING, entry.command, entry.text.c_str());
  }
  AppendAboutEntry(instance, menu, aboutStringId, aboutCommand);
}

// Gives screen coordinates: the focused control's rectangle, or an empty one at the client area's
// top left.
RECT KeyboardMenuAnchor(HWND window) {
  RECT anchor = {};
  if (HWND control = ControlHolding(window, GetFocus())) {
    GetWindowRect(control, &anchor);
    return anchor;
  }
  GetClientRect(window, &anchor);
  MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&anchor), 2);
  // Nothing to keep clear: the menu opens at the area's top left.
  anchor.right = anchor.left;
  anchor.bottom = anchor.top;
  return anchor;
}

bool MenuKeyOpensContextMenu(const MSG& msg) {
  if ((msg.message != WM_KEYDOWN && msg.message != WM_KEYUP) || msg.wParam != VK_APPS) {
    return false;
  }
  // On the release, as the key's own handling would; the press goes nowhere so that the menu
  // opens once.
  if (msg.message == WM_KEYUP && msg.hwnd != nullptr) {
    // Coordinates of -1, -1 tell the receiver that the keyboard asked.
    SendMessageW(msg.hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(msg.hwnd), MAKELPARAM(-1, -1));
  }
  return true;
}

}  // namespace ui_common_win32
