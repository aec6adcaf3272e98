/*
 * Gives one control two tooltips: a hover tip that watches the mouse by itself, and a focus tip
 * that is placed and switched by hand. Both register the control under the same parent and id
 * pair, so one tool description finds it in either. Attach has to come first; until then SetText
 * only stores the text and ShowForFocus does nothing. After that, the stored text and focus flag
 * together decide whether the focus tip shows.
 */
#include "ui_common_win32/control_tip.h"

#include <commctrl.h>

#include "ui_common_win32/control_view.h"

namespace ui_common_win32 {

namespace {

// Wide enough for a SHA-256 on one line; the tooltip wraps at it and breaks at every LF.
constexpr int kTipWidthPixels = 560;

}  // namespace

ControlTip::~ControlTip() {
  if (m_hover != nullptr) DestroyWindow(m_hover);
  if (m_focus != nullptr) DestroyWindow(m_focus);
}

void ControlTip::AddTool(HWND tip, UINT flags) {
  TOOLINFOW tool = {};
  tool.cbSize = sizeof tool;
  // With this flag the id is the control's window handle, and the tool covers the whole control
  // without a rectangle.
  tool.uFlags = flags | TTF_IDISHWND;
  tool.hwnd = GetParent(m_control);
  tool.uId = reinterpret_cast<UINT_PTR>(m_control);
  tool.lpszText = m_wide.data();
  SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  SendMessageW(tip, TTM_SETMAXTIPWIDTH, 0, kTipWidthPixels);
}

void ControlTip::Attach(HWND dialog, HWND control) {
  m_control = control;
  const HINSTANCE instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(dialog, GWLP_HINSTANCE));
  for (HWND* tip : {&m_hover, &m_focus}) {
    *tip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX,
                           CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, dialog,
                           nullptr, instance, nullptr);
  }
  m_wide = L"";
  // The hover tip subclasses the control to see its mouse messages, so the dialog relays nothing.
  AddTool(m_hover, TTF_SUBCLASS);
  // A tracking tip appears only on TTM_TRACKACTIVATE, exactly at the point given to it.
  AddTool(m_focus, TTF_TRACK | TTF_ABSOLUTE);
}

void ControlTip::SetText(const std::string& text) {
  m_text = text;
  m_wide = Widen(text);
  for (HWND tip : {m_hover, m_focus}) {
    if (tip == nullptr) continue;
    TOOLINFOW tool = {};
    tool.cbSize = sizeof tool;
    tool.hwnd = GetParent(m_control);
    tool.uId = reinterpret_cast<UINT_PTR>(m_control);
    tool.lpszText = m_wide.data();
    SendMessageW(tip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
  }
  // A tip shown for the focus follows the new text, or goes with it.
  if (m_focused) ShowForFocus();
}

void ControlTip::OnFocus(bool focused) {
  m_focused = focused;
  ShowForFocus();
}

void ControlTip::ShowForFocus() {
  if (m_focus == nullptr) return;
  TOOLINFOW tool = {};
  tool.cbSize = sizeof tool;
  tool.hwnd = GetParent(m_control);
  tool.uId = reinterpret_cast<UINT_PTR>(m_control);
  if (!m_focused || m_text.empty()) {
    SendMessageW(m_focus, TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&tool));
    return;
  }
  RECT box;
  GetWindowRect(m_control, &box);
  // Screen coordinates, set before the tip is activated: a control with left 100 and bottom 240
  // gets its tip at (100, 242).
  SendMessageW(m_focus, TTM_TRACKPOSITION, 0, MAKELPARAM(box.left, box.bottom + 2));
  SendMessageW(m_focus, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&tool));
}

bool ControlTip::ShownForFocus() const {
  return m_focus != nullptr && IsWindowVisible(m_focus) != FALSE;
}

}  // namespace ui_common_win32
