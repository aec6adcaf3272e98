/*
 * Starts one daemon and inserts one card for the whole suite, then resets the card's log and
 * answer before each test. A problem during suite setup is kept as text in skipReason_ or
 * failure_, which SetUp turns into a skip or a failed assertion. Both are checked before card_ is
 * used, because a skipped suite never creates it.
 */
#include "stack_fixture.h"

#include <chrono>

namespace pcsc_stack {

std::unique_ptr<PrivatePcscd> PcscStackTest::daemon_;
std::unique_ptr<VirtualCard> PcscStackTest::card_;
std::string PcscStackTest::skipReason_;
std::string PcscStackTest::failure_;

void PcscStackTest::SetUpTestSuite() {
  skipReason_.clear();
  failure_.clear();
  PrivatePcscd::SocketPath();
  skipReason_ = PrivatePcscd::MissingPrerequisite();
  if (!skipReason_.empty()) return;
  daemon_ = std::make_unique<PrivatePcscd>();
  card_ = std::make_unique<VirtualCard>();
  std::string error;
  if (!daemon_->Start(&error)) {
    failure_ = "private pcscd: " + error;
    return;
  }
  if (!card_->Insert(daemon_->cardPort(), &error)) {
    failure_ = "virtual card: " + error;
    return;
  }
  // Insert returns as soon as the connection stands, before the daemon has noticed the card, so
  // tests that connect at once need this wait.
  if (!WaitForCardState(daemon_->readerNames()[0], true, std::chrono::seconds(5))) {
    failure_ =
        "the card never showed in " + daemon_->readerNames()[0] + "; pcscd log:\n" + daemon_->Log();
  }
}

void PcscStackTest::TearDownTestSuite() {
  // The card first: the daemon then sees an ordinary removal instead of a dead peer.
  card_.reset();
  daemon_.reset();
}

void PcscStackTest::SetUp() {
  if (!skipReason_.empty()) GTEST_SKIP() << "no private pcscd can run here: " << skipReason_;
  ASSERT_TRUE(failure_.empty()) << failure_;
  card_->ClearReceived();
  card_->SetResponse({0x90, 0x00});
}

}  // namespace pcsc_stack
