/*
 * Talks to the platform's smart-card service through one context and at most one connected card,
 * both held as optionals that are empty when there is none. EstablishContext has to succeed before
 * ListReaders or Connect can, and Connect before Transmit; a call made too early fails with
 * SCARD_E_INVALID_HANDLE without reaching the service. The card is given up before the context it
 * was opened in, both on a new context and on destruction.
 */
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

  reader_link::Outcome EstablishContext() override {
    // Each refresh starts a new context; the old one would otherwise leak.
    Disconnect();
    Release();
    // Filled into a local first: if the service refuses, context_ stays empty and later calls fail
    // on that.
    SCARDCONTEXT context = 0;
    const LONG code = SCardEstablishContext(SCARD_SCOPE_USER, nullptr, nullptr, &context);
    if (code != SCARD_S_SUCCESS) return ContextFailed(Text(code));
    context_ = context;
    return reader_link::Outcome::Success({});
  }

  ReaderList ListReaders() override {
    if (!context_) return ReaderList::Failed(Text(SCARD_E_INVALID_HANDLE));
    ReaderListBuffer buffer{};
    // Goes in as the buffer's capacity and comes back as the characters used, which
    // ParseReaderList checks against the buffer.
    DWORD length = buffer.size();
    const LONG code = TB_SCARD_LIST_READERS(*context_, nullptr, buffer.data(), &length);
    if (code != SCARD_S_SUCCESS) return ReaderList::Failed(Text(code));
    auto names = ParseReaderList(buffer, length);
    if (!names) return ReaderList::Failed({});
    return ReaderList::Listed(std::move(*names));
  }

  reader_link::Outcome Connect(const std::string& readerName) override {
    // The previous card is let go even if the new connection then fails, so a failed Connect
    // leaves no card to transmit to.
    Disconnect();
    if (!context_) return ConnectFailed(Text(SCARD_E_INVALID_HANDLE));
    SCARDHANDLE card = 0;
    DWORD protocol = 0;
    const LONG code = TB_SCARD_CONNECT(*context_, readerName.c_str(), SCARD_SHARE_SHARED,
                                       SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1, &card, &protocol);
    if (code != SCARD_S_SUCCESS) return ConnectFailed(Text(code));
    card_ = card;
    protocol_ = protocol;
    return reader_link::Outcome::Success({});
  }

  CardAnswer Transmit(std::span<const std::uint8_t> apdu) override {
    if (!card_) return CardAnswer::Failed(Text(SCARD_E_INVALID_HANDLE));
    // The service refuses a transmit without the protocol control structure.
    const SCARD_IO_REQUEST* pci = protocol_ == SCARD_PROTOCOL_T1 ? SCARD_PCI_T1 : SCARD_PCI_T0;
    // An answer has to fit these 256 bytes, status bytes included; length carries the capacity in
    // and the size received out.
    std::array<std::uint8_t, 256> response{};
    DWORD length = response.size();
    const LONG code = SCardTransmit(*card_, pci, apdu.data(), static_cast<DWORD>(apdu.size()),
                                    nullptr, response.data(), &length);
    if (code != SCARD_S_SUCCESS) return CardAnswer::Failed(Text(code));
    // Checked before the copy, which would otherwise read past the array.
    if (length > response.size()) return CardAnswer::Failed(Text(SCARD_E_INSUFFICIENT_BUFFER));
    return CardAnswer::Answered(
        std::vector<std::uint8_t>(response.begin(), response.begin() + length));
  }

  void Disconnect() override {
    if (card_) SCardDisconnect(*card_, SCARD_EJECT_CARD);
    // Cleared whatever the service returned, so a second Disconnect does nothing.
    card_.reset();
  }

 private:
  void Release() {
    if (context_) SCardReleaseContext(*context_);
    context_.reset();
  }

  // LONG is signed, and where it has 32 bits a code like 0x8010001D is negative; the cast restores
  // the number the name table is keyed by.
  static std::string Text(LONG code) { return PcscErrorText(static_cast<std::uint32_t>(code)); }

  std::optional<SCARDCONTEXT> context_;
  std::optional<SCARDHANDLE> card_;
  // Set by Connect together with card_, and meaningful only while card_ holds a value.
  DWORD protocol_ = 0;
};

}  // namespace

std::unique_ptr<PcscClient> MakeSystemPcscClient() {
  return std::make_unique<SystemPcscClient>();
}

}  // namespace pcsc_link
