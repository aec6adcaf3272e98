/*
 * Holds what the tool windows share: dialog units, a small About box, and a base dialog with a
 * status line, numbered controls, and Diagnose, History and About entries. The Install methods add
 * actions to the window, and the context menu is built from those actions each time it opens.
 * Device changes go from the monitor through the follower to OnDevicesChanged, held back while the
 * dialog is busy.
 */
#include "ui_common/tool_dialog.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include "ui_common/accessibility.h"
#include "ui_common/diagnose_dialog.h"
#include "ui_common/history_dialog.h"
#include "ui_common/status_line.h"

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace ui_common {

DialogUnits::DialogUnits(const QFont& font) {
  const QFontMetrics metrics(font);
  const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  // The average width of the 52 letters, rounded to nearest in whole numbers: a total of 390 gives
  // 15, then 16 / 2 = 8, for a true 7.5.
  averageWidth_ = (metrics.horizontalAdvance(alphabet) / 26 + 1) / 2;
  height_ = metrics.height();
}

void MakeTypedTextBox(QComboBox* box) {
  box->setEditable(true);
  // Must follow setEditable, which creates the completer along with the edit field.
  box->setCompleter(nullptr);
  box->setInsertPolicy(QComboBox::NoInsert);
}

AboutBox::AboutBox(QWidget* parent, const QString& title, const QIcon& icon, const QString& name,
                   const QString& line, const QString& buttonText)
    : QDialog(parent) {
  setWindowTitle(title);
  setWindowIcon(icon);
  auto* iconLabel = new QLabel(this);
  iconLabel->setPixmap(icon.pixmap(32, 32));
  auto* button = new QPushButton(buttonText, this);
  button->setDefault(true);
  connect(button, &QPushButton::clicked, this, &QDialog::accept);

  auto* texts = new QVBoxLayout;
  texts->addWidget(new QLabel(name, this));
  texts->addWidget(new QLabel(line, this));
  auto* top = new QHBoxLayout;
  top->addWidget(iconLabel, 0, Qt::AlignTop);
  top->addLayout(texts, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(button, 0, Qt::AlignRight);
  // The box follows its contents' size and cannot be resized by the user.
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

ToolDialog::ToolDialog(const reader_link::ProgramProfile& profile, QString aboutMenuText,
                       QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags), m_profile(profile), m_aboutMenuText(std::move(aboutMenuText)) {
  InstallAccessibleInterfaces();
  WrapToolTips();
}

// Null for an id that is not in the map, so callers must check.
QWidget* ToolDialog::Control(int id) const {
  const auto it = m_controls.find(id);
  return it == m_controls.end() ? nullptr : it->second;
}

QString ToolDialog::StatusText() const {
  return m_status != nullptr ? m_status->text() : QString();
}

void ToolDialog::ShowStatus(const std::string& message) {
  if (m_status != nullptr) m_status->setText(QString::fromStdString(message));
}

void ToolDialog::OnSysCommand(int id) {
  // Windows uses the low four bits of a system command itself, so they are masked off before
  // comparing.
  if ((id & 0xFFF0) != kIdmAboutBox) return;
  const std::unique_ptr<QDialog> about = MakeAboutBox();
  about->exec();
}

std::string ToolDialog::DiagnosisReport() {
  // Created on first use and kept for later reports, unless SetDiagnosticsProbe has already
  // supplied one.
  if (!m_probe) m_probe = diagnostics::MakeSystemProbe();
  diagnostics::SystemFacts facts = diagnostics::GatherFacts(Backend(), *m_probe, m_profile);
  facts.pcsc = DiagnosisPcsc();
  return diagnostics::FormatText(diagnostics::RunChecks(facts));
}

void ToolDialog::OnDiagnose() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // The report is finished before the dialog is built, so the wait cursor covers the checks and is
  // gone when the dialog opens.
  const std::string report = DiagnosisReport();
  QApplication::restoreOverrideCursor();
  DiagnoseDialog dialog(this, QString::fromStdString(report));
  dialog.exec();
}

void ToolDialog::SetDiagnosticsProbe(std::unique_ptr<diagnostics::SystemProbe> probe) {
  m_probe = std::move(probe);
}

void ToolDialog::SetDeviceMonitor(std::unique_ptr<DeviceMonitor> monitor,
                                  std::unique_ptr<SettleTimer> settle) {
  // The old follower goes before the monitor it is connected to is replaced. The new one refers to
  // *m_monitor, so the monitor has to be in place first.
  m_follower.reset();
  m_monitor = std::move(monitor);
  m_follower = std::make_unique<PlugFollower>(
      *m_monitor, [this] { OnDevicesChanged(); }, std::move(settle));
  // A new follower knows nothing of an action already running, so it is told here.
  m_follower->SetBusy(m_plugBusy);
}

void ToolDialog::SetPlugBusy(bool busy) {
  // Remembered even without a follower, for SetDeviceMonitor to pass on later.
  m_plugBusy = busy;
  if (m_follower) m_follower->SetBusy(busy);
}

void ToolDialog::InstallDiagnoseAndPlugFollowing() {
  auto* diagnose = new QAction(DiagnoseMenuText(), this);
  connect(diagnose, &QAction::triggered, this, &ToolDialog::OnDiagnose);
  addAction(diagnose);
  SetDeviceMonitor(MakeSystemDeviceMonitor());
}

void ToolDialog::InstallHistoryEntry(std::function<HistoryView()> load) {
  // Kept as a function and called at each opening, so the dialog shows the history as it is then.
  m_loadHistory = std::move(load);
  auto* history = new QAction(QString::fromLatin1(kHistoryMenuText), this);
  connect(history, &QAction::triggered, this, &ToolDialog::OnHistory);
  addAction(history);
}

void ToolDialog::OnHistory() {
  if (!m_loadHistory) return;
  HistoryDialog dialog(this, m_loadHistory());
  dialog.exec();
}

void ToolDialog::InstallAboutEntry() {
  // From the keyboard too: F1 here, the context-menu key on any control without a menu of its
  // own.
  auto* aboutKey = new QShortcut(QKeySequence(Qt::Key_F1), this);
  connect(aboutKey, &QShortcut::activated, this, [this] { OnSysCommand(kIdmAboutBox); });
  // The menu keys open the window's menu wherever the focus is, an edit box included (its own
  // menu stays on the right mouse button).
  for (const QKeySequence& key :
       {QKeySequence(Qt::SHIFT | Qt::Key_F10), QKeySequence(Qt::Key_Menu)}) {
    auto* menuKey = new QShortcut(key, this);
    connect(menuKey, &QShortcut::activated, this, &ToolDialog::ShowWindowMenuAtFocus);
  }
#ifdef Q_OS_WIN
  // With FALSE, GetSystemMenu gives this window its own copy of the menu to change. Choosing the
  // entry arrives as WM_SYSCOMMAND in nativeEvent.
  if (HMENU menu = GetSystemMenu(reinterpret_cast<HWND>(winId()), FALSE)) {
    const std::wstring text = m_aboutMenuText.toStdWString();
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, kIdmAboutBox, text.c_str());
  }
#endif
}

void ToolDialog::contextMenuEvent(QContextMenuEvent* event) {
  ShowWindowMenu(event->globalPos());
}

void ToolDialog::ShowWindowMenu(QPoint globalPos) {
  // Other desktops' window menus cannot take our entry, so the window's own menu holds it,
  // after the window's own commands (its actions, whose shortcuts work without the menu).
  QMenu menu(this);
  // The entries appear in the order the actions were added, so the order of the Install calls sets
  // the menu's order.
  menu.addActions(actions());
  menu.addSeparator();
  menu.addAction(m_aboutMenuText, this, [this] { OnSysCommand(kIdmAboutBox); });
  // Blocks until the menu closes, which is why the menu can live on the stack.
  menu.exec(globalPos);
}

void ToolDialog::ShowWindowMenuAtFocus() {
  // Below the focused control's corner, where the user is looking.
  const QWidget* focus = focusWidget();
  // With no focused control the menu opens at the window's top left corner.
  ShowWindowMenu(focus != nullptr ? focus->mapToGlobal(QPoint(0, focus->height()))
                                  : mapToGlobal(QPoint(0, 0)));
}

#ifdef Q_OS_WIN
bool ToolDialog::nativeEvent(const QByteArray& eventType, void* message, qintptr* result) {
  const auto* msg = static_cast<const MSG*>(message);
  if (msg->message == WM_SYSCOMMAND && static_cast<int>(msg->wParam & 0xFFF0) == kIdmAboutBox) {
    OnSysCommand(static_cast<int>(msg->wParam));
    *result = 0;
    // True stops further handling; other system commands, such as move and close, must reach
    // QDialog below.
    return true;
  }
  return QDialog::nativeEvent(eventType, message, result);
}
#endif

}  // namespace ui_common
