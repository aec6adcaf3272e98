#pragma once

#include <windows.h>

#include <vector>

namespace ui_common_win32 {

// The work area (the screen without task bars and panels) of the monitor a window is on.
RECT WorkAreaOf(HWND window);

// Puts a top-level window in the middle of `workArea`, no larger than it.
void CentreInWorkArea(HWND window, const RECT& workArea);

// Widens the dialog's text labels that their font would cut or wrap, into the room their row
// leaves beside them, first to the right, then to the left. No other control moves.
void FitLabels(HWND dialog);

// A dialog taller than the screen: its controls scroll in the area above the status line,
// which stays at the window's foot. When the window is as large as its template nothing moves.
class ScrolledControls {
 public:
  // Takes the controls' template places; call once, before anything moved. The template's
  // size is in dialog units.
  void Attach(HWND dialog, int statusId, int templateWidth, int templateHeight);
  // Sizes and centres the window inside `workArea` and lays the controls out for it.
  void FitInto(const RECT& workArea);
  // WM_SIZE, WM_VSCROLL and WM_MOUSEWHEEL; true for a message it handled.
  bool Handle(UINT message, WPARAM wParam, LPARAM lParam);
  // Scrolls so that the control holding `focus` (a control of the dialog, or a window inside
  // one) shows whole above the status line.
  void ScrollIntoView(HWND focus);
  // True when the controls do not fit and scroll.
  bool Scrolls() const { return m_range > 0; }
  // How far the controls are scrolled, in pixels.
  int Position() const { return m_position; }
  // The lowest client row the scrolled controls show in; the status line's strip starts there.
  int ViewBottom() const { return m_viewBottom; }

 private:
  struct Placed {
    HWND window;
    RECT rect;  // client coordinates at the template's size
  };
  void Layout();
  void ScrollTo(int position);

  HWND m_dialog = nullptr;
  HWND m_status = nullptr;
  RECT m_statusRect = {};
  int m_templateHeight = 0;
  int m_templateWidth = 0;
  int m_gap = 0;  // between the lowest scrolled control and the status line
  int m_position = 0;
  int m_range = 0;
  int m_viewBottom = 0;
  bool m_layingOut = false;
  std::vector<Placed> m_controls;
};

}  // namespace ui_common_win32
