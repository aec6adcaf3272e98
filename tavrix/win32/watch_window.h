#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "key_watch/reader_keyboard.h"
#include "key_watch/watch.h"

namespace tavrix_win32 {

// "Watch reader...": what the reader types, one line per card as it comes, with Stop and Copy.
// The watch runs on a worker thread that hands its lines to the dialog; the dialog joins it
// before it goes.
class WatchWindow {
 public:
  // Finds and opens the reader's keyboard; it is given the flag that stops the watch.
  using Opener = std::function<key_watch::KeyboardOpening(const std::atomic<bool>& stop)>;

  WatchWindow(HINSTANCE instance, Opener open, key_watch::WatchOptions options,
              std::unique_ptr<key_watch::WatchClock> clock);
  ~WatchWindow();
  WatchWindow(const WatchWindow&) = delete;
  WatchWindow& operator=(const WatchWindow&) = delete;

  // Creates the dialog (shown, modeless, owned by `owner`) and starts the watch; null when the
  // dialog cannot be made.
  HWND Create(HWND owner);
  // Runs the dialog with its owner disabled until it is closed.
  void RunModal(HWND owner);
  HWND Window() const { return m_window; }
  bool Closed() const { return m_closed; }
  bool Watching() const;

 private:
  static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  INT_PTR Handle(UINT message, WPARAM wParam, LPARAM lParam);
  void OnInitDialog();
  void Start();
  void Stop();
  // Sets the stop flag the key source was given and wakes a source waiting on it.
  void AskToStop();
  void Copy();
  void Close();
  // Adds the lines the worker left, and its end when it has ended.
  void ShowWaiting();
  void AddLine(const std::string& line);
  void Layout();

  HINSTANCE m_instance;
  Opener m_open;
  key_watch::WatchOptions m_options;
  std::unique_ptr<key_watch::WatchClock> m_clock;
  key_watch::KeyboardOpening m_keyboard;
  std::atomic<bool> m_stop{false};
  std::thread m_worker;
  HWND m_window = nullptr;
  bool m_closed = false;
  // Control places at the template's size, for resizing: the margin kept right and below.
  RECT m_client = {};
  std::vector<std::pair<int, RECT>> m_places;

  // Handed over from the worker.
  std::mutex m_mutex;
  std::vector<std::string> m_waiting;
  bool m_ended = false;
  std::string m_endMessage;
};

}  // namespace tavrix_win32
