#pragma once

#include "ui_common/control_state.h"

class QComboBox;

namespace ui_common {

// Makes a drop-down box show the model's items, selection and text. What already shows them is
// left alone, so the box keeps its caret and what the user selected in its text.
void ShowBoxState(QComboBox* box, const ControlState& state);

}  // namespace ui_common
