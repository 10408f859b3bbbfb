/*
 * Reads the player's name from settings; the fallback is drawn first, even when a name is stored.
 */
#include "data/stored_keys.h"

#include "platform/engine/app.h"

namespace data::keys {

std::string DefaultPlayerName(engine::App& app) {
  return "Player" + std::to_string(app.RandomInt(0, 999));
}

std::string ReadPlayerName(engine::App& app) {
  return app.Settings().GetString(playerName, DefaultPlayerName(app));
}

}  // namespace data::keys
