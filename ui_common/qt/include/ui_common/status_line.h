#pragma once

#include <QLabel>
#include <QString>

class QFontMetrics;
class QWidget;

namespace ui_common {

// A window's one status line: a message longer than the line is cut at its end with an
// ellipsis, and then the whole message is the line's tooltip. Its width follows the window,
// never the message.
class StatusLine : public QLabel {
  Q_OBJECT
 public:
  explicit StatusLine(const QString& text, QWidget* parent = nullptr);
  // Replaces QLabel's, which cannot keep the tooltip in step.
  void setText(const QString& text);
  // The text as drawn.
  QString ShownText() const;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void UpdateToolTip();
};

// Tooltips of plain text shown in lines of at most about 60 average characters, broken between
// words, in place of one line as wide as the text. Covers every widget of the program.
void WrapToolTips();

// `text` broken between words into lines no wider than `width` pixels in `metrics`; a word
// wider than that stands alone on its line. Line breaks already in the text are kept.
QString WrapText(const QString& text, const QFontMetrics& metrics, int width);

}  // namespace ui_common
