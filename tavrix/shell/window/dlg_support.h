#pragma once

#include <QApplication>
#include <QWidget>
#include <initializer_list>
#include <string>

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

}  // namespace tavrix
