/*
 * Fetches string settings over HTTP and serves them by key. FetchConfigs posts the request, and
 * its callback parses the answer, swaps in the new values and notifies the subscribers through
 * Completed. GetString reads whatever the last successful fetch left, so before the first one it
 * returns the fallback.
 */
#include "platform/remoteconfig/config_manager.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "platform/engine/app.h"
#include "platform/engine/log.h"
#include "platform/http/fetcher.h"

namespace remoteconfig {

std::optional<std::map<std::string, std::string>> ParseConfigValues(std::string_view text,
                                                                    std::string* error) {
  // Checked before parsing, so an oversized answer costs no parsing work. The limit itself is
  // allowed: 16384 bytes pass and 16385 are refused.
  if (text.size() > kMaxConfigBytes) {
    *error = fmt::format("configuration of {} bytes refused (at most {})", text.size(), kMaxConfigBytes);
    return std::nullopt;
  }
  // The false argument turns exceptions off. Malformed text yields a discarded value, which the
  // next check catches.
  const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) {
    *error = "configuration is not a JSON object";
    return std::nullopt;
  }
  std::map<std::string, std::string> values;
  for (const auto& [key, value] : j.items())
    if (value.is_string()) values[key] = value.get<std::string>();
  // An object without string values still counts as success and gives an empty map.
  return values;
}

ConfigManager& ConfigManager::Of(engine::App& app) {
  return app.State<ConfigManager>();
}

int ConfigManager::SubscribeFetchCompleted(Handler handler) {
  handlers_.emplace_back(next_id_, std::move(handler));
  // The first id is 1, and the counter moves on each time, so removing a handler does not free its
  // id for the next one.
  return next_id_++;
}

void ConfigManager::UnsubscribeFetchCompleted(int id) {
  std::erase_if(handlers_, [id](const auto& h) { return h.first == id; });
}

void ConfigManager::FetchConfigs(const UserAttributes&, const AppAttributes&) {
  const nlohmann::json body = {{"environment", environment_},
                               {"user", nlohmann::json::object()},
                               {"app", nlohmann::json::object()}};
  http::Request request;
  request.method = "POST";
  request.path = "/config";
  request.body = body.dump();
  request.maxBodyBytes = kMaxConfigBytes;
  // The manager lives as long as its App, and answers only arrive in that App's frames.
  http::Fetcher::Of(app_).Fetch(std::move(request), [this](const http::Response& r) {
    ConfigResponse response;
    // Holds the transport error, if there is one, in which case the body is not parsed. Otherwise
    // a failed parse fills it in for the log line.
    std::string why = r.error;
    if (why.empty()) {
      if (auto values = ParseConfigValues(r.body, &why)) {
        // The map is replaced, not merged, so a key missing from the new answer goes back to its
        // fallback.
        values_ = std::move(*values);
        response.requestOrigin = ConfigOrigin::Remote;
        response.status = ConfigRequestStatus::Success;
      }
    }
    if (response.status != ConfigRequestStatus::Success) {
      response.status = ConfigRequestStatus::Failed;
      app_.GetLog().Write(engine::LogLevel::Warning, "remote configuration: " + why, app_.Time());
    }
    Completed(response);
  });
}

void ConfigManager::Completed(const ConfigResponse& response) {
  auto snapshot = handlers_;  // a handler may unsubscribe
  // A handler removed during this loop is still called this time, and one added during it first
  // hears of the next fetch.
  for (auto& [id, handler] : snapshot) handler(response);
}

std::string ConfigManager::GetString(const std::string& key, const std::string& fallback) const {
  auto it = values_.find(key);
  return it == values_.end() ? fallback : it->second;
}

}  // namespace remoteconfig
