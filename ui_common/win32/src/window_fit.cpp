/*
 * Keeps dialogs usable when their text or the screen leaves too little room: widens labels whose
 * text is cut off, centres a window in its work area, and scrolls a dialog's controls above a
 * status line that stays in view. Scrolling works from the places recorded in Attach, not from
 * where the controls are now. FitInto and WM_SIZE lead to Layout, which derives the scroll range
 * and visible height and ends in ScrollTo, which moves the controls. FitLabels has to run before
 * Attach, or the next scroll puts a label that grew to the left back at its old left edge.
 */
#include "ui_common_win32/window_fit.h"

#include <windowsx.h>

#include <algorithm>
#include <string>

#include "ui_common_win32/dialog_focus.h"

namespace ui_common_win32 {

namespace {

RECT ChildRect(HWND dialog, HWND child) {
  RECT rect = {};
  GetWindowRect(child, &rect);
  // The rectangle goes through as two points, from screen to client coordinates of the dialog.
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

bool IsGroupBox(HWND window) {
  wchar_t kind[32] = {};
  GetClassNameW(window, kind, 32);
  // The button type is a number in the low style bits, not a set of flags, so it is masked out and
  // compared whole.
  return _wcsicmp(kind, L"Button") == 0 &&
         (GetWindowLongPtrW(window, GWL_STYLE) & BS_TYPEMASK) == BS_GROUPBOX;
}

bool IsTextLabel(HWND window) {
  wchar_t kind[32] = {};
  GetClassNameW(window, kind, 32);
  if (_wcsicmp(kind, L"Static") != 0) return false;
  // SS_LEFT is zero and cannot be tested as a flag. A label that FitLabels has made SS_RIGHT no
  // longer matches, so a second run leaves it alone.
  const LONG_PTR type = GetWindowLongPtrW(window, GWL_STYLE) & SS_TYPEMASK;
  return type == SS_LEFT || type == SS_LEFTNOWORDWRAP;
}

// The width `text` takes in the control's font.
int TextWidth(HWND control, const std::wstring& text) {
  HDC dc = GetDC(control);
  const auto font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
  // A null font means the control draws in the system font, which a fresh device context already
  // has selected.
  HGDIOBJ old = font != nullptr ? SelectObject(dc, font) : nullptr;
  RECT rect = {0, 0, 0, 0};
  // DT_CALCRECT only measures. DT_NOPREFIX counts an ampersand as a character, so a label with an
  // access key measures slightly wide, not narrow.
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &rect,
            DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
  if (old != nullptr) SelectObject(dc, old);
  ReleaseDC(control, dc);
  return rect.right - rect.left;
}

}  // namespace

// A window outside every monitor still gets the nearest one; if that query fails, the primary
// monitor's work area serves.
RECT WorkAreaOf(HWND window) {
  MONITORINFO info = {};
  info.cbSize = sizeof info;
  if (GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &info)) {
    return info.rcWork;
  }
  RECT area = {};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  return area;
}

// A window larger than the area is shrunk to it: 1200 high in an area of 1040 becomes 1040, at the
// area's top. The area's own left and top are added because it need not start at zero.
void CentreInWorkArea(HWND window, const RECT& workArea) {
  RECT rect = {};
  GetWindowRect(window, &rect);
  const int areaWidth = workArea.right - workArea.left;
  const int areaHeight = workArea.bottom - workArea.top;
  const int width = std::min<int>(rect.right - rect.left, areaWidth);
  const int height = std::min<int>(rect.bottom - rect.top, areaHeight);
  SetWindowPos(window, nullptr, workArea.left + (areaWidth - width) / 2,
               workArea.top + (areaHeight - height) / 2, width, height,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

// Widens each left-aligned label that is too narrow for its text, first to the right and then to
// the left, as far as its neighbours allow. Labels that fit keep their place and style.
void FitLabels(HWND dialog) {
  std::vector<HWND> children;
  for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT)) {
    children.push_back(child);
  }
  // One horizontal dialog unit in pixels, at least 1, so the spacing grows with the dialog's font.
  RECT unit = {0, 0, 1, 1};
  MapDialogRect(dialog, &unit);
  const int gap = std::max<int>(1, unit.right);
  for (HWND label : children) {
    if (!IsTextLabel(label)) continue;
    const int length = GetWindowTextLengthW(label);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    // The reported length may exceed what is copied, so the string is cut to the count returned,
    // which also drops the terminator.
    text.resize(static_cast<std::size_t>(GetWindowTextW(label, text.data(), length + 1)));
    RECT rect = ChildRect(dialog, label);
    const int needed = TextWidth(label, text) + 1;
    if (text.empty() || needed <= rect.right - rect.left) continue;
    // The room on the label's row: up to the nearest control beside it, inside the frames
    // around it.
    RECT client = {};
    GetClientRect(dialog, &client);
    int leftLimit = client.left + gap;
    int rightLimit = client.right - gap;
    for (HWND other : children) {
      if (other == label) continue;
      const RECT o = ChildRect(dialog, other);
      // Only controls sharing some height with the label limit it; touching edges do not count.
      if (o.bottom <= rect.top || o.top >= rect.bottom) continue;
      const bool encloses = o.left <= rect.left && o.right >= rect.right && o.top <= rect.top &&
                            o.bottom >= rect.bottom;
      if (encloses && IsGroupBox(other)) {
        leftLimit = std::max<int>(leftLimit, o.left + 2 * gap);
        rightLimit = std::min<int>(rightLimit, o.right - 2 * gap);
      } else if (o.left >= rect.right) {
        rightLimit = std::min<int>(rightLimit, o.left - gap);
      } else if (o.right <= rect.left) {
        leftLimit = std::max<int>(leftLimit, o.right + gap);
      }
    }
    // A label at 30..80 that needs 80 lacks 30. With a right limit of 95 it gains 15 there, and
    // the other 15 move its left edge to 15. The inner max and min keep a limit that lies inside
    // the label from shrinking it.
    int missing = needed - (rect.right - rect.left);
    const int right = std::min<int>(rect.right + missing, std::max<int>(rect.right, rightLimit));
    missing -= right - rect.right;
    const int left = std::max<int>(rect.left - missing, std::min<int>(rect.left, leftLimit));
    SetWindowPos(label, nullptr, left, rect.top, right - left, rect.bottom - rect.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    // The text stays on one line, beside the control it names.
    SetWindowLongPtrW(label, GWL_STYLE,
                      (GetWindowLongPtrW(label, GWL_STYLE) & ~SS_TYPEMASK) |
                          (left < rect.left ? SS_RIGHT : SS_LEFTNOWORDWRAP));
    // Changing the style does not repaint the control by itself.
    InvalidateRect(label, nullptr, TRUE);
  }
}

// Records where the controls stand now as their unscrolled places, so it must run while the dialog
// is not scrolled. The template size is in dialog units and becomes pixels here.
void ScrolledControls::Attach(HWND dialog, int statusId, int templateWidth, int templateHeight) {
  m_dialog = dialog;
  m_status = GetDlgItem(dialog, statusId);
  m_controls.clear();
  // Not the client area: the system may already have cut the window to the screen.
  RECT client = {0, 0, templateWidth, templateHeight};
  MapDialogRect(dialog, &client);
  m_templateHeight = client.bottom;
  m_templateWidth = client.right;
  m_statusRect = ChildRect(dialog, m_status);
  int lowest = 0;
  for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT)) {
    if (child == m_status) continue;
    const RECT rect = ChildRect(dialog, child);
    m_controls.push_back({child, rect});
    lowest = std::max<int>(lowest, rect.bottom);
  }
  // The space between the lowest control and the status line, kept above the strip while
  // scrolling; zero if they overlap.
  m_gap = std::max<int>(0, m_statusRect.top - lowest);
  Layout();
}

// Sizes the dialog to its template or the work area, whichever is smaller, then centres it. Attach
// must have run, as it supplies the template size.
void ScrolledControls::FitInto(const RECT& workArea) {
  RECT window = {};
  GetWindowRect(m_dialog, &window);
  RECT client = {};
  GetClientRect(m_dialog, &client);
  const int frameHeight = (window.bottom - window.top) - client.bottom;
  const int frameWidth = (window.right - window.left) - client.right;
  const int areaWidth = workArea.right - workArea.left;
  const int areaHeight = workArea.bottom - workArea.top;
  int width = std::min(frameWidth + m_templateWidth, areaWidth);
  const int height = std::min(frameHeight + m_templateHeight, areaHeight);
  SetWindowPos(m_dialog, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  Layout();
  // The scroll bar takes its room beside the controls, not from them.
  GetClientRect(m_dialog, &client);
  if (client.right < m_templateWidth) {
    // If a 17 pixel scroll bar leaves 383 of 400 pixels, the window grows by 17, though never
    // beyond the work area.
    width = std::min<int>(width + m_templateWidth - client.right, areaWidth);
    SetWindowPos(m_dialog, nullptr, 0, 0, width, height,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    Layout();
  }
  CentreInWorkArea(m_dialog, workArea);
}

void ScrolledControls::Layout() {
  // SetScrollInfo can show or hide the bar, which resizes the client area and brings WM_SIZE back
  // here through Handle; the flag stops that nested call.
  if (m_dialog == nullptr || m_layingOut) return;
  m_layingOut = true;
  RECT client = {};
  GetClientRect(m_dialog, &client);
  const int statusHeight = m_statusRect.bottom - m_statusRect.top;
  const int belowStatus = m_templateHeight - m_statusRect.bottom;
  // With a template 400 high and the status line at 370..390, a client height of 300 moves the
  // line up to 270 and makes the range 100. A taller client leaves it at 370.
  const int statusTop =
      std::min<int>(m_statusRect.top, std::max<int>(0, client.bottom - belowStatus - statusHeight));
  m_range = m_statusRect.top - statusTop;
  m_viewBottom = statusTop - m_gap;
  SCROLLINFO info = {};
  info.cbSize = sizeof info;
  info.fMask = SIF_RANGE | SIF_PAGE;
  info.nMin = 0;
  // A scroll bar's last position is nMax - nPage + 1. With a gap of 8, the numbers above give 361
  // - 262 + 1 = 100, exactly the range. A maximum of zero hides the bar.
  info.nMax = m_range > 0 ? m_statusRect.top - m_gap - 1 : 0;
  info.nPage = m_range > 0 ? static_cast<UINT>(m_viewBottom) : 0;
  SetScrollInfo(m_dialog, SB_VERT, &info, TRUE);
  SetWindowPos(m_status, nullptr, m_statusRect.left, statusTop, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  m_layingOut = false;
  const int position = m_position;
  // No real position is -1, so ScrollTo cannot return early: the strip may have moved although the
  // position is the same.
  m_position = -1;
  ScrollTo(position);
}

// Moves every control to its recorded place less the position, so repeated scrolling adds up no
// error. Callers may pass any value; it is clamped to the range.
void ScrolledControls::ScrollTo(int position) {
  position = std::clamp(position, 0, std::max(0, m_range));
  if (position == m_position) return;
  m_position = position;
  SetScrollPos(m_dialog, SB_VERT, position, TRUE);
  for (const Placed& placed : m_controls) {
    int top = placed.rect.top - position;
    const int width = placed.rect.right - placed.rect.left;
    int height = placed.rect.bottom - placed.rect.top;
    // Nothing may paint over the status line's strip or take clicks there (siblings overlap
    // freely: a group box lies above the controls it frames). A frame reaching into the strip
    // ends above it; a control that does not fit above it whole waits outside the window.
    if (m_range > 0 && top + height > m_viewBottom) {
      if (IsGroupBox(placed.window) && top < m_viewBottom) {
        height = m_viewBottom - top;
      } else {
        // Moved far below the client area but not hidden, so Tab still reaches the control and
        // ScrollIntoView can then bring it back.
        top += 4 * m_templateHeight;
      }
    }
    // Only a frame changes its size: a drop-down box's size is that of its open list.
    const UINT keepSize = IsGroupBox(placed.window) ? 0 : SWP_NOSIZE;
    SetWindowPos(placed.window, nullptr, placed.rect.left, top, width, height,
                 SWP_NOZORDER | SWP_NOACTIVATE | keepSize);
  }
  RedrawWindow(m_dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

void ScrolledControls::ScrollIntoView(HWND focus) {
  // An editable drop-down box's focus is on its own edit: the box is what scrolls.
  HWND control = ControlHolding(m_dialog, focus);
  if (m_range <= 0 || control == nullptr || control == m_status) return;
  RECT rect = {};
  for (const Placed& placed : m_controls) {
    if (placed.window == control) rect = placed.rect;
  }
  // With the frame around it where that fits too, so that its group's caption shows.
  RECT frame = {};
  for (const Placed& placed : m_controls) {
    const RECT& around = placed.rect;
    const bool encloses = around.top <= rect.top && around.bottom >= rect.bottom &&
                          around.left <= rect.left && around.right >= rect.right;
    // Of nested group boxes the one with the least height wins; an empty frame means none was
    // found yet.
    const bool smaller =
        IsRectEmpty(&frame) || around.bottom - around.top < frame.bottom - frame.top;
    if (placed.window != control && encloses && smaller && IsGroupBox(placed.window) &&
        around.bottom - around.top + 2 * m_gap <= m_viewBottom) {
      frame = around;
    }
  }
  if (!IsRectEmpty(&frame)) rect = frame;
  // From the recorded place to where it stands at the current scroll position.
  OffsetRect(&rect, 0, -m_position);
  if (rect.top < 0) {
    // Only the window's margin would stay above: the top, as the window opened.
    int highest = m_statusRect.top;
    for (const Placed& placed : m_controls) highest = std::min<int>(highest, placed.rect.top);
    // A control recorded at 120 with a gap of 8 gives position 112, whatever the position was, and
    // so stands 8 below the top edge.
    const int position = m_position + rect.top - m_gap;
    ScrollTo(position <= highest ? 0 : position);
  } else if (rect.bottom > m_viewBottom) {
    // With the view ending at 262, a control at 240..280 scrolls by 18 + 8 = 26. The cap at its
    // top keeps the start of a tall control in view.
    ScrollTo(m_position + std::min<int>(rect.bottom - m_viewBottom + m_gap, rect.top));
  }
}

// True means the message is used up. WM_SIZE returns false so that the caller can still act on it.
bool ScrolledControls::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  if (m_dialog == nullptr) return false;
  RECT line = {0, 0, 0, 10};
  MapDialogRect(m_dialog, &line);
  switch (message) {
    case WM_SIZE:
      Layout();
      return false;
    case WM_VSCROLL: {
      // A nonzero lParam names a scroll bar control, not the window's own bar.
      if (lParam != 0) return false;
      SCROLLINFO info = {};
      info.cbSize = sizeof info;
      // The position in wParam has only 16 bits; the tracking position has the full 32.
      info.fMask = SIF_TRACKPOS;
      GetScrollInfo(m_dialog, SB_VERT, &info);
      switch (LOWORD(wParam)) {
        case SB_LINEUP:
          ScrollTo(m_position - line.bottom);
          break;
        case SB_LINEDOWN:
          ScrollTo(m_position + line.bottom);
          break;
        case SB_PAGEUP:
          ScrollTo(m_position - m_viewBottom);
          break;
        case SB_PAGEDOWN:
          ScrollTo(m_position + m_viewBottom);
          break;
        case SB_TOP:
          ScrollTo(0);
          break;
        case SB_BOTTOM:
          ScrollTo(m_range);
          break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION:
          ScrollTo(info.nTrackPos);
          break;
        default:
          break;
      }
      return true;
    }
    case WM_MOUSEWHEEL:
      // Turning the wheel away from the user gives a positive delta and scrolls up, three lines a
      // notch. Multiplying first keeps part notches: a delta of 30 with a 20 pixel line moves 15.
      ScrollTo(m_position - GET_WHEEL_DELTA_WPARAM(wParam) * 3 * line.bottom / WHEEL_DELTA);
      return true;
    default:
      return false;
  }
}

}  // namespace ui_common_win32
