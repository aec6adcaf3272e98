/*
 * Wraps a PC/SC client so that each call leaves one line in a recording, and offers a second
 * client that answers from such lines without any service. Both build the same call text, such as
 * "pcsc-connect" and the escaped reader name, and the recorder puts the result after it. The
 * replay passes that text to Take and reads the words that come back, "ok" or "fail" first. A
 * change to a line's wording or word order therefore has to be made in both classes.
 */
#include "pcsc_link/pcsc_recording.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace pcsc_link {
namespace {

// PC/SC calls come from the program's own thread only: a run over every reader leaves PC/SC
// readers out.
constexpr int kRow = -1;

// A missing word reads as empty, so a short line counts as not succeeded and gives an empty reason
// instead of an access past the end.
std::string At(const std::vector<std::string>& words, std::size_t i) {
  return i < words.size() ? words[i] : std::string();
}

class RecordingPcscClient final : public PcscClient {
 public:
  RecordingPcscClient(std::unique_ptr<PcscClient> inner, reader_link::Recorder& recorder)
      : inner_(std::move(inner)), recorder_(recorder) {}
  reader_link::Outcome EstablishContext() override {
    // The inner call runs first because its result is part of the line; the caller then gets that
    // result unchanged.
    auto established = inner_->EstablishContext();
    recorder_.Event(kRow, established ? std::string("pcsc-establish ok")
                                      : "pcsc-establish fail " + Why(established));
    return established;
  }
  ReaderList ListReaders() override {
    auto list = inner_->ListReaders();
    std::string line = "pcsc-list";
    if (list) {
      line += " ok " + std::to_string(list.names.size());
      // Each name is escaped into a word of its own, since the replay takes one word per name. Two
      // readers give "pcsc-list ok 2" followed by two words.
      for (const auto& name : list.names) line += ' ' + reader_link::EscapeBytes(name);
    } else {
      line += " fail " + Why(list);
    }
    recorder_.Event(kRow, line);
    return list;
  }
  reader_link::Outcome Connect(const std::string& readerName) override {
    auto connected = inner_->Connect(readerName);
    recorder_.Event(kRow, "pcsc-connect " + reader_link::EscapeBytes(readerName) +
                              (connected ? " ok" : " fail " + Why(connected)));
    return connected;
  }
  CardAnswer Transmit(std::span<const std::uint8_t> apdu) override {
    auto answer = inner_->Transmit(apdu);
    recorder_.Event(
        kRow, "pcsc-transmit " + reader_link::HexWord(apdu.data(), apdu.size()) +
                  (answer ? " ok " + reader_link::HexWord(answer.bytes.data(), answer.bytes.size())
                          : " fail " + Why(answer)));
    return answer;
  }
  void Disconnect() override {
    inner_->Disconnect();
    recorder_.Event(kRow, "pcsc-disconnect");
  }

 private:
  // Only the reason is recorded. The kind and the fixed message are put back on replay by
  // ContextFailed, ConnectFailed and the Failed functions.
  static std::string Why(const reader_link::Outcome& failure) {
    return reader_link::EscapeBytes(failure.reason);
  }
  std::unique_ptr<PcscClient> inner_;
  reader_link::Recorder& recorder_;
};

class ReplayPcscClient final : public PcscClient {
 public:
  explicit ReplayPcscClient(reader_link::Replay& replay) : replay_(replay) {}
  reader_link::Outcome EstablishContext() override {
    const auto rest = replay_.Take(kRow, "pcsc-establish");
    if (Succeeded(rest)) return reader_link::Outcome::Success({});
    return ContextFailed(Reason(rest));
  }
  ReaderList ListReaders() override {
    const auto rest = replay_.Take(kRow, "pcsc-list");
    if (!Succeeded(rest)) return ReaderList::Failed(Reason(rest));
    std::vector<std::string> names;
    // Word 0 is "ok" and word 1 the count, so the names start at word 2. A word that cannot be
    // unescaped is used as it stands.
    for (std::size_t i = 2; i < rest.size(); ++i) {
      names.push_back(reader_link::UnescapeBytes(rest[i]).value_or(rest[i]));
    }
    return ReaderList::Listed(std::move(names));
  }
  reader_link::Outcome Connect(const std::string& readerName) override {
    const auto rest = replay_.Take(kRow, "pcsc-connect " + reader_link::EscapeBytes(readerName));
    if (Succeeded(rest)) return reader_link::Outcome::Success({});
    return ConnectFailed(Reason(rest));
  }
  CardAnswer Transmit(std::span<const std::uint8_t> apdu) override {
    const auto rest =
        replay_.Take(kRow, "pcsc-transmit " + reader_link::HexWord(apdu.data(), apdu.size()));
    if (!Succeeded(rest)) return CardAnswer::Failed(Reason(rest));
    auto answer = reader_link::BytesOfHexWord(At(rest, 1));
    // An "ok" whose answer word does not decode as hex becomes a failed exchange with an empty
    // reason.
    if (!answer) return CardAnswer::Failed({});
    return CardAnswer::Answered(std::move(*answer));
  }
  void Disconnect() override { replay_.Take(kRow, "pcsc-disconnect"); }

 private:
  // "ok", or "fail" and the recorded reason.
  static bool Succeeded(const std::vector<std::string>& rest) { return At(rest, 0) == "ok"; }
  static std::string Reason(const std::vector<std::string>& rest) {
    return reader_link::UnescapeBytes(At(rest, 1)).value_or(std::string());
  }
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
