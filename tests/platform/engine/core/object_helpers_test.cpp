#include <gtest/gtest.h>

#include <string>

#include "support/app_fixture.h"
#include "platform/engine/object_helpers.h"
#include "platform/engine/world.h"

namespace {

using engine::GameObject;
using engine::Ref;

class ObjectHelpersTest : public testing_support::AppFixture {
 protected:
  Ref<GameObject> Child(const Ref<GameObject>& parent, const std::string& name) {
    Ref<GameObject> o = Create(name);
    o->transform().SetParent(&parent->transform());
    return o;
  }
};

// "x" ─ a ─ "x"          found first: depth first
//     │    └ a2
//     ├ "x"              shallower, but after a in sibling order
//     └ b ─ "y"          inactive
TEST_F(ObjectHelpersTest, FindDescendantGoesDepthFirstInSiblingOrder) {
  Ref<GameObject> root = Create("x");  // the root's own name does not count
  Ref<GameObject> a = Child(root, "a");
  Ref<GameObject> deep = Child(a, "x");
  Child(a, "a2");
  Ref<GameObject> shallow = Child(root, "x");
  Ref<GameObject> b = Child(root, "b");
  Ref<GameObject> hidden = Child(b, "y");
  hidden->SetActive(false);

  EXPECT_EQ(engine::FindDescendant(*root, "x"), deep.Get());
  EXPECT_EQ(engine::FindDescendant(*a, "x"), deep.Get());
  EXPECT_EQ(engine::FindDescendant(*root, "y"), hidden.Get());
  EXPECT_EQ(engine::FindDescendant(*root, "none"), nullptr);
  EXPECT_EQ(engine::FindDescendant(*deep, "x"), nullptr);
  deep->transform().SetAsLastSibling();  // now after "a2" under "a": still first depth-first
  EXPECT_EQ(engine::FindDescendant(*root, "x"), deep.Get());
  a->transform().SetAsLastSibling();
  EXPECT_EQ(engine::FindDescendant(*root, "x"), shallow.Get());
}

TEST_F(ObjectHelpersTest, SetActiveSkipsMissingAndDestroyedObjects) {
  Ref<GameObject> o = Create("o");
  engine::SetActive(o, false);
  EXPECT_FALSE(o->ActiveSelf());
  engine::SetActive(o.Get(), true);
  EXPECT_TRUE(o->ActiveSelf());

  engine::SetActive(Ref<GameObject>(), true);
  engine::SetActive(static_cast<GameObject*>(nullptr), true);
  engine::Destroy(o);
  Frame();
  ASSERT_FALSE(o);
  engine::SetActive(o, true);  // a handle whose object is gone reads as null
}

}  // namespace
