/*
 * Brings a drop-down box in line with a model state in a fixed order: items, selection, text.
 * Refilling the items changes the selection, and a new selection replaces the text, so the text
 * comes last.
 */
#include "ui_common/box_state.h"

#include <QComboBox>
#include <QStringList>

namespace ui_common {

void ShowBoxState(QComboBox* box, const ControlState& state) {
  QStringList items;
  for (const std::string& item : state.items) items << QString::fromStdString(item);
  QStringList shown;
  for (int i = 0; i < box->count(); ++i) shown << box->itemText(i);
  if (shown != items) {
    box->clear();
    box->addItems(items);
  }
  if (box->currentIndex() != state.selected) box->setCurrentIndex(state.selected);
  const QString text = QString::fromStdString(state.text);
  if (box->currentText() != text) box->setEditText(text);
}

}  // namespace ui_common
