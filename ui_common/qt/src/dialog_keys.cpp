/*
 * Lets Enter press the focused button instead of the dialog's default one, through one event
 * filter shared by a window's buttons.
 */
#include "ui_common/dialog_keys.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPushButton>

namespace ui_common {
namespace {

class EnterPressesButton final : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool enter =
        (key->key() == Qt::Key_Return && key->modifiers() == Qt::NoModifier) ||
        (key->key() == Qt::Key_Enter && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier);
    if (!enter) return false;
    auto* button = static_cast<QPushButton*>(watched);
    // A held key clicks once; its repeats are still swallowed below.
    if (!key->isAutoRepeat() && button->isEnabled()) button->click();
    return true;
  }
};

}  // namespace

void PressFocusedButtonOnEnter(QWidget* window) {
  auto* filter = new EnterPressesButton(window);
  // Buttons created after this call are not covered.
  for (QPushButton* button : window->findChildren<QPushButton*>()) {
    button->installEventFilter(filter);
  }
}

}  // namespace ui_common
