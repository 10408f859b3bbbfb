#pragma once
// Programs a test starts and stops by their own pid: a child process whose stdout the test
// reads line by line, and a private redis-server on a free loopback port.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace test_support {

class ChildProcess {
 public:
  ChildProcess() = default;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess() { Stop(); }

  // Starts `argv` (argv[0] looked up on PATH) with `env` added to the environment; its
  // stderr goes to `stderr_file` (or nowhere).
  bool Start(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
             const std::string& stderr_file = "") {
    // Built before the fork: the child only execs.
    std::vector<char*> envp;
    for (char** e = environ; *e; ++e) envp.push_back(*e);
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    int fds[2];
    if (pipe(fds) != 0) return false;
    const pid_t pid = fork();
    if (pid == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlives a test binary that crashed
      close(fds[0]);
      dup2(fds[1], 1);
      const int err = stderr_file.empty() ? open("/dev/null", O_WRONLY)
                                          : open(stderr_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(err, 2);
      execvpe(args[0], args.data(), envp.data());
      _exit(127);
    }
    close(fds[1]);
    if (pid < 0) {
      close(fds[0]);
      return false;
    }
    pid_ = pid;
    out_ = fds[0];
    return true;
  }

  // The next line of its stdout, waiting up to `timeout`; nullopt at its end or timeout.
  std::optional<std::string> ReadLine(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
      if (const size_t nl = buffer_.find('\n'); nl != std::string::npos) {
        std::string line = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        return line;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (out_ < 0 || left.count() <= 0) return std::nullopt;
      pollfd p{out_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char chunk[512];
      const ssize_t n = read(out_, chunk, sizeof chunk);
      if (n <= 0) return std::nullopt;
      buffer_.append(chunk, static_cast<size_t>(n));
    }
  }

  pid_t pid() const { return pid_; }
  bool running() const { return pid_ > 0; }

  // Sends `signal` and reaps it (SIGTERM: a clean stop; SIGKILL: it dies on the spot).
  // Returns its wait status.
  int Signal(int signal) {
    if (pid_ <= 0) return 0;
    kill(pid_, signal);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    if (out_ >= 0) close(out_);
    out_ = -1;
    return status;
  }
  void Stop() { Signal(SIGTERM); }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string buffer_;
};

// A free TCP port on 127.0.0.1 (free when asked; the caller binds it soon after).
inline uint16_t FreeTcpPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  uint16_t port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  close(fd);
  return port;
}

inline bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  if (!path) return false;
  std::string dirs = path;
  for (size_t start = 0; start <= dirs.size();) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string file = dirs.substr(start, end - start) + "/" + program;
    if (access(file.c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

// redis-server on 127.0.0.1 and a free port, keeping nothing on disk, in a scratch folder.
class RedisServer {
 public:
  static bool Available() { return OnPath("redis-server"); }

  RedisServer() {
    std::string dir = (std::filesystem::temp_directory_path() / "prophunt-redis-XXXXXX").string();
    if (mkdtemp(dir.data())) dir_ = dir;
    port_ = FreeTcpPort();
  }
  ~RedisServer() {
    Stop();
    std::error_code ignored;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
  }

  // Starts it (again, on the same port) and waits until it answers PING.
  bool Start() {
    if (dir_.empty() || port_ == 0) return false;
    if (!process_.Start({"redis-server", "--port", std::to_string(port_), "--bind", "127.0.0.1",
                         "--save", "", "--appendonly", "no", "--dir", dir_}))
      return false;
    for (int i = 0; i < 500; ++i) {
      if (Ping()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  void Stop() { process_.Stop(); }

  uint16_t port() const { return port_; }
  std::string url() const { return "redis://127.0.0.1:" + std::to_string(port_); }

 private:
  bool Ping() const {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port_);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = false;
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        write(fd, "PING\r\n", 6) == 6) {
      pollfd p{fd, POLLIN, 0};
      char reply[16] = {};
      ok = poll(&p, 1, 1000) == 1 && read(fd, reply, sizeof reply - 1) > 0 &&
           std::string(reply).rfind("+PONG", 0) == 0;
    }
    close(fd);
    return ok;
  }

  std::string dir_;
  uint16_t port_ = 0;
  ChildProcess process_;
};

}  // namespace test_support
