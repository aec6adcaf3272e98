// Tavrix's panel without a toolkit: the same rules the window shows, on the simulated reader.
#include "tavrix_window_model/panel.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>

#include "card_config/script_instructions.h"
#include "click_rule_rows.h"
#include "reader_sim/sim_backend.h"

namespace tavrix_window {
namespace {

// The platform as a test plays it: file choices queued in advance, every request recorded.
class FakeHost final : public PanelHost {
 public:
  std::optional<std::string> ChooseFile(const FileRequest& request) override {
    requests.push_back(request);
    if (choices.empty()) return std::nullopt;
    std::optional<std::string> choice = choices.front();
    choices.pop_front();
    return choice;
  }
  void FocusControl(int id) override { focused.push_back(id); }
  void ShowBusy(bool busy) override {
    busyDepth += busy ? 1 : -1;
    if (busy) ++busySpells;
  }
  void Note(const std::string& line) override { notes.push_back(line); }

  std::deque<std::optional<std::string>> choices;
  std::vector<FileRequest> requests;
  std::vector<int> focused;
  std::vector<std::string> notes;
  int busyDepth = 0;
  int busySpells = 0;
};

class PanelTest : public testing::Test {
 protected:
  void Start(bool withReader = true) {
    if (withReader) sim.AddReader();
    panel.Start();
  }
  bool Checked(int id) const { return panel.State(id).checked; }
  bool Enabled(int id) const { return panel.State(id).enabled; }
  const std::string& Text(int id) const { return panel.State(id).text; }
  std::vector<std::vector<std::uint8_t>> Scripts() {
    std::vector<std::vector<std::uint8_t>> scripts;
    sim.WithReader(0, [&](reader_sim::SimReaderModel& m) { scripts = m.scripts; });
    return scripts;
  }

  reader_sim::SimBackend sim;
  reader_link::RecordingSleeper sleeper;
  FakeHost host;
  TavrixPanel panel{sim, sleeper, host};
};

TEST_F(PanelTest, StartsWithTheWindowsStartValues) {
  Start();
  // Card-specific controls disabled, Bit enabled and clear, Hexadecimal, Forward, Capital on.
  for (int id : {kIdMifareOne, kIdUltralight, kIdKeyNum, kIdKeyData, kIdMifareStartBlock,
                 kIdMifareBlockNum, kIdSkipKeyBlock, kIdUltralightStartBlock, kIdUltralightBlockNum,
                 kIdSrix, kIdSrixStartBlock, kIdSrixBlockNum, kIdIso15693StartBlock,
                 kIdIso15693BlockNum, kIdOpenConfigSecond, kIdLoadConfigSecond}) {
    EXPECT_FALSE(Enabled(id)) << id;
  }
  for (int id : {kIdBit, kIdDecimal, kIdHexadecimal, kIdAscii, kIdOpenConfig, kIdLoadConfig}) {
    EXPECT_TRUE(Enabled(id)) << id;
  }
  for (int id :
       {kIdUid, kIdHexadecimal, kIdForward, kIdCapital, kIdSkipKeyBlock, kIdScriptsRadio}) {
    EXPECT_TRUE(Checked(id)) << id;
  }
  for (int id : {kIdBit, kIdMifareOne, kIdUltralight, kIdSrix, kIdSecondScriptsRadio}) {
    EXPECT_FALSE(Checked(id)) << id;
  }
  // The second script row exists but is never shown.
  for (int id :
       {kIdSecondScriptsRadio, kIdSecondScriptPath, kIdOpenConfigSecond, kIdLoadConfigSecond}) {
    EXPECT_FALSE(panel.State(id).visible) << id;
  }
  EXPECT_EQ(Text(kIdInterval), "16");
  EXPECT_EQ(Text(kIdCmd), "E0 03");
  EXPECT_EQ(Text(kIdHeader), "000500");
  EXPECT_EQ(Text(kIdXor), "E6");
  EXPECT_EQ(Text(kIdKeyData), "FFFFFFFFFFFF");
  EXPECT_EQ(panel.State(kIdMifareStartBlock).items.size(), 256u);
  EXPECT_EQ(panel.State(kIdUltralightStartBlock).items.size(), 15u);
  EXPECT_EQ(panel.State(kIdSrixStartBlock).items.size(), 128u);
  EXPECT_EQ(panel.State(kIdIso15693StartBlock).items.back(), "63");
  EXPECT_EQ(panel.State(kIdKeyValue).items,
            (std::vector<std::string>{"NONE", "Enter", "Tab", "Space"}));
  EXPECT_EQ(panel.State(kIdReaderBox).items, std::vector<std::string>{"Simulated Reader"});
  EXPECT_EQ(panel.Status(), "Find device successful.");
  // A view that looks now sees every control.
  EXPECT_EQ(panel.TakeChanged(), panel.ControlIds());
  EXPECT_TRUE(panel.TakeChanged().empty());
}

// The rows of the window's click-rule table, here without a window.
TEST_F(PanelTest, ClickRules) {
  for (const ClickRuleRow& row : kClickRuleRows) {
    SCOPED_TRACE(row.name);
    reader_sim::SimBackend backend;
    FakeHost fresh;
    TavrixPanel p(backend, sleeper, fresh);
    p.Start();
    for (int id : row.clicks) p.Click(id);
    for (int id : row.checked) EXPECT_TRUE(p.State(id).checked) << id;
    for (int id : row.unchecked) EXPECT_FALSE(p.State(id).checked) << id;
    for (int id : row.enabled) EXPECT_TRUE(p.State(id).enabled) << id;
    for (int id : row.disabled) EXPECT_FALSE(p.State(id).enabled) << id;
    // No rule touches the values of the edits and lists.
    EXPECT_EQ(p.State(kIdKeyData).text, "FFFFFFFFFFFF");
    EXPECT_EQ(p.State(kIdKeyValue).text, "NONE");
  }
}

// Bit is a check box: its new state arrives before its click; every other operation clears it.
TEST_F(PanelTest, BitCountsOnlyWhileUidIsTheOperation) {
  Start();
  panel.CheckChanged(kIdBit, true);
  panel.Click(kIdBit);
  EXPECT_TRUE(Checked(kIdBit));
  EXPECT_TRUE(panel.ReadSetInputs().bitMode);
  panel.Click(kIdIso14443bData);
  EXPECT_FALSE(Checked(kIdBit));
  EXPECT_FALSE(Enabled(kIdBit));
  EXPECT_TRUE(Checked(kIdSrix));
  panel.Click(kIdUid);
  EXPECT_FALSE(Checked(kIdBit));
  EXPECT_TRUE(Enabled(kIdBit));
}

// A handler run alone (as the window's code may) touches no check state.
TEST_F(PanelTest, ASlotHandlerRunsWithoutItsGroupsCheck) {
  Start();
  panel.RunHandler(kIdSecondScriptsRadio);
  EXPECT_TRUE(Checked(kIdScriptsRadio));
  EXPECT_FALSE(Enabled(kIdOpenConfig));
  panel.Click(kIdScriptsRadio);
  EXPECT_TRUE(Enabled(kIdOpenConfig));
  EXPECT_FALSE(Enabled(kIdOpenConfigSecond));
}

TEST_F(PanelTest, FieldsKeepTheirRightmostCharacters) {
  struct Case {
    int id;
    const char* typed;
    const char* kept;
  };
  const Case cases[] = {
      {kIdLength, "123", "23"},
      {kIdStartPosition, "12345", "45"},
      {kIdMifareBlockNum, "99", "99"},
      {kIdUltralightBlockNum, "100", "00"},
      {kIdSrixBlockNum, "7", "7"},
      {kIdIso15693BlockNum, "123", "23"},
      {kIdKeyData, "FFFFFFFFFFFFA", "FFFFFFFFFFFA"},
      {kIdKeyData, "0123456789ABCDEF", "456789ABCDEF"},
      // Characters, not bytes: é is two bytes of UTF-8.
      {kIdLength, "1é2", "é2"},
      // The key interval is limited when the box is left, not while typing.
      {kIdInterval, "123", "123"},
      {kIdCmd, "E0 03 00 00", "E0 03 00 00"},
  };
  Start();
  for (const Case& c : cases) {
    panel.TakeChanged();
    panel.TextChanged(c.id, c.typed);
    EXPECT_EQ(Text(c.id), c.kept) << c.typed;
    // The view holds what was typed: it is told to show the control again.
    EXPECT_EQ(panel.TakeChanged(), std::vector<int>{c.id}) << c.typed;
  }
  // A field that already holds the kept text, and the user typed over it, shows it again too.
  panel.TextChanged(kIdLength, "23");
  panel.TakeChanged();
  panel.TextChanged(kIdLength, "123");
  EXPECT_EQ(panel.TakeChanged(), std::vector<int>{kIdLength});
}

TEST_F(PanelTest, SetReadsTheControlsAsTheyStand) {
  Start();
  panel.Click(kIdIso14443aData);
  panel.Click(kIdUltralight);
  panel.BoxChanged(kIdUltralightStartBlock, 8, "8");
  panel.TextChanged(kIdUltralightBlockNum, "3");
  panel.BoxChanged(kIdKeyValue, 1, "Enter");
  panel.Click(kIdDecimal);
  panel.Click(kIdReverse);
  panel.CheckChanged(kIdSkipKeyBlock, false);
  const tavrix::SetInputs in = panel.ReadSetInputs();
  EXPECT_TRUE(in.iso14443aData);
  EXPECT_FALSE(in.uid);
  EXPECT_TRUE(in.ultralight);
  EXPECT_FALSE(in.mifareOne);
  EXPECT_EQ(in.ultralightBlocks.startBlockText, "8");
  EXPECT_EQ(in.ultralightBlocks.blockNumText, "3");
  EXPECT_EQ(in.keyValueText, "Enter");
  EXPECT_EQ(in.format, tavrix::NumberFormat::kDecimal);
  EXPECT_FALSE(in.forward);
  EXPECT_TRUE(in.capital);
  EXPECT_FALSE(in.skipKeyBlock);

  panel.Click(kIdSet);
  EXPECT_EQ(panel.Status(), "Set Config Success!");
  const auto scripts = Scripts();
  ASSERT_FALSE(scripts.empty());
  EXPECT_EQ(scripts.front(), tavrix::ReadUltralightBlock(8));
  // The view was busy for the Refresh at start and for Set, and is no longer.
  EXPECT_EQ(host.busySpells, 2);
  EXPECT_EQ(host.busyDepth, 0);
}

TEST_F(PanelTest, ActionsShowTheirMessages) {
  struct Case {
    const char* name;
    bool withReader;
    int button;
    const char* status;
  };
  const Case cases[] = {
      {"Set on the reader", true, kIdSet, "Set Config Success!"},
      {"SetTime on the reader", true, kIdSetTime, "Set Time Success!"},
      {"Send on the reader", true, kIdSend, "Send Command Success!"},
      {"LoadConfig without a file", true, kIdLoadConfig, "Please open *.cfg file!"},
      {"Set without a reader", false, kIdSet, "Please make sure device is valid!"},
      {"Send without a reader", false, kIdSend, "Please make sure device is valid!"},
      {"Refresh without a reader", false, kIdRefresh, "Not find any device!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reader_sim::SimBackend backend;
    if (c.withReader) backend.AddReader();
    FakeHost fresh;
    TavrixPanel p(backend, sleeper, fresh);
    p.Start();
    p.Click(c.button);
    EXPECT_EQ(p.Status(), c.status);
    EXPECT_EQ(fresh.busyDepth, 0);
  }
}

TEST_F(PanelTest, SendShowsTheResponseAndKeepsItOnFailure) {
  Start();
  panel.Click(kIdSend);
  const std::string response = Text(kIdResponse);
  EXPECT_FALSE(response.empty());
  EXPECT_EQ(response.substr(0, 4), "0004");  // the length field of the reader's answer
  panel.BoxChanged(kIdReaderBox, 0, "Other Reader");
  EXPECT_EQ(panel.ReaderChoice().selectedIndex, -1);
  panel.Click(kIdSend);
  EXPECT_EQ(panel.Status(), "Please make sure device is valid!");
  EXPECT_EQ(Text(kIdResponse), response);
}

TEST_F(PanelTest, LeavingTheBoxes) {
  Start();
  panel.TextChanged(kIdInterval, "300");
  panel.FocusLeft(kIdInterval);
  EXPECT_EQ(Text(kIdInterval), "255");
  panel.TextChanged(kIdInterval, "7");
  panel.FocusLeft(kIdInterval);
  EXPECT_EQ(Text(kIdInterval), "7");

  panel.TextChanged(kIdCmd, "0A\tBC 01 2");
  panel.FocusLeft(kIdCmd);
  EXPECT_EQ(panel.Status(), "CMD Length Err!");
  EXPECT_EQ(host.focused, std::vector<int>{kIdCmd});
  EXPECT_EQ(Text(kIdHeader), "000500");  // kept

  panel.TextChanged(kIdCmd, "");
  panel.FocusLeft(kIdCmd);
  EXPECT_EQ(panel.Status(), "");
  EXPECT_EQ(Text(kIdHeader), "000300");
  EXPECT_EQ(Text(kIdXor), "03");
  EXPECT_EQ(host.focused.size(), 1u);
}

TEST_F(PanelTest, ScriptFileChoiceAndLoad) {
  Start();
  const std::filesystem::path dir = testing::TempDir();
  const std::string file = (dir / "panel_test.cfg").string();
  host.choices = {std::nullopt, file};
  panel.TextChanged(kIdScriptPath, "kept.cfg");

  panel.Click(kIdOpenConfig);
  EXPECT_EQ(panel.Status(), "Open file failure!");
  EXPECT_EQ(Text(kIdScriptPath), "kept.cfg");
  ASSERT_EQ(host.requests.size(), 1u);
  EXPECT_EQ(host.requests[0].kind, FileRequest::Kind::kOpenScript);
  EXPECT_EQ(host.requests[0].filter, "VOK Config(*.cfg)|*.cfg|(*.*)|*.*|");
  EXPECT_EQ(host.requests[0].defaultExtension, "cfg");
  EXPECT_TRUE(host.requests[0].readOnly);

  panel.Click(kIdOpenConfig);
  EXPECT_EQ(panel.Status(), "Open file successful!");
  EXPECT_EQ(Text(kIdScriptPath), file);
  EXPECT_EQ(Text(kIdSecondScriptPath), "");

  // Saving the Set choices puts the saved file into slot 1; its LoadConfig loads it.
  const std::string saved = (dir / "panel_test_saved.cfg").string();
  host.choices = {saved};
  panel.TextChanged(kIdScriptPath, "");
  panel.SaveSetChoices();
  ASSERT_EQ(host.requests.size(), 3u);
  EXPECT_EQ(host.requests[2].kind, FileRequest::Kind::kSaveSetChoices);
  EXPECT_EQ(host.requests[2].filter, "VOK Config(*.cfg)|*.cfg|");
  EXPECT_EQ(host.requests[2].title, "Save Set choices as script file");
  EXPECT_EQ(panel.Status(), "Set choices saved to " + saved);
  EXPECT_EQ(Text(kIdScriptPath), saved);
  panel.Click(kIdLoadConfig);
  EXPECT_EQ(panel.Status(), "Load Config Success!");
  EXPECT_EQ(panel.ScriptTextOfLastLoad().length, std::filesystem::file_size(saved));
  std::filesystem::remove(saved);

  // Choices Set refuses save nothing and leave the path as it was.
  panel.Click(kIdIso14443aData);
  panel.TextChanged(kIdKeyData, "FFFF");
  host.choices = {(dir / "refused.cfg").string()};
  panel.SaveSetChoices();
  EXPECT_EQ(panel.Status(), "Mifare one Key Data length error!");
  EXPECT_EQ(Text(kIdScriptPath), saved);
  EXPECT_FALSE(std::filesystem::exists(dir / "refused.cfg"));
}

TEST_F(PanelTest, ReaderListFollowsThePlug) {
  Start();
  panel.BoxChanged(kIdReaderBox, 0, "Simulated Reader");
  panel.Click(kIdSetTime);
  panel.TakeChanged();
  // The same list again changes nothing, not even the status line.
  panel.DevicesChanged();
  EXPECT_TRUE(panel.TakeChanged().empty());
  EXPECT_EQ(panel.Status(), "Set Time Success!");

  // A second reader named with a Latin-1 byte joins; the chosen row stays chosen.
  sim.AddReader({}, u"Lecteur carte \u00e9");
  panel.DevicesChanged();
  EXPECT_EQ(panel.State(kIdReaderBox).items,
            (std::vector<std::string>{"Simulated Reader", "Lecteur carte \xc3\xa9"}));
  EXPECT_EQ(panel.ReaderChoice().selectedIndex, 0);
  EXPECT_EQ(panel.Status(), "Find device successful.");

  panel.BoxChanged(kIdReaderBox, 1, "Lecteur carte \xc3\xa9");
  EXPECT_EQ(panel.ReaderChoice().selectedIndex, 1);
  panel.Click(kIdSetTime);
  EXPECT_EQ(panel.Status(), "Set Time Success!");
}

// Identical readers show where each is plugged in; an action uses the chosen row's reader.
TEST_F(PanelTest, IdenticalReadersShowTheirPlaceAndTheChosenRowIsUsed) {
  sim.AddReader();
  Start();
  EXPECT_EQ(panel.State(kIdReaderBox).items,
            (std::vector<std::string>{"Simulated Reader (sim-1)", "Simulated Reader (sim-2)"}));
  panel.BoxChanged(kIdReaderBox, 1, "Simulated Reader (sim-2)");
  EXPECT_EQ(panel.ReaderChoice().selectedIndex, 1);
  EXPECT_EQ(panel.ReaderChoice().boxText, "Simulated Reader");
  panel.TextChanged(kIdInterval, "9");
  panel.Click(kIdSetTime);
  EXPECT_EQ(panel.Status(), "Set Time Success!");
  int intervals[2] = {};
  for (std::size_t i = 0; i < 2; ++i) {
    sim.WithReader(i, [&](reader_sim::SimReaderModel& m) { intervals[i] = m.interval; });
  }
  EXPECT_EQ(intervals[0], 16);
  EXPECT_EQ(intervals[1], 9);
}

}  // namespace
}  // namespace tavrix_window
