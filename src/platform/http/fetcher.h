#pragma once
// Requests to the studio service. Each App has one Fetcher: requests go to a worker thread, and
// their answers wait in an inbox until the App's next frame runs them (input phase), so game
// code only ever sees answers on the main thread and a frame never waits on the network.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace engine {
class App;
}

namespace http {

struct Request {
  std::string method = "GET";  // GET or POST
  std::string path;            // with its query, already escaped
  std::string body;            // POST only, sent as application/json
  size_t maxBodyBytes = 64 * 1024;  // a longer answer is cut off and reported, never kept
};

struct Response {
  int status = 0;     // 0: no answer
  std::string body;
  std::string error;  // empty when the service answered within the limits
  bool Ok() const { return error.empty() && status == 200; }
};

class Fetcher {
 public:
  explicit Fetcher(engine::App& app);
  ~Fetcher();
  Fetcher(const Fetcher&) = delete;
  Fetcher& operator=(const Fetcher&) = delete;

  // The App's fetcher.
  static Fetcher& Of(engine::App& app);

  // The studio service's address; with none set every request fails with an error.
  void SetAddress(const std::string& host, uint16_t port);
  bool HasAddress() const;
  // Seconds to connect and to wait for each read before a request fails.
  void SetTimeouts(double connect_seconds, double read_seconds);

  using Done = std::function<void(const Response&)>;
  // Queues `request`; `done` runs on the main thread during a later frame of this App (never
  // inside this call), also when the request failed.
  void Fetch(Request request, Done done);

  // Requests not yet answered by the worker.
  int Pending() const;
  // Tests: waits (wall time, at most `seconds`) until every queued request has its answer in
  // the inbox. True when so. Frames still have to run for the answers to be delivered.
  bool WaitAnswered(double seconds) const;
  // Runs the answers waiting in the inbox; the frame hook calls it.
  void Deliver();

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
  engine::App& app_;
  int hook_ = 0;
};

}  // namespace http
