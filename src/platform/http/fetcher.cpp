/*
 * Carries HTTP requests from the main thread to one worker thread and brings the answers back.
 * Fetch queues a job and starts the worker on first need; the worker takes jobs in order, performs
 * each without holding the lock and leaves the answer in the inbox. A frame hook in the input
 * phase empties the inbox and runs the callbacks. One mutex guards the queues, the count and the
 * settings both threads use, and one condition variable signals new work, finished answers and the
 * stop.
 */
#include "platform/http/fetcher.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include <fmt/format.h>
#include <httplib.h>

#include "platform/engine/app.h"

namespace http {

struct Fetcher::Shared {
  struct Job {
    Request request;
    Done done;
  };
  struct Answer {
    Response response;
    Done done;
  };

  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  std::deque<Job> jobs;
  std::deque<Answer> inbox;
  int pending = 0;  // queued or being fetched
  bool stop = false;
  std::string host;
  uint16_t port = 0;
  double connect_seconds = 2, read_seconds = 5;
  std::thread worker;

  void Run() {
    for (;;) {
      Job job;
      std::string h;
      uint16_t p;
      double ct, rt;
      {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return stop || !jobs.empty(); });
        // Tested before the queue is touched, so a stop ends the worker even with jobs waiting.
        if (stop) return;
        job = std::move(jobs.front());
        jobs.pop_front();
        // Copied under the lock, so SetAddress or SetTimeouts during a fetch takes effect from the
        // next job on.
        h = host;
        p = port;
        ct = connect_seconds;
        rt = read_seconds;
      }
      Response r = Perform(job.request, h, p, ct, rt);
      std::lock_guard lock(mutex);
      inbox.push_back(Answer{std::move(r), std::move(job.done)});
      // Lowered under the same lock as the push above: when WaitAnswered sees zero, the last
      // answer is already in the inbox.
      --pending;
      changed.notify_all();
    }
  }

  static Response Perform(const Request& q, const std::string& h, uint16_t p, double ct,
                          double rt) {
    Response r;
    if (p == 0) {
      r.error = "no studio service address";
      return r;
    }
    httplib::Client client(h, p);
    auto usec = [](double s) { return std::chrono::microseconds(static_cast<int64_t>(s * 1e6)); };
    client.set_connection_timeout(usec(ct));
    client.set_read_timeout(usec(rt));
    client.set_write_timeout(usec(rt));
    client.set_keep_alive(false);
    bool too_long = false;
    auto receive = [&](const char* data, size_t length) {
      // Checked before appending, so the body never grows past the limit: with 60000 bytes held
      // and a limit of 65536, a piece of 8000 is refused. Returning false makes httplib abandon
      // the transfer.
      if (r.body.size() + length > q.maxBodyBytes) {
        too_long = true;
        return false;
      }
      r.body.append(data, length);
      return true;
    };
    auto finish = [&](httplib::Result result) {
      // Tested first, because an abandoned transfer also comes back as a failed result, whose
      // general error would hide the real reason.
      if (too_long) {
        r.body.clear();
        r.error = fmt::format("answer longer than {} bytes", q.maxBodyBytes);
      } else if (!result) {
        r.body.clear();
        r.error = httplib::to_string(result.error());
      } else {
        r.status = result->status;
        // A 204 carries no error, yet Ok() is false for it since that asks for 200. Other statuses
        // keep their body beside the error.
        if (r.status != 200 && r.status != 204) r.error = fmt::format("status {}", r.status);
      }
      return r;
    };
    if (q.method == "POST") {
      httplib::Request req;
      req.method = "POST";
      req.path = q.path;
      req.body = q.body;
      req.set_header("Content-Type", "application/json");
      req.content_receiver = [&](const char* data, size_t length, uint64_t, uint64_t) {
        return receive(data, length);
      };
      return finish(client.send(req));
    }
    return finish(client.Get(q.path, [&](const char* data, size_t length) { return receive(data, length); }));
  }
};

Fetcher::Fetcher(engine::App& app) : shared_(std::make_shared<Shared>()), app_(app) {
  // Captures nothing: the App copies a hook each frame, and a small capture-free one is
  // copied without allocating.
  hook_ = app_.AddFrameHook(engine::FramePhase::Input,
                            [](engine::App& a, double) { Fetcher::Of(a).Deliver(); });
}

Fetcher::~Fetcher() {
  {
    std::lock_guard lock(shared_->mutex);
    shared_->stop = true;
    shared_->jobs.clear();
    shared_->changed.notify_all();
  }
  // Joined after the lock is released, since the worker needs the mutex to post its last answer
  // and see the stop. A request in flight is waited for; answers left in the inbox are dropped
  // without their callbacks.
  if (shared_->worker.joinable()) shared_->worker.join();
}

Fetcher& Fetcher::Of(engine::App& app) {
  return app.State<Fetcher>();
}

void Fetcher::SetAddress(const std::string& host, uint16_t port) {
  std::lock_guard lock(shared_->mutex);
  shared_->host = host;
  shared_->port = port;
}

bool Fetcher::HasAddress() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->port != 0;
}

void Fetcher::SetTimeouts(double connect_seconds, double read_seconds) {
  std::lock_guard lock(shared_->mutex);
  shared_->connect_seconds = connect_seconds;
  shared_->read_seconds = read_seconds;
}

void Fetcher::Fetch(Request request, Done done) {
  std::lock_guard lock(shared_->mutex);
  if (shared_->port == 0) {  // no service: fail in the next frame without starting a thread
    Response r;
    r.error = "no studio service address";
    // Not counted in pending, as the worker never sees it.
    shared_->inbox.push_back(Shared::Answer{std::move(r), std::move(done)});
    return;
  }
  // The raw pointer holds because the destructor joins the thread before shared_ is released.
  if (!shared_->worker.joinable()) shared_->worker = std::thread([s = shared_.get()] { s->Run(); });
  shared_->jobs.push_back(Shared::Job{std::move(request), std::move(done)});
  ++shared_->pending;
  shared_->changed.notify_all();
}

int Fetcher::Pending() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->pending;
}

bool Fetcher::WaitAnswered(double seconds) const {
  std::unique_lock lock(shared_->mutex);
  return shared_->changed.wait_for(lock, std::chrono::duration<double>(seconds),
                                   [&] { return shared_->pending == 0; });
}

void Fetcher::Deliver() {
  {
    std::lock_guard lock(shared_->mutex);
    if (shared_->inbox.empty()) return;  // the usual frame: nothing arrived, nothing allocated
  }
  std::deque<Shared::Answer> ready;
  {
    std::lock_guard lock(shared_->mutex);
    // Taken out so that callbacks run without the lock: a callback may call Fetch, which locks the
    // same mutex. Answers added meanwhile wait for the next Deliver.
    ready.swap(shared_->inbox);
  }
  for (Shared::Answer& a : ready)
    if (a.done) a.done(a.response);
}

}  // namespace http
