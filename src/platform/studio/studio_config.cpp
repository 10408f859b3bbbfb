/*
 * Builds the studio configuration from JSON text or from built-in values. Parsing is all or
 * nothing: a local object is filled step by step and returned only if every check passes, while
 * the first fault writes *error and ends the parse. The error pointer must therefore be valid.
 * Sections that are absent keep the defaults of their structs.
 */
#include "platform/studio/studio_config.h"

#include <algorithm>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace studio {

namespace {

using nlohmann::json;

constexpr size_t kMaxFileBytes = 1 << 20;
constexpr size_t kMaxText = 200;

// Takes an array of exactly three names, so a list that grows stops compiling here until the bound
// is changed. The match is by content and case-sensitive.
bool Known(const char* const (&names)[3], const std::string& name) {
  return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

bool ParseCreative(const json& j, Creative* c, std::string* error) {
  // The comma operator stores the message first and then yields the value after it as the result;
  // the later checks use the same form with nullopt.
  if (!j.is_object()) return *error = "a creative is not an object", false;
  auto text = [&](const char* key, std::string* out) {
    auto it = j.find(key);
    // The tests run left to right, so the iterator is valid and the type is a string before its
    // size is read. The limit counts bytes, not characters.
    if (it == j.end() || !it->is_string() || it->get_ref<const std::string&>().size() > kMaxText)
      return *error = fmt::format("creative field \"{}\" is not a short string", key), false;
    *out = it->get<std::string>();
    return true;
  };
  // Stops at the first bad field, so the error names that one. The creative may be half filled by
  // then, and the caller discards it.
  if (!text("id", &c->id) || !text("title", &c->title) || !text("click", &c->click)) return false;
  if (!IsCreativeId(c->id)) return *error = fmt::format("creative id \"{}\" is not [a-z0-9_]", c->id), false;
  auto s = j.find("seconds");
  // A JSON 30.0 is refused because it is not stored as an integer. The range check also ensures
  // that the value fits the int read below.
  if (s == j.end() || !s->is_number_integer() || s->get<int64_t>() < 1 || s->get<int64_t>() > 60)
    return *error = fmt::format("creative \"{}\": seconds must be 1..60", c->id), false;
  c->seconds = s->get<int>();
  return true;
}

}  // namespace

bool IsCreativeId(std::string_view id) {
  // The empty test is needed because all_of is true for an empty range. The image route in the
  // service accepts the same characters and length, so change both together.
  return !id.empty() && id.size() <= 48 && std::all_of(id.begin(), id.end(), [](char ch) {
    return (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '_';
  });
}

std::optional<StudioConfig> ParseStudioConfig(std::string_view text, std::string* error) {
  if (text.size() > kMaxFileBytes) {
    *error = "studio configuration larger than 1 MiB";
    return std::nullopt;
  }
  // With false as the third argument, malformed text gives a discarded value instead of an
  // exception.
  const json j = json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) {
    *error = "studio configuration is not a JSON object";
    return std::nullopt;
  }
  StudioConfig config;
  if (auto seed = j.find("seed"); seed != j.end()) {
    // The parser stores non-negative integers as unsigned, so 0 passes while -1 and 1.5 fail.
    if (!seed->is_number_unsigned()) return *error = "\"seed\" is not a whole number", std::nullopt;
    config.seed = seed->get<uint64_t>();
  }
  if (auto envs = j.find("environments"); envs != j.end()) {
    if (!envs->is_object()) return *error = "\"environments\" is not an object", std::nullopt;
    for (const auto& [env, values] : envs->items()) {
      if (!values.is_object()) return *error = fmt::format("environment \"{}\" is not an object", env), std::nullopt;
      for (const auto& [key, value] : values.items()) {
        if (!value.is_string() || value.get_ref<const std::string&>().size() > kMaxText)
          return *error = fmt::format("\"{}\" of \"{}\" is not a short string", key, env), std::nullopt;
        // The environment's entry appears with its first key, so an empty environment object
        // leaves none.
        config.environments[env][key] = value.get<std::string>();
      }
    }
  }
  if (auto nets = j.find("networks"); nets != j.end()) {
    if (!nets->is_object()) return *error = "\"networks\" is not an object", std::nullopt;
    for (const auto& [net, formats] : nets->items()) {
      if (!Known(kNetworks, net) || !formats.is_object())
        return *error = fmt::format("unknown network \"{}\" (A, B or C)", net), std::nullopt;
      for (const auto& [format, inv] : formats.items()) {
        if (!Known(kFormats, format) || !inv.is_object())
          return *error = fmt::format("unknown format \"{}\" of network {}", format, net), std::nullopt;
        // Starts from the defaults: without "fill" the rate is 1.0, and without "creatives" the
        // list is empty.
        Inventory inventory;
        if (auto fill = inv.find("fill"); fill != inv.end()) {
          if (!fill->is_number() || fill->get<double>() < 0 || fill->get<double>() > 1)
            return *error = fmt::format("fill of {} {} is not in 0..1", net, format), std::nullopt;
          inventory.fill = fill->get<double>();
        }
        if (auto list = inv.find("creatives"); list != inv.end()) {
          if (!list->is_array() || list->size() > 64)
            return *error = fmt::format("creatives of {} {}: an array of at most 64", net, format), std::nullopt;
          for (const json& c : *list) {
            Creative creative;
            // ParseCreative has already written the message.
            if (!ParseCreative(c, &creative, error)) return std::nullopt;
            inventory.creatives.push_back(std::move(creative));
          }
        }
        config.networks[net][format] = std::move(inventory);
      }
    }
  }
  return config;
}

StudioConfig DefaultStudioConfig() {
  StudioConfig config;
  config.environments["production"]["version"] = "1.0";
  const char* titles[3][3] = {
      {"Crate Crusher", "Lamp Lords", "Teapot Tactics"},
      {"Sofa Siege", "Kettle Quest", "Barrel Brawl"},
      {"Chair Chase", "Plant Panic", "Clock Clash"},
  };
  // These values do not pass through ParseStudioConfig, so edits here must keep to its limits by
  // hand.
  for (int n = 0; n < 3; ++n)
    for (int f = 0; f < 3; ++f) {
      Inventory& inv = config.networks[kNetworks[n]][kFormats[f]];
      inv.fill = 1.0;
      Creative c;
      // Lowercase because IsCreativeId refuses capitals: n = 0 and f = 2 give "a_rewarded".
      c.id = fmt::format("{}_{}", std::string(1, static_cast<char>('a' + n)), kFormats[f]);
      c.title = titles[n][f];
      // f follows the order of kFormats: 30 for banner, 3 for interstitial, 5 for rewarded.
      c.seconds = f == 0 ? 30 : (f == 1 ? 3 : 5);
      c.click = fmt::format("https://studio.example/{}", c.id);
      inv.creatives.push_back(std::move(c));
    }
  return config;
}

}  // namespace studio
