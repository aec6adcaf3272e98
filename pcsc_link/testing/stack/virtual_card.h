#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace pcsc_stack {

using Bytes = std::vector<std::uint8_t>;

// A card in a vpcd reader: it connects to the reader's loopback port and answers its
// messages (2-byte big-endian length, then the payload) on its own thread. A 1-byte payload
// is a control; only "get ATR" is answered. Every longer payload is a command APDU, recorded
// and answered with the configured response.
class VirtualCard {
 public:
  VirtualCard() = default;
  ~VirtualCard() { Remove(); }
  VirtualCard(const VirtualCard&) = delete;
  VirtualCard& operator=(const VirtualCard&) = delete;

  // Connects to vpcd on 127.0.0.1:port and starts answering. False (with `error`) when the
  // reader does not accept the connection.
  bool Insert(std::uint16_t port, std::string* error);
  // Closes the connection (the reader sees the card leave) and joins the thread.
  void Remove();

  void SetResponse(Bytes response);
  Bytes response() const;
  std::vector<Bytes> ReceivedApdus() const;
  void ClearReceived();

  // T=0 and T=1 offered, no historical bytes.
  static Bytes Atr() { return {0x3B, 0x80, 0x80, 0x01, 0x01}; }

 private:
  void Serve();

  int fd_ = -1;
  std::thread thread_;
  mutable std::mutex mutex_;
  Bytes response_{0x90, 0x00};
  std::vector<Bytes> received_;
};

}  // namespace pcsc_stack
