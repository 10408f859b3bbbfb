// Every parser of studio-service data: a creative, its picture, the remote configuration, a
// version number, the click-through check and the service's own configuration file. The first
// byte picks one; the rest is its input. Nothing may crash, hang or trip a sanitizer, and what
// a parser accepts must hold its promises.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ads/config_setting.h"
#include "platform/ads/creative.h"
#include "platform/remoteconfig/config_manager.h"
#include "platform/studio/studio_config.h"

namespace {

void Require(bool held) {
  if (!held) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string why;
  switch (data[0] % 6) {
    case 0:
      if (auto c = adnet::ParseCreative(input, &why)) {
        Require(adnet::IsClickAddress(c->click));
        Require(c->seconds >= 1 && c->seconds <= 60 && c->title.size() <= 80);
      }
      break;
    case 1: {
      adnet::Picture p;
      if (adnet::DecodePicture(input, &p, &why))
        Require(p.width <= adnet::kMaxPictureSide && p.height <= adnet::kMaxPictureSide &&
                p.rgba.size() == static_cast<size_t>(p.width) * p.height * 4);
      break;
    }
    case 2:
      remoteconfig::ParseConfigValues(input, &why);
      break;
    case 3:
      if (auto v = ads::ParseVersion(input)) {
        Require(v->size() >= 2 && v->size() <= 4);
        Require(ads::CompareVersions(*v, *v) == 0);
      }
      break;
    case 4:
      adnet::IsClickAddress(input);
      break;
    case 5:
      studio::ParseStudioConfig(input, &why);
      break;
  }
  return 0;
}
