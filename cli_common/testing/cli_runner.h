#pragma once

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

// Runs a command line program and keeps its exit code, standard output and standard error.
struct CliRun {
  int exitCode = -1;
  std::string out;
  std::string err;
};

inline std::string ReadAll(const std::string& path) {
  std::string text;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    std::array<char, 4096> buf;
    std::size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), f)) > 0) text.append(buf.data(), n);
    std::fclose(f);
  }
  return text;
}

inline CliRun RunCli(const std::string& program, const std::string& args) {
  // One file per test process: test binaries run in parallel.
  const std::string errPath =
      ::testing::TempDir() + "cli_stderr_" + std::to_string(getpid()) + ".txt";
  const std::string command = "'" + program + "' " + args + " 2>'" + errPath + "'";
  CliRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  std::array<char, 4096> buf;
  std::size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), pipe)) > 0) run.out.append(buf.data(), n);
  const int status = pclose(pipe);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.err = ReadAll(errPath);
  std::remove(errPath.c_str());
  return run;
}

// The state file's block of each reader, split at the empty lines between them.
inline std::vector<std::string> StateBlocks(const std::string& path) {
  std::vector<std::string> blocks(1);
  const std::string text = ReadAll(path);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && i + 1 < text.size() && text[i + 1] == '\n') {
      blocks.back() += '\n';
      blocks.emplace_back();
      ++i;
    } else {
      blocks.back() += text[i];
    }
  }
  return blocks;
}

// A named pipe nobody writes to: opening it for reading would wait for ever.
inline std::string MakeFifo(const std::string& name) {
  const std::string path = ::testing::TempDir() + name;
  std::remove(path.c_str());
  mkfifo(path.c_str(), 0600);
  return path;
}

inline std::string LastLine(const std::string& text) {
  std::string t = text;
  while (!t.empty() && t.back() == '\n') t.pop_back();
  const auto pos = t.rfind('\n');
  return pos == std::string::npos ? t : t.substr(pos + 1);
}

// One run of a table: the arguments, the exit code and (when not empty) the last output line.
struct CliCase {
  std::string args;
  int exitCode;
  std::string lastLine;
};

inline void ExpectCliCases(const std::string& program, const std::vector<CliCase>& cases) {
  for (const auto& c : cases) {
    const auto run = RunCli(program, c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.args;
    if (!c.lastLine.empty()) {
      EXPECT_EQ(LastLine(run.out), c.lastLine) << c.args;
    }
  }
}
