#pragma once

#include <QMargins>

class QLayout;
class QWidget;

namespace ui_common {

class DialogUnits;

// Margins (left, top, right, bottom) and spacing (between columns, between rows) of a layout,
// in dialog units. Qt's style defaults add fixed pixels at every level of nested group boxes,
// which makes a window drawn after a template grow far beyond it; in dialog units the
// proportions hold at any font. A box layout takes the spacing of its own direction.
void SetLayoutUnits(QLayout* layout, const DialogUnits& du, QMargins margins, int columnSpacing,
                    int rowSpacing);

// Moves a top-level window to the middle of its screen's free area, the title bar above it
// counted in (its geometry leaves the frame out); never above or left of the area.
void CentreInFreeArea(QWidget* window);

}  // namespace ui_common
