#include "ui_common/dialog_layout.h"

#include <QBoxLayout>
#include <QGridLayout>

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
    box->setSpacing(horizontal ? du.X(columnSpacing) : du.Y(rowSpacing));
  } else {
    layout->setSpacing(du.X(columnSpacing));
  }
}

}  // namespace ui_common
