#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "card_config/set_procedure.h"
#include "reader_actions/reader_access.h"
#include "reader_link/hid.h"
#include "reader_link/sleeper.h"
#include "script_files/script_load.h"
#include "tavrix_window_model/control_ids.h"
#include "ui_common/action_recorder.h"
#include "ui_common/control_state.h"
#include "ui_common/history_view.h"
#include "ui_common/reader_list.h"

namespace tavrix_window {

// The file dialogs the window asks for, in the Windows filter syntax ("name|patterns|...|").
inline constexpr char kScriptFileFilter[] = "VOK Config(*.cfg)|*.cfg|(*.*)|*.*|";
// A saved file is a script file and nothing else: no all-files entry.
inline constexpr char kSaveScriptFileFilter[] = "VOK Config(*.cfg)|*.cfg|";
inline constexpr char kScriptFileExtension[] = "cfg";
inline constexpr std::string_view kMsgOpenFileOk = "Open file successful!";
inline constexpr std::string_view kMsgOpenFileFailure = "Open file failure!";

// The context-menu entry that saves the Set choices as a script file (Ctrl+S).
inline constexpr char kSaveSetChoicesMenuText[] = "Save Set choices as script file...";

struct FileRequest {
  enum class Kind { kOpenScript, kSaveSetChoices };
  Kind kind = Kind::kOpenScript;
  std::string title;  // empty: the dialog's own title
  std::string filter;
  std::string defaultExtension = kScriptFileExtension;
  bool readOnly = false;  // the open dialog's read-only option, preset on
};

// What the panel asks of the platform; each view implements it.
class PanelHost {
 public:
  virtual ~PanelHost() = default;
  // Shows a file dialog owned by the window; the chosen file's full path as the window shows
  // it (UTF-8), or nothing when the user cancelled.
  virtual std::optional<std::string> ChooseFile(const FileRequest& request) = 0;
  // The path of a file named by text the window shows, in the file system's own bytes.
  virtual std::string FileSystemPath(const std::string& shownPath) { return shownPath; }
  // Puts the keyboard focus into a control.
  virtual void FocusControl(int id) = 0;
  // A reader action holds the window's thread: the view shows it is busy.
  virtual void ShowBusy(bool busy) = 0;
  // A line for the terminal the program was started from, not for the status line.
  virtual void Note(const std::string& line) = 0;
};

// Tavrix's main window without a toolkit: every control's state by id, the rules a click
// applies, the length limits, and what each button runs and shows. A view draws the states
// (ui_common::ControlState), forwards what the user did, and after every call shows the
// controls TakeChanged names. Every call runs on the window's thread.
class TavrixPanel {
 public:
  TavrixPanel(reader_link::HidBackend& backend, reader_link::Sleeper& sleeper, PanelHost& host);

  // The start values, the UID rule and the first Refresh, as the window opens.
  void Start();

  // --- What the user did. ---
  // A click on a button, radio or check box (a check box's new state comes first through
  // CheckChanged); a radio checks itself and clears the others of its group, then its rule or
  // action runs.
  void Click(int id);
  // The control's rule or action alone, as a click runs it after its group's check.
  void RunHandler(int id);
  // The user changed an edit's text; a field with a length limit keeps its rightmost
  // characters (the view shows the kept text: the cut cannot be undone).
  void TextChanged(int id, std::string text);
  // The user changed a drop-down box: its selected item (-1 for none) and its text.
  void BoxChanged(int id, int selected, std::string text);
  // A radio or check box changed its check state by itself (keyboard, toolkit).
  void CheckChanged(int id, bool checked);
  // The keyboard focus left a control (the key interval and CMD have rules for it).
  void FocusLeft(int id);
  // The context-menu command: the Set choices saved as a script file, its path put into slot
  // 1's box.
  void SaveSetChoices();
  // A reader was plugged in or out while no action ran: Refresh, quietly when nothing changed.
  void DevicesChanged();
  // From now on Set, a script load, Set Time and Send each leave a row in the history through
  // `recorder` (it outlives the panel); none: nothing is recorded.
  void RecordInto(ui_common::ActionRecorder* recorder) { m_recorder = recorder; }

  // --- What to show. ---
  const ui_common::ControlState& State(int id) const { return m_controls.Get(id); }
  std::vector<int> ControlIds() const { return m_controls.Ids(); }
  // The controls changed since the last call (the status line is kIdStatus's text).
  std::vector<int> TakeChanged() { return m_controls.TakeChanged(); }
  const std::string& Status() const { return State(kIdStatus).text; }

  // The Set inputs as the controls hold them now.
  tavrix::SetInputs ReadSetInputs() const;
  const tavrix::ScriptText& ScriptTextOfLastLoad() const { return m_scriptText; }
  reader_link::ReaderChoice ReaderChoice() const;
  // The History dialog's content for the chosen reader.
  ui_common::HistoryView HistoryOfChosenReader() const;

 private:
  struct OperationRule;
  void ApplyOperationRule(const OperationRule& rule);
  void AddControls();
  void CheckInGroup(int id);
  bool Checked(int id) const { return State(id).checked; }
  const std::string& Text(int id) const { return State(id).text; }
  void ShowStatus(std::string_view message);
  tavrix::ReaderAccess Access() const;
  // The row of an action about to run on the chosen reader; none when nothing is recorded.
  std::optional<history::ActionRow> BeginRow(history::Action action) const;
  // Writes the row with the action's outcome; the status line to show.
  std::string EndRow(std::optional<history::ActionRow>& row, const reader_link::Outcome& outcome);
  ui_common::DiscoverReaders Discover() const;

  void OnRefresh();
  void OnScriptsRadio();
  void OnSecondScriptsRadio();
  void ChooseScriptFile(int slot);
  void LoadScript(int slot);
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

  reader_link::HidBackend& m_backend;
  reader_link::Sleeper& m_sleeper;
  PanelHost& m_host;
  reader_link::DeviceTable m_deviceTable;
  ui_common::ControlStates m_controls;
  // m_scriptText and m_scriptLength of the last script load.
  tavrix::ScriptText m_scriptText;
  ui_common::ActionRecorder* m_recorder = nullptr;
};

// The most characters a field keeps, or 0 for a field without a limit.
std::size_t FieldLimit(int id);

}  // namespace tavrix_window
