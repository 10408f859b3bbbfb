#pragma once
// Remote configuration: string values by key for an environment, fetched from the studio
// service on the fetcher's worker. The fetch-completed event fires on the main thread, also
// when the fetch failed (status Failed, the values kept as they were).
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class App;
}

namespace remoteconfig {

inline constexpr size_t kMaxConfigBytes = 16 * 1024;

struct UserAttributes {};
struct AppAttributes {};

enum class ConfigOrigin { Default, Remote };
enum class ConfigRequestStatus { None, Pending, Failed, Success };

struct ConfigResponse {
  ConfigOrigin requestOrigin = ConfigOrigin::Default;
  ConfigRequestStatus status = ConfigRequestStatus::None;
};

// The service's answer: a JSON object of keys to strings; keys with other values are left out.
// nullopt with *error when it is not such an object or over kMaxConfigBytes.
std::optional<std::map<std::string, std::string>> ParseConfigValues(std::string_view text,
                                                                    std::string* error);

class ConfigManager {
 public:
  explicit ConfigManager(engine::App& app) : app_(app) {}
  static ConfigManager& Of(engine::App& app);

  void SetEnvironmentID(const std::string& environmentId) { environment_ = environmentId; }
  const std::string& EnvironmentID() const { return environment_; }

  using Handler = std::function<void(const ConfigResponse&)>;
  int SubscribeFetchCompleted(Handler handler);
  void UnsubscribeFetchCompleted(int id);
  int Subscribers() const { return static_cast<int>(handlers_.size()); }

  void FetchConfigs(const UserAttributes& user, const AppAttributes& app);

  // The fetched application configuration's value of `key`, or `fallback`.
  std::string GetString(const std::string& key, const std::string& fallback) const;

 private:
  void Completed(const ConfigResponse& response);

  engine::App& app_;
  std::string environment_ = "production";
  std::map<std::string, std::string> values_;
  std::vector<std::pair<int, Handler>> handlers_;
  int next_id_ = 1;
};

}  // namespace remoteconfig
