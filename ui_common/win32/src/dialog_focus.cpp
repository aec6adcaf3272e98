/*
 * Repairs a dialog's keyboard navigation after its controls change state, reading live styles and
 * focus and keeping no state of its own. Radio groups are collected in child order and each is
 * handed to FixGroup, which leaves WS_TABSTOP on a single radio. The focus is repaired separately,
 * and only while the dialog is active.
 */
#include "ui_common_win32/dialog_focus.h"

#include <vector>

namespace ui_common_win32 {

namespace {

bool IsRadio(HWND window) {
  wchar_t kind[32] = {};
  GetClassNameW(window, kind, 32);
  if (_wcsicmp(kind, L"Button") != 0) return false;
  const LONG_PTR type = GetWindowLongPtrW(window, GWL_STYLE) & BS_TYPEMASK;
  return type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
}

void SetTabStop(HWND window, bool on) {
  const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
  const LONG_PTR wanted = on ? (style | WS_TABSTOP) : (style & ~static_cast<LONG_PTR>(WS_TABSTOP));
  if (wanted != style) SetWindowLongPtrW(window, GWL_STYLE, wanted);
}

void FixGroup(const std::vector<HWND>& group) {
  HWND stop = nullptr;
  for (HWND radio : group) {
    if (SendMessageW(radio, BM_GETCHECK, 0, 0) == BST_CHECKED) {
      stop = radio;
      break;
    }
  }
  if (stop == nullptr) {
    for (HWND radio : group) {
      if (IsWindowEnabled(radio) && IsWindowVisible(radio)) {
        stop = radio;
        break;
      }
    }
  }
  // When no radio is checked or usable, the first one keeps the stop, so the group has one again
  // once it is enabled.
  if (stop == nullptr && !group.empty()) stop = group.front();
  for (HWND radio : group) SetTabStop(radio, radio == stop);
}

}  // namespace

void OneTabStopPerRadioGroup(HWND dialog) {
  // A group runs from a control with WS_GROUP to the next one; its radios share the stop.
  std::vector<HWND> group;
  for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT)) {
    if ((GetWindowLongPtrW(child, GWL_STYLE) & WS_GROUP) != 0) {
      FixGroup(group);
      group.clear();
    }
    if (IsRadio(child)) group.push_back(child);
  }
  // No further WS_GROUP control closes the last group.
  FixGroup(group);
}

void KeepFocusInDialog(HWND dialog) {
  if (GetActiveWindow() != dialog) return;
  HWND focus = GetFocus();
  const bool lost =
      focus == nullptr || focus == dialog ||
      (IsChild(dialog, focus) && (!IsWindowEnabled(focus) || !IsWindowVisible(focus)));
  if (!lost) return;
  // The search starts at the lost control, so the focus moves forward from there, not back to the
  // top.
  HWND next = GetNextDlgTabItem(dialog, IsChild(dialog, focus) ? focus : nullptr, FALSE);
  if (next != nullptr && IsWindowEnabled(next)) {
    // Unlike a bare SetFocus, this message also keeps the default button's marking right.
    SendMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(next), TRUE);
  }
}

HWND ControlHolding(HWND dialog, HWND window) {
  while (window != nullptr && window != dialog) {
    HWND parent = GetParent(window);
    if (parent == dialog) return window;
    window = parent;
  }
  return nullptr;
}

}  // namespace ui_common_win32
