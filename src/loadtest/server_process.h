#pragma once
// A relay server run as a child process for the length of a load run.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace loadtest {

// Finds the port in a start-up line such as "... listening on 127.0.0.1:40123".
std::optional<uint16_t> ParseListeningPort(const std::string& line);

// CPU numbers of a list such as "0-3,8" (taskset's form), ascending and without repeats;
// nullopt when the text is not such a list.
std::optional<std::vector<int>> ParseCpuList(const std::string& text);
// --server-cpus LIST: the CPUs of a started server, parsed into `cpus` (left empty: any).
CLI::Option* AddServerCpusOption(CLI::App& app, std::vector<int>& cpus);

class ServerProcess {
 public:
  // Starts argv[0] with argv, waits for its "listening on HOST:PORT" line on standard output and
  // then forwards the rest of its output to our standard error. nullopt (child stopped) when the
  // line does not come within `timeout`. With `cpus`, the child runs on those CPUs only, so a
  // benchmark can keep it apart from the load tool's.
  static std::unique_ptr<ServerProcess> Start(const std::vector<std::string>& argv,
                                              std::chrono::milliseconds timeout,
                                              const std::vector<int>& cpus = {});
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

// A fresh random join token key in a file only this user can read, for a server started with
// --game-servers; removed on destruction (or sooner with Remove(), once the server has read it).
// The key itself is never printed.
class TokenKeyFile {
 public:
  // nullptr when no file could be written.
  static std::unique_ptr<TokenKeyFile> Create();
  explicit TokenKeyFile(std::string path) : path_(std::move(path)) {}
  TokenKeyFile(const TokenKeyFile&) = delete;
  TokenKeyFile& operator=(const TokenKeyFile&) = delete;
  ~TokenKeyFile() { Remove(); }

  const std::string& path() const { return path_; }
  void Remove();

 private:
  std::string path_;
};

// The directory of the running executable, with a trailing '/'.
std::string ExecutableDir();

}  // namespace loadtest
