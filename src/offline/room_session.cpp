/*
 * Reaches the App's room client for the scene managers, asking it to leave only when it is in a
 * room.
 */
#include "offline/room_session.h"

#include "platform/engine/app.h"
#include "platform/room/app_client.h"

namespace offline {

void LeaveRoom(engine::App& app, bool becomeInactive) {
  room::Client& client = room::AppClient(app);
  if (client.InRoom()) client.LeaveRoom(becomeInactive);
}

bool IsConnected(engine::App& app) {
  return room::AppClient(app).IsConnected();
}

}  // namespace offline
