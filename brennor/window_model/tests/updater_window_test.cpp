// Brennor's window without a toolkit: the list, the download's states and the deferred close,
// on the simulated reader, with the test's thread as the window's thread.
#include "brennor_window_model/updater_window.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>

#include "closing_cases.h"
#include "history/database.h"
#include "image_files.h"
#include "pcsc_link/fake_pcsc_client.h"
#include "reader_link/sha256.h"
#include "reader_sim/sim_backend.h"
#include "tb_version.h"

namespace brennor_window {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(ProgressSteps, ShowsAboutAThousandPositionsAndBothEnds) {
  struct Case {
    std::uint32_t position;
    std::optional<int> shown;
  };
  // One object takes all the rows in order, so each expected value depends on the last position
  // that was shown, not on the row alone.
  ProgressSteps steps;
  ASSERT_EQ(steps.Range(131072), 131072);  // the largest image: one step is 131 blocks
  // A position is shown once it lies a full step from the last one shown: 261 is 130 past 131 and
  // stays hidden, 262 is 131 past it and shows. Going back to 100 shows at once, the maximum shows
  // although it is one block after 131071, and 131073 lies beyond the range and adds nothing.
  const Case cases[] = {
      {0, 0},
      {1, std::nullopt},
      {130, std::nullopt},
      {131, 131},
      {131, std::nullopt},
      {261, std::nullopt},
      {262, 262},
      {100, 100},
      {131071, 131071},
      {131072, 131072},
      {131073, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(steps.Position(c.position), c.shown) << c.position;

  // An image shorter than a block still has a bar that fills, and a fresh range starts over.
  EXPECT_EQ(steps.Range(0), 1);
  // The empty range was raised to 1, and a position beyond it is held to that maximum.
  EXPECT_EQ(steps.Position(5), 1);
  EXPECT_EQ(steps.Range(10), 10);
  // The last position shown under the former range was 1 as well. Getting 1 here instead of
  // nothing proves that Range forgets what was shown before.
  EXPECT_EQ(steps.Position(1), 1);
  EXPECT_EQ(steps.Position(2), 2);
}

// The worker's reports wait here until the window's thread (the test) takes them.
class QueueMailbox final : public WorkerMailbox {
 public:
  using Report = std::function<void(UpdaterWindow&)>;
  void PostStatus(std::string message) override {
    // The message is captured by value because the report runs later, on the test's thread, when
    // the worker's call has long returned.
    Put([message](UpdaterWindow& w) { w.OnWorkerStatus(message); });
  }
  void PostProgressRange(int maximum) override {
    Put([maximum](UpdaterWindow& w) { w.OnWorkerProgressRange(maximum); });
  }
  void PostProgressPosition(int position) override {
    Put([position](UpdaterWindow& w) { w.OnWorkerProgressPosition(position); });
  }
  void PostFinished(bool succeeded) override {
    Put([succeeded](UpdaterWindow& w) { w.OnWorkerFinished(succeeded); });
  }
  // Hands every report to the model until the worker's last one; false on a timeout.
  bool DeliverUntilFinished(UpdaterWindow& window, std::vector<std::string>& statuses) {
    for (;;) {
      // The report lives outside the locked block, so it can be taken under the lock and run after
      // the lock is released.
      Report report;
      {
        std::unique_lock lock(m_mutex);
        // The 20 seconds apply to each wait for a report, not to the whole download. The predicate
        // covers reports queued before the wait began and spurious wake-ups.
        if (!m_arrived.wait_for(lock, std::chrono::seconds(20),
                                [this] { return !m_queue.empty(); })) {
          return false;
        }
        report = std::move(m_queue.front());
        m_queue.pop_front();
      }
      // Runs without the lock, so the worker can go on posting meanwhile, and a report that led to
      // another post on this thread would not deadlock on the mutex.
      report(window);
      // Progress reports that leave the status as it was add no entry, so the list holds each
      // change of message once. Entries are appended: a caller that reuses its vector keeps the
      // earlier ones.
      if (statuses.empty() || statuses.back() != window.Status()) {
        statuses.push_back(window.Status());
      }
      // The end is read from the model after a report has been handled. Called with no download
      // running and an empty queue, this would wait for the timeout and return false.
      if (!window.IsDownloading()) return true;
    }
  }

 private:
  // Called through the Post methods on the worker's thread. It only queues, so the model is
  // touched by no thread but the one that delivers.
  void Put(Report report) {
    std::lock_guard lock(m_mutex);
    m_queue.push_back(std::move(report));
    m_arrived.notify_all();
  }
  // Guards m_queue, which the worker fills while the test's thread empties it.
  std::mutex m_mutex;
  std::condition_variable m_arrived;
  std::deque<Report> m_queue;
};

// Stands in for the view: dialogs answer with what the test set beforehand, and the calls made on
// it are kept in order for the test to compare.
class FakeHost final : public UpdaterHost {
 public:
  std::optional<ChosenFile> ChooseFirmwareFile() override {
    ++choices;
    // The answer is not used up: each later dialog gives the same file until the test changes it,
    // and an empty optional stands for a cancelled dialog.
    return next;
  }
  std::optional<ChosenFile> ChooseSignatureFile() override { return nextSignature; }
  void FocusControl(int id) override { focused.push_back(id); }
  void ClearSelection(int id) override { cleared.push_back(id); }
  void SetPlugBusy(bool busy) override {
    plugBusy.push_back(busy);
    // A plug that waited for the download's end is applied now, as the window's follower does.
    if (!busy && plugWaiting && window != nullptr) {
      // Cleared before the list is refreshed, so a nested SetPlugBusy(false) could not apply the
      // same plug twice.
      plugWaiting = false;
      window->DevicesChanged();
    }
  }
  void Close(int result) override { closed.push_back(result); }
  void Note(const std::string& line) override { notes.push_back(line); }

  // Set by the fixture's Start only. Tests that build their own host leave it null, and a waiting
  // plug is then not applied.
  UpdaterWindow* window = nullptr;
  std::optional<ChosenFile> next;
  std::optional<ChosenFile> nextSignature;
  int choices = 0;
  bool plugWaiting = false;
  std::vector<int> focused, cleared, closed;
  std::vector<bool> plugBusy;
  std::vector<std::string> notes;
};

using brennor::testing::PatternImage;

class UpdaterWindowTest : public testing::Test {
 protected:
  // Separate from the fixture's construction so that a test can set up the PC/SC readers first;
  // the window looks for readers when it starts.
  void Start(int readers = 1, reader_sim::SimFaults faults = {}) {
    for (int i = 0; i < readers; ++i) sim.AddReader(faults);
    window = std::make_unique<UpdaterWindow>(sim, pcsc, sleeper, host, mailbox);
    host.window = window.get();
    window->Start();
  }
  // Every call writes to the same path, so a test works with one image file at a time.
  std::string WriteImage(const Bytes& bytes) {
    return brennor::testing::WriteBytes(
        (std::filesystem::path(testing::TempDir()) / "window_model.cvok").string(), bytes);
  }
  void Choose(const std::string& path) {
    // The answer has to be in place before the click, because the window asks the host for the
    // file while it handles the click.
    host.next = ChosenFile{path, path};
    window->Click(kIdOpenFile);
  }
  bool Enabled(int id) const { return window->State(id).enabled; }
  // True only when all four controls are in the asked state. DownloadControlsEnabled(false)
  // therefore means that all are disabled, which is more than the negation of
  // DownloadControlsEnabled(true).
  bool DownloadControlsEnabled(bool enabled) const {
    for (int id : {kIdDownLoad, kIdOpenFile, kIdReaderList, kIdRefresh}) {
      if (Enabled(id) != enabled) return false;
    }
    return true;
  }
  Bytes IspImage() {
    Bytes image;
    // The image is copied out inside the callback, so the caller compares a copy and keeps no
    // reference into the reader's model.
    sim.WithReader(0, [&](reader_sim::SimReaderModel& m) { image = m.ispImage; });
    return image;
  }

  reader_sim::SimBackend sim;
  pcsc_link::testing::FakePcscClient pcsc;
  reader_link::RecordingSleeper sleeper;
  FakeHost host;
  QueueMailbox mailbox;
  // Declared last and so destroyed first: the window was built on references to the members above,
  // and its worker may still be using them.
  std::unique_ptr<UpdaterWindow> window;
};

TEST_F(UpdaterWindowTest, StartsWithTheListAndEverythingEnabled) {
  pcsc.readers = std::vector<std::string>{"Virtual PCD 00 00"};
  Start();
  // The PC/SC reader comes before the simulated one, and the first row is the one selected.
  EXPECT_EQ(window->State(kIdReaderList).items,
            (std::vector<std::string>{"Virtual PCD 00 00", "Simulated Reader"}));
  EXPECT_EQ(window->State(kIdReaderList).text, "Virtual PCD 00 00");
  EXPECT_EQ(window->Status(), "Find device successful.");
  EXPECT_EQ(window->State(kIdWindow).text, TB_BRENNOR_TITLE);
  EXPECT_TRUE(DownloadControlsEnabled(true));
  EXPECT_EQ(window->State(kIdProgress).position, 0);
  EXPECT_EQ(window->State(kIdPath).text, "");
  // A view that looks now sees every control.
  EXPECT_EQ(window->TakeChanged(), window->ControlIds());
}

TEST_F(UpdaterWindowTest, ChoosingTheImage) {
  Start();
  const std::string path = WriteImage(PatternImage(4100));
  Choose(path);
  EXPECT_EQ(window->Status(), "Open file successful!     file size:  4100  bytes");
  EXPECT_EQ(window->State(kIdPath).text, path);
  EXPECT_EQ(window->PathString(), path);

  // A cancelled dialog keeps the path the next DownLoad uses.
  host.next.reset();
  window->Click(kIdOpenFile);
  EXPECT_EQ(window->Status(), "Open file failure!");
  EXPECT_EQ(window->PathString(), path);
  EXPECT_EQ(window->State(kIdPath).text, path);
}

TEST_F(UpdaterWindowTest, ADownloadRunsOnTheWorkerAndEndsEnabled) {
  Start();
  const Bytes image = PatternImage(4100);
  Choose(WriteImage(image));
  window->TakeChanged();
  window->Click(kIdDownLoad);
  // This cannot race with a fast worker: the model learns of the end only through a report, and
  // none is delivered before DeliverUntilFinished.
  ASSERT_TRUE(window->IsDownloading());
  EXPECT_TRUE(DownloadControlsEnabled(false));
  EXPECT_EQ(host.plugBusy, std::vector<bool>{true});
  EXPECT_EQ(host.cleared, std::vector<int>{kIdPath});
  // A second DownLoad (say, a key press that slipped in) starts nothing.
  window->Click(kIdDownLoad);

  std::vector<std::string> statuses;
  ASSERT_TRUE(mailbox.DeliverUntilFinished(*window, statuses));
  EXPECT_EQ(statuses.back(), "Download successful!");
  EXPECT_NE(std::find(statuses.begin(), statuses.end(), "Erasing chip flash!"), statuses.end());
  const ui_common::ControlState& bar = window->State(kIdProgress);
  EXPECT_EQ(bar.position, bar.maximum);
  // The bar counts 32-byte blocks by whole division: 4100 / 32 gives 128, and the 4 bytes left
  // over add no step. The comparison of the images below still covers them.
  EXPECT_EQ(bar.maximum, static_cast<int>(image.size() / 32));
  EXPECT_TRUE(DownloadControlsEnabled(true));
  // A single true followed by a single false also shows that the second click began no download of
  // its own.
  EXPECT_EQ(host.plugBusy, (std::vector<bool>{true, false}));
  EXPECT_EQ(host.focused, std::vector<int>{kIdRefresh});
  EXPECT_EQ(IspImage(), image);
  EXPECT_TRUE(host.closed.empty());

  // The next download starts from an empty bar.
  window->Click(kIdRefresh);
  window->Click(kIdDownLoad);
  // Checked before any report of the new download is delivered, so it is the click itself that
  // empties the bar.
  EXPECT_EQ(window->State(kIdProgress).position, 0);
  ASSERT_TRUE(mailbox.DeliverUntilFinished(*window, statuses));
}

TEST_F(UpdaterWindowTest, ClosingDuringADownload) {
  for (const auto& c : brennor::testing::kClosingDuringADownload) {
    SCOPED_TRACE(c.name);
    // Each row gets its own reader, host and window, but the mailbox is the fixture's. A report is
    // bound to a window only on delivery, so one left over would reach the next row's window; each
    // row has to deliver up to the finish.
    reader_sim::SimBackend backend;
    backend.AddReader(c.faults);
    FakeHost fresh;
    UpdaterWindow w(backend, pcsc, sleeper, fresh, mailbox);
    w.Start();
    // The idle request is answered by the return value alone. The host's Close is not called for
    // it, which is why the list checked at the end of the row holds no 0.
    EXPECT_TRUE(w.RequestClose(0));  // idle: closes at once
    fresh.next = ChosenFile{WriteImage(PatternImage(1000)), "shown"};
    w.Click(kIdOpenFile);
    w.Click(kIdDownLoad);
    ASSERT_TRUE(w.IsDownloading());
    EXPECT_FALSE(w.RequestClose(2));
    EXPECT_FALSE(w.RequestClose(3));  // the first request counts
    EXPECT_TRUE(w.IsClosePending());
    EXPECT_EQ(w.State(kIdWindow).text, TB_BRENNOR_TITLE " - closes when the download ends");
    std::vector<std::string> statuses;
    ASSERT_TRUE(mailbox.DeliverUntilFinished(w, statuses));
    EXPECT_EQ(w.Status(), c.status);
    // The pending close is dropped after a failure too, so the window stays open with its normal
    // title until someone asks again.
    EXPECT_FALSE(w.IsClosePending());
    EXPECT_EQ(w.State(kIdWindow).text, TB_BRENNOR_TITLE);
    // The deferred close carries the result of the first request, 2; the 3 is lost.
    EXPECT_EQ(fresh.closed, c.closes ? std::vector<int>{2} : std::vector<int>{});
  }
}

TEST_F(UpdaterWindowTest, APlugDuringADownloadJoinsTheListAtItsEnd) {
  Start();
  Choose(WriteImage(PatternImage(1000)));
  window->Click(kIdDownLoad);
  sim.AddReader({}, u"Second Reader");
  // Plays the part of a view that held the plug back while the download ran. FakeHost applies it
  // when the model calls SetPlugBusy(false).
  host.plugWaiting = true;
  std::vector<std::string> statuses;
  ASSERT_TRUE(mailbox.DeliverUntilFinished(*window, statuses));
  const std::vector<std::string>& items = window->State(kIdReaderList).items;
  // Has to stop the test here, since back() on an empty list is undefined.
  ASSERT_FALSE(items.empty());
  EXPECT_EQ(items.back(), "Second Reader");
  // The download's last message stays in view.
  EXPECT_EQ(window->Status(), "Download successful!");

  // A plug with no download running shows the list's message.
  sim.AddReader({}, u"Third Reader");
  window->DevicesChanged();
  EXPECT_EQ(window->State(kIdReaderList).items.back(), "Third Reader");
  EXPECT_EQ(window->Status(), "Find device successful.");
}

TEST_F(UpdaterWindowTest, DownLoadRefusesBeforeTheWorker) {
  struct Case {
    const char* name;
    int readers;
    bool typedName;
    const char* status;
  };
  const Case cases[] = {
      {"no image chosen", 1, false, "Please open *.cvok file!"},
      {"no reader", 0, false, "Please make sure device is valid!"},
      {"a typed name is no row", 1, true, "Please connect a valid device!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reader_sim::SimBackend backend;
    for (int i = 0; i < c.readers; ++i) backend.AddReader();
    FakeHost fresh;
    UpdaterWindow w(backend, pcsc, sleeper, fresh, mailbox);
    w.Start();
    // The row's name decides whether an image is chosen, so renaming the first row would change
    // what it tests. The std::string makes this a comparison of text, not of pointers.
    if (std::string(c.name) != "no image chosen") {
      fresh.next = ChosenFile{WriteImage(PatternImage(1000)), "shown"};
      w.Click(kIdOpenFile);
    }
    if (c.typedName) w.BoxChanged(kIdReaderList, 0, "Other");
    w.Click(kIdDownLoad);
    EXPECT_FALSE(w.IsDownloading());
    EXPECT_EQ(w.Status(), c.status);
    // The host was never told that a download began, so the refusal came before any state was
    // changed that would need restoring.
    EXPECT_TRUE(fresh.plugBusy.empty());
  }
}

// A signature file the user names judges every image from then on, in the path box's tip and
// in DownLoad, in place of the one beside the image; a cancelled choice keeps it.
TEST_F(UpdaterWindowTest, TheChosenSignatureFileJudgesTheImage) {
  Start();
  brennor_signing::Policy policy;
  policy.requireSignedImages = true;
  // With signatures required and no trusted keys given, both the unsigned image and the one with a
  // signature are refused; the message tells the two apart.
  window->SetTrust({}, policy);
  const Bytes image = PatternImage(300, "N32G");
  const std::string digest = "SHA-256 " + reader_link::Sha256Hex(image);
  Choose(WriteImage(image));
  EXPECT_EQ(window->State(kIdPath).tip,
            digest + "\nSignature: none\nUnsigned image refused: the policy requires a signature");

  const std::string signature = brennor::testing::WriteBytes(
      (std::filesystem::path(testing::TempDir()) / "window_model.other.sig").string(),
      Bytes(64, 0x30));
  // The two members differ on purpose: SignaturePath returns the full path, while the tip names
  // the file as other.sig.
  host.nextSignature = ChosenFile{signature, "other.sig"};
  window->ChooseSignature();
  EXPECT_EQ(window->SignaturePath(), signature);
  const std::string judged =
      digest + "\nSignature file other.sig\nSigned by a key that is not trusted";
  EXPECT_EQ(window->State(kIdPath).tip, judged);
  // The click repeats the tip's last line as the status and starts no worker.
  window->Click(kIdDownLoad);
  EXPECT_EQ(window->Status(), "Signed by a key that is not trusted");
  EXPECT_FALSE(window->IsDownloading());

  host.nextSignature.reset();
  window->ChooseSignature();
  EXPECT_EQ(window->SignaturePath(), signature);
  // The next image is judged by it too, as a command line's --signature judges its run.
  Choose(WriteImage(image));
  EXPECT_EQ(window->State(kIdPath).tip, judged);
}

// Every DownLoad that reaches a reader leaves its row, in every outcome; an image refused before
// any reader is touched leaves none.
TEST_F(UpdaterWindowTest, EachDownloadLeavesItsRow) {
  struct Case {
    const char* name;
    int readers;
    reader_sim::SimFaults faults;
    bool chooseImage;
    bool typedName;
    int rows;
    const char* failureKind;  // null: ok
    const char* location;
  };
  // A missing reader or a typed name still leaves a row, with an empty location. Only the run
  // without an image leaves none. A null failureKind in a case that leaves a row means that the
  // download succeeded.
  const Case cases[] = {
      {"a download", 1, {}, true, false, 1, nullptr, "sim-1"},
      {"a reader that stays", 1, {.ignoreEnterIsp = true}, true, false, 1, "no-reader", "sim-1"},
      // Report 1 enters boot mode, 2 erases, 3 and 4 write: the second write is refused.
      {"a write refused", 1, {.refuseNth = 4}, true, false, 1, "reader-refused", "sim-1"},
      {"no reader", 0, {}, true, false, 1, "no-reader", ""},
      {"a typed name", 1, {}, true, true, 1, "no-reader", ""},
      {"no image chosen", 1, {}, false, false, 0, nullptr, ""},
  };
  const Bytes image = PatternImage(1000);
  const std::string imagePath = WriteImage(image);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path path =
        std::filesystem::path(testing::TempDir()) / (std::string(c.name) + ".sqlite3");
    reader_sim::SimBackend backend;
    for (int i = 0; i < c.readers; ++i) backend.AddReader(c.faults);
    FakeHost fresh;
    // Declared before the window that records into it, so it is destroyed after the window.
    ui_common::ActionRecorder recorder(path, "brennor 1.8.0");
    UpdaterWindow w(backend, pcsc, sleeper, fresh, mailbox);
    w.RecordInto(&recorder);
    w.Start();
    if (c.chooseImage) {
      fresh.next = ChosenFile{imagePath, "shown"};
      w.Click(kIdOpenFile);
    }
    if (c.typedName) w.BoxChanged(kIdReaderList, 0, "Other");
    w.Click(kIdDownLoad);
    std::vector<std::string> statuses;
    // A refused click starts no worker, so no report would come and waiting would fail on the
    // timeout.
    if (w.IsDownloading()) {
      ASSERT_TRUE(mailbox.DeliverUntilFinished(w, statuses));
    }
    std::vector<history::Row> rows;
    ASSERT_TRUE(history::ReadRows(path, {}, rows).ok);
    // Stops the test on a wrong count, which keeps the access to rows[0] below within bounds.
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(c.rows)) << w.Status();
    if (c.rows == 0) continue;
    const history::Row& row = rows[0];
    EXPECT_EQ(row.action, history::Action::kFlash);
    // The recorder was given a name and a version; the row's program holds the name alone.
    EXPECT_EQ(row.program, "brennor");
    EXPECT_EQ(row.readerLocation, c.location);
    EXPECT_EQ(row.ok, c.failureKind == nullptr) << row.message;
    // A row that succeeded has an empty kind. The null has to be replaced here, because a
    // std::string cannot be compared with a null pointer.
    EXPECT_EQ(row.failureKind, c.failureKind != nullptr ? c.failureKind : "");
    EXPECT_EQ(row.message, w.Status());
    EXPECT_EQ(row.imageSize, image.size());
    EXPECT_EQ(row.imageSha256, reader_link::Sha256Hex(image));
    EXPECT_EQ(row.signatureState, "none");
  }
}

// A window that goes away while its download runs still leaves the download's row.
TEST_F(UpdaterWindowTest, AWindowGoneMidDownloadLeavesTheRow) {
  const std::filesystem::path path = std::filesystem::path(testing::TempDir()) / "gone.sqlite3";
  ui_common::ActionRecorder recorder(path, "brennor 1.8.0");
  Start();
  window->RecordInto(&recorder);
  Choose(WriteImage(PatternImage(4100)));
  window->Click(kIdDownLoad);
  ASSERT_TRUE(window->IsDownloading());
  // No report was delivered, so the row cannot come from OnWorkerFinished: destroying the window
  // has to write it. The reset also ends the window while the local recorder it points to is still
  // alive; the fixture would destroy it only later.
  window.reset();
  std::vector<history::Row> rows;
  ASSERT_TRUE(history::ReadRows(path, {}, rows).ok);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].action, history::Action::kFlash);
  // Stopped on its way, or done first: either way the row says how it ended.
  EXPECT_TRUE(rows[0].ok || rows[0].failureKind == "interrupted") << rows[0].failureKind;
}

}  // namespace
}  // namespace brennor_window
