// The World's name index and its list of moved transforms.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "platform/engine/game_object.h"
#include "platform/engine/world.h"
#include "support/app_fixture.h"

namespace {

using engine::GameObject;
using engine::Quaternion;
using engine::Transform;
using engine::Vector3;

class WorldIndexTest : public testing_support::AppFixture {
 protected:
  engine::World& world() { return app().Objects(); }
  GameObject& Make(const char* name, Transform* parent = nullptr) {
    return *world().Create(name, parent);
  }
  bool Moved(const std::vector<Transform*>& list, const GameObject& o) {
    // Exactly one, so that a transform listed twice fails as well as a missing one.
    return std::count(list.begin(), list.end(), &o.transform()) == 1;
  }
};

TEST_F(WorldIndexTest, FindGivesTheOldestLiveActiveObjectOfTheNameAfterRenamesAndDeaths) {
  GameObject& a = Make("a");
  GameObject& b = Make("b");
  GameObject& c = Make("c");
  EXPECT_EQ(world().Find("a"), &a);
  b.SetName("a");  // younger than a: a stays first
  EXPECT_EQ(world().Find("a"), &a);
  EXPECT_EQ(world().Find("b"), nullptr);
  a.SetActive(false);
  EXPECT_EQ(world().Find("a"), &b);
  c.SetName("a");
  // Renamed while inactive, so the index must follow names of objects that Find currently passes
  // over.
  a.SetName("x");
  a.SetActive(true);
  EXPECT_EQ(world().Find("x"), &a);
  // b and c both carry the name now, and b is the older.
  EXPECT_EQ(world().Find("a"), &b);
  world().Destroy(&b);
  EXPECT_EQ(world().Find("a"), &c);  // marked: passed over at once
  // Really removes b, whose index entry must go too, or Find would meet a dead object.
  world().FlushDestroyed();
  EXPECT_EQ(world().Find("a"), &c);
  c.SetName("a");  // the same name again changes nothing
  EXPECT_EQ(world().Find("a"), &c);
  GameObject& d = Make("a");
  world().Destroy(&c);
  world().FlushDestroyed();
  // c was the last older holder of the name, so the newest object is now first.
  EXPECT_EQ(world().Find("a"), &d);
}

TEST_F(WorldIndexTest, EveryKindOfWriteLandsInTheMovedListOnce) {
  GameObject& root = Make("root");
  GameObject& child = Make("child", &root.transform());
  GameObject& other = Make("other");
  world().TrackMoves();
  struct Case {
    const char* what;
    std::function<void()> write;
    GameObject* moved;
  };
  const Case cases[] = {
      {"position", [&] { child.transform().localPosition = Vector3(1, 2, 3); }, &child},
      {"position added", [&] { child.transform().localPosition += Vector3(1, 0, 0); }, &child},
      {"rotation", [&] { root.transform().localRotation = Quaternion(0, 1, 0, 0); }, &root},
      {"scale", [&] { root.transform().localScale *= 2.0f; }, &root},
      {"world position", [&] { child.transform().SetPosition(Vector3(5)); }, &child},
      {"look", [&] { other.transform().LookAt(Vector3(0, 0, 9)); }, &other},
      {"parent", [&] { other.transform().SetParent(&child.transform()); }, &other},
      {"parent left", [&] { other.transform().SetParent(nullptr); }, &other},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Empties what the setup or the previous case left behind. The cases share their objects and
    // run in order: "parent left" relies on the parent set just before it.
    world().TakeMoved();
    c.write();
    c.write();  // twice: listed once
    const std::vector<Transform*> moved = world().TakeMoved();
    // Asks only about the transform that was written, not about children carried along with it.
    EXPECT_TRUE(Moved(moved, *c.moved));
    EXPECT_TRUE(world().TakeMoved().empty());  // taking clears it
  }
  // A transform that dies leaves the list (it would dangle there).
  GameObject& doomed = Make("doomed");
  Make("doomed child", &doomed.transform());
  world().TakeMoved();
  // Puts doomed in the list before it is destroyed, so that its removal is really tested.
  doomed.transform().localPosition = Vector3(1);
  child.transform().localPosition = Vector3(2);
  world().Destroy(&doomed);
  world().FlushDestroyed();
  const std::vector<Transform*> moved = world().TakeMoved();
  // The whole list is compared, so neither doomed nor its child may remain.
  EXPECT_EQ(moved, std::vector<Transform*>{&child.transform()});
}

TEST_F(WorldIndexTest, WatchersAreCountedUpTheChainAndMoveWithTheirSubtree) {
  GameObject& a = Make("a");
  GameObject& b = Make("b", &a.transform());
  GameObject& c = Make("c", &b.transform());
  GameObject& d = Make("d");
  c.transform().AddWatcher();
  b.transform().AddWatcher();
  // a has no watcher of its own: it counts one from b and one from c, as each count covers the
  // transform and everything below it.
  EXPECT_EQ(a.transform().Watchers(), 2);
  EXPECT_EQ(b.transform().Watchers(), 2);
  EXPECT_EQ(c.transform().Watchers(), 1);
  c.transform().SetParent(&d.transform());
  // c took its one watcher along, so a falls from 2 to 1 and d rises to 1.
  EXPECT_EQ(a.transform().Watchers(), 1);
  EXPECT_EQ(d.transform().Watchers(), 1);
  b.transform().SetParent(&d.transform());
  // b now brings only its own watcher, since c left it earlier; a drops to 0 and d reaches 2.
  EXPECT_EQ(a.transform().Watchers(), 0);
  EXPECT_EQ(d.transform().Watchers(), 2);
  // Removal must walk the present chain through d; following the old parents would leave d at 2
  // and push a below zero.
  c.transform().RemoveWatcher();
  b.transform().RemoveWatcher();
  EXPECT_EQ(d.transform().Watchers(), 0);
}

}  // namespace
