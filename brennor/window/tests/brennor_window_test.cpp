/*
 * Drives the updater dialog by synthetic clicks and key presses against simulated readers and a
 * fake PC/SC client, then checks the status text, the enabled controls and what reached the
 * simulated flash. A typical test builds a Fixture, picks a file through a stubbed chooser, clicks
 * DownLoad and waits with the QTRY macros, which run the event loop so that the worker's queued
 * reports arrive. To look at a download under way, a test holds the worker in one chosen wait of
 * the sleeper, waits for Held and must Release it before the download can end. Modal boxes block
 * their caller, so a zero timer set beforehand inspects and closes them from inside the box's own
 * event loop.
 */
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QStyle>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolTip>
#include <QtTest>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "brennor/isp_protocol.h"
#include "brennor/update_devices.h"
#include "brennor_dlg.h"
#include "gate_sleeper.h"
#include "image_files.h"
#include "pcsc_link/fake_pcsc_client.h"
#include "reader_link/sha256.h"
#include "reader_sim/sim_backend.h"
#include "tb_version.h"
#include "test_signers.h"
#include "ui_common/diagnose_dialog.h"
#include "ui_common/gui_test_main.h"
#include "ui_common/history_dialog.h"
#include "ui_common/plug_follower.h"

using namespace brennor_window;

namespace {

using Bytes = std::vector<std::uint8_t>;
using brennor::testing::GateSleeper;
using brennor::testing::PatternImage;

// A key named "site", trusted, under a policy that requires signed images.
struct SiteUnderPolicy {
  // A constructor returns nothing, so a key that fails to parse is logged and leaves trusted
  // false. Tests verify trusted first; otherwise a broken key would look like a signature refused
  // by the window.
  SiteUnderPolicy() {
    policy.requireSignedImages = true;
    std::string why;
    const std::string pem = site.PublicPem();
    // The span only views the bytes of pem, so the text must sit in a named variable that lives
    // until the parser has returned.
    auto key = brennor_signing::ParsePublicKey(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(pem.data()),
                                      pem.size()),
        "site", &why);
    trusted = key.has_value();
    if (trusted) {
      keys.trusted.push_back(*key);
    } else {
      qWarning("%s", why.c_str());
    }
  }
  // Tests unpack this struct with a structured binding, which goes by declaration order: site,
  // policy, keys, trusted. Reordering or adding a member means changing those bindings too.
  brennor_signing::testing::TestSigner site{brennor_signing::testing::KeyKind::kEcP256};
  brennor_signing::Policy policy;
  brennor_signing::KeyRing keys;
  bool trusted = false;
};

// One window on the simulated reader (or none), with a directory for its firmware files.
struct Fixture {
  // The faults go to each reader added. holdAt is the length in milliseconds of the wait in which
  // the sleeper stops the worker; tests that leave it at 0 run their downloads through without a
  // Release.
  explicit Fixture(int readers = 1, reader_sim::SimFaults faults = {}, std::uint32_t holdAt = 0)
      : sleeper(holdAt) {
    // Readers are added before the dialog is built, because the dialog lists them as it is
    // constructed: initialState finds its row without a Refresh.
    for (int i = 0; i < readers; ++i) sim.AddReader(faults);
    dialog = std::make_unique<CBrennorDlg>(sim, pcsc, sleeper);
    // Stands in for the modal file dialog, which a test could not answer. It captures this, so a
    // Fixture must stay where it was built. An empty nextChoice plays the user cancelling.
    dialog->SetFileChooser([this](QWidget*) {
      ++chooserCalls;
      return nextChoice;
    });
  }
  // The order matters: destroying the dialog joins the worker, which would never come back from a
  // wait still held, so the gate opens first. The explicit reset then ends the dialog while the
  // members its chooser uses, declared after it, are still alive.
  ~Fixture() {
    sleeper.Release();
    dialog.reset();
  }

  // Returns the full path, or an empty string if the file cannot be opened. Writing the same name
  // again replaces the content. The QFile closes on return, so the bytes are on disk before a
  // caller uses the path.
  QString WriteFile(const QString& name, const Bytes& bytes) {
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return {};
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    return path;
  }
  // The choice stays set afterwards, so a later bare click on OpenFile would choose the same path
  // again.
  void Choose(const QString& path) {
    nextChoice = path;
    Click(kIdOpenFile);
  }
  // The click is a pair of mouse events sent to the control, so a disabled button ignores it.
  // wholeDownload relies on this to show that nothing starts a second time.
  void Click(int id) { QTest::mouseClick(dialog->Control(id), Qt::LeftButton); }
  // Gives null when the control is of another class. Callers use the result unchecked, so T must
  // match the id.
  template <typename T>
  T* Get(int id) {
    return qobject_cast<T*>(dialog->Control(id));
  }
  // Not the opposite of NoneEnabled: a window with some controls on and some off fails both, so a
  // half-finished switch between idle and busy is noticed by either check.
  bool AllEnabled() {
    for (int id : {kIdDownLoad, kIdOpenFile, kIdReaderList, kIdRefresh}) {
      if (!dialog->Control(id)->isEnabled()) return false;
    }
    return true;
  }
  bool NoneEnabled() {
    for (int id : {kIdDownLoad, kIdOpenFile, kIdReaderList, kIdRefresh}) {
      if (dialog->Control(id)->isEnabled()) return false;
    }
    return true;
  }
  // Copies the flash content out inside the callback, so the comparison afterwards works on the
  // test's own bytes. Needs a reader at index 0.
  Bytes IspImage() {
    Bytes image;
    sim.WithReader(0, [&](reader_sim::SimReaderModel& model) { image = model.ispImage; });
    return image;
  }
  // Counts the output reports reader 0 has logged. Zero after a refusal shows that the window
  // turned the image down before sending the reader anything. A fixture without readers must not
  // ask.
  std::size_t ReportsSeen() {
    std::size_t count = 0;
    sim.WithReader(0, [&](reader_sim::SimReaderModel& model) { count = model.outputLog.size(); });
    return count;
  }

  // Members are destroyed in reverse order, so what the dialog is built on (sim, pcsc and sleeper)
  // has to be declared before it.
  QTemporaryDir dir;
  reader_sim::SimBackend sim;
  pcsc_link::testing::FakePcscClient pcsc;
  GateSleeper sleeper;
  std::unique_ptr<CBrennorDlg> dialog;
  // Starts empty, so an OpenFile click before any Choose counts as cancelled.
  std::optional<QString> nextChoice;
  int chooserCalls = 0;
};

// An upper bound for waits, not a delay: QTRY goes on as soon as its condition holds, and a slow
// machine only comes near this figure when a download hangs.
constexpr auto kDownloadTimeoutMs = 20000;

// The diagnosis without the machine: no udev, no layout, nothing known about the nodes.
class BareProbe final : public diagnostics::SystemProbe {
 public:
  // With these answers the report has one line for the reader and one for PC/SC, which lets the
  // diagnosis test compare the whole text on any machine.
  diagnostics::NodeDetails Describe(const std::string&) override { return {}; }
  diagnostics::RulesFacts Rules() override { return {true, std::nullopt}; }
  std::optional<std::string> UsbhidQuirks() override { return std::nullopt; }
  diagnostics::LayoutFacts KeyboardLayout() override { return {}; }
};

}  // namespace

// QtTest runs each private slot as a test. A slot ending in _data fills a table first, and its
// partner then runs once per row with a fresh Fixture, so rows do not affect each other.
class BrennorWindowTest : public QObject {
  Q_OBJECT

 private slots:

  // QFETCH needs the exact column type, so values in these tables are written with their type
  // where a literal would differ, as in qint64{0}. A plain string literal is stored as a QString.
  void initialState_data() {
    QTest::addColumn<int>("readers");
    QTest::addColumn<QString>("status");
    QTest::newRow("one reader") << 1 << "Find device successful.";
    QTest::newRow("no reader") << 0 << "Not find any device!";
  }
  // Runs with one reader and with none. The row of a reader added later follows from the start
  // count: the second reader lands in row 1 after one reader, in row 0 after none.
  void initialState() {
    QFETCH(int, readers);
    QFETCH(QString, status);
    Fixture f(readers);
    QCOMPARE(f.dialog->windowTitle(), QStringLiteral(TB_BRENNOR_TITLE));
    QCOMPARE(f.dialog->StatusText(), status);
    auto* list = f.Get<QComboBox>(kIdReaderList);
    QCOMPARE(list->count(), readers);
    QCOMPARE(list->currentText(), readers > 0 ? QStringLiteral("Simulated Reader") : QString());
    // Also holds without a reader: the window leaves DownLoad enabled and answers the click with a
    // message instead.
    QVERIFY(f.AllEnabled());
    QVERIFY(f.Get<QLineEdit>(kIdPath)->text().isEmpty());
    QVERIFY(f.Get<QLineEdit>(kIdPath)->isReadOnly());
    QCOMPARE(f.Get<QProgressBar>(kIdProgress)->value(), 0);
    QVERIFY(f.Get<QPushButton>(kIdDownLoad)->isDefault());
    QCOMPARE(f.Get<QPushButton>(kIdOpenFile)->text(), QStringLiteral("OpenFile"));
    QCOMPARE(f.Get<QPushButton>(kIdRefresh)->text(), QStringLiteral("Refresh"));
    QCOMPARE(f.Get<QPushButton>(kIdDownLoad)->text(), QStringLiteral("DownLoad"));
    QVERIFY(!f.dialog->windowIcon().isNull());

    // A reader plugged in later appears at the next Refresh.
    f.sim.AddReader({}, u"Second Reader");
    f.Click(kIdRefresh);
    QCOMPARE(f.dialog->StatusText(), QStringLiteral("Find device successful."));
    QCOMPARE(list->count(), readers + 1);
    QCOMPARE(list->itemText(readers), QStringLiteral("Second Reader"));
    QCOMPARE(list->currentIndex(), 0);

    // A name that is not ASCII shows as in Tavrix's window, not as a replacement character.
    f.sim.AddReader({}, u"Lecteur carte \u00e9");
    f.Click(kIdRefresh);
    QCOMPARE(list->itemText(readers + 1), QStringLiteral("Lecteur carte \u00e9"));
  }

  // The PC/SC reader takes row 0 and is thus the selected one, so DownLoad goes to it and not to
  // the simulated reader listed below.
  void pcscReadersComeFirst() {
    Fixture f;
    f.pcsc.readers = std::vector<std::string>{"Virtual PCD 00 00"};
    // The two status bytes the fake gives to the APDU that DownLoad sends later. They make the
    // reader refuse boot mode.
    f.pcsc.answer = Bytes{0x63, 0x00};
    f.Click(kIdRefresh);
    auto* list = f.Get<QComboBox>(kIdReaderList);
    QCOMPARE(list->count(), 2);
    QCOMPARE(list->itemText(0), QStringLiteral("Virtual PCD 00 00"));
    QCOMPARE(list->itemText(1), QStringLiteral("Simulated Reader"));

    // The PC/SC reader refuses boot mode: no worker, the tag went out in the APDU.
    f.Choose(f.WriteFile(QStringLiteral("fw.cvok"), PatternImage(100, "CS32")));
    f.Click(kIdDownLoad);
    // Compared without waiting: the refusal is known before the click returns, and no worker was
    // started whose reports would need the event loop.
    QCOMPARE(f.dialog->StatusText(), QStringLiteral("Enter isp Error!"));
    QVERIFY(!f.dialog->IsDownloading());
    QVERIFY(f.AllEnabled());
    QCOMPARE(f.pcsc.sent.size(), std::size_t{1});
    // The fifth byte, 0x04, is the length of the data that follows: the four tag characters given
    // to PatternImage above.
    QCOMPARE(f.pcsc.sent[0], (Bytes{0xFF, 0x00, 0xFE, 0x01, 0x04, 'C', 'S', '3', '2'}));
  }

  // The limit is inclusive: 4 x 1024 x 1024 = 4194304 bytes pass and 4194305 are refused. A
  // refused or missing file still replaces the path in the box; a cancelled dialog alone leaves
  // the old one.
  void openFile_data() {
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<qint64>("size");  // -1: no such file
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("boxShowsNewPath");
    QTest::newRow("accepted") << false << qint64{4100}
                              << "Open file successful!     file size:  4100  bytes" << true;
    QTest::newRow("empty file") << false << qint64{0}
                                << "Open file successful!     file size:  0  bytes" << true;
    QTest::newRow("exactly 4 MiB")
        << false << qint64{4194304} << "Open file successful!     file size:  4194304  bytes"
        << true;
    QTest::newRow("one byte over 4 MiB")
        << false << qint64{4194305} << "Firmware size must be less than 4M!" << true;
    QTest::newRow("missing file") << false << qint64{-1} << "Open file Null!" << true;
    QTest::newRow("cancelled") << true << qint64{0} << "Open file failure!" << false;
  }
  // A good 64-byte file is opened first, so that the cancelled row has an earlier path and digest
  // to keep and the other rows have one to replace.
  void openFile() {
    QFETCH(bool, cancel);
    QFETCH(qint64, size);
    QFETCH(QString, status);
    QFETCH(bool, boxShowsNewPath);
    Fixture f;
    const QString previous = f.WriteFile(QStringLiteral("previous.cvok"), PatternImage(64));
    f.Choose(previous);
    const QString path = size >= 0 ? f.WriteFile(QStringLiteral("next.bin"),
                                                 PatternImage(static_cast<std::size_t>(size)))
                                   : f.dir.filePath(QStringLiteral("absent.cvok"));
    // The second branch names std::optional because nullopt and a QString have no common type for
    // the conditional operator.
    f.nextChoice = cancel ? std::nullopt : std::optional<QString>(path);
    f.Click(kIdOpenFile);
    // One call from Choose and one from the click above; a third would mean the dialog asked again
    // by itself.
    QCOMPARE(f.chooserCalls, 2);
    QCOMPARE(f.dialog->StatusText(), status);
    const QString expected = boxShowsNewPath ? path : previous;
    // The box always shows the path the next DownLoad will use.
    QCOMPARE(f.Get<QLineEdit>(kIdPath)->text(), expected);
    QCOMPARE(QString::fromStdString(f.dialog->PathString()), expected);
    // The digest of the file in the box, when a download could take it.
    QString tip;
    // The cancelled row expects the digest of the earlier 64-byte file. For the missing and the
    // oversized file neither branch applies, so the tip must be empty and not still show the old
    // digest.
    if (!boxShowsNewPath) {
      tip = "SHA-256 " + QString::fromStdString(reader_link::Sha256Hex(PatternImage(64))) +
            "\nSignature: none";
    }
    // Covers sizes 4100, 0 and 4194304. An empty file has a digest too, that of no bytes, although
    // a download would refuse it for lack of a tag.
    if (boxShowsNewPath && size >= 0 && size <= 4194304) {
      tip = "SHA-256 " +
            QString::fromStdString(
                reader_link::Sha256Hex(PatternImage(static_cast<std::size_t>(size)))) +
            "\nSignature: none";
    }
    QCOMPARE(f.Get<QLineEdit>(kIdPath)->toolTip(), tip);
    // A screen reader hears it as the box's description.
    QCOMPARE(f.Get<QLineEdit>(kIdPath)->accessibleDescription(), tip);
  }

  // Without a mouse: Tab onto the path box shows the image's SHA-256.
  void digestShownWhenTheKeyboardReachesThePathBox() {
    Fixture f;
    f.Choose(f.WriteFile(QStringLiteral("fw.cvok"), PatternImage(64)));
    f.dialog->show();
    // Keyboard focus takes effect in an active window, so the test waits for that before it moves
    // the focus.
    QVERIFY(QTest::qWaitForWindowActive(f.dialog.get()));
    // The reason is passed on with the focus event, and Tab is what a keyboard user would cause; a
    // bare setFocus would report another reason.
    f.Get<QLineEdit>(kIdPath)->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(),
             "SHA-256 " + QString::fromStdString(reader_link::Sha256Hex(PatternImage(64))) +
                 "\nSignature: none");
    // The tooltip belongs to the whole application, so it is hidden here lest it stay visible into
    // a later test.
    QToolTip::hideText();
  }

  // Under a policy that requires signatures: the path box says who signed, DownLoad writes the
  // signed image and refuses the unsigned one before any reader is touched, leaving the window
  // idle; a file no download would take is still judged by its chip tag first.
  void signedAndUnsignedImagesUnderThePolicy() {
    // Three files are tried in turn in one window: unsigned, wrongly tagged and signed. The two
    // refusals leave the window fit for the next choice, and the last one must download.
    const SiteUnderPolicy trust;
    QVERIFY(trust.trusted);
    const auto& [site, policy, keys, trusted] = trust;
    Fixture f;
    f.dialog->SetTrust(keys, policy);
    const Bytes image = PatternImage(200, "N32G");
    const QString signedPath = f.WriteFile(QStringLiteral("signed.cvok"), image);
    // Named after the image with .sig added and placed beside it. Nothing tells the window about
    // it, so the good signature in the tip further down shows that it is found by name.
    f.WriteFile(QStringLiteral("signed.cvok.sig"), site.Sign(image));
    const QString unsignedPath = f.WriteFile(QStringLiteral("unsigned.cvok"), image);
    const QString digest = "SHA-256 " + QString::fromStdString(reader_link::Sha256Hex(image));

    f.Choose(unsignedPath);
    // OpenFile reports just the size even for an image the policy refuses. Until DownLoad is
    // clicked, the refusal shows in the tip and the accessible description.
    QCOMPARE(f.dialog->StatusText(),
             QStringLiteral("Open file successful!     file size:  200  bytes"));
    const QString refusedTip =
        digest + "\nSignature: none\nUnsigned image refused: the policy requires a signature";
    QCOMPARE(f.Get<QLineEdit>(kIdPath)->toolTip(), refusedTip);
    QCOMPARE(f.Get<QLineEdit>(kIdPath)->accessibleDescription(), refusedTip);
    f.Click(kIdDownLoad);
    QCOMPARE(f.dialog->StatusText(),
             QStringLiteral("Unsigned image refused: the policy requires a signature"));
    QVERIFY(!f.dialog->IsDownloading());
    QVERIFY(f.AllEnabled());
    QCOMPARE(f.ReportsSeen(), std::size_t{0});

    // This file has two faults: the tag ends in a small g and there is no signature. Which message
    // appears therefore tells the order of the checks, and the tag comes first.
    const QString untagged =
        f.WriteFile(QStringLiteral("untagged.cvok"), PatternImage(200, "N32g"));
    f.Choose(untagged);
    f.Click(kIdDownLoad);
    QCOMPARE(f.dialog->StatusText(), QStringLiteral("*.cvok file is incomplete!!!"));

    f.Choose(signedPath);
    QCOMPARE(f.Get<QLineEdit>(kIdPath)->toolTip(), digest + "\nSignature: good, signed by site");
    f.Click(kIdDownLoad);
    // The wait has to run the event loop, since the end of the download reaches the window as a
    // queued signal. A plain sleep would block the very thread that must receive it.
    QTRY_VERIFY_WITH_TIMEOUT(!f.dialog->IsDownloading(), kDownloadTimeoutMs);
    QCOMPARE(f.dialog->StatusText(), QStringLiteral("Download successful!"));
    Bytes written;
    f.sim.WithReader(0, [&](reader_sim::SimReaderModel& m) { written = m.ispImage; });
    QCOMPARE(written, image);
  }

  // A signature kept apart from the image, named through the window menu's "Signature..."
  // (or the command line's --signature), makes the image a good one: the tip says so and
  // DownLoad writes it under the policy.
  void aSignatureFileChosenApartFromTheImage() {
    // Goes through three states of the same image: no signature found, a chooser that is
    // cancelled, and a signature file named by hand. A second window then gets a signature that
    // does not fit.
    const SiteUnderPolicy trust;
    QVERIFY(trust.trusted);
    const auto& [site, policy, keys, trusted] = trust;
    Fixture f;
    f.dialog->SetTrust(keys, policy);
    const Bytes image = PatternImage(200, "N32G");
    const QString imagePath = f.WriteFile(QStringLiteral("fw.cvok"), image);
    // The name does not follow the image's, so it cannot be found beside it, and the first tip
    // must say that there is none.
    const QString signature = f.WriteFile(QStringLiteral("from the maker.sig"), site.Sign(image));
    const QString digest = "SHA-256 " + QString::fromStdString(reader_link::Sha256Hex(image));
    f.Choose(imagePath);
    QCOMPARE(f.Get<QLineEdit>(kIdPath)->toolTip(),
             digest + "\nSignature: none\nUnsigned image refused: the policy requires a signature");

    QAction* entry = nullptr;
    // The menu entry is looked up by its text, so renaming it makes the null check below fail
    // rather than the trigger crash.
    for (QAction* action : f.dialog->actions()) {
      if (action->text() == QStringLiteral("Signature...")) entry = action;
    }
    QVERIFY(entry != nullptr);
    int asked = 0;
    std::optional<QString> chosen;
    // The lambda reads chosen at the time of the call, so one chooser serves both triggers: empty
    // for the first, the signature's path for the second.
    f.dialog->SetSignatureChooser([&](QWidget*) {
      ++asked;
      return chosen;
    });
    entry->trigger();  // cancelled: nothing changes
    QCOMPARE(asked, 1);
    QCOMPARE(f.dialog->Model().SignaturePath(), std::string());
    chosen = signature;
    entry->trigger();
    const QString good =
        digest + "\nSignature file " + signature + "\nSignature: good, signed by site";
    QCOMPARE(f.Get<QLineEdit>(kIdPath)->toolTip(), good);
    QCOMPARE(f.Get<QLineEdit>(kIdPath)->accessibleDescription(), good);
    // OpenFile's words stay as they are.
    f.Choose(imagePath);
    QCOMPARE(f.dialog->StatusText(),
             QStringLiteral("Open file successful!     file size:  200  bytes"));
    // The named signature file stays in force when an image is chosen again; OpenFile does not
    // reset it.
    QCOMPARE(f.Get<QLineEdit>(kIdPath)->toolTip(), good);
    f.Click(kIdDownLoad);
    QTRY_VERIFY_WITH_TIMEOUT(!f.dialog->IsDownloading(), kDownloadTimeoutMs);
    QCOMPARE(f.dialog->StatusText(), QStringLiteral("Download successful!"));
    QCOMPARE(f.IspImage(), image);

    // The command line's file, one made over another image: DownLoad refuses before any reader.
    Fixture g;
    g.dialog->SetTrust(keys, policy);
    // Given before any image is chosen, as it would be from a command line. It signs 201 bytes
    // while the image has 200, so the signature is genuine but belongs to other content.
    g.dialog->UseSignatureFile(
        g.WriteFile(QStringLiteral("other.sig"), site.Sign(PatternImage(201, "N32G"))));
    g.Choose(g.WriteFile(QStringLiteral("fw.cvok"), image));
    g.Click(kIdDownLoad);
    QCOMPARE(g.dialog->StatusText(), QStringLiteral("Signature does not match the image"));
    QVERIFY(!g.dialog->IsDownloading());
    QCOMPARE(g.ReportsSeen(), std::size_t{0});
  }

  // Each row fails one check that DownLoad makes on the file, the typed name or the list. The rows
  // about readers carry a valid tag, N32G, so that the file cannot be the cause of their refusal.
  void downLoadRefusedBeforeAnyDevice_data() {
    QTest::addColumn<int>("readers");
    QTest::addColumn<qint64>("size");  // -1: no file chosen
    QTest::addColumn<QByteArray>("tag");
    QTest::addColumn<QString>("typedReader");
    QTest::addColumn<QString>("status");
    QTest::newRow("no file") << 1 << qint64{-1} << QByteArray("N32 ") << QString()
                             << "Please open *.cvok file!";
    QTest::newRow("tag in wrong case")
        << 1 << qint64{500} << QByteArray("N32g") << QString() << "*.cvok file is incomplete!!!";
    // The length 4 is given because the constructor would otherwise stop at the zero byte and
    // leave it out of the tag.
    QTest::newRow("no tag") << 1 << qint64{500} << QByteArray("N32\0", 4) << QString()
                            << "*.cvok file is incomplete!!!";
    QTest::newRow("shorter than a tag")
        << 1 << qint64{3} << QByteArray("N32 ") << QString() << "*.cvok file is incomplete!!!";
    QTest::newRow("too large") << 1 << qint64{4194305} << QByteArray("N32 ") << QString()
                               << "Firmware size must be less than 4M!";
    QTest::newRow("typed reader name") << 1 << qint64{500} << QByteArray("N32G") << "Typed Reader"
                                       << "Please connect a valid device!";
    // A prefix of the listed name must not be completed into it.
    QTest::newRow("typed prefix of the listed name")
        << 1 << qint64{500} << QByteArray("N32G") << "Sim"
        << "Please connect a valid device!";
    QTest::newRow("empty reader list") << 0 << qint64{500} << QByteArray("N32G") << QString()
                                       << "Please make sure device is valid!";
  }
  // No gate and no waiting: a refusal must be complete when the click returns, with the message
  // set and the controls still on.
  void downLoadRefusedBeforeAnyDevice() {
    QFETCH(int, readers);
    QFETCH(qint64, size);
    QFETCH(QByteArray, tag);
    QFETCH(QString, typedReader);
    QFETCH(QString, status);
    Fixture f(readers);
    if (size >= 0) {
      f.Choose(f.WriteFile(QStringLiteral("fw.cvok"),
                           PatternImage(static_cast<std::size_t>(size), tag.constData())));
    }
    if (!typedReader.isEmpty()) {
      // Typed as a user would: the box has the focus, so a completer would act.
      f.dialog->show();
      QVERIFY(QTest::qWaitForWindowActive(f.dialog.get()));
      auto* list = f.Get<QComboBox>(kIdReaderList);
      list->lineEdit()->setFocus();
      // Selecting the old text first makes the typed characters replace it instead of being added
      // to it.
      list->lineEdit()->selectAll();
      QTest::keyClicks(list->lineEdit(), typedReader);
    }
    f.Click(kIdDownLoad);
    QCOMPARE(f.dialog->StatusText(), status);
    QVERIFY(!f.dialog->IsDownloading());
    QVERIFY(f.AllEnabled());
    // Without readers there is no reader 0 whose log could be read.
    if (readers > 0) QCOMPARE(f.ReportsSeen(), std::size_t{0});
    if (!typedReader.isEmpty()) {
      auto* list = f.Get<QComboBox>(kIdReaderList);
      // What was typed stays as typed, and it does not become a new row of the list.
      QCOMPARE(list->currentText(), typedReader);
      QCOMPARE(list->count(), readers);
    }
  }

  // Identical readers show where each is plugged in; DownLoad writes the row chosen, whatever
  // the box shows.
  void identicalReadersShowTheirLocationAndTheRowIsWritten() {
    const Bytes image = PatternImage(100, "N32G");
    // Two readers of the same name get their location added to the label. A reader whose name is
    // its own is listed without one, as initialState shows.
    Fixture f(2);
    auto* list = f.Get<QComboBox>(kIdReaderList);
    QCOMPARE(list->count(), 2);
    QCOMPARE(list->itemText(0), QStringLiteral("Simulated Reader (sim-1)"));
    QCOMPARE(list->itemText(1), QStringLiteral("Simulated Reader (sim-2)"));
    f.Choose(f.WriteFile(QStringLiteral("two.cvok"), image));
    list->setCurrentIndex(1);
    f.Click(kIdDownLoad);
    QTRY_VERIFY_WITH_TIMEOUT(!f.dialog->IsDownloading(), kDownloadTimeoutMs);
    QCOMPARE(f.dialog->StatusText(), QStringLiteral("Download successful!"));
    Bytes first;
    Bytes second;
    f.sim.WithReader(0, [&](reader_sim::SimReaderModel& m) { first = m.ispImage; });
    f.sim.WithReader(1, [&](reader_sim::SimReaderModel& m) { second = m.ispImage; });
    // The untouched first reader matters as much as the written second: choosing by name would
    // find row 0, since both names are equal.
    QVERIFY(first.empty());
    QCOMPARE(second, image);
  }

  void wholeDownload() {
    // 100 whole blocks and a partial one: the bar must still end full.
    const Bytes image = PatternImage(100 * 32 + 12, "N32G");
    // Holding the worker in the wait before the erase gives a fixed point at which the range is
    // set and no block has been written.
    Fixture f(1, {}, brennor::kWaitBeforeEraseMs);
    f.dialog->show();
    const QString path = f.WriteFile(QStringLiteral("firmware.cvok"), image);
    f.Choose(path);
    QCOMPARE(f.dialog->StatusText(),
             QStringLiteral("Open file successful!     file size:  3212  bytes"));

    f.Click(kIdDownLoad);
    // True as soon as the click returns, before any report of the worker is delivered, so there is
    // no moment in which a second click could slip in.
    QVERIFY(f.dialog->IsDownloading());
    QVERIFY(f.NoneEnabled());
    QTRY_VERIFY(f.sleeper.Held());
    // Waited for and not just compared: Held turns true on the worker's thread, possibly before
    // the status it posted has gone through the event loop.
    QTRY_COMPARE(f.dialog->StatusText(), QStringLiteral("Erasing chip flash!"));
    // 3212 bytes / 32 = 100 whole blocks with 12 bytes left over. The range counts whole blocks,
    // so the partial one adds no step.
    QCOMPARE(f.Get<QProgressBar>(kIdProgress)->maximum(), 100);
    // The window stays responsive, and a second download cannot start.
    f.Click(kIdDownLoad);
    f.Click(kIdOpenFile);
    // Still the one call from Choose: the click on the disabled OpenFile opened no dialog.
    QCOMPARE(f.chooserCalls, 1);
    QVERIFY(f.NoneEnabled());

    f.sleeper.Release();
    QTRY_VERIFY_WITH_TIMEOUT(!f.dialog->IsDownloading(), kDownloadTimeoutMs);
    QCOMPARE(f.dialog->StatusText(), QStringLiteral("Download successful!"));
    QVERIFY(f.AllEnabled());
    auto* bar = f.Get<QProgressBar>(kIdProgress);
    QCOMPARE(bar->maximum(), 100);
    QCOMPARE(bar->value(), 100);
    QCOMPARE(f.IspImage(), image);
    QVERIFY(f.dialog->isVisible());

    // Also leaves a picture of the finished window at a path set by the build. The test fails if
    // it cannot be saved there.
    const QImage picture = f.dialog->grab().toImage();
    QVERIFY(picture.save(QStringLiteral(BRENNOR_WINDOW_PNG)));
  }

  // After a download, Enter must not start the next download of the same reader: the focus
  // leaves the path box (where Enter presses DownLoad) for Refresh.
  void enterAfterADownloadStartsNoOther() {
    Fixture f;
    f.dialog->show();
    QVERIFY(QTest::qWaitForWindowActive(f.dialog.get()));
    f.Choose(f.WriteFile(QStringLiteral("firmware.cvok"), PatternImage(64)));
    // The focus starts on DownLoad, which is switched off during the download and so cannot keep
    // it. Where it goes then is what this test is about.
    f.Get<QPushButton>(kIdDownLoad)->setFocus();
    QTest::keyClick(f.dialog->focusWidget(), Qt::Key_Return);
    QVERIFY(f.dialog->IsDownloading());
    QTRY_VERIFY_WITH_TIMEOUT(!f.dialog->IsDownloading(), kDownloadTimeoutMs);
    QCOMPARE(f.dialog->StatusText(), QStringLiteral("Download successful!"));
    QCOMPARE(f.dialog->focusWidget(), f.dialog->Control(kIdRefresh));
    QTest::keyClick(f.dialog->focusWidget(), Qt::Key_Return);
    QVERIFY(!f.dialog->IsDownloading());
    // The message changed from the download's outcome to that of a Refresh, so Enter did press a
    // button, and it was the harmless one.
    QCOMPARE(f.dialog->StatusText(), QStringLiteral("Find device successful."));
  }

  // The first download has 100 blocks. The second has 200 or 10, so the old value of 100 once lies
  // inside the new range and once beyond its end.
  void barShowsItsPercentageAndEachDownloadStartsFromZero_data() {
    QTest::addColumn<int>("blocks");
    QTest::newRow("larger image") << 200;
    QTest::newRow("smaller image") << 10;
  }
  void barShowsItsPercentageAndEachDownloadStartsFromZero() {
    QFETCH(int, blocks);
    // Held in the wait between the new range and position 0.
    Fixture f(1, {}, brennor::kWaitAfterProgressSetupMs);
    auto* bar = f.Get<QProgressBar>(kIdProgress);
    QVERIFY(bar->isTextVisible());
    f.Choose(f.WriteFile(QStringLiteral("first.cvok"), PatternImage(100 * 32, "N32 ")));
    f.Click(kIdDownLoad);
    QTRY_VERIFY(f.sleeper.Held());
    f.sleeper.Release();
    QTRY_VERIFY_WITH_TIMEOUT(!f.dialog->IsDownloading(), kDownloadTimeoutMs);
    QCOMPARE(bar->value(), 100);
    QCOMPARE(bar->text(), QStringLiteral("100%"));

    // The full bar stays until the next download starts; from then on it reads 0 % through
    // the search and the waits before the first block.
    f.sleeper.Rearm();
    f.Choose(f.WriteFile(QStringLiteral("second.cvok"),
                         PatternImage(static_cast<std::size_t>(blocks) * 32, "N32 ")));
    QCOMPARE(bar->value(), 100);
    f.Click(kIdDownLoad);
    // Compared straight after the click, with no waiting, so the window itself must reset the bar
    // instead of leaving that to the worker's first report.
    QCOMPARE(bar->text(), QStringLiteral("0%"));
    QTRY_VERIFY(f.sleeper.Held());
    QTRY_COMPARE(bar->maximum(), blocks);
    // The worker is still held here, so no block has been written; the new range alone must not
    // move the bar off zero.
    QCOMPARE(bar->value(), 0);
    QCOMPARE(f.dialog->StatusText(), QStringLiteral("Read file!"));

    f.sleeper.Release();
    QTRY_VERIFY_WITH_TIMEOUT(!f.dialog->IsDownloading(), kDownloadTimeoutMs);
    QCOMPARE(bar->value(), blocks);
    QCOMPARE(bar->text(), QStringLiteral("100%"));
  }

  void largestImageKeepsItsRangeAndFewUpdates() {
    // 131,072 blocks: beyond 16 bits, and far more blocks than the bar needs updates for.
    const Bytes image = PatternImage(brennor::kImageBufferSize, "CS32");
    Fixture f;
    // Attached before the download so that the reset and each later step are counted.
    QSignalSpy updates(f.Get<QProgressBar>(kIdProgress), &QProgressBar::valueChanged);
    f.Choose(f.WriteFile(QStringLiteral("big.cvok"), image));
    f.Click(kIdDownLoad);
    // Needs a longer limit than the other tests: 4 MiB in blocks of 32 bytes make 131,072 writes.
    QTRY_VERIFY_WITH_TIMEOUT(!f.dialog->IsDownloading(), 120000);
    QCOMPARE(f.dialog->StatusText(), QStringLiteral("Download successful!"));
    auto* bar = f.Get<QProgressBar>(kIdProgress);
    QCOMPARE(bar->maximum(), 131072);
    QCOMPARE(bar->value(), 131072);
    // At most 1100 updates for 131,072 blocks means one per 119 blocks or more on average. The
    // lower bound of 500 keeps the bar from moving in coarse jumps.
    QVERIFY2(updates.count() <= 1100, qPrintable(QString::number(updates.count())));
    QVERIFY(updates.count() >= 500);
    QVERIFY(f.IspImage() == image);
  }

  void refusedWriteAborts() {
    // Report 1 enters boot mode, 2 erases, 3 and 4 write; the second write is refused.
    const Bytes image = PatternImage(10 * 32, "N32 ");
    // Reports are counted from 1, so the fourth is the second block. One block has been written by
    // then, which is why the bar must stop at 1 and the flash must hold 32 bytes.
    Fixture f(1, reader_sim::SimFaults{.refuseNth = 4});
    f.Choose(f.WriteFile(QStringLiteral("fw.cvok"), image));
    f.Click(kIdDownLoad);
    QVERIFY(f.NoneEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!f.dialog->IsDownloading(), kDownloadTimeoutMs);
    QCOMPARE(f.dialog->StatusText(), QStringLiteral("Download aborted!"));
    QVERIFY(f.AllEnabled());
    QCOMPARE(f.Get<QProgressBar>(kIdProgress)->value(), 1);
    QCOMPARE(f.IspImage().size(), std::size_t{32});
  }

  void closeDuringDownloadWaitsForTheWorker_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("refuseNth");  // 0: the download succeeds
    QTest::addColumn<QString>("status");
    QTest::newRow("close box, success") << "close" << 0 << "Download successful!";
    QTest::newRow("Escape, success") << "escape" << 0 << "Download successful!";
    // Report 1 enters boot mode, 2 erases, 3 and 4 write; the second write is refused.
    QTest::newRow("close box, refused write") << "close" << 4 << "Download aborted!";
    QTest::newRow("Escape, refused write") << "escape" << 4 << "Download aborted!";
  }
  // The download is held in mid-course and the window asked to close, by its close box or by
  // Escape. Both must only note the request; what becomes of it depends on how the download ends.
  void closeDuringDownloadWaitsForTheWorker() {
    QFETCH(QString, how);
    QFETCH(int, refuseNth);
    QFETCH(QString, status);
    const bool succeeds = refuseNth == 0;
    const Bytes image = PatternImage(20 * 32, "N32 ");
    Fixture f(1, reader_sim::SimFaults{.refuseNth = static_cast<std::uint32_t>(refuseNth)},
              brennor::kWaitBeforeEraseMs);
    f.dialog->show();
    QSignalSpy finished(f.dialog.get(), &QDialog::finished);
    f.Choose(f.WriteFile(QStringLiteral("fw.cvok"), image));
    f.Click(kIdDownLoad);
    QTRY_VERIFY(f.sleeper.Held());

    if (how == QLatin1String("close")) {
      // close() returns false because the window refuses the close event while the worker runs.
      QVERIFY(!f.dialog->close());
    } else {
      QTest::keyClick(f.dialog.get(), Qt::Key_Escape);
    }
    QVERIFY(f.dialog->isVisible());
    QVERIFY(f.dialog->IsClosePending());
    // The user sees at once that the window will go when the download ends.
    QCOMPARE(f.dialog->windowTitle(),
             QStringLiteral(TB_BRENNOR_TITLE " - closes when the download ends"));
    // The dialog has not ended either: a hidden window or an early finished signal would let the
    // program quit during a write.
    QCOMPARE(finished.count(), 0);

    f.sleeper.Release();
    QTRY_VERIFY_WITH_TIMEOUT(!f.dialog->IsDownloading(), kDownloadTimeoutMs);
    QCOMPARE(f.dialog->StatusText(), status);
    // The request is used up in both outcomes: carried out after a success, dropped after a
    // failure.
    QVERIFY(!f.dialog->IsClosePending());
    if (succeeds) {
      QVERIFY(!f.dialog->isVisible());
      QCOMPARE(finished.count(), 1);
      // The first argument of the first signal is the dialog's result. Closing late gives
      // Rejected, both for the close box and for Escape.
      QCOMPARE(finished.at(0).at(0).toInt(), int{QDialog::Rejected});
      // The flash was written to the end, not abandoned.
      QCOMPARE(f.IspImage(), image);
    } else {
      // The failure stays in view, the request is dropped, and the window works as before.
      QVERIFY(f.dialog->isVisible());
      QCOMPARE(finished.count(), 0);
      QCOMPARE(f.dialog->windowTitle(), QStringLiteral(TB_BRENNOR_TITLE));
      QVERIFY(f.AllEnabled());
      // Now idle, the same call is accepted at once and ends the dialog, which shows that the
      // dropped request left nothing behind.
      QVERIFY(f.dialog->close());
      QCOMPARE(finished.count(), 1);
    }
  }

  void aboutBoxLeftOpenDoesNotOutliveTheWindow() {
    Fixture f(1, {}, brennor::kWaitBeforeEraseMs);
    f.dialog->show();
    f.Choose(f.WriteFile(QStringLiteral("fw.cvok"), PatternImage(20 * 32, "N32 ")));
    f.Click(kIdDownLoad);
    QTRY_VERIFY(f.sleeper.Held());
    // A close asked for before the About box was opened, carried out while it is open.
    QVERIFY(!f.dialog->close());
    bool aboutWasOpen = false;
    // Set before the box opens because OnSysCommand blocks. The timer fires in the box's event
    // loop, where the release lets the download end and the pending close take effect underneath
    // the box.
    QTimer::singleShot(0, [&] {
      aboutWasOpen = QApplication::activeModalWidget() != f.dialog.get();
      f.sleeper.Release();
    });
    // Should the box stay, it is closed here after the test has failed.
    bool timedOut = false;
    QTimer::singleShot(kDownloadTimeoutMs, [&] {
      timedOut = true;
      if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
    });
    f.dialog->OnSysCommand(kIdmAboutBox);  // returns when the About box goes
    QVERIFY(aboutWasOpen);
    QVERIFY(!timedOut);
    QVERIFY(!f.dialog->isVisible());
    QCOMPARE(f.dialog->StatusText(), QStringLiteral("Download successful!"));
  }

  void f1ShowsTheAboutBox() {
    Fixture f;
    f.dialog->show();
    QVERIFY(QTest::qWaitForWindowActive(f.dialog.get()));
    QString title;
    // The key press below does not return until the box is gone, so the code that reads its title
    // and closes it must be queued first.
    QTimer::singleShot(0, [&] {
      if (QWidget* modal = QApplication::activeModalWidget()) {
        title = modal->windowTitle();
        modal->close();
      }
    });
    // Sent to a button and not to the window, because F1 has to work wherever the focus is.
    QTest::keyClick(f.dialog->Control(kIdRefresh), Qt::Key_F1);
    QCOMPARE(title, QStringLiteral("About Brennor"));
  }

  void destroyedDuringDownloadStopsAndJoins() {
    Fixture f(1, {}, brennor::kWaitBeforeEraseMs);
    f.Choose(f.WriteFile(QStringLiteral("fw.cvok"), PatternImage(20 * 32, "N32 ")));
    f.Click(kIdDownLoad);
    QTRY_VERIFY(f.sleeper.Held());
    // The destructor blocks the window thread in the join; the gate opens from elsewhere, once
    // the stop has been asked for.
    const UpdaterWindow& window = f.dialog->Model();
    // Must be started before the reset: this thread would be stuck in the join with nobody left to
    // open the gate. Waiting for the stop request first ensures that the worker wakes up to find
    // it already made.
    std::thread opener([&f, &window] {
      window.AwaitStopRequest();
      f.sleeper.Release();
    });
    f.dialog.reset();
    opener.join();
    // Stopped before the erase: the reader was told nothing more.
    bool erased = true;
    f.sim.WithReader(0, [&](reader_sim::SimReaderModel& model) { erased = model.ispErased; });
    QVERIFY(!erased);
    // Runs the event loop once more with the window gone, so that a report still in the queue
    // would show its effect within this test.
    QCoreApplication::processEvents();
  }

  // With a valid image chosen, so that pressing DownLoad by mistake would flash the reader.
  void keysPressOnlyTheFocusedButton_data() {
    QTest::addColumn<int>("focus");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("pressed");  // Refresh, OpenFile, DownLoad or nothing
    // Copied into int constants so that the rows match the int column; the Qt::Key type would not.
    const int enter = Qt::Key_Return;
    const int keypadEnter = Qt::Key_Enter;
    const int space = Qt::Key_Space;
    QTest::newRow("Enter on Refresh") << int{kIdRefresh} << enter << "Refresh";
    QTest::newRow("keypad Enter on Refresh") << int{kIdRefresh} << keypadEnter << "Refresh";
    QTest::newRow("Space on Refresh") << int{kIdRefresh} << space << "Refresh";
    QTest::newRow("Enter on OpenFile") << int{kIdOpenFile} << enter << "OpenFile";
    QTest::newRow("Space on OpenFile") << int{kIdOpenFile} << space << "OpenFile";
    QTest::newRow("Enter on DownLoad") << int{kIdDownLoad} << enter << "DownLoad";
    QTest::newRow("Space on DownLoad") << int{kIdDownLoad} << space << "DownLoad";
    // Elsewhere Enter presses the default button.
    QTest::newRow("Enter in the path box") << int{kIdPath} << enter << "DownLoad";
    QTest::newRow("Enter in the reader list") << int{kIdReaderList} << enter << "DownLoad";
    QTest::newRow("Space in the path box") << int{kIdPath} << space << "nothing";
  }
  // Tells which button was pressed from three marks: a running download, a second row in the list
  // after a Refresh, or a second call of the chooser after OpenFile. All three are checked in each
  // row, so a key that presses two buttons fails.
  void keysPressOnlyTheFocusedButton() {
    QFETCH(int, focus);
    QFETCH(int, key);
    QFETCH(QString, pressed);
    Fixture f;
    f.dialog->show();
    QVERIFY(QTest::qWaitForWindowActive(f.dialog.get()));
    const QString path = f.WriteFile(QStringLiteral("fw.cvok"), PatternImage(10 * 32, "N32 "));
    f.Choose(path);
    const QString chosenStatus = f.dialog->StatusText();
    // A second reader appears only in the list of a Refresh.
    f.sim.AddReader({}, u"Second Reader");

    QWidget* target = f.dialog->Control(focus);
    // The list is editable, so in use its inner text box has the focus and receives the keys.
    if (auto* list = qobject_cast<QComboBox*>(target)) target = list->lineEdit();
    target->setFocus();
    // The Enter key of the number pad arrives with the keypad modifier, and Qt's dialogs look at
    // it when they decide whether to press the default button.
    QTest::keyClick(target, static_cast<Qt::Key>(key),
                    key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);

    QCOMPARE(f.dialog->IsDownloading(), pressed == QLatin1String("DownLoad"));
    QCOMPARE(f.Get<QComboBox>(kIdReaderList)->count(), pressed == QLatin1String("Refresh") ? 2 : 1);
    QCOMPARE(f.chooserCalls, pressed == QLatin1String("OpenFile") ? 2 : 1);
    if (pressed == QLatin1String("nothing")) QCOMPARE(f.dialog->StatusText(), chosenStatus);
    if (pressed == QLatin1String("DownLoad")) {
      QTRY_VERIFY_WITH_TIMEOUT(!f.dialog->IsDownloading(), kDownloadTimeoutMs);
      QCOMPARE(f.dialog->StatusText(), QStringLiteral("Download successful!"));
    } else {
      // The rows that do not press DownLoad must leave the reader without a single report,
      // although a valid image was ready.
      QCOMPARE(f.ReportsSeen(), std::size_t{0});
    }
    QVERIFY(f.dialog->isVisible());

    // Escape closes an idle window.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QVERIFY(!f.dialog->isVisible());
  }

  // A screen reader hears each control by what it is, not by its group's caption nor by the
  // reader the list holds; the list's own text box is named as the list is.
  void screenReadersHearEachControlByWhatItIs() {
    Fixture f;
    const std::tuple<int, QAccessible::Role, const char*> cases[] = {
        {kIdReaderList, QAccessible::ComboBox, "Reader"},
        {kIdRefresh, QAccessible::Button, "Refresh"},
        {kIdPath, QAccessible::EditableText, "Firmware file"},
        {kIdOpenFile, QAccessible::Button, "OpenFile"},
        {kIdProgress, QAccessible::ProgressBar, "Download progress"},
        {kIdDownLoad, QAccessible::Button, "DownLoad"},
    };
    // Checks the role along with the name, as a screen reader speaks both. The path box counts as
    // editable text although it is read-only.
    for (const auto& [id, role, name] : cases) {
      QAccessibleInterface* control = QAccessible::queryAccessibleInterface(f.dialog->Control(id));
      QVERIFY(control != nullptr);
      QCOMPARE(control->role(), role);
      QCOMPARE(control->text(QAccessible::Name), QLatin1String(name));
    }
    QAccessibleInterface* list =
        QAccessible::queryAccessibleInterface(f.dialog->Control(kIdReaderList));
    // The chosen reader is the list's value and not its name, so the two are announced apart.
    QCOMPARE(list->text(QAccessible::Value), QStringLiteral("Simulated Reader"));
    QCOMPARE(QAccessible::queryAccessibleInterface(f.Get<QComboBox>(kIdReaderList)->lineEdit())
                 ->text(QAccessible::Name),
             QStringLiteral("Reader"));
  }

  // The window opens in the middle of the screen's free area, its title bar counted in.
  void opensCentredInTheFreeArea() {
    Fixture f;
    f.dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.dialog.get()));
    const QRect free = f.dialog->screen()->availableGeometry();
    const int titleBar = f.dialog->style()->pixelMetric(QStyle::PM_TitleBarHeight);
    const QRect frame = f.dialog->frameGeometry();
    // Placed before the platform adds its frame: a title bar's height is counted above the
    // window, and a frame's border may add to either side.
    const QRect window = f.dialog->geometry();
    // What the platform added in height, title bar included. It is 0 where windows get no frame.
    const int border = frame.height() - window.height();
    const QString where = QStringLiteral("frame %1,%2 %3x%4 in %5,%6 %7x%8")
                              .arg(frame.x())
                              .arg(frame.y())
                              .arg(frame.width())
                              .arg(frame.height())
                              .arg(free.x())
                              .arg(free.y())
                              .arg(free.width())
                              .arg(free.height());
    const int above = frame.top() - free.top();
    // Without a frame the title bar's height is added below instead. In a free height of 1000, a
    // 300-high window with a 30-high title bar opens at (1000 - 330) / 2 = 335. Its last row is
    // 634, so 999 - (634 + 30) = 335 lies below, the same as above.
    const int below = free.bottom() - std::max(frame.bottom(), window.bottom() + titleBar);
    QVERIFY2(std::abs(above - below) <= border + 1, qPrintable(where));
    const int sides = frame.width() - window.width();
    // The extra 1 allows for an odd remainder, which cannot be split evenly between the two sides.
    QVERIFY2(std::abs((frame.left() - free.left()) - (free.right() - frame.right())) <= sides + 1,
             qPrintable(where));
  }

  void diagnoseShowsReadersAndThePcscService() {
    Fixture f;
    f.pcsc.readers = std::vector<std::string>{"Virtual PCD 00 00"};
    // Replaces the probe that looks at the machine, so the report does not depend on the host's
    // rules, quirks or keyboard layout.
    f.dialog->SetDiagnosticsProbe(std::make_unique<BareProbe>());
    f.dialog->OnRefresh();
    QString report;
    // Reads the report from the open dialog and accepts it; OnDiagnose, called below, returns when
    // the dialog ends.
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<ui_common::DiagnoseDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr) return;
      report = dialog->Report();
      dialog->accept();
    });
    f.dialog->OnDiagnose();
    QCOMPARE(report,
             QStringLiteral("ok    reader: \"Simulated Reader\" at sim:0 (19f5:1009), "
                            "plugged in at sim-1 is "
                            "listed\n"
                            "ok    pc/sc: the PC/SC service lists \"Virtual PCD 00 00\"\n"));
    // The list and the message of the last Refresh stay.
    QCOMPARE(f.Get<QComboBox>(kIdReaderList)->count(), 2);
    QCOMPARE(f.dialog->StatusText(), QStringLiteral("Find device successful."));
  }

  // A download from the window leaves its row, and "History..." lists it for the chosen reader.
  void historyListsTheDownload() {
    QTemporaryDir dir;
    // Declared before the Fixture, so it is destroyed after it: the dialog is handed a bare
    // pointer and may use it as long as it lives.
    ui_common::ActionRecorder recorder(
        (dir.path() + QStringLiteral("/history.sqlite3")).toStdString(), "brennor " TB_VERSION);
    const Bytes image = PatternImage(4 * 32, "N32 ");
    Fixture f;
    f.dialog->RecordInto(&recorder);
    f.dialog->show();
    f.Choose(f.WriteFile(QStringLiteral("fw.cvok"), image));
    f.Click(kIdDownLoad);
    QTRY_VERIFY_WITH_TIMEOUT(!f.dialog->IsDownloading(), kDownloadTimeoutMs);
    QCOMPARE(f.dialog->StatusText(), QStringLiteral("Download successful!"));
    QStringList lines;
    QString copied;
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<ui_common::HistoryDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr) return;
      // The rows are read while the dialog is open, because they belong to it and cannot be
      // reached after OnHistory has returned.
      for (int i = 0; i < dialog->List()->count(); ++i) lines << dialog->List()->item(i)->text();
      dialog->OnCopy();
      copied = QApplication::clipboard()->text();
      dialog->accept();
    });
    f.dialog->OnHistory();
    QCOMPARE(lines.size(), 1);
    const QString digest = QString::fromStdString(reader_link::Sha256Hex(image));
    // Looks for the middle of the tab-separated row and leaves its outer fields open. The size is
    // 4 x 32 = 128 bytes, and the reader appears by location and by name.
    QVERIFY2(copied.contains(QStringLiteral("\tbrennor " TB_VERSION "\tflash\tsim-1\tSimulated "
                                            "Reader\tok\t128 bytes, sha256 ") +
                             digest + QStringLiteral(", signature none\t")),
             qPrintable(copied));
  }

  void aPlugDuringADownloadIsListedWhenItEnds() {
    const Bytes image = PatternImage(4 * 32, "N32 ");
    Fixture f(1, {}, brennor::kWaitBeforeEraseMs);
    auto monitor = std::make_unique<ui_common::DeviceMonitor>();
    // Bare pointers are taken before ownership moves to the dialog. They stay usable as long as
    // the dialog keeps the two objects.
    ui_common::DeviceMonitor* events = monitor.get();
    auto timer = std::make_unique<ui_common::HandSettleTimer>();
    ui_common::HandSettleTimer* settle = timer.get();
    f.dialog->SetDeviceMonitor(std::move(monitor), std::move(timer));
    auto* list = f.Get<QComboBox>(kIdReaderList);
    f.Choose(f.WriteFile(QStringLiteral("fw.cvok"), image));
    f.Click(kIdDownLoad);
    QTRY_VERIFY(f.sleeper.Held());

    f.sim.AddReader({}, u"Second Reader");
    // The test plays the monitor and ends the settling time by hand, so no real device event or
    // clock is involved.
    emit events->Changed();
    QVERIFY(settle->End());
    // The plug has been noticed and has settled, yet the list keeps its one row: it must not
    // change under a running download.
    QCOMPARE(list->count(), 1);
    QVERIFY(f.NoneEnabled());

    f.sleeper.Release();
    QTRY_VERIFY_WITH_TIMEOUT(!f.dialog->IsDownloading(), kDownloadTimeoutMs);
    // The plug noted earlier is caught up by the time the download counts as ended, with no
    // further event and no click on Refresh.
    QCOMPARE(list->count(), 2);
    QCOMPARE(list->currentIndex(), 0);
    // The download's own outcome stays in view.
    QCOMPARE(f.dialog->StatusText(), QStringLiteral("Download successful!"));

    // Idle again: the next plug is followed at once, with the Refresh message.
    f.sim.AddReader({}, u"Third Reader");
    emit events->Changed();
    QVERIFY(settle->End());
    QCOMPARE(list->count(), 3);
    QCOMPARE(f.dialog->StatusText(), QStringLiteral("Find device successful."));
  }

  void aboutBox() {
    QCOMPARE(AboutMenuText(), QStringLiteral("&About Brennor..."));
    Fixture f;
    QString title;
    QStringList buttons;
    QTimer::singleShot(0, [&] {
      QWidget* modal = QApplication::activeModalWidget();
      if (modal == nullptr) return;
      title = modal->windowTitle();
      // The captions are gathered before any button is clicked, since the click ends the box.
      for (auto* b : modal->findChildren<QPushButton*>()) buttons << b->text();
      for (auto* b : modal->findChildren<QPushButton*>()) b->click();
    });
    f.dialog->OnSysCommand(kIdmAboutBox);
    QCOMPARE(title, QStringLiteral("About Brennor"));
    QCOMPARE(buttons, QStringList{QStringLiteral("OK")});
  }

  void fileDialogsOfferTheirEntries_data() {
    QTest::addColumn<bool>("signature");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("suffix");
    QTest::newRow("firmware") << false
                              << QStringList{QStringLiteral("VOK Binary(*.cvok)"),
                                             QStringLiteral("(*.*)")}
                              << QStringLiteral("cvok");
    QTest::newRow("signature") << true
                               << QStringList{QStringLiteral("Signature(*.sig)"),
                                              QStringLiteral("(*.*)")}
                               << QStringLiteral("sig");
  }
  void fileDialogsOfferTheirEntries() {
    QFETCH(bool, signature);
    QFETCH(QStringList, entries);
    QFETCH(QString, suffix);
    QFileDialog dialog;
    // A native dialog would have no Qt child widgets, and the search for the type list below would
    // find nothing.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    if (signature) {
      ConfigureSignatureDialog(dialog);
    } else {
      ConfigureFileDialog(dialog);
    }
    auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    QVERIFY(types != nullptr);
    QStringList shown;
    // Reads what the user sees, which differs from the filter behind it: the last entry shows as
    // (*.*), while its pattern is the final (*) of the filter text.
    for (int i = 0; i < types->count(); ++i) shown << types->itemText(i);
    QCOMPARE(shown, entries);
    QCOMPARE(dialog.defaultSuffix(), suffix);
    // Every file is offered under the all-files entry, dots or none.
    QCOMPARE(dialog.nameFilters().back(), QStringLiteral("(*.*) (*)"));
  }
};

int main(int argc, char** argv) {
  return ui_common::RunGuiTest<BrennorWindowTest>(argc, argv);
}

#include "brennor_window_test.moc"
