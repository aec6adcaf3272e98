#include "tavrix_dlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QVBoxLayout>
#include <QValidator>
#include <algorithm>
#include <vector>

#include "dlg_support.h"
#include "key_interval.h"
#include "script_files/script_load.h"
#include "test_command.h"

namespace tavrix {
namespace {

constexpr char kScriptFileFilter[] = "VOK Config(*.cfg)|*.cfg|(*.*)|*.*|";
constexpr char kMsgOpenFileOk[] = "Open file successful!";
constexpr char kMsgOpenFileFailure[] = "Open file failure!";
constexpr int kKeyDataLimit = 12;
constexpr int kNumberFieldLimit = 2;

// Typed letters appear in capitals, as the hex fields show them.
class UpperCaseValidator final : public QValidator {
 public:
  using QValidator::QValidator;
  State validate(QString& input, int&) const override {
    input = input.toUpper();
    return Acceptable;
  }
};

// Radios of one group: a click checks the clicked one and clears the others, while setting a
// check state from code touches only the radio named (so no automatic exclusivity).
void MakeClickGroup(const std::vector<QRadioButton*>& group) {
  for (QRadioButton* radio : group) {
    radio->setAutoExclusive(false);
    QObject::connect(radio, &QAbstractButton::clicked, radio, [radio, group] {
      for (QRadioButton* other : group) {
        if (other != radio) other->setChecked(false);
      }
      radio->setChecked(true);
    });
  }
}

}  // namespace

QString AboutMenuText() {
  return QStringLiteral("关于 Tavrix(&A)...");
}

QString QtNameFilter(const QString& windowsFilter) {
  const QStringList parts = windowsFilter.split(QLatin1Char('|'), Qt::SkipEmptyParts);
  QStringList entries;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString patterns = parts[i + 1];
    patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    if (patterns == QLatin1String("*.*")) patterns = QStringLiteral("*");
    const QString suffix = QLatin1Char('(') + patterns + QLatin1Char(')');
    // A name that already ends in its patterns is a Qt filter as it stands.
    entries << (parts[i].endsWith(suffix) ? parts[i] : parts[i] + QLatin1Char(' ') + suffix);
  }
  return entries.join(QStringLiteral(";;"));
}

CAboutDlg::CAboutDlg(QWidget* parent)
    : AboutBox(parent, QStringLiteral("About Tavrix"), QIcon(QStringLiteral(":/tavrix/tavrix.png")),
               QStringLiteral("Tavrix"), QStringLiteral("Version 1.8, reader configuration"),
               QStringLiteral("确定")) {}

CTavrixDlg::CTavrixDlg(reader_link::HidBackend& backend, reader_link::Sleeper& sleeper,
                       QWidget* parent)
    : ToolDialog(
          AboutMenuText(), parent,
          Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_backend(backend),
      m_sleeper(sleeper),
      m_fileChooser(&CTavrixDlg::ChooseWithFileDialog) {
  BuildControls();
  OnInitDialog();
}

CTavrixDlg::~CTavrixDlg() {
  // Destroying the children moves the focus; no handler may run on a half-destroyed window.
  m_interval->removeEventFilter(this);
  m_cmd->removeEventFilter(this);
}

void CTavrixDlg::BuildControls() {
  setWindowTitle(QStringLiteral("Tavrix V1.8"));
  const ui_common::DialogUnits du(font());

  auto add = [this](int id, auto* widget) { return AddControl(id, widget); };
  auto label = [](const char* text) { return new QLabel(QString::fromLatin1(text)); };
  auto button = [&](int id, const char* text) {
    auto* b = add(id, new QPushButton(QString::fromLatin1(text)));
    // Enter in an edit must not press a button the user did not choose.
    b->setAutoDefault(false);
    b->setDefault(false);
    b->setFixedWidth(du.X(50));
    return b;
  };
  auto radio = [&](int id, const char* text) {
    return add(id, new QRadioButton(QString::fromLatin1(text)));
  };
  auto digitsEdit = [&](int id, int width) {
    auto* e = add(id, new QLineEdit);
    e->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), e));
    e->setFixedWidth(du.X(width));
    return e;
  };
  auto capsEdit = [&](int id) {
    auto* e = add(id, new QLineEdit);
    e->setValidator(new UpperCaseValidator(e));
    return e;
  };
  auto dropDown = [&](int id, int width) {
    auto* c = add(id, new QComboBox);
    ui_common::MakeTypedTextBox(c);
    c->setFixedWidth(du.X(width));
    return c;
  };
  auto group = [](const char* title) { return new QGroupBox(QString::fromLatin1(title)); };

  // Reader
  m_readerBox = add(kIdReaderBox, new QComboBox);
  ui_common::MakeTypedTextBox(m_readerBox);
  m_readerBox->setMinimumWidth(du.X(200));
  m_refresh = button(kIdRefresh, "Refresh");
  auto* readerGroup = group("Reader");
  auto* readerRow = new QHBoxLayout(readerGroup);
  readerRow->addWidget(m_readerBox, 1);
  readerRow->addWidget(m_refresh);
  readerRow->addSpacing(du.X(70));

  // Configure: key interval
  m_interval = digitsEdit(kIdInterval, 40);
  m_setTime = button(kIdSetTime, "SetTime");
  auto* intervalRow = new QHBoxLayout;
  intervalRow->addStretch(1);
  intervalRow->addWidget(label("Keys time interval(Unit:100uS)"));
  intervalRow->addWidget(m_interval);
  intervalRow->addWidget(m_setTime);

  // Configure: operations
  m_uid = radio(kIdUid, "UID");
  m_iso14443aData = radio(kIdIso14443aData, "ISO14443A_Data");
  m_iso14443bData = radio(kIdIso14443bData, "ISO14443B_Data");
  m_iso15693Data = radio(kIdIso15693Data, "ISO15693_Data");
  m_emvCardNumber = radio(kIdEmvCardNumber, "EMV Card Number");
  auto* operations = new QVBoxLayout;
  operations->addStretch(1);
  for (QWidget* w : {m_uid, m_iso14443aData, m_iso14443bData, m_iso15693Data, m_emvCardNumber})
    operations->addWidget(w);
  operations->addStretch(1);

  // Labels of one column share a width so the StartBlock and BlockNum boxes line up.
  std::vector<QLabel*> firstColumnLabels;
  std::vector<QLabel*> secondColumnLabels;
  auto blockRow = [&](QGridLayout* grid, int row, QComboBox* start, QLineEdit* count) {
    auto* startLabel = label("StartBlock:");
    auto* countLabel = label("BlockNum:");
    firstColumnLabels.push_back(startLabel);
    secondColumnLabels.push_back(countLabel);
    grid->addWidget(startLabel, row, 0);
    grid->addWidget(start, row, 1);
    grid->addWidget(countLabel, row, 2);
    grid->addWidget(count, row, 3);
  };
  auto cardTypeBox = [&](std::initializer_list<QWidget*> radios) {
    auto* box = group("CardType");
    auto* column = new QVBoxLayout(box);
    for (QWidget* r : radios) column->addWidget(r);
    column->addStretch(1);
    box->setFixedWidth(du.X(70));
    return box;
  };

  // ISO14443A
  m_mifareOne = radio(kIdMifareOne, "MifareOne");
  m_ultralight = radio(kIdUltralight, "Ultralight");
  m_keyNum = dropDown(kIdKeyNum, 48);
  m_keyData = capsEdit(kIdKeyData);
  m_keyData->setFixedWidth(du.X(71));
  m_mifareStartBlock = dropDown(kIdMifareStartBlock, 48);
  m_mifareBlockNum = digitsEdit(kIdMifareBlockNum, 47);
  m_skipKeyBlock = add(kIdSkipKeyBlock, new QCheckBox(QStringLiteral("Skip key block")));
  auto* mifareGroup = group("MifareOne");
  auto* mifareGrid = new QGridLayout(mifareGroup);
  auto* keyNumLabel = label("KeyNum:");
  auto* keyDataLabel = label("KeyData:");
  firstColumnLabels.push_back(keyNumLabel);
  secondColumnLabels.push_back(keyDataLabel);
  mifareGrid->addWidget(keyNumLabel, 0, 0);
  mifareGrid->addWidget(m_keyNum, 0, 1);
  mifareGrid->addWidget(keyDataLabel, 0, 2);
  mifareGrid->addWidget(m_keyData, 0, 3, 1, 2);
  blockRow(mifareGrid, 1, m_mifareStartBlock, m_mifareBlockNum);
  mifareGrid->addWidget(m_skipKeyBlock, 1, 4);
  mifareGrid->setColumnStretch(5, 1);

  m_ultralightStartBlock = dropDown(kIdUltralightStartBlock, 48);
  m_ultralightBlockNum = digitsEdit(kIdUltralightBlockNum, 47);
  auto* ultralightGroup = group("Ultralight");
  auto* ultralightGrid = new QGridLayout(ultralightGroup);
  blockRow(ultralightGrid, 0, m_ultralightStartBlock, m_ultralightBlockNum);
  ultralightGrid->setColumnStretch(4, 1);

  auto* isoAGroup = group("ISO14443A");
  auto* isoARow = new QHBoxLayout(isoAGroup);
  auto* isoACardColumn = new QVBoxLayout;
  isoACardColumn->addWidget(cardTypeBox({m_mifareOne, m_ultralight}));
  isoACardColumn->addStretch(1);
  auto* isoABoxes = new QVBoxLayout;
  isoABoxes->addWidget(mifareGroup);
  isoABoxes->addWidget(ultralightGroup);
  isoARow->addLayout(isoACardColumn);
  isoARow->addLayout(isoABoxes, 1);

  // ISO14443B
  m_srix = radio(kIdSrix, "SRIX");
  m_srixStartBlock = dropDown(kIdSrixStartBlock, 48);
  m_srixBlockNum = digitsEdit(kIdSrixBlockNum, 47);
  auto* srixGroup = group("SRIX");
  auto* srixGrid = new QGridLayout(srixGroup);
  blockRow(srixGrid, 0, m_srixStartBlock, m_srixBlockNum);
  srixGrid->setColumnStretch(4, 1);
  auto* isoBGroup = group("ISO14443B");
  auto* isoBRow = new QHBoxLayout(isoBGroup);
  isoBRow->addWidget(cardTypeBox({m_srix}));
  isoBRow->addWidget(srixGroup, 1);

  // ISO15693: no card type, its boxes aligned with the others'.
  m_iso15693StartBlock = dropDown(kIdIso15693StartBlock, 48);
  m_iso15693BlockNum = digitsEdit(kIdIso15693BlockNum, 47);
  auto* iso15693Group = group("ISO15693");
  auto* iso15693Row = new QHBoxLayout(iso15693Group);
  auto* iso15693Grid = new QGridLayout;
  blockRow(iso15693Grid, 0, m_iso15693StartBlock, m_iso15693BlockNum);
  iso15693Grid->setColumnStretch(4, 1);
  iso15693Row->addSpacing(du.X(70) + iso15693Row->spacing() +
                          style()->pixelMetric(QStyle::PM_LayoutLeftMargin));
  iso15693Row->addLayout(iso15693Grid, 1);

  int firstWidth = 0;
  int secondWidth = 0;
  for (QLabel* l : firstColumnLabels) firstWidth = std::max(firstWidth, l->sizeHint().width());
  for (QLabel* l : secondColumnLabels) secondWidth = std::max(secondWidth, l->sizeHint().width());
  for (QLabel* l : firstColumnLabels) l->setFixedWidth(firstWidth);
  for (QLabel* l : secondColumnLabels) l->setFixedWidth(secondWidth);

  auto* families = new QVBoxLayout;
  families->addWidget(isoAGroup);
  families->addWidget(isoBGroup);
  families->addWidget(iso15693Group);
  auto* cardRow = new QHBoxLayout;
  cardRow->addLayout(operations);
  cardRow->addSpacing(du.X(8));
  cardRow->addLayout(families, 1);

  auto* configureGroup = group("Configure");
  auto* configureColumn = new QVBoxLayout(configureGroup);
  configureColumn->addLayout(intervalRow);
  configureColumn->addLayout(cardRow);

  // Output
  m_decimal = radio(kIdDecimal, "Decimal");
  m_hexadecimal = radio(kIdHexadecimal, "Hexadecimal");
  m_ascii = radio(kIdAscii, "ASCII");
  m_forward = radio(kIdForward, "Forward ");
  m_reverse = radio(kIdReverse, "Reverse ");
  m_capital = radio(kIdCapital, "Capital");
  m_small = radio(kIdSmall, "Small");
  m_startPosition = digitsEdit(kIdStartPosition, 30);
  m_length = digitsEdit(kIdLength, 30);
  m_bit = add(kIdBit, new QCheckBox(QStringLiteral("Bit")));
  m_keyValue = dropDown(kIdKeyValue, 48);
  m_set = button(kIdSet, "Set");
  m_set->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);

  auto* formats = new QVBoxLayout;
  for (QWidget* w : {m_decimal, m_hexadecimal, m_ascii}) formats->addWidget(w);
  auto* orderGroup = group("Order");
  auto* orderColumn = new QVBoxLayout(orderGroup);
  orderColumn->addWidget(m_forward);
  orderColumn->addWidget(m_reverse);
  auto* letterGroup = group("Letter");
  auto* letterColumn = new QVBoxLayout(letterGroup);
  letterColumn->addWidget(m_capital);
  letterColumn->addWidget(m_small);
  auto* orderAndLetter = new QGroupBox;
  auto* orderAndLetterRow = new QHBoxLayout(orderAndLetter);
  orderAndLetterRow->addWidget(orderGroup);
  orderAndLetterRow->addWidget(letterGroup);
  auto* outputFields = new QGridLayout;
  outputFields->addWidget(label("StartPosition:"), 0, 0, Qt::AlignRight);
  outputFields->addWidget(m_startPosition, 0, 1);
  outputFields->addWidget(m_bit, 0, 2);
  outputFields->addWidget(label("Length:"), 1, 0, Qt::AlignRight);
  outputFields->addWidget(m_length, 1, 1);
  outputFields->addWidget(label("Key Value:"), 2, 0, Qt::AlignRight);
  outputFields->addWidget(m_keyValue, 2, 1, 1, 2);
  auto* outputGroup = group("Output");
  auto* outputRow = new QHBoxLayout(outputGroup);
  outputRow->addLayout(formats);
  outputRow->addWidget(orderAndLetter);
  outputRow->addLayout(outputFields);
  outputRow->addStretch(1);
  auto* outputAndSet = new QHBoxLayout;
  outputAndSet->addWidget(outputGroup, 1);
  outputAndSet->addSpacing(du.X(6));
  outputAndSet->addWidget(m_set);
  // Set stands in the column of the other groups' right-hand buttons.
  outputAndSet->addSpacing(style()->pixelMetric(QStyle::PM_LayoutRightMargin) + 2);

  // Customized Scripts; the second row exists but is never shown.
  m_scriptsRadio = radio(kIdScriptsRadio, "Scripts");
  m_scriptPath = add(kIdScriptPath, new QLineEdit);
  m_openConfig = button(kIdOpenConfig, "OpenConfig");
  m_loadConfig = button(kIdLoadConfig, "LoadConfig");
  m_secondScriptsRadio = radio(kIdSecondScriptsRadio, "Second Scripts");
  m_secondScriptPath = add(kIdSecondScriptPath, new QLineEdit);
  m_openConfigSecond = button(kIdOpenConfigSecond, "OpenConfig");
  m_loadConfigSecond = button(kIdLoadConfigSecond, "LoadConfig");
  auto* scriptsGroup = group("Customized Scripts");
  auto* scriptsGrid = new QGridLayout(scriptsGroup);
  scriptsGrid->addWidget(m_scriptsRadio, 0, 0);
  scriptsGrid->addWidget(m_scriptPath, 0, 1);
  scriptsGrid->addWidget(m_openConfig, 0, 2);
  scriptsGrid->addWidget(m_loadConfig, 0, 3);
  scriptsGrid->addWidget(m_secondScriptsRadio, 1, 0);
  scriptsGrid->addWidget(m_secondScriptPath, 1, 1);
  scriptsGrid->addWidget(m_openConfigSecond, 1, 2);
  scriptsGrid->addWidget(m_loadConfigSecond, 1, 3);
  scriptsGrid->setColumnStretch(1, 1);
  for (QWidget* w :
       {static_cast<QWidget*>(m_secondScriptsRadio), static_cast<QWidget*>(m_secondScriptPath),
        static_cast<QWidget*>(m_openConfigSecond), static_cast<QWidget*>(m_loadConfigSecond)}) {
    w->setVisible(false);
  }

  // Test Command
  m_header = capsEdit(kIdHeader);
  m_header->setReadOnly(true);
  m_header->setFixedWidth(du.X(40));
  m_cmd = capsEdit(kIdCmd);
  m_xor = capsEdit(kIdXor);
  m_xor->setReadOnly(true);
  m_xor->setFixedWidth(du.X(40));
  m_response = capsEdit(kIdResponse);
  m_send = button(kIdSend, "Send");
  m_send->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
  auto* testGroup = group("Test Command");
  auto* testGrid = new QGridLayout(testGroup);
  testGrid->addWidget(label("Header"), 0, 0);
  testGrid->addWidget(m_header, 0, 1);
  testGrid->addWidget(label("CMD"), 0, 2);
  testGrid->addWidget(m_cmd, 0, 3);
  testGrid->addWidget(label("Xor"), 0, 4);
  testGrid->addWidget(m_xor, 0, 5);
  testGrid->addWidget(label("Response"), 1, 0);
  testGrid->addWidget(m_response, 1, 1, 1, 5);
  testGrid->addWidget(m_send, 0, 6, 2, 1);
  testGrid->setColumnStretch(3, 1);

  // The status line: every action replaces its text; a long message must not widen the window.
  m_status = add(kIdStatus, new QLabel(QStringLiteral("Static")));
  SetStatusLine(m_status);
  m_status->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

  auto* page = new QVBoxLayout(this);
  page->addWidget(readerGroup);
  page->addWidget(configureGroup);
  page->addLayout(outputAndSet);
  page->addWidget(scriptsGroup);
  page->addWidget(testGroup);
  page->addWidget(m_status);

  // Radio groups, connected before the handlers so a handler sees the group already updated.
  MakeClickGroup({m_uid, m_iso14443aData, m_iso14443bData, m_iso15693Data, m_emvCardNumber});
  MakeClickGroup({m_mifareOne, m_ultralight});
  MakeClickGroup({m_srix});
  MakeClickGroup({m_decimal, m_hexadecimal, m_ascii});
  MakeClickGroup({m_forward, m_reverse});
  MakeClickGroup({m_capital, m_small});
  MakeClickGroup({m_scriptsRadio, m_secondScriptsRadio});

  connect(m_scriptsRadio, &QAbstractButton::clicked, this, &CTavrixDlg::OnScriptsRadio);
  connect(m_secondScriptsRadio, &QAbstractButton::clicked, this, &CTavrixDlg::OnSecondScriptsRadio);
  connect(m_refresh, &QAbstractButton::clicked, this, &CTavrixDlg::OnRefresh);
  connect(m_openConfig, &QAbstractButton::clicked, this, &CTavrixDlg::OnOpenConfig);
  connect(m_openConfigSecond, &QAbstractButton::clicked, this, &CTavrixDlg::OnOpenConfigSecond);
  connect(m_loadConfig, &QAbstractButton::clicked, this, &CTavrixDlg::OnLoadConfig);
  connect(m_loadConfigSecond, &QAbstractButton::clicked, this, &CTavrixDlg::OnLoadConfigSecond);
  m_interval->installEventFilter(this);
  m_cmd->installEventFilter(this);
  connect(m_send, &QAbstractButton::clicked, this, &CTavrixDlg::OnSend);
  connect(m_setTime, &QAbstractButton::clicked, this, &CTavrixDlg::OnSetTime);
  connect(m_uid, &QAbstractButton::clicked, this, &CTavrixDlg::OnUid);
  connect(m_iso14443aData, &QAbstractButton::clicked, this, &CTavrixDlg::OnIso14443aData);
  connect(m_mifareOne, &QAbstractButton::clicked, this, &CTavrixDlg::OnMifareOne);
  connect(m_ultralight, &QAbstractButton::clicked, this, &CTavrixDlg::OnUltralight);
  connect(m_iso14443bData, &QAbstractButton::clicked, this, &CTavrixDlg::OnIso14443bData);
  connect(m_iso15693Data, &QAbstractButton::clicked, this, &CTavrixDlg::OnIso15693Data);
  connect(m_set, &QAbstractButton::clicked, this, &CTavrixDlg::OnSet);
  connect(m_hexadecimal, &QAbstractButton::clicked, this, &CTavrixDlg::OnHexadecimal);
  connect(m_decimal, &QAbstractButton::clicked, this, &CTavrixDlg::OnDecimalOrAscii);
  connect(m_ascii, &QAbstractButton::clicked, this, &CTavrixDlg::OnDecimalOrAscii);
  connect(m_emvCardNumber, &QAbstractButton::clicked, this, &CTavrixDlg::OnEmvCardNumber);
  connect(m_keyData, &QLineEdit::textChanged, this,
          [this] { ClampFieldText(m_keyData, kKeyDataLimit); });
  for (QLineEdit* field : {m_mifareBlockNum, m_ultralightBlockNum, m_srixBlockNum,
                           m_iso15693BlockNum, m_startPosition, m_length}) {
    connect(field, &QLineEdit::textChanged, this,
            [field] { ClampFieldText(field, kNumberFieldLimit); });
  }

  resize(std::max(sizeHint().width(), du.X(436)), std::max(sizeHint().height(), du.Y(408)));
}

void CTavrixDlg::OnInitDialog() {
  // The About entry: the system menu on Windows, the window's context menu elsewhere.
  InstallAboutEntry();
  setWindowIcon(QIcon(QStringLiteral(":/tavrix/tavrix.png")));

  m_scriptsRadio->setChecked(true);
  m_secondScriptsRadio->setChecked(false);
  SetEnabled({m_openConfig, m_loadConfig}, true);
  SetEnabled({m_openConfigSecond, m_loadConfigSecond}, false);

  m_interval->setText(QStringLiteral("16"));
  m_cmd->setText(QStringLiteral("E0 03"));
  m_header->setText(QStringLiteral("000500"));
  m_xor->setText(QStringLiteral("E6"));

  m_uid->setChecked(true);

  m_keyNum->addItems({QStringLiteral("KeyA"), QStringLiteral("KeyB")});
  m_keyNum->setCurrentIndex(0);
  m_keyData->setText(FactoryKeyText());

  auto fillNumbers = [](QComboBox* box, int last) {
    for (int i = 0; i <= last; ++i) box->addItem(QString::number(i));
    box->setCurrentIndex(0);
  };
  fillNumbers(m_mifareStartBlock, 255);
  m_mifareBlockNum->setText(QStringLiteral("1"));
  m_skipKeyBlock->setChecked(true);
  fillNumbers(m_ultralightStartBlock, 14);
  m_ultralightBlockNum->setText(QStringLiteral("1"));
  fillNumbers(m_srixStartBlock, 127);
  m_srixBlockNum->setText(QStringLiteral("1"));
  fillNumbers(m_iso15693StartBlock, 63);
  m_iso15693BlockNum->setText(QStringLiteral("1"));

  m_hexadecimal->setChecked(true);
  m_forward->setChecked(true);
  m_capital->setChecked(true);
  m_startPosition->setText(QStringLiteral("0"));
  m_length->setText(QStringLiteral("0"));
  m_keyValue->addItems({QStringLiteral("NONE"), QStringLiteral("Enter"), QStringLiteral("Tab"),
                        QStringLiteral("Space")});
  m_keyValue->setCurrentIndex(0);
  m_bit->setChecked(false);

  OnUid();
  OnRefresh();
}

std::unique_ptr<QDialog> CTavrixDlg::MakeAboutBox() {
  return std::make_unique<CAboutDlg>(this);
}

bool CTavrixDlg::eventFilter(QObject* watched, QEvent* event) {
  // A context menu of the edit itself takes the focus for a moment; that is not leaving it.
  if (event->type() == QEvent::FocusOut &&
      static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
    if (watched == m_interval) OnKillFocusInterval();
    if (watched == m_cmd) OnKillFocusCmd();
  }
  return QDialog::eventFilter(watched, event);
}

reader_link::ReaderAccess CTavrixDlg::Access() const {
  return {m_backend, m_deviceTable, ui_common::ChoiceOf(*m_readerBox), m_sleeper};
}

void CTavrixDlg::OnRefresh() {
  BusyCursor busy;
  m_readerBox->clear();
  reader_link::DiscoveryNotes notes;
  const std::string message = reader_link::RefreshReaders(m_backend, m_deviceTable, &notes);
  // The status line keeps its one message; the reason a present reader is missing goes to the
  // terminal the program was started from.
  for (const std::string& node : notes.permissionDenied) {
    qWarning("tavrix: %s", reader_link::PermissionDeniedHint(node).c_str());
  }
  for (int i = 0; i < m_deviceTable.count; ++i) {
    // Product names hold the low bytes of the device's UTF-16 string.
    const std::string& name = m_deviceTable.rows[static_cast<std::size_t>(i)].productName;
    m_readerBox->insertItem(i,
                            QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())));
  }
  if (m_deviceTable.count > 0) {
    m_readerBox->setCurrentIndex(0);
  } else {
    m_readerBox->clearEditText();
  }
  ShowStatus(message);
}

void CTavrixDlg::OnScriptsRadio() {
  SetEnabled({m_openConfig, m_loadConfig}, true);
  SetEnabled({m_openConfigSecond, m_loadConfigSecond}, false);
}

void CTavrixDlg::OnSecondScriptsRadio() {
  SetEnabled({m_openConfig, m_loadConfig}, false);
  SetEnabled({m_openConfigSecond, m_loadConfigSecond}, true);
}

std::optional<QString> CTavrixDlg::ChooseWithFileDialog(QWidget* owner) {
  QFileDialog dialog(owner);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilter(QtNameFilter(QString::fromLatin1(kScriptFileFilter)));
  dialog.setDefaultSuffix(QStringLiteral("cfg"));
  // Tavrix never writes a script file; the dialog need not offer to change files either.
  dialog.setOption(QFileDialog::ReadOnly, true);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return QDir::toNativeSeparators(QFileInfo(dialog.selectedFiles().first()).absoluteFilePath());
}

void CTavrixDlg::ChooseScriptFile(int slot) {
  QLineEdit* field = slot == 0 ? m_scriptPath : m_secondScriptPath;
  const std::optional<QString> path = m_fileChooser ? m_fileChooser(this) : std::nullopt;
  if (!path) {
    ShowStatus(kMsgOpenFileFailure);
    return;
  }
  field->setText(*path);
  ShowStatus(kMsgOpenFileOk);
}

void CTavrixDlg::LoadScript(int slot) {
  BusyCursor busy;
  const QLineEdit* field = slot == 0 ? m_scriptPath : m_secondScriptPath;
  const QByteArray path = QFile::encodeName(field->text());
  ShowStatus(LoadScriptSlot(
      slot, std::string_view(path.constData(), static_cast<std::size_t>(path.size())),
      ToText(m_interval->text()), Access(), m_scriptText));
}

void CTavrixDlg::OnKillFocusInterval() {
  if (const auto clamped = ClampIntervalText(ToText(m_interval->text()))) {
    m_interval->setText(QString::fromStdString(*clamped));
  }
}

void CTavrixDlg::OnSetTime() {
  BusyCursor busy;
  ShowStatus(SetKeyInterval(Access(), ToText(m_interval->text())));
}

void CTavrixDlg::OnKillFocusCmd() {
  const CmdPreview preview = PreviewCommand(ToText(m_cmd->text()));
  if (!preview.ok) {
    ShowStatus(std::string(kMsgCmdLengthErr));
    m_cmd->setFocus();
    return;
  }
  ShowStatus({});
  m_header->setText(QString::fromStdString(preview.header));
  m_xor->setText(QString::fromStdString(preview.xorText));
}

void CTavrixDlg::OnSend() {
  BusyCursor busy;
  const SendResult result = SendTestCommand(Access(), ToText(m_cmd->text()));
  if (result.responseText) m_response->setText(QString::fromStdString(*result.responseText));
  ShowStatus(result.message);
}

}  // namespace tavrix
