#include "virtual_card.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "reader_link/errno_text.h"

namespace pcsc_stack {
namespace {

constexpr std::uint8_t kControlGetAtr = 4;

// vpcd writes the length and the payload separately; with delayed ACKs each message would
// wait ~40 ms for the second write. The kernel clears the flag again, so it is set before
// every receive.
bool ReceiveExactly(int fd, std::uint8_t* out, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
    const ssize_t n = ::recv(fd, out + done, size - done, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool SendMessage(int fd, const Bytes& payload) {
  Bytes message;
  message.reserve(payload.size() + 2);
  message.push_back(static_cast<std::uint8_t>(payload.size() >> 8));
  message.push_back(static_cast<std::uint8_t>(payload.size() & 0xFF));
  message.insert(message.end(), payload.begin(), payload.end());
  std::size_t done = 0;
  while (done < message.size()) {
    const ssize_t n = ::send(fd, message.data() + done, message.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

bool VirtualCard::Insert(std::uint16_t port, std::string* error) {
  Remove();
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    if (error) *error = std::string("socket: ") + reader_link::ErrnoText(errno);
    return false;
  }
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(port);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    if (error) {
      *error =
          "connect to vpcd on port " + std::to_string(port) + ": " + reader_link::ErrnoText(errno);
    }
    ::close(fd);
    return false;
  }
  fd_ = fd;
  thread_ = std::thread([this] { Serve(); });
  return true;
}

void VirtualCard::Remove() {
  if (fd_ < 0) return;
  // Wakes the receive in Serve(); the socket is closed only after the thread is gone.
  ::shutdown(fd_, SHUT_RDWR);
  if (thread_.joinable()) thread_.join();
  ::close(fd_);
  fd_ = -1;
}

void VirtualCard::SetResponse(Bytes response) {
  std::lock_guard lock(mutex_);
  response_ = std::move(response);
}

Bytes VirtualCard::response() const {
  std::lock_guard lock(mutex_);
  return response_;
}

std::vector<Bytes> VirtualCard::ReceivedApdus() const {
  std::lock_guard lock(mutex_);
  return received_;
}

void VirtualCard::ClearReceived() {
  std::lock_guard lock(mutex_);
  received_.clear();
}

void VirtualCard::Serve() {
  for (;;) {
    std::uint8_t header[2];
    if (!ReceiveExactly(fd_, header, sizeof header)) return;
    Bytes payload(static_cast<std::size_t>(header[0]) << 8 | header[1]);
    if (!ReceiveExactly(fd_, payload.data(), payload.size())) return;
    if (payload.empty()) continue;
    if (payload.size() == 1) {
      // Power off, power on and reset need no answer; the ATR is asked on every poll.
      if (payload[0] == kControlGetAtr && !SendMessage(fd_, Atr())) return;
      continue;
    }
    Bytes answer;
    {
      std::lock_guard lock(mutex_);
      received_.push_back(payload);
      answer = response_;
    }
    if (!SendMessage(fd_, answer)) return;
  }
}

}  // namespace pcsc_stack
