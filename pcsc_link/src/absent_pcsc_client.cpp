#include "pcsc_link/pcsc_client.h"

namespace pcsc_link {
namespace {

class AbsentPcscClient final : public PcscClient {
 public:
  bool EstablishContext() override { return false; }
  std::optional<std::vector<std::string>> ListReaders() override { return std::nullopt; }
  bool Connect(const std::string&) override { return false; }
  std::optional<std::vector<std::uint8_t>> Transmit(std::span<const std::uint8_t>) override {
    return std::nullopt;
  }
  void Disconnect() override {}
};

}  // namespace

std::unique_ptr<PcscClient> MakeAbsentPcscClient() {
  return std::make_unique<AbsentPcscClient>();
}

}  // namespace pcsc_link
