#include "ui_common/status_line.h"

#include <QAccessible>
#include <QApplication>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QPainter>
#include <QStringList>
#include <QStyle>
#include <QToolTip>
#include <QWidget>

namespace ui_common {
namespace {

// A line of about this many average characters reads easily; wider tips are hard to follow.
constexpr int kToolTipCharacters = 60;

class ToolTipWrapper final : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::ToolTip || !watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    const QString tip = widget->toolTip();
    // Without a tip of its own the event goes on to the parent; rich text wraps itself.
    if (tip.isEmpty() || Qt::mightBeRichText(tip)) return false;
    const QFontMetrics metrics(QToolTip::font());
    const auto* help = static_cast<QHelpEvent*>(event);
    QToolTip::showText(help->globalPos(),
                       WrapText(tip, metrics, metrics.averageCharWidth() * kToolTipCharacters),
                       widget, QRect(), widget->toolTipDuration());
    return true;
  }
};

}  // namespace

StatusLine::StatusLine(const QString& text, QWidget* parent) : QLabel(text, parent) {
  setTextFormat(Qt::PlainText);
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void StatusLine::setText(const QString& text) {
  const QString old = QLabel::text();
  QLabel::setText(text);
  UpdateToolTip();
  // Every outcome is told here and nowhere else: a screen reader hears the new message as the
  // status bar's new text, not only as a changed name.
  if (old != text) {
    QAccessibleTextUpdateEvent event(this, 0, old, text);
    QAccessible::updateAccessibility(&event);
  }
}

QString StatusLine::ShownText() const {
  // A message naming a file is cut in the middle, so that the file's name stays in view.
  const bool path = text().contains(QLatin1Char('/')) || text().contains(QLatin1Char('\\'));
  return fontMetrics().elidedText(text(), path ? Qt::ElideMiddle : Qt::ElideRight,
                                  contentsRect().width());
}

QSize StatusLine::minimumSizeHint() const {
  return {0, QLabel::minimumSizeHint().height()};
}

void StatusLine::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  style()->drawItemText(&painter, contentsRect(),
                        QStyle::visualAlignment(layoutDirection(), alignment()), palette(),
                        isEnabled(), ShownText(), foregroundRole());
}

void StatusLine::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  UpdateToolTip();
}

void StatusLine::UpdateToolTip() {
  setToolTip(ShownText() == text() ? QString() : text());
}

void WrapToolTips() {
  static ToolTipWrapper* wrapper = nullptr;
  if (wrapper != nullptr || qApp == nullptr) return;
  wrapper = new ToolTipWrapper(qApp);
  qApp->installEventFilter(wrapper);
}

QString WrapText(const QString& text, const QFontMetrics& metrics, int width) {
  QStringList lines;
  for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
    QString line;
    for (const QString& word : paragraph.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
      const QString longer = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
      if (!line.isEmpty() && metrics.horizontalAdvance(longer) > width) {
        lines << line;
        line = word;
      } else {
        line = longer;
      }
    }
    lines << line;
  }
  return lines.join(QLatin1Char('\n'));
}

}  // namespace ui_common
