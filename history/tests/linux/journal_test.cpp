// The entry the journal gets, read where the journal would read it: a socket bound at the
// journal's own path inside a private mount namespace, so the machine's journal is untouched.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include "history/platform.h"
#include "history/system_log.h"

namespace history {
namespace {

// Fails the child with a code the parent names.
[[noreturn]] void Fail(int code) {
  _exit(code);
}

// In a child: a private /run with the journal's socket, the row sent, the datagram written
// to `out`.
[[noreturn]] void ReceiveInNamespace(const Row& row, int out) {
  if (unshare(CLONE_NEWNS) != 0) Fail(10);
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) Fail(11);
  if (mount("tmpfs", "/run", "tmpfs", 0, "mode=0755") != 0) Fail(12);
  std::filesystem::create_directories("/run/systemd/journal");
  const int sock = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, "/run/systemd/journal/socket");
  if (sock < 0 || bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) Fail(13);
  SendToSystemLog(row);
  // The send above has returned: the datagram is there or it never comes.
  char buffer[65536];
  const ssize_t got = recv(sock, buffer, sizeof buffer, MSG_DONTWAIT);
  if (got <= 0) Fail(14);
  if (write(out, buffer, static_cast<std::size_t>(got)) != got) Fail(15);
  _exit(0);
}

// The journal's native form: NAME=value lines, or NAME, a newline, a 64-bit little-endian
// length, the value and a newline for a value that holds a newline.
std::multimap<std::string, std::string> ParseEntry(const std::string& data) {
  std::multimap<std::string, std::string> fields;
  std::size_t at = 0;
  while (at < data.size()) {
    const std::size_t end = data.find('\n', at);
    if (end == std::string::npos) break;
    const std::string line = data.substr(at, end - at);
    if (const auto eq = line.find('='); eq != std::string::npos) {
      fields.emplace(line.substr(0, eq), line.substr(eq + 1));
      at = end + 1;
      continue;
    }
    std::uint64_t length = 0;
    if (end + 9 > data.size()) break;
    for (int i = 7; i >= 0; --i) {
      length = (length << 8) | static_cast<unsigned char>(data[end + 1 + i]);
    }
    fields.emplace(line, data.substr(end + 9, length));
    at = end + 9 + length + 1;
  }
  return fields;
}

TEST(HistoryJournal, AnEntryCarriesTheRowAsFields) {
  Row row;
  row.time = "2026-12-18T09:40:01.123Z";
  row.program = "brennor-cli";
  row.version = "1.8.0";
  row.action = Action::kFlash;
  row.readerName = "Desk\nreader";  // a value with a newline goes in the length form
  row.readerLocation = "sim-2";
  row.vendorId = 0x1a2b;
  row.imageSize = 4096;
  row.imageSha256 = std::string(64, 'c');
  row.signatureState = "none";
  row.ok = false;
  row.failureKind = "interrupted";
  row.message = "Download aborted";
  row.durationMs = 1234;

  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(pipeFds[0]);
    ReceiveInNamespace(row, pipeFds[1]);
  }
  close(pipeFds[1]);
  std::string data;
  char buffer[4096];
  for (ssize_t got; (got = read(pipeFds[0], buffer, sizeof buffer)) > 0;) data.append(buffer, got);
  close(pipeFds[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // 10-13: no private namespace or socket (not root?); 14: nothing arrived.
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "the journal's socket could not be reached or stayed empty: exit "
      << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);

  const auto fields = ParseEntry(data);
  const std::map<std::string, std::string> expected = {
      {"MESSAGE_ID", std::string(MessageIdOf(Action::kFlash))},
      {"READER_LOCATION", "sim-2"},
      {"READER_NAME", "Desk\nreader"},
      {"READER_VENDOR_ID", "1a2b"},
      {"IMAGE_SHA256", std::string(64, 'c')},
      {"IMAGE_SIZE", "4096"},
      {"IMAGE_SIGNATURE", "none"},
      {"OUTCOME", "interrupted"},
      {"OUTCOME_MESSAGE", "Download aborted"},
      {"DURATION_MS", "1234"},
      {"PRIORITY", "4"},
      {"SYSLOG_IDENTIFIER", "brennor-cli"},
      {"MESSAGE",
       "brennor-cli flash on \"Desk\\nreader\" at sim-2: failed (interrupted): "
       "Download aborted"},
  };
  for (const auto& [name, value] : expected) {
    ASSERT_EQ(fields.count(name), 1u) << name << " in " << data;
    EXPECT_EQ(fields.find(name)->second, value) << name;
  }
  // A field the action has no value for is left out, not sent empty.
  EXPECT_EQ(fields.count("SCRIPT_SHA256"), 0u);
  EXPECT_EQ(fields.count("READER_PRODUCT_ID"), 0u);
}

TEST(HistoryJournal, EveryActionHasItsOwnMessageId) {
  std::map<std::string, int> seen;
  for (const Action action : {Action::kSet, Action::kScriptLoad, Action::kKeyInterval,
                              Action::kTestCommand, Action::kFlash}) {
    const std::string id(MessageIdOf(action));
    EXPECT_EQ(id.size(), 32u);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
    EXPECT_EQ(++seen[id], 1) << id;
  }
}

}  // namespace
}  // namespace history
