#pragma once

#include <windows.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "brennor_window_model/updater_window.h"
#include "ui_common_win32/control_tip.h"
#include "ui_common_win32/control_view.h"
#include "ui_common_win32/device_notifications.h"
#include "ui_common_win32/window_menu.h"

namespace brennor_win32 {

// Brennor's main window as a native dialog: draws the model's control states and forwards what
// the user did. The worker's reports are queued and the dialog is woken with a posted message;
// the dialog's thread hands them to the model.
class BrennorView final : public ui_common_win32::DialogView,
                          public brennor_window::UpdaterHost,
                          public brennor_window::WorkerMailbox {
 public:
  // Posted to the dialog: worker reports wait in the queue; the deferred close is due.
  static constexpr UINT kMsgWorkerReport = WM_APP + 1;
  static constexpr UINT kMsgCloseNow = WM_APP + 2;
  // The About entry of the system menu.
  static constexpr UINT kAboutCommand = 0x10;

  BrennorView(HINSTANCE instance, reader_link::HidBackend& backend, pcsc_link::PcscClient& pcsc,
              reader_link::Sleeper& sleeper);
  ~BrennorView() override;

  // Creates the dialog (shown, modeless) and starts the model; null when it cannot.
  HWND Create();
  bool Closed() const { return m_closed; }
  int Result() const { return m_result; }
  const brennor_window::UpdaterWindow& Model() const { return *m_model; }
  // Records each download through `recorder`, which outlives the view.
  void RecordInto(ui_common::ActionRecorder* recorder) { m_model->RecordInto(recorder); }
  const ui_common_win32::ControlTip& PathTip() const { return m_pathTip; }
  // The keys and policy images are judged by: the administrator's, from their fixed places,
  // unless a test gives others.
  void SetTrust(brennor_signing::KeyRing keys, brennor_signing::Policy policy) {
    m_model->SetTrust(std::move(keys), std::move(policy));
  }
  // Runs the dialog until it closes; the program's whole life.
  int Run();
  // The diagnosis report the context menu's "Diagnose..." shows.
  std::string DiagnosisReport();
  // The window menu's entries, in order, before the About entry: the context menu (the mouse's
  // right button, Shift+F10, the Menu key) and the system menu (Alt+Space) both show them.
  std::vector<ui_common_win32::MenuEntry> MenuEntries();
  // The window menu's commands (and About), as either menu runs them; false for a command that
  // is not the window's own.
  bool RunMenuCommand(UINT command);

  // The open-file dialog by default; tests put their own choice here.
  std::function<std::optional<brennor_window::ChosenFile>(HWND)> chooseFile;
  // The signature file's dialog, filtered on *.sig, likewise.
  std::function<std::optional<brennor_window::ChosenFile>(HWND)> chooseSignature;
  // Images are judged by this signature file from now on (the command line's --signature).
  void UseSignatureFile(const std::string& path);
  // The history "History..." shows; empty: the run keeps none (a simulated run).
  std::filesystem::path historyPath;

  // --- UpdaterHost ---
  std::optional<brennor_window::ChosenFile> ChooseFirmwareFile() override;
  std::optional<brennor_window::ChosenFile> ChooseSignatureFile() override;
  void FocusControl(int id) override;
  void ClearSelection(int id) override;
  void SetPlugBusy(bool busy) override;
  void Close(int result) override;
  void Note(const std::string& line) override;

  // --- WorkerMailbox (the worker's thread) ---
  void PostStatus(std::string message) override;
  void PostProgressRange(int maximum) override;
  void PostProgressPosition(int position) override;
  void PostFinished(bool succeeded) override;

 private:
  INT_PTR Handle(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnInitDialog() override;
  void OnCommand(int id, int code);
  void RequestClose(int result);
  void CloseNow(int result);
  void ShowAbout();
  void OnContextMenu(int x, int y);
  // The window menu's table: each entry's command, text and what it runs.
  std::vector<ui_common_win32::MenuCommand> MenuCommands();
  void ShowDiagnosis();
  void ShowModel();
  void Post(std::function<void(brennor_window::UpdaterWindow&)> report);
  void DrainReports();

  HINSTANCE m_instance;
  reader_link::HidBackend& m_backend;
  pcsc_link::PcscClient& m_pcsc;
  HWND m_about = nullptr;
  ui_common_win32::DialogIcons m_icons;
  // The image's SHA-256 and who signed it, on the path box.
  ui_common_win32::ControlTip m_pathTip;
  bool m_showing = false;
  bool m_closed = false;
  int m_result = 0;
  std::mutex m_reportsLock;
  std::deque<std::function<void(brennor_window::UpdaterWindow&)>> m_reports;
  std::unique_ptr<ui_common_win32::DeviceNotifications> m_plugs;
  // Last: its worker ends before the queue and the window it reports to go away.
  std::unique_ptr<brennor_window::UpdaterWindow> m_model;
};

// The standard open-file dialog with the firmware image's filter.
std::optional<brennor_window::ChosenFile> ChooseWithFileDialog(HWND owner);
// The standard open-file dialog for an existing signature file.
std::optional<brennor_window::ChosenFile> ChooseSignatureWithFileDialog(HWND owner);

}  // namespace brennor_win32
