/*
 * Shows the history rows in a dialog whose template is assembled in memory as 16-bit words.
 * RunModal and Create both build that template and pass the object's address to DialogProc, which
 * stores it in the window and forwards later messages to Handle. OnInitDialog fills the list from
 * the view, and Copy reads the selection back from the list. The m_modal flag decides how the
 * window is closed and who destroys it.
 */
#include "ui_common_win32/history_dialog.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "ui_common_win32/control_view.h"

namespace ui_common_win32 {

namespace {

// An in-memory dialog template: the header, then each control, every piece aligned as
// DialogBoxIndirect expects.
class Template {
 public:
  // The system reads these fields by position, so their order is fixed. The font size and face at
  // the end are read only because the style has DS_SETFONT.
  Template(const wchar_t* caption, short width, short height) {
    const DWORD style = DS_SETFONT | DS_MODALFRAME | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU;
    Dword(style);
    Dword(0);  // extended style
    // An index, not a pointer: the vector may move its words as it grows.
    m_countAt = m_words.size();
    Word(0);  // the number of controls, counted below
    Word(0);
    Word(0);
    Word(static_cast<WORD>(width));
    Word(static_cast<WORD>(height));
    Word(0);  // no menu
    Word(0);  // the standard dialog class
    Text(caption);
    Word(8);
    Text(L"MS Shell Dlg");
  }

  void Control(WORD atom, int id, const wchar_t* text, DWORD style, short x, short y, short cx,
               short cy) {
    // Each control's entry starts on a DWORD boundary. Positions count 16-bit words, so after 27
    // words one zero is added and the entry starts at 28.
    if (m_words.size() % 2 != 0) Word(0);  // DWORD aligned
    Dword(style | WS_CHILD | WS_VISIBLE);
    Dword(0);
    for (const short value : {x, y, cx, cy}) Word(static_cast<WORD>(value));
    Word(static_cast<WORD>(id));
    // Marks the next word as a predefined class atom, where a class name could stand instead.
    Word(0xFFFF);
    Word(atom);
    Text(text);
    Word(0);  // no creation data
    // The header's count has to match the entries that follow, so each control adds itself here.
    ++m_words[m_countAt];
  }

  // Points into the vector, so it holds only while this object lives and no further control is
  // added.
  const DLGTEMPLATE* Get() const { return reinterpret_cast<const DLGTEMPLATE*>(m_words.data()); }

 private:
  void Word(WORD value) { m_words.push_back(value); }
  void Dword(DWORD value) {
    Word(LOWORD(value));
    Word(HIWORD(value));
  }
  void Text(const wchar_t* text) {
    for (; *text != L'\0'; ++text) Word(static_cast<WORD>(*text));
    Word(0);
  }

  std::vector<WORD> m_words;
  std::size_t m_countAt = 0;
};

constexpr WORD kButton = 0x0080;
constexpr WORD kStatic = 0x0082;
constexpr WORD kListBox = 0x0083;
constexpr int kLabelId = 104;

Template HistoryTemplate() {
  Template dialog(L"History", 420, 190);
  // The label names the list for screen readers, and Alt+A reaches it.
  const std::wstring label = L"&" + Widen(ui_common::kHistoryListName) + L":";
  // The label stands directly before the list because its mnemonic moves the focus to the next
  // control that accepts it.
  dialog.Control(kStatic, kLabelId, label.c_str(), SS_LEFT, 7, 7, 406, 9);
  dialog.Control(kListBox, HistoryDialog::kListId, L"",
                 WS_BORDER | WS_VSCROLL | WS_HSCROLL | WS_TABSTOP | LBS_EXTENDEDSEL |
                     LBS_NOINTEGRALHEIGHT | LBS_NOTIFY | LBS_USETABSTOPS,
                 7, 18, 406, 140);
  dialog.Control(kStatic, HistoryDialog::kNoticeId, L"", SS_LEFT | SS_NOPREFIX, 7, 162, 290, 22);
  dialog.Control(kButton, HistoryDialog::kCopyId, L"&Copy", BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP,
                 307, 169, 50, 14);
  // With IDCANCEL as its id, the button sends the same command as Escape and the close box, and
  // one branch in Handle serves all three.
  dialog.Control(kButton, IDCANCEL, Widen(ui_common::kHistoryCloseText).c_str(),
                 BS_DEFPUSHBUTTON | WS_TABSTOP, 363, 169, 50, 14);
  return dialog;
}

}  // namespace

HistoryDialog::HistoryDialog(HINSTANCE instance, ui_common::HistoryView view)
    : m_instance(instance), m_view(std::move(view)) {}

// A modal window is destroyed by its own dialog loop; only a modeless one can still be open here.
HistoryDialog::~HistoryDialog() {
  if (!m_modal && m_window != nullptr && IsWindow(m_window)) DestroyWindow(m_window);
}

void HistoryDialog::RunModal(HWND owner) {
  // Set before the dialog starts, because Close reads it while the call below is still running.
  m_modal = true;
  const Template dialog = HistoryTemplate();
  DialogBoxIndirectParamW(m_instance, dialog.Get(), owner, &DialogProc,
                          reinterpret_cast<LPARAM>(this));
  m_window = nullptr;
}

HWND HistoryDialog::Create(HWND owner) {
  const Template dialog = HistoryTemplate();
  m_window = CreateDialogIndirectParamW(m_instance, dialog.Get(), owner, &DialogProc,
                                        reinterpret_cast<LPARAM>(this));
  if (m_window != nullptr) ShowWindow(m_window, SW_SHOW);
  return m_window;
}

INT_PTR CALLBACK HistoryDialog::DialogProc(HWND window, UINT message, WPARAM wParam,
                                           LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    auto* dialog = reinterpret_cast<HistoryDialog*>(lParam);
    // Stored before anything else, so the commands that filling the dialog may raise already find
    // the object.
    SetWindowLongPtrW(window, DWLP_USER, lParam);
    dialog->m_window = window;
    dialog->OnInitDialog();
    return FALSE;  // the focus is set: the list, or Close when there is nothing to list
  }
  auto* dialog = reinterpret_cast<HistoryDialog*>(GetWindowLongPtrW(window, DWLP_USER));
  return dialog != nullptr ? dialog->Handle(message, wParam, lParam) : FALSE;
}

void HistoryDialog::OnInitDialog() {
  // Outside text (reader names, paths, messages) arrives escaped, one line a row.
  SetWindowTextW(m_window, Widen(m_view.title).c_str());
  HWND list = GetDlgItem(m_window, kListId);
  int widest = 0;
  HDC dc = GetDC(list);
  // A fresh device context has the system font, so the list's own font is selected to measure the
  // text as it will be drawn. The old one goes back before the context is released.
  const HGDIOBJ old =
      SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(list, WM_GETFONT, 0, 0)));
  for (const std::string& line : m_view.lines) {
    // Tabs separate the fields, as the history command prints them: the list's tab stops.
    const std::wstring text = Widen(line);
    SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    const DWORD size =
        GetTabbedTextExtentW(dc, text.c_str(), static_cast<int>(text.size()), 0, nullptr);
    // The measured width is in the low word and the height in the high word.
    widest = std::max(widest, static_cast<int>(LOWORD(size)));
  }
  SelectObject(dc, old);
  ReleaseDC(list, dc);
  // A list box does not work out its scroll width from its items. The widest row plus 8 pixels is
  // set here: 600 becomes 608.
  SendMessageW(list, LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(widest + 8), 0);
  SetDlgItemTextW(m_window, kNoticeId, Widen(m_view.notice).c_str());
  EnableWindow(GetDlgItem(m_window, kCopyId), m_view.lines.empty() ? FALSE : TRUE);
  SetFocus(m_view.lines.empty() ? GetDlgItem(m_window, IDCANCEL) : list);
}

INT_PTR HistoryDialog::Handle(UINT message, WPARAM wParam, LPARAM) {
  if (message != WM_COMMAND) return FALSE;
  if (LOWORD(wParam) == kCopyId) {
    Copy();
    return TRUE;
  }
  if (LOWORD(wParam) == IDCANCEL || LOWORD(wParam) == IDOK) {
    Close();
    return TRUE;
  }
  return FALSE;
}

// With nothing selected, an empty selection goes to HistoryClipboardText. The count is clamped at
// 0 because the list reports errors as -1, which would otherwise become a huge vector size.
void HistoryDialog::Copy() {
  HWND list = GetDlgItem(m_window, kListId);
  const int count = static_cast<int>(SendMessageW(list, LB_GETSELCOUNT, 0, 0));
  std::vector<int> selected(static_cast<std::size_t>(std::max(count, 0)));
  if (count > 0) {
    SendMessageW(list, LB_GETSELITEMS, static_cast<WPARAM>(count),
                 reinterpret_cast<LPARAM>(selected.data()));
  }
  // Lines end in CR LF on the clipboard, as every Windows program pastes them.
  std::string text;
  for (const char c : ui_common::HistoryClipboardText(m_view, selected)) {
    if (c == '\n') text.push_back('\r');
    text.push_back(c);
  }
  const std::wstring wide = Widen(text);
  if (!OpenClipboard(m_window)) return;
  // Emptying also makes this window the clipboard's owner, which has to happen before data is set.
  EmptyClipboard();
  // The terminator is included: two characters take (2 + 1) * 2 = 6 bytes.
  const std::size_t bytes = (wide.size() + 1) * sizeof(wchar_t);
  if (HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes); memory != nullptr) {
    std::memcpy(GlobalLock(memory), wide.c_str(), bytes);
    GlobalUnlock(memory);
    // On success the memory belongs to the system and must not be freed here; only after a failure
    // is it still ours.
    if (SetClipboardData(CF_UNICODETEXT, memory) == nullptr) GlobalFree(memory);
  }
  CloseClipboard();
}

// EndDialog only asks the modal loop to finish, and RunModal clears the handle after that. A
// modeless window has no such loop, so it is destroyed and forgotten at once.
void HistoryDialog::Close() {
  if (m_modal) {
    EndDialog(m_window, IDCANCEL);
  } else {
    DestroyWindow(m_window);
    m_window = nullptr;
  }
}

}  // namespace ui_common_win32
