/*
 * Supplies screen readers with descriptions of radio buttons, drop-down boxes and the status line,
 * and keeps captions and tooltips in step with their fields. Qt asks Factory for an interface when
 * an accessibility client or this code queries a widget; the interfaces read the live widget at
 * each call and hold no copy of its state. Captions and tips work through event filters owned by
 * the widget they watch. NameDropDownTextBoxes depends on both parts, as it reads the name that a
 * box's interface reports.
 */
#include "ui_common/accessibility.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QTimer>
#include <QToolTip>

namespace ui_common {
namespace {

// Fixes the role as radio button whatever the button's grouping, and therefore has to report the
// checked state and the press action itself.
class AccessibleRadio final : public QAccessibleWidget {
 public:
  explicit AccessibleRadio(QWidget* widget) : QAccessibleWidget(widget, QAccessible::RadioButton) {}

  QString text(QAccessible::Text t) const override {
    // A name set on the widget wins. Otherwise the button's text is used without its shortcut
    // mark, so "&Read" is spoken as "Read".
    if (t != QAccessible::Name || !widget()->accessibleName().isEmpty()) {
      return QAccessibleWidget::text(t);
    }
    return Radio()->text().remove(QLatin1Char('&')).trimmed();
  }
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.checkable = true;
    s.checked = Radio()->isChecked();
    return s;
  }
  QStringList actionNames() const override {
    QStringList names = QAccessibleWidget::actionNames();
    if (widget()->isEnabled()) names.prepend(pressAction());
    return names;
  }
  void doAction(const QString& name) override {
    if (name == pressAction()) {
      // Checked again here, because a client can ask for the action after the button was disabled.
      if (widget()->isEnabled()) Radio()->click();
      return;
    }
    QAccessibleWidget::doAction(name);
  }

 private:
  // The cast holds because Factory creates this interface just for QRadioButton and classes
  // derived from it.
  QRadioButton* Radio() const { return static_cast<QRadioButton*>(widget()); }
};

// Children as a screen reader expects them of a drop-down box: its list, then its edit line.
class AccessibleComboBox final : public QAccessibleWidget {
 public:
  explicit AccessibleComboBox(QWidget* widget) : QAccessibleWidget(widget, QAccessible::ComboBox) {}

  QString text(QAccessible::Text t) const override {
    // The content is given as the value; a request for the name goes to the base class, which
    // looks for the caption.
    if (t == QAccessible::Value) return Box()->currentText();
    return QAccessibleWidget::text(t);
  }
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.editable = Box()->isEditable();
    s.expandable = true;
    s.expanded = Box()->view() != nullptr && Box()->view()->isVisible();
    return s;
  }
  int childCount() const override { return Box()->isEditable() ? 2 : 1; }
  // The numbering must agree with childCount and indexOfChild: 0 is the list, 1 the edit line. A
  // box that is not editable has one child, so index 1 gives nullptr.
  QAccessibleInterface* child(int index) const override {
    if (index == 0) return QAccessible::queryAccessibleInterface(Box()->view());
    if (index == 1 && Box()->isEditable()) {
      return QAccessible::queryAccessibleInterface(Box()->lineEdit());
    }
    return nullptr;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    if (child == nullptr) return -1;
    if (child->object() == Box()->view()) return 0;
    if (Box()->isEditable() && child->object() == Box()->lineEdit()) return 1;
    return -1;
  }
  QStringList actionNames() const override {
    QStringList names = QAccessibleWidget::actionNames();
    if (widget()->isEnabled()) names.prepend(showMenuAction());
    return names;
  }
  void doAction(const QString& name) override {
    if (name == showMenuAction()) {
      if (widget()->isEnabled()) Box()->showPopup();
      return;
    }
    QAccessibleWidget::doAction(name);
  }

 private:
  QComboBox* Box() const { return static_cast<QComboBox*>(widget()); }
};

// The window's status line is its status bar: what it says is its name and its text (a screen
// reader speaks a status bar's changed text).
class AccessibleStatusLine final : public QAccessibleWidget, public QAccessibleTextInterface {
 public:
  explicit AccessibleStatusLine(QWidget* widget)
      : QAccessibleWidget(widget, QAccessible::StatusBar) {}

  void* interface_cast(QAccessible::InterfaceType t) override {
    // Qt finds the text methods below through this cast; without it the status line would have a
    // name but no readable text.
    if (t == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(t);
  }
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name && widget()->accessibleName().isEmpty()) return Shown();
    return QAccessibleWidget::text(t);
  }

  // Read-only text without a caret or selection.
  void selection(int, int* start, int* end) const override { *start = *end = 0; }
  int selectionCount() const override { return 0; }
  void addSelection(int, int) override {}
  void removeSelection(int) override {}
  void setSelection(int, int, int) override {}
  int cursorPosition() const override { return 0; }
  void setCursorPosition(int) override {}
  // The end is exclusive: for "Ready", (2, 5) becomes mid(2, 3) and gives "ady".
  QString text(int start, int end) const override { return Shown().mid(start, end - start); }
  int characterCount() const override { return static_cast<int>(Shown().size()); }
  QRect characterRect(int) const override { return {}; }
  int offsetAtPoint(const QPoint&) const override { return -1; }
  void scrollToSubstring(int, int) override {}
  // Reports the whole text as one run without attributes.
  QString attributes(int, int* start, int* end) const override {
    *start = 0;
    *end = characterCount();
    return {};
  }

 private:
  QString Shown() const { return static_cast<QLabel*>(widget())->text(); }
};

// Returning nullptr leaves the object to Qt's own interfaces. Qt asks with the object's class name
// first and then with those of its base classes, so a class derived from QComboBox is matched too,
// and StatusLine is matched before QLabel is tried.
QAccessibleInterface* Factory(const QString& className, QObject* object) {
  if (!object->isWidgetType()) return nullptr;
  auto* widget = static_cast<QWidget*>(object);
  if (className == QLatin1String("QRadioButton")) return new AccessibleRadio(widget);
  if (className == QLatin1String("QComboBox")) return new AccessibleComboBox(widget);
  if (className == QLatin1String("ui_common::StatusLine")) return new AccessibleStatusLine(widget);
  return nullptr;
}

// Keeps a caption's enabled state with its field's.
class CaptionFollowsField final : public QObject {
 public:
  // The field is the parent, so the filter lives as long as the field does. The label may be
  // destroyed earlier, which is why it is held in a QPointer. The first setEnabled covers a field
  // that is already disabled, since no change event would follow for it.
  CaptionFollowsField(QLabel* label, QWidget* field) : QObject(field), m_label(label) {
    field->installEventFilter(this);
    label->setEnabled(field->isEnabled());
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::EnabledChange && m_label != nullptr) {
      m_label->setEnabled(static_cast<QWidget*>(watched)->isEnabled());
    }
    return false;
  }

 private:
  QPointer<QLabel> m_label;
};

class TipOnKeyboardFocus final : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::FocusIn) return false;
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    // Focus from a mouse click or from the program itself shows no tip.
    if (reason != Qt::TabFocusReason && reason != Qt::BacktabFocusReason &&
        reason != Qt::ShortcutFocusReason) {
      return false;
    }
    // Once the focus has settled: a tip shown while it moves is hidden again at once.
    QPointer<QWidget> widget = static_cast<QWidget*>(watched);
    // The widget is the timer's context, so the call is dropped if the widget is destroyed first.
    // The focus is tested again because it may have moved on by then, as when Tab is pressed
    // quickly.
    QTimer::singleShot(0, widget, [widget] {
      if (widget != nullptr && widget->hasFocus() && !widget->toolTip().isEmpty()) {
        QToolTip::showText(widget->mapToGlobal(QPoint(0, widget->height())), widget->toolTip(),
                           widget);
      }
    });
    return false;
  }
};

}  // namespace

void NameDropDownTextBoxes(QWidget* window) {
  // The factory has to be in place before the first query, because Qt caches the interface it
  // creates for a widget.
  InstallAccessibleInterfaces();
  for (QComboBox* box : window->findChildren<QComboBox*>()) {
    QLineEdit* edit = box->lineEdit();
    // A box that is not editable has no edit line. A name already set is kept, so a repeated call
    // changes nothing.
    if (edit == nullptr || !edit->accessibleName().isEmpty()) continue;
    if (QAccessibleInterface* named = QAccessible::queryAccessibleInterface(box)) {
      // The name is copied once; a caption changed later does not reach the text box.
      edit->setAccessibleName(named->text(QAccessible::Name));
    }
  }
}

void ShowTipOnKeyboardFocus(QWidget* widget) {
  widget->installEventFilter(new TipOnKeyboardFocus(widget));
}

void SetCaption(QLabel* label, QWidget* field) {
  label->setBuddy(field);
  // A label "&Reader:" gives the name "Reader": the shortcut mark goes first, then one trailing
  // colon.
  QString name = label->text().remove(QLatin1Char('&')).trimmed();
  if (name.endsWith(QLatin1Char(':'))) name.chop(1);
  field->setAccessibleName(name);
  // Not stored, because the constructor makes the field its parent, which deletes it.
  new CaptionFollowsField(label, field);
}

void InstallAccessibleInterfaces() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  QAccessible::installFactory(&Factory);
}

}  // namespace ui_common
