// Another reader of a keyboard's input node, as any program that reads keys is: reads the key
// events of NODE without taking the node, and says which keys it was given.
//
//   vm-key-reader NODE PRESSES MS
//
// Reads until PRESSES typing keys were pressed, MS milliseconds have passed, or SIGTERM or
// SIGINT comes, then prints "presses N" and "text T" (T the text a US keyboard types for them,
// Enter, Tab and Space by name). Exits 1 when NODE cannot be read, 2 on a usage error.
#include <fcntl.h>
#include <linux/input.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "key_watch/key_events.h"
#include "reader_link/errno_text.h"

int main(int argc, char** argv) {
  const long presses = argc == 4 ? std::strtol(argv[2], nullptr, 10) : 0;
  const long ms = argc == 4 ? std::strtol(argv[3], nullptr, 10) : 0;
  if (presses < 1 || ms < 1 || ms > 600000) {
    std::fprintf(stderr, "usage: vm-key-reader NODE PRESSES MS\n");
    return 2;
  }
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  sigprocmask(SIG_BLOCK, &signals, nullptr);
  const int signalFd = signalfd(-1, &signals, SFD_CLOEXEC);
  const int fd = open(argv[1], O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0 || signalFd < 0) {
    std::fprintf(stderr, "vm-key-reader: %s: %s\n", argv[1], reader_link::ErrnoText(errno).c_str());
    return 1;
  }
  key_watch::PressTracker tracker;
  std::vector<key_watch::KeyPress> seen;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (static_cast<long>(seen.size()) < presses) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd fds[] = {{fd, POLLIN, 0}, {signalFd, POLLIN, 0}};
    if (poll(fds, 2, static_cast<int>(left.count())) < 0 && errno != EINTR) break;
    input_event events[64];
    const ssize_t n = read(fd, events, sizeof(events));
    if (n < 0 && errno != EAGAIN) break;  // the device went away
    for (ssize_t i = 0; i < n / static_cast<ssize_t>(sizeof(input_event)); ++i) {
      const auto& raw = events[i];
      if (raw.type != EV_KEY || raw.value < 0 || raw.value > 2) continue;
      const key_watch::KeyEvent event{raw.code, static_cast<key_watch::KeyAction>(raw.value),
                                      std::chrono::microseconds(0)};
      if (const auto press = tracker.Take(event)) seen.push_back(*press);
    }
    if (fds[1].revents & POLLIN) break;  // the keys that came with the signal are counted
  }
  std::printf("presses %zu\ntext %s\n", seen.size(), key_watch::MeantText(seen).c_str());
  return 0;
}
