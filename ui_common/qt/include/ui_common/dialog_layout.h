#pragma once

#include <QMargins>

class QLayout;

namespace ui_common {

class DialogUnits;

// Margins (left, top, right, bottom) and spacing (between columns, between rows) of a layout,
// in dialog units. Qt's style defaults add fixed pixels at every level of nested group boxes,
// which makes a window drawn after a template grow far beyond it; in dialog units the
// proportions hold at any font. A box layout takes the spacing of its own direction.
void SetLayoutUnits(QLayout* layout, const DialogUnits& du, QMargins margins, int columnSpacing,
                    int rowSpacing);

}  // namespace ui_common
