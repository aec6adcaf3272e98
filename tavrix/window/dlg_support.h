#pragma once

#include <QGroupBox>
#include <QLabel>
#include <QMargins>
#include <QWidget>
#include <initializer_list>
#include <vector>

#include "ui_common/accessibility.h"

class QRadioButton;

namespace tavrix_window {

// Spacing of the window in dialog units, after its template: the contents of a group box sit
// close to its frame, controls of a row 3 units apart, rows 2 units apart.
inline constexpr QMargins kGroupMargins{4, 1, 4, 3};
inline constexpr QMargins kNoMargins{0, 0, 0, 0};
inline constexpr int kColumnGap = 3;
inline constexpr int kRowGap = 2;
// The most room a wider window puts between the operation radios and the card boxes.
inline constexpr int kMaxRadioGap = 12;

inline QLabel* MakeLabel(const char* text) {
  return new QLabel(QString::fromLatin1(text));
}

// A label that captions `field`, for the eye and for screen readers (ui_common::SetCaption).
inline QLabel* MakeCaption(const char* text, QWidget* field) {
  QLabel* label = MakeLabel(text);
  ui_common::SetCaption(label, field);
  return label;
}

// A frame named by its own caption: unnamed, a frame inside another takes the outer one's.
inline QGroupBox* MakeGroup(const char* title) {
  auto* group = new QGroupBox(QString::fromLatin1(title));
  group->setAccessibleName(group->title());
  return group;
}

// Radios of one group as an automatic group for the keyboard: the arrow keys move within the
// group (raising the click, whose rule the model applies) and Tab stops once in the group.
// No Qt exclusivity: each radio shows the check state the model gives it.
void MakeClickGroup(const std::vector<QRadioButton*>& group);

}  // namespace tavrix_window
