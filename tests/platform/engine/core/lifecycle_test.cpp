/*
 * Checks the object and component lifecycle by playing whole frames and comparing what the hooks
 * left behind. Order-sensitive tests attach Probe components, which append "name.Hook" strings to
 * one journal owned by the fixture, and then match the journal against an exact list. Create makes
 * an object and Frame plays one frame; clearing the journal in between leaves just the calls of
 * the step under test. Awake, OnEnable and OnDisable can run inside the call that causes them,
 * while Start, Update and LateUpdate wait for a Frame, so the place of each Frame is part of what
 * a test checks.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "support/app_fixture.h"
#include "platform/engine/game_object.h"
#include "platform/engine/world.h"

namespace {

using engine::GameObject;
using engine::Ref;

// Writes every lifecycle call into a shared journal.
struct Probe : engine::Component {
  explicit Probe(std::vector<std::string>& journal, std::string name = "p")
      : journal(journal), name(std::move(name)) {}
  void Awake() override { journal.push_back(name + ".Awake"); }
  void OnEnable() override { journal.push_back(name + ".OnEnable"); }
  void Start() override { journal.push_back(name + ".Start"); }
  void Update() override { journal.push_back(name + ".Update"); }
  void LateUpdate() override { journal.push_back(name + ".LateUpdate"); }
  void OnDisable() override { journal.push_back(name + ".OnDisable"); }
  void OnDestroy() override { journal.push_back(name + ".OnDestroy"); }
  std::vector<std::string>& journal;
  std::string name;
};

// Declared before the App so that it outlives the objects that write into it.
struct Journal {
  std::vector<std::string> journal;
};

// Bases are built left to right and destroyed in reverse, so naming Journal first keeps the vector
// alive while AppFixture is torn down. With the bases swapped, a late OnDisable or OnDestroy would
// write into a dead vector.
class LifecycleTest : public Journal, public testing_support::AppFixture {};

TEST_F(LifecycleTest, RunsHooksInOrderAcrossFrames) {
  auto obj = Create("a");
  obj->AddComponent<Probe>(journal);
  // Both hooks ran inside AddComponent, before any frame.
  EXPECT_EQ(journal, (std::vector<std::string>{"p.Awake", "p.OnEnable"}));
  Frame();
  Frame();
  // Start comes once, ahead of the first Update; the second frame adds only Update and LateUpdate.
  EXPECT_EQ(journal, (std::vector<std::string>{"p.Awake", "p.OnEnable", "p.Start", "p.Update",
                                               "p.LateUpdate", "p.Update", "p.LateUpdate"}));
}

TEST_F(LifecycleTest, InactiveObjectDefersAwakeUntilActivated) {
  auto parent = Create("parent");
  auto child = Create("child");
  child->transform().SetParent(&parent->transform());
  parent->SetActive(false);
  // The child's own flag is still on, but the inactive parent is enough to hold back Awake.
  child->AddComponent<Probe>(journal);
  Frame();
  EXPECT_TRUE(journal.empty());
  parent->SetActive(true);
  // The held-back hooks run inside SetActive on the ancestor, with no frame in between.
  EXPECT_EQ(journal, (std::vector<std::string>{"p.Awake", "p.OnEnable"}));
  parent->SetActive(false);
  EXPECT_EQ(journal.back(), "p.OnDisable");
  EXPECT_FALSE(child->ActiveInHierarchy());
  EXPECT_TRUE(child->ActiveSelf());
}

TEST_F(LifecycleTest, DestroyIsDeferredToFrameEndAndNullsRefs) {
  auto parent = Create("parent");
  auto child = Create("child");
  child->transform().SetParent(&parent->transform());
  auto& probe = child->AddComponent<Probe>(journal);
  // The plain reference dangles once the component is destroyed, so the later check goes through a
  // Ref, which turns null instead.
  Ref<Probe> probe_ref(&probe);
  Frame();
  // Drops Awake, OnEnable and the first frame's calls, so that the list below holds only the frame
  // in which the objects die.
  journal.clear();
  engine::Destroy(parent);
  EXPECT_TRUE(parent);  // still alive until the frame ends
  Frame();
  EXPECT_FALSE(parent);
  EXPECT_FALSE(child);
  EXPECT_FALSE(probe_ref);
  // The frame still updated it, then it was disabled and destroyed.
  EXPECT_EQ(journal,
            (std::vector<std::string>{"p.Update", "p.LateUpdate", "p.OnDisable", "p.OnDestroy"}));
  // Only the parent was passed to Destroy, so a count of zero shows that the child went with it.
  EXPECT_EQ(app().Objects().Count(), 0u);
}

TEST_F(LifecycleTest, DyingChildStillKnowsItsWorldPoseWhenDisabled) {
  struct PoseOnDisable : engine::Component {
    explicit PoseOnDisable(engine::Vector3& out) : out(out) {}
    // Needs the parent link and the parent's transform to be intact at this moment; with the link
    // already cut, the child would report its local (0, 1, 0).
    void OnDisable() override { out = transform().Position(); }
    engine::Vector3& out;
  };
  engine::Vector3 seen(0);
  auto parent = Create("parent");
  parent->transform().localPosition = {5, 0, 0};
  auto child = Create("child");
  child->transform().SetParent(&parent->transform(), false);
  child->transform().localPosition = {0, 1, 0};
  // The component keeps a reference to a local of this test, so it has to be gone before the test
  // returns; the object count at the end confirms that.
  child->AddComponent<PoseOnDisable>(seen);
  engine::Destroy(parent);
  Frame();
  // Parent (5, 0, 0) plus local (0, 1, 0), the parent having no rotation or scale of its own.
  EXPECT_EQ(seen, engine::Vector3(5, 1, 0));
  EXPECT_EQ(app().Objects().Count(), 0u);
}

TEST_F(LifecycleTest, DisabledComponentSkipsUpdateButKeepsObject) {
  auto obj = Create("a");
  auto& probe = obj->AddComponent<Probe>(journal);
  Frame();
  probe.SetEnabled(false);
  journal.clear();
  Frame();
  // An OnDisable put off until the frame would show up here, so the empty list rules that out as
  // well as Update and LateUpdate.
  EXPECT_EQ(journal, (std::vector<std::string>{}));
  probe.SetEnabled(true);
  // Enabling again repeats neither Awake nor Start.
  EXPECT_EQ(journal, (std::vector<std::string>{"p.OnEnable"}));
}

// Runs a callback from its Update, to change other objects in the middle of a frame.
struct Meddler : engine::Component {
  explicit Meddler(std::function<void()> act) : act(std::move(act)) {}
  void Update() override {
    // The exchange empties act before the old callback is called, so each callback runs in one
    // frame only, and it may assign a new act without destroying itself while it runs.
    if (act) std::exchange(act, nullptr)();
  }
  std::function<void()> act;
};

TEST_F(LifecycleTest, ActivityChangedMidFrameCountsForLaterComponentsAtOnce) {
  // The meddler is created first, so it updates before everything it changes.
  auto meddler = Create("meddler");
  // Starts with an empty callback, so the first frame changes nothing; the real one is set once
  // the objects it captures exist.
  auto& m = meddler->AddComponent<Meddler>(nullptr);
  auto a_parent = Create("a_parent");
  auto a = Create("a");
  a->transform().SetParent(&a_parent->transform());
  a->AddComponent<Probe>(journal, "a");
  auto b = Create("b");
  auto& b_probe = b->AddComponent<Probe>(journal, "b");
  auto grand = Create("grand");
  grand->transform().SetParent(&b->transform());
  grand->AddComponent<Probe>(journal, "grand");
  auto hidden = Create("hidden");
  hidden->SetActive(false);
  Frame();
  // Switched off before the measured frame, so that the callback has something to enable.
  b_probe.SetEnabled(false);
  journal.clear();

  // Deactivating an ancestor, reparenting under a hidden object, enabling and adding.
  m.act = [&] {
    // Disables a through its ancestor. Its turn in this frame was still to come, so it gets no
    // Update.
    a_parent->SetActive(false);
    // b was off when the frame began, but its turn is still ahead, so it gets Update and
    // LateUpdate in this same frame.
    b_probe.SetEnabled(true);
    // Moving under an inactive parent disables grand at once, just as deactivating an ancestor
    // would.
    grand->transform().SetParent(&hidden->transform());
    // A component added during the updates gets Awake and OnEnable here, but its Start and first
    // Update wait for the next frame.
    b->AddComponent<Probe>(journal, "late");
  };
  Frame();
  EXPECT_EQ(journal,
            (std::vector<std::string>{"a.OnDisable", "b.OnEnable", "grand.OnDisable", "late.Awake",
                                      "late.OnEnable", "b.Update", "b.LateUpdate"}));
  EXPECT_FALSE(a->ActiveInHierarchy());
  EXPECT_FALSE(grand->ActiveInHierarchy());

  // Back again: the reparented grandchild and the restored branch update from the next frame.
  journal.clear();
  grand->transform().SetParent(&b->transform());
  a_parent->SetActive(true);
  EXPECT_TRUE(grand->ActiveInHierarchy());
  EXPECT_TRUE(a->ActiveInHierarchy());
  Frame();
  // The two OnEnable calls come from the writes above, before the frame. Then late gets its
  // outstanding Start ahead of all updates, and every Update precedes the first LateUpdate. late
  // was added after grand's probe yet runs before it, because b's components run together.
  EXPECT_EQ(journal,
            (std::vector<std::string>{"grand.OnEnable", "a.OnEnable", "late.Start", "a.Update",
                                      "b.Update", "late.Update", "grand.Update", "a.LateUpdate",
                                      "b.LateUpdate", "late.LateUpdate", "grand.LateUpdate"}));
}

// Overrides kept private or inherited from a base must still be called.
struct PrivateCounter : engine::Component {
  int updates = 0, lates = 0;

 private:
  // Private access does not stop a virtual call made through the base class, so the engine can
  // still reach this.
  void Update() override { ++updates; }
  void LateUpdate() override { ++lates; }
};
struct InheritedProbe : Probe {
  using Probe::Probe;
};

TEST_F(LifecycleTest, HooksArePassedOverOnlyWhereATypePlainlyLeavesThemEmpty) {
  static_assert(engine::HooksOf<engine::Component>() == 0);
  static_assert(engine::HooksOf<Probe>() == engine::kHooksAll);
  // InheritedProbe declares no hook itself, so the mask has to count those it gets from Probe.
  static_assert(engine::HooksOf<InheritedProbe>() == engine::kHooksAll);
  // A zero here would let the frame pass the component over, and both counters below would stay at
  // 0.
  static_assert(engine::HooksOf<PrivateCounter>() != 0);
  auto a = Create("a");
  auto& counter = a->AddComponent<PrivateCounter>();
  a->AddComponent<InheritedProbe>(journal, "inherited");
  Frame();
  Frame();
  EXPECT_EQ(counter.updates, 2);
  EXPECT_EQ(counter.lates, 2);
  EXPECT_EQ(std::count(journal.begin(), journal.end(), "inherited.Update"), 2);
}

struct Base : engine::Component {};
struct Derived : Base {};
struct Other : engine::Component {};

TEST_F(LifecycleTest, FindsComponentsOfATypeOnActiveObjectsAsTheyComeAndGo) {
  auto& world = app().Objects();
  auto names = [&] {
    std::vector<std::string> out;
    // Matches by base class too, so a Derived is returned as a Base while an Other is not.
    for (Base* b : world.FindObjectsOfType<Base>()) out.push_back(b->gameObject().name());
    return out;
  };
  auto a = Create("a");
  a->AddComponent<Other>();
  a->AddComponent<Derived>();
  auto b = Create("b");
  b->AddComponent<Base>();
  auto hidden = Create("hidden");
  hidden->AddComponent<Base>();
  hidden->SetActive(false);
  Frame();
  // a is found through its Derived; hidden has a Base but is inactive.
  EXPECT_EQ(names(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(world.FindObjectOfType<Base>(), a->GetComponent<Base>());

  hidden->SetActive(true);
  auto c = Create("c");
  c->AddComponent<Derived>();  // found at once, before any frame
  EXPECT_EQ(names(), (std::vector<std::string>{"a", "b", "hidden", "c"}));
  engine::Destroy(a);  // gone as soon as it is marked
  EXPECT_EQ(names(), (std::vector<std::string>{"b", "hidden", "c"}));
  Frame();
  // The frame that really removes a must leave the answer as it was after marking.
  EXPECT_EQ(names(), (std::vector<std::string>{"b", "hidden", "c"}));
  EXPECT_EQ(world.FindObjectOfType<Other>(), nullptr);
}

TEST_F(LifecycleTest, FindsActiveObjectsByNameAndTagInCreationOrder) {
  auto a = Create("crate");
  auto b = Create("crate");
  auto c = Create("hidden");
  a->SetTag("Prop");
  b->SetTag("Prop");
  c->SetTag("Prop");
  c->SetActive(false);
  // Two objects share the name, and the older one wins.
  EXPECT_EQ(app().Objects().Find("crate"), a.Get());
  EXPECT_EQ(app().Objects().Find("hidden"), nullptr);
  EXPECT_EQ(app().Objects().FindGameObjectsWithTag("Prop"),
            (std::vector<GameObject*>{a.Get(), b.Get()}));
  a->SetActive(false);
  EXPECT_EQ(app().Objects().FindWithTag("Prop"), b.Get());
}

TEST_F(LifecycleTest, TemplateBuildsAtItsSpawnPose) {
  engine::Vector3 seen_in_awake(0);
  struct Spot : engine::Component {
    explicit Spot(engine::Vector3& out) : out(out) {}
    // The spawn pose must be on the transform before this runs; applied later, Awake would record
    // the origin.
    void Awake() override { out = transform().Position(); }
    engine::Vector3& out;
  };
  app().Objects().RegisterTemplate("Barrel", [&](GameObject& o) {
    o.SetLayer(22);
    o.AddComponent<Spot>(seen_in_awake);
  });
  auto barrel = engine::Instantiate("Barrel", {1, 2, 3}, engine::Euler(0, 90, 0));
  ASSERT_TRUE(barrel);
  EXPECT_EQ(barrel->name(), "Barrel");
  EXPECT_EQ(barrel->layer(), 22);
  EXPECT_EQ(seen_in_awake, engine::Vector3(1, 2, 3));
  // An unknown name gives a null handle and a log message.
  EXPECT_FALSE(engine::Instantiate("Nope", {}, engine::IdentityRotation()));
  EXPECT_TRUE(Logged("no object template named \"Nope\""));
}

TEST_F(LifecycleTest, ChildTransformFollowsParent) {
  auto parent = Create("parent");
  auto child = Create("child");
  parent->transform().localPosition = {10, 0, 0};
  parent->transform().localRotation = engine::Euler(0, 90, 0);
  child->transform().SetParent(&parent->transform(), false);
  child->transform().localPosition = {0, 0, 1};
  // A turn of 90 degrees about y carries the local offset (0, 0, 1) to (1, 0, 0), and the parent's
  // x of 10 makes it 11.
  auto p = child->transform().Position();
  EXPECT_NEAR(p.x, 11, 1e-5);
  EXPECT_NEAR(p.z, 0, 1e-5);
  // Passing true keeps the world pose, so with no parent left the local x becomes the world's 11.
  child->transform().SetParent(nullptr, true);
  EXPECT_NEAR(child->transform().localPosition.value().x, 11, 1e-5);
}

TEST_F(LifecycleTest, EulerAnglesRoundTripOverTheWholeCircle) {
  auto obj = Create("o");
  // Angles are expected in 0 to 360, so 270 must not come back as -90. Pitch x stays within 90
  // degrees of level (350 is -10), because beyond that the same rotation has a second set of
  // angles.
  struct Case {
    float x, y, z;
  } cases[] = {{0, 0, 0}, {0, 135, 0}, {0, 270, 0}, {30, 200, 0}, {350, 90, 10}, {10, 179, 45}};
  for (auto c : cases) {
    // Applied to a vector, the rightmost factor acts first: roll about z, then pitch about x, then
    // yaw about y. EulerAngles has to undo this same order.
    obj->transform().localRotation = glm::angleAxis(glm::radians(c.y), engine::Vector3(0, 1, 0)) *
                                     glm::angleAxis(glm::radians(c.x), engine::Vector3(1, 0, 0)) *
                                     glm::angleAxis(glm::radians(c.z), engine::Vector3(0, 0, 1));
    auto e = obj->transform().EulerAngles();
    EXPECT_NEAR(e.x, c.x, 1e-3) << c.x << " " << c.y << " " << c.z;
    EXPECT_NEAR(e.y, c.y, 1e-3) << c.x << " " << c.y << " " << c.z;
    EXPECT_NEAR(e.z, c.z, 1e-3) << c.x << " " << c.y << " " << c.z;
  }
}

TEST_F(LifecycleTest, SiblingOrderCanBeChanged) {
  auto root = Create("root");
  std::vector<Ref<GameObject>> kids;
  for (auto n : {"a", "b", "c"}) {
    kids.push_back(Create(n));
    kids.back()->transform().SetParent(&root->transform());
  }
  // "abc" becomes "cab", and sending a to the end gives "cba", which leaves b at index 1.
  kids[2]->transform().SetAsFirstSibling();
  kids[0]->transform().SetAsLastSibling();
  std::string order;
  for (auto* t : root->transform().Children()) order += t->gameObject().name();
  EXPECT_EQ(order, "cba");
  EXPECT_EQ(kids[1]->transform().GetSiblingIndex(), 1);
}

}  // namespace
