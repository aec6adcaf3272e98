#pragma once

#include <QDialog>
#include <vector>

#include "ui_common/history_view.h"

class QLabel;
class QListWidget;

namespace ui_common {

// "History...": the chosen reader's rows, newest first, one line each and selectable; Copy
// puts the selected lines (all of them when none is selected) on the clipboard.
class HistoryDialog : public QDialog {
  Q_OBJECT
 public:
  HistoryDialog(QWidget* parent, HistoryView view);
  // The text Copy puts on the clipboard now.
  QString CopyText() const;
  void OnCopy();
  QListWidget* List() const { return m_list; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  HistoryView m_view;
  QListWidget* m_list = nullptr;
};

}  // namespace ui_common
