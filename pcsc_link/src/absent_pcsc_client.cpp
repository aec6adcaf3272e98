/*
 * Fails each PC/SC call at once with an empty reason and keeps no state, so a caller sees the same
 * kinds of failure as on a machine without the service.
 */
#include "pcsc_link/pcsc_client.h"

namespace pcsc_link {
namespace {

class AbsentPcscClient final : public PcscClient {
 public:
  reader_link::Outcome EstablishContext() override { return ContextFailed({}); }
  ReaderList ListReaders() override { return ReaderList::Failed({}); }
  reader_link::Outcome Connect(const std::string&) override { return ConnectFailed({}); }
  CardAnswer Transmit(std::span<const std::uint8_t>) override { return CardAnswer::Failed({}); }
  void Disconnect() override {}
};

}  // namespace

std::unique_ptr<PcscClient> MakeAbsentPcscClient() {
  return std::make_unique<AbsentPcscClient>();
}

}  // namespace pcsc_link
