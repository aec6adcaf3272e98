#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace pcsc_link {

// The few PC/SC calls the updater makes, behind an interface so the logic runs against a fake.
class PcscClient {
 public:
  virtual ~PcscClient() = default;
  // Establishes a user-scope context, releasing the one a previous call made.
  virtual bool EstablishContext() = 0;
  // Reader names in the order the service returns them; nullopt on any failure (no service,
  // no readers, or a list that does not fit the 256-character buffer).
  virtual std::optional<std::vector<std::string>> ListReaders() = 0;
  // Shared mode, T0 or T1. False when no card answers (or no context).
  virtual bool Connect(const std::string& readerName) = 0;
  // Sends a command APDU with the protocol control structure of the connected protocol;
  // nullopt when the transmit fails.
  virtual std::optional<std::vector<std::uint8_t>> Transmit(std::span<const std::uint8_t> apdu) = 0;
  virtual void Disconnect() = 0;  // ejects the card, as the enter-boot-mode step asks
  // Why the last call that failed did: the service's code and its name; empty when none
  // failed or the reason is unknown.
  virtual std::string LastError() const { return {}; }
};

// A client that finds no PC/SC service, for simulated runs that must not touch a real one.
std::unique_ptr<PcscClient> MakeAbsentPcscClient();

// The platform's smart-card service: pcsc-lite, or WinSCard on Windows.
std::unique_ptr<PcscClient> MakeSystemPcscClient();

// A PC/SC result code by its name and number ("SCARD_E_NO_SERVICE (0x8010001D)").
std::string PcscErrorText(std::uint32_t code);

}  // namespace pcsc_link
