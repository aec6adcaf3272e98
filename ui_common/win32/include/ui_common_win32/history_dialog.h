#pragma once

#include <windows.h>

#include "ui_common/history_view.h"

namespace ui_common_win32 {

// "History...": the chosen reader's rows of the history, newest first, one a line, with Copy
// (the selected lines, or all of them, to the clipboard) and Close. Its template is made in
// memory, so no program's resource script has to carry it.
class HistoryDialog {
 public:
  static constexpr int kListId = 101;
  static constexpr int kNoticeId = 102;
  static constexpr int kCopyId = 103;

  HistoryDialog(HINSTANCE instance, ui_common::HistoryView view);
  HistoryDialog(const HistoryDialog&) = delete;
  HistoryDialog& operator=(const HistoryDialog&) = delete;
  ~HistoryDialog();

  // Runs the dialog with its owner disabled until it is closed.
  void RunModal(HWND owner);
  // Creates the dialog shown and modeless, for a test to drive; null when it cannot be made.
  HWND Create(HWND owner);
  HWND Window() const { return m_window; }

 private:
  static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  INT_PTR Handle(UINT message, WPARAM wParam, LPARAM lParam);
  void OnInitDialog();
  void Copy();
  void Close();

  HINSTANCE m_instance;
  ui_common::HistoryView m_view;
  bool m_modal = false;
  HWND m_window = nullptr;
};

}  // namespace ui_common_win32
