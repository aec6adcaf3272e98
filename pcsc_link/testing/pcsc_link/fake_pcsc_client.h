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
  std::optional<std::vector<std::string>> readers = std::vector<std::string>{};
  bool connectOk = true;
  std::optional<std::vector<std::uint8_t>> answer = std::vector<std::uint8_t>{0x90, 0x00};

  int contexts = 0;
  std::vector<std::string> connected;
  std::vector<std::vector<std::uint8_t>> sent;
  int disconnects = 0;

  bool EstablishContext() override {
    ++contexts;
    return serviceRunning;
  }
  std::optional<std::vector<std::string>> ListReaders() override { return readers; }
  bool Connect(const std::string& readerName) override {
    connected.push_back(readerName);
    return connectOk;
  }
  std::optional<std::vector<std::uint8_t>> Transmit(std::span<const std::uint8_t> apdu) override {
    sent.emplace_back(apdu.begin(), apdu.end());
    return answer;
  }
  void Disconnect() override { ++disconnects; }
};

}  // namespace pcsc_link::testing
