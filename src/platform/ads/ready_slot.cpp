/*
 * Loads one advert at a time into a slot: Tick starts the request, its answer fills the slot or
 * sets a retry time, and Take empties it so that a later Tick loads again.
 */
#include "platform/ads/ready_slot.h"

#include "platform/engine/app.h"
#include "platform/engine/log.h"
#include "platform/http/fetcher.h"

namespace adnet {

void ReadySlot::Tick(engine::App& app, Consent consent) {
  if (creative_ || loading_ || app.UnscaledTime() < retry_at_) return;
  if (!http::Fetcher::Of(app).HasAddress()) return;
  loading_ = true;
  // Slots belong to per-App network state, which lives as long as the App whose frames deliver.
  FetchCreative(app, network_, format_, unit_, consent,
                [this, &app](std::optional<Creative> c, const std::string& why) {
                  loading_ = false;
                  if (c) {
                    creative_ = std::move(c);
                    return;
                  }
                  // A failure at 42 s allows the next try at 52 s. Unscaled time keeps the pause
                  // running while the game's time scale is 0.
                  retry_at_ = app.UnscaledTime() + kRetrySeconds;
                  app.GetLog().Write(engine::LogLevel::Info,
                                     "advert network " + network_ + " " + format_ + ": " + why,
                                     app.Time());
                });
}

std::optional<Creative> ReadySlot::Take() {
  std::optional<Creative> c = std::move(creative_);
  // Moving from an optional leaves it engaged, so without the reset Ready() would stay true and
  // Tick would never reload.
  creative_.reset();
  return c;
}

}  // namespace adnet
