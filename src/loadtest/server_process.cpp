#include "loadtest/server_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <regex>

#include "loadtest/harness.h"

namespace loadtest {

std::optional<uint16_t> ParseListeningPort(const std::string& line) {
  static const std::regex pattern(R"(listening on [^\s:]+:(\d{1,5})\b)");
  std::smatch match;
  if (!std::regex_search(line, match, pattern)) return std::nullopt;
  unsigned long port = std::stoul(match[1].str());
  if (port == 0 || port > 65535) return std::nullopt;
  return static_cast<uint16_t>(port);
}

std::string ExecutableDir() {
  char buffer[4096];
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return "./";
  std::string path(buffer, static_cast<size_t>(n));
  return path.substr(0, path.rfind('/') + 1);
}

namespace {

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
    pid_ = 0;
  }
  if (forwarder_.joinable()) forwarder_.join();
  return status;
}

std::unique_ptr<ServerProcess> ServerProcess::Start(const std::vector<std::string>& argv,
                                                    std::chrono::milliseconds timeout) {
  if (argv.empty()) return nullptr;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return nullptr;
  pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return nullptr;
  }
  if (pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    std::fprintf(stderr, "cannot start %s: %s\n", args[0], std::strerror(errno));
    _exit(127);
  }
  close(fds[1]);
  // Read byte by byte up to the start-up line, so that nothing after it is consumed here.
  std::string line;
  uint64_t deadline = MonotonicNs() + static_cast<uint64_t>(timeout.count()) * 1000000;
  while (true) {
    uint64_t now = MonotonicNs();
    if (now >= deadline) break;
    pollfd pfd{fds[0], POLLIN, 0};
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
      return std::make_unique<ServerProcess>(pid, *port, fds[0]);
    }
    std::fprintf(stderr, "%s\n", line.c_str());
    line.clear();
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  close(fds[0]);
  return nullptr;
}

}  // namespace loadtest
