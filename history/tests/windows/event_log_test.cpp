// What ReportEventW is handed for a row, and that nothing is sent without the installer's
// event source. Wine keeps no Event Log, so the call itself is replaced here.
#include "event_log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "history/platform.h"
#include "reader_link/wide_text.h"

namespace history {
namespace {

// The pointers a reporter is handed last only for the call, since Report builds them from a local
// vector, so the strings are kept here as copies.
struct Reported {
  WORD type = 0;
  DWORD eventId = 0;
  std::vector<std::wstring> strings;
};

// A source of this test's own, registered for the test's time as the installer registers one.
class EventSourceKey_ {
 public:
  // An empty key is enough: Report only opens the key to see that it exists and reads no value
  // from it. Creating a key under HKLM can be denied, so a test asserts registered() before it
  // relies on the key.
  explicit EventSourceKey_(const std::wstring& source) : key_(EventSourceKey(source)) {
    HKEY key = nullptr;
    registered_ = RegCreateKeyExW(HKEY_LOCAL_MACHINE, key_.c_str(), 0, nullptr, 0, KEY_WRITE,
                                  nullptr, &key, nullptr) == ERROR_SUCCESS;
    if (registered_) RegCloseKey(key);
  }
  // TestSource() gives the same name to each case in one process, so the key has to go with its
  // test, or the case without a source would find it.
  ~EventSourceKey_() { RegDeleteKeyW(HKEY_LOCAL_MACHINE, key_.c_str()); }
  bool registered() const { return registered_; }

 private:
  std::wstring key_;
  bool registered_ = false;
};

// The process id keeps test programs that run at the same time off each other's key.
std::wstring TestSource() {
  return L"Tavrix-Brennor-test-" + std::to_wstring(GetCurrentProcessId());
}

// The row does not set ok, and the tests expect a warning from it. Its reader name mixes Latin,
// Chinese and a line end to exercise both the UTF-16 conversion and the escaping.
Row FailedFlash() {
  Row row;
  row.time = "2026-12-18T09:40:01.123Z";
  row.program = "brennor-cli";
  row.version = "1.8.0";
  row.action = Action::kFlash;
  row.readerName =
      "L\xc3\xa9s\xe8\xaf\xbb\xe5\x8d\xa1\xe5\x99\xa8\n";  // "Lés读卡器" and a line end
  row.readerLocation = "1-2";
  row.imageSize = 4096;
  row.imageSha256 = std::string(64, 'b');
  row.signatureState = "none";
  row.failureKind = "interrupted";
  row.message = "Interrupted";
  row.durationMs = 7;
  return row;
}

TEST(HistoryEventLog, ARegisteredSourceGetsTheRowsEntryAsWideStrings) {
  // Declared before the log and so destroyed after it: the log gives its source handle back while
  // the key still exists.
  const EventSourceKey_ key(TestSource());
  ASSERT_TRUE(key.registered());
  std::vector<Reported> reported;
  WindowsEventLog log(TestSource(), [&reported](HANDLE source, WORD type, DWORD id,
                                                const std::vector<LPCWSTR>& strings) {
    EXPECT_NE(source, nullptr);
    reported.push_back({type, id, {strings.begin(), strings.end()}});
    return true;
  });
  ReportToEventLog(FailedFlash(), log);
  // The same row turned into a success: the action, ok and failureKind change, so the differences
  // in type, id and result word come from these.
  Row ok = FailedFlash();
  ok.action = Action::kKeyInterval;
  ok.ok = true;
  ok.failureKind.clear();
  ReportToEventLog(ok, log);
  ASSERT_EQ(reported.size(), 2u);
  EXPECT_EQ(reported[0].type, EVENTLOG_WARNING_TYPE);
  EXPECT_EQ(reported[0].eventId, 5u);
  // Positions matter, because the message table picks strings by number counted from 1:
  // strings[17], the image size, is insertion %18 there.
  ASSERT_EQ(reported[0].strings.size(), 20u);
  EXPECT_EQ(reported[0].strings[0], L"brennor-cli");
  // The line end arrives as two characters, a backslash and an n, so a reader's name cannot break
  // the entry's line.
  EXPECT_EQ(reported[0].strings[2], L"L\u00e9s\u8bfb\u5361\u5668\\n");
  EXPECT_EQ(reported[0].strings[4], L"interrupted");
  EXPECT_EQ(reported[0].strings[6], L"2026-12-18T09:40:01.123Z");
  EXPECT_EQ(reported[0].strings[17], L"4096");
  EXPECT_EQ(reported[0].strings[18], std::wstring(64, L'b'));
  EXPECT_EQ(reported[1].type, EVENTLOG_INFORMATION_TYPE);
  EXPECT_EQ(reported[1].eventId, 3u);
  EXPECT_EQ(reported[1].strings[4], L"ok");
}

TEST(HistoryEventLog, WithoutTheInstallersSourceNothingIsSent) {
  int calls = 0;
  // No key is made here, so the lookup leaves the log's handle null and Report returns before it
  // reaches the reporter.
  WindowsEventLog log(TestSource(), [&calls](HANDLE, WORD, DWORD, const std::vector<LPCWSTR>&) {
    ++calls;
    return true;
  });
  ReportToEventLog(FailedFlash(), log);
  EXPECT_EQ(calls, 0);
}

// Event Viewer shows an entry as its event id's text in the message table, the insertion
// strings put in: each program that records carries the table (this test program too).
TEST(HistoryEventLog, TheMessageTableShowsEachActionsEntry) {
  const struct {
    Action action;
    std::wstring has;  // besides the common lines
  } cases[] = {
      {Action::kSet, L"Set options: --format decimal"},
      {Action::kScriptLoad, L"Script file: C:\\site.cfg (SHA-256 aaaa), slot 2, key interval 16"},
      {Action::kKeyInterval, L"Key interval: 16"},
      {Action::kTestCommand, L"Test command: E1"},
      {Action::kFlash,
       L"Image: 4096 bytes, SHA-256 " + std::wstring(64, L'b') + L", signature none"}};
  for (const auto& c : cases) {
    Row row = FailedFlash();
    row.action = c.action;
    row.setOptions = "--format decimal";
    row.scriptPath = "C:\\site.cfg";
    row.scriptSha256 = "aaaa";
    row.scriptSlot = 2;
    row.interval = "16";
    row.command = "E1";
    const EventEntry entry = EventEntryOf(row);
    std::vector<std::wstring> wide;
    for (const std::string& text : entry.strings) {
      wide.push_back(reader_link::WideText(text));
    }
    // Filled only once `wide` is complete: a growing vector moves its strings, and a short string
    // keeps its text inside itself, so a pointer taken earlier could dangle.
    std::vector<DWORD_PTR> arguments;
    for (const std::wstring& text : wide)
      arguments.push_back(reinterpret_cast<DWORD_PTR>(text.c_str()));
    wchar_t* text = nullptr;
    // With ALLOCATE_BUFFER the function stores a buffer's address in `text`, hence the cast of a
    // pointer to it. ARGUMENT_ARRAY makes it read the last argument as an array of pointer-sized
    // values instead of a real va_list.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_ARGUMENT_ARRAY |
            FORMAT_MESSAGE_ALLOCATE_BUFFER,
        GetModuleHandleW(nullptr), entry.eventId, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
        reinterpret_cast<wchar_t*>(&text), 0, reinterpret_cast<va_list*>(arguments.data()));
    ASSERT_NE(length, 0u) << ActionName(c.action) << ": error " << GetLastError();
    // Copied by length so that the system's buffer can be freed before the checks, which may then
    // fail without leaking it.
    const std::wstring shown(text, length);
    LocalFree(text);
    const std::wstring first =
        L"brennor-cli " + std::wstring(ActionName(c.action).begin(), ActionName(c.action).end()) +
        L" on \"L\u00e9s\u8bfb\u5361\u5668\\n\" at 1-2: interrupted Interrupted";
    EXPECT_TRUE(shown.starts_with(first)) << ActionName(c.action);
    EXPECT_NE(shown.find(c.has), std::wstring::npos) << ActionName(c.action);
    EXPECT_NE(shown.find(L"Time: 2026-12-18T09:40:01.123Z, 7 ms, version 1.8.0"),
              std::wstring::npos)
        << ActionName(c.action);
  }
}

// The system's own call under Wine (which drops the entry): the program is not troubled.
TEST(HistoryEventLog, TheSystemsReportTakesTheEntry) {
  const EventSourceKey_ key(L"Tavrix-Brennor");
  ASSERT_TRUE(key.registered());
  // The default log uses the real source name and ReportEventW, so without the key above Report
  // would return early and the system call would not be reached.
  WindowsEventLog log;
  ReportToEventLog(FailedFlash(), log);
  SendToSystemLog(FailedFlash());
}

}  // namespace
}  // namespace history
