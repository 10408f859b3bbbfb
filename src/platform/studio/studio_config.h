#pragma once
// What the studio service serves: remote configuration values per environment and, per advert
// network ("A", "B", "C") and format ("banner", "interstitial", "rewarded"), a fill rate and the
// creatives. Read from a JSON file (prophunt-server --studio-config) or the built-in default.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace studio {

inline constexpr const char* kNetworks[] = {"A", "B", "C"};
inline constexpr const char* kFormats[] = {"banner", "interstitial", "rewarded"};

struct Creative {
  std::string id;     // [a-z0-9_]{1,48}; also names its image (/ads/image/<id>.png)
  std::string title;
  int seconds = 5;    // how long it plays (rewarded) or until it can be closed
  std::string click;  // http or https address
};

struct Inventory {
  double fill = 1.0;  // share of requests answered with a creative, 0..1
  std::vector<Creative> creatives;
};

struct StudioConfig {
  uint64_t seed = 1;  // fill draws replay with the same seed
  // environment -> key -> string value
  std::map<std::string, std::map<std::string, std::string>> environments;
  // network -> format -> inventory
  std::map<std::string, std::map<std::string, Inventory>> networks;
};

// The file's JSON; nullopt with *error naming the first fault. Values outside the listed
// forms are faults, not silently dropped.
std::optional<StudioConfig> ParseStudioConfig(std::string_view text, std::string* error);

// Every network and format filled, version "1.0" in "production".
StudioConfig DefaultStudioConfig();

bool IsCreativeId(std::string_view id);

}  // namespace studio
