// Brennor's native dialog, created from its template and driven with window messages as a
// user's clicks arrive: what the controls and the status line show, a download on the worker,
// failures, and closing while a download runs.
#include "brennor_view.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>

#include "brennor/firmware_image.h"
#include "closing_cases.h"
#include "dialog_driver.h"
#include "image_files.h"
#include "pcsc_link/fake_pcsc_client.h"
#include "reader_link/sha256.h"
#include "reader_sim/sim_backend.h"
#include "resource_ids.h"
#include "tb_version.h"
#include "ui_common_win32/control_view.h"
#include "ui_common_win32/window_fit.h"

namespace brennor_win32 {
namespace {

using namespace brennor_window;
using Bytes = std::vector<std::uint8_t>;

using brennor::testing::PatternImage;
using ui_common_win32::testing::PumpUntil;
namespace driver = ui_common_win32::testing;

std::string WriteImage(const Bytes& bytes) {
  return brennor::testing::WriteBytes(
      (std::filesystem::path(testing::TempDir()) / "win32_view.cvok").string(), bytes);
}

class BrennorViewTest : public testing::Test {
 protected:
  void Open(reader_sim::SimFaults faults = {}) {
    sim = std::make_unique<reader_sim::SimBackend>();
    sim->AddReader(faults);
    view = std::make_unique<BrennorView>(GetModuleHandleW(nullptr), *sim, pcsc, sleeper);
    view->chooseFile = [this](HWND) { return next; };
    dialog = view->Create();
    ASSERT_NE(dialog, nullptr);
  }
  HWND Control(int id) const { return GetDlgItem(dialog, id); }
  std::string Text(int id) const { return driver::ControlText(dialog, id); }
  std::string Status() const { return Text(kIdStatus); }
  void Click(int id) { driver::Click(dialog, id); }
  bool DownloadControlsEnabled(bool enabled) const {
    for (int id : {kIdDownLoad, kIdOpenFile, kIdReaderList, kIdRefresh}) {
      if ((IsWindowEnabled(Control(id)) != FALSE) != enabled) return false;
    }
    return true;
  }
  void Choose(const Bytes& image) {
    const std::string path = WriteImage(image);
    next = ChosenFile{path, path};
    Click(kIdOpenFile);
    ASSERT_EQ(Text(kIdPath), path);
  }
  bool WaitForStatus(const std::string& status) {
    return PumpUntil(dialog, [&] { return !view->Model().IsDownloading() && Status() == status; });
  }

  std::unique_ptr<reader_sim::SimBackend> sim;
  pcsc_link::testing::FakePcscClient pcsc;
  reader_link::RecordingSleeper sleeper;
  std::optional<ChosenFile> next;
  // After the backend: the view's worker ends before the reader goes.
  std::unique_ptr<BrennorView> view;
  HWND dialog = nullptr;
};

TEST_F(BrennorViewTest, OpensAsTheTemplateWithTheReaderListed) {
  Open();
  EXPECT_EQ(ui_common_win32::WindowText(dialog), TB_BRENNOR_TITLE);
  EXPECT_EQ(Status(), "Find device successful.");
  EXPECT_EQ(Text(kIdReaderList), "Simulated Reader");
  EXPECT_EQ(driver::ItemCount(dialog, kIdReaderList), 1);
  EXPECT_EQ(driver::SelectedItem(dialog, kIdReaderList), 0);
  EXPECT_EQ(Text(kIdPath), "");
  EXPECT_TRUE(DownloadControlsEnabled(true));
  EXPECT_EQ(SendMessageW(dialog, DM_GETDEFID, 0, 0), MAKELRESULT(kIdDownLoad, DC_HASDEFID));

  // The client area is the template's 421 x 156 dialog units in the dialog's font.
  RECT units = {0, 0, 421, 156};
  MapDialogRect(dialog, &units);
  RECT client = {};
  GetClientRect(dialog, &client);
  EXPECT_EQ(client.right, units.right);
  EXPECT_EQ(client.bottom, units.bottom);

  // The About entry sits at the end of the system menu, after a separator.
  HMENU menu = GetSystemMenu(dialog, FALSE);
  const int count = GetMenuItemCount(menu);
  ASSERT_GE(count, 2);
  wchar_t about[64] = {};
  GetMenuStringW(menu, BrennorView::kAboutCommand, about, 64, MF_BYCOMMAND);
  EXPECT_EQ(ui_common_win32::Narrow(about), "&About Brennor...");
  EXPECT_EQ(GetMenuItemID(menu, count - 1), BrennorView::kAboutCommand);
  EXPECT_EQ(GetMenuState(menu, static_cast<UINT>(count - 2), MF_BYPOSITION) & MF_SEPARATOR,
            static_cast<UINT>(MF_SEPARATOR));
}

TEST_F(BrennorViewTest, RefusalsBeforeTheWorkerOnlyChangeTheStatusLine) {
  Open();
  next.reset();
  Click(kIdOpenFile);
  EXPECT_EQ(Status(), "Open file failure!");
  Click(kIdDownLoad);
  EXPECT_EQ(Status(), "Please open *.cvok file!");
  EXPECT_FALSE(view->Model().IsDownloading());
  EXPECT_TRUE(DownloadControlsEnabled(true));
}

// The path box's tip holds the image's SHA-256 and its signature, and shows while the box has
// the keyboard focus; under a policy that requires signatures DownLoad refuses an unsigned
// image before the worker, leaving the window idle.
TEST_F(BrennorViewTest, PathBoxShowsDigestAndSignatureAndThePolicyRefusesUnsigned) {
  Open();
  const Bytes image = PatternImage(300, "N32G");
  const std::string digest = "SHA-256 " + reader_link::Sha256Hex(image);
  Choose(image);
  EXPECT_EQ(Status(), "Open file successful!     file size:  300  bytes");
  EXPECT_EQ(view->PathTip().Text(), digest + "\nSignature: none");
  ShowWindow(dialog, SW_SHOW);
  SetForegroundWindow(dialog);
  SendMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(Control(kIdPath)), TRUE);
  EXPECT_TRUE(PumpUntil(dialog, [&] { return view->PathTip().ShownForFocus(); }));
  SendMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(Control(kIdRefresh)), TRUE);
  EXPECT_TRUE(PumpUntil(dialog, [&] { return !view->PathTip().ShownForFocus(); }));

  brennor_signing::Policy policy;
  policy.requireSignedImages = true;
  view->SetTrust({}, policy);
  Choose(image);
  EXPECT_EQ(view->PathTip().Text(),
            digest + "\nSignature: none\nUnsigned image refused: the policy requires a signature");
  Click(kIdDownLoad);
  EXPECT_EQ(Status(), "Unsigned image refused: the policy requires a signature");
  EXPECT_FALSE(view->Model().IsDownloading());
  EXPECT_TRUE(DownloadControlsEnabled(true));
  Bytes written;
  sim->WithReader(0, [&](reader_sim::SimReaderModel& m) { written = m.ispImage; });
  EXPECT_TRUE(written.empty());
}

// A signature kept apart from the image, named through the context menu's "Signature..." (or
// the command line's --signature), makes the image a good one under the policy: the path box's
// tip says so and DownLoad writes it. The image, its key and signature are made with the
// standard tool before the test runs.
TEST_F(BrennorViewTest, ASignatureFileChosenApartFromTheImage) {
  const std::string dir = TB_SIGNED_IMAGE_DIR;
  std::string why;
  const auto key = brennor_signing::ReadKeyFile(dir + "/site.pem", &why);
  ASSERT_TRUE(key.has_value()) << why;
  brennor_signing::KeyRing keys;
  keys.trusted.push_back(*key);
  brennor_signing::Policy policy;
  policy.requireSignedImages = true;
  const std::string imagePath = dir + "/fw.cvok";
  const auto image = brennor::FileImageBytes(imagePath);
  ASSERT_TRUE(image.has_value());
  const std::string digest = "SHA-256 " + reader_link::Sha256Hex(*image);

  Open();
  view->SetTrust(keys, policy);
  next = ChosenFile{imagePath, imagePath};
  Click(kIdOpenFile);
  EXPECT_EQ(view->PathTip().Text(),
            digest + "\nSignature: none\nUnsigned image refused: the policy requires a signature");
  std::optional<ChosenFile> signature;
  view->chooseSignature = [&](HWND) { return signature; };
  view->RunMenuCommand(IDM_SIGNATURE);  // cancelled: nothing changes
  EXPECT_EQ(view->Model().SignaturePath(), "");
  signature = ChosenFile{dir + "/apart.sig", "apart.sig"};
  view->RunMenuCommand(IDM_SIGNATURE);
  EXPECT_EQ(view->PathTip().Text(),
            digest + "\nSignature file apart.sig\nSignature: good, signed by site");
  Click(kIdDownLoad);
  ASSERT_TRUE(WaitForStatus("Download successful!")) << Status();
  Bytes written;
  sim->WithReader(0, [&](reader_sim::SimReaderModel& m) { written = m.ispImage; });
  EXPECT_EQ(written, *image);

  // The command line's file, here one that is no signature of the image: refused before any
  // reader.
  view.reset();
  Open();
  view->SetTrust(keys, policy);
  view->UseSignatureFile(dir + "/site.pem");
  Choose(PatternImage(300, "N32G"));
  Click(kIdDownLoad);
  EXPECT_EQ(Status(), "Signature does not match the image");
  EXPECT_FALSE(view->Model().IsDownloading());
}

TEST_F(BrennorViewTest, ADownloadReachesTheEndOfTheBar) {
  Open();
  const Bytes image = PatternImage(4100);
  Choose(image);
  EXPECT_EQ(Status(), "Open file successful!     file size:  4100  bytes");
  Click(kIdDownLoad);
  ASSERT_TRUE(view->Model().IsDownloading());
  EXPECT_TRUE(DownloadControlsEnabled(false));
  ASSERT_TRUE(WaitForStatus("Download successful!")) << Status();
  HWND bar = Control(kIdProgress);
  const LRESULT maximum = SendMessageW(bar, PBM_GETRANGE, FALSE, 0);
  EXPECT_EQ(maximum, static_cast<LRESULT>(image.size() / 32));
  EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), maximum);
  EXPECT_TRUE(DownloadControlsEnabled(true));
  Bytes written;
  sim->WithReader(0, [&](reader_sim::SimReaderModel& m) { written = m.ispImage; });
  EXPECT_EQ(written, image);
}

TEST_F(BrennorViewTest, AFailedDownloadLeavesItsMessageAndEnablesTheControls) {
  Open({.ignoreEnterIsp = true});
  Choose(PatternImage(1000));
  Click(kIdDownLoad);
  ASSERT_TRUE(WaitForStatus("Open device failure!")) << Status();
  EXPECT_TRUE(DownloadControlsEnabled(true));
  EXPECT_TRUE(IsWindow(dialog));
}

TEST_F(BrennorViewTest, ClosingDuringADownload) {
  for (const auto& c : brennor::testing::kClosingDuringADownload) {
    SCOPED_TRACE(c.name);
    view.reset();
    Open(c.faults);
    Choose(PatternImage(1000));
    Click(kIdDownLoad);
    ASSERT_TRUE(view->Model().IsDownloading());
    // The title bar's close button and Escape ask the same.
    SendMessageW(dialog, WM_CLOSE, 0, 0);
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    ASSERT_TRUE(IsWindow(dialog));
    EXPECT_EQ(ui_common_win32::WindowText(dialog),
              TB_BRENNOR_TITLE " - closes when the download ends");
    ASSERT_TRUE(PumpUntil(dialog, [&] { return !view->Model().IsDownloading(); }));
    // The deferred close arrives as a posted message.
    PumpUntil(dialog, [&] { return view->Closed() || c.closes == false; });
    EXPECT_EQ(view->Closed(), c.closes);
    EXPECT_EQ(IsWindow(dialog) != FALSE, !c.closes);
    EXPECT_EQ(view->Model().Status(), c.status);
    if (c.closes) {
      EXPECT_EQ(view->Result(), IDCANCEL);
    } else {
      EXPECT_EQ(ui_common_win32::WindowText(dialog), TB_BRENNOR_TITLE);
      EXPECT_EQ(Status(), c.status);
    }
  }
}

TEST_F(BrennorViewTest, EscapeDuringADownloadAsksWhatTheCloseBoxAsks) {
  Open();
  Choose(PatternImage(1000));
  SendMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(Control(kIdDownLoad)), TRUE);
  Click(kIdDownLoad);
  ASSERT_TRUE(view->Model().IsDownloading());
  // The disabled DownLoad button gave the focus on to a control still in the dialog, which
  // hears the key.
  HWND focus = GetFocus();
  ASSERT_NE(focus, nullptr);
  ASSERT_TRUE(IsChild(dialog, focus));
  EXPECT_TRUE(IsWindowEnabled(focus));
  driver::SendKey(dialog, VK_ESCAPE);
  ASSERT_TRUE(IsWindow(dialog));
  EXPECT_EQ(ui_common_win32::WindowText(dialog),
            TB_BRENNOR_TITLE " - closes when the download ends");
  ASSERT_TRUE(PumpUntil(dialog, [&] { return view->Closed(); }));
  EXPECT_EQ(view->Model().Status(), "Download successful!");
  EXPECT_EQ(view->Result(), IDCANCEL);
}

TEST_F(BrennorViewTest, OpensInTheMiddleOfTheWorkArea) {
  Open();
  RECT window = {};
  GetWindowRect(dialog, &window);
  const RECT area = ui_common_win32::WorkAreaOf(dialog);
  EXPECT_NEAR((window.left + window.right) / 2, (area.left + area.right) / 2, 1);
  EXPECT_NEAR((window.top + window.bottom) / 2, (area.top + area.bottom) / 2, 1);
}

TEST_F(BrennorViewTest, TheWindowMenuOpensBesideAButtonAndFromTheSystemMenu) {
  Open();
  const auto entries = view->MenuEntries();
  ASSERT_FALSE(entries.empty());
  // Shift+F10 on Refresh: below it, at its left edge; the entries, a separator and About.
  SendMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(Control(kIdRefresh)), TRUE);
  const driver::ShownMenu menu = driver::MenuOpenedBy(dialog, VK_F10, true);
  ASSERT_TRUE(menu.seen);
  EXPECT_EQ(menu.items, static_cast<int>(entries.size()) + 2);
  RECT refresh = {};
  GetWindowRect(Control(kIdRefresh), &refresh);
  EXPECT_NEAR(menu.place.left, refresh.left, 2);
  EXPECT_TRUE(std::abs(menu.place.top - refresh.bottom) <= 2 ||
              std::abs(menu.place.bottom - refresh.top) <= 2);

  // The system menu carries the same entries after its own, About last; Alt+Space opens it
  // from the path box.
  HMENU system = GetSystemMenu(dialog, FALSE);
  const int count = GetMenuItemCount(system);
  const int first = count - static_cast<int>(entries.size()) - 2;
  ASSERT_GE(first, 2);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(GetMenuItemID(system, first + static_cast<int>(i)), entries[i].command) << i;
    EXPECT_EQ(entries[i].command & 0xF, 0u) << entries[i].command;
  }
  EXPECT_EQ(GetMenuItemID(system, count - 1), BrennorView::kAboutCommand);
  SendMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(Control(kIdPath)), TRUE);
  const driver::ShownMenu shown = driver::MenuOpenedBy(dialog, VK_SPACE, false, true);
  EXPECT_TRUE(shown.seen);
  EXPECT_EQ(shown.items, count);
}

}  // namespace
}  // namespace brennor_win32
