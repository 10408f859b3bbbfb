#pragma once
// The --json output: one JSON object per line for each thing a client saw, with "t", "room",
// "client" and "kind", then the fields of that kind.
#include <fstream>
#include <ostream>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/room/value.h"
#include "sim/seen.h"

namespace sim {

// {"type": T, "value": V}: T a room value type name; V a list of such elements for an array.
// Floats are written with the shortest decimal that reads back as the same float; vector3 as
// [x, y, z], quaternion as [x, y, z, w], bytes as a list of numbers 0..255.
// Opens the JSON-lines log at `path` into `file` (nothing for an empty path); false, told on
// `story`, when it cannot be written.
bool OpenJsonLog(const std::string& path, std::ofstream& file, std::ostream& story);

nlohmann::ordered_json ValueToJson(const room::Value& value);
// An event payload as its list of elements; an event without payload has none.
nlohmann::ordered_json PayloadToJson(const room::Value& payload);

nlohmann::ordered_json ToJson(const Seen& seen);

// Writes each line at once; the stream is borrowed.
class JsonLines : public SeenSink {
 public:
  explicit JsonLines(std::ostream& out) : out_(out) {}
  void Take(const Seen& seen) override;

 private:
  std::ostream& out_;
};

}  // namespace sim
