#pragma once
// One advert a network keeps loaded for a placement: loads start in a frame (never inside the
// call that wants one, so consent given in the same frame travels with the request), a failed
// load is retried after a pause, a shown advert is replaced.
#include <optional>
#include <string>

#include "platform/ads/creative.h"

namespace engine {
class App;
}

namespace adnet {

class ReadySlot {
 public:
  ReadySlot(std::string network, std::string format, std::string unit)
      : network_(std::move(network)), format_(std::move(format)), unit_(std::move(unit)) {}

  // Called every frame while the network runs: starts a load when one is due (never with no
  // service to ask). Allocates nothing when there is nothing to do.
  void Tick(engine::App& app, Consent consent);
  void SetUnit(std::string unit) { unit_ = std::move(unit); }
  // Asks for a load in the next frame, even when a retry pause is running.
  void Want() { retry_at_ = 0; }
  bool Ready() const { return creative_.has_value(); }
  // The loaded advert, leaving the slot empty (a load follows in a later frame).
  std::optional<Creative> Take();

  static constexpr double kRetrySeconds = 10;

 private:
  std::string network_, format_, unit_;
  std::optional<Creative> creative_;
  bool loading_ = false;
  double retry_at_ = 0;  // unscaled App time
};

}  // namespace adnet
