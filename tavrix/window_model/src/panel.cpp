/*
 * Holds the main window's state as controls looked up by id and turns what the user did into
 * changes of that state. A view reports an event; Click first settles the radio group, then
 * RunHandler picks the rule or action. Actions read their inputs back from the controls, reach the
 * reader through Access, and end in ShowStatus, with BeginRow and EndRow around those that leave a
 * history row. The constructor only registers the controls, so Start has to run before the window
 * is used.
 */
#include "tavrix_window_model/panel.h"

#include <algorithm>
#include <array>
#include <initializer_list>

#include "card_config/field_limits.h"
#include "reader_actions/key_interval.h"
#include "reader_actions/test_command.h"
#include "script_files/action_rows.h"
#include "script_files/set_script_file.h"
#include "ui_common/reader_rows.h"

namespace tavrix_window {
namespace {

// The radio groups: a click checks the clicked radio and clears the others of its group.
const std::vector<std::vector<int>>& RadioGroups() {
  // Built once, on the first call. An id may stand in one group only, because CheckInGroup stops
  // at the first match. SRIX is alone in its group: a click checks it and clears nothing.
  static const std::vector<std::vector<int>> groups = {
      {kIdUid, kIdIso14443aData, kIdIso14443bData, kIdIso15693Data, kIdEmvCardNumber},
      {kIdMifareOne, kIdUltralight},
      {kIdSrix},
      {kIdDecimal, kIdHexadecimal, kIdAscii},
      {kIdForward, kIdReverse},
      {kIdCapital, kIdSmall},
      {kIdScriptsRadio, kIdSecondScriptsRadio},
  };
  return groups;
}

// The last number is included: Numbers(3) gives "0", "1", "2", "3". Each item's index therefore
// equals its value.
std::vector<std::string> Numbers(int last) {
  std::vector<std::string> items;
  for (int i = 0; i <= last; ++i) items.push_back(std::to_string(i));
  return items;
}

// Shows the view busy for as long as a reader action runs.
class Busy {
 public:
  // Busy is shown from construction until the end of the scope, so early returns and exceptions
  // also end it.
  explicit Busy(PanelHost& host) : m_host(host) { m_host.ShowBusy(true); }
  ~Busy() { m_host.ShowBusy(false); }
  // A copy's destructor would report the end of the action while it still runs.
  Busy(const Busy&) = delete;
  Busy& operator=(const Busy&) = delete;

 private:
  PanelHost& m_host;
};

}  // namespace

std::size_t FieldLimit(int id) {
  switch (id) {
    case kIdKeyData:
      return tavrix::kKeyDataFieldLimit;
    case kIdMifareBlockNum:
    case kIdUltralightBlockNum:
    case kIdSrixBlockNum:
    case kIdIso15693BlockNum:
    case kIdStartPosition:
    case kIdLength:
      return tavrix::kNumberFieldLimit;
    default:
      // TextChanged reads 0 as "keep the whole text".
      return 0;
  }
}

TavrixPanel::TavrixPanel(reader_link::HidBackend& backend, reader_link::Sleeper& sleeper,
                         PanelHost& host)
    : m_backend(backend), m_sleeper(sleeper), m_host(host) {
  AddControls();
}

void TavrixPanel::AddControls() {
  // kControlIds is made from the same table as the enum, so a control added to the table is
  // registered here too.
  for (const int id : kControlIds) {
    m_controls.Add(id);
  }
  // Stands only until the refresh at the end of Start writes the first real status.
  m_controls.SetText(kIdStatus, "Static");
  // The second script row exists but is never shown.
  for (const int id :
       {kIdSecondScriptsRadio, kIdSecondScriptPath, kIdOpenConfigSecond, kIdLoadConfigSecond}) {
    m_controls.SetVisible(id, false);
  }
}

// Sets the values directly rather than through Click, so no rule runs until OnUid at the end. The
// refresh comes last and leaves its message in the status line.
void TavrixPanel::Start() {
  m_controls.SetChecked(kIdScriptsRadio, true);
  m_controls.SetChecked(kIdSecondScriptsRadio, false);
  m_controls.SetEnabled({kIdOpenConfig, kIdLoadConfig}, true);
  m_controls.SetEnabled({kIdOpenConfigSecond, kIdLoadConfigSecond}, false);

  m_controls.SetText(kIdInterval, "16");
  m_controls.SetText(kIdCmd, "E0 03");
  m_controls.SetText(kIdHeader, "000500");
  m_controls.SetText(kIdXor, "E6");

  m_controls.SetChecked(kIdUid, true);

  // A default SetInputs supplies the starting key data, so the field and the Set code begin with
  // the same value.
  const tavrix::SetInputs factory;
  // The index and the text must name the same item: ReadSetInputs takes the text and never looks
  // at the index.
  m_controls.SetItems(kIdKeyNum, {"KeyA", "KeyB"}, 0, "KeyA");
  m_controls.SetText(kIdKeyData, factory.keyDataText);
  // The last start block differs by card type: 255 here, 14 for Ultralight, 127 for SRIX and 63
  // for ISO15693.
  m_controls.SetItems(kIdMifareStartBlock, Numbers(255), 0, "0");
  m_controls.SetText(kIdMifareBlockNum, "1");
  m_controls.SetChecked(kIdSkipKeyBlock, true);
  m_controls.SetItems(kIdUltralightStartBlock, Numbers(14), 0, "0");
  m_controls.SetText(kIdUltralightBlockNum, "1");
  m_controls.SetItems(kIdSrixStartBlock, Numbers(127), 0, "0");
  m_controls.SetText(kIdSrixBlockNum, "1");
  m_controls.SetItems(kIdIso15693StartBlock, Numbers(63), 0, "0");
  m_controls.SetText(kIdIso15693BlockNum, "1");

  m_controls.SetChecked(kIdHexadecimal, true);
  m_controls.SetChecked(kIdForward, true);
  m_controls.SetChecked(kIdCapital, true);
  m_controls.SetText(kIdStartPosition, "0");
  m_controls.SetText(kIdLength, "0");
  m_controls.SetItems(kIdKeyValue, {"NONE", "Enter", "Tab", "Space"}, 0, "NONE");
  m_controls.SetChecked(kIdBit, false);

  // Completes the check of kIdUid above; together they do what a click on UID does.
  OnUid();
  OnRefresh();
}

// An id outside the groups, such as a push button, passes through unchanged. The others are
// cleared before the clicked radio is checked, so two are never checked at once by this method.
void TavrixPanel::CheckInGroup(int id) {
  for (const std::vector<int>& group : RadioGroups()) {
    if (std::find(group.begin(), group.end(), id) == group.end()) continue;
    for (const int other : group) {
      if (other != id) m_controls.SetChecked(other, false);
    }
    m_controls.SetChecked(id, true);
    return;
  }
}

// One click can reach two groups: ISO14443A data first clears the other four operations, then its
// rule checks MifareOne.
void TavrixPanel::Click(int id) {
  CheckInGroup(id);
  RunHandler(id);
}

void TavrixPanel::RunHandler(int id) {
  switch (id) {
    case kIdRefresh:
      return OnRefresh();
    case kIdScriptsRadio:
      return OnScriptsRadio();
    case kIdSecondScriptsRadio:
      return OnSecondScriptsRadio();
    case kIdOpenConfig:
      // Slots count from 0 in this class; the history row gets slot + 1.
      return ChooseScriptFile(0);
    case kIdOpenConfigSecond:
      return ChooseScriptFile(1);
    case kIdLoadConfig:
      return LoadScript(0);
    case kIdLoadConfigSecond:
      return LoadScript(1);
    case kIdSetTime:
      return OnSetTime();
    case kIdSend:
      return OnSend();
    case kIdSet:
      return OnSet();
    case kIdUid:
      return OnUid();
    case kIdIso14443aData:
      return OnIso14443aData();
    case kIdIso14443bData:
      return OnIso14443bData();
    case kIdIso15693Data:
      return OnIso15693Data();
    case kIdEmvCardNumber:
      return OnEmvCardNumber();
    case kIdMifareOne:
      return OnMifareOne();
    case kIdUltralight:
      return OnUltralight();
    case kIdDecimal:
    case kIdAscii:
      return OnDecimalOrAscii();
    case kIdHexadecimal:
      return OnHexadecimal();
    default:
      // Forward, Reverse, Capital, Small, SRIX, Skip key block and Bit have no rule.
      return;
  }
}

void TavrixPanel::TextChanged(int id, std::string text) {
  const std::size_t limit = FieldLimit(id);
  // With a limit of 3, "1234" would be kept as "234". If the control already held "234", its
  // stored text would not differ, yet the view shows "1234"; the Touch below makes it redraw.
  const std::string kept = limit > 0 ? tavrix::KeepRightmost(text, limit) : text;
  m_controls.SetText(id, kept);
  // The view holds the longer text: it shows the kept one.
  if (kept != text) m_controls.Touch(id);
}

void TavrixPanel::BoxChanged(int id, int selected, std::string text) {
  m_controls.SetSelection(id, selected, std::move(text));
}

// Stores the one state and nothing more: it neither clears the rest of the group nor runs a rule.
// Click does both.
void TavrixPanel::CheckChanged(int id, bool checked) {
  m_controls.SetChecked(id, checked);
}

// Ids other than these two are ignored, so a view may report each focus change.
void TavrixPanel::FocusLeft(int id) {
  if (id == kIdInterval) OnKillFocusInterval();
  if (id == kIdCmd) OnKillFocusCmd();
}

// An empty message clears the line.
void TavrixPanel::ShowStatus(std::string_view message) {
  m_controls.SetText(kIdStatus, std::string(message));
  // The same message again is shown again.
  m_controls.Touch(kIdStatus);
}

// Worked out from the box and the device table at each call rather than stored, so it cannot lag
// behind a refresh.
reader_link::ReaderChoice TavrixPanel::ReaderChoice() const {
  return ui_common::ChoiceOf(State(kIdReaderBox), m_deviceTable);
}

// Build this anew for each action and don't keep it, since the choice in it is the one at the
// moment of the call.
tavrix::ReaderAccess TavrixPanel::Access() const {
  return {m_backend, m_deviceTable, ReaderChoice(), m_sleeper};
}

// Callers must test the result before describing the action: it is empty when no recorder is set.
std::optional<history::ActionRow> TavrixPanel::BeginRow(history::Action action) const {
  if (m_recorder == nullptr) return std::nullopt;
  return m_recorder->Begin(action, m_deviceTable, ReaderChoice());
}

// A row exists only if BeginRow found a recorder, so m_recorder needs no second check here. With a
// row, the text shown is what Finish returns, not necessarily the plain message.
std::string TavrixPanel::EndRow(std::optional<history::ActionRow>& row,
                                const reader_link::Outcome& outcome) {
  if (!row) return outcome.message;
  return m_recorder->Finish(*row, outcome, outcome.message);
}

ui_common::HistoryView TavrixPanel::HistoryOfChosenReader() const {
  return ui_common::LoadHistoryView(m_recorder != nullptr ? m_recorder->path() : "", m_deviceTable,
                                    ReaderChoice());
}

// --- The reader box ---

void TavrixPanel::OnRefresh() {
  Busy busy(m_host);
  // The list and the device table are refreshed in one call, so box rows and table rows keep
  // matching. Hints go to the terminal through the host, and only the message reaches the status
  // line.
  ShowStatus(ui_common::RefreshReaderList(m_controls, kIdReaderBox, m_deviceTable, Discover(),
                                          [this](const std::string& hint) { m_host.Note(hint); })
                 .message);
}

ui_common::DiscoverReaders TavrixPanel::Discover() const {
  // Captures the backend alone, not the panel.
  return
      [&backend = m_backend](reader_link::DeviceTable& table, reader_link::DiscoveryNotes* notes) {
        return tavrix::RefreshReaders(backend, table, notes);
      };
}

void TavrixPanel::DevicesChanged() {
  // An empty result leaves the status line alone, so the last action's message survives a plug
  // event that changed nothing.
  if (const auto refreshed =
          ui_common::FollowReaderPlugs(m_controls, kIdReaderBox, m_deviceTable, Discover())) {
    ShowStatus(refreshed->message);
  }
}

// --- Script slots ---

void TavrixPanel::OnScriptsRadio() {
  // Only the buttons switch; the paths in both boxes stay.
  m_controls.SetEnabled({kIdOpenConfig, kIdLoadConfig}, true);
  m_controls.SetEnabled({kIdOpenConfigSecond, kIdLoadConfigSecond}, false);
}

void TavrixPanel::OnSecondScriptsRadio() {
  m_controls.SetEnabled({kIdOpenConfig, kIdLoadConfig}, false);
  m_controls.SetEnabled({kIdOpenConfigSecond, kIdLoadConfigSecond}, true);
}

// On cancel the slot keeps its old path and the failure message is shown, whereas SaveSetChoices
// says nothing on cancel.
void TavrixPanel::ChooseScriptFile(int slot) {
  FileRequest request;
  request.kind = FileRequest::Kind::kOpenScript;
  request.filter = kScriptFileFilter;
  // Opening a file changes nothing in it; the dialog need not offer to change files either.
  request.readOnly = true;
  const std::optional<std::string> path = m_host.ChooseFile(request);
  if (!path) {
    ShowStatus(kMsgOpenFileFailure);
    return;
  }
  // The box holds the path as shown. LoadScript converts it to the file system's form each time it
  // runs.
  m_controls.SetText(slot == 0 ? kIdScriptPath : kIdSecondScriptPath, *path);
  ShowStatus(kMsgOpenFileOk);
}

void TavrixPanel::LoadScript(int slot) {
  Busy busy(m_host);
  const std::string path =
      m_host.FileSystemPath(Text(slot == 0 ? kIdScriptPath : kIdSecondScriptPath));
  auto row = BeginRow(history::Action::kScriptLoad);
  // Described before the load runs, with the same path and interval text that the load receives.
  // Slot 0 is recorded as 1.
  if (row) tavrix::DescribeScriptLoad(row->row(), slot + 1, path, Text(kIdInterval));
  ShowStatus(EndRow(row, LoadScriptSlot(slot, path, Text(kIdInterval), Access(), m_scriptText)));
}

// The title drops four from sizeof: three dots and the terminating zero, which sizeof counts. The
// text has 34 characters, sizeof gives 35, and the title keeps 31. A change to the menu text's
// ending must be matched here.
void TavrixPanel::SaveSetChoices() {
  FileRequest request;
  request.kind = FileRequest::Kind::kSaveSetChoices;
  // The menu entry's text without its ellipsis.
  request.title = std::string(kSaveSetChoicesMenuText, sizeof kSaveSetChoicesMenuText - 4);
  request.filter = kSaveScriptFileFilter;
  const std::optional<std::string> shown = m_host.ChooseFile(request);
  if (!shown) return;
  // Two forms of one path are needed: this one to write the file, the shown one for slot 1's box.
  const std::string file = m_host.FileSystemPath(*shown);
  const reader_link::Outcome saved = tavrix::SaveSetChoices(ReadSetInputs(), file);
  ShowStatus(saved.message);
  // Saved: slot 1's LoadConfig applies the file at once.
  if (saved.ok) m_controls.SetText(kIdScriptPath, *shown);
}

// --- Key interval ---

void TavrixPanel::OnKillFocusInterval() {
  // No value means there is nothing to correct, and the text stays as typed.
  if (const auto clamped = tavrix::ClampIntervalText(Text(kIdInterval))) {
    m_controls.SetText(kIdInterval, *clamped);
  }
}

// Passes on the text as the box holds it; clamping happens only when the view reports that focus
// left the field.
void TavrixPanel::OnSetTime() {
  Busy busy(m_host);
  auto row = BeginRow(history::Action::kKeyInterval);
  if (row) tavrix::DescribeKeyInterval(row->row(), Text(kIdInterval));
  ShowStatus(EndRow(row, SetKeyInterval(Access(), Text(kIdInterval))));
}

// --- Test command ---

void TavrixPanel::OnKillFocusCmd() {
  const tavrix::CmdPreview preview = tavrix::PreviewCommand(Text(kIdCmd));
  // A bad command keeps the old header and XOR texts and pulls the focus back to CMD. A good one
  // clears the status line, so an earlier error does not linger.
  if (!preview.ok) {
    ShowStatus(tavrix::kMsgCmdLengthErr);
    m_host.FocusControl(kIdCmd);
    return;
  }
  ShowStatus({});
  m_controls.SetText(kIdHeader, preview.header);
  m_controls.SetText(kIdXor, preview.xorText);
}

void TavrixPanel::OnSend() {
  Busy busy(m_host);
  auto row = BeginRow(history::Action::kTestCommand);
  if (row) tavrix::DescribeTestCommand(row->row(), Text(kIdCmd));
  // Kept in a variable because it is used twice: for the response text and as the outcome for the
  // row. Without response text, the response box keeps what it showed before.
  const tavrix::SendResult result = tavrix::SendTestCommand(Access(), Text(kIdCmd));
  if (result.responseText) m_controls.SetText(kIdResponse, *result.responseText);
  ShowStatus(EndRow(row, result));
}

// --- Configure and Output ---

tavrix::SetInputs TavrixPanel::ReadSetInputs() const {
  // Copies the controls as they stand, disabled ones included, and checks nothing. After a switch
  // from ISO14443A data to UID, for instance, mifareOne is still true, because the UID rule
  // disables that radio without clearing it.
  tavrix::SetInputs in;
  in.uid = Checked(kIdUid);
  in.emvCardNumber = Checked(kIdEmvCardNumber);
  in.iso14443aData = Checked(kIdIso14443aData);
  in.iso14443bData = Checked(kIdIso14443bData);
  in.iso15693Data = Checked(kIdIso15693Data);
  in.mifareOne = Checked(kIdMifareOne);
  in.ultralight = Checked(kIdUltralight);
  in.srixSelected = Checked(kIdSrix);
  in.keyNumText = Text(kIdKeyNum);
  in.keyDataText = Text(kIdKeyData);
  in.mifareOneBlocks = {Text(kIdMifareStartBlock), Text(kIdMifareBlockNum)};
  in.ultralightBlocks = {Text(kIdUltralightStartBlock), Text(kIdUltralightBlockNum)};
  in.srixBlocks = {Text(kIdSrixStartBlock), Text(kIdSrixBlockNum)};
  in.iso15693Blocks = {Text(kIdIso15693StartBlock), Text(kIdIso15693BlockNum)};
  in.skipKeyBlock = Checked(kIdSkipKeyBlock);
  in.startPositionText = Text(kIdStartPosition);
  in.lengthText = Text(kIdLength);
  in.keyValueText = Text(kIdKeyValue);
  // ASCII is the fallback: its radio is not read, so it also applies if none of the three is
  // checked.
  in.format = Checked(kIdDecimal)       ? tavrix::NumberFormat::kDecimal
              : Checked(kIdHexadecimal) ? tavrix::NumberFormat::kHexadecimal
                                        : tavrix::NumberFormat::kAscii;
  in.forward = Checked(kIdForward);
  in.capital = Checked(kIdCapital);
  in.bitMode = Checked(kIdBit);
  return in;
}

void TavrixPanel::OnSet() {
  Busy busy(m_host);
  // Read once, so that the history row describes exactly the choices the procedure runs with.
  const tavrix::SetInputs inputs = ReadSetInputs();
  auto row = BeginRow(history::Action::kSet);
  if (row) tavrix::DescribeSet(row->row(), inputs);
  ShowStatus(EndRow(row, RunSetProcedure(Access(), inputs)));
}

// Click rules of the card-data panel: each operation enables exactly the controls of its row
// and checks or clears only what its row names.
struct TavrixPanel::OperationRule {
  bool cardTypes;     // MifareOne and Ultralight radios (checking MifareOne when enabled)
  bool mifareOneSet;  // KeyNum, KeyData, StartBlock, BlockNum, Skip key block
  bool srix;          // the SRIX radio and its set (checking SRIX when enabled)
  bool iso15693Set;   // StartBlock, BlockNum of ISO15693
  bool bit;           // Bit is always cleared; enabled for UID only
  bool forceAscii;    // EMV types the card number as text
};

// Sets the enabled state of each control it covers, whatever operation came before, so the order
// of clicks does not matter for that. Checks are different: those not named here carry over.
void TavrixPanel::ApplyOperationRule(const OperationRule& rule) {
  m_controls.SetEnabled({kIdMifareOne, kIdUltralight}, rule.cardTypes);
  // ISO14443A data starts from MifareOne again, even if Ultralight was chosen earlier. That is why
  // the Ultralight blocks can be disabled unconditionally below; OnUltralight enables them.
  if (rule.cardTypes) {
    m_controls.SetChecked(kIdMifareOne, true);
    m_controls.SetChecked(kIdUltralight, false);
  }
  m_controls.SetEnabled(
      {kIdKeyNum, kIdKeyData, kIdMifareStartBlock, kIdMifareBlockNum, kIdSkipKeyBlock},
      rule.mifareOneSet);
  m_controls.SetEnabled({kIdUltralightStartBlock, kIdUltralightBlockNum}, false);
  m_controls.SetEnabled({kIdSrix}, rule.srix);
  // Without the srix flag the radio is disabled but keeps its check.
  if (rule.srix) m_controls.SetChecked(kIdSrix, true);
  m_controls.SetEnabled({kIdSrixStartBlock, kIdSrixBlockNum}, rule.srix);
  m_controls.SetEnabled({kIdIso15693StartBlock, kIdIso15693BlockNum}, rule.iso15693Set);
  m_controls.SetChecked(kIdBit, false);
  m_controls.SetEnabled({kIdBit}, rule.bit);
  if (rule.forceAscii) {
    m_controls.SetChecked(kIdDecimal, false);
    m_controls.SetChecked(kIdHexadecimal, false);
    m_controls.SetEnabled({kIdDecimal, kIdHexadecimal}, false);
    m_controls.SetChecked(kIdAscii, true);
  } else {
    // Only makes the three formats selectable again. After EMV and then UID, ASCII is still
    // checked until the user picks another.
    m_controls.SetEnabled({kIdDecimal, kIdHexadecimal, kIdAscii}, true);
  }
}

// The flags are given by position, in the field order of OperationRule: here only the fifth, bit,
// is true. A field added or moved there changes the meaning of all five calls.
void TavrixPanel::OnUid() {
  ApplyOperationRule({false, false, false, false, true, false});
}
void TavrixPanel::OnIso14443aData() {
  ApplyOperationRule({true, true, false, false, false, false});
}
void TavrixPanel::OnIso14443bData() {
  ApplyOperationRule({false, false, true, false, false, false});
}
void TavrixPanel::OnIso15693Data() {
  ApplyOperationRule({false, false, false, true, false, false});
}
void TavrixPanel::OnEmvCardNumber() {
  ApplyOperationRule({false, false, false, false, false, true});
}

// Swaps which block fields can be edited; the checks were settled by CheckInGroup. Disabled fields
// keep their text, so switching back brings the earlier values into use again.
void TavrixPanel::OnMifareOne() {
  m_controls.SetEnabled(
      {kIdKeyNum, kIdKeyData, kIdMifareStartBlock, kIdMifareBlockNum, kIdSkipKeyBlock}, true);
  m_controls.SetEnabled({kIdUltralightStartBlock, kIdUltralightBlockNum}, false);
}

void TavrixPanel::OnUltralight() {
  m_controls.SetEnabled(
      {kIdKeyNum, kIdKeyData, kIdMifareStartBlock, kIdMifareBlockNum, kIdSkipKeyBlock}, false);
  m_controls.SetEnabled({kIdUltralightStartBlock, kIdUltralightBlockNum}, true);
}

// Capital and Small are disabled but keep their checks, so ReadSetInputs still reports capital,
// and the choice is there when Hexadecimal returns.
void TavrixPanel::OnDecimalOrAscii() {
  m_controls.SetEnabled({kIdForward, kIdReverse}, true);
  m_controls.SetEnabled({kIdCapital, kIdSmall}, false);
}

void TavrixPanel::OnHexadecimal() {
  m_controls.SetEnabled({kIdForward, kIdReverse}, true);
  m_controls.SetEnabled({kIdCapital, kIdSmall}, true);
}

}  // namespace tavrix_window
