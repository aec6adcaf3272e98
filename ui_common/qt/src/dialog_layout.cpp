/*
 * Turns dialog units into pixel margins and spacings for a layout, and centres a window in the
 * part of its screen that panels leave free.
 */
#include "ui_common/dialog_layout.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <algorithm>

#include "ui_common/tool_dialog.h"

namespace ui_common {

void SetLayoutUnits(QLayout* layout, const DialogUnits& du, QMargins margins, int columnSpacing,
                    int rowSpacing) {
  layout->setContentsMargins(du.X(margins.left()), du.Y(margins.top()), du.X(margins.right()),
                             du.Y(margins.bottom()));
  if (auto* grid = qobject_cast<QGridLayout*>(layout)) {
    grid->setHorizontalSpacing(du.X(columnSpacing));
    grid->setVerticalSpacing(du.Y(rowSpacing));
  } else if (auto* box = qobject_cast<QBoxLayout*>(layout)) {
    const bool horizontal =
        box->direction() == QBoxLayout::LeftToRight || box->direction() == QBoxLayout::RightToLeft;
    // A box layout has a single spacing, so its direction decides which of the two applies.
    box->setSpacing(horizontal ? du.X(columnSpacing) : du.Y(rowSpacing));
  } else {
    layout->setSpacing(du.X(columnSpacing));
  }
}

void CentreInFreeArea(QWidget* window) {
  const QScreen* screen = window->screen();
  if (screen == nullptr) return;
  const QRect free = screen->availableGeometry();
  const int titleBar = window->style()->pixelMetric(QStyle::PM_TitleBarHeight);
  // The size excludes the title bar, hence the subtraction: 1000 free, 400 high and a bar of 30
  // give an offset of 285. A window too large starts at the area's corner.
  window->move(free.x() + std::max(0, (free.width() - window->width()) / 2),
               free.y() + std::max(0, (free.height() - window->height() - titleBar) / 2));
}

}  // namespace ui_common
