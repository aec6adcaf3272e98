/*
 * Shows what a reader types while a worker thread does the reading. The constructor builds the
 * controls, opens the keyboard and starts the worker, which runs the watch and posts each card
 * line, and at the end the outcome, to the window's thread. The two threads share the stop flag:
 * Stop and the destructor set it, and the destructor then waits for the worker. OnWatchReader
 * gathers the reader, its key interval and a way to open its keyboard, then runs the dialog
 * modally.
 */
#include "watch_dialog.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "key_watch/layout_typing.h"
#include "reader_actions/key_interval.h"
#include "reader_actions/reader_access.h"
#include "tavrix_dlg.h"

namespace {

// Carries cards from the worker to the text box. Qt widgets may be touched only on the window's
// thread, so Card formats the line where it is called and queues just the append.
class QueuedLines final : public key_watch::WatchObserver {
 public:
  explicit QueuedLines(QPlainTextEdit* lines) : m_lines(lines) {}
  void Card(const key_watch::CardLine& card) override {
    const QString line = QString::fromStdString(key_watch::FormatCardText(card));
    // The dialog joins this thread before its controls go, so the call finds them.
    QMetaObject::invokeMethod(
        m_lines, [lines = m_lines, line] { lines->appendPlainText(line); }, Qt::QueuedConnection);
  }

 private:
  QPlainTextEdit* m_lines;
};

}  // namespace

WatchDialog::WatchDialog(QWidget* parent, Opener open, key_watch::WatchOptions options,
                         key_watch::LayoutChoice layouts,
                         std::unique_ptr<key_watch::WatchClock> clock)
    : QDialog(parent),
      m_layouts(std::move(layouts)),
      m_clock(std::move(clock)),
      m_options(options) {
  setWindowTitle(tr("Watch reader"));
  m_lines = new QPlainTextEdit(this);
  m_lines->setReadOnly(true);
  m_lines->setLineWrapMode(QPlainTextEdit::NoWrap);
  m_lines->setAccessibleName(tr("What the reader typed"));
  m_status = new QLabel(this);
  m_status->setWordWrap(true);
  m_stopButton = new QPushButton(tr("Stop"), this);
  auto* copy = new QPushButton(tr("Copy"), this);
  auto* close = new QPushButton(tr("Close"), this);
  // Buttons in a QDialog are auto-default unless told otherwise, and Enter would then press one. A
  // reader may type Enter after a card, which must not stop or close the watch.
  for (auto* button : {m_stopButton, copy, close}) button->setAutoDefault(false);
  connect(m_stopButton, &QPushButton::clicked, this, &WatchDialog::Stop);
  connect(copy, &QPushButton::clicked, this, &WatchDialog::CopyLines);
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(m_stopButton);
  buttons->addWidget(copy);
  buttons->addWidget(close);
  auto* layoutBox = new QVBoxLayout(this);
  layoutBox->addWidget(m_lines, 1);
  layoutBox->addWidget(m_status);
  layoutBox->addLayout(buttons);
  resize(fontMetrics().averageCharWidth() * 100, fontMetrics().height() * 16);

  // Asked of the member: the parameter was already moved from in the initializer list.
  m_options.layouts = m_layouts.Layouts();
  // A source may keep a reference to m_stop, as the simulated one does. m_stop is declared before
  // m_keyboard and so is destroyed after it; keep that order.
  m_keyboard = open(m_stop);
  // A null source means failure. No worker is started then, which is why the destructor checks
  // joinable.
  if (!m_keyboard.source) {
    const auto fix = key_watch::KeyboardFailureFix(m_keyboard);
    if (!fix.empty()) m_lines->appendPlainText(QString::fromStdString(fix));
    Finished(key_watch::KeyboardFailureOutcome(m_keyboard));
    return;
  }
  if (!m_keyboard.note.empty()) m_lines->appendPlainText(QString::fromStdString(m_keyboard.note));
  m_status->setText(tr("Present a card to the reader..."));
  // Started last, when all it uses is set. From here until the join, m_keyboard, m_clock and
  // m_options belong to the worker.
  m_worker = std::thread([this] {
    QueuedLines observer(m_lines);
    const auto result = key_watch::RunWatch(*m_keyboard.source, *m_clock, m_options, observer);
    m_keyboard.source.reset();  // released before the dialog says the watch ended
    const auto outcome = key_watch::WatchOutcome(result, m_options);
    QMetaObject::invokeMethod(
        this, [this, outcome] { Finished(outcome); }, Qt::QueuedConnection);
  });
}

// The join must happen here, before the members and child widgets the worker uses are destroyed;
// destroying a joinable std::thread would also end the program. A Finished call still queued is
// dropped by Qt together with its receiver.
WatchDialog::~WatchDialog() {
  m_stop.store(true);
  if (m_worker.joinable()) m_worker.join();
}

// Runs on the window's thread: called directly when opening failed, queued by the worker
// otherwise.
void WatchDialog::Finished(const reader_link::Outcome& outcome) {
  m_status->setText(QString::fromStdString(outcome.message));
  m_stopButton->setEnabled(false);
}

// Returns at once without waiting for the worker; the closing message follows through Finished.
void WatchDialog::Stop() {
  m_stop.store(true);
  m_stopButton->setEnabled(false);
}

// The Stop button's state is the record, so this turns false as soon as Stop is called, even if
// the worker is still finishing.
bool WatchDialog::Watching() const {
  return m_stopButton->isEnabled();
}

QString WatchDialog::Lines() const {
  return m_lines->toPlainText();
}

QString WatchDialog::StatusText() const {
  return m_status->text();
}

void WatchDialog::CopyLines() {
  QApplication::clipboard()->setText(Lines());
}

// The reader chosen in the window, found again by a fresh listing, its key interval read as
// SetTime reads it, its keyboard opened by the platform.
void tavrix_window::CTavrixDlg::OnWatchReader() {
  reader_link::DeviceTable table;
  tavrix::RefreshReaders(Backend(), table);
  const auto choice = Model().ReaderChoice();
  key_watch::WatchOptions options;
  reader_link::PreciseSleeper sleeper;
  options.interval = tavrix::ReadKeyInterval({Backend(), table, choice, sleeper}).interval;
  const int row = choice.selectedIndex;
  // Stays empty when nothing is selected or the row lies past the fresh listing, such as row 2 of
  // 2 readers; the opener then reports kNoKeyboard.
  std::optional<reader_link::ReaderEntry> entry;
  if (row >= 0 && row < table.count) entry = table.rows[static_cast<std::size_t>(row)];
  WatchDialog dialog(
      this,
      [entry, row, simulated = m_simulatedCard](const std::atomic<bool>& stop) {
        // A simulated card opener, when set, takes precedence over the platform's keyboard.
        if (entry && simulated) return simulated(row, stop);
        if (entry) return key_watch::OpenReaderKeyboard(*entry, stop);
        key_watch::KeyboardOpening none;
        none.failure = key_watch::KeyboardFailure::kNoKeyboard;
        return none;
      },
      options, key_watch::ChooseLayout(""), std::make_unique<key_watch::SteadyWatchClock>());
  dialog.exec();
  // Back to the window and the control that had the focus: the closing dialog leaves no
  // window active on every platform.
  activateWindow();
}
