/*
 * Fetches the one set of receiver references kept per App.
 */
#include "data/reward_receivers.h"

#include "platform/engine/app.h"

namespace data {

RewardReceivers& RewardReceivers::Of(engine::App& app) {
  return app.State<RewardReceivers>();
}

}  // namespace data
