#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

// A command-line program run as a child process, with its standard output and standard error
// read as they come, so a test can act at a given point of the run: send a signal, or stop
// reading the output.
class ChildProcess {
 public:
  // `ignored`: signals the child starts with ignored, as nohup or a script's background job
  // starts a program.
  ChildProcess(const std::string& program, const std::vector<std::string>& args,
               const std::vector<int>& ignored = {}) {
    int outPipe[2];
    int errPipe[2];
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(outPipe[1], STDOUT_FILENO);
      dup2(errPipe[1], STDERR_FILENO);
      // The child starts with every signal at its default, whatever this process set up.
      for (int sig : {SIGPIPE, SIGHUP, SIGINT, SIGTERM}) signal(sig, SIG_DFL);
      for (int sig : ignored) signal(sig, SIG_IGN);
      // A run acted on at a point of its run keeps real time, whatever clock the test has.
      unsetenv("TB_SIM_CLOCK");
      std::vector<char*> argv;
      argv.push_back(const_cast<char*>(program.c_str()));
      for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(program.c_str(), argv.data());
      _exit(127);
    }
    close(outPipe[1]);
    close(errPipe[1]);
    outFd_ = outPipe[0];
    errFd_ = errPipe[0];
  }
  ~ChildProcess() {
    if (pid_ > 0 && !waited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    CloseOutput();
    if (errFd_ >= 0) close(errFd_);
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Reads both streams until `done` holds or both have ended; false after `limit`.
  bool ReadUntil(const std::function<bool()>& done,
                 std::chrono::seconds limit = std::chrono::seconds(60)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      std::array<pollfd, 2> fds{{{outFd_, POLLIN, 0}, {errFd_, POLLIN, 0}}};
      if (outFd_ < 0 && errFd_ < 0) return false;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      if (poll(fds.data(), fds.size(), static_cast<int>(left.count())) < 0) return false;
      Drain(fds[0], outFd_, out);
      Drain(fds[1], errFd_, err);
    }
    return true;
  }
  bool ReadUntilOut(const std::string& text) {
    return ReadUntil([&] { return out.find(text) != std::string::npos; });
  }
  bool ReadUntilErr(const std::string& text) {
    return ReadUntil([&] { return err.find(text) != std::string::npos; });
  }

  void Signal(int sig) const { kill(pid_, sig); }

  // Stops reading the standard output: the child's next write finds no reader.
  void CloseOutput() {
    if (outFd_ >= 0) close(outFd_);
    outFd_ = -1;
  }

  // Reads what is left and waits: the exit code, or 128 + the signal that ended the child.
  int Wait() {
    ReadUntil([] { return false; });
    int status = 0;
    waitpid(pid_, &status, 0);
    waited_ = true;
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string out;
  std::string err;

 private:
  static void Drain(const pollfd& p, int& fd, std::string& into) {
    if (fd < 0 || (p.revents & (POLLIN | POLLHUP | POLLERR)) == 0) return;
    std::array<char, 4096> buf;
    const ssize_t n = read(fd, buf.data(), buf.size());
    if (n > 0) {
      into.append(buf.data(), static_cast<std::size_t>(n));
    } else {
      close(fd);
      fd = -1;
    }
  }

  pid_t pid_ = -1;
  int outFd_ = -1;
  int errFd_ = -1;
  bool waited_ = false;
};
