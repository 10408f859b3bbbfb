/*
 * Runs a relay server as a child process and prepares what it is started with: its CPU list, a
 * token key file and the directory to find programs in. Start forks the child, reads its output
 * through a pipe until the listening line gives the port, then hands the pid and the pipe to a
 * ServerProcess. From there a thread forwards the output until the pipe closes, and Stop ends the
 * child, reaps it and joins that thread.
 */
#include "loadtest/server_process.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string_view>

#include <CLI/CLI.hpp>

#include "loadtest/harness.h"

namespace loadtest {

std::optional<uint16_t> ParseListeningPort(const std::string& line) {
  // The host part can't contain a colon, so an IPv6 address doesn't match. At most five digits are
  // taken, which keeps stoul from overflowing; 70000 still matches and falls to the range check.
  static const std::regex pattern(R"(listening on [^\s:]+:(\d{1,5})\b)");
  std::smatch match;
  if (!std::regex_search(line, match, pattern)) return std::nullopt;
  unsigned long port = std::stoul(match[1].str());
  if (port == 0 || port > 65535) return std::nullopt;
  return static_cast<uint16_t>(port);
}

// Reads numbers or ranges separated by commas, using up `rest` from the front. "8,0-1,1" yields 0,
// 1, 8, while an empty text, "3," and "5-2" are refused.
std::optional<std::vector<int>> ParseCpuList(const std::string& text) {
  std::vector<int> cpus;
  std::string_view rest = text;
  auto number = [&](int& out) {
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), out);
    // from_chars accepts a minus sign, hence the test for negatives. The upper bound keeps the
    // numbers valid for CPU_SET and limits how far a range can expand.
    if (error != std::errc() || end == rest.data() || out < 0 || out >= CPU_SETSIZE) return false;
    rest.remove_prefix(static_cast<size_t>(end - rest.data()));
    return true;
  };
  while (true) {
    int first = 0, last = 0;
    if (!number(first)) return std::nullopt;
    last = first;
    if (!rest.empty() && rest.front() == '-') {
      rest.remove_prefix(1);
      if (!number(last) || last < first) return std::nullopt;
    }
    for (int cpu = first; cpu <= last; ++cpu) cpus.push_back(cpu);
    if (rest.empty()) break;
    if (rest.front() != ',') return std::nullopt;
    rest.remove_prefix(1);
  }
  std::sort(cpus.begin(), cpus.end());
  cpus.erase(std::unique(cpus.begin(), cpus.end()), cpus.end());
  return cpus;
}

std::unique_ptr<TokenKeyFile> TokenKeyFile::Create() {
  uint8_t key[32];
  size_t got = 0;
  // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so it is called
  // until the key is full.
  while (got < sizeof key) {
    const ssize_t n = getrandom(key + got, sizeof key - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return nullptr;
    got += static_cast<size_t>(n);
  }
  std::error_code error;
  const auto dir = std::filesystem::temp_directory_path(error);
  if (error) return nullptr;
  std::string path = (dir / "prophunt-load-key-XXXXXX").string();
  const int fd = mkstemp(path.data());  // mode 0600
  if (fd < 0) return nullptr;
  // Takes over the path as soon as the file exists, so that a later early return removes it.
  auto file = std::make_unique<TokenKeyFile>(path);
  static const char kHex[] = "0123456789abcdef";
  // Two hex digits a byte make 64 characters, written without a newline or a terminating zero.
  char text[2 * sizeof key];
  for (size_t i = 0; i < sizeof key; ++i) {
    text[2 * i] = kHex[key[i] >> 4];
    text[2 * i + 1] = kHex[key[i] & 15];
  }
  const bool written = write(fd, text, sizeof text) == static_cast<ssize_t>(sizeof text);
  close(fd);
  if (!written) return nullptr;  // the destructor removes the file
  return file;
}

void TokenKeyFile::Remove() {
  if (path_.empty()) return;
  unlink(path_.c_str());
  // An empty path marks the file as removed, so the destructor does nothing after an early Remove;
  // path() is empty from then on.
  path_.clear();
}

CLI::Option* AddServerCpusOption(CLI::App& app, std::vector<int>& cpus) {
  return app
      .add_option_function<std::string>(
          "--server-cpus",
          [&cpus](const std::string& text) {
            auto parsed = ParseCpuList(text);
            if (!parsed) throw CLI::ValidationError("--server-cpus", "wants a list such as 0-3,8");
            cpus = std::move(*parsed);
          },
          "CPUs of a started server, e.g. 8-11 (taskset's list form)");
}

std::string ExecutableDir() {
  char buffer[4096];
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return "./";
  // readlink adds no terminating zero, so the length it returned is what bounds the string.
  std::string path(buffer, static_cast<size_t>(n));
  return path.substr(0, path.rfind('/') + 1);
}

namespace {

// Polls every 2 ms and reaps the child. Returns the raw waitpid status, in which exit code 1 reads
// as 256, or -1 when waitpid fails and -2 when the grace time runs out.
int WaitExit(int pid, std::chrono::milliseconds grace) {
  uint64_t deadline = MonotonicNs() + static_cast<uint64_t>(grace.count()) * 1000000;
  int status = 0;
  while (true) {
    int r = waitpid(pid, &status, WNOHANG);
    if (r == pid) return status;
    if (r < 0) return -1;
    if (MonotonicNs() > deadline) return -2;
    usleep(2000);
  }
}

}  // namespace

// Takes over the child and `out_fd`, which the thread closes. Reading on also keeps the pipe from
// filling up, which would block the server's writes.
ServerProcess::ServerProcess(int pid, uint16_t port, int out_fd) : pid_(pid), port_(port) {
  forwarder_ = std::thread([out_fd] {
    char buffer[4096];
    while (true) {
      ssize_t n = read(out_fd, buffer, sizeof buffer);
      if (n <= 0) break;
      ssize_t written = write(STDERR_FILENO, buffer, static_cast<size_t>(n));
      (void)written;
    }
    close(out_fd);
  });
}

ServerProcess::~ServerProcess() {
  Stop();
}

int ServerProcess::Stop() {
  int status = 0;
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    status = WaitExit(pid_, std::chrono::milliseconds(5000));
    if (status == -2) {
      kill(pid_, SIGKILL);
      status = WaitExit(pid_, std::chrono::milliseconds(5000));
    }
    // Makes a second call, such as the destructor's after an explicit Stop, skip the signals and
    // return 0.
    pid_ = 0;
  }
  // Joined only after the child has been dealt with: the thread ends when the pipe's write side
  // closes, so joining first would wait on a running server.
  if (forwarder_.joinable()) forwarder_.join();
  return status;
}

std::unique_ptr<ServerProcess> ServerProcess::Start(const std::vector<std::string>& argv,
                                                    std::chrono::milliseconds timeout,
                                                    const std::vector<int>& cpus) {
  if (argv.empty()) return nullptr;
  int fds[2];
  // Close-on-exec keeps both pipe ends out of the server; the copy dup2 makes as its standard
  // output doesn't inherit the flag.
  if (pipe2(fds, O_CLOEXEC) != 0) return nullptr;
  pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return nullptr;
  }
  if (pid == 0) {
    // Pinned before execv, because the CPU mask survives it and passes on to the threads the
    // server starts. If pinning fails, the server runs unpinned.
    if (!cpus.empty()) {
      cpu_set_t set;
      CPU_ZERO(&set);
      for (int cpu : cpus) CPU_SET(cpu, &set);
      if (sched_setaffinity(0, sizeof set, &set) != 0)
        std::fprintf(stderr, "cannot pin the server to its CPUs: %s\n", std::strerror(errno));
    }
    dup2(fds[1], STDOUT_FILENO);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    // execv doesn't search PATH, so argv[0] must be a path to the program.
    execv(args[0], args.data());
    std::fprintf(stderr, "cannot start %s: %s\n", args[0], std::strerror(errno));
    // _exit skips the exit handlers and stdio buffers copied from the parent.
    _exit(127);
  }
  // With this end left open, the parent would never see end of file when the child dies before its
  // listening line.
  close(fds[1]);
  // Read byte by byte up to the start-up line, so that nothing after it is consumed here.
  std::string line;
  uint64_t deadline = MonotonicNs() + static_cast<uint64_t>(timeout.count()) * 1000000;
  while (true) {
    uint64_t now = MonotonicNs();
    if (now >= deadline) break;
    pollfd pfd{fds[0], POLLIN, 0};
    // Rounded up, so that a remainder below a millisecond waits 1 ms instead of polling with 0 in
    // a loop.
    int wait_ms = static_cast<int>((deadline - now) / 1000000) + 1;
    if (poll(&pfd, 1, wait_ms) <= 0) continue;
    char c;
    if (read(fds[0], &c, 1) != 1) break;
    if (c != '\n') {
      line.push_back(c);
      continue;
    }
    if (auto port = ParseListeningPort(line)) {
      std::fprintf(stderr, "%s\n", line.c_str());
      // The read end now belongs to the new object, so this path doesn't close it.
      return std::make_unique<ServerProcess>(pid, *port, fds[0]);
    }
    std::fprintf(stderr, "%s\n", line.c_str());
    line.clear();
  }
  // Reached on timeout or end of output. The child hasn't been reaped yet, so its pid is still its
  // own even if it has already exited.
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  close(fds[0]);
  return nullptr;
}

}  // namespace loadtest
