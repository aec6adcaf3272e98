#pragma once

namespace tavrix_window {

// Control ids of the main window: the model and every view of it name controls by them.
enum ControlId : int {
#define TB_CONTROL(name, number) name = number,
#include "tavrix_window_model/control_table.inc"
#undef TB_CONTROL
};

// Every control of the main window, in the table's order.
inline constexpr int kControlIds[] = {
#define TB_CONTROL(name, number) name,
#include "tavrix_window_model/control_table.inc"
#undef TB_CONTROL
};

}  // namespace tavrix_window
