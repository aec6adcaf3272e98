#pragma once

#include <QDialog>
#include <QMargins>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "reader_link/device_table.h"
#include "reader_link/hid.h"
#include "reader_link/sleeper.h"
#include "script_files/script_load.h"
#include "tavrix_window_model/control_ids.h"
#include "tavrix_window_model/panel.h"
#include "tavrix_window_model/window_options.h"
#include "ui_common/tool_dialog.h"

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLayout;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace tavrix_window {

using ui_common::kIdmAboutBox;

// The About entry's text.
QString AboutMenuText();

// The Windows-style filter of the script file dialog ("name|patterns|...|") in Qt's syntax,
// each entry's name followed by its patterns; "*.*" becomes "*" so that files without an
// extension are listed too, as on Windows.
QString QtNameFilter(const QString& windowsFilter);

class CAboutDlg : public ui_common::AboutBox {
  Q_OBJECT
 public:
  explicit CAboutDlg(QWidget* parent = nullptr);
};

// The context-menu entry that saves the Set choices as a script file (Ctrl+S).
QString SaveSetChoicesMenuText();

// Tavrix's main window, a view of TavrixPanel: it draws the panel's control states and
// forwards what the user does. Every reader action runs on the window's thread and blocks it.
class CTavrixDlg : public ui_common::ToolDialog, private PanelHost {
  Q_OBJECT
 public:
  // Shows a file dialog and returns the chosen file's full path, or nothing when the user
  // cancelled: the open dialog of a script slot, or the save dialog of the Set choices.
  using FileChooser = std::function<std::optional<QString>(QWidget* owner)>;

  CTavrixDlg(reader_link::HidBackend& backend, reader_link::Sleeper& sleeper,
             QWidget* parent = nullptr);
  ~CTavrixDlg() override;

  void SetFileChooser(FileChooser chooser) { m_fileChooser = std::move(chooser); }
  static std::optional<QString> ChooseWithFileDialog(QWidget* owner);
  void SetSaveFileChooser(FileChooser chooser) { m_saveFileChooser = std::move(chooser); }
  static std::optional<QString> ChooseSaveFileWithDialog(QWidget* owner);

  const tavrix::ScriptText& ScriptTextOfLastLoad() const { return m_model.ScriptTextOfLastLoad(); }
  const TavrixPanel& Model() const { return m_model; }
  // Records the panel's actions through `recorder` (it outlives the window) and adds
  // "History..." to the window's menu.
  void RecordInto(ui_common::ActionRecorder* recorder) {
    m_model.RecordInto(recorder);
    InstallHistoryEntry([this] { return m_model.HistoryOfChosenReader(); });
  }

  // The controls' handlers as a click runs them; public so tests reach them directly.
  void OnRefresh() { Run(kIdRefresh); }
  void OnScriptsRadio() { Run(kIdScriptsRadio); }
  void OnSecondScriptsRadio() { Run(kIdSecondScriptsRadio); }
  void OnOpenConfig() { Run(kIdOpenConfig); }
  void OnOpenConfigSecond() { Run(kIdOpenConfigSecond); }
  void OnLoadConfig() { Run(kIdLoadConfig); }
  void OnLoadConfigSecond() { Run(kIdLoadConfigSecond); }
  // Saves the Set choices as a script file and puts its path into slot 1's box.
  void OnSaveSetChoices();
  void OnKillFocusInterval();
  void OnSetTime() { Run(kIdSetTime); }
  void OnKillFocusCmd();
  void OnSend() { Run(kIdSend); }
  void OnSet() { Run(kIdSet); }

  // The Set inputs as the controls hold them now.
  tavrix::SetInputs ReadSetInputs() const { return m_model.ReadSetInputs(); }
  // "Watch reader...": what the chosen reader types (watch_dialog.cpp). The focus goes back
  // where it was when the dialog closes.
  void OnWatchReader();
  // With --sim-card: Watch reader presents the card to the chosen simulated reader.
  void SetSimulatedCard(SimulatedCardOpener open) { m_simulatedCard = std::move(open); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  std::unique_ptr<QDialog> MakeAboutBox() override;
  reader_link::HidBackend& Backend() override { return m_backend; }
  void OnDevicesChanged() override;

 private:
  void BuildControls();
  // Runs a control's handler in the model and shows what changed.
  void Run(int id);
  // Forwards every change the user (or a test) makes to a control into the model.
  void ForwardUserInput();
  // Shows the controls the model changed since the last look.
  void ShowModel();
  void ShowControl(int id);

  // PanelHost
  std::optional<std::string> ChooseFile(const FileRequest& request) override;
  std::string FileSystemPath(const std::string& shownPath) override;
  void FocusControl(int id) override;
  void ShowBusy(bool busy) override;
  void Note(const std::string& line) override;

  // Controls of the window's kinds, registered under their ids; sizes in dialog units.
  QPushButton* AddButton(int id, const char* text);
  QRadioButton* AddRadio(int id, const char* text);
  QLineEdit* AddDigitsEdit(int id, int width);
  QLineEdit* AddCapsEdit(int id);
  QComboBox* AddDropDown(int id, int width);

  // Margins and spacing of a layout in dialog units (dlg_support.h).
  void UseUnits(QLayout* layout, QMargins margins) const;
  // The room a group box's frame and its layout's margin take on the right, so that a button
  // outside the groups stands in the column of the groups' right-hand buttons.
  int GroupRightEdge(const QGroupBox* group) const;

  // Each part of the window builds its controls and connects their handlers.
  QGroupBox* BuildReaderGroup();
  QHBoxLayout* BuildIntervalRow();
  QGroupBox* BuildConfigureGroup();
  QLayout* BuildOutputAndSet();
  QGroupBox* BuildScriptsGroup();
  QGroupBox* BuildTestCommandGroup();
  void OnInitDialog();

  ui_common::DialogUnits m_units;
  reader_link::HidBackend& m_backend;
  TavrixPanel m_model;
  // Set while the view shows the model: the controls' own signals then forward nothing.
  bool m_showing = false;
  FileChooser m_fileChooser;
  FileChooser m_saveFileChooser;
  SimulatedCardOpener m_simulatedCard;

  QComboBox* m_readerBox = nullptr;
  QPushButton* m_refresh = nullptr;
  QLineEdit* m_interval = nullptr;
  QPushButton* m_setTime = nullptr;
  QRadioButton* m_uid = nullptr;
  QRadioButton* m_iso14443aData = nullptr;
  QRadioButton* m_iso14443bData = nullptr;
  QRadioButton* m_iso15693Data = nullptr;
  QRadioButton* m_emvCardNumber = nullptr;
  QRadioButton* m_mifareOne = nullptr;
  QRadioButton* m_ultralight = nullptr;
  QComboBox* m_keyNum = nullptr;
  QLineEdit* m_keyData = nullptr;
  QComboBox* m_mifareStartBlock = nullptr;
  QLineEdit* m_mifareBlockNum = nullptr;
  QCheckBox* m_skipKeyBlock = nullptr;
  QComboBox* m_ultralightStartBlock = nullptr;
  QLineEdit* m_ultralightBlockNum = nullptr;
  QRadioButton* m_srix = nullptr;
  QComboBox* m_srixStartBlock = nullptr;
  QLineEdit* m_srixBlockNum = nullptr;
  QComboBox* m_iso15693StartBlock = nullptr;
  QLineEdit* m_iso15693BlockNum = nullptr;
  QRadioButton* m_decimal = nullptr;
  QRadioButton* m_hexadecimal = nullptr;
  QRadioButton* m_ascii = nullptr;
  QRadioButton* m_forward = nullptr;
  QRadioButton* m_reverse = nullptr;
  QRadioButton* m_capital = nullptr;
  QRadioButton* m_small = nullptr;
  QLineEdit* m_startPosition = nullptr;
  QLineEdit* m_length = nullptr;
  QCheckBox* m_bit = nullptr;
  QComboBox* m_keyValue = nullptr;
  QPushButton* m_set = nullptr;
  QRadioButton* m_scriptsRadio = nullptr;
  QLineEdit* m_scriptPath = nullptr;
  QPushButton* m_openConfig = nullptr;
  QPushButton* m_loadConfig = nullptr;
  QRadioButton* m_secondScriptsRadio = nullptr;
  QLineEdit* m_secondScriptPath = nullptr;
  QPushButton* m_openConfigSecond = nullptr;
  QPushButton* m_loadConfigSecond = nullptr;
  QLineEdit* m_header = nullptr;
  QLineEdit* m_cmd = nullptr;
  QLineEdit* m_xor = nullptr;
  QLineEdit* m_response = nullptr;
  QPushButton* m_send = nullptr;
  ui_common::StatusLine* m_status = nullptr;
  QAction* m_saveSetChoices = nullptr;
};

}  // namespace tavrix_window
