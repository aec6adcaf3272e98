#pragma once

#include <windows.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "diagnostics/gather.h"
#include "key_watch/reader_keyboard.h"
#include "key_watch/watch.h"
#include "tavrix_window_model/panel.h"
#include "tavrix_window_model/window_options.h"
#include "ui_common_win32/control_view.h"
#include "ui_common_win32/device_notifications.h"
#include "ui_common_win32/window_fit.h"
#include "ui_common_win32/window_menu.h"

namespace tavrix_win32 {

// Tavrix's main window as a native dialog: draws the panel model's control states and forwards
// what the user did; every decision is the model's.
class TavrixView final : public ui_common_win32::DialogView, public tavrix_window::PanelHost {
 public:
  // The About entry of the system menu.
  static constexpr UINT kAboutCommand = 0x10;

  TavrixView(HINSTANCE instance, reader_link::HidBackend& backend, reader_link::Sleeper& sleeper);
  ~TavrixView() override;

  // Creates the dialog (shown, modeless) and starts the model; null when it cannot.
  HWND Create();
  bool Closed() const { return m_closed; }
  const tavrix_window::TavrixPanel& Model() const { return m_model; }
  // Records the panel's actions through `recorder`, which outlives the view.
  void RecordInto(ui_common::ActionRecorder* recorder) { m_model.RecordInto(recorder); }
  // Runs the dialog until it closes; the program's whole life.
  void Run();
  // The window menu's commands (and About), as the context menu or the system menu runs them;
  // false for a command that is not the window's own.
  bool RunMenuCommand(UINT command);
  // The diagnosis report "Diagnose..." shows.
  std::string DiagnosisReport();
  // The window menu's entries, in order, before the About entry: the context menu (the mouse's
  // right button, Shift+F10, the Menu key) and the system menu (Alt+Space) both show them.
  std::vector<ui_common_win32::MenuEntry> MenuEntries();
  // What "Watch reader..." watches: the chosen reader's row, found again by a fresh listing,
  // and its key interval, read as SetTime reads it (none when it cannot be).
  struct WatchStart {
    std::optional<reader_link::ReaderEntry> row;
    int index = -1;  // the row's place in the listing
    key_watch::WatchOptions options;
  };
  WatchStart PrepareWatch();
  // Sizes and centres the window inside `workArea` (the screen's work area when it opens);
  // controls that do not fit scroll above the status line.
  void FitInto(const RECT& workArea);
  const ui_common_win32::ScrolledControls& Scrolling() const { return m_scroll; }

  // The history "History..." shows; empty: the run keeps none (a simulated run).
  std::filesystem::path historyPath;
  // The file dialogs by default; tests put their own choice here.
  std::function<std::optional<std::string>(HWND, const tavrix_window::FileRequest&)> chooseFile;
  // The reader's keyboard as the platform finds it by default; tests put their own here.
  std::function<key_watch::KeyboardOpening(const reader_link::ReaderEntry&,
                                           const std::atomic<bool>& stop)>
      openKeyboard;
  // With --sim-card: Watch reader presents the card to the chosen simulated reader instead.
  tavrix_window::SimulatedCardOpener openSimulatedCard;

  // --- PanelHost ---
  std::optional<std::string> ChooseFile(const tavrix_window::FileRequest& request) override;
  void FocusControl(int id) override;
  void ShowBusy(bool busy) override;
  void Note(const std::string& line) override;

 private:
  INT_PTR Handle(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnInitDialog() override;
  void OnCommand(int id, int code, HWND control);
  void OnContextMenu(int x, int y);
  // The window menu's table: each entry's command, text and what it runs.
  std::vector<ui_common_win32::MenuCommand> MenuCommands();
  // A key of the window's own; true when it handled the message.
  bool Shortcut(const MSG& msg);
  void ShowAbout();
  void ShowDiagnosis();
  void ShowWatch();
  void ShowHistory();
  void ShowModel();

  HINSTANCE m_instance;
  reader_link::HidBackend& m_backend;
  reader_link::Sleeper& m_sleeper;
  ui_common_win32::DialogIcons m_icons;
  ui_common_win32::ScrolledControls m_scroll;
  // Posted after the focus moved: the newly focused control scrolls into view.
  UINT m_msgFocusMoved = 0;
  HCURSOR m_restoreCursor = nullptr;
  bool m_showing = false;
  bool m_closed = false;
  tavrix_window::TavrixPanel m_model;
  std::unique_ptr<ui_common_win32::DeviceNotifications> m_plugs;
};

// The standard open or save dialog a request asks for; the chosen path as UTF-8.
std::optional<std::string> ChooseWithFileDialog(HWND owner,
                                                const tavrix_window::FileRequest& request);

}  // namespace tavrix_win32
