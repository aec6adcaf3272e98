#include "pcsc_link/pcsc_recording.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace pcsc_link {
namespace {

// PC/SC calls come from the program's own thread only: a run over every reader leaves PC/SC
// readers out.
constexpr int kRow = -1;

std::string At(const std::vector<std::string>& words, std::size_t i) {
  return i < words.size() ? words[i] : std::string();
}

class RecordingPcscClient final : public PcscClient {
 public:
  RecordingPcscClient(std::unique_ptr<PcscClient> inner, reader_link::Recorder& recorder)
      : inner_(std::move(inner)), recorder_(recorder) {}
  bool EstablishContext() override {
    const bool ok = inner_->EstablishContext();
    recorder_.Event(kRow, ok ? std::string("pcsc-establish ok") : "pcsc-establish fail " + Why());
    return ok;
  }
  std::optional<std::vector<std::string>> ListReaders() override {
    auto names = inner_->ListReaders();
    std::string line = "pcsc-list";
    if (names) {
      line += " ok " + std::to_string(names->size());
      for (const auto& name : *names) line += ' ' + reader_link::EscapeBytes(name);
    } else {
      line += " fail " + Why();
    }
    recorder_.Event(kRow, line);
    return names;
  }
  bool Connect(const std::string& readerName) override {
    const bool ok = inner_->Connect(readerName);
    recorder_.Event(kRow, "pcsc-connect " + reader_link::EscapeBytes(readerName) +
                              (ok ? " ok" : " fail " + Why()));
    return ok;
  }
  std::optional<std::vector<std::uint8_t>> Transmit(std::span<const std::uint8_t> apdu) override {
    auto answer = inner_->Transmit(apdu);
    recorder_.Event(kRow,
                    "pcsc-transmit " + reader_link::HexWord(apdu.data(), apdu.size()) +
                        (answer ? " ok " + reader_link::HexWord(answer->data(), answer->size())
                                : " fail " + Why()));
    return answer;
  }
  void Disconnect() override {
    inner_->Disconnect();
    recorder_.Event(kRow, "pcsc-disconnect");
  }
  std::string LastError() const override { return inner_->LastError(); }

 private:
  std::string Why() const { return reader_link::EscapeBytes(inner_->LastError()); }
  std::unique_ptr<PcscClient> inner_;
  reader_link::Recorder& recorder_;
};

class ReplayPcscClient final : public PcscClient {
 public:
  explicit ReplayPcscClient(reader_link::Replay& replay) : replay_(replay) {}
  bool EstablishContext() override { return Succeeded(replay_.Take(kRow, "pcsc-establish"), 0); }
  std::optional<std::vector<std::string>> ListReaders() override {
    const auto rest = replay_.Take(kRow, "pcsc-list");
    if (!Succeeded(rest, 0)) return std::nullopt;
    std::vector<std::string> names;
    for (std::size_t i = 2; i < rest.size(); ++i) {
      names.push_back(reader_link::UnescapeBytes(rest[i]).value_or(rest[i]));
    }
    return names;
  }
  bool Connect(const std::string& readerName) override {
    return Succeeded(replay_.Take(kRow, "pcsc-connect " + reader_link::EscapeBytes(readerName)), 0);
  }
  std::optional<std::vector<std::uint8_t>> Transmit(std::span<const std::uint8_t> apdu) override {
    const auto rest =
        replay_.Take(kRow, "pcsc-transmit " + reader_link::HexWord(apdu.data(), apdu.size()));
    if (!Succeeded(rest, 0)) return std::nullopt;
    auto answer = reader_link::BytesOfHexWord(At(rest, 1));
    if (!answer) return std::nullopt;
    return answer;
  }
  void Disconnect() override { replay_.Take(kRow, "pcsc-disconnect"); }
  std::string LastError() const override { return lastError_; }

 private:
  // "ok", or "fail" and the recorded reason, which becomes the last error.
  bool Succeeded(const std::vector<std::string>& rest, std::size_t at) {
    if (At(rest, at) == "ok") return true;
    lastError_ = reader_link::UnescapeBytes(At(rest, at + 1)).value_or(std::string());
    return false;
  }
  std::string lastError_;
  reader_link::Replay& replay_;
};

}  // namespace

std::unique_ptr<PcscClient> MakeRecordingPcscClient(std::unique_ptr<PcscClient> inner,
                                                    reader_link::Recorder& recorder) {
  return std::make_unique<RecordingPcscClient>(std::move(inner), recorder);
}

std::unique_ptr<PcscClient> MakeReplayPcscClient(reader_link::Replay& replay) {
  return std::make_unique<ReplayPcscClient>(replay);
}

}  // namespace pcsc_link
