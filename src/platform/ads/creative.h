#pragma once
// One advert as a network received it: what the studio service sent, checked, with its picture
// decoded. Everything here came over the network: the checks below are the only way in.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class App;
}

namespace adnet {

inline constexpr size_t kMaxCreativeBytes = 4 * 1024;      // the creative's JSON
inline constexpr size_t kMaxPictureBytes = 256 * 1024;     // its PNG
inline constexpr int kMaxPictureSide = 1024;               // texels per side

struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;  // top row first
};

struct Creative {
  std::string id;     // [a-z0-9_]{1,48}
  std::string title;  // printable, at most 80 bytes
  int seconds = 5;    // 1..60
  std::string click;  // http(s)://host...
  Picture picture;
};

// The service's JSON for one creative; nullopt with *error for anything outside the forms above.
std::optional<Creative> ParseCreative(std::string_view json, std::string* error);
// An http or https address with a host and no spaces or control characters, at most 512 bytes.
bool IsClickAddress(std::string_view url);
// PNG bytes into RGBA, refusing files over kMaxPictureBytes or sides over kMaxPictureSide
// before decoding.
bool DecodePicture(std::string_view png, Picture* out, std::string* error);

enum class Consent { None, Yes, No };
const char* ConsentText(Consent c);  // "none", "true", "false"

// Asks the studio service for one creative of `network` and `format` and fetches its picture.
// `done` runs on the main thread: a creative, or nullopt and why (no fill, service down,
// garbage). Consent travels with the request.
using CreativeDone = std::function<void(std::optional<Creative>, const std::string& why)>;
void FetchCreative(engine::App& app, const std::string& network, const std::string& format,
                   const std::string& unit, Consent consent, CreativeDone done);

}  // namespace adnet
