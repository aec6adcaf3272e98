// The Windows Event Log's entry for a row: its event id, type and insertion strings. Pure data,
// so it is checked on every platform; what Windows is handed is checked under Wine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "history/system_log.h"

namespace history {
namespace {

TEST(HistoryEventEntry, EachActionHasItsFixedEventId) {
  const struct {
    Action action;
    std::uint32_t eventId;
  } cases[] = {{Action::kSet, 1},
               {Action::kScriptLoad, 2},
               {Action::kKeyInterval, 3},
               {Action::kTestCommand, 4},
               {Action::kFlash, 5}};
  for (const auto& c : cases) {
    // Only the action and the outcome are set, since the id must depend on the action alone and
    // the warning flag on ok.
    Row row;
    row.action = c.action;
    row.ok = true;
    const EventEntry entry = EventEntryOf(row);
    EXPECT_EQ(entry.eventId, c.eventId) << ActionName(c.action);
    EXPECT_FALSE(entry.warning);
    // Every insertion string is there, so %N means the same field in every entry.
    EXPECT_EQ(entry.strings.size(), 20u);
  }
}

TEST(HistoryEventEntry, StringsHoldTheRowsFieldsInPlaceWithOutsideTextEscaped) {
  Row load;
  load.time = "2026-12-18T09:40:01.123Z";
  load.program = "tavrix-cli";
  load.version = "1.8.0";
  load.action = Action::kScriptLoad;
  // The newline must come out as a backslash and an n, while the quotes stay as they are.
  load.readerName = "Reader \"one\"\nsecond line";
  load.readerLocation = "1-2";
  load.vendorId = 0x1a2b;
  load.productId = 0x0001;
  // Backslashes and the UTF-8 bytes of a non-ASCII letter must pass through unchanged, or the
  // logged path would no longer match the file's.
  load.scriptPath = "C:\\Users\\J\xc3\xbcrgen\\site.cfg";
  load.scriptSha256 = std::string(64, 'a');
  load.scriptSlot = 2;
  load.interval = "16";
  load.ok = true;
  load.message = "Load Config Success!";
  load.durationMs = 42;
  // The whole list is compared, so a field added, dropped or moved fails here. Ids are padded to
  // four hex digits, 0x0001 giving "0001", and the serial number, set options, test command and
  // image fields stay as empty strings in their places.
  EXPECT_EQ(EventEntryOf(load).strings,
            (std::vector<std::string>{"tavrix-cli",
                                      "1.8.0",
                                      "Reader \"one\"\\nsecond line",
                                      "1-2",
                                      "ok",
                                      "Load Config Success!",
                                      "2026-12-18T09:40:01.123Z",
                                      "42",
                                      "1a2b",
                                      "0001",
                                      "",
                                      "",
                                      "C:\\Users\\J\xc3\xbcrgen\\site.cfg",
                                      std::string(64, 'a'),
                                      "2",
                                      "16",
                                      "",
                                      "",
                                      "",
                                      ""}));

  // A failed flash covers what the load leaves empty: the image strings at the end of the list,
  // and the failure kind standing where "ok" was.
  Row flash;
  flash.program = "brennor-cli";
  flash.action = Action::kFlash;
  flash.readerName = "HID ISP\x1b[2J";
  flash.imageSize = 4096;
  flash.imageSha256 = std::string(64, 'b');
  flash.signatureState = "none";
  flash.ok = false;
  flash.failureKind = "interrupted";
  flash.message = "Interrupted\r";
  const EventEntry failed = EventEntryOf(flash);
  EXPECT_TRUE(failed.warning);
  // The escape byte turns into the visible text \x1b, so a reader's name cannot send control
  // sequences to whatever shows the entry.
  EXPECT_EQ(failed.strings[2], "HID ISP\\x1b[2J");
  EXPECT_EQ(failed.strings[4], "interrupted");
  EXPECT_EQ(failed.strings[5], "Interrupted\\r");
  EXPECT_EQ(failed.strings[8], "");  // no vendor id: a PC/SC reader
  // Indexes count from 0 and the %N placeholders from 1, so the image size at index 17 is %18.
  EXPECT_EQ(failed.strings[17], "4096");
  EXPECT_EQ(failed.strings[18], std::string(64, 'b'));
  EXPECT_EQ(failed.strings[19], "none");
}

}  // namespace
}  // namespace history
