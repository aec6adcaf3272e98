#pragma once

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QWidget>
#include <initializer_list>
#include <string>
#include <vector>

class QRadioButton;

namespace tavrix {

// Shows the busy cursor while a reader action holds the window's thread.
class BusyCursor {
 public:
  BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~BusyCursor() { QApplication::restoreOverrideCursor(); }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;
};

inline std::string ToText(const QString& text) {
  return text.toStdString();
}

inline void SetEnabled(std::initializer_list<QWidget*> widgets, bool enabled) {
  for (QWidget* widget : widgets) widget->setEnabled(enabled);
}

inline QLabel* MakeLabel(const char* text) {
  return new QLabel(QString::fromLatin1(text));
}

inline QGroupBox* MakeGroup(const char* title) {
  return new QGroupBox(QString::fromLatin1(title));
}

// Radios of one group: a click checks the clicked one and clears the others, while setting a
// check state from code touches only the radio named (so no automatic exclusivity).
void MakeClickGroup(const std::vector<QRadioButton*>& group);

}  // namespace tavrix
