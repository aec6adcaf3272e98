/*
 * Makes a line edit read-only and gives it the window's background colour, leaving the disabled
 * colours as they were.
 */
#include "ui_common/read_only_box.h"

#include <QLineEdit>
#include <QPalette>

namespace ui_common {

void MakeReadOnlyBox(QLineEdit* box) {
  box->setReadOnly(true);
  QPalette palette = box->palette();
  for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
    palette.setColor(group, QPalette::Base, palette.color(group, QPalette::Window));
  }
  box->setPalette(palette);
}

}  // namespace ui_common
