#include <array>

#include "pcsc_link/pcsc_client.h"
#include "pcsc_link/pcsc_reader_list.h"
// The platforms' smart-card services differ only in their headers and the names of the calls
// that take text (one folder each); the calls and their rules are the same.
#include "scard_api.h"

namespace pcsc_link {
namespace {

class SystemPcscClient final : public PcscClient {
 public:
  ~SystemPcscClient() override {
    Disconnect();
    Release();
  }

  bool EstablishContext() override {
    // Each refresh starts a new context; the old one would otherwise leak.
    Disconnect();
    Release();
    SCARDCONTEXT context = 0;
    if (!Done(SCardEstablishContext(SCARD_SCOPE_USER, nullptr, nullptr, &context))) return false;
    context_ = context;
    return true;
  }

  std::optional<std::vector<std::string>> ListReaders() override {
    if (!context_) return NoContext<std::optional<std::vector<std::string>>>();
    ReaderListBuffer buffer{};
    DWORD length = buffer.size();
    if (!Done(TB_SCARD_LIST_READERS(*context_, nullptr, buffer.data(), &length))) {
      return std::nullopt;
    }
    return ParseReaderList(buffer, length);
  }

  bool Connect(const std::string& readerName) override {
    Disconnect();
    if (!context_) return NoContext<bool>();
    SCARDHANDLE card = 0;
    DWORD protocol = 0;
    if (!Done(TB_SCARD_CONNECT(*context_, readerName.c_str(), SCARD_SHARE_SHARED,
                               SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1, &card, &protocol))) {
      return false;
    }
    card_ = card;
    protocol_ = protocol;
    return true;
  }

  std::optional<std::vector<std::uint8_t>> Transmit(std::span<const std::uint8_t> apdu) override {
    if (!card_) {
      lastError_ = PcscErrorText(static_cast<std::uint32_t>(SCARD_E_INVALID_HANDLE));
      return std::nullopt;
    }
    // The service refuses a transmit without the protocol control structure.
    const SCARD_IO_REQUEST* pci = protocol_ == SCARD_PROTOCOL_T1 ? SCARD_PCI_T1 : SCARD_PCI_T0;
    std::array<std::uint8_t, 256> response{};
    DWORD length = response.size();
    if (!Done(SCardTransmit(*card_, pci, apdu.data(), static_cast<DWORD>(apdu.size()), nullptr,
                            response.data(), &length))) {
      return std::nullopt;
    }
    if (length > response.size()) {
      lastError_ = PcscErrorText(static_cast<std::uint32_t>(SCARD_E_INSUFFICIENT_BUFFER));
      return std::nullopt;
    }
    return std::vector<std::uint8_t>(response.begin(), response.begin() + length);
  }

  void Disconnect() override {
    if (card_) SCardDisconnect(*card_, SCARD_EJECT_CARD);
    card_.reset();
  }

  std::string LastError() const override { return lastError_; }

 private:
  void Release() {
    if (context_) SCardReleaseContext(*context_);
    context_.reset();
  }

  bool Done(LONG code) {
    if (code == SCARD_S_SUCCESS) return true;
    lastError_ = PcscErrorText(static_cast<std::uint32_t>(code));
    return false;
  }

  template <typename Result>
  Result NoContext() {
    lastError_ = PcscErrorText(static_cast<std::uint32_t>(SCARD_E_INVALID_HANDLE));
    return Result{};
  }

  std::optional<SCARDCONTEXT> context_;
  std::optional<SCARDHANDLE> card_;
  DWORD protocol_ = 0;
  std::string lastError_;
};

}  // namespace

std::unique_ptr<PcscClient> MakeSystemPcscClient() {
  return std::make_unique<SystemPcscClient>();
}

}  // namespace pcsc_link
