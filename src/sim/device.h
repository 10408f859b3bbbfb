#pragma once
// A game device in this process: an App made ready as the game program makes its own, with its
// room client's connection set, the advert manager the first scene leaves behind, every scene
// registered and the menu loaded. The simulator's bots, the client's player and the bots that
// fill a player's room all start from here.
#include <string>

#include "platform/room/client.h"

namespace engine {
class App;
}

namespace sim {

// A connector to the room server at HOST:PORT over ENet; the address is checked by the caller.
room::Connector EnetConnector(const std::string& hostPort);

// `storedName`, when given, is the name a returning player's device has stored. With
// `firstScene` the device starts where the game does, in the first scene (consent, then the
// menu); otherwise straight in the menu with the advert manager that scene leaves behind.
void SetUpDevice(engine::App& app, room::Connector connector, const std::string& storedName = "",
                 bool firstScene = false);

}  // namespace sim
