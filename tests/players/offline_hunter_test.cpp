// A hunter spawned through the room's own binding (room::NetworkView) in an offline room with
// no match controller, as the offline modes spawn their player.
#include <gtest/gtest.h>

#include "support/app_fixture.h"
#include "common/local_player.h"
#include "platform/kits/player_weapons.h"
#include "platform/room/app_client.h"
#include "platform/room/network_view.h"
#include "players/player_hunter.h"
#include "players/player_network.h"
#include "players/templates.h"

namespace players::test {
namespace {

// Sets up only an offline room, a profile and the default templates, with no controller, HUD or
// floor.
class OfflineHunterTest : public testing_support::AppFixture {
 protected:
  void SetUp() override {
    // Offline mode is set before the room is created, and the templates are registered before the
    // test spawns one by name.
    room::Client& room = room::AppClient(app());
    room.SetOfflineMode(true);
    ASSERT_TRUE(room.CreateRoom("level", room::RoomOptions{}));
    common::myProfile() = common::ProfileData{"Eve", 2, 30};
    RegisterPlayerTemplates(app().Objects(), DefaultTemplateConfig());
  }
};

TEST_F(OfflineHunterTest, WithoutAMatchControllerTheHunterStillSetsItselfUp) {
  auto hunter = room::NetworkInstantiate(app(), "Hunter_Swat", engine::Vector3(0),
                                         engine::IdentityRotation());
  ASSERT_TRUE(hunter);
  Frame(0.05);
  auto* view = hunter->GetComponent<room::NetworkView>();
  auto* network = hunter->GetComponent<PlayerNetwork>();
  ASSERT_TRUE(view->IsNetworked());
  // The player's network component has to report the id of the room's view, not one of its own.
  EXPECT_EQ(network->ViewId(), view->ViewId());
  EXPECT_TRUE(network->IsMine());
  const PlayerHunter& h = *hunter->GetComponent<PlayerHunter>();
  EXPECT_EQ(hunter->name(), "Hunter_Swat(Local)");
  EXPECT_TRUE(h.fpsPlayer->ActiveInHierarchy());
  EXPECT_TRUE(h.fpsWeapons->ActiveInHierarchy());
  // The name comes from the profile stored in SetUp; this fixture sets no nickname.
  EXPECT_EQ(h.playerProfile.username, "Eve")
      << "its \"SyncProfile\" reached it through the room's view";
  // Checks only that a handler is installed; no shot is fired here.
  EXPECT_TRUE(static_cast<bool>(h.fpsWeapons->GetComponent<kits::PlayerWeapons>()->hitHandler));
  // Searches the log, so a call reported this way fails the test even when all the state above is
  // right.
  EXPECT_FALSE(Logged("no remote call"));
}

}  // namespace
}  // namespace players::test
