/*
 * Runs a reader's keyboard watch behind a dialog: a worker thread reads the key source and the UI
 * thread owns the controls. The worker queues finished lines, and at last its end message, under
 * m_mutex and posts kMsgWaiting; the dialog procedure then empties the queue into the text. The
 * stop flag travels the other way, from the buttons or the destructor to the key source. The
 * worker uses members of the window object, so it must be joined before they go away.
 */
#include "watch_window.h"

#include "resource_ids.h"
#include "ui_common_win32/control_view.h"
#include "ui_common_win32/window_fit.h"

namespace tavrix_win32 {
namespace {

// Posted by the worker: lines, or its end, wait to be shown.
constexpr UINT kMsgWaiting = WM_APP + 0x35;

// Called on the worker thread from inside RunWatch, so it touches no control and only passes the
// formatted text on.
class PostedLines final : public key_watch::WatchObserver {
 public:
  explicit PostedLines(std::function<void(const std::string&)> hand) : m_hand(std::move(hand)) {}
  void Card(const key_watch::CardLine& card) override { m_hand(key_watch::FormatCardText(card)); }

 private:
  std::function<void(const std::string&)> m_hand;
};

// The controls that move when the dialog is resized: the text grows, the status line and the
// buttons keep to the foot (the buttons to the right).
enum class Anchor { kGrow, kFootWide, kFootRight };
struct Moving {
  int id;
  Anchor anchor;
};
// OnInitDialog saves the starting rectangles in this order and Layout pairs the two lists by
// index, so both must keep the same order and length.
constexpr Moving kMoving[] = {{IDC_WATCH_LINES, Anchor::kGrow},
                              {IDC_WATCH_STATUS, Anchor::kFootWide},
                              {IDC_WATCH_STOP, Anchor::kFootRight},
                              {IDC_WATCH_COPY, Anchor::kFootRight},
                              {IDCANCEL, Anchor::kFootRight}};

}  // namespace

WatchWindow::WatchWindow(HINSTANCE instance, Opener open, key_watch::WatchOptions options,
                         std::unique_ptr<key_watch::WatchClock> clock)
    : m_instance(instance),
      m_open(std::move(open)),
      m_options(options),
      m_clock(std::move(clock)) {}

// Covers an object dropped without Close. The join is needed because destroying a joinable
// std::thread terminates the process.
WatchWindow::~WatchWindow() {
  AskToStop();
  if (m_worker.joinable()) m_worker.join();
  if (m_window != nullptr && IsWindow(m_window)) {
    // With the pointer cleared, the messages sent during DestroyWindow no longer reach this
    // half-destroyed object.
    SetWindowLongPtrW(m_window, DWLP_USER, 0);
    DestroyWindow(m_window);
  }
}

// m_window is set by WM_INITDIALOG inside CreateDialogParamW, so the call's own result isn't
// needed. On return the watch has already started, or its failure is already on show.
HWND WatchWindow::Create(HWND owner) {
  CreateDialogParamW(m_instance, MAKEINTRESOURCEW(IDD_TAVRIX_WATCH), owner, &DialogProc,
                     reinterpret_cast<LPARAM>(this));
  if (m_window != nullptr) ShowWindow(m_window, SW_SHOW);
  return m_window;
}

void WatchWindow::RunModal(HWND owner) {
  // The control that had the focus takes it back when the dialog closes.
  HWND focus = GetFocus();
  if (Create(owner) == nullptr) return;
  if (owner != nullptr) EnableWindow(owner, FALSE);
  // m_closed turns true in WM_DESTROY, which ends this loop.
  ui_common_win32::PumpDialogMessages(m_window, [this] { return m_closed; });
  // A quit asked for while it was open still ends the watch before the owner comes back.
  if (!m_closed) Close();
  if (owner != nullptr) {
    // Enabled before it is activated, since a disabled window can't take the keyboard focus.
    EnableWindow(owner, TRUE);
    SetActiveWindow(owner);
    if (focus != nullptr && IsWindow(focus) && IsChild(owner, focus)) {
      SendMessageW(owner, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(focus), TRUE);
    }
  }
}

// Read from the Stop button, not from the thread: false as soon as Stop is pressed, even if the
// worker is still finishing, and false after a failed opening or once the window is destroyed.
bool WatchWindow::Watching() const {
  return m_window != nullptr && IsWindowEnabled(GetDlgItem(m_window, IDC_WATCH_STOP)) != FALSE;
}

INT_PTR CALLBACK WatchWindow::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    auto* view = reinterpret_cast<WatchWindow*>(lParam);
    SetWindowLongPtrW(window, DWLP_USER, lParam);
    view->m_window = window;
    view->OnInitDialog();
    return TRUE;
  }
  // Null for messages that arrive before WM_INITDIALOG and after the destructor has cleared it;
  // these get the default handling.
  auto* view = reinterpret_cast<WatchWindow*>(GetWindowLongPtrW(window, DWLP_USER));
  return view != nullptr ? view->Handle(message, wParam, lParam) : FALSE;
}

void WatchWindow::OnInitDialog() {
  // The starting client size and places are taken before the window is fitted to the screen,
  // because Layout measures every later size against them.
  GetClientRect(m_window, &m_client);
  for (const auto& moving : kMoving) {
    RECT rect = {};
    GetWindowRect(GetDlgItem(m_window, moving.id), &rect);
    MapWindowPoints(nullptr, m_window, reinterpret_cast<POINT*>(&rect), 2);
    m_places.emplace_back(moving.id, rect);
  }
  // On a small screen it shrinks to the work area; its text scrolls.
  HWND owner = GetWindow(m_window, GW_OWNER);
  ui_common_win32::CentreInWorkArea(m_window,
                                    ui_common_win32::WorkAreaOf(owner ? owner : m_window));
  // Called directly as well, since WM_SIZE comes only if the fitting changed the size.
  Layout();
  Start();
}

// Opens the source on the UI thread. Without a source no worker starts: the advice goes into the
// text, the reason into the status line, and Stop is disabled.
void WatchWindow::Start() {
  m_keyboard = m_open(m_stop);
  if (!m_keyboard.source) {
    const auto fix = key_watch::KeyboardFailureFix(m_keyboard);
    if (!fix.empty()) AddLine(fix);
    SetDlgItemTextW(
        m_window, IDC_WATCH_STATUS,
        ui_common_win32::Widen(key_watch::KeyboardFailureOutcome(m_keyboard).message).c_str());
    EnableWindow(GetDlgItem(m_window, IDC_WATCH_STOP), FALSE);
    return;
  }
  if (!m_keyboard.note.empty()) AddLine(m_keyboard.note);
  SetDlgItemTextW(m_window, IDC_WATCH_STATUS, L"Present a card to the reader...");
  HWND window = m_window;
  const auto hand = [this, window](const std::string& line) {
    {
      std::lock_guard lock(m_mutex);
      m_waiting.push_back(line);
    }
    // Posted, not sent: Close blocks the UI thread in join, and a SendMessage from the worker
    // would then wait on it forever.
    PostMessageW(window, kMsgWaiting, 0, 0);
  };
  m_worker = std::thread([this, window, hand] {
    PostedLines observer(hand);
    const auto result = key_watch::RunWatch(*m_keyboard.source, *m_clock, m_options, observer);
    m_keyboard.source.reset();  // released before the dialog says the watch ended
    const auto outcome = key_watch::WatchOutcome(result, m_options);
    {
      // Stored before the post, so the handler of that message finds the end along with any lines
      // still queued.
      std::lock_guard lock(m_mutex);
      m_ended = true;
      m_endMessage = outcome.message;
    }
    PostMessageW(window, kMsgWaiting, 0, 0);
  });
}

INT_PTR WatchWindow::Handle(UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case kMsgWaiting:
      ShowWaiting();
      return TRUE;
    case WM_SIZE:
      Layout();
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDC_WATCH_STOP:
          Stop();
          return TRUE;
        case IDC_WATCH_COPY:
          Copy();
          return TRUE;
        case IDCANCEL:  // Close, Escape, the close box
          Close();
          return TRUE;
        default:
          return FALSE;
      }
    case WM_DESTROY:
      m_closed = true;
      return FALSE;
    default:
      return FALSE;
  }
}

// Only asks and doesn't wait; the final status arrives later through kMsgWaiting. ShowWaiting also
// calls it when the watch ends by itself, to disable the button.
void WatchWindow::Stop() {
  AskToStop();
  HWND stop = GetDlgItem(m_window, IDC_WATCH_STOP);
  // The focus leaves the button first: a disabled focused control takes no keys.
  if (GetFocus() == stop) {
    SendMessageW(m_window, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(m_window, IDCANCEL)),
                 TRUE);
  }
  EnableWindow(stop, FALSE);
}

void WatchWindow::AskToStop() {
  // Stored before the notify: a source blocked in wait(false) that woke to an unchanged flag would
  // go back to waiting.
  m_stop.store(true);
  m_stop.notify_all();
}

void WatchWindow::Copy() {
  // All of it, selected, so that the user sees what went to the clipboard.
  HWND lines = GetDlgItem(m_window, IDC_WATCH_LINES);
  SendMessageW(lines, EM_SETSEL, 0, -1);
  SendMessageW(lines, WM_COPY, 0, 0);
}

// Joins before destroying the window, so when it returns the worker has ended and released its
// source. Calling it again does nothing more.
void WatchWindow::Close() {
  AskToStop();
  if (m_worker.joinable()) m_worker.join();
  if (m_window != nullptr && IsWindow(m_window)) DestroyWindow(m_window);
}

// Takes everything queued in one go, so a later kMsgWaiting may find no lines. The controls are
// updated outside the lock, so the worker isn't held up, and the lines go in before the end
// message.
void WatchWindow::ShowWaiting() {
  std::vector<std::string> lines;
  bool ended = false;
  std::string endMessage;
  {
    std::lock_guard lock(m_mutex);
    lines.swap(m_waiting);
    ended = m_ended;
    endMessage = m_endMessage;
  }
  for (const auto& line : lines) AddLine(line);
  if (ended) {
    SetDlgItemTextW(m_window, IDC_WATCH_STATUS, ui_common_win32::Widen(endMessage).c_str());
    Stop();
  }
}

void WatchWindow::AddLine(const std::string& line) {
  HWND lines = GetDlgItem(m_window, IDC_WATCH_LINES);
  const int length = GetWindowTextLengthW(lines);
  const std::wstring text = (length > 0 ? L"\r\n" : L"") + ui_common_win32::Widen(line);
  // An empty selection at the end makes EM_REPLACESEL append. Without it, a line arriving after
  // Copy, which leaves all the text selected, would replace everything.
  SendMessageW(lines, EM_SETSEL, static_cast<WPARAM>(length), length);
  SendMessageW(lines, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
}

// Works from the starting rectangles, not the current ones, so repeated resizing adds up no drift.
// If the client area grows from 400x200 to 500x260, dx is 100 and dy is 60: the text gains both,
// the status line drops 60 and widens by 100, and the buttons shift by both. Shrinking gives
// negative values.
void WatchWindow::Layout() {
  if (m_places.empty()) return;
  RECT client = {};
  GetClientRect(m_window, &client);
  const int dx = (client.right - client.left) - (m_client.right - m_client.left);
  const int dy = (client.bottom - client.top) - (m_client.bottom - m_client.top);
  for (std::size_t i = 0; i < m_places.size(); ++i) {
    RECT rect = m_places[i].second;
    switch (kMoving[i].anchor) {
      case Anchor::kGrow:
        rect.right += dx;
        rect.bottom += dy;
        break;
      case Anchor::kFootWide:
        OffsetRect(&rect, 0, dy);
        rect.right += dx;
        break;
      case Anchor::kFootRight:
        OffsetRect(&rect, dx, dy);
        break;
    }
    // Never narrower or lower than nothing on a window made very small.
    if (rect.right < rect.left) rect.right = rect.left;
    if (rect.bottom < rect.top) rect.bottom = rect.top;
    SetWindowPos(GetDlgItem(m_window, m_places[i].first), nullptr, rect.left, rect.top,
                 rect.right - rect.left, rect.bottom - rect.top, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  InvalidateRect(m_window, nullptr, TRUE);
}

}  // namespace tavrix_win32
