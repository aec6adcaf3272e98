#pragma once

#include <windows.h>

#include <string>

namespace ui_common_win32 {

// A control's tooltip, from the model's tip: shown while the mouse rests on the control, and
// below the control while it holds the keyboard focus, so a keyboard user reads it too.
class ControlTip {
 public:
  ControlTip() = default;
  ~ControlTip();
  ControlTip(const ControlTip&) = delete;
  ControlTip& operator=(const ControlTip&) = delete;

  void Attach(HWND dialog, HWND control);
  // UTF-8, lines ending in LF; empty: no tip.
  void SetText(const std::string& text);
  // From the dialog, as the control gains or loses the keyboard focus.
  void OnFocus(bool focused);

  const std::string& Text() const { return m_text; }
  // Whether the tip is shown for the keyboard focus now.
  bool ShownForFocus() const;

 private:
  void AddTool(HWND tip, UINT flags);
  void ShowForFocus();

  HWND m_control = nullptr;
  HWND m_hover = nullptr;  // the mouse's tip
  HWND m_focus = nullptr;  // the keyboard focus's tip, placed below the control
  std::string m_text;
  std::wstring m_wide;
  bool m_focused = false;
};

}  // namespace ui_common_win32
