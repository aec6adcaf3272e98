#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "reader_link/outcome.h"

namespace pcsc_link {

// Each call's failure in fixed words, the service's code and its name as the reason:
// no service is kCannotOpen, no list of readers kNoReader, no card to connect to kCannotOpen,
// a failed transmit kDeviceIo.
inline reader_link::Outcome ContextFailed(std::string reason) {
  return reader_link::Outcome::Failure(reader_link::FailureKind::kCannotOpen,
                                       "Cannot reach the smart-card service", std::move(reason));
}
inline reader_link::Outcome ConnectFailed(std::string reason) {
  return reader_link::Outcome::Failure(reader_link::FailureKind::kCannotOpen,
                                       "Cannot connect to the card", std::move(reason));
}

// The reader names the service gave, in its order, or why there are none.
struct ReaderList : reader_link::Outcome {
  std::vector<std::string> names;

  static ReaderList Listed(std::vector<std::string> names) {
    return {reader_link::Outcome::Success({}), std::move(names)};
  }
  static ReaderList Failed(std::string reason) {
    return {reader_link::Outcome::Failure(reader_link::FailureKind::kNoReader,
                                          "Cannot list the smart-card readers", std::move(reason)),
            {}};
  }
};

// The card's answer to a command APDU, or why none came.
struct CardAnswer : reader_link::Outcome {
  std::vector<std::uint8_t> bytes;

  static CardAnswer Answered(std::vector<std::uint8_t> bytes) {
    return {reader_link::Outcome::Success({}), std::move(bytes)};
  }
  static CardAnswer Failed(std::string reason) {
    return {reader_link::Outcome::Failure(reader_link::FailureKind::kDeviceIo,
                                          "Cannot exchange with the card", std::move(reason)),
            {}};
  }
};

// The few PC/SC calls the updater makes, behind an interface so the logic runs against a fake.
class PcscClient {
 public:
  virtual ~PcscClient() = default;
  // Establishes a user-scope context, releasing the one a previous call made.
  virtual reader_link::Outcome EstablishContext() = 0;
  // Reader names in the order the service returns them; fails on any failure (no service,
  // no readers, or a list that does not fit the 256-character buffer).
  virtual ReaderList ListReaders() = 0;
  // Shared mode, T0 or T1. Fails when no card answers (or no context).
  virtual reader_link::Outcome Connect(const std::string& readerName) = 0;
  // Sends a command APDU with the protocol control structure of the connected protocol.
  virtual CardAnswer Transmit(std::span<const std::uint8_t> apdu) = 0;
  virtual void Disconnect() = 0;  // ejects the card, as the enter-boot-mode step asks
};

// A client that finds no PC/SC service, for simulated runs that must not touch a real one.
std::unique_ptr<PcscClient> MakeAbsentPcscClient();

// The platform's smart-card service: pcsc-lite, or WinSCard on Windows.
std::unique_ptr<PcscClient> MakeSystemPcscClient();

// A PC/SC result code by its name and number ("SCARD_E_NO_SERVICE (0x8010001D)").
std::string PcscErrorText(std::uint32_t code);

}  // namespace pcsc_link
