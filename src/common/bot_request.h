#pragma once
// Per-App: whether the player asked for bots to fill the room the next mode choice joins (the
// online menu's "Play with bots"). The desktop client reads it; elsewhere nothing does.
namespace common {

struct BotRequest {
  bool fillRoom = false;
};

}  // namespace common
