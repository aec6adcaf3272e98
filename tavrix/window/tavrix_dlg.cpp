#include "tavrix_dlg.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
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
#include "tavrix_profile/profile.h"
#include "tb_version.h"
#include "ui_common/box_state.h"
#include "ui_common/dialog_keys.h"
#include "ui_common/dialog_layout.h"
#include "ui_common/status_line.h"

namespace tavrix_window {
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
               QStringLiteral("Tavrix"),
               QStringLiteral("Version " TB_VERSION ", reader configuration"),
               QStringLiteral("确定")) {}

CTavrixDlg::CTavrixDlg(reader_link::HidBackend& backend, reader_link::Sleeper& sleeper,
                       QWidget* parent)
    : ToolDialog(
          tavrix::kProfile, AboutMenuText(), parent,
          // A top-level window of its own, in the taskbar, with a sizing border and no
          // minimize or maximize box.
          Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_units(font()),
      m_backend(backend),
      m_model(backend, sleeper, *this),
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
  setWindowTitle(QStringLiteral(TB_TAVRIX_TITLE));
  QGroupBox* readerGroup = BuildReaderGroup();
  QGroupBox* configureGroup = BuildConfigureGroup();
  QLayout* outputAndSet = BuildOutputAndSet();
  QGroupBox* scriptsGroup = BuildScriptsGroup();
  QGroupBox* testGroup = BuildTestCommandGroup();

  // The status line: every action replaces its text; a long message must not widen the window.
  m_status = AddControl(kIdStatus, new ui_common::StatusLine(QStringLiteral("Static")));
  SetStatusLine(m_status);
  m_status->setMinimumHeight(m_units.Y(10));
  ForwardUserInput();
  // The model's start state (the hidden second script row) before the groups are laid out.
  ShowModel();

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

  // Tab visits the controls as they are read: row by row, each radio group once; the Output
  // group's boxes in the shared order.
  std::vector<QWidget*> tabOrder = {m_readerBox,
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
                                    m_small};
  for (const int id : kOutputTabOrder) tabOrder.push_back(Control(id));
  tabOrder.insert(tabOrder.end(),
                  {m_set, m_scriptsRadio, m_secondScriptsRadio, m_scriptPath, m_openConfig,
                   m_loadConfig, m_secondScriptPath, m_openConfigSecond, m_loadConfigSecond,
                   m_header, m_cmd, m_xor, m_response, m_send});
  for (std::size_t i = 1; i < tabOrder.size(); ++i) {
    setTabOrder(tabOrder[i - 1], tabOrder[i]);
  }

  ui_common::PressFocusedButtonOnEnter(this);
  ui_common::NameDropDownTextBoxes(this);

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
  ui_common::CentreInFreeArea(this);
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
  auto* watch = new QAction(tr("Watch reader..."), this);
  connect(watch, &QAction::triggered, this, &CTavrixDlg::OnWatchReader);
  addAction(watch);
  setWindowIcon(QIcon(QStringLiteral(":/tavrix/tavrix.png")));

  m_model.Start();
  ShowModel();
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

void CTavrixDlg::OnDevicesChanged() {
  m_model.DevicesChanged();
  ShowModel();
}

void CTavrixDlg::Run(int id) {
  m_model.RunHandler(id);
  ShowModel();
}

void CTavrixDlg::OnKillFocusInterval() {
  m_model.FocusLeft(kIdInterval);
  ShowModel();
}

void CTavrixDlg::OnKillFocusCmd() {
  m_model.FocusLeft(kIdCmd);
  ShowModel();
}

void CTavrixDlg::OnSaveSetChoices() {
  m_model.SaveSetChoices();
  ShowModel();
}

void CTavrixDlg::ForwardUserInput() {
  for (const int id : m_model.ControlIds()) {
    QWidget* control = Control(id);
    if (auto* button = qobject_cast<QAbstractButton*>(control)) {
      connect(button, &QAbstractButton::toggled, this, [this, id](bool checked) {
        if (m_showing) return;
        m_model.CheckChanged(id, checked);
        ShowModel();
      });
      connect(button, &QAbstractButton::clicked, this, [this, id] {
        m_model.Click(id);
        ShowModel();
      });
    } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
      connect(edit, &QLineEdit::textChanged, this, [this, id](const QString& text) {
        if (m_showing) return;
        m_model.TextChanged(id, text.toStdString());
        ShowModel();
      });
    } else if (auto* box = qobject_cast<QComboBox*>(control)) {
      const auto changed = [this, id, box] {
        if (m_showing) return;
        m_model.BoxChanged(id, box->currentIndex(), box->currentText().toStdString());
        ShowModel();
      };
      connect(box, &QComboBox::currentIndexChanged, this, changed);
      connect(box, &QComboBox::editTextChanged, this, changed);
    }
  }
}

void CTavrixDlg::ShowModel() {
  // A control's own signals during the update would feed the half-shown state back.
  const bool outer = !m_showing;
  m_showing = true;
  for (const int id : m_model.TakeChanged()) ShowControl(id);
  if (outer) m_showing = false;
}

void CTavrixDlg::ShowControl(int id) {
  const ui_common::ControlState& state = m_model.State(id);
  if (id == kIdStatus) {
    ShowStatus(state.text);
    return;
  }
  QWidget* control = Control(id);
  if (control == nullptr) return;
  // Only a control the model hides is hidden (or shown again): the others show with the window.
  const bool hidden = control->isHidden() && control->testAttribute(Qt::WA_WState_ExplicitShowHide);
  if (hidden == state.visible) control->setVisible(state.visible);
  control->setEnabled(state.enabled);
  if (state.tip) control->setToolTip(QString::fromStdString(*state.tip));
  if (auto* button = qobject_cast<QAbstractButton*>(control)) {
    if (button->isCheckable() && button->isChecked() != state.checked) {
      button->setChecked(state.checked);
    }
  } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
    const QString text = QString::fromStdString(state.text);
    // setText drops the undo history, so a cut cannot be undone; it leaves the caret at the
    // end.
    if (edit->text() != text) edit->setText(text);
  } else if (auto* box = qobject_cast<QComboBox*>(control)) {
    ui_common::ShowBoxState(box, state);
  }
}

std::optional<std::string> CTavrixDlg::ChooseFile(const FileRequest& request) {
  const FileChooser& chooser =
      request.kind == FileRequest::Kind::kOpenScript ? m_fileChooser : m_saveFileChooser;
  const std::optional<QString> path = chooser ? chooser(this) : std::nullopt;
  if (!path) return std::nullopt;
  return path->toStdString();
}

std::string CTavrixDlg::FileSystemPath(const std::string& shownPath) {
  const QByteArray name = QFile::encodeName(QString::fromStdString(shownPath));
  return std::string(name.constData(), static_cast<std::size_t>(name.size()));
}

void CTavrixDlg::FocusControl(int id) {
  // The control takes the focus as the model has it now.
  ShowModel();
  if (QWidget* control = Control(id)) control->setFocus();
}

void CTavrixDlg::ShowBusy(bool busy) {
  if (busy) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
  } else {
    QApplication::restoreOverrideCursor();
  }
}

void CTavrixDlg::Note(const std::string& line) {
  qWarning("tavrix: %s", line.c_str());
}

}  // namespace tavrix_window
