#pragma once

#include <QDialog>
#include <QString>

class QPlainTextEdit;

namespace ui_common {

// The context-menu entry of both windows that shows the doctor's report.
QString DiagnoseMenuText();

// The report, read-only, with a button that copies it for a support request.
class DiagnoseDialog : public QDialog {
  Q_OBJECT
 public:
  DiagnoseDialog(QWidget* parent, const QString& report);
  QString Report() const;
  void OnCopy();

 private:
  QPlainTextEdit* m_text = nullptr;
};

}  // namespace ui_common
