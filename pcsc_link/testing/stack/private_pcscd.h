#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace pcsc_stack {

// A pcscd of the test's own: socket-activated on a private socket, with a private reader
// configuration holding one vpcd entry (two readers on two adjacent loopback ports), and a
// private /run of its own. It never sees the system's daemon, its socket or its configuration.
class PrivatePcscd {
 public:
  PrivatePcscd() = default;
  ~PrivatePcscd() { Stop(); }
  PrivatePcscd(const PrivatePcscd&) = delete;
  PrivatePcscd& operator=(const PrivatePcscd&) = delete;

  // Why no private daemon can run on this machine (binary or vpcd driver missing, or no mount
  // namespace for its /run); empty when it can.
  static std::string MissingPrerequisite();

  // The process-wide client socket. The first call points PCSCLITE_CSOCK_NAME at it: the
  // client library reads that variable once, so this must run before any SCard call.
  static const std::string& SocketPath();

  // Starts the daemon and returns once both vpcd readers are listed. A port taken between
  // choosing it and the daemon binding it drops the reader entry without a word, so a start
  // that lists no readers is retried on other ports. On failure `error` says why.
  bool Start(std::string* error);
  // SIGTERM and wait; a daemon that ignores it for 5 s is killed. No-op when not running.
  void Stop();

  bool running() const { return pid_ > 0; }
  std::uint16_t cardPort() const { return port_; }             // reader 0
  std::uint16_t emptyReaderPort() const { return port_ + 1; }  // reader 1, never given a card
  // The reader names as the daemon listed them after the start, in its order.
  const std::vector<std::string>& readerNames() const { return readerNames_; }
  // What the daemon wrote to stdout and stderr, for failure messages.
  std::string Log() const;

 private:
  bool StartOnce(std::uint16_t port, std::string* error);

  pid_t pid_ = -1;
  std::uint16_t port_ = 0;
  std::vector<std::string> readerNames_;
};

// The daemon's reader list straight from the SCard calls; empty on any failure.
std::vector<std::string> ListReadersRaw();

// Waits through SCardGetStatusChange until `readerName` reports a card (or, with
// present = false, no card). False on timeout or error.
bool WaitForCardState(const std::string& readerName, bool present,
                      std::chrono::milliseconds timeout);

}  // namespace pcsc_stack
