// Radio groups that answer the keyboard as automatic groups do; which radio a click checks is
// the model's rule, and each radio shows the check state the model gives it.
#include <QEvent>
#include <QKeyEvent>
#include <QRadioButton>

#include "dlg_support.h"

namespace tavrix_window {
namespace {

class RadioGroup final : public QObject {
 public:
  RadioGroup(std::vector<QRadioButton*> radios, QObject* parent)
      : QObject(parent), m_radios(std::move(radios)) {
    for (QRadioButton* radio : m_radios) {
      radio->setAutoExclusive(false);
      radio->installEventFilter(this);
      connect(radio, &QAbstractButton::toggled, this, [this] { UpdateTabStop(); });
    }
    UpdateTabStop();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::EnabledChange:
      case QEvent::ShowToParent:
      case QEvent::HideToParent:
        UpdateTabStop();
        return false;
      case QEvent::KeyPress:
        return MoveByArrow(static_cast<QRadioButton*>(watched), *static_cast<QKeyEvent*>(event));
      default:
        return false;
    }
  }

 private:
  static bool Usable(const QRadioButton* radio) { return radio->isEnabled() && !radio->isHidden(); }

  // Up and Left go to the previous usable radio, Down and Right to the next, around the ends;
  // the one reached is clicked, so its handler runs exactly as for a mouse click.
  bool MoveByArrow(QRadioButton* from, const QKeyEvent& key) {
    int step = 0;
    if (key.key() == Qt::Key_Up || key.key() == Qt::Key_Left) step = -1;
    if (key.key() == Qt::Key_Down || key.key() == Qt::Key_Right) step = 1;
    if (step == 0 || (key.modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
    const int count = static_cast<int>(m_radios.size());
    int at = 0;
    while (at < count && m_radios[static_cast<std::size_t>(at)] != from) ++at;
    for (int i = 1; i < count; ++i) {
      QRadioButton* next =
          m_radios[static_cast<std::size_t>(((at + step * i) % count + count) % count)];
      if (!Usable(next)) continue;
      next->setFocus(step < 0 ? Qt::BacktabFocusReason : Qt::TabFocusReason);
      next->click();
      break;
    }
    return true;
  }

  // Tab enters the group once, at its checked radio (or its first usable one).
  void UpdateTabStop() {
    QRadioButton* stop = nullptr;
    for (QRadioButton* radio : m_radios) {
      if (Usable(radio) && radio->isChecked()) stop = radio;
    }
    for (QRadioButton* radio : m_radios) {
      if (stop == nullptr && Usable(radio)) stop = radio;
    }
    for (QRadioButton* radio : m_radios) {
      radio->setFocusPolicy(radio == stop ? Qt::StrongFocus : Qt::ClickFocus);
    }
  }

  std::vector<QRadioButton*> m_radios;
};

}  // namespace

void MakeClickGroup(const std::vector<QRadioButton*>& group) {
  if (!group.empty()) new RadioGroup(group, group.front());
}

}  // namespace tavrix_window
