/*
 * Answers PC/SC calls from public fields a test sets beforehand, and keeps counts and arguments
 * for it to check afterwards. Calls are noted before the outcome is chosen, so failed ones count
 * too. No order is enforced: Transmit answers without a Connect.
 */
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "pcsc_link/pcsc_client.h"

namespace pcsc_link::testing {

// A PC/SC service with a scripted reader list and answer; records every call.
class FakePcscClient final : public PcscClient {
 public:
  bool serviceRunning = true;
  // An empty list is a success with no names, while nullopt makes ListReaders fail.
  std::optional<std::vector<std::string>> readers = std::vector<std::string>{};
  bool connectOk = true;
  std::optional<std::vector<std::uint8_t>> answer = std::vector<std::uint8_t>{0x90, 0x00};

  int contexts = 0;
  std::vector<std::string> connected;
  std::vector<std::vector<std::uint8_t>> sent;
  // Counts explicit calls only; unlike the system client, Connect and EstablishContext here do not
  // disconnect first.
  int disconnects = 0;

  reader_link::Outcome EstablishContext() override {
    ++contexts;
    if (serviceRunning) return reader_link::Outcome::Success({});
    return ContextFailed("SCARD_E_NO_SERVICE (0x8010001D)");
  }
  ReaderList ListReaders() override {
    if (readers) return ReaderList::Listed(*readers);
    return ReaderList::Failed("SCARD_E_NO_READERS_AVAILABLE (0x8010002E)");
  }
  reader_link::Outcome Connect(const std::string& readerName) override {
    connected.push_back(readerName);
    if (connectOk) return reader_link::Outcome::Success({});
    return ConnectFailed("SCARD_E_NO_SMARTCARD (0x8010000C)");
  }
  CardAnswer Transmit(std::span<const std::uint8_t> apdu) override {
    // Copied, because the span only borrows the caller's bytes.
    sent.emplace_back(apdu.begin(), apdu.end());
    if (answer) return CardAnswer::Answered(*answer);
    return CardAnswer::Failed("SCARD_E_COMM_DATA_LOST (0x8010002F)");
  }
  void Disconnect() override { ++disconnects; }
};

}  // namespace pcsc_link::testing
