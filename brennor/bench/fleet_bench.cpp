// Times the fleet actions of the command-line programs on the simulated readers, with their
// real waits, against one reader's time measured in the same run:
//   tavrix-cli --all set over 16 readers        (goal: at most 1.3 times one reader's set)
//   brennor-cli flash --all, 64 KiB, 4 readers   (goal: at most 1.2 times one reader's flash)
// Each figure is the median of several rounds. Every run's state file is checked too: each
// reader of a fleet run must end exactly as the one reader alone does. Exits 1 when a goal is
// missed or a run went wrong, 2 on a usage error.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

struct Run {
  bool ok = false;
  double ms = 0;
  std::string lastLine;
  std::string said;  // for a failed run: its last line, or its last error line when it has none

  std::string Said() const { return "'" + said + "'"; }
};

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string LastLine(const std::string& text) {
  std::string t = text;
  while (!t.empty() && t.back() == '\n') t.pop_back();
  const auto cut = t.rfind('\n');
  return cut == std::string::npos ? t : t.substr(cut + 1);
}

// Runs one program with its output in files under `dir`; the time is from spawn to exit.
Run Spawn(const std::vector<std::string>& args, const fs::path& dir) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const std::string out = (dir / "out").string();
  const std::string err = (dir / "err").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  Run run;
  pid_t pid = 0;
  const auto start = Clock::now();
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    run.said = "cannot start " + args[0];
    return run;
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  run.ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  run.lastLine = LastLine(ReadText(out));
  run.said = run.lastLine.empty() ? LastLine(ReadText(err)) : run.lastLine;
  if (WIFEXITED(status)) run.said += " (exit " + std::to_string(WEXITSTATUS(status)) + ")";
  return run;
}

// The state file's blocks without their "reader N" lines: what each reader holds.
std::vector<std::string> ReaderBlocks(const std::string& text) {
  std::vector<std::string> blocks;
  std::istringstream in(text);
  std::string line;
  std::string block;
  const auto flush = [&] {
    if (!block.empty()) blocks.push_back(block);
    block.clear();
  };
  while (std::getline(in, line)) {
    if (line.empty()) {
      flush();
    } else if (line.rfind("reader ", 0) != 0) {
      block += line + "\n";
    }
  }
  flush();
  return blocks;
}

struct Measure {
  std::string name;
  std::string message;  // the last line the one-reader run must print
  std::vector<std::string> one;
  std::vector<std::string> fleet;  // without --sim-readers, which is added here
  int readers = 0;
  double goal = 0;
};

struct Result {
  double oneMs = 0;
  double fleetMs = 0;
  bool ok = true;
  std::string why;
};

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

Result Time(const Measure& m, int rounds, const fs::path& dir) {
  Result result;
  std::vector<double> ones;
  std::vector<double> fleets;
  const std::string state = (dir / "state").string();
  const std::string summary =
      std::to_string(m.readers) + " readers: " + std::to_string(m.readers) + " succeeded, 0 failed";
  for (int round = 0; round < rounds && result.ok; ++round) {
    auto args = m.one;
    args.insert(args.begin() + 1, {"--simulate", "--sim-state", state});
    const Run one = Spawn(args, dir);
    const auto oneBlocks = ReaderBlocks(ReadText(state));
    args = m.fleet;
    args.insert(args.begin() + 1,
                {"--simulate", "--sim-readers", std::to_string(m.readers), "--sim-state", state});
    const Run fleet = Spawn(args, dir);
    const auto fleetBlocks = ReaderBlocks(ReadText(state));
    if (!one.ok || one.lastLine != m.message || oneBlocks.size() != 1) {
      result = {0, 0, false, "one reader ended with " + one.Said()};
    } else if (!fleet.ok || fleet.lastLine != summary) {
      result = {0, 0, false, "the fleet run ended with " + fleet.Said()};
    } else if (fleetBlocks != std::vector<std::string>(m.readers, oneBlocks[0])) {
      result = {0, 0, false, "a reader of the fleet run ended unlike the one reader alone"};
    }
    ones.push_back(one.ms);
    fleets.push_back(fleet.ms);
  }
  if (!result.ok) return result;
  result.oneMs = Median(ones);
  result.fleetMs = Median(fleets);
  return result;
}

std::optional<int> Number(const char* text) {
  const std::string t = text;
  if (t.empty() || t.size() > 2 || t.find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  return std::stoi(t);
}

}  // namespace

int main(int argc, char** argv) {
  std::string tavrix = TB_TAVRIX_CLI;
  std::string brennor = TB_BRENNOR_CLI;
  int rounds = 3;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool value = i + 1 < argc;
    std::optional<int> n;
    if (arg == "--rounds" && value && (n = Number(argv[i + 1])) && *n >= 1) {
      rounds = *n;
      ++i;
    } else if (arg == "--tavrix" && value) {
      tavrix = argv[++i];
    } else if (arg == "--brennor" && value) {
      brennor = argv[++i];
    } else {
      std::fprintf(stderr,
                   "usage: %s [--rounds N] [--tavrix PATH] [--brennor PATH]\n"
                   "  --rounds N  rounds of each measure, 1 to 99 (default 3); the median counts\n",
                   argv[0]);
      return 2;
    }
  }

  char pattern[] = "/tmp/fleet-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const fs::path dir = pattern;
  // A 64 KiB image: 2,048 blocks, ending in a chip tag.
  const std::string image = (dir / "image64k.cvok").string();
  {
    std::string bytes(64 * 1024, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 7 + 3) % 251);
    bytes.replace(bytes.size() - 4, 4, "N32 ");
    std::ofstream(image, std::ios::binary) << bytes;
  }

  const Measure measures[] = {
      {"--all set, 16 readers",
       "Set Config Success!",
       {tavrix, "set"},
       {tavrix, "--all", "set"},
       16,
       1.3},
      {"flash --all, 64 KiB, 4 readers",
       "Download successful!",
       {brennor, "flash", image},
       {brennor, "flash", "--all", image},
       4,
       1.2},
  };
  std::printf("fleet actions on the simulated readers, real waits, median of %d round%s\n", rounds,
              rounds == 1 ? "" : "s");
  bool ok = true;
  for (const auto& m : measures) {
    const Result r = Time(m, rounds, dir);
    if (!r.ok) {
      std::printf("%-32s FAILED: %s\n", m.name.c_str(), r.why.c_str());
      ok = false;
      continue;
    }
    const double ratio = r.fleetMs / r.oneMs;
    std::printf("%-32s %8.0f ms, one reader %7.0f ms, ratio %.2f (goal <= %.1f)%s\n",
                m.name.c_str(), r.fleetMs, r.oneMs, ratio, m.goal,
                ratio <= m.goal ? "" : "  MISSED");
    ok = ok && ratio <= m.goal;
  }
  fs::remove_all(dir);
  return ok ? 0 : 1;
}
