/*
 * Runs a pcscd of the test's own, with virtual readers, beside whatever daemon the system has.
 * Start picks a port pair and StartOnce writes the reader configuration, opens the listening
 * socket, forks, isolates the child and executes the daemon with that socket, then checks that the
 * expected readers are listed. A close-on-exec pipe carries a failure in the child back to the
 * parent. The directory, socket path and environment variable are shared through Dir(), which must
 * run before the process's first PC/SC call so that the client library finds the private socket.
 */
#include "private_pcscd.h"

#include <PCSC/winscard.h>
#include <PCSC/wintypes.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

#include "reader_link/errno_text.h"

extern char** environ;

namespace pcsc_stack {
namespace {

namespace fs = std::filesystem;

constexpr const char* kFriendlyName = "Stack Test PCD";

std::string FindPcscd() {
  for (const char* candidate : {"/usr/sbin/pcscd", "/usr/local/sbin/pcscd", "/sbin/pcscd"}) {
    if (access(candidate, X_OK) == 0) return candidate;
  }
  return {};
}

std::string FindVpcdDriver() {
  for (const char* candidate : {"/usr/lib/pcsc/drivers/serial/libifdvpcd.so",
                                "/usr/local/lib/pcsc/drivers/serial/libifdvpcd.so"}) {
    if (access(candidate, R_OK) == 0) return candidate;
  }
  return {};
}

// One temporary directory per test process: the socket, the reader configuration, the log.
struct StackDir {
  StackDir() {
    // Not under /run: the daemon gets a private /run that would hide it.
    const char* tmp = std::getenv("TMPDIR");
    std::string base = tmp && *tmp ? tmp : "/tmp";
    // A TMPDIR of /run/user/1000 is replaced by /tmp, while /running is kept because the test
    // looks for the slash.
    if (base == "/run" || base.rfind("/run/", 0) == 0) base = "/tmp";
    std::string pattern = base + "/pcsc-stack-XXXXXX";
    // mkdtemp replaces the X's in place. If it fails, a name made from the process id is used, and
    // create_directories below makes it.
    if (mkdtemp(pattern.data()) == nullptr) pattern = "/tmp/pcsc-stack-" + std::to_string(getpid());
    dir = pattern;
    std::error_code ignored;
    fs::create_directories(dir / "reader.conf.d", ignored);
    socket = (dir / "pcscd.comm").string();
    setenv("PCSCLITE_CSOCK_NAME", socket.c_str(), 1);
  }
  ~StackDir() {
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
  fs::path dir;
  std::string socket;
};

// Built on first use and destroyed at normal process exit, which removes the directory.
StackDir& Dir() {
  static StackDir dir;
  return dir;
}

bool PortIsFree(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_ANY);
  addr.sin_port = htons(port);
  // Binding to every local address fails if a listener holds the port on any of them. The result
  // holds only for this moment, as the socket is closed again; Start copes by retrying.
  const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return ok;
}

// Two adjacent free ports below the ephemeral range, so an outgoing connection elsewhere on
// the machine cannot be handed one of them in the meantime.
std::uint16_t PickPortPair(std::mt19937& random) {
  // The highest pair is 32000 and 32001, under 32768 where Linux's default ephemeral range begins.
  // Zero is returned when 50 draws find no pair.
  std::uniform_int_distribution<int> pick(20000, 32000);
  for (int i = 0; i < 50; ++i) {
    const auto port = static_cast<std::uint16_t>(pick(random));
    if (PortIsFree(port) && PortIsFree(static_cast<std::uint16_t>(port + 1))) return port;
  }
  return 0;
}

int ListeningUnixSocket(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // The path needs room for its ending zero too: with the 108 bytes Linux gives sun_path, 107
  // characters is the longest that fits. The old socket file is then unlinked, since bind refuses
  // an existing path.
  if (path.size() >= sizeof addr.sun_path) {
    ::close(fd);
    return -1;
  }
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  ::unlink(path.c_str());
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Only async-signal-safe work is allowed between fork and exec: write the digits by hand.
void WriteDecimal(char* out, long value) {
  char digits[24];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0);
  for (int i = 0; i < n; ++i) out[i] = digits[n - 1 - i];
  out[n] = '\0';
}

// pcscd creates /run/pcscd, writes its pid file there and removes it on exit even when it is
// socket-activated, which would clobber a system daemon's file. So it runs in a mount
// namespace of its own (inside a user namespace when the test is not privileged) with an
// empty /run. Everything here is prepared before fork: the child only makes system calls.
struct Isolation {
  std::string uidMap;
  std::string gidMap;
  Isolation() {
    // The fields are the id inside, the id outside and the count. User 1000 gives "1000 1000 1",
    // so the child keeps its own id and no other is mapped.
    uidMap = std::to_string(getuid()) + " " + std::to_string(getuid()) + " 1";
    gidMap = std::to_string(getgid()) + " " + std::to_string(getgid()) + " 1";
  }
};

// Indexed by ChildFailure::step, so the order must match the numbers IsolateRun passes to fail.
constexpr const char* kIsolationSteps[] = {
    "unshare", "setgroups", "uid_map", "gid_map", "make mounts private", "mount tmpfs on /run",
};

// Sent through the pipe as raw bytes; a step of -1 stands for a failed exec.
struct ChildFailure {
  int step;
  int error;
};

bool WriteProcFile(const char* path, const char* text) {
  const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const auto length = std::strlen(text);
  // The text goes out in a single write, as the kernel requires for id maps, and a partial write
  // counts as failure.
  const bool ok = ::write(fd, text, length) == static_cast<ssize_t>(length);
  ::close(fd);
  return ok;
}

// In the child after fork. Returns true, or false with the failing step and errno.
bool IsolateRun(const Isolation& plan, ChildFailure* failure) {
  auto fail = [failure](int step) {
    *failure = {step, errno};
    return false;
  };
  // A user namespace gives an unprivileged process the rights to mount inside it. Where that is
  // refused, a mount namespace alone is tried, which works only with privilege.
  if (unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0) {
    // Has to come before gid_map: the kernel refuses an unprivileged group map until setgroups is
    // denied. A kernel without this file is accepted.
    if (!WriteProcFile("/proc/self/setgroups", "deny") && errno != ENOENT) return fail(1);
    if (!WriteProcFile("/proc/self/uid_map", plan.uidMap.c_str())) return fail(2);
    if (!WriteProcFile("/proc/self/gid_map", plan.gidMap.c_str())) return fail(3);
  } else if (unshare(CLONE_NEWNS) != 0) {
    return fail(0);
  }
  // Without this a shared root mount would carry the tmpfs out to the host.
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return fail(4);
  if (mount("tmpfs", "/run", "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC, "mode=0755") != 0) {
    return fail(5);
  }
  return true;
}

std::string DescribeFailure(const ChildFailure& failure) {
  const char* step =
      failure.step >= 0 && failure.step < static_cast<int>(std::size(kIsolationSteps))
          ? kIsolationSteps[failure.step]
          : "exec pcscd";
  return std::string(step) + ": " + reader_link::ErrnoText(failure.error);
}

// Reads what the child reported before its exec; false when it reported a failure.
bool ChildReachedExec(int readFd, ChildFailure* failure) {
  ssize_t n;
  do {
    n = ::read(readFd, failure, sizeof *failure);
  } while (n < 0 && errno == EINTR);
  // The pipe's write end closes on a successful exec or on exit, so end of file, a read of 0,
  // means no failure was sent. The parent must close its own write end first, or this read would
  // never end.
  return n != static_cast<ssize_t>(sizeof *failure);
}

// Whether this machine lets a child get its own mount namespace and /run.
std::string IsolationUnavailable() {
  // The probe forks a child that only tries the isolation and exits. It runs once per process and
  // the answer is kept; an empty string means isolation works.
  static const std::string reason = [] {
    const Isolation plan;
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return std::string("pipe: ") + reader_link::ErrnoText(errno);
    const pid_t pid = fork();
    if (pid == 0) {
      ChildFailure failure{};
      if (!IsolateRun(plan, &failure)) {
        (void)!::write(report[1], &failure, sizeof failure);
        _exit(1);
      }
      _exit(0);
    }
    ::close(report[1]);
    ChildFailure failure{};
    const bool ok = pid > 0 && ChildReachedExec(report[0], &failure);
    ::close(report[0]);
    if (pid > 0) {
      int status = 0;
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }
    if (pid < 0) return std::string("fork: ") + reader_link::ErrnoText(errno);
    return ok ? std::string() : DescribeFailure(failure);
  }();
  return reason;
}

std::vector<std::string> SplitMultiString(const char* buffer, DWORD length) {
  std::vector<std::string> names;
  // The bytes A, 0, B, 0, 0 with length 5 give "A" at 0 and "B" at 2; the empty name at 4 ends the
  // loop.
  for (DWORD i = 0; i < length && buffer[i] != '\0';) {
    std::string name(buffer + i);
    i += static_cast<DWORD>(name.size()) + 1;
    names.push_back(std::move(name));
  }
  return names;
}

}  // namespace

std::string PrivatePcscd::MissingPrerequisite() {
  if (FindPcscd().empty()) return "pcscd is not installed (Debian package pcscd)";
  if (FindVpcdDriver().empty()) {
    return "the vpcd reader driver libifdvpcd.so is not installed (Debian package "
           "vsmartcard-vpcd)";
  }
  // Asked last, as it costs a fork while the checks above only look for files.
  if (const std::string reason = IsolationUnavailable(); !reason.empty()) {
    return "pcscd cannot be given a private /run here, and would write to the system's "
           "/run/pcscd (" +
           reason + ")";
  }
  return {};
}

const std::string& PrivatePcscd::SocketPath() {
  return Dir().socket;
}

bool PrivatePcscd::Start(std::string* error) {
  Stop();
  std::random_device seed;
  std::mt19937 random(seed());
  std::string lastError = "no free port pair found";
  // Each attempt draws a new pair, because another process may take a port between the probe and
  // the daemon's own bind. The error reported is that of the last attempt made.
  for (int attempt = 0; attempt < 5; ++attempt) {
    const std::uint16_t port = PickPortPair(random);
    if (port == 0) break;
    if (StartOnce(port, &lastError)) return true;
    // StartOnce can fail with the daemon already running, so it is stopped before the next attempt
    // reuses the directory and socket path.
    Stop();
  }
  if (error) *error = lastError;
  return false;
}

bool PrivatePcscd::StartOnce(std::uint16_t port, std::string* error) {
  const std::string pcscd = FindPcscd();
  const std::string driver = FindVpcdDriver();
  StackDir& dir = Dir();
  const fs::path confDir = dir.dir / "reader.conf.d";
  {
    // Port 20000 is written as 0x4E20. The enclosing block closes the stream, so the file is
    // flushed before the daemon is forked.
    char channel[16];
    std::snprintf(channel, sizeof channel, "0x%04X", static_cast<unsigned>(port));
    std::ofstream conf(confDir / "vpcd", std::ios::trunc);
    conf << "FRIENDLYNAME \"" << kFriendlyName << "\"\n"
         << "DEVICENAME   /dev/null:" << channel << "\n"
         << "LIBPATH      " << driver << "\n"
         << "CHANNELID    " << channel << "\n";
    if (!conf) {
      *error = "cannot write the reader configuration in " + confDir.string();
      return false;
    }
  }

  // Listening before the fork lets a client connect right away; the connection waits in the
  // backlog until the daemon accepts it.
  const int listenFd = ListeningUnixSocket(dir.socket);
  if (listenFd < 0) {
    *error = "cannot listen on " + dir.socket + ": " + reader_link::ErrnoText(errno);
    return false;
  }
  const std::string logPath = (dir.dir / "pcscd.log").string();
  const int logFd = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);

  // Everything the child needs is prepared here; after fork it only fills in its own pid.
  std::vector<std::string> envStrings;
  for (char** e = environ; *e != nullptr; ++e) {
    // Variables left from a socket activation of the test itself are dropped, or they would
    // contradict the ones set here.
    if (std::strncmp(*e, "LISTEN_", 7) != 0) envStrings.emplace_back(*e);
  }
  envStrings.emplace_back("LISTEN_FDS=1");
  // Reserves 24 zero bytes after the equals sign for the child to write its pid into without
  // allocating.
  std::string listenPid = "LISTEN_PID=" + std::string(24, '\0');
  std::vector<char*> envp;
  // envp points into these strings, so neither envStrings nor listenPid may change size from here
  // until exec.
  for (auto& s : envStrings) envp.push_back(s.data());
  envp.push_back(listenPid.data());
  envp.push_back(nullptr);
  char* const pidDigits = listenPid.data() + std::strlen("LISTEN_PID=");

  std::string confArg = confDir.string();
  std::vector<std::string> args = {pcscd, "--foreground", "-c", confArg};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  const Isolation plan;
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    *error = std::string("pipe: ") + reader_link::ErrnoText(errno);
    ::close(listenFd);
    if (logFd >= 0) ::close(logFd);
    return false;
  }
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    ChildFailure failure{};
    if (!IsolateRun(plan, &failure)) {
      (void)!::write(report[1], &failure, sizeof failure);
      _exit(127);
    }
    // A crashed test must not leave the daemon behind. Set after unshare, which clears it.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // If the parent died before prctl took effect, no death signal would come, so the child leaves
    // by itself.
    if (getppid() != parent) _exit(127);
    if (logFd >= 0) {
      dup2(logFd, STDOUT_FILENO);
      dup2(logFd, STDERR_FILENO);
    }
    // Socket activation hands over descriptors from number 3 on. dup2 clears close-on-exec on the
    // copy, but does nothing when both numbers are equal, so there the flag is cleared by hand.
    if (listenFd == 3) {
      fcntl(3, F_SETFD, 0);
    } else if (dup2(listenFd, 3) != 3) {
      _exit(127);
    }
    // The daemon accepts the socket only if LISTEN_PID is its own pid. That is known only after
    // fork, and exec keeps it.
    WriteDecimal(pidDigits, static_cast<long>(getpid()));
    execve(argv[0], argv.data(), envp.data());
    // Reached only when execve fails; -1 lies outside kIsolationSteps, so DescribeFailure names
    // the step "exec pcscd".
    failure = {-1, errno};
    (void)!::write(report[1], &failure, sizeof failure);
    _exit(127);
  }
  // Only the daemon may hold the listening socket: if it dies, clients are refused at once
  // instead of waiting on a backlog nobody reads.
  ::close(listenFd);
  if (logFd >= 0) ::close(logFd);
  ::close(report[1]);
  if (pid < 0) {
    *error = std::string("fork: ") + reader_link::ErrnoText(errno);
    ::close(report[0]);
    return false;
  }
  // Stored before the checks below, so that Stop can end and reap the child whichever of them
  // fails.
  pid_ = pid;
  port_ = port;
  ChildFailure failure{};
  const bool started = ChildReachedExec(report[0], &failure);
  ::close(report[0]);
  if (!started) {
    *error = "cannot start pcscd: " + DescribeFailure(failure);
    return false;
  }

  // The daemon loads its reader configuration before it serves the first client, so once a
  // context is granted, the readers it could create are listed.
  SCARDCONTEXT context = 0;
  if (SCardEstablishContext(SCARD_SCOPE_USER, nullptr, nullptr, &context) != SCARD_S_SUCCESS) {
    *error = "the private pcscd did not answer; its log:\n" + Log();
    return false;
  }
  SCardReleaseContext(context);
  readerNames_ = ListReadersRaw();
  // The size is tested first, which keeps the index valid. Only the start of the name is compared,
  // as pcscd appends numbers to the friendly name.
  if (readerNames_.size() != 2 || readerNames_[0].rfind(kFriendlyName, 0) != 0) {
    *error = "the private pcscd lists " + std::to_string(readerNames_.size()) +
             " readers instead of the two vpcd readers on port " + std::to_string(port) +
             "; its log:\n" + Log();
    return false;
  }
  return true;
}

void PrivatePcscd::Stop() {
  // Also keeps kill from getting 0 or -1, which would signal a whole group or every process it may
  // reach.
  if (pid_ <= 0) return;
  const pid_t pid = pid_;
  pid_ = -1;
  readerNames_.clear();
  kill(pid, SIGTERM);
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (pidfd >= 0) {
    // A pidfd becomes readable when the process ends, so this waits up to 5 seconds for a clean
    // exit before SIGKILL. Without a pidfd, the waitpid below waits for SIGTERM to work.
    pollfd p{pidfd, POLLIN, 0};
    if (poll(&p, 1, 5000) == 0) kill(pid, SIGKILL);
    ::close(pidfd);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  ::unlink(Dir().socket.c_str());
}

std::string PrivatePcscd::Log() const {
  // The log is truncated on each StartOnce, so it covers the latest attempt only; a missing file
  // gives an empty string.
  std::ifstream log(Dir().dir / "pcscd.log");
  std::ostringstream text;
  text << log.rdbuf();
  return text.str();
}

std::vector<std::string> ListReadersRaw() {
  Dir();
  SCARDCONTEXT context = 0;
  if (SCardEstablishContext(SCARD_SCOPE_USER, nullptr, nullptr, &context) != SCARD_S_SUCCESS) {
    return {};
  }
  std::vector<std::string> names;
  DWORD length = 0;
  // The first call, without a buffer, asks for the length and the second fills a buffer of that
  // size. Any failure gives an empty list.
  if (SCardListReaders(context, nullptr, nullptr, &length) == SCARD_S_SUCCESS && length > 0) {
    std::string buffer(length, '\0');
    if (SCardListReaders(context, nullptr, buffer.data(), &length) == SCARD_S_SUCCESS) {
      names = SplitMultiString(buffer.data(), length);
    }
  }
  SCardReleaseContext(context);
  return names;
}

bool WaitForCardState(const std::string& readerName, bool present,
                      std::chrono::milliseconds timeout) {
  Dir();
  SCARDCONTEXT context = 0;
  if (SCardEstablishContext(SCARD_SCOPE_USER, nullptr, nullptr, &context) != SCARD_S_SUCCESS) {
    return false;
  }
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  SCARD_READERSTATE state{};
  state.szReader = readerName.c_str();
  // Makes the first call report the present state at once, so a card already in the wanted state
  // is seen without waiting for a change.
  state.dwCurrentState = SCARD_STATE_UNAWARE;
  bool reached = false;
  for (;;) {
    // Each round gets only the time left: with a timeout of 1000 ms and an unrelated change after
    // 300, the next call waits at most 700.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() < 0) break;
    if (SCardGetStatusChange(context, static_cast<DWORD>(left.count()), &state, 1) !=
        SCARD_S_SUCCESS) {
      break;
    }
    if (((state.dwEventState & SCARD_STATE_PRESENT) != 0) == present) {
      reached = true;
      break;
    }
    // The state just seen becomes the known one, so the next call blocks until something differs
    // from it; otherwise the loop would spin.
    state.dwCurrentState = state.dwEventState & ~SCARD_STATE_CHANGED;
  }
  SCardReleaseContext(context);
  return reached;
}

}  // namespace pcsc_stack
