#pragma once

class QLabel;
class QWidget;

namespace ui_common {

// Makes `label` the caption of `field`: the label is the field's buddy (a screen reader's
// "labelled by"), the field's accessible name is the caption without its trailing colon, and
// the label is drawn disabled whenever the field is.
void SetCaption(QLabel* label, QWidget* field);

// Describes two kinds of control to screen readers as the user sees them, where Qt's own
// description differs: a radio button whose group is kept by hand (not auto-exclusive) is
// still a radio button, not a check box; a drop-down box is named by its caption (its accessible
// name, a buddy label or its group's title), not by the value it holds. Installed once per
// program; later calls do nothing.
void InstallAccessibleInterfaces();

// Gives the text box inside each editable drop-down box under `window` the box's own name: the
// box's caption is what a screen reader says when that text box takes the focus, as it does
// whenever the box has it. Call once the captions are set.
void NameDropDownTextBoxes(QWidget* window);

// Shows `widget`'s tooltip when the keyboard brings the focus to it (Tab, Shift+Tab, a
// shortcut), for users without a mouse to hover with; a screen reader hears it as the widget's
// description, which the view keeps equal to the tip.
void ShowTipOnKeyboardFocus(QWidget* widget);

}  // namespace ui_common
