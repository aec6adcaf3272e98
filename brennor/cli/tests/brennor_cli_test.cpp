#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "image_files.h"
#include "reader_sim/sim_state.h"
#include "tb_version.h"

namespace {

CliRun Brennor(const std::string& args) {
  return RunCli(BRENNOR_CLI, args);
}

std::string WriteImage(const std::string& name, const std::vector<std::uint8_t>& bytes) {
  return brennor::testing::WriteBytes(::testing::TempDir() + "brennor_cli_" + name, bytes);
}

// Bytes counting up from 3, tagged "CS32": the digests below are of these.
std::vector<std::uint8_t> Image(std::size_t size) {
  return brennor::testing::PatternImage(size, "CS32", 3, 1);
}

const std::string kImage1000Sha =
    "6cb78100b162101e448ac7e7198264bc73e85ca3b6627f4584e849de27095432";  // of Image(1000)

// The data of every ISP write frame in a trace, in order.
std::vector<std::uint8_t> WrittenBytes(const std::string& trace) {
  std::vector<std::uint8_t> out;
  std::istringstream lines(trace);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("> ", 0) != 0) continue;
    std::istringstream hex(line.substr(2));
    std::vector<std::uint8_t> r;
    unsigned v;
    while (hex >> std::hex >> v) r.push_back(static_cast<std::uint8_t>(v));
    if (r.size() != 65 || r[1] != 0xAA || r[2] != 0xBB || r[4] != 0x32) continue;
    out.insert(out.end(), r.begin() + 10, r.begin() + 10 + std::min<int>(r[5], 54));
  }
  return out;
}

TEST(BrennorCli, ListOnTheSimulatedReader) {
  const auto run = Brennor("--simulate list");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, "3\tSimulated Reader\tsim-1\nFind device successful.\n");
}

TEST(BrennorCli, FlashWritesTheChosenRowOfIdenticalReaders) {
  const std::string state = ::testing::TempDir() + "brennor_cli_state.txt";
  const std::string image = WriteImage("rows.cvok", Image(1000));
  const auto run = Brennor("--simulate --sim-readers 3 --reader-index 1 --sim-state '" + state +
                           "' flash '" + image + "'");
  EXPECT_EQ(run.exitCode, 0) << run.out;
  const auto blocks = StateBlocks(state);
  ASSERT_EQ(blocks.size(), 3u);
  EXPECT_EQ(blocks[0], "reader 1\nmode normal\ninterval 16\nslot 0\nstarted 0\nimage 0 -\n");
  EXPECT_EQ(blocks[1], "reader 2\nmode normal\ninterval 16\nslot 0\nstarted 0\nimage 1000 " +
                           kImage1000Sha + "\n");
  EXPECT_EQ(blocks[2], "reader 3\nmode normal\ninterval 16\nslot 0\nstarted 0\nimage 0 -\n");
  std::remove(state.c_str());
}

// Reader 1 left in boot mode by an interrupted update: a flash of reader 2, chosen by its
// location, writes reader 2 and leaves reader 1 as it was; when reader 2 never shows up in
// boot mode, reader 1 is not taken in its place. Reader 1 itself is reached by its location.
TEST(BrennorCli, FlashByLocationPassesOverAReaderLeftInBootMode) {
  const std::string state = ::testing::TempDir() + "brennor_cli_boot_state.txt";
  const std::string image = WriteImage("boot.cvok", Image(1000));
  const std::string leftInBoot = "reader 1\nmode boot\ninterval 16\nslot 0\nstarted 0\nimage 0 -\n";
  const std::string written =
      "mode normal\ninterval 16\nslot 0\nstarted 0\nimage 1000 " + kImage1000Sha + "\n";
  const std::string untouched = "mode normal\ninterval 16\nslot 0\nstarted 0\nimage 0 -\n";
  struct Case {
    std::string options;
    int exitCode;
    std::string lastLine;
    std::vector<std::string> blocks;
  };
  const Case cases[] = {
      {"--reader-port sim-2", 0, "Download successful!", {leftInBoot, "reader 2\n" + written}},
      {"--reader-port sim-2 --sim-stay",
       1,
       "Open device failure!",
       {leftInBoot, "reader 2\n" + untouched}},
      {"--reader-port sim-1",
       0,
       "Download successful!",
       {"reader 1\nmode normal\ninterval 16\nslot 0\nstarted 0\nimage 1000 " + kImage1000Sha + "\n",
        "reader 2\n" + untouched}},
  };
  for (const auto& c : cases) {
    // Each case from a fresh start: a state file that is there decides the readers.
    std::remove(state.c_str());
    const auto run = Brennor("--simulate --sim-readers 2 --sim-boot 1 " + c.options +
                             " --sim-state '" + state + "' flash '" + image + "'");
    EXPECT_EQ(run.exitCode, c.exitCode) << c.options << "\n" << run.out;
    EXPECT_EQ(LastLine(run.out), c.lastLine) << c.options;
    EXPECT_EQ(StateBlocks(state), c.blocks) << c.options;
  }
  std::remove(state.c_str());
}

// What a state file says of each reader: its mode and its image's length and digest.
std::vector<std::string> ModesAndImages(const std::string& state) {
  std::vector<std::string> readers;
  for (const auto& block : StateBlocks(state)) {
    std::istringstream in(block);
    std::string summary;
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("mode ", 0) == 0 || line.rfind("image ", 0) == 0) summary += line + "\n";
    }
    readers.push_back(summary);
  }
  return readers;
}

// The advised commands in standard error, each as the words after "brennor-cli ".
std::vector<std::string> AdvisedCommands(const std::string& err) {
  std::vector<std::string> commands;
  const std::string lead = "write the image again with: brennor-cli ";
  for (auto at = err.find(lead); at != std::string::npos; at = err.find(lead, at + 1)) {
    const auto start = at + lead.size();
    commands.push_back(err.substr(start, err.find('\n', start) - start));
  }
  return commands;
}

// A reader that fails half-way (a write refused) is left in boot mode with part of the image:
// the run says so with the command that writes it again, and that command, pasted as printed,
// finishes the same simulated reader in the same state file.
TEST(BrennorCli, AReaderThatFailsHalfWayGetsAdviceThatFinishesIt) {
  const auto bytes = Image(1000);
  const std::string image = WriteImage("half way.cvok", bytes);
  const std::string written = "mode normal\nimage 1000 " + kImage1000Sha + "\n";
  struct Case {
    std::string options;
    std::vector<std::string> advised;  // the commands, with STATE for the state file's path
    std::vector<std::string> after;    // each reader's mode and image once they have run
  };
  const std::string again = " flash '" + image + "'";
  const Case cases[] = {
      {"--sim-refuse 20 flash",
       {"--simulate --sim-state STATE --reader-port sim-1" + again},
       {written}},
      {"--sim-no-location --sim-refuse 20 flash",
       {"--simulate --sim-state STATE --sim-no-location --reader 'HID ISP'" + again},
       {written}},
      {"--sim-readers 3 --sim-refuse 20 --sim-refuse-reader 2 flash --all",
       {"--simulate --sim-state STATE --sim-readers 3 --reader-port sim-2" + again},
       {written, written, written}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    const std::string state = ::testing::TempDir() + "brennor_cli_half_way.state";
    std::remove(state.c_str());
    const auto failed =
        Brennor("--simulate --sim-state '" + state + "' " + c.options + " '" + image + "'");
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_NE(failed.err.find("the reader is left in boot mode, listed as \"HID ISP\""),
              std::string::npos)
        << failed.err;
    std::vector<std::string> expected;
    for (std::string command : c.advised) {
      command.replace(command.find("STATE"), 5, state);
      expected.push_back(command);
    }
    const auto advised = AdvisedCommands(failed.err);
    ASSERT_EQ(advised, expected) << failed.err;
    const auto finished = Brennor(advised.front());
    EXPECT_EQ(finished.exitCode, 0) << finished.out << finished.err;
    EXPECT_EQ(LastLine(finished.out), "Download successful!");
    EXPECT_EQ(ModesAndImages(state), c.after);
    std::remove(state.c_str());
  }
  std::remove(image.c_str());
}

// A file the run writes at its end that cannot be written is refused before any reader is
// touched (no reader state written, no line of the flash), not after the reader was changed.
// Run as an ordinary user (65534), whom a folder of root's refuses: root may write anywhere.
TEST(BrennorCli, AnOutputFileThatCannotBeWrittenIsRefusedFirst) {
  namespace fs = std::filesystem;
  const std::string folder = ::testing::TempDir() + "brennor_cli_locked/";
  fs::create_directories(folder);
  const std::string readOnly = folder + "read-only.rec";
  { std::ofstream(readOnly) << "kept\n"; }
  fs::permissions(readOnly, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const std::string locked = folder + "locked/";
  fs::create_directories(locked);
  fs::permissions(locked, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
  // The user reaches the files and may write the state file beside them.
  fs::permissions(::testing::TempDir(), fs::perms::others_read | fs::perms::others_exec,
                  fs::perm_options::add);
  fs::permissions(folder, fs::perms::all);
  const std::string image = WriteImage("locked.cvok", Image(1000));
  const std::string state = folder + "state";
  struct Case {
    std::string option;
    std::string path;
  };
  const Case cases[] = {
      {"--record", readOnly},
      {"--record", locked + "new.rec"},
      {"--record", folder + "missing/new.rec"},
      {"--sim-state", readOnly},
      {"--sim-state", locked + "state"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option + " " + c.path);
    const std::string stateOption = c.option == "--sim-state" ? "" : " --sim-state '" + state + "'";
    const auto run =
        RunCli("/usr/bin/setpriv", "--reuid=65534 --regid=65534 --clear-groups '" +
                                       std::string(BRENNOR_CLI) + "' --simulate" + stateOption +
                                       " " + c.option + " '" + c.path + "' flash '" + image + "'");
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find(c.option + ": cannot be written: " + c.path), std::string::npos)
        << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(fs::exists(state));
  }
  // The same flash as that user, with files it may write: the refusals above were the files'.
  const auto written = RunCli("/usr/bin/setpriv",
                              "--reuid=65534 --regid=65534 --clear-groups '" +
                                  std::string(BRENNOR_CLI) + "' --simulate --sim-state '" + state +
                                  "' --record '" + folder + "new.rec' flash '" + image + "'");
  EXPECT_EQ(written.exitCode, 0) << written.err;
  EXPECT_EQ(ReadAll(readOnly), "kept\n");
  EXPECT_TRUE(fs::is_empty(locked));
  fs::remove_all(folder);
  std::remove(image.c_str());
}

TEST(BrennorCli, FlashWritesExactlyTheImage) {
  const auto image = Image(100);
  const auto run = Brennor("--simulate --trace flash '" + WriteImage("ok.cvok", image) + "'");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, "Image: 100 bytes, SHA-256 " + reader_sim::Sha256Hex(image) +
                         "\nSignature: none\nCheck ISP ... ...\nRead file!\nErasing chip "
                         "flash!\nDownloading ... ...\n"
                         "Download successful!\n");
  EXPECT_EQ(WrittenBytes(run.err), image);
}

// A digest that differs stops the flash before any reader is touched: no report, no wait.
TEST(BrennorCli, ExpectedDigestIsCheckedBeforeAnyReader) {
  const std::string image = WriteImage("digest.cvok", Image(1000));
  std::string upper = kImage1000Sha;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const auto ok = Brennor("--simulate flash --expect-sha256 " + upper + " '" + image + "'");
  EXPECT_EQ(ok.exitCode, 0) << ok.out;

  std::string other = kImage1000Sha;
  other[0] = other[0] == '0' ? '1' : '0';
  const auto refused =
      Brennor("--simulate --trace flash --expect-sha256 " + other + " '" + image + "'");
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_EQ(refused.out, "Image: 1000 bytes, SHA-256 " + kImage1000Sha +
                             "\nSignature: none\nImage digest mismatch: expected " + other +
                             ", found " + kImage1000Sha + "\n");
  EXPECT_EQ(refused.err, "");
  ExpectCliCases(
      BRENNOR_CLI,
      {{"--simulate flash --expect-sha256 abc '" + image + "'", 2, ""},
       {"--simulate flash --expect-sha256 " + std::string(64, 'g') + " '" + image + "'", 2, ""}});
}

TEST(BrennorCli, FailuresEndWithTheirMessage) {
  const std::string good = WriteImage("good.cvok", Image(64));
  const std::vector<CliCase> cases = {
      {"--simulate flash ''", 2, ""},
      {"--simulate flash /nonexistent.cvok", 1, "Read File Error!"},
      {"--simulate flash '" + MakeFifo("brennor_fifo.cvok") + "'", 1, "Read File Error!"},
      {"--simulate flash '" + WriteImage("short.cvok", {'C', 'S', '3'}) + "'", 1,
       "*.cvok file is incomplete!!!"},
      {"--simulate --reader Nobody flash '" + good + "'", 1, "Please connect a valid device!"},
      {"--simulate --reader-index 3 flash '" + good + "'", 1, "Please make sure device is valid!"},
      {"--simulate --sim-refuse 4 flash '" + good + "'", 1, "Download aborted!"},
      {"--simulate flash", 2, ""},
      {"--simulate", 2, ""},
  };
  ExpectCliCases(BRENNOR_CLI, cases);
}

TEST(BrennorCli, DoctorChecksReadersAndThePcscServiceButNotTheLayout) {
  const auto run = RunCli(BRENNOR_CLI, "--simulate doctor");
  // A simulated run reaches no smart-card service: a warning, not a failure.
  EXPECT_EQ(run.exitCode, 0) << run.out;
  // The signing lines that follow are SignedFlash's to check.
  const std::string readers =
      "ok    reader: \"Simulated Reader\" at sim:0 (19f5:1009), plugged in at sim-1 is listed\n"
      "warn  pc/sc: the PC/SC service does not answer: readers behind a smart-card reader "
      "are not listed\n"
      "      fix: sudo apt install pcscd (it starts when a program asks for it); only "
      "readers reached through a smart-card reader need it\n";
  EXPECT_EQ(run.out.substr(0, readers.size()), readers);
  EXPECT_NE(run.out.find("Signing policy: "), std::string::npos) << run.out;
}

TEST(BrennorCli, VersionAndHelp) {
  // The whole version, as the installer and the programs' file properties carry it (their
  // four-part form ends in .0): 1.8.0, not 1.8.
  const std::string full = TB_VERSION_FULL;
  const std::string whole = full.substr(0, full.rfind('.'));
  EXPECT_EQ(Brennor("--version").out, "brennor-cli " + whole + "\n");
  const auto help = Brennor("--help");
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("flash"), std::string::npos);
}

// flash --all writes every reader at once, the one left in boot mode too; each reader ends as
// after a flash of its row alone, and one reader's failure stays its own.
TEST(BrennorCli, FlashAllEndsAsEachRowAlone) {
  const std::string state = ::testing::TempDir() + "brennor_cli_all_state.txt";
  const std::string image = WriteImage("all.cvok", Image(1000));
  const std::string readers =
      "--simulate --sim-readers 3 --sim-boot 2 --sim-refuse 3 --sim-refuse-reader 3 --sim-state '" +
      state + "' ";
  const auto all = Brennor(readers + "flash --all '" + image + "'");
  EXPECT_EQ(all.exitCode, 1);
  EXPECT_EQ(all.out, "Image: 1000 bytes, SHA-256 " + kImage1000Sha +
                         "\n"
                         "Signature: none\n"
                         "0\tSimulated Reader\tsim-1\tDownload successful!\n"
                         "1\tHID ISP\tsim-2\tDownload successful!\n"
                         "2\tSimulated Reader\tsim-3\tDownload aborted!\n"
                         "3 readers: 2 succeeded, 1 failed\n");
  const auto together = StateBlocks(state);
  ASSERT_EQ(together.size(), 3u);
  for (int row = 0; row < 3; ++row) {
    Brennor(readers + "--reader-index " + std::to_string(row) + " flash '" + image + "'");
    EXPECT_EQ(together[static_cast<std::size_t>(row)],
              StateBlocks(state)[static_cast<std::size_t>(row)])
        << "row " << row;
  }
  const auto json = Brennor("--simulate --json flash --all '" + image + "'");
  EXPECT_EQ(json.exitCode, 0);
  EXPECT_EQ(json.out,
            "{\"row\":0,\"name\":\"Simulated Reader\",\"location\":\"sim-1\",\"ok\":true,"
            "\"message\":\"Download successful!\"}\n"
            "{\"readers\":1,\"succeeded\":1,\"failed\":0}\n");
  EXPECT_EQ(json.err, "Image: 1000 bytes, SHA-256 " + kImage1000Sha + "\nSignature: none\n");
  ExpectCliCases(BRENNOR_CLI,
                 {{"--simulate --reader-index 0 flash --all '" + image + "'", 2, ""},
                  {"--simulate --reader-port sim-1 flash --all '" + image + "'", 2, ""},
                  {"--simulate --json flash '" + image + "'", 2, ""},
                  {"--simulate --sim-readers 2 --json list", 0,
                   "[{\"row\":0,\"kind\":3,\"name\":\"Simulated Reader\",\"location\":\"sim-1\","
                   "\"vendor\":\"19f5\",\"product\":\"1009\"},{\"row\":1,\"kind\":3,\"name\":"
                   "\"Simulated Reader\",\"location\":\"sim-2\",\"vendor\":\"19f5\",\"product\":"
                   "\"1009\"}]"}});
  std::remove(state.c_str());
}

}  // namespace

namespace {

// Options given wrongly: the simulated readers' options without --simulate or naming no
// simulated reader, empty texts naming a reader or a file, and outputs onto the run's own
// image or onto what is not a regular file. Each usage error touches no reader (no state file
// is written) and leaves the image as it was.
TEST(BrennorCli, OptionsGivenWrongly) {
  const std::string dir = ::testing::TempDir();
  const std::string good = WriteImage("wrong_options.cvok", Image(64));
  const std::string state = dir + "brennor_cli_wrong_state_" + std::to_string(getpid());
  const std::string fifo = MakeFifo("brennor_cli_record_fifo_" + std::to_string(getpid()));
  const std::string withState = "--simulate --sim-state '" + state + "' ";
  const std::string flash = "flash '" + good + "'";
  struct Case {
    std::string args;
    int exitCode;
    std::string err;  // a part of standard error
    bool stateWritten;
  };
  const Case cases[] = {
      {"--sim-stay " + flash, 2, "--sim-stay requires --simulate", false},
      {"--sim-readers 2 list", 2, "--sim-readers requires --simulate", false},
      {"--simulate --sim-state '' list", 2, "--sim-state: an empty FILE names no file", false},
      {"--simulate --sim-state '" + dir + "missing/state' list", 2,
       "--sim-state: cannot be written: ", false},
      {withState + "--reader-port '' " + flash, 2,
       "--reader-port: an empty LOCATION names no reader", false},
      {withState + "--reader '' " + flash, 2, "--reader: an empty NAME names no reader", false},
      {withState + "--record '' " + flash, 2, "--record: an empty FILE names no file", false},
      {withState + "--replay '' " + flash, 2, "--replay: an empty FILE names no file", false},
      {withState + "flash ''", 2, "an empty FILE names no file", false},
      {withState + flash + " --expect-sha256 ''", 2, "--expect-sha256", false},
      {withState + "--sim-readers 2 --sim-boot 5 " + flash, 2,
       "--sim-boot: there is no simulated reader 5", false},
      {withState + "--sim-readers 2 --sim-refuse 3 --sim-refuse-reader 5 " + flash, 2,
       "--sim-refuse-reader: there is no simulated reader 5", false},
      {withState + "--sim-refuse-reader 1 " + flash, 2, "--sim-refuse-reader requires --sim-refuse",
       false},
      {withState + "--record '" + good + "' " + flash, 2,
       "--record: " + good + " is a file this run reads", false},
      {"--simulate --sim-state '" + good + "' " + flash, 2,
       "--sim-state: " + good + " is a file this run reads", false},
      {withState + "--record '" + fifo + "' " + flash, 2, "--record: not a regular file", false},
      {withState + "--record '" + dir + "' " + flash, 2, "--record: not a regular file", false},
      {withState + "--sim-readers 2 --sim-boot 2 " + flash, 0, "", true},
  };
  const std::string image = ReadAll(good);
  for (const auto& c : cases) {
    std::remove(state.c_str());
    // A program that waited on the FIFO would be stopped here and fail the case.
    const auto run = RunCli("timeout", "20 '" + std::string(BRENNOR_CLI) + "' " + c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.args << "\n" << run.err;
    EXPECT_NE(run.err.find(c.err), std::string::npos) << c.args << "\n" << run.err;
    EXPECT_EQ(ReadAll(state).empty(), !c.stateWritten) << c.args;
    EXPECT_EQ(ReadAll(good), image) << c.args;
  }
  std::remove(state.c_str());
  std::remove(fifo.c_str());
}

}  // namespace

namespace {

// Every path of a flash, replayed from its recording: the same output, errors and exit code.
TEST(BrennorCli, RecordedFlashesReplayAsTheyRan) {
  const std::string image = WriteImage("rec.cvok", Image(1000));
  const std::string file = ::testing::TempDir() + "brennor_cli_flash.rec";
  const std::vector<std::string> actions = {
      "list",
      "flash '" + image + "'",
      "--sim-refuse 20 flash '" + image + "'",
      "--sim-stay flash '" + image + "'",
      "--sim-boot 1 flash '" + image + "'",
      "--sim-readers 2 --sim-refuse 20 --sim-refuse-reader 2 flash --all '" + image + "'",
  };
  for (const auto& action : actions) {
    std::remove(file.c_str());
    const auto recorded = Brennor("--simulate --record '" + file + "' " + action);
    const auto replayed = Brennor("--simulate --replay '" + file + "' " + action);
    EXPECT_EQ(replayed.exitCode, recorded.exitCode) << action << '\n' << replayed.err;
    EXPECT_EQ(replayed.out, recorded.out) << action;
    EXPECT_EQ(replayed.err, recorded.err) << action;
    // The smart-card service is asked, and its answer recorded, even on the simulated reader.
    EXPECT_NE(ReadAll(file).find(" - pcsc-establish fail -\n"), std::string::npos) << action;
  }
  // Another image sends other frames.
  const auto other = Brennor("--simulate --replay '" + file + "' --sim-readers 2 flash --all '" +
                             WriteImage("other.cvok", Image(1001)) + "'");
  EXPECT_EQ(other.exitCode, 3);
  EXPECT_EQ(other.err.rfind("Replay differs at line ", 0), 0u) << other.err;
  std::remove(file.c_str());
}

}  // namespace
