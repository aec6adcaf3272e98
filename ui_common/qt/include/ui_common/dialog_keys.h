#pragma once

class QWidget;

namespace ui_common {

// Enter on a focused push button presses that button and only that one, as in a dialog:
// without this, Qt hands Enter on a button that is not auto-default to the window, which
// presses the default button instead. A held key presses once. Enter anywhere else still
// reaches the window (its default button, if it has one). Covers the push buttons that are
// descendants of `window` when called.
void PressFocusedButtonOnEnter(QWidget* window);

}  // namespace ui_common
