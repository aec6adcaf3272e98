// Tavrix's native dialog, created from its template and driven with window messages as a
// user's clicks and typing arrive: the click-rule table, the start values, Set, the key
// interval, a test command, and the Set choices saved and loaded again.
#include "tavrix_view.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>

#include "card_config/script_instructions.h"
#include "click_rule_rows.h"
#include "reader_sim/sim_backend.h"
#include "resource_ids.h"
#include "ui_common_win32/control_view.h"
#include "tb_version.h"

namespace tavrix_win32 {
namespace {

using namespace tavrix;

// Each test calls Open first and then acts through the helpers, which find controls by id in the
// current dialog. Messages are sent, not posted, so their handlers have finished when a helper
// returns and the result can be checked at once.
class TavrixViewTest : public testing::Test {
 protected:
  void Open(int readers = 1) {
    // The old view goes first because it works on the old simulator, which the next line destroys.
    // This matters when a test opens more than one window.
    view.reset();
    sim = std::make_unique<reader_sim::SimBackend>();
    for (int i = 0; i < readers; ++i) sim->AddReader();
    view = std::make_unique<TavrixView>(GetModuleHandleW(nullptr), *sim, sleeper);
    // Stands in for the file dialog, which would wait for a user. It records the request and
    // answers with the next queued choice; an empty queue answers like a cancelled dialog.
    view->chooseFile = [this](HWND, const FileRequest& request) {
      requests.push_back(request);
      std::optional<std::string> choice;
      if (!choices.empty()) {
        choice = choices.front();
        choices.pop_front();
      }
      return choice;
    };
    dialog = view->Create();
    ASSERT_NE(dialog, nullptr);
  }
  HWND Control(int id) const { return GetDlgItem(dialog, id); }
  std::string Text(int id) const { return ui_common_win32::WindowText(Control(id)); }
  std::string Status() const { return Text(kIdStatus); }
  void Click(int id) { SendMessageW(Control(id), BM_CLICK, 0, 0); }
  bool Checked(int id) const { return SendMessageW(Control(id), BM_GETCHECK, 0, 0) == BST_CHECKED; }
  bool Enabled(int id) const { return IsWindowEnabled(Control(id)) != FALSE; }
  void Type(int id, const char* text) {
    SetWindowTextW(Control(id), ui_common_win32::Widen(text).c_str());
  }
  // CB_SETCURSEL does not notify the parent, so the CBN_SELCHANGE that a user's selection would
  // cause is sent by hand. Without it the dialog would not hear of the new item.
  void Select(int id, int item) {
    SendMessageW(Control(id), CB_SETCURSEL, static_cast<WPARAM>(item), 0);
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(Control(id)));
  }
  std::vector<std::vector<std::uint8_t>> Scripts() {
    std::vector<std::vector<std::uint8_t>> scripts;
    sim->WithReader(0, [&](reader_sim::SimReaderModel& m) { scripts = m.scripts; });
    return scripts;
  }
  // Every control the model names shows the model's enabled, visible and check state.
  void ExpectTheModelShown() {
    for (const int id : view->Model().ControlIds()) {
      HWND control = Control(id);
      // The model may name controls that this dialog does not have; those are passed over.
      if (control == nullptr) continue;
      const ui_common::ControlState& state = view->Model().State(id);
      EXPECT_EQ(Enabled(id), state.enabled) << id;
      // The style bit gives the control's own visibility, whereas IsWindowVisible would also be
      // false if the dialog itself were hidden.
      EXPECT_EQ((GetWindowLongPtrW(control, GWL_STYLE) & WS_VISIBLE) != 0, state.visible) << id;
      wchar_t kind[32] = {};
      GetClassNameW(control, kind, 32);
      // Check boxes and radios share the Button window class with push buttons, which have no
      // check state to compare, so the type bits of the style tell them apart.
      if (_wcsicmp(kind, L"Button") == 0 &&
          (GetWindowLongPtrW(control, GWL_STYLE) & BS_TYPEMASK) != BS_PUSHBUTTON) {
        EXPECT_EQ(Checked(id), state.checked) << id;
      }
    }
  }

  // Members are destroyed in reverse order, so the view goes before the simulator, the sleeper and
  // the queues it uses. Keep it declared after them.
  std::unique_ptr<reader_sim::SimBackend> sim;
  reader_link::RecordingSleeper sleeper;
  std::deque<std::optional<std::string>> choices;
  std::vector<FileRequest> requests;
  std::unique_ptr<TavrixView> view;
  HWND dialog = nullptr;
};

TEST_F(TavrixViewTest, OpensAsTheTemplateWithTheStartValues) {
  Open();
  EXPECT_EQ(ui_common_win32::WindowText(dialog), TB_TAVRIX_TITLE);
  EXPECT_EQ(Status(), "Find device successful.");
  EXPECT_EQ(Text(kIdReaderBox), "Simulated Reader");
  // The header and check byte belong to the command E0 03: one data byte gives the length 5, and
  // 05 ^ E0 ^ 03 = E6.
  const std::pair<int, const char*> texts[] = {
      {kIdInterval, "16"},
      {kIdCmd, "E0 03"},
      {kIdHeader, "000500"},
      {kIdXor, "E6"},
      {kIdKeyData, "FFFFFFFFFFFF"},
      {kIdKeyNum, "KeyA"},
      {kIdMifareStartBlock, "0"},
      {kIdMifareBlockNum, "1"},
      {kIdKeyValue, "NONE"},
      {kIdStartPosition, "0"},
      {kIdLength, "0"},
  };
  for (const auto& [id, text] : texts) EXPECT_EQ(Text(id), text) << id;
  EXPECT_EQ(SendMessageW(Control(kIdMifareStartBlock), CB_GETCOUNT, 0, 0), 256);
  for (int id : {kIdUid, kIdHexadecimal, kIdForward, kIdCapital, kIdSkipKeyBlock, kIdScriptsRadio})
    EXPECT_TRUE(Checked(id)) << id;
  for (int id :
       {kIdSecondScriptsRadio, kIdSecondScriptPath, kIdOpenConfigSecond, kIdLoadConfigSecond})
    EXPECT_FALSE(IsWindowVisible(Control(id))) << id;
  ExpectTheModelShown();

  // The client area is the template's 436 x 408 dialog units in the dialog's font.
  RECT units = {0, 0, 436, 408};
  // MapDialogRect turns dialog units into pixels with the dialog's own font, so the expected size
  // holds for any font size or display scaling.
  MapDialogRect(dialog, &units);
  RECT client = {};
  GetClientRect(dialog, &client);
  EXPECT_EQ(client.right, units.right);
  EXPECT_EQ(client.bottom, units.bottom);

  // FALSE asks for the window's own copy of the system menu, where the added About item is; TRUE
  // would reset the menu.
  HMENU menu = GetSystemMenu(dialog, FALSE);
  wchar_t about[64] = {};
  GetMenuStringW(menu, TavrixView::kAboutCommand, about, 64, MF_BYCOMMAND);
  EXPECT_EQ(ui_common_win32::Narrow(about), "\xe5\x85\xb3\xe4\xba\x8e Tavrix(&A)...");
}

TEST_F(TavrixViewTest, ClickRules) {
  for (const ClickRuleRow& row : kClickRuleRows) {
    SCOPED_TRACE(row.name);
    // A new window for each row gives the start state the rows count from. No reader is needed,
    // since clicks on these controls only change the panel.
    Open(0);
    for (int id : row.clicks) Click(id);
    for (int id : row.checked) EXPECT_TRUE(Checked(id)) << id;
    for (int id : row.unchecked) EXPECT_FALSE(Checked(id)) << id;
    for (int id : row.enabled) EXPECT_TRUE(Enabled(id)) << id;
    for (int id : row.disabled) EXPECT_FALSE(Enabled(id)) << id;
    // None of the clicks may touch the typed key or the chosen key value.
    EXPECT_EQ(Text(kIdKeyData), "FFFFFFFFFFFF");
    EXPECT_EQ(Text(kIdKeyValue), "NONE");
    ExpectTheModelShown();
  }
}

TEST_F(TavrixViewTest, TypingIsClampedAndTheBitBoxFollowsItsClick) {
  Open();
  Click(kIdIso14443aData);
  Type(kIdKeyData, "0123456789ABCD");
  // The field keeps the last 12 of the 14 characters, so 0 and 1 at the front are dropped. The
  // model must hold the same shortened text as the control.
  EXPECT_EQ(Text(kIdKeyData), "23456789ABCD");
  EXPECT_EQ(view->Model().State(kIdKeyData).text, "23456789ABCD");
  // The Bit box is enabled for UID only, so the operation has to change back before the box can be
  // clicked.
  Click(kIdUid);
  Click(kIdBit);
  EXPECT_TRUE(Checked(kIdBit));
  EXPECT_TRUE(view->Model().State(kIdBit).checked);
  Click(kIdBit);
  EXPECT_FALSE(view->Model().State(kIdBit).checked);
}

TEST_F(TavrixViewTest, ActionsOnTheSimulatedReader) {
  Open();
  // Set reads the controls as they stand.
  Click(kIdIso14443aData);
  Click(kIdUltralight);
  // The list starts at block 0, so item 8 is block 8, the block expected in the first script
  // below.
  Select(kIdUltralightStartBlock, 8);
  Type(kIdUltralightBlockNum, "3");
  Click(kIdSet);
  EXPECT_EQ(Status(), "Set Config Success!");
  const auto scripts = Scripts();
  ASSERT_FALSE(scripts.empty());
  EXPECT_EQ(scripts.front(), ReadUltralightBlock(8));

  // The key interval.
  Type(kIdInterval, "9");
  Click(kIdSetTime);
  EXPECT_EQ(Status(), "Set Time Success!");
  int interval = 0;
  sim->WithReader(0, [&](reader_sim::SimReaderModel& m) { interval = m.interval; });
  EXPECT_EQ(interval, 9);

  // A test command shows the reader's answer.
  Click(kIdSend);
  EXPECT_EQ(Status(), "Send Command Success!");
  // Only the start of the answer is compared; the rest is left open.
  EXPECT_EQ(Text(kIdResponse).substr(0, 4), "0004");

  // LoadConfig without a file refuses.
  Click(kIdLoadConfig);
  EXPECT_EQ(Status(), "Please open *.cfg file!");
}

TEST_F(TavrixViewTest, SetChoicesSavedFromTheContextMenuAndLoaded) {
  Open();
  const std::string saved =
      (std::filesystem::path(testing::TempDir()) / "win32_choices.cfg").string();
  // The answer has to be queued before the command runs, because the command asks for the path
  // while it is running.
  choices.push_back(saved);
  view->RunMenuCommand(IDM_SAVE_SET_CHOICES);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].kind, FileRequest::Kind::kSaveSetChoices);
  EXPECT_EQ(Status(), "Set choices saved to " + saved);
  // Saving also puts the path into the script field, which is why LoadConfig can follow without
  // OpenConfig.
  EXPECT_EQ(Text(kIdScriptPath), saved);
  Click(kIdLoadConfig);
  EXPECT_EQ(Status(), "Load Config Success!");
  // Equal sizes show that the load took in the whole file.
  EXPECT_EQ(view->Model().ScriptTextOfLastLoad().length, std::filesystem::file_size(saved));
  std::filesystem::remove(saved);

  // OpenConfig asks for a script file; a cancelled dialog reports the failure.
  Click(kIdOpenConfig);
  // The queue is empty by now, so this request is answered as cancelled. The count of 2 also shows
  // that LoadConfig did not ask for a file.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].kind, FileRequest::Kind::kOpenScript);
  EXPECT_EQ(requests[1].filter, "VOK Config(*.cfg)|*.cfg|(*.*)|*.*|");
  EXPECT_EQ(Status(), "Open file failure!");
}

TEST_F(TavrixViewTest, EscapeEndsTheWindow) {
  Open();
  // The dialog manager turns the Escape key into this IDCANCEL command, so sending it takes the
  // same path without a message loop.
  SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  EXPECT_TRUE(view->Closed());
  EXPECT_FALSE(IsWindow(dialog));
}

}  // namespace
}  // namespace tavrix_win32
