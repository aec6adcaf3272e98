// Drives the real main window on the simulated reader, offscreen.
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolTip>
#include <QtTest>
#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "card_config/script_instructions.h"
#include "click_rule_rows.h"
#include "dlg_support.h"
#include "pluggable_backend.h"
#include "reader_link/sleeper.h"
#include "reader_sim/sim_backend.h"
#include "script_files/script_load.h"
#include "tavrix_dlg.h"
#include "tavrix_window_model/window_options.h"
#include "tb_version.h"
#include "ui_common/diagnose_dialog.h"
#include "ui_common/gui_test_main.h"
#include "ui_common/history_dialog.h"
#include "ui_common/plug_follower.h"
#include "ui_common/status_line.h"
#include "watch_dialog.h"

using namespace tavrix_window;
using Bytes = std::vector<std::uint8_t>;
// Lets a list of scripts travel inside a QVariant, as the expectedScripts column of
// setWritesTheScriptOfThePanel needs. The macro specialises a Qt template, so it stands at global
// scope, outside the namespace below.
Q_DECLARE_METATYPE(std::vector<Bytes>)

namespace {

using reader_sim::testing::PluggableBackend;

// What the diagnosis reads from the system, fixed: a French layout and no access rule.
class FixedProbe final : public diagnostics::SystemProbe {
 public:
  // The answer is the same for whatever path is asked about, and its location text reappears word
  // for word in the report that diagnoseEntryShowsTheReportToCopy expects.
  diagnostics::NodeDetails Describe(const std::string&) override {
    return {"usb-0000:00:14.0-2", std::nullopt, false};
  }
  diagnostics::RulesFacts Rules() override { return {true, std::nullopt}; }
  std::optional<std::string> UsbhidQuirks() override { return "(null)"; }
  diagnostics::LayoutFacts KeyboardLayout() override {
    diagnostics::LayoutFacts layout;
    layout.source = diagnostics::LayoutSource::kX11;
    layout.where = "X display :0";
    layout.name = "fr";
    // Two keys are enough to make the layout differ: the report must say that 1 types as & and a
    // types as q. A change here has to be made in the expected report too.
    layout.keys = {{'1', "&"}, {'a', "q"}};
    return layout;
  }
};

// Reads the entries in row order, so a comparison checks their order as well as their texts.
QStringList Items(const QComboBox* box) {
  QStringList items;
  for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
  return items;
}

// The last number is included: Numbers(2) gives "0", "1", "2", and Numbers(255) gives 256 entries.
QStringList Numbers(int last) {
  QStringList items;
  for (int i = 0; i <= last; ++i) items << QString::number(i);
  return items;
}

}  // namespace

// A screen reader's ear: registers for the status bar's text changes on the accessibility bus
// and keeps every text a change inserts.
class AtspiTextListener final : public QObject {
  Q_OBJECT
 public:
  // Accessibility events travel on a bus of their own, whose address is asked for on the session
  // bus. The slot is connected before the registration, so an event sent right after registering
  // is not missed. The first step that fails ends the attempt with false.
  bool Listen() {
    const QDBusMessage reply = QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
        "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress"));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return false;
    m_bus = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(reply.arguments().first().toString(), "atspi-listener"));
    if (!m_bus->isConnected()) return false;
    // An empty service and an empty path match any sender and any object, so the listener need not
    // know the window's bus name beforehand.
    if (!m_bus->connect(QString(), QString(), "org.a11y.atspi.Event.Object", "TextChanged", this,
                        SLOT(OnTextChanged(QDBusMessage)))) {
      return false;
    }
    // Connecting the slot only tells the bus what to deliver here. The registry must also know
    // that somebody listens, because applications learn from it whether to send such events at
    // all.
    const QDBusMessage registered = m_bus->call(
        QDBusMessage::createMethodCall("org.a11y.atspi.Registry", "/org/a11y/atspi/registry",
                                       "org.a11y.atspi.Registry", "RegisterEvent")
        << QStringLiteral("Object:TextChanged"));
    return registered.type() == QDBusMessage::ReplyMessage;
  }
  // Qt keeps a named connection in a global table until it is disconnected by name; dropping the
  // pointer alone would leave it open. Nothing is disconnected when Listen did not get as far as
  // making one.
  ~AtspiTextListener() override {
    if (m_bus) QDBusConnection::disconnectFromBus("atspi-listener");
  }
  QStringList heard;

 private slots:
  void OnTextChanged(const QDBusMessage& message) {
    // (detail, start, length, text as a variant, ...)
    const QList<QVariant> args = message.arguments();
    // The size check comes first because the later indexes rely on it. Changes with another detail
    // than "insert", such as removed text, are not kept.
    if (args.size() >= 4 && args[0].toString() == QLatin1String("insert")) {
      // The text arrives as a D-Bus variant inside the QVariant, so it is unwrapped twice before
      // it becomes a string.
      heard << qvariant_cast<QDBusVariant>(args[3]).variant().toString();
    }
  }

 private:
  std::unique_ptr<QDBusConnection> m_bus;
};

// Qt Test runs the private slots as tests and feeds a test from the slot of the same name ending
// in _data where there is one. init runs before each of them and before each data row, so a test
// starts from a fresh reader, sleeper and window and may change them freely.
class TavrixWindowTest : public QObject {
  Q_OBJECT

 private:
  // The order of these three members matters: the window holds references to the backend and the
  // sleeper, and members are destroyed in reverse order, so the window goes first.
  std::unique_ptr<reader_sim::SimBackend> sim_;
  std::unique_ptr<reader_link::RecordingSleeper> sleeper_;
  std::unique_ptr<CTavrixDlg> dlg_;

  // Replaces the whole setup. The old window is destroyed before the backend it refers to is
  // replaced. Without a reader the backend stays empty, and the faults are then unused. Tests that
  // need another start call this again after init has already opened a default window.
  void Open(bool withReader = true, reader_sim::SimFaults faults = {}) {
    dlg_.reset();
    sim_ = std::make_unique<reader_sim::SimBackend>();
    if (withReader) sim_->AddReader(faults);
    sleeper_ = std::make_unique<reader_link::RecordingSleeper>();
    dlg_ = std::make_unique<CTavrixDlg>(*sim_, *sleeper_);
    dlg_->show();
    // QVERIFY returns from this helper and not from its caller. When init is the caller, the
    // failure keeps the test body from running.
    QVERIFY(QTest::qWaitForWindowExposed(dlg_.get()));
  }

  // Finds a control by its id and by its kind. The cast gives null both for a missing control and
  // for one of another class, and the run is then aborted: a QVERIFY cannot be used in a function
  // that returns a value, and callers use the result unchecked.
  template <typename T = QWidget>
  T* W(int id) const {
    auto* widget = qobject_cast<T*>(dlg_->Control(id));
    if (!widget) qFatal("control %d is missing or of another kind", id);
    return widget;
  }

  // A click near the left edge, where the indicator is: the centre of a radio stretched by its
  // layout may miss its text and hit nothing.
  void Click(int id) {
    QWidget* w = W(id);
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(8, w->height() / 2));
  }

  // Types through key events, so the field's validator and the model see the characters one by
  // one, as from a user. Clearing the field is itself a text change the model hears. Without
  // clearFirst the text is appended to what is there.
  void TypeInto(int id, const QString& text, bool clearFirst = true) {
    auto* edit = W<QLineEdit>(id);
    edit->setFocus();
    if (clearFirst) edit->clear();
    // Puts the caret at the end and drops a selection, which the first typed key would otherwise
    // replace.
    edit->end(false);
    QTest::keyClicks(edit, text);
  }

  // Moves the focus away from whatever edit has it, as a click elsewhere would.
  void LeaveField() {
    // Focusing Refresh does not press it; it only takes the focus from the edit, which makes the
    // dialog's event filter run the model's rule for the field left. The queue is then emptied, so
    // what the change posted is done before the caller checks.
    W(kIdRefresh)->setFocus();
    QCoreApplication::processEvents();
  }

  // Opens the window's context menu, returns its entries' texts and triggers the one named
  // `choose` (when given), as a click on it does.
  QStringList UseContextMenu(const QString& choose = {}) {
    // Filled by the timer's callback while the menu is open. If no menu opens, the list stays
    // empty and the caller's comparison fails.
    QStringList entries;
    // The open menu runs an event loop of its own, so the code that looks at it has to be queued
    // before the menu is asked for. The callback may capture locals by reference because this
    // function is still on the stack when it runs.
    QTimer::singleShot(0, this, [&] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (!menu) return;
      QAction* chosen = nullptr;
      for (QAction* action : menu->actions()) {
        // A separator has no text worth comparing, so it is listed as "-".
        entries << (action->isSeparator() ? QStringLiteral("-") : action->text());
        if (!choose.isEmpty() && action->text() == choose) chosen = action;
      }
      // The menu is closed before the entry is triggered, so that a dialog the entry opens does
      // not start under an open popup.
      menu->close();
      // A modal dialog opened by the entry runs inside this call, and UseContextMenu returns after
      // it has closed. Tests that look into such a dialog therefore start a polling timer before
      // they call this.
      if (chosen) chosen->trigger();
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5),
                            dlg_->mapToGlobal(QPoint(5, 5)));
    QCoreApplication::sendEvent(dlg_.get(), &event);
    return entries;
  }

  // A save chooser that records its calls and answers `path`.
  void AnswerSaveDialog(std::optional<QString> path, int* calls) {
    // An empty path plays the user cancelling. The counter is reached through a pointer and must
    // outlive the use of the chooser. The owner is checked with qFatal because the chooser returns
    // a value, which QVERIFY does not allow.
    dlg_->SetSaveFileChooser([this, path, calls](QWidget* owner) {
      ++*calls;
      if (owner != dlg_.get()) qFatal("the save dialog belongs to another window");
      return path;
    });
  }

  // The control the focused widget belongs to (an editable box's own edit has the focus).
  int FocusedControl() const {
    // Walks from the focused widget up through its parents until one of them is a registered
    // control. For an editable drop-down the first step is its inner text box and the second the
    // box itself. The result is -1 when nothing has the focus or no parent is a control.
    for (QWidget* w = QApplication::focusWidget(); w != nullptr; w = w->parentWidget()) {
      for (const int id : kControlIds) {
        if (dlg_->Control(id) == w) return id;
      }
    }
    return -1;
  }

  // Returns a copy of the first reader's state, so a test can hold it and compare it with a later
  // one: what the window does afterwards does not change it. If the callback did not run, the
  // optional is still empty and the run is aborted.
  reader_sim::SimReaderModel Reader() {
    std::optional<reader_sim::SimReaderModel> copy;
    sim_->WithReader(0, [&](reader_sim::SimReaderModel& m) { copy = m; });
    if (!copy) qFatal("no simulated reader");
    return *copy;
  }

 private slots:
  void init() { Open(); }
  // Runs after the test's own locals are gone. A test that gives the window something local must
  // therefore destroy the window itself, before it returns.
  void cleanup() { dlg_.reset(); }

  // Checks the state in which init left the window: nothing has been clicked or typed, so these
  // are the values the model starts with plus the result of its first search for readers.
  void startsWithDefaultsAndTheFoundReader() {
    QCOMPARE(dlg_->windowTitle(), QStringLiteral(TB_TAVRIX_TITLE));
    QVERIFY(!dlg_->windowIcon().isNull());
    QCOMPARE(dlg_->StatusText(), QStringLiteral("Find device successful."));
    QCOMPARE(Items(W<QComboBox>(kIdReaderBox)), QStringList{QStringLiteral("Simulated Reader")});
    QCOMPARE(W<QComboBox>(kIdReaderBox)->currentText(), QStringLiteral("Simulated Reader"));

    // Header and Xor follow from the CMD text. E0 03 is two bytes and the length counts three
    // more, which gives 05 in 000500; the check byte is 05 ^ E0 ^ 03 = E6.
    const std::pair<int, const char*> texts[] = {
        {kIdInterval, "16"},      {kIdCmd, "E0 03"},
        {kIdHeader, "000500"},    {kIdXor, "E6"},
        {kIdResponse, ""},        {kIdKeyData, "FFFFFFFFFFFF"},
        {kIdMifareBlockNum, "1"}, {kIdUltralightBlockNum, "1"},
        {kIdSrixBlockNum, "1"},   {kIdIso15693BlockNum, "1"},
        {kIdStartPosition, "0"},  {kIdLength, "0"},
        {kIdScriptPath, ""}};
    for (const auto& [id, text] : texts) {
      // The id is the failure message here and in the loops below; without it a failed loop would
      // not tell which control was wrong.
      QVERIFY2(W<QLineEdit>(id)->text() == QLatin1String(text), qPrintable(QString::number(id)));
    }
    QVERIFY(W<QLineEdit>(kIdHeader)->isReadOnly());
    QVERIFY(W<QLineEdit>(kIdXor)->isReadOnly());

    // The ranges include their last number, so the MifareOne list has 256 blocks and the
    // Ultralight list 15.
    const std::pair<int, QStringList> lists[] = {
        {kIdKeyNum, {"KeyA", "KeyB"}},          {kIdMifareStartBlock, Numbers(255)},
        {kIdUltralightStartBlock, Numbers(14)}, {kIdSrixStartBlock, Numbers(127)},
        {kIdIso15693StartBlock, Numbers(63)},   {kIdKeyValue, {"NONE", "Enter", "Tab", "Space"}}};
    for (const auto& [id, items] : lists) {
      QCOMPARE(Items(W<QComboBox>(id)), items);
      QCOMPARE(W<QComboBox>(id)->currentIndex(), 0);
      QVERIFY(W<QComboBox>(id)->isEditable());
    }

    // These are the radios checked at the start, one for the operation, the format, the direction,
    // the letter case and the script slot.
    for (int id : {kIdUid, kIdHexadecimal, kIdForward, kIdCapital, kIdScriptsRadio}) {
      QVERIFY2(W<QRadioButton>(id)->isChecked(), qPrintable(QString::number(id)));
    }
    // The card radios MifareOne, Ultralight and SRIX are among them: none is chosen until its card
    // type is.
    for (int id : {kIdIso14443aData, kIdIso14443bData, kIdIso15693Data, kIdEmvCardNumber,
                   kIdMifareOne, kIdUltralight, kIdSrix, kIdDecimal, kIdAscii, kIdReverse, kIdSmall,
                   kIdSecondScriptsRadio}) {
      QVERIFY2(!W<QRadioButton>(id)->isChecked(), qPrintable(QString::number(id)));
    }
    QVERIFY(W<QCheckBox>(kIdSkipKeyBlock)->isChecked());
    QVERIFY(!W<QCheckBox>(kIdBit)->isChecked());
    QVERIFY(W(kIdBit)->isEnabled());

    // UID reads no card data, so every card-specific control starts disabled.
    for (int id : {kIdMifareOne, kIdUltralight, kIdKeyNum, kIdKeyData, kIdMifareStartBlock,
                   kIdMifareBlockNum, kIdSkipKeyBlock, kIdUltralightStartBlock,
                   kIdUltralightBlockNum, kIdSrix, kIdSrixStartBlock, kIdSrixBlockNum,
                   kIdIso15693StartBlock, kIdIso15693BlockNum}) {
      QVERIFY2(!W(id)->isEnabled(), qPrintable(QString::number(id)));
    }
    for (int id : {kIdDecimal, kIdHexadecimal, kIdAscii, kIdOpenConfig, kIdLoadConfig}) {
      QVERIFY(W(id)->isEnabled());
    }
    // The second script slot exists but is never shown.
    for (int id :
         {kIdSecondScriptsRadio, kIdSecondScriptPath, kIdOpenConfigSecond, kIdLoadConfigSecond}) {
      QVERIFY(!W(id)->isVisible());
    }
    // Hidden and disabled are separate states in the model. These two buttons are checked for
    // both, because a handler called from code can enable them while they stay hidden.
    QVERIFY(!W(kIdOpenConfigSecond)->isEnabled());
    QVERIFY(!W(kIdLoadConfigSecond)->isEnabled());
  }

  // Opens a second window on an empty backend in place of the one from init. An empty list is no
  // error: the status line says so, and Set is refused.
  void startsWithoutReader() {
    Open(false);
    QCOMPARE(dlg_->StatusText(), QStringLiteral("Not find any device!"));
    QCOMPARE(W<QComboBox>(kIdReaderBox)->count(), 0);
    Click(kIdSet);
    QCOMPARE(dlg_->StatusText(), QStringLiteral("Please make sure device is valid!"));
    // A Set that reaches a reader asks for one wait, so an empty list shows that the refusal came
    // before that.
    QVERIFY(sleeper_->waits.empty());
  }

  // The rows come from a table kept outside this file. A row names the clicks in their order and
  // then the controls that must end up checked, unchecked, enabled and disabled.
  void clickRules_data() {
    QTest::addColumn<QList<int>>("clicks");
    QTest::addColumn<QList<int>>("checked");
    QTest::addColumn<QList<int>>("unchecked");
    QTest::addColumn<QList<int>>("enabled");
    QTest::addColumn<QList<int>>("disabled");

    // The table holds standard vectors while the columns are declared as QList<int>; Qt Test stops
    // when the type streamed into a row differs from the column's.
    const auto list = [](const std::vector<int>& ids) {
      return QList<int>(ids.begin(), ids.end());
    };
    for (const ClickRuleRow& row : kClickRuleRows) {
      QTest::newRow(row.name) << list(row.clicks) << list(row.checked) << list(row.unchecked)
                              << list(row.enabled) << list(row.disabled);
    }
  }

  void clickRules() {
    QFETCH(QList<int>, clicks);
    QFETCH(QList<int>, checked);
    QFETCH(QList<int>, unchecked);
    QFETCH(QList<int>, enabled);
    QFETCH(QList<int>, disabled);
    // The clicks run first and in order, since a later one may depend on a control that an earlier
    // one enabled. The four lists then describe the end state and not the steps between.
    for (int id : clicks) Click(id);
    // The common button class is used because the rows may name check boxes as well as radios.
    auto isChecked = [&](int id) { return qobject_cast<QAbstractButton*>(W(id))->isChecked(); };
    for (int id : checked) QVERIFY2(isChecked(id), qPrintable(QString::number(id)));
    for (int id : unchecked) QVERIFY2(!isChecked(id), qPrintable(QString::number(id)));
    for (int id : enabled) QVERIFY2(W(id)->isEnabled(), qPrintable(QString::number(id)));
    for (int id : disabled) QVERIFY2(!W(id)->isEnabled(), qPrintable(QString::number(id)));
    // No rule touches the values of the edits and lists.
    QCOMPARE(W<QLineEdit>(kIdKeyData)->text(), QStringLiteral("FFFFFFFFFFFF"));
    QCOMPARE(W<QComboBox>(kIdKeyValue)->currentText(), QStringLiteral("NONE"));
  }

  void scriptsRadioActsOnEveryClick() {
    // Checked and enabled disagree here, as only a call from code can leave them; a click on
    // the checked radio must still run its handler.
    dlg_->OnSecondScriptsRadio();
    // The call from code ran slot 2's rule without moving the check, so slot 1's radio is still
    // the checked one although its buttons need not be enabled.
    QVERIFY(W<QRadioButton>(kIdScriptsRadio)->isChecked());
    // Clicking a radio that is already checked emits clicked but not toggled. The test therefore
    // fails if the window forwards toggled alone to the model.
    Click(kIdScriptsRadio);
    QVERIFY(W(kIdOpenConfig)->isEnabled());
    QVERIFY(W(kIdLoadConfig)->isEnabled());
    QVERIFY(!W(kIdOpenConfigSecond)->isEnabled());
    QVERIFY(!W(kIdLoadConfigSecond)->isEnabled());
  }

  // The same text, "+-a123", is typed into each field. The digits 123 pass the validator and a
  // two-digit field then keeps 23, while the key interval keeps all three.
  void digitFieldsTakeDigitsOnly_data() {
    QTest::addColumn<QList<int>>("clicks");  // what enables the field
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("expected");
    const QString cut = QStringLiteral("23");
    // The block count is disabled until its card type is chosen, and a disabled field takes no
    // keys. The cast to int matches the column's declared type.
    QTest::newRow("MifareOne BlockNum")
        << QList<int>{kIdIso14443aData} << int(kIdMifareBlockNum) << cut;
    // Needs two clicks: the card type enables the Ultralight radio, and that radio enables its own
    // boxes.
    QTest::newRow("Ultralight BlockNum")
        << QList<int>{kIdIso14443aData, kIdUltralight} << int(kIdUltralightBlockNum) << cut;
    QTest::newRow("SRIX BlockNum") << QList<int>{kIdIso14443bData} << int(kIdSrixBlockNum) << cut;
    QTest::newRow("ISO15693 BlockNum")
        << QList<int>{kIdIso15693Data} << int(kIdIso15693BlockNum) << cut;
    QTest::newRow("StartPosition") << QList<int>{} << int(kIdStartPosition) << cut;
    QTest::newRow("Length") << QList<int>{} << int(kIdLength) << cut;
    // The key interval is limited when the box is left, not while typing.
    QTest::newRow("key interval") << QList<int>{} << int(kIdInterval) << QStringLiteral("123");
  }

  void digitFieldsTakeDigitsOnly() {
    QFETCH(QList<int>, clicks);
    QFETCH(int, id);
    QFETCH(QString, expected);
    for (int click : clicks) Click(click);
    // Signs and letters never arrive; two-digit fields keep the rightmost two.
    TypeInto(id, QStringLiteral("+-a123"));
    // The validator drops the sign and letter keys one by one. The cut to two digits is a
    // different step: the model shortens the text after the third digit, and the window writes the
    // shorter text back.
    auto* field = W<QLineEdit>(id);
    QCOMPARE(field->text(), expected);
    // The cut is no edit the user can take back.
    if (expected.size() < 3) QVERIFY(!field->isUndoAvailable());
  }

  void fieldsKeepTheirRightmostCharacters() {
    Click(kIdIso14443aData);  // enables KeyData

    // Appends to the twelve F of the start value. The thirteenth character pushes out the leftmost
    // one, and the letter arrives as a capital: FFFFFFFFFFFA.
    TypeInto(kIdKeyData, QStringLiteral("a"), /*clearFirst=*/false);
    QCOMPARE(W<QLineEdit>(kIdKeyData)->text(), QStringLiteral("FFFFFFFFFFFA"));
    // Sixteen characters are typed into a field that keeps twelve, so 0123 is lost from the left
    // and 456789ABCDEF remains.
    TypeInto(kIdKeyData, QStringLiteral("0123456789abcdef"));
    QCOMPARE(W<QLineEdit>(kIdKeyData)->text(), QStringLiteral("456789ABCDEF"));

    auto* startPosition = W<QLineEdit>(kIdStartPosition);
    startPosition->setFocus();
    startPosition->clear();
    // A paste brings five characters in one change, where typing brings them singly. The cut must
    // give the same result for both: 12345 becomes 45.
    QGuiApplication::clipboard()->setText(QStringLiteral("12345"));
    QTest::keySequence(startPosition, QKeySequence::Paste);
    QCOMPARE(startPosition->text(), QStringLiteral("45"));
  }

  // A row lists clicks on a fresh window and the exact scripts that Set must leave in the reader.
  // The expected bytes are built with the same functions of the tavrix namespace that other tests
  // here compare against, so a row checks which scripts are chosen and in which order.
  void setWritesTheScriptOfThePanel_data() {
    QTest::addColumn<QList<int>>("clicks");
    QTest::addColumn<QVariant>("expectedScripts");
    // Shortens the rows: data source, format byte, then the two numbers that stand at zero in the
    // rows below, where StartPosition and Length are left at 0.
    const auto info = [](tavrix::DataSource s, std::uint8_t format, std::uint8_t p,
                         std::uint8_t n) { return tavrix::OutputInfo(s, format, p, n); };
    QTest::newRow("defaults: UID in hexadecimal")
        << QList<int>{}
        << QVariant::fromValue(
               std::vector<Bytes>{info(tavrix::DataSource::kCardIdentifier, 0x22, 0, 0)});
    // One click suffices for ASCII, because the rule of the EMV radio leaves no other format
    // usable. The card must be reset and read before its number can be put out, so the output
    // script comes last.
    QTest::newRow("EMV card number as ASCII")
        << QList<int>{kIdEmvCardNumber}
        << QVariant::fromValue(
               std::vector<Bytes>{tavrix::ResetCpuCard(), tavrix::ReadEmvCardNumber(),
                                  info(tavrix::DataSource::kCardIdentifier, 0x50, 0, 0)});
    QTest::newRow("hexadecimal, reverse, small")
        << QList<int>{kIdReverse, kIdSmall}
        << QVariant::fromValue(
               std::vector<Bytes>{info(tavrix::DataSource::kCardIdentifier, 0x28, 0, 0)});
  }

  void setWritesTheScriptOfThePanel() {
    QFETCH(QList<int>, clicks);
    QFETCH(QVariant, expectedScripts);
    for (int id : clicks) Click(id);
    Click(kIdSet);
    QCOMPARE(dlg_->StatusText(), QStringLiteral("Set Config Success!"));
    const auto reader = Reader();
    // The whole list is compared, so an additional script or another order fails as well as a
    // wrong byte.
    QVERIFY(reader.scripts == expectedScripts.value<std::vector<Bytes>>());
    QVERIFY(reader.started);
    // The sleeper notes the waits asked of it. Exactly one of 500 must be there, which also fixes
    // that a plain Set asks for no second one.
    QCOMPARE(sleeper_->waits, std::vector<std::uint32_t>{500});
    // Whatever Set opened on the reader must be closed again by the time it returns.
    QCOMPARE(sim_->OpenHandleCount(), std::size_t{0});
  }

  // --sim-card: each time Watch reader starts, the simulated reader is presented the card and
  // types it as the window's Set stored it; the dialog shows the card, and when it closes the
  // focus is back on the control that had it.
  void watchReaderShowsTheSimulatedCardAndGivesTheFocusBack() {
    // The callback reads the scripts and the interval out of the simulated reader at the moment a
    // card is presented, not now. What the dialog shows therefore depends on the Set further down
    // having stored the decimal format and the Enter key.
    dlg_->SetSimulatedCard(PresentSimulatedCard(
        [this](int row) {
          std::optional<reader_backends::SimulatedTyping> typing;
          sim_->WithReader(row, [&](reader_sim::SimReaderModel& m) {
            typing = reader_backends::SimulatedTyping{m.scripts, m.interval};
          });
          return typing;
        },
        "04A1B2C3"));
    Click(kIdDecimal);
    W<QComboBox>(kIdKeyValue)->setCurrentIndex(1);  // Enter
    Click(kIdSet);
    QCOMPARE(dlg_->StatusText(), QStringLiteral("Set Config Success!"));
    // Qt reports a focus widget only for the active window, so the focus checks below need the
    // window to be active first.
    dlg_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(dlg_.get()));
    // Two rounds show that a second start presents the card again and counts from card 1 rather
    // than going on from the first.
    for (int start = 0; start < 2; ++start) {
      W(kIdCmd)->setFocus();
      QTRY_COMPARE(QApplication::focusWidget(), W(kIdCmd));
      QString lines;
      QTimer poll;
      // The watch dialog opens later, inside UseContextMenu, so a repeating timer looks for it. It
      // goes on polling until the typed text has reached <Enter>, since before that the line may
      // be incomplete.
      connect(&poll, &QTimer::timeout, this, [&] {
        auto* watch = qobject_cast<WatchDialog*>(QApplication::activeModalWidget());
        if (!watch || !watch->Lines().contains(QStringLiteral("<Enter>"))) return;
        poll.stop();
        // The lines are copied before the dialog is closed, because it is gone once UseContextMenu
        // returns.
        lines = watch->Lines();
        watch->reject();
      });
      poll.start(10);
      UseContextMenu(QStringLiteral("Watch reader..."));
      // The card's UID 04A1B2C3 in decimal, as the reader types it, each time anew.
      QVERIFY2(lines.startsWith(QStringLiteral("card 1: 77705923<Enter>  pauses: ")),
               qPrintable(lines));
      QTRY_COMPARE(QApplication::focusWidget(), W(kIdCmd));
    }
  }

  void setReadsTheChosenCardTypeBoxes() {
    Click(kIdIso14443aData);
    Click(kIdUltralight);
    // Index and block number agree because the list counts from 0. Block 8 must come back as the
    // argument of the first script.
    W<QComboBox>(kIdUltralightStartBlock)->setCurrentIndex(8);
    TypeInto(kIdUltralightBlockNum, QStringLiteral("1"));
    W<QComboBox>(kIdKeyValue)->setCurrentIndex(1);  // Enter
    Click(kIdSet);
    QCOMPARE(dlg_->StatusText(), QStringLiteral("Set Config Success!"));
    const auto scripts = Reader().scripts;
    // Guards front and back, which need a list that is not empty, and asks for at least one script
    // between the read and the key.
    QVERIFY(scripts.size() >= 3);
    QVERIFY(scripts.front() == tavrix::ReadUltralightBlock(8));
    QVERIFY(scripts.back() == tavrix::OutputKeyValue(tavrix::key_usage::kEnter));
  }

  // Four hex digits are given where a MifareOne key has twelve. The message must name that
  // mistake, which shows that the error found while building the scripts reaches the status line.
  void setReportsTheProceduresError() {
    Click(kIdIso14443aData);
    TypeInto(kIdKeyData, QStringLiteral("FFFF"));
    Click(kIdSet);
    QCOMPARE(dlg_->StatusText(), QStringLiteral("Mifare one Key Data length error!"));
  }

  void fileDialogCancelledKeepsThePath() {
    int calls = 0;
    dlg_->SetFileChooser([&](QWidget* owner) -> std::optional<QString> {
      ++calls;
      // QCOMPARE contains a plain return, which does not compile in a function that returns a
      // value. The inner lambda returns nothing and gives it a place to return from.
      [&] { QCOMPARE(owner, dlg_.get()); }();
      return std::nullopt;
    });
    // Text set from code reaches the model too, since the window listens to every change of the
    // text and not just to typing.
    W<QLineEdit>(kIdScriptPath)->setText(QStringLiteral("kept.cfg"));
    Click(kIdOpenConfig);
    QCOMPARE(calls, 1);
    // Cancelling the open dialog is reported like a failure, and the path in the box stays.
    // Cancelling the save dialog behaves differently: it leaves the status line alone.
    QCOMPARE(dlg_->StatusText(), QStringLiteral("Open file failure!"));
    QCOMPARE(W<QLineEdit>(kIdScriptPath)->text(), QStringLiteral("kept.cfg"));
  }

  void realFileDialogOffersBothFilters() {
    // Puts the dialog of the real program in place, so this test covers the filter texts that a
    // replaced chooser would skip.
    dlg_->SetFileChooser(&CTavrixDlg::ChooseWithFileDialog);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("reader.cfg"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QStringList filters;
    bool allFilesListsDotless = false;
    // The dialog is modal and blocks the click below until it closes. The callback is queued first
    // and runs from the dialog's own event loop.
    QTimer::singleShot(0, this, [&] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (!dialog) return;
      // The entries as the dialog shows them.
      if (auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))) {
        for (int i = 0; i < types->count(); ++i) filters << types->itemText(i);
      }
      // The all-files entry's pattern lists names without a dot too.
      allFilesListsDotless = dialog->nameFilters().value(1) == QLatin1String("(*.*) (*)");
      dialog->selectFile(path);
      // QFileDialog makes accept protected, while it is public in QDialog. The call through the
      // base still reaches the file dialog's version, because the function is virtual.
      static_cast<QDialog*>(dialog)->accept();  // as the Open button does
    });
    Click(kIdOpenConfig);
    // The box shows the names without their patterns. The list behind it still has both, which is
    // why the pattern of the second entry is checked separately.
    QCOMPARE(filters, (QStringList{QStringLiteral("VOK Config(*.cfg)"), QStringLiteral("(*.*)")}));
    QVERIFY(allFilesListsDotless);
    QCOMPARE(dlg_->StatusText(), QStringLiteral("Open file successful!"));
    QCOMPARE(W<QLineEdit>(kIdScriptPath)->text(), QDir::toNativeSeparators(path));
  }

  void loadConfigLoadsTheChosenFile() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("two scripts.cfg"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The file mixes what a hand-written script may contain: a comment line, bytes with and
    // without blanks, and capital and small hex digits. Only the S lines are expected in the
    // reader; the R lines are no scripts to store.
    file.write("// two scripts\r\nS001:01 02 03\r\nR001:00E4\r\nS002:0a0B\r\nR002:00 E4\r\n");
    file.close();
    dlg_->SetFileChooser([&](QWidget*) { return std::optional<QString>(path); });

    Click(kIdOpenConfig);
    QCOMPARE(dlg_->StatusText(), QStringLiteral("Open file successful!"));
    QCOMPARE(W<QLineEdit>(kIdScriptPath)->text(), path);
    // Opening from slot 1 must fill slot 1's box alone.
    QCOMPARE(W<QLineEdit>(kIdSecondScriptPath)->text(), QString());
    QVERIFY(Reader().outputLog.empty());  // choosing a file does not load it

    // A load writes the interval along with the scripts. A value other than the start value of 16
    // shows that it came from the box.
    TypeInto(kIdInterval, QStringLiteral("20"));
    Click(kIdLoadConfig);
    QCOMPARE(dlg_->StatusText(), QStringLiteral("Load Config Success!"));
    const auto reader = Reader();
    QVERIFY(reader.scripts == (std::vector<Bytes>{{0x01, 0x02, 0x03}, {0x0A, 0x0B}}));
    QCOMPARE(int(reader.interval), 20);
    // The reader counts its slots from 0, so the window's slot 1 is number 0 here.
    QCOMPARE(int(reader.slot), 0);
    QVERIFY(reader.started);
    // The length is counted in bytes of the file, including the comment line and the line ends.
    QCOMPARE(dlg_->ScriptTextOfLastLoad().length, std::size_t(file.size()));
  }

  // The path box is empty at the start. The load must stop there with a request for a file and
  // send nothing to the reader.
  void loadConfigWithoutPathAsksForAFile() {
    Click(kIdLoadConfig);
    QCOMPARE(dlg_->StatusText(), QStringLiteral("Please open *.cfg file!"));
    QVERIFY(Reader().outputLog.empty());
  }

  // Saves the choices, loads the file into the reader and then runs Set with the same choices.
  // Both ways must leave identical scripts, so a change in how either builds them is noticed here.
  void savedSetChoicesLoadAsASetWrites() {
    // A MifareOne choice: two blocks from block 4 with KeyB, in decimal, then Enter.
    Click(kIdIso14443aData);
    // Index 1 is KeyB. It differs from the start value, as do the other choices made here, so a
    // choice that got lost on the way would show in the scripts.
    W<QComboBox>(kIdKeyNum)->setCurrentIndex(1);
    W<QComboBox>(kIdMifareStartBlock)->setCurrentIndex(4);
    TypeInto(kIdMifareBlockNum, QStringLiteral("2"));
    Click(kIdDecimal);
    W<QComboBox>(kIdKeyValue)->setCurrentIndex(1);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = QDir::toNativeSeparators(dir.filePath(QStringLiteral("site 1.cfg")));
    int calls = 0;
    AnswerSaveDialog(path, &calls);

    const QString entry = QStringLiteral("Save Set choices as script file...");
    // value(0) gives an empty string when no menu opened, where operator[] would read past the
    // end. The comparison also fixes that the entry comes first.
    QCOMPARE(UseContextMenu(entry).value(0), entry);
    QCOMPARE(calls, 1);
    QCOMPARE(dlg_->StatusText(), QStringLiteral("Set choices saved to ") + path);
    QVERIFY(QFile::exists(path));
    // The folder must hold the saved file and nothing beside it, so a temporary file left behind
    // by the save would fail here.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("site 1.cfg")});
    QCOMPARE(W<QLineEdit>(kIdScriptPath)->text(), path);
    // Saving touches no reader.
    QVERIFY(Reader().outputLog.empty());
    // A save asks for no wait either, unlike a Set or a write to the reader.
    QVERIFY(sleeper_->waits.empty());

    Click(kIdLoadConfig);
    QCOMPARE(dlg_->StatusText(), QStringLiteral("Load Config Success!"));
    const auto loaded = Reader();
    QCOMPARE(int(loaded.slot), 0);
    QVERIFY(loaded.started);
    // Guards the looks at the first and last script that follow. The read must name block 4, KeyB
    // and the start key of six FF bytes; the last script types Enter.
    QVERIFY(loaded.scripts.size() >= 4);
    QVERIFY(loaded.scripts.front() ==
            tavrix::ReadMifareBlock(4, tavrix::MifareKeyType::kKeyB,
                                    {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    QVERIFY(loaded.scripts.back() == tavrix::OutputKeyValue(tavrix::key_usage::kEnter));

    // Set with the same choices leaves exactly what the load left.
    Click(kIdSet);
    QCOMPARE(dlg_->StatusText(), QStringLiteral("Set Config Success!"));
    // Compared with the copy taken after the load, which the Set in between could not change.
    QVERIFY(Reader().scripts == loaded.scripts);
  }

  void ctrlSOpensTheSaveDialogAndCancelDoesNothing() {
    W<QLineEdit>(kIdScriptPath)->setText(QStringLiteral("kept.cfg"));
    // Taken before the shortcut, because a cancelled save must leave the message as it was,
    // whatever it said.
    const QString status = dlg_->StatusText();
    int calls = 0;
    AnswerSaveDialog(std::nullopt, &calls);
    // From a field, which has no Ctrl+S of its own.
    W(kIdScriptPath)->setFocus();
    // The key goes to the focused field and not to the window. The shortcut belongs to an action
    // of the window, so it has to work from inside an edit.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(calls, 1);
    QCOMPARE(dlg_->StatusText(), status);
    QCOMPARE(W<QLineEdit>(kIdScriptPath)->text(), QStringLiteral("kept.cfg"));
  }

  // Covers the two ways a save can end without a file: the choices are refused, or the file cannot
  // be written. The last column tells whether the system's own reason follows the fixed part of
  // the message.
  void unsavedSetChoicesWriteNoFile_data() {
    QTest::addColumn<QString>("keyData");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("status");  // {path} stands for the chosen path
    QTest::addColumn<bool>("reasonFollows");
    QTest::newRow("choices Set refuses")
        << QStringLiteral("FFFF") << QStringLiteral("site.cfg")
        << QStringLiteral("Mifare one Key Data length error!") << false;
    // A missing folder fails for root too, where a read-only one would not.
    QTest::newRow("folder missing")
        << QStringLiteral("FFFFFFFFFFFF") << QStringLiteral("missing/site.cfg")
        << QStringLiteral("Save file failure: {path}: ") << true;
  }

  void unsavedSetChoicesWriteNoFile() {
    QFETCH(QString, keyData);
    QFETCH(QString, name);
    QFETCH(QString, status);
    QFETCH(bool, reasonFollows);
    // Enables the key field and makes the key part of the choices; with UID chosen the short key
    // would not matter.
    Click(kIdIso14443aData);
    TypeInto(kIdKeyData, keyData);
    W<QLineEdit>(kIdScriptPath)->setText(QStringLiteral("kept.cfg"));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = QDir::toNativeSeparators(dir.filePath(name));
    int calls = 0;
    AnswerSaveDialog(path, &calls);
    UseContextMenu(QStringLiteral("Save Set choices as script file..."));
    // The chooser is called once in both rows, so the refused choices count as one answered dialog
    // too.
    QCOMPARE(calls, 1);
    // The path is known only now, since the folder is made for this run. replace changes the
    // fetched copy of the text and returns it.
    const QString expected = status.replace(QStringLiteral("{path}"), path);
    // The reason comes from the system and may differ between machines. The test asks that
    // something follows the prefix, not what it says.
    if (reasonFollows) {
      QVERIFY2(
          dlg_->StatusText().startsWith(expected) && dlg_->StatusText().size() > expected.size(),
          qPrintable(dlg_->StatusText()));
    } else {
      QCOMPARE(dlg_->StatusText(), expected);
    }
    // Looks for entries of any kind: neither a partly written file nor the missing folder may have
    // been created.
    QVERIFY(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    QCOMPARE(W<QLineEdit>(kIdScriptPath)->text(), QStringLiteral("kept.cfg"));
  }

  // A message longer than the status line is cut in the middle where it names a file (its
  // start and its end stay in view), whole in the tooltip, and leaves the window's width alone;
  // a short one has no tooltip.
  void longStatusIsElidedWithTheWholeTextAsTooltip() {
    auto* status = W<ui_common::StatusLine>(kIdStatus);
    // Measured before the long messages, to be compared after the first of them.
    const int width = dlg_->width();
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The folder named by 150 letters does not exist, so the save fails and its message holds the
    // whole path, which is far longer than the line.
    const QString path =
        QDir::toNativeSeparators(dir.filePath(QString(150, QLatin1Char('m')) + "/site.cfg"));
    int calls = 0;
    AnswerSaveDialog(path, &calls);
    dlg_->OnSaveSetChoices();
    const QString message = dlg_->StatusText();
    QVERIFY2(message.startsWith(QStringLiteral("Save file failure: ") + path), qPrintable(message));
    QCOMPARE(status->toolTip(), message);
    // Splits the shown text at the ellipsis character, U+2026. What stands before it must be the
    // start of the message and what follows must be its end. The ellipsis may be neither first nor
    // last, so that something of both ends is in view.
    const auto expectCutInTheMiddle = [&](const QString& whole) {
      const QString shown = status->ShownText();
      const qsizetype cut = shown.indexOf(QChar(0x2026));
      QVERIFY2(cut > 0 && cut < shown.size() - 1, qPrintable(shown));
      QVERIFY2(whole.startsWith(shown.left(cut)), qPrintable(shown));
      QVERIFY2(whole.endsWith(shown.mid(cut + 1)), qPrintable(shown));
      // The cut text is measured in the line's own font and must fit the room inside its margins.
      QVERIFY(status->fontMetrics().horizontalAdvance(shown) <= status->contentsRect().width());
    };
    expectCutInTheMiddle(message);
    QCOMPARE(dlg_->width(), width);

    // A saved file's name stays readable at the end of the line.
    const QString saved = QDir::toNativeSeparators(
        dir.filePath(QString(150, QLatin1Char('a')) + QStringLiteral("-choices.cfg")));
    AnswerSaveDialog(saved, &calls);
    dlg_->OnSaveSetChoices();
    QCOMPARE(dlg_->StatusText(), QStringLiteral("Set choices saved to ") + saved);
    expectCutInTheMiddle(dlg_->StatusText());
    QVERIFY2(status->ShownText().endsWith(QStringLiteral("-choices.cfg")),
             qPrintable(status->ShownText()));

    // A short message must take the tooltip of the long one away; otherwise hovering would still
    // show the old text.
    dlg_->OnRefresh();
    QCOMPARE(status->ShownText(), QStringLiteral("Find device successful."));
    QVERIFY(status->toolTip().isEmpty());
  }

  // A tooltip is shown in lines of a readable width, each word of it kept.
  void tooltipsWrapBetweenWords() {
    QWidget* interval = W(kIdInterval);
    const QString tip = interval->toolTip();
    // Makes sure the test means something: the tip is wider than 80 average characters, while the
    // lines below may have at most 60, so it cannot fit in one line.
    QVERIFY(QFontMetrics(QToolTip::font()).horizontalAdvance(tip) >
            QFontMetrics(QToolTip::font()).averageCharWidth() * 80);
    // The event is sent straight to the control, which spares the test the delay of real hovering.
    QHelpEvent hover(QEvent::ToolTip, QPoint(4, 4), interval->mapToGlobal(QPoint(4, 4)));
    QCoreApplication::sendEvent(interval, &hover);
    QLabel* shown = nullptr;
    // Qt shows tooltips in a private top-level label and offers no access to it, so it is found by
    // its object name. Hidden ones are passed over.
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (w->objectName() == QLatin1String("qtooltip_label") && w->isVisible()) {
        shown = qobject_cast<QLabel*>(w);
      }
    }
    QVERIFY(shown != nullptr);
    const QStringList lines = shown->text().split(QLatin1Char('\n'));
    QVERIFY2(lines.size() >= 2, qPrintable(shown->text()));
    // Joining the lines with single blanks must give the original text. That holds only if the
    // breaks replaced blanks and no word was split or lost.
    QCOMPARE(lines.join(QLatin1Char(' ')), tip);
    const QFontMetrics metrics(shown->font());
    for (const QString& line : lines) {
      QVERIFY2(metrics.horizontalAdvance(line) <= metrics.averageCharWidth() * 60,
               qPrintable(line));
    }
    // Removes the tip so that it does not stay on the screen into the next test.
    QToolTip::hideText();
  }

  void realSaveDialogAddsTheScriptExtension() {
    dlg_->SetSaveFileChooser(&CTavrixDlg::ChooseSaveFileWithDialog);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QStringList filters;
    bool saving = false;
    // Queued before the key press for the same reason as with the open dialog: the save dialog
    // blocks until it is closed.
    QTimer::singleShot(0, this, [&] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (!dialog) return;
      saving = dialog->acceptMode() == QFileDialog::AcceptSave;
      if (auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))) {
        for (int i = 0; i < types->count(); ++i) filters << types->itemText(i);
      }
      // The name as the user types it, without the extension.
      dialog->setDirectory(dir.path());
      // The name has no extension. The file expected below is site.cfg, so the dialog must have
      // added it.
      dialog->selectFile(QStringLiteral("site"));
      static_cast<QDialog*>(dialog)->accept();  // as the Save button does
    });
    // Goes through the shortcut, the action and the real dialog, where the other save tests answer
    // with a replaced chooser.
    QTest::keyClick(dlg_.get(), Qt::Key_S, Qt::ControlModifier);
    QVERIFY(saving);
    // Saving offers the script filter alone; the entry for all files belongs to the open dialog.
    QCOMPARE(filters, QStringList{QStringLiteral("VOK Config(*.cfg)")});
    const QString path = QDir::toNativeSeparators(dir.filePath(QStringLiteral("site.cfg")));
    QCOMPARE(dlg_->StatusText(), QStringLiteral("Set choices saved to ") + path);
    QVERIFY(QFile::exists(path));
    QCOMPARE(W<QLineEdit>(kIdScriptPath)->text(), path);
  }

  // Identical readers show where each is plugged in; an action uses the row chosen, whatever
  // the box shows.
  void identicalReadersShowTheirLocationAndTheRowIsUsed() {
    // Open adds at most one reader, so the setup is repeated here with two. The window still goes
    // before the backend it refers to.
    dlg_.reset();
    sim_ = std::make_unique<reader_sim::SimBackend>();
    sim_->AddReader();
    sim_->AddReader();
    sleeper_ = std::make_unique<reader_link::RecordingSleeper>();
    dlg_ = std::make_unique<CTavrixDlg>(*sim_, *sleeper_);
    dlg_->show();
    QVERIFY(QTest::qWaitForWindowExposed(dlg_.get()));
    auto* box = W<QComboBox>(kIdReaderBox);
    QCOMPARE(box->count(), 2);
    // Both readers have the same name, so the location is added to tell them apart. A lone reader
    // is listed without it, as startsWithDefaultsAndTheFoundReader checks.
    QCOMPARE(box->itemText(0), QStringLiteral("Simulated Reader (sim-1)"));
    QCOMPARE(box->itemText(1), QStringLiteral("Simulated Reader (sim-2)"));
    box->setCurrentIndex(1);
    TypeInto(kIdInterval, QStringLiteral("9"));
    LeaveField();
    Click(kIdSetTime);
    QCOMPARE(dlg_->StatusText(), QStringLiteral("Set Time Success!"));
    int first = 0;
    int second = 0;
    sim_->WithReader(0, [&](reader_sim::SimReaderModel& m) { first = m.interval; });
    sim_->WithReader(1, [&](reader_sim::SimReaderModel& m) { second = m.interval; });
    // The first reader keeps its start value of 16, and 9 arrives at the second. If the action
    // looked the reader up by name, it could hit the wrong one of the two.
    QCOMPARE(first, 16);
    QCOMPARE(second, 9);
  }

  // The limit applies when the box is left: 300 becomes 255, while 7 is within the range and
  // stays.
  void keyIntervalIsClampedAndWritten() {
    TypeInto(kIdInterval, QStringLiteral("300"));
    LeaveField();
    QCOMPARE(W<QLineEdit>(kIdInterval)->text(), QStringLiteral("255"));
    TypeInto(kIdInterval, QStringLiteral("7"));
    LeaveField();
    QCOMPARE(W<QLineEdit>(kIdInterval)->text(), QStringLiteral("7"));
    // Gives the reader a slot other than the start value, so that the last check can tell whether
    // writing the interval changed it.
    sim_->WithReader(0, [](reader_sim::SimReaderModel& m) { m.slot = 1; });
    Click(kIdSetTime);
    QCOMPARE(dlg_->StatusText(), QStringLiteral("Set Time Success!"));
    QCOMPARE(int(Reader().interval), 7);
    QCOMPARE(int(Reader().slot), 1);
  }

  // Types the two bytes in small letters and pastes a tab with a third byte. The tab counts as a
  // blank, stays in the box and separates the bytes.
  void cmdPreviewOnLeavingTheBox() {
    TypeInto(kIdCmd, QStringLiteral("e0 03"));
    // A tab reaches the box only by pasting; typing it moves the focus.
    QGuiApplication::clipboard()->setText(QStringLiteral("\t01"));
    QTest::keySequence(W(kIdCmd), QKeySequence::Paste);
    LeaveField();
    QCOMPARE(W<QLineEdit>(kIdCmd)->text(), QStringLiteral("E0 03\t01"));
    // Three bytes and three more give the length 06, and the check byte is 06 ^ E0 ^ 03 ^ 01 = E4.
    QCOMPARE(W<QLineEdit>(kIdHeader)->text(), QStringLiteral("000600"));
    QCOMPARE(W<QLineEdit>(kIdXor)->text(), QStringLiteral("E4"));
    // A good command clears the status line, which still showed the result of the search for
    // readers.
    QCOMPARE(dlg_->StatusText(), QString());

    // Three hex digits leave half a byte. The preview of the last good command stays, the message
    // reports the length, and the focus is moved back to the box so that the text can be
    // corrected.
    TypeInto(kIdCmd, QStringLiteral("ABC"));
    LeaveField();
    QCOMPARE(dlg_->StatusText(), QStringLiteral("CMD Length Err!"));
    QCOMPARE(W<QLineEdit>(kIdHeader)->text(), QStringLiteral("000600"));
    QCOMPARE(W<QLineEdit>(kIdXor)->text(), QStringLiteral("E4"));
    QCOMPARE(QApplication::focusWidget(), W(kIdCmd));
  }

  // Sends the command the window starts with, E0 03, so no typing is needed.
  void sendShowsTheResponse() {
    Click(kIdSend);
    QCOMPARE(dlg_->StatusText(), QStringLiteral("Send Command Success!"));
    // The reader's answer frame from the length field through its check byte.
    QCOMPARE(W<QLineEdit>(kIdResponse)->text(), QStringLiteral("000400E0E4"));
    const auto log = Reader().outputLog;
    QCOMPARE(log.size(), std::size_t{1});
    // Compares the first seven bytes of the output: the header 00 05 00 with one more zero byte in
    // front, the command E0 03 and the check byte E6. What fills the rest of the report is left
    // open.
    QVERIFY((Bytes(log[0].begin(), log[0].begin() + 7) ==
             Bytes{0x00, 0x00, 0x05, 0x00, 0xE0, 0x03, 0xE6}));
  }

  void failedSendKeepsTheResponse() {
    // The second input from the reader fails. The first Send therefore gets its answer and the
    // second does not, with the same window and the same command.
    Open(true, reader_sim::SimFaults{.failInputNth = 2});
    Click(kIdSend);
    QCOMPARE(dlg_->StatusText(), QStringLiteral("Send Command Success!"));
    const QString shown = W<QLineEdit>(kIdResponse)->text();
    QCOMPARE(shown, QStringLiteral("000400E0E4"));

    Click(kIdSend);
    QCOMPARE(dlg_->StatusText(), QStringLiteral("Send Command Err!"));
    // A failed Send reports the error in the status line but keeps the last answer in its box.
    QCOMPARE(W<QLineEdit>(kIdResponse)->text(), shown);

    // The second way to fail: the typed name belongs to no reader, so the Send stops before it
    // reaches one. The old answer has to survive this too.
    auto* box = W<QComboBox>(kIdReaderBox);
    box->setFocus();
    box->lineEdit()->selectAll();
    QTest::keyClicks(box->lineEdit(), QStringLiteral("Other"));
    Click(kIdSend);
    QCOMPARE(dlg_->StatusText(), QStringLiteral("Please make sure device is valid!"));
    QCOMPARE(W<QLineEdit>(kIdResponse)->text(), shown);
  }

  // Editable boxes pass their text on exactly as typed: nothing completes it or changes its
  // case, and leaving the box selects no item that merely resembles it.
  void typedBoxTextStaysAsTyped_data() {
    // The texts typed are either the beginning of an entry or the entry in another letter case,
    // which is where completion or a lenient match would alter them. The status must be the error
    // for unknown text, so the model has to compare exactly.
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("status");
    const QString keyValueErr = QStringLiteral("Output Key Value Err!");
    const QString keyNumErr = QStringLiteral("Mifare one Key Num error!");
    const QString noReader = QStringLiteral("Please make sure device is valid!");
    QTest::newRow("Key Value prefix")
        << int(kIdKeyValue) << QStringLiteral("E") << int(kIdSet) << keyValueErr;
    QTest::newRow("Key Value in lower case")
        << int(kIdKeyValue) << QStringLiteral("enter") << int(kIdSet) << keyValueErr;
    QTest::newRow("KeyNum prefix")
        << int(kIdKeyNum) << QStringLiteral("key") << int(kIdSet) << keyNumErr;
    QTest::newRow("KeyNum in lower case")
        << int(kIdKeyNum) << QStringLiteral("keya") << int(kIdSet) << keyNumErr;
    // The reader box is tried with Send and the others with Set, because the message must come
    // from an action that reads the box in question.
    QTest::newRow("reader name prefix")
        << int(kIdReaderBox) << QStringLiteral("Sim") << int(kIdSend) << noReader;
    QTest::newRow("reader name in lower case")
        << int(kIdReaderBox) << QStringLiteral("simulated reader") << int(kIdSend) << noReader;
  }

  void typedBoxTextStaysAsTyped() {
    QFETCH(int, id);
    QFETCH(QString, typed);
    QFETCH(int, button);
    QFETCH(QString, status);
    Click(kIdIso14443aData);  // enables KeyNum
    auto* box = W<QComboBox>(id);
    box->setFocus();
    // Selects the old text so that the first key replaces it. The keys go to the inner text box,
    // which is the widget that takes typing.
    box->lineEdit()->selectAll();
    QTest::keyClicks(box->lineEdit(), typed);
    LeaveField();
    QCOMPARE(box->currentText(), typed);
    Click(button);
    QCOMPARE(dlg_->StatusText(), status);
    // Checked again after the action, since showing the model's state could have written an
    // entry's text into the box.
    QCOMPARE(box->currentText(), typed);
  }

  // A name that no reader has must not fall back to the row chosen before: nothing may be sent to
  // the reader. Refresh then puts the found reader's name back into the box.
  void typedReaderNameOpensNothing() {
    auto* box = W<QComboBox>(kIdReaderBox);
    box->setFocus();
    box->lineEdit()->selectAll();
    QTest::keyClicks(box->lineEdit(), QStringLiteral("Other"));
    Click(kIdSend);
    QCOMPARE(dlg_->StatusText(), QStringLiteral("Please make sure device is valid!"));
    QVERIFY(Reader().outputLog.empty());

    Click(kIdRefresh);
    QCOMPARE(box->currentText(), QStringLiteral("Simulated Reader"));
    QCOMPARE(dlg_->StatusText(), QStringLiteral("Find device successful."));
  }

  void enterInAFieldClosesNothing_data() {
    QTest::addColumn<int>("id");
    QTest::newRow("interval") << int(kIdInterval);
    QTest::newRow("CMD") << int(kIdCmd);
    QTest::newRow("script path") << int(kIdScriptPath);
    QTest::newRow("length") << int(kIdLength);
    QTest::newRow("reader box") << int(kIdReaderBox);
  }

  // Enter in a dialog usually presses its default button. Here it must neither press one nor close
  // the window, from any of the fields listed in the rows.
  void enterInAFieldClosesNothing() {
    QFETCH(int, id);
    QWidget* target = W(id);
    // For a drop-down the inner text box is the target, as it is the one that gets the keys while
    // the user types.
    if (auto* box = qobject_cast<QComboBox*>(target)) target = box->lineEdit();
    int clicks = 0;
    // Counts clicks on every push button of the window, so one pressed by Enter shows whichever it
    // was.
    for (auto* button : dlg_->findChildren<QPushButton*>()) {
      connect(button, &QPushButton::clicked, this, [&clicks] { ++clicks; });
    }
    target->setFocus();
    QTest::keyClick(target, Qt::Key_Return);
    // The Return key and the Enter key of the number pad have different codes, so both are tried.
    QTest::keyClick(target, Qt::Key_Enter);
    QVERIFY(dlg_->isVisible());
    QCOMPARE(clicks, 0);
    QCOMPARE(W<QComboBox>(kIdReaderBox)->count(), 1);

    // Escape still closes the window, which shows that the keys reached it and that nothing but
    // Enter is held back.
    QTest::keyClick(target, Qt::Key_Escape);
    QVERIFY(!dlg_->isVisible());
  }

  void enterOnAButtonPressesThatButtonOnly() {
    // Counts by button. Comparing the keys with the one button expected proves both that it was
    // pressed and that no other was.
    QMap<QPushButton*, int> clicks;
    for (auto* button : dlg_->findChildren<QPushButton*>()) {
      connect(button, &QPushButton::clicked, this, [&clicks, button] { ++clicks[button]; });
    }
    // The order is chosen so that a row's message differs from the one before it. Refresh is not
    // first because the window starts with the very message it gives.
    const std::pair<int, const char*> presses[] = {{kIdSetTime, "Set Time Success!"},
                                                   {kIdRefresh, "Find device successful."},
                                                   {kIdSet, "Set Config Success!"},
                                                   {kIdSend, "Send Command Success!"}};
    for (const auto& [id, status] : presses) {
      clicks.clear();
      auto* button = W<QPushButton>(id);
      button->setFocus();
      QTest::keyClick(button, Qt::Key_Return);
      QCOMPARE(clicks.keys(), QList<QPushButton*>{button});
      QCOMPARE(clicks[button], 1);
      QCOMPARE(dlg_->StatusText(), QLatin1String(status));
      QVERIFY(dlg_->isVisible());
    }
  }

  void diagnoseEntryShowsTheReportToCopy() {
    // The fixed answers replace those of the machine, so the report does not depend on the
    // keyboard layout or the access rules where the test runs.
    dlg_->SetDiagnosticsProbe(std::make_unique<FixedProbe>());
    QString report;
    QString copied;
    bool readOnly = false;
    // The menu comes first; the dialog opens once its entry is chosen.
    QTimer watch;
    // The dialog opens from within UseContextMenu and blocks it. The timer waits for it, takes
    // what is needed and closes it.
    connect(&watch, &QTimer::timeout, this, [&] {
      auto* dialog = qobject_cast<ui_common::DiagnoseDialog*>(QApplication::activeModalWidget());
      if (!dialog) return;
      watch.stop();
      report = dialog->Report();
      auto* text = dialog->findChild<QPlainTextEdit*>();
      readOnly = text != nullptr && text->isReadOnly();
      for (auto* button : dialog->findChildren<QPushButton*>()) {
        if (button->text() == QStringLiteral("Copy")) button->click();
      }
      // Read while the dialog is still open, right after the button was pressed; the comparison
      // follows once the menu call has returned.
      copied = QApplication::clipboard()->text();
      dialog->accept();
    });
    watch.start(10);
    UseContextMenu(QStringLiteral("Diagnose..."));
    QCOMPARE(report,
             QStringLiteral("ok    reader: \"Simulated Reader\" at sim:0 (19f5:1009), plugged in "
                            "at usb-0000:00:14.0-2 is listed\n"
                            "ok    commands: \"Simulated Reader\" at sim:0: its configuration "
                            "interface has no interrupt OUT endpoint; commands go as SET_REPORT\n"
                            "warn  keyboard layout: \"fr\" (X display :0): the reader's key "
                            "strokes type other characters: 1 types as &; a types as q\n"
                            "      fix: switch the desktop to a US layout while the reader types "
                            "(for this session: setxkbmap us), or add one beside yours in the "
                            "desktop's keyboard settings\n"));
    QVERIFY(readOnly);
    QCOMPARE(copied, report);
    // Looking is all it does: the status line and the reader box are as they were.
    QCOMPARE(dlg_->StatusText(), QStringLiteral("Find device successful."));
  }

  // What a Set from the window writes into the history, "History..." lists for the chosen
  // reader, and Copy puts on the clipboard: the selected rows, or all of them.
  void historyEntryListsTheWindowsRowsToCopy() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The database lies in the temporary folder. The recorder is declared after the folder and so
    // is closed before the folder is deleted.
    ui_common::ActionRecorder recorder(
        (dir.path() + QStringLiteral("/history.sqlite3")).toStdString(), "tavrix " TB_VERSION);
    dlg_->RecordInto(&recorder);
    // Two actions are made, first the interval and then the Set. The click on Decimal between them
    // is a choice and no action, so two rows are expected.
    W<QPushButton>(kIdSetTime)->click();
    Click(kIdDecimal);
    W<QPushButton>(kIdSet)->click();
    QCOMPARE(dlg_->StatusText(), QStringLiteral("Set Config Success!"));
    QStringList lines;
    QString listName;
    QString allCopied;
    QString oneCopied;
    bool listFocused = false;
    QTimer watch;
    connect(&watch, &QTimer::timeout, this, [&] {
      auto* dialog = qobject_cast<ui_common::HistoryDialog*>(QApplication::activeModalWidget());
      if (!dialog) return;
      watch.stop();
      QListWidget* list = dialog->List();
      for (int i = 0; i < list->count(); ++i) lines << list->item(i)->text();
      listName = list->accessibleName();
      // Asks the dialog for its own focus widget, which works even if the window is not the active
      // one.
      listFocused = dialog->focusWidget() == list;
      QPushButton* copy = nullptr;
      for (auto* button : dialog->findChildren<QPushButton*>()) {
        if (button->accessibleName() == QStringLiteral("Copy")) copy = button;
      }
      if (copy == nullptr) qFatal("the History dialog has no Copy button");
      // Pressed before a row is selected by the test, so the text it gives is that of the whole
      // list.
      copy->click();
      allCopied = QApplication::clipboard()->text();
      // From the keyboard: the second row selected, Ctrl+C in the list.
      list->setCurrentRow(1, QItemSelectionModel::ClearAndSelect);
      // The key goes to the list, which must handle the copy itself.
      QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
      oneCopied = QApplication::clipboard()->text();
#ifdef TAVRIX_HISTORY_PNG
      // Saved in builds that define the macro; no check depends on the picture.
      dialog->grab().save(QStringLiteral(TAVRIX_HISTORY_PNG));
#endif
      dialog->accept();
    });
    watch.start(10);
    UseContextMenu(QStringLiteral("History..."));
    QCOMPARE(lines.size(), 2);
    // Newest first, as the history command prints them.
    QVERIFY2(lines[0].contains(QStringLiteral(
                 "tavrix " TB_VERSION "   set   sim-1   Simulated Reader   ok   --operation uid")),
             qPrintable(lines[0]));
    QVERIFY2(lines[0].contains(QStringLiteral("--format decimal")), qPrintable(lines[0]));
    // The interval action came first and therefore stands last. Its value is 16 because the box
    // still has its start value.
    QVERIFY2(lines[1].contains(
                 QStringLiteral("   interval   sim-1   Simulated Reader   ok   interval 16   ")),
             qPrintable(lines[1]));
    QCOMPARE(listName, QStringLiteral("Actions on this reader"));
    QVERIFY(listFocused);
    // The copied text ends with a line break, which would give an empty last part; skipping empty
    // parts leaves the two rows.
    const QStringList copiedLines = allCopied.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(copiedLines.size(), 2);
    QVERIFY(copiedLines[0].contains(QStringLiteral("\tset\tsim-1\tSimulated Reader\tok\t")));
    // Copying one row must give exactly the second line of the full copy with its line break, so
    // both ways share one format.
    QCOMPARE(oneCopied, copiedLines[1] + QLatin1Char('\n'));
    // Looking changes nothing: the status line is the Set's.
    QCOMPARE(dlg_->StatusText(), QStringLiteral("Set Config Success!"));
    // The window was given a plain pointer to the recorder, a local of this test. It has to go
    // now, since cleanup would destroy it after the recorder.
    dlg_.reset();
  }

  void readerListFollowsThePlug() {
    dlg_.reset();
    // Wraps the simulated backend: it counts the searches for readers and can hide readers by
    // their path. The old window was destroyed first, because the new one has to be built on the
    // wrapper.
    PluggableBackend plugs(*sim_);
    dlg_ = std::make_unique<CTavrixDlg>(plugs, *sleeper_);
    auto monitor = std::make_unique<ui_common::DeviceMonitor>();
    // Plain pointers are kept before the ownership goes to the window, so the test can still send
    // the events and end the wait. They are valid as long as the window is.
    ui_common::DeviceMonitor* events = monitor.get();
    auto timer = std::make_unique<ui_common::HandSettleTimer>();
    ui_common::HandSettleTimer* settle = timer.get();
    dlg_->SetDeviceMonitor(std::move(monitor), std::move(timer));
    auto* box = W<QComboBox>(kIdReaderBox);

    // Nothing changed: no word in the status line, the last action's message stays.
    dlg_->OnSend();
    QCOMPARE(dlg_->StatusText(), QStringLiteral("Send Command Success!"));
    int before = plugs.enumerations;
    // An event by itself starts the settling time and no search, as the unchanged count shows. End
    // then plays that time running out, and one search follows.
    emit events->Changed();
    QCOMPARE(settle->lastMs, ui_common::PlugFollower::kSettleMs);
    QCOMPARE(plugs.enumerations.load(), before);
    QVERIFY(settle->End());
    QCOMPARE(plugs.enumerations.load(), before + 1);
    QCOMPARE(dlg_->StatusText(), QStringLiteral("Send Command Success!"));

    // A plug-in is a burst of events and one discovery once it settles; the selection stays.
    sim_->AddReader({}, u"Second Reader");
    before = plugs.enumerations;
    emit events->Changed();
    // Two events before the time runs out must still lead to a single search, and the count may
    // not move before that.
    emit events->Changed();
    QCOMPARE(plugs.enumerations.load(), before);
    QVERIFY(settle->End());
    QCOMPARE(Items(box), (QStringList{"Simulated Reader", "Second Reader"}));
    QCOMPARE(plugs.enumerations.load(), before + 1);
    QCOMPARE(box->currentIndex(), 0);
    QCOMPARE(dlg_->StatusText(), QStringLiteral("Find device successful."));

    box->setCurrentIndex(1);
    sim_->AddReader({}, u"Third Reader");
    emit events->Changed();
    QVERIFY(settle->End());
    // The list has grown, but the second row was chosen and has to stay so in index and in text.
    QCOMPARE(box->count(), 3);
    QCOMPARE(box->currentIndex(), 1);
    QCOMPARE(box->currentText(), QStringLiteral("Second Reader"));

    // The chosen reader moved up a row: it stays chosen, found by its location.
    plugs.unplugged.insert("sim:0");
    emit events->Changed();
    QVERIFY(settle->End());
    // With the first reader gone, Second Reader moves from row 1 to row 0. Had the index been
    // kept, Third Reader would be chosen now.
    QCOMPARE(Items(box), (QStringList{"Second Reader", "Third Reader"}));
    QCOMPARE(box->currentIndex(), 0);
    QCOMPARE(box->currentText(), QStringLiteral("Second Reader"));

    // Takes away the two that are left. The list is empty, the box shows no leftover name, and the
    // status line tells the user.
    plugs.unplugged.insert({"sim:1", "sim:2"});
    emit events->Changed();
    QVERIFY(settle->End());
    QCOMPARE(box->count(), 0);
    QCOMPARE(dlg_->StatusText(), QStringLiteral("Not find any device!"));
    QCOMPARE(box->currentText(), QString());
    // The window refers to the local backend, so it must be destroyed before this function
    // returns.
    dlg_.reset();
  }

  // Shift+F10 and the Menu key open the window's menu from any control, an edit box included;
  // Escape then closes the menu and nothing else.
  void menuKeysOpenTheWindowsMenuAndEscapeClosesOnlyIt() {
    // The offscreen platform has no active window as this test needs it, so the test is skipped
    // there instead of failing.
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
      QSKIP("needs an X display with an active window: tavrix_window_for_screen_readers");
    }
    dlg_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(dlg_.get()));
    struct Case {
      int control;
      QKeyCombination key;
    };
    // One control of each kind is tried: an edit, a button, a radio and a drop-down. An edit has a
    // context menu of its own, which must not open in place of the window's.
    const Case cases[] = {
        {kIdCmd, Qt::SHIFT | Qt::Key_F10},
        {kIdCmd, QKeyCombination(Qt::Key_Menu)},
        {kIdSend, Qt::SHIFT | Qt::Key_F10},
        {kIdUid, QKeyCombination(Qt::Key_Menu)},
        {kIdMifareStartBlock, QKeyCombination(Qt::Key_Menu)},
    };
    // The MifareOne boxes take the focus once their card type is chosen.
    QWidget* iso14443a = W(kIdIso14443aData);
    QTest::mouseClick(iso14443a, Qt::LeftButton, {}, QPoint(8, iso14443a->height() / 2));
    for (const Case& c : cases) {
      QWidget* target = W(c.control);
      target->setFocus();
      QCoreApplication::processEvents();
      QStringList entries;
      // Runs while the menu is open, notes its entries and sends Escape to the menu itself. If no
      // menu opened, the list stays empty and the check below names the control.
      QTimer::singleShot(0, this, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return;
        for (QAction* action : menu->actions()) entries << action->text();
        QTest::keyClick(menu, Qt::Key_Escape);
      });
      // The combination is split because keyClick takes the key and the modifiers separately.
      QTest::keyClick(target, c.key.key(), c.key.keyboardModifiers());
      QVERIFY2(entries.contains(QStringLiteral("Diagnose...")),
               qPrintable(QString::number(c.control) + " " + entries.join('|')));
      QVERIFY(entries.contains(QStringLiteral("Save Set choices as script file...")));
      QCoreApplication::processEvents();
      // Had Escape gone on to the window, it would be closed by now.
      QVERIFY(dlg_->isVisible());
      QVERIFY(QApplication::activePopupWidget() == nullptr);
    }
  }

  void aboutEntryShowsTheAboutBox() {
    bool menuSeen = false;
    bool aboutSeen = false;
    QTimer::singleShot(0, this, [&] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (!menu) return;
      // A copy of the list, since it is used after the menu has been closed.
      const auto actions = menu->actions();
      // The window's own entry first, with its shortcut, then the About entry.
      menuSeen = actions.size() == 5 &&
                 actions[0]->text() == QStringLiteral("Save Set choices as script file...") &&
                 actions[0]->shortcut() == QKeySequence(Qt::CTRL | Qt::Key_S) &&
                 actions[1]->text() == QStringLiteral("Diagnose...") &&
                 actions[2]->text() == QStringLiteral("Watch reader...") &&
                 actions[3]->isSeparator() &&
                 actions[4]->text() == QStringLiteral("关于 Tavrix(&A)...");
      // The About box is modal and blocks the trigger below, so the look at it is queued
      // beforehand. It notes what it sees and presses the button, which lets the trigger return.
      QTimer::singleShot(0, this, [&] {
        QWidget* about = QApplication::activeModalWidget();
        // Without the box, the active modal widget is null or the main window; the flag then stays
        // false and the test fails at its end.
        if (!about || about == dlg_.get()) return;
        auto* ok = about->findChild<QPushButton*>();
        aboutSeen = about->windowTitle() == QStringLiteral("About Tavrix") && ok &&
                    ok->text() == QStringLiteral("确定") && ok->isDefault();
        if (ok) ok->click();
      });
      menu->close();
      actions.back()->trigger();
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5),
                            dlg_->mapToGlobal(QPoint(5, 5)));
    QCoreApplication::sendEvent(dlg_.get(), &event);
    QVERIFY(menuSeen);
    QVERIFY(aboutSeen);
    QVERIFY(dlg_->isVisible());
  }

  void opensAtTheTemplateSizeAndFitsASmallScreen() {
    // The limit of 720 below is in pixels, so the test holds for this resolution only and checks
    // it first.
    QCOMPARE(dlg_->logicalDpiY(), 96);
    const ui_common::DialogUnits du(dlg_->font());
    // The template's 436 x 408 dialog units, within a few.
    QVERIFY2(qAbs(dlg_->width() - du.X(436)) <= du.X(4),
             qPrintable(QString::number(dlg_->width())));
    QVERIFY2(qAbs(dlg_->height() - du.Y(408)) <= du.Y(4),
             qPrintable(QString::number(dlg_->height())));
    // 768 pixels less a taskbar and a title bar.
    QVERIFY2(dlg_->minimumHeight() < 720, qPrintable(QString::number(dlg_->minimumHeight())));
    // The user can make the window at least as narrow as the size it opens with.
    QVERIFY(dlg_->minimumWidth() <= du.X(436));
    QVERIFY(dlg_->isWindow());
    QCOMPARE(dlg_->windowType(), Qt::Window);

    // A larger window widens the long text boxes and no card box.
    QWidget* srixBox = W(kIdSrixStartBlock)->parentWidget();
    const int srixWidth = srixBox->width();
    std::map<int, int> widths;
    for (int id : {kIdReaderBox, kIdScriptPath, kIdCmd, kIdResponse}) widths[id] = W(id)->width();
    // Of the 200 additional pixels a long box must gain at least 150. The additional height goes
    // to no control.
    dlg_->resize(dlg_->width() + 200, dlg_->height() + 100);
    // The new layout is done by the event loop, so the check is repeated until it holds or its
    // time is up. The text boxes are measured after it.
    QTRY_COMPARE(srixBox->width(), srixWidth);
    for (const auto& [id, width] : widths) {
      QVERIFY2(W(id)->width() >= width + 150, qPrintable(QString::number(id)));
    }
  }

  // Whatever the screen's free area, the window opens inside it with its title bar, the status
  // line in full view and every control within reach. The test also runs at 150 % on a
  // 1920 x 1080 screen less a 30-pixel taskbar (tests/CMakeLists.txt), where the groups
  // do not fit.
  void opensWithinTheScreensFreeArea() {
    // The free area leaves out taskbars and the like. The height of the title bar is taken from
    // the style, as the window itself does when it chooses its size.
    const QRect free = dlg_->screen()->availableGeometry();
    const int titleBar = dlg_->style()->pixelMetric(QStyle::PM_TitleBarHeight);
    const QRect window = dlg_->geometry();
    const QString where = QStringLiteral("window %1,%2 %3x%4, free %5x%6")
                              .arg(window.x())
                              .arg(window.y())
                              .arg(window.width())
                              .arg(window.height())
                              .arg(free.width())
                              .arg(free.height());
    // The offscreen platform draws no frame: the window and its title bar must fit.
    QVERIFY2(dlg_->frameGeometry().top() >= free.top(), qPrintable(where));
    // geometry leaves out the frame, so the height is checked once more with the title bar added.
    QVERIFY2(free.contains(window), qPrintable(where));
    QVERIFY2(window.height() + titleBar <= free.height(), qPrintable(where));
    // Nor can the user make it need more.
    QVERIFY2(dlg_->minimumHeight() + titleBar <= free.height(), qPrintable(where));
    QVERIFY2(dlg_->minimumWidth() <= free.width(), qPrintable(where));

    QWidget* status = W(kIdStatus);
    QVERIFY(status->isVisible());
    // The line must be at least as high as a line of its text, or it would be cut although the
    // widget is visible.
    QVERIFY(status->height() >= status->fontMetrics().height());
    // The line sits inside the window's layout; its rectangle is mapped to the window before the
    // two are compared.
    QVERIFY(dlg_->rect().contains(QRect(status->mapTo(dlg_.get(), QPoint(0, 0)), status->size())));

    // The groups scroll; each control can be brought into view.
    auto* scroll = dlg_->findChild<QScrollArea*>();
    QVERIFY(scroll != nullptr);
    QVERIFY(!scroll->isAncestorOf(status));
    // Goes through the numbers between the first and the last id. Numbers without a control are
    // passed over, as are the status line and the hidden second slot.
    for (int id = kIdReaderBox; id <= kIdBit; ++id) {
      QWidget* control = dlg_->Control(id);
      if (control == nullptr || control == status || control->isHidden()) continue;
      // The whole control (a text box's own request would bring only its caret into view).
      const QPoint centre = control->mapTo(scroll->widget(), control->rect().center());
      // Asks for the centre with margins of half the control's size and one pixel more. For a
      // control 50 pixels wide that is 26 to either side, which covers it to both edges.
      scroll->ensureVisible(centre.x(), centre.y(), control->width() / 2 + 1,
                            control->height() / 2 + 1);
      // Mapped after scrolling, so this is where the control stands in the visible part now.
      const QRect shown(control->mapTo(scroll->viewport(), QPoint(0, 0)), control->size());
      QVERIFY2(scroll->viewport()->rect().contains(shown),
               qPrintable(QStringLiteral("%1 at %2,%3 %4x%5 in %6x%7")
                              .arg(id)
                              .arg(shown.x())
                              .arg(shown.y())
                              .arg(shown.width())
                              .arg(shown.height())
                              .arg(scroll->viewport()->width())
                              .arg(scroll->viewport()->height())));
    }
  }

  // A maximised window keeps the operation radios beside the card boxes they choose.
  void widerWindowKeepsTheRadiosBesideTheirBoxes() {
    // The MifareOne radio sits in a frame of its own, and that frame sits in the box wanted here,
    // hence two steps up.
    QWidget* isoA = W(kIdMifareOne)->parentWidget()->parentWidget();
    // The gap is worked out from x positions, which can be compared only between widgets of the
    // same parent.
    QCOMPARE(isoA->parentWidget(), W(kIdUid)->parentWidget());
    // The distance from the right edge of the UID radio to the left edge of the card box, measured
    // anew at each call.
    auto gap = [&] { return isoA->x() - (W(kIdUid)->x() + W(kIdUid)->width()); };
    const int before = gap();
    dlg_->resize(dlg_->width() + 600, dlg_->height());
    // Waits until the layout has followed the new size; the Response box takes the added width and
    // shows when that has happened.
    QTRY_VERIFY(W(kIdResponse)->width() >= 600);
    // The gap may grow by no more than the limit the window's own layout uses, although 600 pixels
    // were added.
    QVERIFY2(gap() <= before + ui_common::DialogUnits(dlg_->font()).X(kMaxRadioGap),
             qPrintable(QStringLiteral("%1 from %2").arg(gap()).arg(before)));
  }

  // The arrow keys move the check within the operation group and run the rule of the radio
  // they land on, as a click does; disabled radios are passed over.
  void arrowKeysSelectWithTheClickRules() {
    struct Step {
      Qt::Key key;
      int checked;
      int enabled;   // a control the landing radio's rule enables
      int disabled;  // ... and one it disables
    };
    // A row is one key, starting from UID. Down after EMV goes round to UID, and Up from there
    // goes back to EMV, so both ends are crossed once. The last two columns name a control that
    // the new radio's rule enables and one that it disables.
    const Step steps[] = {
        {Qt::Key_Down, kIdIso14443aData, kIdMifareOne, kIdBit},
        {Qt::Key_Down, kIdIso14443bData, kIdSrix, kIdMifareOne},
        {Qt::Key_Right, kIdIso15693Data, kIdIso15693StartBlock, kIdSrix},
        {Qt::Key_Down, kIdEmvCardNumber, kIdAscii, kIdHexadecimal},
        {Qt::Key_Down, kIdUid, kIdBit, kIdIso15693StartBlock},  // around the end
        {Qt::Key_Up, kIdEmvCardNumber, kIdAscii, kIdDecimal},
        {Qt::Key_Left, kIdIso15693Data, kIdIso15693StartBlock, kIdBit},
    };
    const QList<int> group = {kIdUid, kIdIso14443aData, kIdIso14443bData, kIdIso15693Data,
                              kIdEmvCardNumber};
    W(kIdUid)->setFocus();
    for (const Step& step : steps) {
      QTest::keyClick(QApplication::focusWidget(), step.key);
      QCOMPARE(QApplication::focusWidget(), W(step.checked));
      // Checks the whole group, so a radio that stayed checked beside the new one would be found.
      for (int id : group) QCOMPARE(W<QRadioButton>(id)->isChecked(), id == step.checked);
      QVERIFY(W(step.enabled)->isEnabled());
      QVERIFY(!W(step.disabled)->isEnabled());
    }
    QVERIFY(W<QRadioButton>(kIdSrix)->isChecked());  // ISO14443B checked it on the way

    // Under EMV only ASCII of the format group is usable: the arrows stay on it.
    Click(kIdEmvCardNumber);
    W(kIdAscii)->setFocus();
    // The other formats are disabled, so the arrow finds nowhere to go and must leave both the
    // focus and the check in place.
    QTest::keyClick(W(kIdAscii), Qt::Key_Down);
    QCOMPARE(QApplication::focusWidget(), W(kIdAscii));
    QVERIFY(W<QRadioButton>(kIdAscii)->isChecked());
  }

  // The Output group's boxes by Tab, and back by Shift+Tab, in the order both toolkits share.
  void outputGroupTabOrderIsTheSharedOne() {
    // The window builds its order from the same list, so this checks that the focus really follows
    // it, without another widget in between.
    const QList<int> order(std::begin(kOutputTabOrder), std::end(kOutputTabOrder));
    W(order.front())->setFocus();
    QList<int> forward = {FocusedControl()};
    // One key fewer than there are boxes, since the first has the focus already.
    for (qsizetype i = 1; i < order.size(); ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      forward << FocusedControl();
    }
    QCOMPARE(forward, order);
    QList<int> backward = {FocusedControl()};
    for (qsizetype i = 1; i < order.size(); ++i) {
      // Shift+Tab reaches Qt as a key of its own, Backtab. The boxes are put in front of the list,
      // so the way back can be compared with the same order.
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
      backward.prepend(FocusedControl());
    }
    QCOMPARE(backward, order);
  }

  void tabStopsOnceInEachRadioGroup() {
    // Chooses a card type with its second card, so that the checked radio is not the first of its
    // group: Tab must stop at the checked one.
    Click(kIdIso14443aData);
    Click(kIdUltralight);
    W(kIdReaderBox)->setFocus();
    QList<int> visited;
    // The round ends when the reader box has the focus again, after 24 stops if the order is
    // right. The limit of 40 ends the loop if the focus gets caught somewhere.
    for (int i = 0; i < 40; ++i) {
      visited << FocusedControl();
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      if (FocusedControl() == kIdReaderBox) break;
    }
    // Disabled controls are missing here, such as the MifareOne boxes and Bit. Header and Xor are
    // listed: they are read-only but can still take the focus, so their text can be read and
    // copied.
    const QList<int> expected = {kIdReaderBox,
                                 kIdRefresh,
                                 kIdInterval,
                                 kIdSetTime,
                                 kIdIso14443aData,
                                 kIdUltralight,
                                 kIdUltralightStartBlock,
                                 kIdUltralightBlockNum,
                                 kIdHexadecimal,
                                 kIdForward,
                                 kIdCapital,
                                 kIdStartPosition,
                                 kIdLength,
                                 kIdKeyValue,
                                 kIdSet,
                                 kIdScriptsRadio,
                                 kIdScriptPath,
                                 kIdOpenConfig,
                                 kIdLoadConfig,
                                 kIdHeader,
                                 kIdCmd,
                                 kIdXor,
                                 kIdResponse,
                                 kIdSend};
    QCOMPARE(visited, expected);
  }

  // What a screen reader hears of each control: its role and the caption the eye reads beside
  // it, never its group's title or the value it holds.
  void screenReadersHearEachControlByItsCaption() {
    struct Case {
      int id;
      QAccessible::Role role;
      const char* name;
    };
    // Captions that occur more than once are told apart by the card or the slot, as in "SRIX
    // StartBlock" and "Slot 2 OpenConfig". The hidden second slot is checked as well.
    const Case cases[] = {
        {kIdReaderBox, QAccessible::ComboBox, "Reader"},
        {kIdInterval, QAccessible::EditableText, "Keys time interval(Unit:100uS)"},
        {kIdUid, QAccessible::RadioButton, "UID"},
        {kIdEmvCardNumber, QAccessible::RadioButton, "EMV Card Number"},
        {kIdMifareOne, QAccessible::RadioButton, "MifareOne"},
        {kIdSrix, QAccessible::RadioButton, "SRIX"},
        {kIdKeyNum, QAccessible::ComboBox, "KeyNum"},
        {kIdKeyData, QAccessible::EditableText, "KeyData"},
        {kIdMifareStartBlock, QAccessible::ComboBox, "MifareOne StartBlock"},
        {kIdMifareBlockNum, QAccessible::EditableText, "MifareOne BlockNum"},
        {kIdSkipKeyBlock, QAccessible::CheckBox, "Skip key block"},
        {kIdUltralightStartBlock, QAccessible::ComboBox, "Ultralight StartBlock"},
        {kIdSrixBlockNum, QAccessible::EditableText, "SRIX BlockNum"},
        {kIdIso15693StartBlock, QAccessible::ComboBox, "ISO15693 StartBlock"},
        {kIdSrixStartBlock, QAccessible::ComboBox, "SRIX StartBlock"},
        {kIdDecimal, QAccessible::RadioButton, "Decimal"},
        {kIdForward, QAccessible::RadioButton, "Forward"},
        {kIdSmall, QAccessible::RadioButton, "Small"},
        {kIdStartPosition, QAccessible::EditableText, "StartPosition"},
        {kIdBit, QAccessible::CheckBox, "Bit"},
        {kIdLength, QAccessible::EditableText, "Length"},
        {kIdKeyValue, QAccessible::ComboBox, "Key Value"},
        {kIdSet, QAccessible::Button, "Set"},
        {kIdScriptsRadio, QAccessible::RadioButton, "Scripts"},
        {kIdScriptPath, QAccessible::EditableText, "Scripts"},
        {kIdOpenConfig, QAccessible::Button, "Slot 1 OpenConfig"},
        {kIdLoadConfig, QAccessible::Button, "Slot 1 LoadConfig"},
        {kIdOpenConfigSecond, QAccessible::Button, "Slot 2 OpenConfig"},
        {kIdLoadConfigSecond, QAccessible::Button, "Slot 2 LoadConfig"},
        {kIdHeader, QAccessible::EditableText, "Header"},
        {kIdCmd, QAccessible::EditableText, "CMD"},
        {kIdXor, QAccessible::EditableText, "Xor"},
        {kIdResponse, QAccessible::EditableText, "Response"},
    };
    for (const Case& c : cases) {
      QAccessibleInterface* control = QAccessible::queryAccessibleInterface(W(c.id));
      QVERIFY(control != nullptr);
      const QByteArray where = QByteArray::number(c.id);
      // Both checks put the id into the message and the value found beside it, so a wrong row can
      // be read from the output alone.
      QVERIFY2(control->role() == c.role,
               where + " role " + QByteArray::number(control->role(), 16));
      QVERIFY2(control->text(QAccessible::Name) == QLatin1String(c.name),
               where + " named " + control->text(QAccessible::Name).toUtf8());
    }
    // The text box inside each editable drop-down, which holds the focus whenever the box has
    // it, is named as its box is; so is whatever has the focus as the window opens.
    for (QComboBox* box : dlg_->findChildren<QComboBox*>()) {
      // A drop-down without an inner text box holds the focus itself and needs no second name.
      if (box->lineEdit() == nullptr) continue;
      const QString name = QAccessible::queryAccessibleInterface(box)->text(QAccessible::Name);
      QVERIFY2(!name.isEmpty(), qPrintable(box->objectName()));
      QCOMPARE(QAccessible::queryAccessibleInterface(box->lineEdit())->text(QAccessible::Name),
               name);
    }
    QWidget* first = dlg_->focusWidget();
    QVERIFY(first != nullptr);
    QVERIFY2(!QAccessible::queryAccessibleInterface(first)->text(QAccessible::Name).isEmpty(),
             first->metaObject()->className());
    // A box still tells its value, and a radio its check state.
    QAccessibleInterface* keyValue = QAccessible::queryAccessibleInterface(W(kIdKeyValue));
    QCOMPARE(keyValue->text(QAccessible::Value), QStringLiteral("NONE"));
    QAccessibleInterface* uid = QAccessible::queryAccessibleInterface(W(kIdUid));
    QAccessibleInterface* decimal = QAccessible::queryAccessibleInterface(W(kIdDecimal));
    QVERIFY(uid->state().checkable && uid->state().checked);
    QVERIFY(decimal->state().checkable && !decimal->state().checked);
    // Pressed through the interface, a radio runs its click rule.
    decimal->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QVERIFY(W<QRadioButton>(kIdDecimal)->isChecked());
    QVERIFY(!W<QRadioButton>(kIdHexadecimal)->isChecked());
    QVERIFY(!W(kIdCapital)->isEnabled());
  }

  // Each frame is named by its own caption, not by the frame around it.
  void screenReadersHearEachFrameByItsOwnCaption() {
    QStringList names;
    for (QGroupBox* group : dlg_->findChildren<QGroupBox*>()) {
      // A group without a title has no caption to be named by, so it is left out.
      if (group->title().isEmpty()) continue;
      QAccessibleInterface* frame = QAccessible::queryAccessibleInterface(group);
      QVERIFY(frame != nullptr);
      QCOMPARE(frame->text(QAccessible::Name), group->title());
      names << group->title();
    }
    // Makes sure the loop above saw the inner frames and did not pass merely because it found
    // none.
    for (const char* title : {"CardType", "MifareOne", "Ultralight", "SRIX", "ISO15693"}) {
      QVERIFY2(names.contains(QLatin1String(title)), title);
    }
  }

  // A new status message reaches a screen reader as the status bar's new text.
  void statusMessagesAreAnnounced() {
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
      QSKIP("needs an X display and the accessibility bus: tavrix_window_for_screen_readers");
    }
    struct Heard {
      QObject* object;
      QAccessible::Event type;
      QString inserted;
    };
    // The handler is a plain function pointer, so its lambda can capture nothing and reaches the
    // list as a static. It is emptied first because it would outlive one run of the test.
    static std::vector<Heard> heard;
    heard.clear();
    QAccessible::setActive(true);
    QAccessible::installUpdateHandler([](QAccessibleEvent* event) {
      QString inserted;
      if (event->type() == QAccessible::TextUpdated) {
        // The cast is valid for this type of event alone; other events are noted with an empty
        // text.
        inserted = static_cast<QAccessibleTextUpdateEvent*>(event)->textInserted();
      }
      heard.push_back({event->object(), event->type(), inserted});
    });
    W<QRadioButton>(kIdUid)->setFocus();
    dlg_->OnSet();
    // The handler is taken out before the first check, so a failure that leaves the test early
    // cannot leave it installed.
    QAccessible::installUpdateHandler(nullptr);
    QCOMPARE(dlg_->StatusText(), QStringLiteral("Set Config Success!"));
    QAccessibleInterface* status = QAccessible::queryAccessibleInterface(W(kIdStatus));
    QCOMPARE(status->role(), QAccessible::StatusBar);
    QCOMPARE(status->text(QAccessible::Name), QStringLiteral("Set Config Success!"));
    // The event must come from the status line, be a change of text and carry the whole message; a
    // changed name alone would not count.
    const bool announced = std::any_of(heard.begin(), heard.end(), [&](const Heard& h) {
      return h.object == W(kIdStatus) && h.type == QAccessible::TextUpdated &&
             h.inserted == QStringLiteral("Set Config Success!");
    });
    QVERIFY(announced);
  }

  // A listener on the accessibility bus, as a screen reader registers, hears Set's outcome.
  void anAtspiListenerHearsTheOutcome() {
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
      QSKIP("needs an X display and the accessibility bus: tavrix_window_for_screen_readers");
    }
    AtspiTextListener listener;
    QVERIFY(listener.Listen());
    // The window learns of the new listener from the registry's signal, in its own time: Set
    // until the listener hears the outcome, after a Send each time so that the status changes.
    const QString outcome = QStringLiteral("Set Config Success!");
    // One attempt is a Send and then a Set. Without the Send, a second Set would write the text
    // already shown, and no change would be reported.
    const auto setUntilHeard = [&] {
      dlg_->OnSend();
      dlg_->OnSet();
      return listener.heard.contains(outcome);
    };
    // The macro calls the attempt again and again for up to ten seconds and handles events in
    // between, which is when the listener's slot runs. If it gives up, the texts heard so far are
    // the message.
    QTRY_VERIFY2_WITH_TIMEOUT(setUntilHeard(), qPrintable(listener.heard.join('|')), 10000);
    QCOMPARE(dlg_->StatusText(), outcome);
  }

  // Each labelled field is labelled by its label (a buddy), and the label is drawn disabled
  // whenever its field is, through every operation's rule.
  void captionsFollowTheirFields() {
    const int labelled[] = {kIdInterval,
                            kIdKeyNum,
                            kIdKeyData,
                            kIdMifareStartBlock,
                            kIdMifareBlockNum,
                            kIdUltralightStartBlock,
                            kIdUltralightBlockNum,
                            kIdSrixStartBlock,
                            kIdSrixBlockNum,
                            kIdIso15693StartBlock,
                            kIdIso15693BlockNum,
                            kIdStartPosition,
                            kIdLength,
                            kIdKeyValue,
                            kIdHeader,
                            kIdCmd,
                            kIdXor,
                            kIdResponse};
    // Follows the accessibility relation from the field to what labels it and accepts a QLabel
    // only. A field without one gives null, which fails with the field's id.
    auto captionOf = [this](int id) -> QWidget* {
      QAccessibleInterface* control = QAccessible::queryAccessibleInterface(W(id));
      for (const auto& [other, relation] : control->relations(QAccessible::Label)) {
        if (auto* label = qobject_cast<QLabel*>(other->object())) return label;
      }
      return nullptr;
    };
    // UID comes first and last, so the way back to disabled boxes is checked after the others have
    // enabled them.
    for (int clicked : {kIdUid, kIdIso14443aData, kIdUltralight, kIdIso14443bData, kIdIso15693Data,
                        kIdEmvCardNumber, kIdUid}) {
      Click(clicked);
      for (int id : labelled) {
        QWidget* caption = captionOf(id);
        QVERIFY2(caption != nullptr, qPrintable(QString::number(id)));
        QVERIFY2(caption->isEnabled() == W(id)->isEnabled(),
                 qPrintable(QStringLiteral("%1 after %2").arg(id).arg(clicked)));
      }
    }
  }

  void rendersTheWindow() {
    // grab draws the widget into a picture directly, so it works on the offscreen platform too.
    const QPixmap picture = dlg_->grab();
    QVERIFY(!picture.isNull());
    QVERIFY(picture.save(QStringLiteral(TAVRIX_WINDOW_PNG)));
    // The About box too, to see its Chinese button text drawn with a real font.
    CAboutDlg about(dlg_.get());
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    // The second picture goes beside the first: its path is the same with the file name exchanged.
    const QString aboutPng =
        QStringLiteral(TAVRIX_WINDOW_PNG)
            .replace(QLatin1String("tavrix_window.png"), QLatin1String("tavrix_about.png"));
    QVERIFY(about.grab().save(aboutPng));
  }
};

int main(int argc, char** argv) {
  // The include at the end brings in the code that moc generates for the two Q_OBJECT classes
  // defined in this source file; without it their signals and slots would not link.
  return ui_common::RunGuiTest<TavrixWindowTest>(argc, argv);
}

#include "tavrix_window_test.moc"
