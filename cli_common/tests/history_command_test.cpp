// Both programs' rows in the history and the history command that prints them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "history/database.h"

namespace {

namespace fs = std::filesystem;

std::string Temp(const std::string& name) {
  return ::testing::TempDir() + "history_" + name;
}

nlohmann::json Rows(const std::string& db) {
  const CliRun run = RunCli(TAVRIX_CLI, "--history '" + db + "' history --json");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  return nlohmann::json::parse(run.out);
}

class HistoryCommand : public ::testing::Test {
 protected:
  // Every pause on a virtual clock; the user's own history in this test's folder.
  void SetUp() override {
    setenv("TB_SIM_CLOCK", "virtual", 1);
    setenv("XDG_STATE_HOME", (::testing::TempDir() + "state").c_str(), 1);
  }
};

// Each action that changes a reader, in each way it ends, leaves one row naming the reader,
// what was written and how it ended.
TEST_F(HistoryCommand, EveryActionAndOutcomeLeavesItsRow) {
  const std::string script = Temp("site.cfg");
  std::ofstream(script) << "// one script\nS001:01 02\nR001:00E4\n";
  const std::string image = RECORDINGS_DATA "/image4k.cvok";
  const std::string huge = Temp("huge.cfg");
  std::ofstream(huge).close();
  fs::resize_file(huge, std::uintmax_t{8} << 30);  // sparse: no disk is used
  struct Case {
    const char* name;
    const char* program;
    std::string args;  // after --simulate --history FILE
    const char* action;
    const char* failureKind;  // null: ok
    const char* location;
    const char* field;  // a field of what was written, and its value
    std::string value;
  };
  const Case cases[] = {
      {"set", TAVRIX_CLI, "set --format decimal", "set", nullptr, "sim-1", "set_options", ""},
      {"set refused", TAVRIX_CLI, "--sim-refuse 2 set", "set", "reader-refused", "sim-1",
       "set_options", ""},
      {"set on a reader not there", TAVRIX_CLI, "--reader-port nowhere set", "set", "no-reader",
       "nowhere", "set_options", ""},
      {"load", TAVRIX_CLI, "load --slot 2 --interval 7 '" + script + "'", "load", nullptr, "sim-1",
       "script_sha256", ""},
      {"load of a missing file", TAVRIX_CLI, "load '" + Temp("none.cfg") + "'", "load", "file",
       "sim-1", "script_sha256", ""},
      // A file far longer than a load takes is not read whole for its digest.
      {"load of a huge file", TAVRIX_CLI, "load '" + huge + "'", "load", "bad-input", "sim-1",
       "script_sha256", ""},
      {"interval", TAVRIX_CLI, "interval 20", "interval", nullptr, "sim-1", "interval", "20"},
      {"test command", TAVRIX_CLI, "send 'E0 03'", "send", nullptr, "sim-1", "command", "E0 03"},
      {"flash", BRENNOR_CLI, "--sim-readers 2 --reader-port sim-2 flash '" + image + "'", "flash",
       nullptr, "sim-2", "signature_state", "none"},
      {"flash into a reader that stays", BRENNOR_CLI, "--sim-stay flash '" + image + "'", "flash",
       "no-reader", "sim-1", "signature_state", "none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string db = Temp(std::string(c.name) + ".db");
    const CliRun run = RunCli(c.program, "--simulate --history '" + db + "' " + c.args);
    EXPECT_EQ(run.exitCode, c.failureKind == nullptr ? 0 : 1) << run.out << run.err;
    const nlohmann::json rows = Rows(db);
    ASSERT_EQ(rows.size(), 1u) << rows.dump();
    const nlohmann::json& row = rows[0];
    EXPECT_EQ(row["action"], c.action);
    EXPECT_EQ(row["ok"], c.failureKind == nullptr);
    if (c.failureKind != nullptr) {
      EXPECT_EQ(row["failure_kind"], c.failureKind);
      EXPECT_FALSE(row["message"].get<std::string>().empty());
    }
    EXPECT_EQ(row["reader_location"], c.location);
    EXPECT_EQ(row["program"], fs::path(c.program).filename().string());
    EXPECT_EQ(row["time"].get<std::string>().size(), 24u) << row["time"];
    if (!c.value.empty()) {
      EXPECT_EQ(row[c.field], c.value);
    }
  }
  // What was written, where the case above could not say it in one value.
  const nlohmann::json set = Rows(Temp("set.db"))[0];
  EXPECT_NE(set["set_options"].get<std::string>().find("--format decimal"), std::string::npos);
  EXPECT_EQ(set["vendor_id"].get<std::string>().size(), 4u);
  EXPECT_EQ(set["serial_number"], "SIM1001");
  const nlohmann::json load = Rows(Temp("load.db"))[0];
  EXPECT_EQ(load["script_path"], fs::absolute(script).string());
  EXPECT_EQ(load["script_slot"], 2);
  EXPECT_EQ(load["interval"], "7");
  EXPECT_EQ(load["script_sha256"].get<std::string>().size(), 64u);
  const nlohmann::json flash = Rows(Temp("flash.db"))[0];
  EXPECT_EQ(flash["image_size"], fs::file_size(image));
  EXPECT_EQ(flash["image_sha256"].get<std::string>().size(), 64u);
}

// The Set's row keeps a key that is not the well-known default out of the history.
TEST_F(HistoryCommand, ASetKeyIsNotRecorded) {
  const std::string db = Temp("key.db");
  ASSERT_EQ(RunCli(TAVRIX_CLI,
                   "--simulate --history '" + db + "' set --key-data A1B2C3D4E5F6 --key-num KeyB")
                .exitCode,
            0);
  const std::string options = Rows(db)[0]["set_options"];
  EXPECT_EQ(options.find("A1B2C3D4E5F6"), std::string::npos) << options;
  EXPECT_NE(options.find("--key-data '<not recorded>'"), std::string::npos) << options;
  EXPECT_NE(options.find("--key-num KeyB"), std::string::npos) << options;
}

TEST_F(HistoryCommand, EveryReaderOfAnAllRunHasItsOwnRow) {
  const std::string db = Temp("all.db");
  const CliRun run = RunCli(
      TAVRIX_CLI, "--simulate --history '" + db + "' --sim-readers 16 --all set --format decimal");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::set<std::string> locations;
  for (const auto& row : Rows(db)) locations.insert(row["reader_location"]);
  EXPECT_EQ(locations.size(), 16u);
  EXPECT_EQ(locations.count("sim-16"), 1u);
}

// Only a real run records by itself; a simulated or replayed one needs --history, and
// --no-history keeps a real one out.
TEST_F(HistoryCommand, SimulatedRunsLeaveTheUsersHistoryAlone) {
  const fs::path own = fs::path(::testing::TempDir()) / "state";
  EXPECT_EQ(RunCli(TAVRIX_CLI, "--simulate interval 20").exitCode, 0);
  EXPECT_EQ(RunCli(BRENNOR_CLI, "--simulate flash '" RECORDINGS_DATA "/image4k.cvok'").exitCode, 0);
  EXPECT_FALSE(fs::exists(own)) << "a simulated run made " << own;
  const CliRun both = RunCli(TAVRIX_CLI, "--no-history --history x.db --simulate interval 20");
  EXPECT_EQ(both.exitCode, 2);
  // A replay changes no reader: not even a history it is given takes a row.
  const std::string db = Temp("replayed.db");
  const CliRun replayed = RunCli(TAVRIX_CLI, "--history '" + db +
                                                 "' --replay '" RECORDINGS_DIR
                                                 "/sim_interval.rec' --simulate interval 20");
  EXPECT_EQ(replayed.exitCode, 0) << replayed.err;
  EXPECT_FALSE(fs::exists(db)) << "a replay recorded into " << db;
}

// A history that cannot take the row is named once; the action's outcome and exit code stay.
TEST_F(HistoryCommand, AHistoryThatCannotBeWrittenChangesNoOutcome) {
  const std::string db = Temp("broken.db");
  std::ofstream(db) << std::string(4096, 'x');
  const CliRun run =
      RunCli(TAVRIX_CLI, "--simulate --history '" + db + "' --sim-readers 4 --all interval 20");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_NE(run.out.find("4 readers: 4 succeeded, 0 failed"), std::string::npos) << run.out;
  std::size_t named = 0;
  for (std::size_t at = 0; (at = run.err.find(db, at)) != std::string::npos; ++at) ++named;
  EXPECT_EQ(named, 1u) << run.err;
  EXPECT_EQ(ReadAll(db), std::string(4096, 'x'));
}

TEST_F(HistoryCommand, FiltersTextAndJson) {
  const std::string db = Temp("filters.db");
  {
    std::unique_ptr<history::Database> opened;
    ASSERT_TRUE(history::Database::Open(db, {}, opened).ok);
    const auto add = [&opened](const char* time, const char* location, bool ok, const char* name) {
      history::Row row;
      row.time = time;
      row.program = "brennor";
      row.version = "1.8";
      row.action = history::Action::kKeyInterval;
      row.interval = "16";
      row.readerLocation = location;
      row.readerName = name;
      row.ok = ok;
      row.failureKind = ok ? "" : "device-io";
      row.message = ok ? "done" : "lost\nhalf-way";
      ASSERT_TRUE(opened->Append(row).ok);
    };
    add("2026-12-01T08:00:00.000Z", "1-2", true, "Desk");
    add("2026-12-02T08:00:00.000Z", "1-3", false, "Evil\x1b[2J");
    add("2026-12-03T08:00:00.000Z", "1-2", false, "Desk");
  }
  struct Case {
    std::string args;
    std::vector<std::string> times;  // of the rows printed, in order
  };
  const Case cases[] = {
      {"", {"2026-12-03", "2026-12-02", "2026-12-01"}},
      {"--reader-port 1-2", {"2026-12-03", "2026-12-01"}},
      {"--failed", {"2026-12-03", "2026-12-02"}},
      {"--limit 1", {"2026-12-03"}},
      {"--since 2026-12-02T08:00", {"2026-12-03", "2026-12-02"}},
      {"--since 2026-12-04", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    for (const char* program : {TAVRIX_CLI, BRENNOR_CLI}) {
      const CliRun json = RunCli(program, "--history '" + db + "' history --json " + c.args);
      ASSERT_EQ(json.exitCode, 0) << json.err;
      std::vector<std::string> times;
      for (const auto& row : nlohmann::json::parse(json.out)) {
        times.push_back(row["time"].get<std::string>().substr(0, 10));
      }
      EXPECT_EQ(times, c.times);
      const CliRun text = RunCli(program, "--history '" + db + "' history " + c.args);
      ASSERT_EQ(text.exitCode, 0) << text.err;
      std::size_t lines = 0;
      for (const char ch : text.out) lines += ch == '\n' ? 1 : 0;
      EXPECT_EQ(lines, c.times.size()) << text.out;
      // A name or message from outside stays on its line and sends no terminal command.
      EXPECT_EQ(text.out.find('\x1b'), std::string::npos);
    }
  }
  const CliRun text = RunCli(TAVRIX_CLI, "--history '" + db + "' history --reader-port 1-3");
  EXPECT_EQ(text.out,
            "2026-12-02T08:00:00.000Z\tbrennor 1.8\tinterval\t1-3\tEvil\\x1b[2J\t"
            "failed (device-io): lost\\nhalf-way\tinterval 16\t0 ms\n");
  for (const char* bad : {"--since yesterday", "--limit 0", "--reader-port ''"}) {
    EXPECT_EQ(RunCli(TAVRIX_CLI, "--history '" + db + "' history " + std::string(bad)).exitCode, 2)
        << bad;
  }
  // No history yet: nothing to show, and nothing made.
  const CliRun none = RunCli(BRENNOR_CLI, "--history '" + Temp("none.db") + "' history --json");
  EXPECT_EQ(none.exitCode, 0);
  EXPECT_EQ(none.out, "[]\n");
  EXPECT_FALSE(fs::exists(Temp("none.db")));
}

}  // namespace
