// clang-format off
#include <windows.h>
#include <winscard.h>
// clang-format on

#include <array>

#include "brennor/pcsc_client.h"
#include "brennor/pcsc_reader_list.h"

namespace brennor {
namespace {

// The same calls and rules as the pcsc-lite client, in their ANSI forms.
class WinScardClient final : public PcscClient {
 public:
  // The card handle was opened under the context, so it is given up before the context. The class
  // is final, so these calls cannot miss an override even from a destructor.
  ~WinScardClient() override {
    Disconnect();
    Release();
  }

  bool EstablishContext() override {
    // Each refresh starts a new context; the old one would otherwise leak.
    Disconnect();
    // After this the client holds neither card nor context, so a failed attempt below leaves it
    // empty rather than on a stale context.
    Release();
    SCARDCONTEXT context = 0;
    if (SCardEstablishContext(SCARD_SCOPE_USER, nullptr, nullptr, &context) != SCARD_S_SUCCESS) {
      return false;
    }
    context_ = context;
    return true;
  }

  std::optional<std::vector<std::string>> ListReaders() override {
    if (!context_) return std::nullopt;
    ReaderListBuffer buffer{};
    // Goes in as the buffer's capacity and comes back as the length of the list written. A list
    // that does not fit is an error from the call, not a cut-off list.
    DWORD length = buffer.size();
    if (SCardListReadersA(*context_, nullptr, buffer.data(), &length) != SCARD_S_SUCCESS) {
      return std::nullopt;
    }
    return ParseReaderList(buffer, length);
  }

  bool Connect(const std::string& readerName) override {
    // Dropped first, so a failed connect leaves no card and Transmit then answers nullopt instead
    // of reaching the previous reader.
    Disconnect();
    if (!context_) return false;
    SCARDHANDLE card = 0;
    DWORD protocol = 0;
    if (SCardConnectA(*context_, readerName.c_str(), SCARD_SHARE_SHARED,
                      SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1, &card, &protocol) != SCARD_S_SUCCESS) {
      return false;
    }
    card_ = card;
    // Means something only while card_ is set; Transmit checks card_ before it reads this.
    protocol_ = protocol;
    return true;
  }

  std::optional<std::vector<std::uint8_t>> Transmit(std::span<const std::uint8_t> apdu) override {
    if (!card_) return std::nullopt;
    // Sent with the protocol control structure of the connected protocol, as on Linux.
    const SCARD_IO_REQUEST* pci = protocol_ == SCARD_PROTOCOL_T1 ? SCARD_PCI_T1 : SCARD_PCI_T0;
    std::array<std::uint8_t, 256> response{};
    DWORD length = response.size();
    if (SCardTransmit(*card_, pci, apdu.data(), static_cast<DWORD>(apdu.size()), nullptr,
                      response.data(), &length) != SCARD_S_SUCCESS) {
      return std::nullopt;
    }
    // Guards the copy below, which must not run past the 256 bytes of the array.
    if (length > response.size()) return std::nullopt;
    return std::vector<std::uint8_t>(response.begin(), response.begin() + length);
  }

  void Disconnect() override {
    if (card_) SCardDisconnect(*card_, SCARD_EJECT_CARD);
    // Cleared whatever the call returned, which makes a second Disconnect harmless.
    card_.reset();
  }

 private:
  void Release() {
    if (context_) SCardReleaseContext(*context_);
    context_.reset();
  }

  std::optional<SCARDCONTEXT> context_;
  std::optional<SCARDHANDLE> card_;
  DWORD protocol_ = 0;
};

}  // namespace

std::unique_ptr<PcscClient> MakeWinScardClient() {
  return std::make_unique<WinScardClient>();
}

}  // namespace brennor
