#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "private_pcscd.h"
#include "virtual_card.h"

namespace pcsc_stack {

// One private daemon per test suite, with a card in reader 0 and reader 1 left empty. The
// card is inserted once (the daemon notices it only on its next presence poll); each test
// starts with an empty APDU log and the answer 90 00.
class PcscStackTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;

  static PrivatePcscd& daemon() { return *daemon_; }
  static VirtualCard& card() { return *card_; }
  static const std::string& cardReader() { return daemon_->readerNames().at(0); }
  static const std::string& emptyReader() { return daemon_->readerNames().at(1); }

 private:
  static std::unique_ptr<PrivatePcscd> daemon_;
  static std::unique_ptr<VirtualCard> card_;
  static std::string skipReason_;
  static std::string failure_;
};

// No daemon at the private socket: what a user without the smart-card service sees.
class NoPcscdTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { PrivatePcscd::SocketPath(); }
};

}  // namespace pcsc_stack
