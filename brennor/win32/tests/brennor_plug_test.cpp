// Brennor's native dialog follows readers being plugged in and out: Windows' device messages
// sent to it over a stand-in device list, with and without a download running.
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "brennor/isp_protocol.h"
#include "brennor_view.h"
#include "dialog_driver.h"
#include "gate_sleeper.h"
#include "pcsc_link/fake_pcsc_client.h"
#include "plug_messages.h"
#include "reader_sim/sim_backend.h"
#include "ui_common/plug_gate.h"

namespace brennor_win32 {
namespace {

using namespace brennor_window;
using namespace std::chrono_literals;
using ui_common_win32::testing::Click;
using ui_common_win32::testing::ControlText;
using ui_common_win32::testing::PumpFor;
using ui_common_win32::testing::PumpUntil;
using ui_common_win32::testing::SendDeviceChange;

using brennor::testing::GateSleeper;

// Runs the dialog over a simulated backend wrapped in one that counts enumerations and can hide
// readers by path. Each test starts with one reader listed and sends device messages by hand; the
// sleeper can hold a download midway.
class BrennorPlugTest : public testing::Test {
 protected:
  void SetUp() override {
    sim.AddReader();
    view = std::make_unique<BrennorView>(GetModuleHandleW(nullptr), plugs, pcsc, sleeper);
    dialog = view->Create();
    ASSERT_NE(dialog, nullptr);
  }
  void TearDown() override {
    // A download still held would keep the worker, and the test, waiting.
    sleeper.Release();
    view.reset();
  }
  HWND List() const { return GetDlgItem(dialog, kIdReaderList); }
  int Count() const { return ui_common_win32::testing::ItemCount(dialog, kIdReaderList); }
  int Selected() const { return ui_common_win32::testing::SelectedItem(dialog, kIdReaderList); }
  std::string Shown() const { return ControlText(dialog, kIdReaderList); }
  std::string Status() const { return ControlText(dialog, kIdStatus); }
  void Select(int row) { ui_common_win32::testing::SelectItem(dialog, kIdReaderList, row); }
  // Pumps messages while it waits, as the refresh runs from the dialog's own message handling, and
  // gives up after ten seconds.
  bool WaitForCount(int count) {
    return PumpUntil(
        dialog, [&] { return Count() == count; }, 10s);
  }

  reader_sim::SimBackend sim;
  ui_common_win32::testing::PluggableBackend plugs{sim};
  pcsc_link::testing::FakePcscClient pcsc;
  GateSleeper sleeper;
  const DEV_BROADCAST_DEVICEINTERFACE_W hid = ui_common_win32::testing::InterfaceNotice();
  // Declared after the backends and the sleeper it refers to, so it is also destroyed before them.
  std::unique_ptr<BrennorView> view;
  HWND dialog = nullptr;
};

TEST_F(BrennorPlugTest, TheListFollowsArrivalsAndRemovalsAndKeepsTheChosenReader) {
  ASSERT_EQ(Count(), 1);

  // A plug-in is a burst of messages and, once it has settled, one discovery.
  sim.AddReader({}, u"Second Reader");
  // Taken after Create, so the discovery made at start-up is not counted: two arrivals may add
  // exactly one.
  const int before = plugs.enumerations;
  SendDeviceChange(dialog, DBT_DEVICEARRIVAL, &hid);
  EXPECT_EQ(plugs.enumerations, before) << "refreshed before the burst settled";
  SendDeviceChange(dialog, DBT_DEVICEARRIVAL, &hid);
  ASSERT_TRUE(WaitForCount(2));
  // Waits past a full settling time after the list has changed, so that a second discovery, if one
  // were due, would show up in the count.
  PumpFor(dialog, std::chrono::milliseconds(ui_common::PlugGate::kSettleMs + 200));
  EXPECT_EQ(plugs.enumerations, before + 1);
  EXPECT_EQ(Selected(), 0);
  EXPECT_EQ(Status(), "Find device successful.");

  // The chosen reader moves up a row when the first one goes: it stays chosen.
  Select(1);
  // Row 1 was chosen; with "sim:0" gone its reader is row 0. The row number and the text are both
  // checked, since a list that lost its choice could still hold the right item.
  plugs.unplugged.insert("sim:0");
  SendDeviceChange(dialog, DBT_DEVICEREMOVECOMPLETE, &hid);
  ASSERT_TRUE(WaitForCount(1));
  EXPECT_EQ(Selected(), 0);
  EXPECT_EQ(Shown(), "Second Reader");

  // With the last reader gone, the list, its text and the status all have to show that nothing is
  // left.
  plugs.unplugged.insert("sim:1");
  SendDeviceChange(dialog, DBT_DEVICEREMOVECOMPLETE, &hid);
  ASSERT_TRUE(WaitForCount(0));
  EXPECT_EQ(Status(), "Not find any device!");
  EXPECT_EQ(Shown(), "");
}

TEST_F(BrennorPlugTest, OtherDeviceMessagesLeaveTheListAlone) {
  const GUID volume = {
      0x53F5630D, 0xB6BF, 0x11D0, {0x94, 0xF2, 0x00, 0xA0, 0xC9, 0x1E, 0xFB, 0x8B}};
  const DEV_BROADCAST_DEVICEINTERFACE_W stick = ui_common_win32::testing::InterfaceNotice(&volume);
  // Added without a matching notice: any discovery would now raise the count from 1 to 2, so an
  // unchanged count shows that none took place.
  sim.AddReader({}, u"Second Reader");
  const int before = plugs.enumerations;
  // Three different near misses: an arrival of another interface class, a change notice without
  // data, and the right interface with an event that is neither an arrival nor a completed
  // removal.
  SendDeviceChange(dialog, DBT_DEVICEARRIVAL, &stick);
  SendDeviceChange(dialog, DBT_DEVNODES_CHANGED, nullptr);
  SendDeviceChange(dialog, DBT_DEVICEQUERYREMOVE, &hid);
  PumpFor(dialog, std::chrono::milliseconds(ui_common::PlugGate::kSettleMs + 200));
  EXPECT_EQ(plugs.enumerations, before);
  EXPECT_EQ(Count(), 1);
}

TEST_F(BrennorPlugTest, APlugDuringADownloadIsListedWhenItEnds) {
  // 128 bytes, with the four characters of the mark at offsets 124 to 127; the literal's closing
  // null is not copied.
  std::vector<std::uint8_t> image(4 * 32, 0x5A);
  std::copy_n("N32 ", 4, image.end() - 4);
  const std::string path = (std::filesystem::path(testing::TempDir()) / "plug.cvok").string();
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(image.data()),
             static_cast<std::streamsize>(image.size()));
  // Replaces the real file dialog, which would wait for a user.
  view->chooseFile = [&](HWND) { return ChosenFile{path, path}; };
  Click(dialog, kIdOpenFile);
  Click(dialog, kIdDownLoad);
  // Once the sleeper holds the worker, the download cannot end before Release, so the checks below
  // do not race with it.
  ASSERT_TRUE(PumpUntil(
      dialog, [&] { return sleeper.Held(); }, 20s));

  // The reader itself leaves and comes back as the boot-mode device meanwhile: the list waits.
  sim.AddReader({}, u"Second Reader");
  SendDeviceChange(dialog, DBT_DEVICEARRIVAL, &hid);
  // Even after the settling time the list still shows one reader, although the backend has two.
  PumpFor(dialog, std::chrono::milliseconds(ui_common::PlugGate::kSettleMs + 200));
  EXPECT_EQ(Count(), 1);
  EXPECT_FALSE(IsWindowEnabled(List()));

  sleeper.Release();
  // No further device message is sent after the release, so the second row can only come from the
  // plug remembered during the download.
  ASSERT_TRUE(PumpUntil(dialog, [&] { return !view->Model().IsDownloading(); }));
  EXPECT_EQ(Count(), 2);
  EXPECT_EQ(Selected(), 0);
  // The download's own outcome stays in view.
  EXPECT_EQ(Status(), "Download successful!");
}

}  // namespace
}  // namespace brennor_win32
