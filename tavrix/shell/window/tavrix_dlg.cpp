#include "tavrix_dlg.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>
#include <QValidator>
#include <algorithm>
#include <iterator>
#include <vector>

#include "dlg_support.h"
#include "ui_common/dialog_keys.h"
#include "ui_common/dialog_layout.h"
#include "ui_common/status_line.h"

namespace tavrix {
namespace {

// Typed letters appear in capitals, as the hex fields show them.
class UpperCaseValidator final : public QValidator {
 public:
  using QValidator::QValidator;
  State validate(QString& input, int&) const override {
    input = input.toUpper();
    return Acceptable;
  }
};

}  // namespace

QString AboutMenuText() {
  return QStringLiteral("关于 Tavrix(&A)...");
}

CAboutDlg::CAboutDlg(QWidget* parent)
    : AboutBox(parent, QStringLiteral("About Tavrix"), QIcon(QStringLiteral(":/tavrix/tavrix.png")),
               QStringLiteral("Tavrix"), QStringLiteral("Version 1.8, reader configuration"),
               QStringLiteral("确定")) {}

CTavrixDlg::CTavrixDlg(reader_link::HidBackend& backend, reader_link::Sleeper& sleeper,
                       QWidget* parent)
    : ToolDialog(
          AboutMenuText(), parent,
          // A top-level window of its own, in the taskbar, with a sizing border and no
          // minimize or maximize box.
          Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_units(font()),
      m_backend(backend),
      m_sleeper(sleeper),
      m_fileChooser(&CTavrixDlg::ChooseWithFileDialog),
      m_saveFileChooser(&CTavrixDlg::ChooseSaveFileWithDialog) {
  BuildControls();
  OnInitDialog();
}

CTavrixDlg::~CTavrixDlg() {
  // Destroying the children moves the focus; no handler may run on a half-destroyed window.
  m_interval->removeEventFilter(this);
  m_cmd->removeEventFilter(this);
}

QPushButton* CTavrixDlg::AddButton(int id, const char* text) {
  auto* b = AddControl(id, new QPushButton(QString::fromLatin1(text)));
  // Enter in an edit must not press a button the user did not choose; Enter on a focused
  // button presses that one (PressFocusedButtonOnEnter).
  b->setAutoDefault(false);
  b->setDefault(false);
  b->setFixedWidth(m_units.X(50));
  return b;
}

QRadioButton* CTavrixDlg::AddRadio(int id, const char* text) {
  return AddControl(id, new QRadioButton(QString::fromLatin1(text)));
}

QLineEdit* CTavrixDlg::AddDigitsEdit(int id, int width) {
  auto* e = AddControl(id, new QLineEdit);
  e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), e));
  e->setFixedWidth(m_units.X(width));
  return e;
}

QLineEdit* CTavrixDlg::AddCapsEdit(int id) {
  auto* e = AddControl(id, new QLineEdit);
  e->setValidator(new UpperCaseValidator(e));
  return e;
}

QComboBox* CTavrixDlg::AddDropDown(int id, int width) {
  auto* c = AddControl(id, new QComboBox);
  ui_common::MakeTypedTextBox(c);
  c->setFixedWidth(m_units.X(width));
  return c;
}

void CTavrixDlg::UseUnits(QLayout* layout, QMargins margins) const {
  ui_common::SetLayoutUnits(layout, m_units, margins, kColumnGap, kRowGap);
}

int CTavrixDlg::GroupRightEdge(const QGroupBox* group) const {
  return group->contentsMargins().right() + m_units.X(kGroupMargins.right());
}

void CTavrixDlg::BuildControls() {
  setWindowTitle(QStringLiteral("Tavrix V1.8"));
  QGroupBox* readerGroup = BuildReaderGroup();
  QGroupBox* configureGroup = BuildConfigureGroup();
  QLayout* outputAndSet = BuildOutputAndSet();
  QGroupBox* scriptsGroup = BuildScriptsGroup();
  QGroupBox* testGroup = BuildTestCommandGroup();

  // The status line: every action replaces its text; a long message must not widen the window.
  m_status = AddControl(kIdStatus, new ui_common::StatusLine(QStringLiteral("Static")));
  SetStatusLine(m_status);
  m_status->setMinimumHeight(m_units.Y(10));

  // The groups scroll when the screen's free area cannot hold them (a small screen, a large
  // scale factor); the status line stays below them in view.
  auto* panels = new QWidget;
  auto* page = new QVBoxLayout(panels);
  UseUnits(page, {7, 4, 7, 0});
  page->addWidget(readerGroup);
  page->addWidget(configureGroup);
  page->addLayout(outputAndSet);
  page->addWidget(scriptsGroup);
  page->addWidget(testGroup);
  // A taller window gives its extra height to no group; a wider one gives it to the long
  // text boxes (reader, script path, CMD, Response).
  page->addStretch(1);
  auto* scroll = new QScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setFocusPolicy(Qt::NoFocus);
  scroll->setWidgetResizable(true);
  scroll->setWidget(panels);
  auto* statusRow = new QHBoxLayout;
  UseUnits(statusRow, {7, 0, 7, 0});
  statusRow->addWidget(m_status);
  auto* window = new QVBoxLayout(this);
  UseUnits(window, {0, 0, 0, 3});
  window->addWidget(scroll, 1);
  window->addLayout(statusRow);
  // Height beyond the groups' own goes below the status line, which stays under the groups.
  window->addStretch(0);

  // Tab visits the controls as they are read: row by row, each radio group once.
  QWidget* const tabOrder[] = {m_readerBox,
                               m_refresh,
                               m_interval,
                               m_setTime,
                               m_uid,
                               m_iso14443aData,
                               m_iso14443bData,
                               m_iso15693Data,
                               m_emvCardNumber,
                               m_mifareOne,
                               m_ultralight,
                               m_keyNum,
                               m_keyData,
                               m_mifareStartBlock,
                               m_mifareBlockNum,
                               m_skipKeyBlock,
                               m_ultralightStartBlock,
                               m_ultralightBlockNum,
                               m_srix,
                               m_srixStartBlock,
                               m_srixBlockNum,
                               m_iso15693StartBlock,
                               m_iso15693BlockNum,
                               m_decimal,
                               m_hexadecimal,
                               m_ascii,
                               m_forward,
                               m_reverse,
                               m_capital,
                               m_small,
                               m_startPosition,
                               m_bit,
                               m_length,
                               m_keyValue,
                               m_set,
                               m_scriptsRadio,
                               m_secondScriptsRadio,
                               m_scriptPath,
                               m_openConfig,
                               m_loadConfig,
                               m_secondScriptPath,
                               m_openConfigSecond,
                               m_loadConfigSecond,
                               m_header,
                               m_cmd,
                               m_xor,
                               m_response,
                               m_send};
  for (std::size_t i = 1; i < std::size(tabOrder); ++i) {
    setTabOrder(tabOrder[i - 1], tabOrder[i]);
  }

  ui_common::PressFocusedButtonOnEnter(this);

  // The template's size, but never beyond the screen's free area (title bar included) nor
  // below what the controls need while they fit it; centred with the title bar on the screen.
  const QSize content = panels->minimumSizeHint();
  scroll->setMinimumSize(content);
  scroll->setMaximumHeight(content.height());
  QSize size(m_units.X(436), m_units.Y(408));
  const QScreen* shownOn = screen();
  if (shownOn == nullptr) {
    resize(size.expandedTo(minimumSizeHint()));
    return;
  }
  const QRect free = shownOn->availableGeometry();
  const int titleBar = style()->pixelMetric(QStyle::PM_TitleBarHeight);
  const QSize room(free.width(), free.height() - titleBar);
  const QSize need = minimumSizeHint();
  if (need.width() > room.width() || need.height() > room.height()) {
    // Too large for the free area: the groups scroll, and a vertical scroll bar takes its
    // width beside them where there is room for it.
    const int bar =
        need.height() > room.height() ? style()->pixelMetric(QStyle::PM_ScrollBarExtent) : 0;
    const int widthSlack = room.width() - need.width();
    const int heightSlack = std::min(0, room.height() - need.height());
    const QSize least(m_units.X(60), m_units.Y(40));
    scroll->setMinimumSize(
        QSize(content.width() + std::min(bar, widthSlack), content.height() + heightSlack)
            .expandedTo(least));
    // A horizontal scroll bar takes its height below them.
    if (widthSlack < 0) {
      scroll->setMaximumHeight(content.height() + style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    }
  }
  size = size.boundedTo(room);
  resize(size.expandedTo(minimumSizeHint()));
  move(free.x() + std::max(0, (free.width() - width()) / 2),
       free.y() + std::max(0, (free.height() - height() - titleBar) / 2));
}

QGroupBox* CTavrixDlg::BuildReaderGroup() {
  m_readerBox = AddControl(kIdReaderBox, new QComboBox);
  ui_common::MakeTypedTextBox(m_readerBox);
  m_readerBox->setMinimumWidth(m_units.X(150));
  m_refresh = AddButton(kIdRefresh, "Refresh");
  auto* readerGroup = MakeGroup("Reader");
  auto* readerRow = new QHBoxLayout(readerGroup);
  UseUnits(readerRow, kGroupMargins);
  readerRow->addWidget(m_readerBox, 1);
  // Refresh stands in the column of OpenConfig, one button from the right.
  readerRow->addWidget(m_refresh);
  readerRow->addSpacing(m_units.X(50 + kColumnGap));
  connect(m_refresh, &QAbstractButton::clicked, this, &CTavrixDlg::OnRefresh);
  return readerGroup;
}

void CTavrixDlg::OnInitDialog() {
  // The About entry: the system menu on Windows, the window's context menu elsewhere.
  InstallAboutEntry();
  // Beside it, a window command of its own: the shortcut works without the menu.
  m_saveSetChoices = new QAction(SaveSetChoicesMenuText(), this);
  m_saveSetChoices->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
  m_saveSetChoices->setShortcutVisibleInContextMenu(true);
  connect(m_saveSetChoices, &QAction::triggered, this, &CTavrixDlg::OnSaveSetChoices);
  addAction(m_saveSetChoices);
  InstallDiagnoseAndPlugFollowing();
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
  return {m_backend, m_deviceTable, ui_common::ChoiceOf(*m_readerBox, m_deviceTable), m_sleeper};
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
  FillReaderBox(m_deviceTable.count > 0 ? 0 : -1);
  ShowStatus(message);
}

void CTavrixDlg::FillReaderBox(int row) {
  m_readerBox->clear();
  for (int i = 0; i < m_deviceTable.count; ++i) {
    // Identical readers show where each is plugged in; the action still uses the row.
    const std::string name = ui_common::RowDisplayText(m_deviceTable, i);
    m_readerBox->insertItem(i, QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
  }
  if (row >= 0) {
    m_readerBox->setCurrentIndex(row);
  } else {
    m_readerBox->clearEditText();
  }
}

void CTavrixDlg::OnDevicesChanged() {
  reader_link::DeviceTable fresh;
  const std::string message = reader_link::RefreshReaders(m_backend, fresh);
  // An unchanged list keeps the box, its selection and the status line as they are.
  if (ui_common::SameList(m_deviceTable, fresh)) return;
  const int row = ui_common::KeptSelection(m_deviceTable,
                                           ui_common::ChoiceOf(*m_readerBox).selectedIndex, fresh);
  m_deviceTable = fresh;
  FillReaderBox(row);
  ShowStatus(message);
}

diagnostics::GatherOptions CTavrixDlg::DiagnosisOptions() const {
  diagnostics::GatherOptions options;
  options.programFilter = reader_link::TavrixAcceptsIds;
  options.acceptedIds = "vendor 19f5 and product 1009 or xx03, or vendor 10c4 and product 1009";
  options.keyboardLayout = true;
  return options;
}

}  // namespace tavrix
