#pragma once
// The studio HTTP service on a thread of its own:
//   POST /config  {"environment": E, "user": {...}, "app": {...}} -> {"version": "1.0", ...}
//   GET  /ads/fill?network=A&format=banner&unit=U&consent=true|false|none
//        -> 200 {"id","title","seconds","click"} or 204 when the draw against the fill rate fails
//   GET  /ads/image/<id>.png -> the creative's picture
// Every advert request's consent is recorded, so a test can see it was honoured.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/studio/studio_config.h"

namespace studio {

struct AdRequestRecord {
  std::string network, format, unit, consent;
  bool filled = false;
};

class StudioService {
 public:
  // Binds `bind`:`port` (0: a free port) and serves. Null with *error when it cannot bind.
  static std::unique_ptr<StudioService> Start(StudioConfig config, const std::string& bind,
                                               uint16_t port, std::string* error);
  ~StudioService();  // stops serving and joins its thread

  uint16_t port() const;

  std::vector<AdRequestRecord> Requests() const;
  int ConfigRequests() const;

  // Changes while serving (tests set fill rates and versions per case).
  void SetFill(const std::string& network, const std::string& format, double fill);
  void SetValue(const std::string& environment, const std::string& key, const std::string& value);
  // While held, every answer waits (at most 10 s) until Release: a slow service.
  void Hold();
  void Release();

 private:
  struct Impl;
  explicit StudioService(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace studio
