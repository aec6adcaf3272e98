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

namespace tavrix {

struct SetInputs;

// Control ids of the main window; tests and the About entry reach controls through them.
enum ControlId : int {
  kIdReaderBox = 1000,
  kIdRefresh = 1003,
  kIdOpenConfig = 1004,
  kIdInterval = 1005,
  kIdScriptsRadio = 1006,
  kIdSecondScriptsRadio = 1007,
  kIdOpenConfigSecond = 1008,
  kIdScriptPath = 1009,
  kIdSecondScriptPath = 1010,
  kIdLoadConfig = 1011,
  kIdLoadConfigSecond = 1012,
  kIdSetTime = 1013,
  kIdCmd = 1014,
  kIdResponse = 1015,
  kIdHeader = 1016,
  kIdXor = 1017,
  kIdSend = 1018,
  kIdStatus = 1019,
  kIdSet = 1023,
  kIdUid = 1030,
  kIdIso14443aData = 1031,
  kIdEmvCardNumber = 1032,
  kIdIso14443bData = 1033,
  kIdIso15693Data = 1035,
  kIdKeyNum = 1037,
  kIdKeyData = 1038,
  kIdMifareStartBlock = 1039,
  kIdSkipKeyBlock = 1040,
  kIdDecimal = 1042,
  kIdHexadecimal = 1043,
  kIdAscii = 1045,
  kIdUltralightStartBlock = 1046,
  kIdForward = 1047,
  kIdUltralightBlockNum = 1048,
  kIdSrixStartBlock = 1049,
  kIdSrixBlockNum = 1050,
  kIdIso15693StartBlock = 1051,
  kIdIso15693BlockNum = 1052,
  kIdReverse = 1053,
  kIdCapital = 1054,
  kIdSmall = 1055,
  kIdStartPosition = 1056,
  kIdLength = 1057,
  kIdMifareOne = 1058,
  kIdUltralight = 1059,
  kIdKeyValue = 1060,
  kIdSrix = 1061,
  kIdMifareBlockNum = 1062,
  kIdBit = 1063,
};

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

// Tavrix's main window. Every reader action runs on the window's thread and blocks it; the
// window reads its controls, calls the Qt-free procedures and shows their result.
class CTavrixDlg : public ui_common::ToolDialog {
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

  const ScriptText& ScriptTextOfLastLoad() const { return m_scriptText; }

  // Handlers, run by their controls; public so tests reach them directly.
  void OnRefresh();
  void OnScriptsRadio();
  void OnSecondScriptsRadio();
  void OnOpenConfig() { ChooseScriptFile(0); }
  void OnOpenConfigSecond() { ChooseScriptFile(1); }
  void OnLoadConfig() { LoadScript(0); }
  void OnLoadConfigSecond() { LoadScript(1); }
  // Saves the Set choices as a script file and puts its path into slot 1's box.
  void OnSaveSetChoices();
  void OnKillFocusInterval();
  void OnSetTime();
  void OnKillFocusCmd();
  void OnSend();
  void OnSet();
  void OnUid();
  void OnIso14443aData();
  void OnIso14443bData();
  void OnIso15693Data();
  void OnEmvCardNumber();
  void OnMifareOne();
  void OnUltralight();
  void OnDecimalOrAscii();
  void OnHexadecimal();
  // Keeps the rightmost `limit` characters of `field`; the cut cannot be undone.
  static void ClampFieldText(QLineEdit* field, std::size_t limit);

  // The Set inputs as the controls hold them now.
  SetInputs ReadSetInputs() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  std::unique_ptr<QDialog> MakeAboutBox() override;
  reader_link::HidBackend& Backend() override { return m_backend; }
  diagnostics::GatherOptions DiagnosisOptions() const override;
  void OnDevicesChanged() override;

 private:
  struct OperationRule;
  void ApplyOperationRule(const OperationRule& rule);
  static QString FactoryKeyText();
  void BuildControls();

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
  // Fills the reader box from the device table and selects `row` (none when -1).
  void FillReaderBox(int row);
  void ChooseScriptFile(int slot);
  void LoadScript(int slot);
  reader_link::ReaderAccess Access() const;

  ui_common::DialogUnits m_units;
  reader_link::HidBackend& m_backend;
  reader_link::Sleeper& m_sleeper;
  reader_link::DeviceTable m_deviceTable;
  FileChooser m_fileChooser;
  FileChooser m_saveFileChooser;
  // m_scriptText and m_scriptLength of the last script load.
  ScriptText m_scriptText;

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

}  // namespace tavrix
