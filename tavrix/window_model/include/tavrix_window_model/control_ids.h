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

// The Output group's boxes in the order Tab visits them, as the dialog template has them (after
// the group's radios): every view, native or Qt, takes its order from here.
inline constexpr int kOutputTabOrder[] = {kIdStartPosition, kIdLength, kIdBit, kIdKeyValue};

}  // namespace tavrix_window
