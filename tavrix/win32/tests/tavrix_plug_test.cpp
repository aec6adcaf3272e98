// Tavrix's native dialog follows readers being plugged in and out: Windows' device messages
// sent to it over a stand-in device list.
#include <gtest/gtest.h>

#include "dialog_driver.h"
#include "plug_messages.h"
#include "reader_sim/sim_backend.h"
#include "tavrix_view.h"

namespace tavrix_win32 {
namespace {

using namespace std::chrono_literals;
using ui_common_win32::testing::Click;
using ui_common_win32::testing::ControlText;
using ui_common_win32::testing::ItemCount;
using ui_common_win32::testing::PumpUntil;
using ui_common_win32::testing::SelectedItem;
using ui_common_win32::testing::SelectItem;
using ui_common_win32::testing::SendDeviceChange;

TEST(TavrixPlugTest, TheReaderBoxFollowsThePlugAndKeepsTheChosenReader) {
  reader_sim::SimBackend sim;
  sim.AddReader();
  ui_common_win32::testing::PluggableBackend plugs(sim);
  reader_link::RecordingSleeper sleeper;
  TavrixView view(GetModuleHandleW(nullptr), plugs, sleeper);
  HWND dialog = view.Create();
  ASSERT_NE(dialog, nullptr);
  const auto count = [&] { return ItemCount(dialog, tavrix_window::kIdReaderBox); };
  const auto status = [&] { return ControlText(dialog, tavrix_window::kIdStatus); };
  const DEV_BROADCAST_DEVICEINTERFACE_W hid = ui_common_win32::testing::InterfaceNotice();

  // Nothing changed: the last action's message stays.
  Click(dialog, tavrix_window::kIdSend);
  ASSERT_EQ(status(), "Send Command Success!");
  int before = plugs.enumerations;
  SendDeviceChange(dialog, DBT_DEVICEARRIVAL, &hid);
  ASSERT_TRUE(PumpUntil(
      dialog, [&] { return plugs.enumerations > before; }, 10s));
  EXPECT_EQ(status(), "Send Command Success!");

  sim.AddReader({}, u"Second Reader");
  SendDeviceChange(dialog, DBT_DEVICEARRIVAL, &hid);
  ASSERT_TRUE(PumpUntil(
      dialog, [&] { return count() == 2; }, 10s));
  EXPECT_EQ(SelectedItem(dialog, tavrix_window::kIdReaderBox), 0);
  EXPECT_EQ(status(), "Find device successful.");

  // The chosen reader moves up a row when the first one goes: it stays chosen.
  SelectItem(dialog, tavrix_window::kIdReaderBox, 1);
  plugs.unplugged.insert("sim:0");
  SendDeviceChange(dialog, DBT_DEVICEREMOVECOMPLETE, &hid);
  ASSERT_TRUE(PumpUntil(
      dialog, [&] { return count() == 1; }, 10s));
  EXPECT_EQ(SelectedItem(dialog, tavrix_window::kIdReaderBox), 0);
  EXPECT_EQ(ControlText(dialog, tavrix_window::kIdReaderBox), "Second Reader");
  // And the next action goes to it.
  Click(dialog, tavrix_window::kIdSend);
  EXPECT_EQ(status(), "Send Command Success!");
}

}  // namespace
}  // namespace tavrix_win32
