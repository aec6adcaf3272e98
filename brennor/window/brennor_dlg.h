#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "brennor/pcsc_client.h"
#include "brennor/update_devices.h"
#include "reader_link/device_table.h"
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

// Control ids of the main window; tests reach controls through them.
enum ControlId : int {
  kIdReaderList = 1001,
  kIdOpenFile = 1003,
  kIdDownLoad = 1004,
  kIdProgress = 1005,
  kIdPath = 1006,
  kIdRefresh = 1008,
  kIdStatus = 1009,
};

using ui_common::kIdmAboutBox;

QString AboutMenuText();

// Sets up the firmware file dialog: open mode, default suffix, the "VOK Binary(*.cvok)" and
// "(*.*)" filter entries.
void ConfigureFileDialog(QFileDialog& dialog);

class CAboutDlg : public ui_common::AboutBox {
  Q_OBJECT
 public:
  explicit CAboutDlg(QWidget* parent = nullptr);
};

// Brennor's main window. It reads its controls, calls the Qt-free updater steps and shows
// their results; the download itself runs on a worker thread that reports through queued
// signals, so the window stays responsive.
class CBrennorDlg : public ui_common::ToolDialog {
  Q_OBJECT
 public:
  // Shows the open-file dialog and returns the chosen full path, or nothing when cancelled.
  using FileChooser = std::function<std::optional<QString>(QWidget* owner)>;

  // The backend, client and sleeper must outlive the window; the sleeper and the backend are
  // also used on the worker thread.
  CBrennorDlg(reader_link::HidBackend& backend, brennor::PcscClient& pcsc,
              reader_link::Sleeper& sleeper, QWidget* parent = nullptr);
  // Joins a worker still running (asking it to stop first); closing never gets here while
  // one runs, so this is a last resort.
  ~CBrennorDlg() override;

  void SetFileChooser(FileChooser chooser) { m_fileChooser = std::move(chooser); }
  static std::optional<QString> ChooseWithFileDialog(QWidget* owner);

  // The path the next DownLoad uses.
  const std::string& PathString() const { return m_pathString; }
  bool IsDownloading() const { return m_worker.joinable(); }
  // A close that arrived during a download and waits for its end.
  bool IsClosePending() const { return m_closePending.has_value(); }

  // Handlers, run by their controls; public so tests reach them directly.
  void OnRefresh();
  void OnOpenFile();
  void OnDownLoad();

  // Every way of closing ends here (close box, Escape, window menu): while the worker runs
  // the request is kept, and the title says so, since a half-written flash leaves the reader
  // in boot mode. A download that succeeds then closes the window; one that fails drops the
  // request and leaves its message in view, because the reader may still be in boot mode.
  void done(int result) override;

 protected:
  std::unique_ptr<QDialog> MakeAboutBox() override;
  reader_link::HidBackend& Backend() override { return m_backend; }
  diagnostics::GatherOptions DiagnosisOptions() const override;
  std::optional<diagnostics::PcscFacts> DiagnosisPcsc() override;
  void OnDevicesChanged() override;

 private slots:
  void OnWorkerStatus(const QString& message);
  void OnWorkerProgressRange(int maximum);
  void OnWorkerProgressPosition(int position);
  void OnWorkerFinished(bool succeeded);

 private:
  void BuildControls();
  void OnInitDialog();
  void StartDownloadWorker(const brennor::IspSearchNotes& search);
  void SetDownloadControlsEnabled(bool enabled);
  void SetPathString(std::string path);
  void FillReaderList(int row);
  void ShowClosePending(bool pending);

  reader_link::HidBackend& m_backend;
  brennor::PcscClient& m_pcsc;
  reader_link::Sleeper& m_sleeper;
  reader_link::DeviceTable m_deviceTable;
  FileChooser m_fileChooser;
  std::string m_pathString;

  QComboBox* m_readerList = nullptr;
  QPushButton* m_refresh = nullptr;
  QPushButton* m_downLoad = nullptr;
  QPushButton* m_openFile = nullptr;
  ui_common::StatusLine* m_status = nullptr;
  QLineEdit* m_path = nullptr;
  QProgressBar* m_progress = nullptr;

  // Declared before the thread: it must outlive every emit of the worker.
  std::unique_ptr<DownloadReporter> m_reporter;
  std::thread m_worker;
  std::optional<int> m_closePending;
  // A list change applied as a download ends leaves the download's last message in view.
  bool m_keepStatusOnChange = false;
};

}  // namespace brennor_window
