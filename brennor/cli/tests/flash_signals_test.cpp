// The terminal's signals during a flash, sent to a real brennor-cli on the simulated reader.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <numeric>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "cli_runner.h"
#include "console_observer.h"
#include "download_signals.h"
#include "image_files.h"
#include "reader_sim/sim_state.h"
#include "recovery_advice.h"

namespace {

constexpr const char* kDownloading = "Downloading ... ...\n";
constexpr const char* kLeftInBootMode = "the reader is left in boot mode";

struct ImageFile {
  std::string path;
  std::vector<std::uint8_t> bytes;
};

ImageFile WriteImage(const std::string& name, std::size_t size) {
  // One file per test process: other builds' tests may run at the same time.
  ImageFile image{::testing::TempDir() + "brennor_signals_" + std::to_string(getpid()) + "_" + name,
                  brennor::testing::PatternImage(size, "CS32", 5, 1)};
  brennor::testing::WriteBytes(image.path, image.bytes);
  return image;
}

std::string StatePath(const std::string& name) {
  return ::testing::TempDir() + "brennor_signals_" + name + "_" + std::to_string(getpid()) +
         ".state";
}

// What the simulated reader holds after the run, from its state file.
struct HeldImage {
  std::string mode;
  std::size_t length = 0;
  std::string sha256;
};

HeldImage ReadHeldImage(const std::string& statePath) {
  std::ifstream file(statePath);
  HeldImage held;
  std::string word;
  while (file >> word) {
    if (word == "mode") file >> held.mode;
    if (word == "image") file >> held.length >> held.sha256;
  }
  std::remove(statePath.c_str());
  return held;
}

std::string Sha256Of(const std::vector<std::uint8_t>& bytes, std::size_t length) {
  return reader_sim::Sha256Hex(std::span(bytes).first(length));
}

std::string LastLine(std::string text) {
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text.substr(text.rfind('\n') + 1);
}

std::size_t Count(const std::string& text, std::string_view part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Signals sent once the writes have begun, each after the program has shown that it saw the
// one before.
struct SignalCase {
  const char* name;
  std::vector<int> signals;
  int exitCode;
  const char* lastLine;
  std::size_t warnings;  // times the first-interrupt warning is printed
  bool recoveryAdvice;
};

TEST(FlashSignals, FirstInterruptWarnsSecondAbortsOthersAreIgnored) {
  // 2,048 blocks: about two seconds of writes on the simulated reader.
  // A blank in the name: the advice's command must still paste as one argument.
  const ImageFile image = WriteImage("64k image.cvok", 65536);
  const std::vector<SignalCase> cases = {
      {"one SIGINT", {SIGINT}, 0, "Download successful!", 1, false},
      {"one SIGTERM", {SIGTERM}, 0, "Download successful!", 1, false},
      {"SIGHUP and SIGPIPE", {SIGHUP, SIGPIPE}, 0, "Download successful!", 0, false},
      {"two SIGINTs", {SIGINT, SIGINT}, 1, "Download aborted!", 1, true},
      {"SIGTERM then SIGINT", {SIGTERM, SIGINT}, 1, "Download aborted!", 1, true},
  };
  // All at once: each run spends most of its time in the download's fixed waits.
  std::vector<std::unique_ptr<ChildProcess>> runs;
  for (const auto& c : cases) {
    runs.push_back(std::make_unique<ChildProcess>(
        BRENNOR_CLI, std::vector<std::string>{"--simulate", "--sim-state", StatePath(c.name),
                                              "flash", image.path}));
  }
  for (std::size_t n = 0; n < cases.size(); ++n) {
    const SignalCase& c = cases[n];
    ChildProcess& cli = *runs[n];
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(cli.ReadUntilOut(kDownloading));
    for (std::size_t i = 0; i < c.signals.size(); ++i) {
      cli.Signal(c.signals[i]);
      // The next signal only once the warning shows the first was taken.
      if (i + 1 < c.signals.size() && c.warnings > 0) {
        ASSERT_TRUE(cli.ReadUntilErr(std::string(brennor_cli::kMsgFirstInterrupt)));
      }
    }
  }
  for (std::size_t n = 0; n < cases.size(); ++n) {
    const SignalCase& c = cases[n];
    ChildProcess& cli = *runs[n];
    SCOPED_TRACE(c.name);
    EXPECT_EQ(cli.Wait(), c.exitCode);
    EXPECT_EQ(LastLine(cli.out), c.lastLine);
    EXPECT_EQ(Count(cli.err, brennor_cli::kMsgFirstInterrupt), c.warnings) << cli.err;
    EXPECT_EQ(Count(cli.err, kLeftInBootMode), c.recoveryAdvice ? 1u : 0u) << cli.err;
    const HeldImage held = ReadHeldImage(StatePath(c.name));
    if (c.recoveryAdvice) {
      // The same simulated reader again: the options that make it come first.
      EXPECT_NE(cli.err.find("brennor-cli --simulate --sim-state " +
                             brennor_cli::ShellQuote(StatePath(c.name)) +
                             " --reader-port sim-1 flash '" + image.path + "'\n"),
                std::string::npos)
          << cli.err;
      // Stopped between blocks: whole blocks of the image's start, still in boot mode.
      EXPECT_EQ(held.mode, "boot");
      EXPECT_GT(held.length, 0u);
      EXPECT_LT(held.length, image.bytes.size());
      EXPECT_EQ(held.length % 32, 0u);
      EXPECT_EQ(held.sha256, Sha256Of(image.bytes, held.length));
    } else {
      EXPECT_EQ(held.mode, "normal");
      EXPECT_EQ(held.length, image.bytes.size());
      EXPECT_EQ(held.sha256, Sha256Of(image.bytes, image.bytes.size()));
    }
  }
  std::remove(image.path.c_str());
}

// A reader that never switches: stopped during the search, it is still in normal mode, and
// the advice says so and names it by its location, not as "HID ISP".
TEST(FlashSignals, StoppedDuringTheSearchTheReaderIsStillInNormalMode) {
  const ImageFile image = WriteImage("stay.cvok", 1024);
  const std::string state = StatePath("stay");
  ChildProcess cli(BRENNOR_CLI,
                   {"--simulate", "--sim-stay", "--sim-state", state, "flash", image.path});
  ASSERT_TRUE(cli.ReadUntilOut("Check ISP ... ...\n"));
  cli.Signal(SIGINT);
  ASSERT_TRUE(cli.ReadUntilErr(std::string(brennor_cli::kMsgFirstInterrupt)));
  cli.Signal(SIGINT);
  EXPECT_EQ(cli.Wait(), 1);
  EXPECT_EQ(LastLine(cli.out), "Open device failure!");
  EXPECT_EQ(Count(cli.err, kLeftInBootMode), 0u) << cli.err;
  EXPECT_NE(cli.err.find("may still be in normal mode"), std::string::npos) << cli.err;
  EXPECT_NE(cli.err.find("brennor-cli --simulate --sim-state " + brennor_cli::ShellQuote(state) +
                         " --reader-port sim-1 flash " + image.path + "\n"),
            std::string::npos)
      << cli.err;
  EXPECT_EQ(ReadHeldImage(state).mode, "normal");
  std::remove(image.path.c_str());
}

// An aborted download is recorded as it ended: interrupted, with the image it was writing.
TEST(FlashSignals, AnAbortedFlashLeavesItsRowInTheHistory) {
  const ImageFile image = WriteImage("history.cvok", 4096);
  const std::string history = ::testing::TempDir() + "brennor_signals_history.db";
  ChildProcess cli(BRENNOR_CLI, {"--simulate", "--history", history, "flash", image.path});
  ASSERT_TRUE(cli.ReadUntilOut(kDownloading));
  cli.Signal(SIGINT);
  ASSERT_TRUE(cli.ReadUntilErr(std::string(brennor_cli::kMsgFirstInterrupt)));
  cli.Signal(SIGINT);
  EXPECT_EQ(cli.Wait(), 1);
  const CliRun shown = RunCli(BRENNOR_CLI, "--history '" + history + "' history");
  EXPECT_EQ(shown.exitCode, 0) << shown.err;
  EXPECT_NE(shown.out.find("\tflash\tsim-1\t"), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find("\tfailed (interrupted): Download aborted!\t4096 bytes, sha256 " +
                           Sha256Of(image.bytes, image.bytes.size())),
            std::string::npos)
      << shown.out;
  std::remove(image.path.c_str());
}

// What each simulated reader holds after the run, in row order.
std::vector<HeldImage> ReadHeldImages(const std::string& statePath) {
  std::ifstream file(statePath);
  std::vector<HeldImage> held;
  std::string word;
  while (file >> word) {
    if (word == "reader") held.emplace_back();
    if (word == "mode") file >> held.back().mode;
    if (word == "image") file >> held.back().length >> held.back().sha256;
  }
  std::remove(statePath.c_str());
  return held;
}

// Among several readers, one of them already in boot mode, the advice after two interrupts
// names the chosen reader by its location and says what it is now; no other reader changed.
TEST(FlashSignals, TheAdviceNamesTheChosenReaderAndItsState) {
  const ImageFile big = WriteImage("advice big.cvok", 65536);
  struct Case {
    const char* name;
    std::vector<std::string> options;
    const char* stopAfter;  // standard output's line after which the two interrupts come
    std::vector<std::string> parts;
    std::vector<const char*> modes;  // each reader's mode after the run
    int written;                     // the reader (0-based) the image went into, partly; -1: none
  };
  const std::string again = " flash '" + big.path + "'\n";
  const std::vector<Case> cases = {
      {"half-written, another reader in boot mode",
       {"--sim-readers", "3", "--sim-boot", "1", "--reader-port", "sim-2"},
       kDownloading,
       {"left in boot mode, listed as \"HID ISP\" at sim-2", "--reader-port sim-2" + again},
       {"boot", "boot", "normal"},
       1},
      {"never switched, another reader in boot mode",
       {"--sim-readers", "3", "--sim-boot", "1", "--sim-stay", "--reader-port", "sim-3"},
       "Check ISP ... ...\n",
       {"may still be in normal mode", "listed under its own name at sim-3",
        "--reader-port sim-3" + again},
       {"boot", "normal", "normal"},
       -1},
      {"never switched, chosen by its row",
       {"--sim-readers", "3", "--sim-stay", "--reader-index", "2"},
       "Check ISP ... ...\n",
       {"may still be in normal mode", "--reader-port sim-3" + again},
       {"normal", "normal", "normal"},
       -1},
  };
  std::vector<std::unique_ptr<ChildProcess>> runs;
  for (const auto& c : cases) {
    std::vector<std::string> args = {"--simulate", "--sim-state", StatePath(c.name)};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.insert(args.end(), {"flash", big.path});
    runs.push_back(std::make_unique<ChildProcess>(BRENNOR_CLI, args));
  }
  for (std::size_t n = 0; n < cases.size(); ++n) {
    SCOPED_TRACE(cases[n].name);
    ChildProcess& cli = *runs[n];
    ASSERT_TRUE(cli.ReadUntilOut(cases[n].stopAfter));
    cli.Signal(SIGINT);
    ASSERT_TRUE(cli.ReadUntilErr(std::string(brennor_cli::kMsgFirstInterrupt)));
    cli.Signal(SIGINT);
  }
  for (std::size_t n = 0; n < cases.size(); ++n) {
    const Case& c = cases[n];
    SCOPED_TRACE(c.name);
    ChildProcess& cli = *runs[n];
    EXPECT_EQ(cli.Wait(), 1);
    for (const auto& part : c.parts) EXPECT_NE(cli.err.find(part), std::string::npos) << cli.err;
    // No other row's name or location: --reader would take the first row of a name.
    EXPECT_EQ(cli.err.find("--reader "), std::string::npos) << cli.err;
    const auto held = ReadHeldImages(StatePath(c.name));
    ASSERT_EQ(held.size(), c.modes.size());
    for (std::size_t r = 0; r < held.size(); ++r) {
      EXPECT_EQ(held[r].mode, c.modes[r]) << "reader " << r;
      if (static_cast<int>(r) == c.written) {
        EXPECT_GT(held[r].length, 0u);
        EXPECT_EQ(held[r].sha256, Sha256Of(big.bytes, held[r].length));
      } else {
        EXPECT_EQ(held[r].length, 0u) << "reader " << r;
      }
    }
  }
  std::remove(big.path.c_str());
}

// An interrupt inside a pause is seen at once: the first one's warning comes without waiting
// for the pause to end, and the second ends the run at once. Timed: the 2,000 ms pause before
// the erase, the 500 ms pause before the search, and the erase pause of a run over every
// reader.
TEST(FlashSignals, AnInterruptWakesAPause) {
  const ImageFile image = WriteImage("pause.cvok", 1024);
  using std::chrono::duration;
  struct Case {
    const char* name;
    std::vector<std::string> args;
    bool inErr;               // the pause's start is shown on standard error (a trace line)
    const char* pauseStarts;  // the text shown as the pause begins
    double gap;               // seconds between the two interrupts, inside the pause
    const char* lastLine;
  };
  const std::vector<Case> cases = {
      {"erase pause",
       {"flash", image.path},
       false,
       "Erasing chip flash!\n",
       0.5,
       "Download aborted!"},
      {"pause before the search",
       {"--sim-stay", "flash", image.path},
       false,
       "Check ISP ... ...\n",
       0.2,
       "Open device failure!"},
      {"erase pause of every reader",
       {"--trace", "--sim-readers", "2", "flash", "--all", image.path},
       true,
       "~ wait 2000\n",
       0.5,
       "2 readers: 0 succeeded, 2 failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"--simulate"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ChildProcess cli(BRENNOR_CLI, args);
    ASSERT_TRUE(c.inErr ? cli.ReadUntilErr(c.pauseStarts) : cli.ReadUntilOut(c.pauseStarts));
    const auto first = std::chrono::steady_clock::now();
    cli.Signal(SIGINT);
    ASSERT_TRUE(cli.ReadUntilErr(std::string(brennor_cli::kMsgFirstInterrupt)));
    EXPECT_LT(duration<double>(std::chrono::steady_clock::now() - first).count(), 0.2);
    std::this_thread::sleep_until(first + duration<double>(c.gap));
    const auto second = std::chrono::steady_clock::now();
    cli.Signal(SIGINT);
    EXPECT_EQ(cli.Wait(), 1);
    EXPECT_LT(duration<double>(std::chrono::steady_clock::now() - second).count(), 0.3);
    EXPECT_EQ(LastLine(cli.out), c.lastLine);
    EXPECT_EQ(Count(cli.err, brennor_cli::kMsgFirstInterrupt), 1u) << cli.err;
  }
  std::remove(image.path.c_str());
}

// flash --all stopped during the search for the readers in boot mode: every row gets its
// recovery line by location, and one line says how many readers are left in boot mode.
TEST(FlashSignals, StoppedDuringTheSearchOfAnAllRun) {
  const ImageFile image = WriteImage("all search.cvok", 1024);
  const std::string state = StatePath("all search");
  // Every reader is waiting for its first look of the search.
  ChildProcess cli(BRENNOR_CLI, {"--simulate", "--trace", "--sim-readers", "3", "--sim-state",
                                 state, "flash", "--all", image.path});
  for (const char* row : {"0", "1", "2"})
    ASSERT_TRUE(cli.ReadUntilErr(row + std::string("\t~ wait 500\n")));
  cli.Signal(SIGINT);
  ASSERT_TRUE(cli.ReadUntilErr(std::string(brennor_cli::kMsgFirstInterrupt)));
  cli.Signal(SIGINT);
  EXPECT_EQ(cli.Wait(), 1);
  for (const std::string row : {"0", "1", "2"}) {
    const std::string location = "sim-" + std::to_string(std::stoi(row) + 1);
    EXPECT_EQ(
        Count(cli.err, "brennor-cli: row " + row +
                           ": the reader is left in boot mode, "
                           "listed as \"HID ISP\" at " +
                           location +
                           "; write the image again with: brennor-cli --simulate --sim-state " +
                           brennor_cli::ShellQuote(state) + " --sim-readers 3 --reader-port " +
                           location + " flash '" + image.path + "'\n"),
        1u)
        << cli.err;
  }
  EXPECT_NE(cli.err.find("brennor-cli: 3 of 3 readers are left in boot mode"), std::string::npos)
      << cli.err;
  EXPECT_EQ(LastLine(cli.out), "3 readers: 0 succeeded, 3 failed");
  for (const auto& held : ReadHeldImages(state)) {
    EXPECT_EQ(held.mode, "boot");
    EXPECT_EQ(held.length, 0u);
  }
  std::remove(image.path.c_str());
}

// flash --all: the rules of one download hold for the whole run; the second interrupt stops
// every reader's download, and each gets its own recovery line.
TEST(FlashSignals, SecondInterruptAbortsEveryReaderOfAnAllRun) {
  const ImageFile image = WriteImage("all64k.cvok", 65536);
  const std::string state = StatePath("all");
  ChildProcess cli(BRENNOR_CLI, {"--simulate", "--trace", "--sim-readers", "2", "--sim-state",
                                 state, "flash", "--all", image.path});
  // Both readers are writing blocks.
  ASSERT_TRUE(cli.ReadUntilErr("0\t> 00 AA BB 27 32"));
  ASSERT_TRUE(cli.ReadUntilErr("1\t> 00 AA BB 27 32"));
  cli.Signal(SIGINT);
  ASSERT_TRUE(cli.ReadUntilErr(std::string(brennor_cli::kMsgFirstInterrupt)));
  cli.Signal(SIGINT);
  EXPECT_EQ(cli.Wait(), 1);
  EXPECT_EQ(Count(cli.err, brennor_cli::kMsgFirstInterrupt), 1u);
  for (const std::string location : {"sim-1", "sim-2"}) {
    EXPECT_EQ(Count(cli.err, "--reader-port " + location + " flash " + image.path), 1u)
        << cli.err.substr(cli.err.size() - std::min<std::size_t>(cli.err.size(), 2000));
  }
  const std::string out = cli.out.substr(cli.out.find("0\t"));
  EXPECT_EQ(out,
            "0\tSimulated Reader\tsim-1\tDownload aborted!\n"
            "1\tSimulated Reader\tsim-2\tDownload aborted!\n"
            "2 readers: 0 succeeded, 2 failed\n");
  std::ifstream file(state);
  std::string word;
  int boot = 0;
  while (file >> word) {
    if (word != "mode") continue;
    file >> word;
    if (word == "boot") ++boot;
  }
  EXPECT_EQ(boot, 2);
  std::remove(state.c_str());
  std::remove(image.path.c_str());
}

// An interrupt right after the last status line, while the recording and the state are written:
// the reader is written, so the run ends 0 with both files whole.
TEST(FlashSignals, AnInterruptAsTheRunEndsLeavesItsFilesWritten) {
  const ImageFile image = WriteImage("end.cvok", 4096);
  for (const int sig : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(sig);
    const std::string state = StatePath("end");
    const std::string recording = StatePath("end") + ".rec";
    std::remove(recording.c_str());
    ChildProcess cli(BRENNOR_CLI, {"--simulate", "--sim-state", state, "--record", recording,
                                   "flash", image.path});
    ASSERT_TRUE(cli.ReadUntilOut("Download successful!\n"));
    cli.Signal(sig);
    EXPECT_EQ(cli.Wait(), 0) << cli.err;
    std::ifstream recorded(recording);
    const std::string text{std::istreambuf_iterator<char>(recorded), {}};
    EXPECT_NE(text.find("\nexit 0\n"), std::string::npos) << text.size();
    const HeldImage held = ReadHeldImage(state);
    EXPECT_EQ(held.mode, "normal");
    EXPECT_EQ(held.sha256, Sha256Of(image.bytes, image.bytes.size()));
    std::remove(recording.c_str());
  }
  std::remove(image.path.c_str());
}

// A signal the caller ignored (nohup, a background job of a script) stays ignored through the
// download; one that was not is still taken.
TEST(FlashSignals, AnInterruptIgnoredOnEntryStaysIgnored) {
  const ImageFile image = WriteImage("ignored.cvok", 65536);
  struct Case {
    const char* name;
    int sent;
    int exitCode;
    const char* lastLine;
    std::size_t warnings;
  };
  const Case cases[] = {
      {"SIGINT ignored, SIGINT sent", SIGINT, 0, "Download successful!", 0},
      {"SIGINT ignored, SIGTERM sent", SIGTERM, 1, "Download aborted!", 1},
  };
  // Both started with SIGINT ignored, at once.
  std::vector<std::unique_ptr<ChildProcess>> runs;
  for (std::size_t n = 0; n < std::size(cases); ++n) {
    runs.push_back(std::make_unique<ChildProcess>(
        BRENNOR_CLI, std::vector<std::string>{"--simulate", "flash", image.path},
        std::vector<int>{SIGINT}));
  }
  for (std::size_t n = 0; n < std::size(cases); ++n) {
    SCOPED_TRACE(cases[n].name);
    ChildProcess& cli = *runs[n];
    ASSERT_TRUE(cli.ReadUntilOut(kDownloading));
    cli.Signal(cases[n].sent);
    if (cases[n].warnings > 0) {
      ASSERT_TRUE(cli.ReadUntilErr(std::string(brennor_cli::kMsgFirstInterrupt)));
    }
    cli.Signal(cases[n].sent);
  }
  for (std::size_t n = 0; n < std::size(cases); ++n) {
    const Case& c = cases[n];
    SCOPED_TRACE(c.name);
    ChildProcess& cli = *runs[n];
    EXPECT_EQ(cli.Wait(), c.exitCode);
    EXPECT_EQ(LastLine(cli.out), c.lastLine);
    EXPECT_EQ(Count(cli.err, brennor_cli::kMsgFirstInterrupt), c.warnings) << cli.err;
  }
  std::remove(image.path.c_str());
}

TEST(FlashSignals, OutputClosedByItsReaderDoesNotStopTheFlash) {
  const ImageFile image = WriteImage("8k.cvok", 8192);
  const std::string state = StatePath("closed");
  ChildProcess cli(BRENNOR_CLI, {"--simulate", "--sim-state", state, "flash", image.path});
  // As `| head -1` does: one line read, then the pipe is gone.
  ASSERT_TRUE(cli.ReadUntilOut("\n"));
  cli.CloseOutput();
  EXPECT_EQ(cli.Wait(), 0);
  EXPECT_EQ(cli.err, "");
  const HeldImage held = ReadHeldImage(state);
  EXPECT_EQ(held.mode, "normal");
  EXPECT_EQ(held.length, image.bytes.size());
  EXPECT_EQ(held.sha256, Sha256Of(image.bytes, image.bytes.size()));
  std::remove(image.path.c_str());
}

TEST(FlashSignals, GuardCountsInterruptsAndGivesThemBack) {
  // The guard exists only from the start of the download on; the program's own state before
  // and after is what a caller gave it.
  struct sigaction before {};
  sigaction(SIGINT, nullptr, &before);
  ASSERT_EQ(before.sa_handler, SIG_DFL);
  {
    const auto guard = brennor_cli::GuardDownloadSignals();
    EXPECT_EQ(guard->Interrupts(), 0);
    raise(SIGPIPE);
    raise(SIGHUP);
    EXPECT_EQ(guard->Interrupts(), 0);
    raise(SIGINT);
    raise(SIGTERM);
    EXPECT_EQ(guard->Interrupts(), 2);
    // Every waiting thread wakes on the next interrupt, long before its deadline.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::vector<std::thread> waiters;
    std::atomic<int> woken{0};
    for (int i = 0; i < 3; ++i) {
      waiters.emplace_back([&] {
        if (guard->WaitForInterrupt(2, deadline)) ++woken;
      });
    }
    guard->AwaitWaiters(3);
    raise(SIGINT);
    for (auto& waiter : waiters) waiter.join();
    EXPECT_EQ(woken.load(), 3);
    EXPECT_LT(std::chrono::steady_clock::now(), deadline - std::chrono::seconds(10));
    // No interrupt: the wait ends at its deadline.
    EXPECT_FALSE(guard->WaitForInterrupt(
        3, std::chrono::steady_clock::now() + std::chrono::milliseconds(20)));
  }
  struct sigaction after {};
  sigaction(SIGINT, nullptr, &after);
  EXPECT_EQ(after.sa_handler, SIG_DFL);
  sigaction(SIGTERM, nullptr, &after);
  EXPECT_EQ(after.sa_handler, SIG_DFL);
  // Output still buffered at exit may find its reader gone.
  sigaction(SIGPIPE, nullptr, &after);
  EXPECT_EQ(after.sa_handler, SIG_IGN);
}

}  // namespace
