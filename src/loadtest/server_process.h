#pragma once
// A relay server run as a child process for the length of a load run.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace loadtest {

// Finds the port in a start-up line such as "... listening on 127.0.0.1:40123".
std::optional<uint16_t> ParseListeningPort(const std::string& line);

class ServerProcess {
 public:
  // Starts argv[0] with argv, waits for its "listening on HOST:PORT" line on standard output and
  // then forwards the rest of its output to our standard error. nullopt (child stopped) when the
  // line does not come within `timeout`.
  static std::unique_ptr<ServerProcess> Start(const std::vector<std::string>& argv,
                                              std::chrono::milliseconds timeout);
  ServerProcess(int pid, uint16_t port, int out_fd);
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;
  ~ServerProcess();  // stops the child

  int pid() const { return pid_; }
  uint16_t port() const { return port_; }
  // SIGTERM, then SIGKILL if it has not exited after a grace time; returns its exit status.
  int Stop();

 private:
  int pid_ = 0;
  uint16_t port_ = 0;
  std::thread forwarder_;
};

// The directory of the running executable, with a trailing '/'.
std::string ExecutableDir();

}  // namespace loadtest
