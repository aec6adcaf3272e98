// Tavrix's native dialog, created from its template and driven with window messages as a
// user's clicks, keys and typing arrive: the click-rule table by mouse and by keyboard, the
// start values, Set, the key interval, a test command, the Set choices saved and loaded again,
// and the window on a laptop's screen (fitted, scrolled, captions whole).
#include "tavrix_view.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <filesystem>

#include "card_config/script_instructions.h"
#include "click_rule_rows.h"
#include "dialog_driver.h"
#include "reader_sim/sim_backend.h"
#include "resource_ids.h"
#include "tb_version.h"
#include "ui_common_win32/control_view.h"
#include "ui_common_win32/dialog_focus.h"

namespace tavrix_win32 {
namespace {

using namespace tavrix_window;
namespace driver = ui_common_win32::testing;

class TavrixViewTest : public testing::Test {
 protected:
  void Open(int readers = 1) {
    view.reset();
    sim = std::make_unique<reader_sim::SimBackend>();
    for (int i = 0; i < readers; ++i) sim->AddReader();
    view = std::make_unique<TavrixView>(GetModuleHandleW(nullptr), *sim, sleeper);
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
  std::string Text(int id) const { return driver::ControlText(dialog, id); }
  std::string Status() const { return Text(kIdStatus); }
  void Click(int id) { driver::Click(dialog, id); }
  bool Checked(int id) const { return SendMessageW(Control(id), BM_GETCHECK, 0, 0) == BST_CHECKED; }
  bool Enabled(int id) const { return IsWindowEnabled(Control(id)) != FALSE; }
  void Type(int id, const char* text) {
    SetWindowTextW(Control(id), ui_common_win32::Widen(text).c_str());
  }
  void Select(int id, int item) { driver::SelectItem(dialog, id, item); }
  std::vector<std::vector<std::uint8_t>> Scripts() {
    std::vector<std::vector<std::uint8_t>> scripts;
    sim->WithReader(0, [&](reader_sim::SimReaderModel& m) { scripts = m.scripts; });
    return scripts;
  }
  // A key as the keyboard sends it to the focused control, through the dialog manager; then
  // whatever it posted.
  void Press(WPARAM key) {
    driver::SendKey(dialog, key);
    Pump();
  }
  void Pump() { driver::PumpWaiting(dialog); }
  void Focus(int id) {
    SendMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(Control(id)), TRUE);
    Pump();
  }
  // A click made from the keyboard: an unchecked radio is reached with Down from the one
  // before it in its group; anything else is pressed with Space.
  void KeyClick(int id) {
    HWND target = Control(id);
    HWND before = GetNextDlgGroupItem(dialog, target, TRUE);
    const LONG_PTR type = GetWindowLongPtrW(target, GWL_STYLE) & BS_TYPEMASK;
    const bool radio = type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
    if (radio && !Checked(id) && before != nullptr && before != target) {
      SendMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(before), TRUE);
      Pump();
      Press(VK_DOWN);
      EXPECT_EQ(GetFocus(), target) << id;
    } else {
      Focus(id);
      Press(VK_SPACE);
    }
  }
  // A control's place in the dialog's client area.
  RECT Place(int id) const { return driver::PlaceOf(dialog, id); }
  // Every control the model names shows the model's enabled, visible and check state.
  void ExpectTheModelShown() {
    for (const int id : view->Model().ControlIds()) {
      HWND control = Control(id);
      if (control == nullptr) {
        ADD_FAILURE() << "control " << id << " is not in the dialog";
        continue;
      }
      const ui_common::ControlState& state = view->Model().State(id);
      EXPECT_EQ(Enabled(id), state.enabled) << id;
      EXPECT_EQ((GetWindowLongPtrW(control, GWL_STYLE) & WS_VISIBLE) != 0, state.visible) << id;
      wchar_t kind[32] = {};
      GetClassNameW(control, kind, 32);
      if (_wcsicmp(kind, L"Button") == 0 &&
          (GetWindowLongPtrW(control, GWL_STYLE) & BS_TYPEMASK) != BS_PUSHBUTTON) {
        EXPECT_EQ(Checked(id), state.checked) << id;
      }
    }
  }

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
  EXPECT_EQ(driver::ItemCount(dialog, kIdMifareStartBlock), 256);
  for (int id : {kIdUid, kIdHexadecimal, kIdForward, kIdCapital, kIdSkipKeyBlock, kIdScriptsRadio})
    EXPECT_TRUE(Checked(id)) << id;
  for (int id :
       {kIdSecondScriptsRadio, kIdSecondScriptPath, kIdOpenConfigSecond, kIdLoadConfigSecond})
    EXPECT_FALSE(IsWindowVisible(Control(id))) << id;
  ExpectTheModelShown();

  // The client area is the template's 436 x 408 dialog units in the dialog's font, less the
  // height a screen too small takes away (the scroll bar then stands beside the controls).
  view->FitInto(RECT{0, 0, 4000, 3000});
  RECT units = {0, 0, 436, 408};
  MapDialogRect(dialog, &units);
  RECT client = {};
  GetClientRect(dialog, &client);
  EXPECT_EQ(client.right, units.right);
  if (!view->Scrolling().Scrolls()) {
    EXPECT_EQ(client.bottom, units.bottom);
  }

  HMENU menu = GetSystemMenu(dialog, FALSE);
  wchar_t about[64] = {};
  GetMenuStringW(menu, TavrixView::kAboutCommand, about, 64, MF_BYCOMMAND);
  EXPECT_EQ(ui_common_win32::Narrow(about), "\xe5\x85\xb3\xe4\xba\x8e Tavrix(&A)...");
}

TEST_F(TavrixViewTest, ClickRules) {
  for (const ClickRuleRow& row : kClickRuleRows) {
    SCOPED_TRACE(row.name);
    Open(0);
    for (int id : row.clicks) Click(id);
    for (int id : row.checked) EXPECT_TRUE(Checked(id)) << id;
    for (int id : row.unchecked) EXPECT_FALSE(Checked(id)) << id;
    for (int id : row.enabled) EXPECT_TRUE(Enabled(id)) << id;
    for (int id : row.disabled) EXPECT_FALSE(Enabled(id)) << id;
    EXPECT_EQ(Text(kIdKeyData), "FFFFFFFFFFFF");
    EXPECT_EQ(Text(kIdKeyValue), "NONE");
    ExpectTheModelShown();
  }
}

TEST_F(TavrixViewTest, ClickRulesFromTheKeyboard) {
  for (const ClickRuleRow& row : kClickRuleRows) {
    SCOPED_TRACE(row.name);
    Open(0);
    for (int id : row.clicks) KeyClick(id);
    for (int id : row.checked) EXPECT_TRUE(Checked(id)) << id;
    for (int id : row.unchecked) EXPECT_FALSE(Checked(id)) << id;
    for (int id : row.enabled) EXPECT_TRUE(Enabled(id)) << id;
    for (int id : row.disabled) EXPECT_FALSE(Enabled(id)) << id;
    ExpectTheModelShown();
  }
}

TEST_F(TavrixViewTest, EachRadioGroupIsOneTabStopOnItsCheckedRadio) {
  Open();
  const auto tabStop = [&](int id) {
    return (GetWindowLongPtrW(Control(id), GWL_STYLE) & WS_TABSTOP) != 0;
  };
  EXPECT_TRUE(tabStop(kIdHexadecimal));
  EXPECT_FALSE(tabStop(kIdDecimal));
  EXPECT_FALSE(tabStop(kIdAscii));
  EXPECT_TRUE(tabStop(kIdUid));
  EXPECT_FALSE(tabStop(kIdIso14443aData));
  // Tab leaves the format group at once, and comes back onto its checked radio.
  Focus(kIdHexadecimal);
  Press(VK_TAB);
  EXPECT_NE(GetFocus(), Control(kIdAscii));
  EXPECT_NE(GetFocus(), Control(kIdDecimal));
  Focus(kIdAscii);
  Press(VK_SPACE);
  EXPECT_TRUE(Checked(kIdAscii));
  EXPECT_TRUE(tabStop(kIdAscii));
  EXPECT_FALSE(tabStop(kIdHexadecimal));
}

TEST_F(TavrixViewTest, OutputGroupTabOrderIsTheSharedOne) {
  Open();
  const std::vector<int> order(std::begin(kOutputTabOrder), std::end(kOutputTabOrder));
  const auto focused = [&] {
    return GetDlgCtrlID(ui_common_win32::ControlHolding(dialog, GetFocus()));
  };
  const auto walk = [&](bool shift) {
    driver::HoldShift(shift);
    std::vector<int> reached = {focused()};
    for (std::size_t i = 1; i < order.size(); ++i) {
      Press(VK_TAB);
      reached.push_back(focused());
    }
    driver::HoldShift(false);
    return reached;
  };
  Focus(order.front());
  EXPECT_EQ(walk(false), order);
  std::vector<int> back = walk(true);
  std::reverse(back.begin(), back.end());
  EXPECT_EQ(back, order);
}

TEST_F(TavrixViewTest, EnterInABoxKeepsTheWindowAndEnterOnAButtonPressesIt) {
  Open();
  Focus(kIdCmd);
  Press(VK_RETURN);
  EXPECT_FALSE(view->Closed());
  EXPECT_TRUE(IsWindow(dialog));
  EXPECT_EQ(Text(kIdCmd), "E0 03");
  EXPECT_EQ(Status(), "Find device successful.");
  Focus(kIdSend);
  Press(VK_RETURN);
  EXPECT_EQ(Status(), "Send Command Success!");
  EXPECT_FALSE(view->Closed());
  // Escape still ends the window.
  Focus(kIdCmd);
  Press(VK_ESCAPE);
  EXPECT_TRUE(view->Closed());
}

TEST_F(TavrixViewTest, TheModelShownCheckFailsForAControlMissingFromTheDialog) {
  Open();
  DestroyWindow(Control(kIdBit));
  testing::TestPartResultArray failures;
  {
    testing::ScopedFakeTestPartResultReporter reporter(
        testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
    ExpectTheModelShown();
  }
  ASSERT_EQ(failures.size(), 1);
  EXPECT_NE(std::string(failures.GetTestPartResult(0).message()).find("1063"), std::string::npos);
}

// A laptop's screen less a 36 px panel: 1366 x 768 at 96 DPI, 1920 x 1080 at 144 DPI (120 DPI
// takes the smaller one). run_wine_tests.sh runs these at each DPI and names the one it set in
// TB_EXPECT_DPI: a setting that did not take would test 96 DPI again.
RECT LaptopWorkArea(HWND window) {
  HDC dc = GetDC(window);
  const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
  ReleaseDC(window, dc);
  if (const char* expected = std::getenv("TB_EXPECT_DPI")) {
    EXPECT_EQ(dpi, std::atoi(expected)) << "the prefix's LogPixels did not take";
  }
  return dpi >= 144 ? RECT{0, 36, 1920, 1080} : RECT{0, 36, 1366, 768};
}

bool Inside(const RECT& inner, const RECT& outer) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

TEST_F(TavrixViewTest, OnALaptopScreenTheStatusLineStaysAndTheGroupsScroll) {
  Open();
  const RECT area = LaptopWorkArea(dialog);
  view->FitInto(area);
  Pump();
  RECT window = {};
  GetWindowRect(dialog, &window);
  EXPECT_TRUE(Inside(window, area));
  EXPECT_NEAR((window.left + window.right) / 2, (area.left + area.right) / 2, 1);
  EXPECT_NEAR((window.top + window.bottom) / 2, (area.top + area.bottom) / 2, 1);
  RECT client = {};
  GetClientRect(dialog, &client);
  const auto statusShown = [&] {
    const RECT status = Place(kIdStatus);
    GetClientRect(dialog, &client);
    return status.top >= view->Scrolling().ViewBottom() && status.bottom <= client.bottom &&
           IsWindowVisible(Control(kIdStatus));
  };
  EXPECT_TRUE(statusShown());
  // The template is taller than this screen: Send starts below the scrolled area.
  ASSERT_GT(Place(kIdSend).bottom, view->Scrolling().ViewBottom());
  EXPECT_EQ(view->Scrolling().Position(), 0);

  // Tab onto Send scrolls it into view.
  Focus(kIdResponse);
  Press(VK_TAB);
  ASSERT_EQ(GetFocus(), Control(kIdSend));
  EXPECT_GE(Place(kIdSend).top, 0);
  EXPECT_LE(Place(kIdSend).bottom, view->Scrolling().ViewBottom());
  EXPECT_TRUE(statusShown());
  Press(VK_SPACE);
  EXPECT_EQ(Status(), "Send Command Success!");

  // The scroll bar and the wheel.
  SendMessageW(dialog, WM_VSCROLL, SB_TOP, 0);
  EXPECT_EQ(view->Scrolling().Position(), 0);
  EXPECT_GE(Place(kIdReaderBox).top, 0);
  SendMessageW(dialog, WM_MOUSEWHEEL,
               static_cast<WPARAM>(static_cast<WORD>(-WHEEL_DELTA * 20)) << 16, 0);
  EXPECT_LE(Place(kIdSend).bottom, view->Scrolling().ViewBottom());
  EXPECT_GT(view->Scrolling().Position(), 0);
  EXPECT_TRUE(statusShown());
  SendMessageW(dialog, WM_MOUSEWHEEL, static_cast<WPARAM>(WHEEL_DELTA * 20) << 16, 0);
  EXPECT_EQ(view->Scrolling().Position(), 0);
}

TEST_F(TavrixViewTest, OnALaptopScreenEveryControlTheKeyboardReachesShowsWhole) {
  struct Direction {
    const char* name;
    bool shift;
  };
  const Direction directions[] = {{"Tab", false}, {"Shift+Tab", true}};
  for (const Direction& direction : directions) {
    SCOPED_TRACE(direction.name);
    Open();
    view->FitInto(LaptopWorkArea(dialog));
    Pump();
    ASSERT_TRUE(view->Scrolling().Scrolls());
    RECT client = {};
    GetClientRect(dialog, &client);
    // The walk goes once round, wrapping from the last control to the first (or back).
    Focus(kIdReaderBox);
    std::vector<int> reached;
    for (int step = 0; step < 80; ++step) {
      driver::HoldShift(direction.shift);
      Press(VK_TAB);
      driver::HoldShift(false);
      HWND control = ui_common_win32::ControlHolding(dialog, GetFocus());
      ASSERT_NE(control, nullptr);
      const int id = GetDlgCtrlID(control);
      reached.push_back(id);
      const RECT place = Place(id);
      EXPECT_GE(place.top, 0) << id;
      EXPECT_LE(place.bottom, view->Scrolling().ViewBottom()) << id;
      EXPECT_GE(place.left, 0) << id;
      EXPECT_LE(place.right, client.right) << id;
      if (id == kIdReaderBox) break;
    }
    ASSERT_EQ(reached.back(), kIdReaderBox);
    // With its group's caption: the window's top.
    EXPECT_EQ(view->Scrolling().Position(), 0);
    // Far apart in the window, the drop-down boxes among them.
    for (const int id : {kIdInterval, kIdKeyValue, kIdStartPosition, kIdCmd, kIdSend})
      EXPECT_NE(std::find(reached.begin(), reached.end(), id), reached.end()) << id;
    EXPECT_EQ(reached.front(), direction.shift ? kIdSend : kIdRefresh);
  }

  // A jump straight to a control, as its mnemonic or a failed action's focus makes, from the
  // other end of the scrolled area.
  Open();
  view->FitInto(LaptopWorkArea(dialog));
  for (const int id : {kIdKeyValue, kIdReaderBox, kIdInterval, kIdSend}) {
    SendMessageW(dialog, WM_VSCROLL, Place(id).top < 0 ? SB_BOTTOM : SB_TOP, 0);
    Focus(id);
    EXPECT_EQ(ui_common_win32::ControlHolding(dialog, GetFocus()), Control(id)) << id;
    EXPECT_GE(Place(id).top, 0) << id;
    EXPECT_LE(Place(id).bottom, view->Scrolling().ViewBottom()) << id;
  }
}

TEST_F(TavrixViewTest, CaptionsAreWholeAndTheControlsStayWhereTheTemplatePutsThem) {
  Open();
  HFONT font = reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0));
  HDC dc = GetDC(dialog);
  HGDIOBJ old = SelectObject(dc, font);
  int labels = 0;
  for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT)) {
    wchar_t kind[32] = {};
    GetClassNameW(child, kind, 32);
    if (_wcsicmp(kind, L"Static") != 0 || GetDlgCtrlID(child) == kIdStatus) continue;
    wchar_t text[128] = {};
    const int length = GetWindowTextW(child, text, 128);
    if (length == 0) continue;
    ++labels;
    SIZE size = {};
    GetTextExtentPoint32W(dc, text, length, &size);
    RECT rect = {};
    GetClientRect(child, &rect);
    EXPECT_LE(size.cx, rect.right) << ui_common_win32::Narrow(text);
  }
  SelectObject(dc, old);
  ReleaseDC(dialog, dc);
  EXPECT_EQ(labels, 18);

  struct Placed {
    int id;
    RECT units;
  };
  const Placed placed[] = {
      {kIdInterval, {310, 49, 350, 63}},        {kIdMifareBlockNum, {298, 95, 345, 109}},
      {kIdStartPosition, {247, 232, 277, 246}}, {kIdLength, {247, 248, 277, 262}},
      {kIdSet, {359, 222, 409, 286}},           {kIdUid, {18, 82, 45, 92}},
  };
  for (const Placed& p : placed) {
    RECT expected = p.units;
    MapDialogRect(dialog, &expected);
    const RECT actual = Place(p.id);
    EXPECT_EQ(actual.left, expected.left) << p.id;
    EXPECT_EQ(actual.top, expected.top) << p.id;
    EXPECT_EQ(actual.right, expected.right) << p.id;
  }
}

TEST_F(TavrixViewTest, TypingIsClampedAndTheBitBoxFollowsItsClick) {
  Open();
  Click(kIdIso14443aData);
  Type(kIdKeyData, "0123456789ABCD");
  EXPECT_EQ(Text(kIdKeyData), "23456789ABCD");
  EXPECT_EQ(view->Model().State(kIdKeyData).text, "23456789ABCD");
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
  Select(kIdUltralightStartBlock, 8);
  Type(kIdUltralightBlockNum, "3");
  Click(kIdSet);
  EXPECT_EQ(Status(), "Set Config Success!");
  const auto scripts = Scripts();
  ASSERT_FALSE(scripts.empty());
  EXPECT_EQ(scripts.front(), tavrix::ReadUltralightBlock(8));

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
  EXPECT_EQ(Text(kIdResponse).substr(0, 4), "0004");

  // LoadConfig without a file refuses.
  Click(kIdLoadConfig);
  EXPECT_EQ(Status(), "Please open *.cfg file!");
}

TEST_F(TavrixViewTest, SetChoicesSavedFromTheContextMenuAndLoaded) {
  Open();
  const std::string saved =
      (std::filesystem::path(testing::TempDir()) / "win32_choices.cfg").string();
  choices.push_back(saved);
  view->RunMenuCommand(IDM_SAVE_SET_CHOICES);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].kind, FileRequest::Kind::kSaveSetChoices);
  EXPECT_EQ(Status(), "Set choices saved to " + saved);
  EXPECT_EQ(Text(kIdScriptPath), saved);
  Click(kIdLoadConfig);
  EXPECT_EQ(Status(), "Load Config Success!");
  EXPECT_EQ(view->Model().ScriptTextOfLastLoad().length, std::filesystem::file_size(saved));
  std::filesystem::remove(saved);

  // OpenConfig asks for a script file; a cancelled dialog reports the failure.
  Click(kIdOpenConfig);
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].kind, FileRequest::Kind::kOpenScript);
  EXPECT_EQ(requests[1].filter, "VOK Config(*.cfg)|*.cfg|(*.*)|*.*|");
  EXPECT_EQ(Status(), "Open file failure!");
}

TEST_F(TavrixViewTest, TheKeyboardOpensTheWindowMenuBesideTheFocusedControl) {
  struct Case {
    const char* name;
    int control;
    WPARAM key;
    bool shift;
  };
  const Case cases[] = {
      {"Shift+F10 on Refresh", kIdRefresh, VK_F10, true},
      {"Menu key on Set", kIdSet, VK_APPS, false},
      {"Menu key on a checked radio", kIdHexadecimal, VK_APPS, false},
      {"Shift+F10 on a check box", kIdBit, VK_F10, true},
  };
  Open();
  const int entries = static_cast<int>(view->MenuEntries().size());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Focus(c.control);
    const driver::ShownMenu menu = driver::MenuOpenedBy(dialog, c.key, c.shift);
    ASSERT_TRUE(menu.seen);
    // The entries, a separator and About.
    EXPECT_EQ(menu.items, entries + 2);
    RECT control = {};
    GetWindowRect(Control(c.control), &control);
    // Below the control (above it when the screen ends there), at its left edge, not over it.
    EXPECT_NEAR(menu.place.left, control.left, 2);
    const bool below = std::abs(menu.place.top - control.bottom) <= 2;
    const bool above = std::abs(menu.place.bottom - control.top) <= 2;
    EXPECT_TRUE(below || above) << menu.place.top << " " << menu.place.bottom << " / "
                                << control.top << " " << control.bottom;
  }
}

TEST_F(TavrixViewTest, FromAnEditBoxTheSystemMenuCarriesTheWindowMenu) {
  Open();
  // The window menu's entries after the system's own and a separator, About last.
  HMENU menu = GetSystemMenu(dialog, FALSE);
  const auto entries = view->MenuEntries();
  const int count = GetMenuItemCount(menu);
  const int first = count - static_cast<int>(entries.size()) - 2;
  ASSERT_GE(first, 2);
  EXPECT_EQ(GetMenuState(menu, static_cast<UINT>(first - 1), MF_BYPOSITION) & MF_SEPARATOR,
            static_cast<UINT>(MF_SEPARATOR));
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const UINT command = entries[i].command;
    EXPECT_EQ(GetMenuItemID(menu, first + static_cast<int>(i)), command) << i;
    // The system keeps a command's low four bits for itself.
    EXPECT_EQ(command & 0xF, 0u) << command;
    wchar_t text[128] = {};
    GetMenuStringW(menu, command, text, 128, MF_BYCOMMAND);
    EXPECT_EQ(std::wstring(text), entries[i].text);
  }
  EXPECT_EQ(GetMenuItemID(menu, count - 1), TavrixView::kAboutCommand);

  // Alt+Space in the command box opens that menu (the box's own Shift+F10 menu is the box's).
  Focus(kIdCmd);
  const driver::ShownMenu shown = driver::MenuOpenedBy(dialog, VK_SPACE, false, true);
  EXPECT_TRUE(shown.seen);
  EXPECT_EQ(shown.items, count);

  // Chosen there, an entry runs with the focus where it was.
  const std::string saved =
      (std::filesystem::path(testing::TempDir()) / "system_menu.cfg").string();
  choices.push_back(saved);
  SendMessageW(dialog, WM_SYSCOMMAND, IDM_SAVE_SET_CHOICES, 0);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].kind, FileRequest::Kind::kSaveSetChoices);
  EXPECT_EQ(Status(), "Set choices saved to " + saved);
  std::filesystem::remove(saved);
}

TEST_F(TavrixViewTest, EscapeEndsTheWindow) {
  Open();
  SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  EXPECT_TRUE(view->Closed());
  EXPECT_FALSE(IsWindow(dialog));
}

}  // namespace
}  // namespace tavrix_win32
