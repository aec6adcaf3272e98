#pragma once

class QLineEdit;

namespace ui_common {

// A text box the user reads but cannot type into, drawn on the window's background so that it
// does not invite typing; its text can still be selected and copied.
void MakeReadOnlyBox(QLineEdit* box);

}  // namespace ui_common
