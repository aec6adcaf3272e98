/*
 * Loads script files into a simulated reader and checks three things: the outcome, the reports the
 * reader received, and the text left in ScriptText. A test calls UseReader first, since that fills
 * the table and choice which Access hands to the load; WriteFile then supplies a real file and
 * Sent copies out the report log. A complete load sends write parameters, delete, one report per
 * script, then start, so the number of reports shows where a failed load stopped. The table of
 * outcomes builds a new backend for each case, which keeps fault counts and logs apart.
 */
#include "script_files/script_load.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "reader_sim/sim_backend.h"
#include "test_support/ordinary_user.h"

namespace tavrix {
namespace {

using Bytes = std::vector<std::uint8_t>;
using reader_link::Report;

// Bytes past the head stay zero, so comparing whole reports also checks the padding. The head must
// fit in a Report, as the copy has no bound of its own.
Report Frame(const Bytes& head) {
  Report r{};
  std::copy(head.begin(), head.end(), r.begin());
  return r;
}

// The last byte is the exclusive or of the bytes from the length on: 07 ^ E2 ^ 10 = F5. The length
// counts itself through the check byte, here 7. 0x10 is the interval 16 that Load passes by
// default, so another interval needs another frame.
const Report kWriteParamsSlot0 = Frame({0x00, 0x00, 0x07, 0x00, 0xE2, 0x10, 0x00, 0x00, 0xF5});
const Report kDeleteScripts = Frame({0x00, 0x00, 0x06, 0x00, 0xE3, 0xA5, 0x01, 0x41});
const Report kStartScripts = Frame({0x00, 0x00, 0x06, 0x00, 0xE5, 0xA5, 0x01, 0x47});

std::string Repeat(const std::string& s, std::size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

// A simulated reader chosen in the reader box, and script files in a private folder.
class ScriptLoadTest : public testing::Test {
 protected:
  // The folder carries the test's name, so tests do not share files; leftovers of an earlier run
  // are removed before it is created.
  void SetUp() override {
    dir = std::filesystem::path(testing::TempDir()) /
          ("script_load_" +
           std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
  }
  // The error code overload keeps a failed cleanup from throwing out of the fixture.
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }

  // The order matters: the table is refreshed after the reader is added, and the default choice is
  // taken from the refreshed table.
  void UseReader(reader_sim::SimFaults faults = {}) {
    reader = &sim.AddReader(faults);
    RefreshReaders(sim, table);
    choice = reader_link::DefaultChoice(table);
  }

  // Binary mode keeps line ends as given, which the size and CR LF tests rely on. The temporary
  // stream closes at the end of its statement, so the content is written before the path is
  // returned.
  std::string WriteFile(const std::string& name, const std::string& content) {
    const auto path = (dir / name).string();
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  std::string Load(const std::string& content, std::string_view interval = "16", int slot = 0) {
    const auto outcome =
        LoadScriptSlot(slot, WriteFile("load.cfg", content), interval, Access(), script);
    // Success and the success message must come together, so callers can compare the message
    // alone.
    EXPECT_EQ(outcome.ok, outcome.message == kMsgLoadConfigOk) << outcome.message;
    return outcome.message;
  }

  ReaderAccess Access() { return {sim, table, choice, sleeper}; }

  std::vector<Report> Sent() {
    std::vector<Report> log;
    sim.WithReader(0, [&](reader_sim::SimReaderModel& m) { log = m.outputLog; });
    return log;
  }

  std::filesystem::path dir;
  reader_sim::SimBackend sim;
  // Null until UseReader has run.
  reader_sim::SimReaderModel* reader = nullptr;
  reader_link::DeviceTable table;
  reader_link::ReaderChoice choice;
  // Records waits; a load that opens the reader leaves one entry of 500, and an empty list shows
  // it never got that far.
  reader_link::RecordingSleeper sleeper;
  ScriptText script;
};

TEST_F(ScriptLoadTest, LoadsEveryScriptBetweenDeleteAndStart) {
  UseReader();
  const std::string file =
      "// two scripts\r\nS001:01 02 03\r\nR001:00E4\r\n\r\nS002:0a\r\nR002:00 E4\r\n// end\r\n";
  EXPECT_EQ(Load(file), kMsgLoadConfigOk);
  // Blanks in the payload are dropped and small letters accepted: "0a" becomes 0A, with check byte
  // 05 ^ E4 ^ 0A = EB.
  const std::vector<Report> expected = {
      kWriteParamsSlot0, kDeleteScripts,
      Frame({0x00, 0x00, 0x07, 0x00, 0xE4, 0x01, 0x02, 0x03, 0xE3}),
      Frame({0x00, 0x00, 0x05, 0x00, 0xE4, 0x0A, 0xEB}), kStartScripts};
  EXPECT_EQ(Sent(), expected);
  EXPECT_EQ(reader->scripts, (std::vector<Bytes>{{1, 2, 3}, {0x0A}}));
  EXPECT_TRUE(reader->started);
  EXPECT_EQ(sleeper.waits, std::vector<std::uint32_t>{500});
  EXPECT_EQ(sim.OpenHandleCount(), 0u);
  // The length stays that of the whole file, although sent records are erased from the text.
  EXPECT_EQ(script.length, file.size());
  EXPECT_EQ(script.text, "// end\r\n") << "the window keeps what the reader did not consume";
}

TEST_F(ScriptLoadTest, CrLfAndLfFilesSendTheSameReports) {
  const std::string lf =
      "// c\n/S01:\t0b 0c\n/R01:00e4\nS001:01 02\nR001:00E4\nS001:ABC\nR001:0000\n";
  std::string crlf;
  for (const char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);

  // A second backend gives each load its own log, so the two can be compared whole.
  reader_sim::SimBackend other;
  other.AddReader();
  reader_link::DeviceTable otherTable;
  RefreshReaders(other, otherTable);
  ScriptText otherScript;
  EXPECT_EQ(LoadScriptBytes(0, crlf, "16",
                            {other, otherTable, reader_link::DefaultChoice(otherTable), sleeper},
                            otherScript),
            reader_link::Outcome::Success(kMsgLoadConfigOk));
  UseReader();
  EXPECT_EQ(Load(lf), kMsgLoadConfigOk);
  std::vector<Report> otherSent;
  other.WithReader(0, [&](reader_sim::SimReaderModel& m) { otherSent = m.outputLog; });
  EXPECT_EQ(Sent(), otherSent);
  // Write parameters, delete, three scripts and start make six; index 4 is therefore the third
  // script, "ABC".
  ASSERT_EQ(Sent().size(), 6u);
  EXPECT_EQ(Sent()[4], Report{}) << "odd digit count: the all-zero frame";
  EXPECT_EQ(reader->scripts, (std::vector<Bytes>{{0x0B, 0x0C}, {1, 2}}));
}

TEST_F(ScriptLoadTest, SecondSlotDiffersOnlyInSlotByteAndCheckByte) {
  UseReader();
  const std::string file = "S001:01\nR001:00E4\n";
  EXPECT_EQ(Load(file, "16", 0), kMsgLoadConfigOk);
  const auto first = Sent();
  // Without this the log would still hold the first load's reports in front of the second's.
  sim.WithReader(0, [](reader_sim::SimReaderModel& m) { m.outputLog.clear(); });
  EXPECT_EQ(Load(file, "16", 1), kMsgLoadConfigOk);
  auto second = Sent();
  ASSERT_EQ(second.size(), first.size());
  EXPECT_EQ(second[0][7], 0x01);
  // Changing the slot byte from 0 to 1 flips one bit of the check byte: F5 ^ 01 = F4. Both bytes
  // are then put back so that the rest can be compared as whole reports.
  EXPECT_EQ(second[0][8], 0xF4);
  EXPECT_EQ(reader->slot, 1);
  second[0][7] = first[0][7];
  second[0][8] = first[0][8];
  EXPECT_EQ(second, first);
}

TEST_F(ScriptLoadTest, OutcomesAndWhatWasSent) {
  const std::string one = "S001:01\nR001:00E4\n";
  // 2 + 297 + 1 = 300 characters. Ahead of a command the line is cut and its rest, starting with
  // 'c', is skipped; ahead of a response a line over 256 characters ends the load.
  const std::string comment300 = "//" + std::string(297, 'c') + "\n";
  using reader_link::FailureKind;
  struct Case {
    std::string name;
    std::string file;
    std::string interval;
    // Faults count exchanges from one: 1 is write parameters, 2 is delete, 3 the first script. The
    // fourth is the second script in a file of two, but start in a file of one.
    reader_sim::SimFaults faults;
    std::string_view message;
    FailureKind kind;
    // Includes the report whose exchange failed. A script that cannot be read whole, command and
    // response, is not sent and so adds nothing.
    std::size_t reportsSent;
    bool started;
  };
  // With one script a full load sends four reports, and with none it sends three, because a lone
  // response record is not counted. "R001:00E4" has 9 characters: 246 blanks make 255, which
  // passes, while 247 make 256, which leaves no room for the line feed the limit counts. The text
  // ends at a zero byte, so the command behind it is neither counted nor sent.
  const Case cases[] = {
      {"no command records",
       "// only a comment\n\nR001:00E4\n",
       "16",
       {},
       kMsgLoadConfigOk,
       FailureKind::kNone,
       3,
       true},
      {"interval 0", one, "0", {}, kMsgKeysTimeErr, FailureKind::kBadInput, 0, false},
      {"empty interval", one, "", {}, kMsgKeysTimeErr, FailureKind::kBadInput, 0, false},
      {"interval 256", one, "256", {}, kMsgKeysTimeErr, FailureKind::kBadInput, 0, false},
      {"interval -1", one, "-1", {}, kMsgKeysTimeErr, FailureKind::kBadInput, 0, false},
      {"interval 1", one, "1", {}, kMsgLoadConfigOk, FailureKind::kNone, 4, true},
      {"interval 255", one, " 255", {}, kMsgLoadConfigOk, FailureKind::kNone, 4, true},
      {"write parameters refused",
       one,
       "16",
       {.refuseNth = 1},
       kMsgSetParameterErr,
       FailureKind::kReaderRefused,
       1,
       false},
      {"delete refused",
       one,
       "16",
       {.refuseNth = 2},
       kMsgDelScriptsErr,
       FailureKind::kReaderRefused,
       2,
       false},
      {"script refused",
       one + one,
       "16",
       {.refuseNth = 4},
       kMsgLoadConfigErr,
       FailureKind::kReaderRefused,
       4,
       false},
      {"script input fails",
       one,
       "16",
       {.failInputNth = 3},
       kMsgLoadConfigErr,
       FailureKind::kDeviceIo,
       3,
       false},
      {"start refused",
       one,
       "16",
       {.refuseNth = 4},
       kMsgStartScriptsErr,
       FailureKind::kReaderRefused,
       4,
       false},
      {"failing response",
       "S001:01\nR001:00E5\n" + one,
       "16",
       {},
       kMsgLoadConfigErr,
       FailureKind::kReaderRefused,
       3,
       false},
      {"300-char comment before the command",
       comment300 + one,
       "16",
       {},
       kMsgLoadConfigOk,
       FailureKind::kNone,
       4,
       true},
      {"300-char comment before the response",
       "S001:01\n" + comment300 + "R001:00E4\n",
       "16",
       {},
       kMsgLoadConfigErr,
       FailureKind::kBadInput,
       2,
       false},
      {"60 data bytes",
       "S001:" + std::string(120, '1') + "\nR001:00E4\n",
       "16",
       {},
       kMsgLoadConfigErr,
       FailureKind::kBadInput,
       2,
       false},
      {"command without response",
       one + "S001:02\n",
       "16",
       {},
       kMsgLoadConfigErr,
       FailureKind::kBadInput,
       3,
       false},
      {"command without response at the end, no line feed",
       one + "S001:02",
       "16",
       {},
       kMsgLoadConfigErr,
       FailureKind::kBadInput,
       3,
       false},
      // A slash command record counts like any other: none is dropped unsent.
      {"slash command record",
       "/S01:0A\n/R01:00E4\nS001:0B\nR001:00E4\n",
       "16",
       {},
       kMsgLoadConfigOk,
       FailureKind::kNone,
       5,
       true},
      {"last line without line feed",
       "S001:01\nR001:00E4",
       "16",
       {},
       kMsgLoadConfigOk,
       FailureKind::kNone,
       4,
       true},
      {"255-char last response line, no line feed",
       "S001:01\nR001:00E4" + std::string(246, ' '),
       "16",
       {},
       kMsgLoadConfigOk,
       FailureKind::kNone,
       4,
       true},
      {"256-char last response line, no line feed",
       "S001:01\nR001:00E4" + std::string(247, ' '),
       "16",
       {},
       kMsgLoadConfigErr,
       FailureKind::kBadInput,
       2,
       false},
      {"zero byte ends the text",
       one + std::string(1, '\0') + "S001:02\n",
       "16",
       {},
       kMsgLoadConfigOk,
       FailureKind::kNone,
       4,
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // New for each case, so the Nth fault is counted from this load's first exchange.
    reader_sim::SimBackend backend;
    auto& model = backend.AddReader(c.faults);
    reader_link::DeviceTable t;
    RefreshReaders(backend, t);
    reader_link::RecordingSleeper waits;
    const reader_link::Outcome loaded =
        LoadScriptSlot(0, WriteFile("case.cfg", c.file), c.interval,
                       {backend, t, reader_link::DefaultChoice(t), waits}, script);
    EXPECT_EQ(loaded.message, c.message);
    EXPECT_EQ(loaded.kind, c.kind) << reader_link::FailureKindName(loaded.kind);
    EXPECT_EQ(model.outputLog.size(), c.reportsSent);
    EXPECT_EQ(model.started, c.started);
    // Holds for refused intervals too: the interval is checked after the reader is opened but
    // before anything is sent.
    EXPECT_EQ(waits.waits, std::vector<std::uint32_t>{500});
    EXPECT_EQ(backend.OpenHandleCount(), 0u);
  }
}

TEST_F(ScriptLoadTest, SendsAtMost4000Scripts) {
  UseReader();
  // 15 bytes a script keeps 4,001 of them under the 65,534-byte limit.
  const std::string file = Repeat("S000:01\nR00000\n", 4001);
  // 4,001 * 15 = 60,015 bytes, so the count of scripts is the limit under test, not the file size.
  ASSERT_LE(file.size(), 65534u);
  EXPECT_EQ(Load(file), kMsgLoadConfigOk);
  EXPECT_EQ(reader->scripts.size(), 4000u);
  // 4,000 scripts plus write parameters, delete and start. Counting stops at the limit, so the
  // last pair stays in the text and the load still succeeds.
  EXPECT_EQ(Sent().size(), 4003u);
  EXPECT_EQ(script.text, "S000:01\nR00000\n");
}

TEST_F(ScriptLoadTest, FileChecksComeBeforeTheReader) {
  UseReader();
  // 1,023 lines of 64 characters make 65,472, and 62 line feeds bring that to 65,534, the largest
  // size accepted. It holds no command record.
  const std::string limit =
      Repeat("//" + std::string(61, '-') + "\n", 1023) + std::string(62, '\n');
  ASSERT_EQ(limit.size(), 65534u);
  struct Case {
    std::string name;
    std::string path;
    std::string_view message;
    reader_link::FailureKind kind;
  };
  using reader_link::FailureKind;
  // 4,194,304 bytes pass the first size check and are refused by the second; one byte more gets
  // the other message.
  const Case cases[] = {
      {"empty path", "", kMsgOpenCfgFile, FailureKind::kBadInput},
      {"missing file", (dir / "missing.cfg").string(), kMsgCfgFileOpenFailure, FailureKind::kFile},
      {"a folder", dir.string(), kMsgCfgFileOpenFailure, FailureKind::kFile},
      {"65,535 bytes", WriteFile("big.cfg", limit + "\n"), kMsgCfgFileTooLarge,
       FailureKind::kBadInput},
      {"4,194,304 bytes", WriteFile("4m.cfg", std::string(4194304, '\n')), kMsgCfgFileTooLarge,
       FailureKind::kBadInput},
      {"4,194,305 bytes", WriteFile("over.cfg", std::string(4194305, '\n')), kMsgFileOver4M,
       FailureKind::kBadInput},
  };
  for (const auto& c : cases) {
    // Set again for each case, as a file that cannot be opened clears it.
    script = {"S001:01\nR001:00E4\n", 18};
    EXPECT_EQ(LoadScriptSlot(0, c.path, "16", Access(), script),
              reader_link::Outcome::Failure(c.kind, c.message))
        << c.name;
  }
  EXPECT_TRUE(Sent().empty());
  EXPECT_TRUE(sleeper.waits.empty()) << "the reader was never opened";

  script = {"S001:01\nR001:00E4\n", 18};
  EXPECT_EQ(LoadScriptSlot(0, (dir / "missing.cfg").string(), "16", Access(), script),
            reader_link::Outcome::Failure(reader_link::FailureKind::kFile, kMsgCfgFileOpenFailure));
  EXPECT_TRUE(script.text.empty() && script.length == 0) << "no stale script text is kept";

  // The same text without the extra line feed loads, which fixes the limit from both sides.
  EXPECT_EQ(LoadScriptSlot(0, WriteFile("limit.cfg", limit), "16", Access(), script),
            reader_link::Outcome::Success(kMsgLoadConfigOk));
  EXPECT_EQ(script.length, 65534u);
}

TEST_F(ScriptLoadTest, ReadOnlyFileLoads) {
  UseReader();
  const auto path = WriteFile("ro.cfg", "S001:01\nR001:00E4\n");
  // Root could open even this file for writing, so only an ordinary user shows that the load asks
  // for no more than read access.
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  std::string message;
  ASSERT_NO_FATAL_FAILURE(test_support::AsOrdinaryUser(
      [&] { message = LoadScriptSlot(0, path, "16", Access(), script).message; }, dir));
  EXPECT_EQ(message, kMsgLoadConfigOk);
  EXPECT_EQ(reader->scripts, std::vector<Bytes>{{1}});
}

// The text is replaced before the reader is opened, so a load that finds no reader still leaves
// the new file's text, whole because nothing was consumed.
TEST_F(ScriptLoadTest, EmptyReaderBoxStillReplacesTheScriptText) {
  UseReader();
  script = {"old", 3};
  const std::string file = "S001:01\nR001:00E4\n";
  EXPECT_EQ(LoadScriptSlot(0, WriteFile("a.cfg", file), "16", {sim, table, {}, sleeper}, script),
            reader_link::Outcome::Failure(reader_link::FailureKind::kNoReader,
                                          reader_link::kMsgDeviceInvalid));
  EXPECT_EQ(script.text, file);
  EXPECT_EQ(script.length, file.size());
  EXPECT_TRUE(sleeper.waits.empty());
}

}  // namespace
}  // namespace tavrix
