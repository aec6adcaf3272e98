#pragma once

#include <QDialog>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "key_watch/layout_typing.h"
#include "key_watch/reader_keyboard.h"
#include "key_watch/watch.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

// "Watch reader...": what the reader types, one line per card as it comes, with Stop and Copy.
class WatchDialog : public QDialog {
  Q_OBJECT
 public:
  // `open` finds and opens the reader's keyboard; it is given the flag that stops the watch.
  using Opener = std::function<key_watch::KeyboardOpening(const std::atomic<bool>& stop)>;
  WatchDialog(QWidget* parent, Opener open, key_watch::WatchOptions options,
              key_watch::LayoutChoice layouts, std::unique_ptr<key_watch::WatchClock> clock);
  ~WatchDialog() override;

  QString Lines() const;
  QString StatusText() const;
  bool Watching() const;
  void Stop();
  void CopyLines();

 private:
  void Finished(const reader_link::Outcome& outcome);

  std::atomic<bool> m_stop{false};
  key_watch::LayoutChoice m_layouts;
  std::unique_ptr<key_watch::WatchClock> m_clock;
  key_watch::WatchOptions m_options;
  key_watch::KeyboardOpening m_keyboard;
  QPlainTextEdit* m_lines = nullptr;
  QLabel* m_status = nullptr;
  QPushButton* m_stopButton = nullptr;
  std::thread m_worker;
};
