#include <fcntl.h>
#include <libevdev/libevdev.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <optional>
#include <vector>

#include "diagnostics/input_nodes.h"
#include "key_watch/input_node.h"
#include "key_watch/reader_keyboard.h"
#include "reader_link/hid.h"

namespace key_watch {
namespace {

class EvdevNode final : public InputNode {
 public:
  EvdevNode(int fd, libevdev* device) : fd_(fd), device_(device) {}
  ~EvdevNode() override {
    libevdev_free(device_);
    close(fd_);
  }
  EvdevNode(const EvdevNode&) = delete;
  EvdevNode& operator=(const EvdevNode&) = delete;

  reader_link::Outcome Grab() override {
    const int rc = libevdev_grab(device_, LIBEVDEV_GRAB);
    if (rc == 0) return reader_link::Outcome::Success({});
    return CannotHold(reader_link::ErrnoText(-rc));
  }
  // A device that has left takes the release with an error; nothing is held any more.
  void Release() override { libevdev_grab(device_, LIBEVDEV_UNGRAB); }

  bool WaitReadable(int ms) override {
    pollfd waiting{fd_, POLLIN, 0};
    return poll(&waiting, 1, ms) > 0;
  }

  NodeNext Next(KeyEvent& event) override {
    for (;;) {
      input_event raw{};
      int rc = libevdev_next_event(device_, LIBEVDEV_READ_FLAG_NORMAL, &raw);
      if (rc == LIBEVDEV_READ_STATUS_SYNC) {
        // Events were dropped by the kernel: catch up with the device's state.
        while (rc == LIBEVDEV_READ_STATUS_SYNC) {
          rc = libevdev_next_event(device_, LIBEVDEV_READ_FLAG_SYNC, &raw);
        }
        continue;
      }
      if (rc == -EAGAIN) return NodeNext::Found(NodeRead::kNone);
      if (rc < 0) return NodeNext::Gone(reader_link::ErrnoText(-rc));
      if (raw.type != EV_KEY || raw.value < 0 || raw.value > 2) continue;
      event.code = raw.code;
      event.action = static_cast<KeyAction>(raw.value);
      event.time = std::chrono::seconds(raw.input_event_sec) +
                   std::chrono::microseconds(raw.input_event_usec);
      return NodeNext::Found(NodeRead::kEvent);
    }
  }

 private:
  int fd_;
  libevdev* device_;
};

// A node that types: keys for digits and letters, not only a consumer collection's.
bool IsKeyboard(libevdev* device) {
  return libevdev_has_event_code(device, EV_KEY, KEY_1) != 0 &&
         libevdev_has_event_code(device, EV_KEY, KEY_A) != 0;
}

}  // namespace

KeyboardOpening OpenReaderKeyboard(const reader_link::ReaderEntry& row,
                                   const std::atomic<bool>& stop) {
  KeyboardOpening opening;
  opening.failure = KeyboardFailure::kNoKeyboard;
  std::vector<diagnostics::HidInputNode> matching;
  for (auto& candidate : diagnostics::HidInputNodes()) {
    if (candidate.vendorId != row.vendorId || candidate.productId != row.productId) continue;
    // By location when the row has one; without, only ids tell, and then only one may match.
    if (!row.location.empty() && candidate.location != row.location) continue;
    matching.push_back(std::move(candidate));
  }
  if (row.location.empty() && matching.size() > 1) {
    std::vector<std::string> locations;
    for (const auto& c : matching) {
      if (std::find(locations.begin(), locations.end(), c.location) == locations.end()) {
        locations.push_back(c.location);
      }
    }
    if (locations.size() > 1) return opening;  // several readers with these ids: none is taken
  }
  for (const auto& candidate : matching) {
    const int fd = open(candidate.node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      const int error = errno;
      // A refused node is worth naming even when another one turns out not to be a keyboard.
      opening.failure =
          error == EACCES || error == EPERM ? KeyboardFailure::kNoAccess : KeyboardFailure::kOther;
      opening.node = candidate.node;
      opening.reason = reader_link::ErrnoText(error);
      continue;
    }
    libevdev* device = nullptr;
    if (libevdev_new_from_fd(fd, &device) < 0) {
      close(fd);
      continue;
    }
    if (!IsKeyboard(device)) {
      libevdev_free(device);
      close(fd);
      continue;
    }
    // Key times on the same clock as the pauses are measured with.
    libevdev_set_clock_id(device, CLOCK_MONOTONIC);
    return HoldKeyboard(std::make_unique<EvdevNode>(fd, device), candidate.node, stop);
  }
  return opening;
}

}  // namespace key_watch
