#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "brennor_window_model/updater_window.h"
#include "pcsc_link/pcsc_client.h"
#include "reader_link/hid.h"
#include "reader_link/sleeper.h"
#include "ui_common/tool_dialog.h"

class QComboBox;
class QFileDialog;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace brennor_window {

class DownloadReporter;

using ui_common::kIdmAboutBox;

QString AboutMenuText();

// Sets up the firmware file dialog: open mode, default suffix, the "VOK Binary(*.cvok)" and
// "(*.*)" filter entries.
void ConfigureFileDialog(QFileDialog& dialog);
// The signature file's dialog: an existing file, "Signature(*.sig)" and "(*.*)".
void ConfigureSignatureDialog(QFileDialog& dialog);

class CAboutDlg : public ui_common::AboutBox {
  Q_OBJECT
 public:
  explicit CAboutDlg(QWidget* parent = nullptr);
};

// Brennor's main window, a view of UpdaterWindow: it draws the model's control states and
// forwards what the user does; the model's download worker reports through queued signals,
// so the window stays responsive.
class CBrennorDlg : public ui_common::ToolDialog, private UpdaterHost {
  Q_OBJECT
 public:
  // Shows the open-file dialog and returns the chosen full path, or nothing when cancelled.
  using FileChooser = std::function<std::optional<QString>(QWidget* owner)>;

  // The backend, client and sleeper must outlive the window; the sleeper and the backend are
  // also used on the worker thread.
  CBrennorDlg(reader_link::HidBackend& backend, pcsc_link::PcscClient& pcsc,
              reader_link::Sleeper& sleeper, QWidget* parent = nullptr);
  ~CBrennorDlg() override;

  void SetFileChooser(FileChooser chooser) { m_fileChooser = std::move(chooser); }
  // The signature file's dialog; the file dialog filtered on *.sig unless a test sets another.
  void SetSignatureChooser(FileChooser chooser) { m_signatureChooser = std::move(chooser); }
  static std::optional<QString> ChooseWithFileDialog(QWidget* owner);
  static std::optional<QString> ChooseSignatureWithFileDialog(QWidget* owner);
  // Images are judged by this signature file from now on (the command line's --signature).
  void UseSignatureFile(const QString& path);

  // The path the next DownLoad uses.
  const std::string& PathString() const { return m_model->PathString(); }
  bool IsDownloading() const { return m_model->IsDownloading(); }
  // A close that arrived during a download and waits for its end.
  bool IsClosePending() const { return m_model->IsClosePending(); }
  const UpdaterWindow& Model() const { return *m_model; }
  // Records each download through `recorder` (it outlives the window) and adds "History..."
  // to the window's menu.
  void RecordInto(ui_common::ActionRecorder* recorder) {
    m_model->RecordInto(recorder);
    InstallHistoryEntry([this] { return m_model->HistoryOfChosenReader(); });
  }
  // The keys and policy images are judged by: the administrator's, from their fixed places,
  // unless a test gives others.
  void SetTrust(brennor_signing::KeyRing keys, brennor_signing::Policy policy) {
    m_model->SetTrust(std::move(keys), std::move(policy));
  }

  // Handlers, run by their controls; public so tests reach them directly.
  void OnRefresh() { Run(kIdRefresh); }
  void OnOpenFile() { Run(kIdOpenFile); }
  void OnDownLoad() { Run(kIdDownLoad); }
  // The window menu's "Signature...".
  void OnChooseSignature();

  // Every way of closing ends here (close box, Escape, window menu); the model decides
  // whether the window closes now or when the download ends.
  void done(int result) override;

 protected:
  std::unique_ptr<QDialog> MakeAboutBox() override;
  reader_link::HidBackend& Backend() override { return m_backend; }
  std::optional<diagnostics::PcscFacts> DiagnosisPcsc() override;
  void OnDevicesChanged() override;

 private:
  void BuildControls();
  void OnInitDialog();
  void Run(int id);
  // Shows the controls the model changed since the last look.
  void ShowModel();
  void ShowControl(int id);

  // UpdaterHost
  std::optional<ChosenFile> ChooseFirmwareFile() override;
  std::optional<ChosenFile> ChooseSignatureFile() override;
  void FocusControl(int id) override;
  void ClearSelection(int id) override;
  void SetPlugBusy(bool busy) override { ToolDialog::SetPlugBusy(busy); }
  void Close(int result) override { done(result); }
  void Note(const std::string& line) override;

  reader_link::HidBackend& m_backend;
  pcsc_link::PcscClient& m_pcsc;
  FileChooser m_fileChooser;
  FileChooser m_signatureChooser;
  // Set while the view shows the model: the controls' own signals then forward nothing.
  bool m_showing = false;

  QComboBox* m_readerList = nullptr;
  QPushButton* m_refresh = nullptr;
  QPushButton* m_downLoad = nullptr;
  QPushButton* m_openFile = nullptr;
  ui_common::StatusLine* m_status = nullptr;
  QLineEdit* m_path = nullptr;
  QProgressBar* m_progress = nullptr;

  // Declared before the model: it must outlive the model's worker, which the model joins.
  std::unique_ptr<DownloadReporter> m_reporter;
  std::unique_ptr<UpdaterWindow> m_model;
};

}  // namespace brennor_window
