#pragma once

// The Event Log on Windows: one entry per row, under the event source the installer registers.

#include <windows.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "history/row.h"
#include "history/system_log.h"

namespace history {

// What ReportEventW is handed: the entry's type, its event id and the insertion strings.
using EventReporter =
    std::function<bool(HANDLE source, WORD type, DWORD eventId, const std::vector<LPCWSTR>&)>;

class WindowsEventLog {
 public:
  // The installer's source and the system's ReportEventW.
  WindowsEventLog();
  // Another source name (its key under the Application log) and another reporter: for tests.
  WindowsEventLog(std::wstring source, EventReporter reporter);
  ~WindowsEventLog();
  WindowsEventLog(const WindowsEventLog&) = delete;
  WindowsEventLog& operator=(const WindowsEventLog&) = delete;

  // Reports the entry when the source is registered; otherwise nothing happens. The source is
  // looked up at the first entry and kept for the run.
  void Report(const EventEntry& entry);

 private:
  std::mutex mutex_;  // one entry at a time, the source looked up once
  std::wstring source_;
  EventReporter reporter_;
  bool looked_ = false;
  HANDLE handle_ = nullptr;
};

// The row's entry, to `log`.
void ReportToEventLog(const Row& row, WindowsEventLog& log);

// The registry key (under HKLM) of an event source of the Application log.
std::wstring EventSourceKey(const std::wstring& source);

}  // namespace history
