// From the menu into the real Prop Hunt match scene: the master loads it at once, a second
// player follows it, and the match controller receives the menu's profile names.
#include <gtest/gtest.h>

#include "lobby/lobby_flows.h"
#include "match/network_manager.h"
#include "scenes/prophunt/prophunt_scene.h"

namespace {

using menu_test::Device;
using menu_test::DeviceOptions;

DeviceOptions WithMatchScene(const std::string& name, uint64_t seed) {
  DeviceOptions o;
  o.name = name;
  o.seed = seed;
  o.registerScenes = [](engine::App& app) { scenes::prophunt::Register(app); };
  return o;
}

TEST(MenuToMatch, RandomJoinsMeetInThePropHuntScene) {
  menu_test::MenuNetwork net;
  Device& a = net.Add(WithMatchScene("Ann", 41));
  Device& b = net.Add(WithMatchScene("Bob", 42));
  for (Device* d : {&a, &b}) {
    menu_test::GoOnline(*d);
    ASSERT_TRUE(net.Until([&] { return d->client().InLobby(); }));
    menu_test::PickGun(*d);
  }
  a.Tap("OnlineMenu/ModeSelectionMultiplayer/PropHunt");
  ASSERT_TRUE(
      net.Until([&] { return a.app().Scenes().ActiveScene() == scenes::prophunt::kSceneName; }));
  ASSERT_NE(match::NetworkManager::InstanceOf(a.app()), nullptr);
  EXPECT_FALSE(a.Logged("placeholder scene"));

  // The master's objects are in the room before the second player joins it: they must reach
  // the match scene, not the menu, which has none of their templates.
  ASSERT_TRUE(net.Until([&] { return !a.client().ObjectIds().empty(); }));
  b.Tap("OnlineMenu/ModeSelectionMultiplayer/PropHunt");
  ASSERT_TRUE(
      net.Until([&] { return b.app().Scenes().ActiveScene() == scenes::prophunt::kSceneName; }));
  EXPECT_FALSE(b.client().IsMasterClient());
  ASSERT_TRUE(net.Until([&] {
    for (int32_t id : a.client().ObjectIds())
      if (!b.client().FindObject(id)) return false;
    return true;
  }));
  EXPECT_FALSE(b.Logged("no object template named"));
  match::NetworkManager& master = *match::NetworkManager::InstanceOf(a.app());
  ASSERT_TRUE(net.Until([&] { return master.playerInfo.size() == 2; }));
  std::vector<std::string> names;
  for (const auto& info : master.playerInfo) names.push_back(info.profile.username);
  const std::vector<std::string> expected = {"Ann", "Bob"};
  EXPECT_EQ(names, expected);
}

}  // namespace
