// "Watch reader..." in Tavrix's native dialog: the simulated reader, set up through the window,
// types a card into the watch window, which shows the line, stops, copies and closes; a reader
// without a keyboard is said so.
#include "watch_window.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "dialog_driver.h"
#include "key_watch/sim_keyboard.h"
#include "reader_sim/sim_backend.h"
#include "reader_sim/sim_typing.h"
#include "resource_ids.h"
#include "tavrix_view.h"
#include "tavrix_window_model/window_options.h"
#include "ui_common_win32/control_view.h"

namespace tavrix_win32 {
namespace {

using namespace std::chrono_literals;
using ui_common_win32::testing::Click;
using ui_common_win32::testing::ClipboardText;
using ui_common_win32::testing::ControlText;
using ui_common_win32::testing::PumpUntil;

// The window as drawn, into a 24-bit BMP file in the build tree, to be looked at.
void SavePicture(HWND window, const char* path) {
  RECT rect = {};
  GetWindowRect(window, &rect);
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
  HGDIOBJ old = SelectObject(memory, bitmap);
  // As the screen shows it: Wine draws no controls into a PrintWindow copy.
  BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
  BITMAPINFOHEADER info = {sizeof info, width, height, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  const int stride = (width * 3 + 3) & ~3;
  std::vector<unsigned char> pixels(static_cast<std::size_t>(stride) * height);
  GetDIBits(memory, bitmap, 0, static_cast<UINT>(height), pixels.data(),
            reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS);
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  BITMAPFILEHEADER file = {};
  file.bfType = 0x4D42;
  file.bfOffBits = sizeof file + sizeof info;
  file.bfSize = file.bfOffBits + static_cast<DWORD>(pixels.size());
  if (FILE* out = std::fopen(path, "wb")) {
    std::fwrite(&file, sizeof file, 1, out);
    std::fwrite(&info, sizeof info, 1, out);
    std::fwrite(pixels.data(), 1, pixels.size(), out);
    std::fclose(out);
  }
}

class WatchWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    sim.AddReader();
    view = std::make_unique<TavrixView>(GetModuleHandleW(nullptr), sim, sleeper);
    main = view->Create();
    ASSERT_NE(main, nullptr);
  }

  // The simulated reader's keyboard typing this card as its stored scripts say, on a clock of
  // its own shared with the watch.
  WatchWindow::Opener SimCard(std::vector<std::uint8_t> uid, key_watch::WatchClock& clock) {
    return [this, uid, &clock](const std::atomic<bool>& stop) {
      std::vector<reader_sim::KeyboardReport> reports;
      std::uint8_t interval = 0;
      sim.WithReader(0, [&](reader_sim::SimReaderModel& reader) {
        reports = reader_sim::TypeCard(reader.scripts, uid).reports;
        interval = reader.interval;
      });
      key_watch::KeyboardOpening opening;
      opening.source = std::make_unique<key_watch::SimKeySource>(reports, interval, clock, &stop);
      return opening;
    };
  }

  reader_sim::SimBackend sim;
  reader_link::RecordingSleeper sleeper;
  std::unique_ptr<TavrixView> view;
  HWND main = nullptr;
};

TEST_F(WatchWindowTest, TheMenuHoldsWatchReaderAfterDiagnoseThenHistory) {
  const auto entries = view->MenuEntries();
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[1].text, L"Diagnose...");
  EXPECT_EQ(entries[2].text, L"Watch reader...");
  EXPECT_EQ(entries[2].command, static_cast<UINT>(IDM_WATCH));
  EXPECT_EQ(entries[3].text, L"History...");
  EXPECT_EQ(entries[3].command, static_cast<UINT>(IDM_HISTORY));
}

TEST_F(WatchWindowTest, OnALaptopScreenACardSetUpInTheWindowShowsAsItComesThenStopCopyClose) {
  // Decimal with Enter, set through the window.
  Click(main, tavrix_window::kIdDecimal);
  ui_common_win32::testing::SelectItem(main, tavrix_window::kIdKeyValue, 1);
  Click(main, tavrix_window::kIdSet);
  ASSERT_EQ(ControlText(main, tavrix_window::kIdStatus), "Set Config Success!");

  // The watch takes the chosen reader and the key interval it holds.
  const auto start = view->PrepareWatch();
  ASSERT_TRUE(start.row);
  EXPECT_EQ(start.row->productName, "Simulated Reader");
  EXPECT_EQ(start.options.interval, std::optional<std::uint8_t>(16));

  auto clock = std::make_unique<key_watch::VirtualWatchClock>();
  auto& clockSeen = *clock;
  WatchWindow watch(GetModuleHandleW(nullptr), SimCard({0x04, 0xA1, 0xB2, 0xC3}, clockSeen),
                    start.options, std::move(clock));
  HWND window = watch.Create(main);
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(watch.Watching());
  const std::string line =
      "card 1: 77705923<Enter>  pauses: shortest 1.6 ms, median 1.6 ms, key interval 1.6 ms";
  ASSERT_TRUE(PumpUntil(
      window, [&] { return ControlText(window, IDC_WATCH_LINES) == line; }, 10s))
      << ControlText(window, IDC_WATCH_LINES);
  EXPECT_EQ(ControlText(window, IDC_WATCH_STATUS), "Present a card to the reader...");

  Click(window, IDC_WATCH_COPY);
  EXPECT_EQ(ClipboardText(), line);

  // Inside the work area, the text, the status line and the buttons whole inside the window.
  RECT area = ui_common_win32::WorkAreaOf(window);
  RECT frame = {};
  GetWindowRect(window, &frame);
  EXPECT_GE(frame.left, area.left);
  EXPECT_GE(frame.top, area.top);
  EXPECT_LE(frame.right, area.right);
  EXPECT_LE(frame.bottom, area.bottom);
  RECT client = {};
  GetClientRect(window, &client);
  for (const int id : {IDC_WATCH_LINES, IDC_WATCH_STATUS, IDC_WATCH_STOP, IDC_WATCH_COPY,
                       static_cast<int>(IDCANCEL)}) {
    const RECT rect = ui_common_win32::testing::PlaceOf(window, id);
    EXPECT_TRUE(rect.left >= 0 && rect.top >= 0 && rect.right <= client.right &&
                rect.bottom <= client.bottom)
        << id;
  }
  EXPECT_TRUE(IsWindowVisible(window));
  SetForegroundWindow(window);
  RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  ui_common_win32::testing::PumpFor(window, 300ms);
  SavePicture(window, WATCH_WINDOW_BMP);

  Click(window, IDC_WATCH_STOP);
  ASSERT_TRUE(PumpUntil(
      window, [&] { return ControlText(window, IDC_WATCH_STATUS) == "1 card seen."; }, 10s))
      << ControlText(window, IDC_WATCH_STATUS);
  EXPECT_FALSE(watch.Watching());
  Click(window, IDCANCEL);
  EXPECT_TRUE(watch.Closed());
  EXPECT_FALSE(IsWindow(window));
}

// The watch dialog of this thread, when one is open.
HWND OpenWatchWindow() {
  HWND found = nullptr;
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND window, LPARAM result) -> BOOL {
        if (GetDlgItem(window, IDC_WATCH_LINES) == nullptr) return TRUE;
        *reinterpret_cast<HWND*>(result) = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

// What the watch dialog showed once its card came, before the timer closed it.
std::string seenLines;

// With --sim-card, Watch reader from the window's menu presents the card to the simulated
// reader each time it starts, which types it as the window's Set stored it; when the dialog
// closes the focus is back on the control that had it.
TEST_F(WatchWindowTest, TheSimulatedCardIsTypedEachTimeAndTheFocusComesBack) {
  view->openSimulatedCard = tavrix_window::PresentSimulatedCard(
      [this](int row) {
        std::optional<reader_backends::SimulatedTyping> typing;
        sim.WithReader(row, [&](reader_sim::SimReaderModel& m) {
          typing = reader_backends::SimulatedTyping{m.scripts, m.interval};
        });
        return typing;
      },
      "04A1B2C3");
  Click(main, tavrix_window::kIdDecimal);
  ui_common_win32::testing::SelectItem(main, tavrix_window::kIdKeyValue, 1);
  Click(main, tavrix_window::kIdSet);
  ASSERT_EQ(ControlText(main, tavrix_window::kIdStatus), "Set Config Success!");
  ShowWindow(main, SW_SHOW);
  SetForegroundWindow(main);
  HWND command = GetDlgItem(main, tavrix_window::kIdCmd);
  for (int start = 0; start < 2; ++start) {
    SendMessageW(main, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(command), TRUE);
    ASSERT_EQ(GetFocus(), command);
    seenLines.clear();
    const UINT_PTR timer = SetTimer(nullptr, 0, 20, [](HWND, UINT, UINT_PTR, DWORD) {
      HWND watch = OpenWatchWindow();
      if (watch == nullptr) return;
      const std::string lines = ControlText(watch, IDC_WATCH_LINES);
      if (lines.find("<Enter>") == std::string::npos) return;
      seenLines = lines;
      SendMessageW(watch, WM_COMMAND, IDCANCEL, 0);
    });
    view->RunMenuCommand(IDM_WATCH);
    KillTimer(nullptr, timer);
    // The card's UID 04A1B2C3 in decimal, as the reader types it.
    EXPECT_EQ(seenLines.rfind("card 1: 77705923<Enter>  pauses: ", 0), 0u) << seenLines;
    EXPECT_EQ(OpenWatchWindow(), nullptr);
    EXPECT_EQ(GetFocus(), command);
  }
}

TEST_F(WatchWindowTest, ClosedWhileWatchingTheWorkerEndsAndTheSourceIsLetGo) {
  // A reader that types nothing: the watch waits until the window closes.
  bool released = false;
  struct Silent final : key_watch::KeySource {
    Silent(const std::atomic<bool>& stopFlag, bool& releasedFlag)
        : stop(stopFlag), released(releasedFlag) {}
    ~Silent() override { released = true; }
    key_watch::ReadStatus Read(key_watch::Micros, key_watch::KeyEvent&) override {
      stop.wait(false);
      return key_watch::ReadStatus::kStopped;
    }
    const std::atomic<bool>& stop;
    bool& released;
  };
  WatchWindow watch(
      GetModuleHandleW(nullptr),
      [&released](const std::atomic<bool>& stop) {
        key_watch::KeyboardOpening opening;
        opening.source = std::make_unique<Silent>(stop, released);
        opening.note = "a note from the platform";
        return opening;
      },
      {}, std::make_unique<key_watch::SteadyWatchClock>());
  HWND window = watch.Create(main);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(ControlText(window, IDC_WATCH_LINES), "a note from the platform");
  EXPECT_TRUE(watch.Watching());
  // Escape closes it, as the close box does.
  SendMessageW(window, WM_COMMAND, IDCANCEL, 0);
  EXPECT_TRUE(watch.Closed());
  EXPECT_TRUE(released);
}

TEST_F(WatchWindowTest, AReaderThatCannotBeWatchedIsSaidSo) {
  struct Case {
    key_watch::KeyboardFailure failure;
    std::string status;
  };
  for (const Case& c : {Case{key_watch::KeyboardFailure::kNoKeyboard,
                             "No keyboard interface found for this reader."},
                        Case{key_watch::KeyboardFailure::kOther,
                             "Cannot read the reader's keyboard interface \\\\?\\HID#X."}}) {
    WatchWindow watch(
        GetModuleHandleW(nullptr),
        [&c](const std::atomic<bool>&) {
          key_watch::KeyboardOpening opening;
          opening.failure = c.failure;
          opening.node = "\\\\?\\HID#X";
          return opening;
        },
        {}, std::make_unique<key_watch::VirtualWatchClock>());
    HWND window = watch.Create(main);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(ControlText(window, IDC_WATCH_STATUS), c.status);
    EXPECT_FALSE(watch.Watching());
  }
}

}  // namespace
}  // namespace tavrix_win32
