#include "event_log.h"

#include "reader_link/wide_text.h"

namespace history {

namespace {

constexpr wchar_t kSource[] = L"Tavrix-Brennor";

bool SystemReporter(HANDLE source, WORD type, DWORD eventId, const std::vector<LPCWSTR>& strings) {
  return ReportEventW(source, type, 0, eventId, nullptr, static_cast<WORD>(strings.size()), 0,
                      const_cast<LPCWSTR*>(strings.data()), nullptr) != FALSE;
}

}  // namespace

std::wstring EventSourceKey(const std::wstring& source) {
  return L"SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\" + source;
}

WindowsEventLog::WindowsEventLog() : WindowsEventLog(kSource, SystemReporter) {}

WindowsEventLog::WindowsEventLog(std::wstring source, EventReporter reporter)
    : source_(std::move(source)), reporter_(std::move(reporter)) {}

WindowsEventLog::~WindowsEventLog() {
  if (handle_ != nullptr) DeregisterEventSource(handle_);
}

void WindowsEventLog::Report(const EventEntry& entry) {
  std::lock_guard lock(mutex_);
  if (!looked_) {
    looked_ = true;
    // Windows takes entries of an unregistered source too, but shows them without their text:
    // only the installer's registration makes them readable, so without it nothing is sent.
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, EventSourceKey(source_).c_str(), 0, KEY_READ, &key) ==
        ERROR_SUCCESS) {
      RegCloseKey(key);
      handle_ = RegisterEventSourceW(nullptr, source_.c_str());
    }
  }
  if (handle_ == nullptr) return;
  std::vector<std::wstring> wide;
  wide.reserve(entry.strings.size());
  for (const std::string& text : entry.strings) wide.push_back(reader_link::WideText(text));
  std::vector<LPCWSTR> pointers;
  pointers.reserve(wide.size());
  for (const std::wstring& text : wide) pointers.push_back(text.c_str());
  const WORD type = entry.warning ? EVENTLOG_WARNING_TYPE : EVENTLOG_INFORMATION_TYPE;
  // A full or turned-off log is no reason to trouble the action: the entry is dropped.
  (void)reporter_(handle_, type, entry.eventId, pointers);
}

void ReportToEventLog(const Row& row, WindowsEventLog& log) {
  log.Report(EventEntryOf(row));
}

}  // namespace history
