// Records a 4 MiB flash of brennor-cli on the simulated reader (on a virtual clock, so it
// takes no real waits), then times its replay and its peak memory. Goals: the replay in under
// 0.5 s, and its memory not growing with the recording (below 64 MiB for a 41 MB file). Exits
// 1 when a goal is missed or a run went wrong.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "image_files.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Run {
  int exitCode = -1;
  double seconds = 0;
  double cpuSeconds = 0;  // the child's, user and system: the wall time of a busy machine misleads
  long peakKiB = 0;       // the child's largest resident set
};

Run Spawn(const std::vector<std::string>& args, const fs::path& dir) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const std::string out = (dir / "out").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  Run run;
  pid_t pid = 0;
  const auto start = std::chrono::steady_clock::now();
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return run;
  int status = 0;
  rusage usage{};
  while (wait4(pid, &status, 0, &usage) < 0) {
  }
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.peakKiB = usage.ru_maxrss;
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  run.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  return run;
}

}  // namespace

int main() {
  const fs::path dir =
      fs::temp_directory_path() / ("brennor_replay_bench_" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string image = (dir / "4m.cvok").string();
  // The largest image a reader takes: 131,072 blocks, 393,000 lines of recording.
  brennor::testing::WriteBytes(image, brennor::testing::PatternImage(4 * 1024 * 1024, "CS32"));
  const std::string recording = (dir / "4m.rec").string();
  setenv("TB_SIM_CLOCK", "virtual", 1);
  const Run recorded =
      Spawn({TB_BRENNOR_CLI, "--simulate", "--record", recording, "flash", image}, dir);
  if (recorded.exitCode != 0) {
    std::fprintf(stderr, "the recorded flash failed (exit %d)\n", recorded.exitCode);
    return 1;
  }
  std::printf("recording: %ju bytes, recorded in %.2f s\n",
              static_cast<std::uintmax_t>(fs::file_size(recording)), recorded.seconds);
  constexpr double kGoalSeconds = 0.5;
  constexpr long kGoalKiB = 64 * 1024;
  Run best;
  for (int round = 0; round < 3; ++round) {
    const Run replayed = Spawn({TB_BRENNOR_CLI, "--replay", recording, "flash", image}, dir);
    if (replayed.exitCode != 0) {
      std::fprintf(stderr, "the replay failed (exit %d)\n", replayed.exitCode);
      return 1;
    }
    if (round == 0 || replayed.seconds < best.seconds) best = replayed;
  }
  fs::remove_all(dir);
  const bool fast = best.seconds < kGoalSeconds;
  const bool small = best.peakKiB < kGoalKiB;
  std::printf("replay: %.3f s, %.3f s of CPU (goal < %.1f s) %s\n", best.seconds, best.cpuSeconds,
              kGoalSeconds, fast ? "ok" : "MISSED");
  std::printf("peak memory: %ld KiB (goal < %ld KiB) %s\n", best.peakKiB, kGoalKiB,
              small ? "ok" : "MISSED");
  return fast && small ? 0 : 1;
}
