#include "platform/room/enet/enet_init.h"

#include <enet/enet.h>

namespace room {

bool EnsureEnetInitialized() {
  // Never deinitialised: on POSIX it holds nothing, and transports may outlive any owner.
  static const bool ok = enet_initialize() == 0;
  return ok;
}

}  // namespace room
