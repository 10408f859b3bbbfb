/*
 * Answers configuration, advert and picture requests over HTTP while the owner reads the records
 * or changes settings from its own thread. Start binds the port and launches the listener;
 * handlers and public methods then meet in Impl, whose changing state is guarded by one mutex. An
 * advert request draws against the fill rate, takes the next creative in turn and is logged either
 * way. Destruction releases held requests, stops the server and joins the thread, in that order.
 */
#include "platform/studio/studio_service.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <random>
#include <thread>

#include <fmt/format.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "platform/studio/creative_images.h"

namespace studio {

// The route handlers keep a raw pointer to this object, so it must outlive the thread. Moving the
// unique_ptr that owns it does not change its address. The port is set before Start returns and
// not changed afterwards, so it is read without the lock.
struct StudioService::Impl {
  mutable std::mutex mutex;
  std::condition_variable released;
  StudioConfig config;
  std::mt19937_64 rng;
  std::map<std::string, size_t> next_creative;  // network/format -> round-robin position
  std::vector<AdRequestRecord> requests;
  int config_requests = 0;
  bool held = false;
  httplib::Server http;
  std::thread thread;
  uint16_t port = 0;

  void WaitWhileHeld() {
    std::unique_lock lock(mutex);
    // Waiting gives up the mutex, so Release can take it. A timeout is not an error: the request
    // simply goes on. The lock ends with this method, which lets the handlers take the
    // non-recursive mutex again.
    released.wait_for(lock, std::chrono::seconds(10), [&] { return !held; });
  }

  void Config(const httplib::Request& request, httplib::Response& response) {
    WaitWhileHeld();
    // Malformed JSON gives a discarded value, which is not an object, so the request is answered
    // for "production" like one that names no environment.
    const nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
    std::string env = "production";
    if (body.is_object() && body.contains("environment") && body["environment"].is_string())
      env = body["environment"].get<std::string>();
    nlohmann::json values = nlohmann::json::object();
    {
      std::lock_guard lock(mutex);
      ++config_requests;
      // An unknown environment leaves the object empty, and the answer is {} with a normal status.
      if (auto it = config.environments.find(env); it != config.environments.end())
        for (const auto& [k, v] : it->second) values[k] = v;
    }
    response.set_content(values.dump(), "application/json");
  }

  void Fill(const httplib::Request& request, httplib::Response& response) {
    WaitWhileHeld();
    AdRequestRecord record{request.get_param_value("network"), request.get_param_value("format"),
                           request.get_param_value("unit"), request.get_param_value("consent"),
                           false};
    // Held to the end because chosen points into config, and the generator, the positions and the
    // log all change below.
    std::lock_guard lock(mutex);
    const Creative* chosen = nullptr;
    auto net = config.networks.find(record.network);
    if (net != config.networks.end()) {
      auto inv = net->second.find(record.format);
      if (inv != net->second.end() && !inv->second.creatives.empty()) {
        // The draw lies in [0, 1), so a rate of 0 never fills and a rate of 1 does. Requests
        // without a matching creative list skip the draw and leave the seeded sequence where it
        // was.
        const double draw = std::uniform_real_distribution<double>(0.0, 1.0)(rng);
        if (draw < inv->second.fill) {
          // Starts at 0 and moves on only when a request is filled: three creatives are served as
          // 0, 1, 2, 0.
          size_t& at = next_creative[record.network + "/" + record.format];
          chosen = &inv->second.creatives[at++ % inv->second.creatives.size()];
        }
      }
    }
    record.filled = chosen != nullptr;
    requests.push_back(record);
    // At 100001 records the oldest 50000 go and 50001 stay. Dropping them in bulk makes the costly
    // shift of the vector rare.
    if (requests.size() > 100000) requests.erase(requests.begin(), requests.begin() + 50000);
    if (!chosen) {
      response.status = 204;
      return;
    }
    nlohmann::json j = {{"id", chosen->id},
                        {"title", chosen->title},
                        {"seconds", chosen->seconds},
                        {"click", chosen->click}};
    response.set_content(j.dump(), "application/json");
  }

  void Image(const httplib::Request& request, httplib::Response& response) {
    const std::string id = request.matches[1];
    bool known = false, banner = false;
    {
      std::lock_guard lock(mutex);
      // The search does not stop at the first hit, since one id may be listed under several
      // formats and a single banner listing decides the picture's size.
      for (const auto& [net, formats] : config.networks)
        for (const auto& [format, inv] : formats)
          for (const Creative& c : inv.creatives)
            if (c.id == id) {
              known = true;
              banner = banner || format == "banner";
            }
    }
    if (!known) {
      response.status = 404;
      return;
    }
    // Runs after the lock is gone, so encoding a picture does not hold up other requests.
    response.set_content(banner ? CreativePng(id, 320, 50) : CreativePng(id, 320, 200), "image/png");
  }
};

StudioService::StudioService(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

std::unique_ptr<StudioService> StudioService::Start(StudioConfig config, const std::string& bind,
                                                     uint16_t port, std::string* error) {
  auto impl = std::make_unique<Impl>();
  impl->rng.seed(config.seed);
  impl->config = std::move(config);
  Impl* m = impl.get();
  m->http.Post("/config", [m](const httplib::Request& q, httplib::Response& r) { m->Config(q, r); });
  m->http.Get("/ads/fill", [m](const httplib::Request& q, httplib::Response& r) { m->Fill(q, r); });
  m->http.Get(R"(/ads/image/([a-z0-9_]{1,48})\.png)",
              [m](const httplib::Request& q, httplib::Response& r) { m->Image(q, r); });
  m->http.set_payload_max_length(64 * 1024);
  // Brings both calls to one form, the port or -1. Binding here, before the thread exists, lets
  // Start report the failure to its caller.
  const int bound = port == 0 ? m->http.bind_to_any_port(bind)
                              : (m->http.bind_to_port(bind, port) ? port : -1);
  if (bound <= 0) {
    *error = fmt::format("studio service cannot listen on {}:{}", bind, port);
    return nullptr;
  }
  m->port = static_cast<uint16_t>(bound);
  m->thread = std::thread([m] { m->http.listen_after_bind(); });
  // stop() before the loop runs would be lost, and the destructor would then wait forever.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!m->http.is_running() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::yield();
  // The constructor is private, so make_unique could not call it.
  return std::unique_ptr<StudioService>(new StudioService(std::move(impl)));
}

StudioService::~StudioService() {
  // Comes first because a handler still waiting in WaitWhileHeld would delay the join until its
  // timeout.
  Release();
  impl_->http.stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

uint16_t StudioService::port() const {
  return impl_->port;
}

std::vector<AdRequestRecord> StudioService::Requests() const {
  std::lock_guard lock(impl_->mutex);
  // Copied under the lock, so the caller gets a snapshot that later requests do not alter.
  return impl_->requests;
}

int StudioService::ConfigRequests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->config_requests;
}

void StudioService::SetFill(const std::string& network, const std::string& format, double fill) {
  std::lock_guard lock(impl_->mutex);
  // Creates a missing network or format. Its creative list is then empty, so requests for it still
  // get 204.
  impl_->config.networks[network][format].fill = fill;
}

void StudioService::SetValue(const std::string& environment, const std::string& key,
                             const std::string& value) {
  std::lock_guard lock(impl_->mutex);
  impl_->config.environments[environment][key] = value;
}

void StudioService::Hold() {
  std::lock_guard lock(impl_->mutex);
  impl_->held = true;
}

void StudioService::Release() {
  {
    // Changing the flag under the mutex keeps a waiter from missing the wake-up between its test
    // and its sleep. Several handlers may be waiting, hence notify_all.
    std::lock_guard lock(impl_->mutex);
    impl_->held = false;
  }
  impl_->released.notify_all();
}

}  // namespace studio
