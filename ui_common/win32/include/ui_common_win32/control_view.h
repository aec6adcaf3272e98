#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "ui_common/control_state.h"

namespace ui_common_win32 {

// UTF-8 to the wide text Windows takes, and back. A path stays UTF-8 too: files are opened
// through the wide calls (reader_link/native_text.h).
std::wstring Widen(const std::string& text);
std::string Narrow(const std::wstring& text);

// A window's text as UTF-8.
std::string WindowText(HWND window);

// Makes a dialog control show `state`: enabled, visible, check mark, text, a drop-down box's
// items and selection, a progress bar's range and position. Leaves alone what already shows
// the state, so a box keeps its caret and the user's selection.
void ShowControlState(HWND control, const ui_common::ControlState& state);

// Shows `text` (UTF-8, lines ending in LF) in a modal dialog from the program's template
// `templateId`, in its read-only text box `textId`; its OK or Cancel closes it, its button
// `copyId` (when not 0) puts the whole text on the clipboard.
void ShowTextDialog(HINSTANCE instance, HWND owner, int templateId, int textId,
                    const std::string& text, int copyId = 0);

// A window program has no console of its own: started from a terminal, its usage and notes
// still go there.
void UseParentConsole();

// A modeless dialog with an object behind it: OnInitDialog runs once the dialog exists, and
// every later message goes to Handle. The derived view destroys the dialog in its destructor,
// while its members still stand.
class DialogView {
 public:
  DialogView(const DialogView&) = delete;
  DialogView& operator=(const DialogView&) = delete;
  HWND Window() const { return m_window; }

 protected:
  DialogView() = default;
  // A dialog still there no longer reaches the view being destroyed.
  virtual ~DialogView();
  // Creates the dialog from the template `templateId`; null when it cannot.
  HWND CreateFromTemplate(HINSTANCE instance, int templateId);
  virtual void OnInitDialog() = 0;
  virtual INT_PTR Handle(UINT message, WPARAM wParam, LPARAM lParam) = 0;

  HWND m_window = nullptr;

 private:
  static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
};

// The program's icon (resource `iconId`) in both sizes on a dialog's title bar and task bar
// entry; the icons go with this object.
class DialogIcons {
 public:
  DialogIcons() = default;
  ~DialogIcons();
  DialogIcons(const DialogIcons&) = delete;
  DialogIcons& operator=(const DialogIcons&) = delete;
  void Show(HINSTANCE instance, HWND window, int iconId);

 private:
  HICON m_big = nullptr;
  HICON m_small = nullptr;
};

// Appends a separator and the About entry (string resource `aboutStringId`, command
// `aboutCommand`) to `menu`: the system menu, or a context menu, since a window manager other
// than Windows' own may keep the system menu to itself.
void AppendAboutEntry(HINSTANCE instance, HMENU menu, int aboutStringId, UINT aboutCommand);

// The text of a drop-down box's item `selected` (UTF-8); empty for none. While the selection
// changes, the box's own text is still the old one.
std::string ItemText(HWND box, int selected);

// Shows the program's About box from template `templateId` until its OK or Cancel. `shown`,
// when given, holds the box while it is open and null after, so the owner can close it.
void ShowAboutDialog(HINSTANCE instance, HWND owner, int templateId, HWND* shown = nullptr);

// One entry of a window's context menu.
struct MenuEntry {
  UINT command;
  std::wstring text;
};

// Shows a context menu of `entries`, then the About entry (AppendAboutEntry), at the screen
// point (x, y), or beside the focused control when opened from the keyboard (-1, -1;
// KeyboardMenuAnchor). The command chosen; 0 for none.
UINT TrackContextMenu(HINSTANCE instance, HWND window, int x, int y,
                      const std::vector<MenuEntry>& entries, int aboutStringId, UINT aboutCommand);

// Runs the message loop of a modeless dialog, with the dialog manager's keyboard handling,
// until `done` says so or the program is asked to quit. False when asked to quit. `shortcut`
// sees each message first and returns true for one it handled (a window's own key).
bool PumpDialogMessages(HWND dialog, const std::function<bool()>& done,
                        const std::function<bool(const MSG&)>& shortcut = {});

}  // namespace ui_common_win32
