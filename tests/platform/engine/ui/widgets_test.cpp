/*
 * Drives UI widgets made by the engine's builders and checks three things after a change: the
 * stored value, the visuals that mirror it and the events it raised. Each test hangs its widgets
 * under one canvas, attaches listeners that write into local variables, then acts through setters,
 * presses or typing. Listeners go on after the widget is built, so the records hold what the
 * test's own actions caused. Much of the checking is about silence: an unchanged value, a
 * WithoutNotify setter or a blocked widget must leave the record as it was.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "support/app_fixture.h"
#include "platform/engine/ui/builders.h"
#include "platform/engine/ui/canvas_group.h"
#include "platform/engine/ui/input_field.h"
#include "platform/engine/world.h"

namespace {

// The canvas is created from app() in the constructor, which works because the AppFixture base is
// built before any member. Googletest makes a new fixture object for each test, so a canvas group
// that one test adds to root() does not reach the next.
class WidgetsTest : public testing_support::AppFixture {
 protected:
  WidgetsTest() : canvas_(engine::CreateCanvas(app(), "Canvas")) {}
  engine::GameObject& root() { return canvas_.gameObject(); }

  engine::Canvas& canvas_;
};

TEST_F(WidgetsTest, SliderClampsRoundsAndFiresOnlyWhenTheValueChanges) {
  struct Case {
    float min, max;
    bool whole;
    float start, set;
    float expected;
    bool fires;
  } cases[] = {
      {0, 1, false, 0.5f, 0.25f, 0.25f, true}, {0, 1, false, 0.5f, 0.5f, 0.5f, false},  // unchanged
      {0, 1, false, 0.5f, 7.0f, 1.0f, true},   // clamped high
      {0, 1, false, 1.0f, 7.0f, 1.0f, false},  // clamps to what it already is
      {2, 5, false, 3.0f, -4.0f, 2.0f, true},  // clamped low
      {0, 10, true, 3.0f, 4.4f, 4.0f, true},   // whole numbers round
      {0, 10, true, 3.0f, 3.4f, 3.0f, false},  // rounds back to the current value
      {0, 10, true, 0.0f, 2.5f, 2.0f, true},   // halves to even
      {0, 10, true, 0.0f, 3.5f, 4.0f, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "set " << c.set << " in [" << c.min << "," << c.max << "]");
    // Each row starts from a new slider, built before wholeNumbers is set. The starts of the
    // whole-number rows are already whole (3 and 0), so turning rounding on has nothing to change
    // in them.
    engine::Slider& s = engine::CreateSlider(root(), "Slider", c.min, c.max, c.start);
    s.wholeNumbers = c.whole;
    std::vector<float> fired;
    s.onValueChanged.AddListener([&](float v) { fired.push_back(v); });
    s.SetValue(c.set);
    EXPECT_FLOAT_EQ(s.value(), c.expected);
    // Comparing the full vector checks the number of events and their argument at once. Setting 7
    // in [0,1] from 0.5 must give exactly {1}: the listener sees the clamped value, not the
    // requested one.
    EXPECT_EQ(fired, c.fires ? std::vector<float>{c.expected} : std::vector<float>{});
  }
}

TEST_F(WidgetsTest, SliderWithoutNotifyStaysSilentAndVisualsFollowTheValue) {
  engine::Slider& s = engine::CreateSlider(root(), "Volume", 0, 2, 0);
  int fired = 0;
  s.onValueChanged.AddListener([&](float) { ++fired; });
  s.SetValueWithoutNotify(1.5f);
  EXPECT_EQ(fired, 0);
  EXPECT_FLOAT_EQ(s.value(), 1.5f);
  // 1.5 in the range 0 to 2 is 0.75 of the way. The fill's right anchor and the handle's left
  // anchor both sit at that fraction, so the silent setter still has to refresh the visuals.
  EXPECT_FLOAT_EQ(s.normalizedValue(), 0.75f);
  EXPECT_FLOAT_EQ(s.fillRect->anchorMax.x, 0.75f);
  EXPECT_FLOAT_EQ(s.handleRect->anchorMin.x, 0.75f);
  // Setting it from code afterwards notifies as usual.
  s.SetValue(0.5f);
  EXPECT_EQ(fired, 1);
  EXPECT_FLOAT_EQ(s.fillRect->anchorMax.x, 0.25f);
}

TEST_F(WidgetsTest, DropdownValueClampsToOptionsFiresOnChangeAndShowsCaption) {
  engine::Dropdown& d = engine::CreateDropdown(root(), "Region", {"eu", "us", "asia"});
  std::vector<int> fired;
  d.onValueChanged.AddListener([&](int v) { fired.push_back(v); });
  EXPECT_EQ(d.captionText->text, "eu");

  d.SetValue(2);
  d.SetValue(2);   // unchanged
  d.SetValue(99);  // clamps to the last, which it already is
  d.SetValue(-5);
  // Trace of the four calls: 2 fires; the repeated 2 and the 99, clamped to index 2, change
  // nothing; -5 clamps to 0 and fires.
  EXPECT_EQ(fired, (std::vector<int>{2, 0}));
  EXPECT_EQ(d.captionText->text, "eu");

  d.SetValueWithoutNotify(1);
  EXPECT_EQ(d.captionText->text, "us");
  // Clearing has to bring the value back from 1 to 0 without an event. The record checked below,
  // still {2, 0}, covers both this call and the SetValue made on the empty list.
  d.ClearOptions();
  EXPECT_EQ(d.value(), 0);
  EXPECT_EQ(d.captionText->text, "");
  d.SetValue(1);  // no options: nothing to choose
  EXPECT_EQ(fired, (std::vector<int>{2, 0}));
  d.AddOptions({"a", "b"});
  // This fires because the value is still 0. Had the earlier SetValue(1) been stored while the
  // list was empty, the same index would now count as unchanged.
  d.SetValue(1);
  EXPECT_EQ(fired.back(), 1);
  EXPECT_EQ(d.options[1].text, "b");
  EXPECT_EQ(d.captionText->text, "b");
}

TEST_F(WidgetsTest, ToggleFiresOnChangeAndShowsItsCheckmarkWhileOn) {
  engine::Toggle& t = engine::CreateToggle(root(), "Sound", "Sound", /*isOn=*/true);
  std::vector<bool> fired;
  t.onValueChanged.AddListener([&](bool on) { fired.push_back(on); });
  t.SetIsOn(true);  // unchanged
  t.SetIsOn(false);
  EXPECT_FALSE(t.graphic->Enabled());
  t.SetIsOnWithoutNotify(true);
  EXPECT_TRUE(t.graphic->Enabled());
  t.OnSubmit();  // a press flips it
  // The first false comes from SetIsOn(false), the second from the press. The silent switch back
  // to on lies between them and leaves no entry, yet it does show the checkmark again.
  EXPECT_EQ(fired, (std::vector<bool>{false, false}));
  EXPECT_FALSE(t.isOn());
}

TEST_F(WidgetsTest, ButtonClickFiresOnlyWhenInteractableActiveAndEnabled) {
  struct Case {
    const char* what;
    // A plain function pointer is enough because none of the lambdas captures anything; each works
    // on the button it is handed.
    void (*block)(engine::Button&);
    bool fires;
  } cases[] = {
      {"plain", [](engine::Button&) {}, true},
      {"not interactable", [](engine::Button& b) { b.interactable = false; }, false},
      {"inactive", [](engine::Button& b) { b.gameObject().SetActive(false); }, false},
      {"parent inactive",
       [](engine::Button& b) { b.transform().Parent()->gameObject().SetActive(false); }, false},
      {"disabled", [](engine::Button& b) { b.SetEnabled(false); }, false},
      {"locked by a canvas group",
       [](engine::Button& b) {
         // The group goes on the panel, so the button's own interactable flag stays true and the
         // lock has to be found by looking up the parents.
         b.transform().Parent()->gameObject().AddComponent<engine::CanvasGroup>().interactable =
             false;
       },
       false},
      {"faded canvas group still clickable",
       [](engine::Button& b) {
         b.transform().Parent()->gameObject().AddComponent<engine::CanvasGroup>().alpha = 0;
       },
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A panel per row keeps the rows apart: several of them change the button's parent, and that
    // must be neither the shared canvas nor a panel used by the next row. The panel is destroyed
    // and a frame run before the loop goes on.
    engine::Image& panel = engine::CreatePanel(root(), "Panel");
    engine::Button& b = engine::CreateButton(panel.gameObject(), "Play", "Play");
    int clicks = 0;
    b.onClick.AddListener([&] { ++clicks; });
    c.block(b);
    b.Click();
    EXPECT_EQ(clicks, c.fires ? 1 : 0);
    engine::Destroy(&panel.gameObject());
    Frame();
  }
}

TEST_F(WidgetsTest, FillAmountAndGroupAlphaStayInZeroToOne) {
  struct Case {
    float set, expected;
  } cases[] = {
      {0.3f, 0.3f}, {1.7f, 1.0f}, {-2.0f, 0.0f}, {std::numeric_limits<float>::quiet_NaN(), 0.0f}};
  engine::Image& bar = engine::CreateImage(root(), "Health");
  engine::CanvasGroup& group = root().AddComponent<engine::CanvasGroup>();
  for (const auto& c : cases) {
    // The range is enforced on assignment, so reading the field back already gives the limited
    // value. NaN compares false with both bounds and would slip through a simple clamp, hence its
    // own row, which expects 0.
    bar.fillAmount = c.set;
    group.alpha = c.set;
    EXPECT_FLOAT_EQ(bar.fillAmount, c.expected) << c.set;
    EXPECT_FLOAT_EQ(group.alpha, c.expected) << c.set;
  }
  bar.fillAmount = 0.5f;
  // Compound assignment must go through the same limit: 0.5 + 0.8 = 1.3 is stored as 1.
  bar.fillAmount += 0.8f;
  EXPECT_FLOAT_EQ(bar.fillAmount, 1.0f);
  // What the renderer shows: colour alpha times the groups above.
  bar.color.a = 0.5f;
  // The group sits on the canvas root above the bar, so the two alphas multiply: 0.5 * 0.5 = 0.25.
  group.alpha = 0.5f;
  EXPECT_FLOAT_EQ(bar.EffectiveAlpha(), 0.25f);
}

TEST_F(WidgetsTest, InputFieldTypingRespectsTheLimitAndEndsEditOnSubmit) {
  engine::InputField& f = engine::CreateInputField(root(), "Name", "Enter name");
  f.characterLimit = 4;
  std::vector<std::string> changes, ends;
  f.onValueChanged.AddListener([&](const std::string& s) { changes.push_back(s); });
  f.onEndEdit.AddListener([&](const std::string& s) { ends.push_back(s); });

  f.Type("hé\tllo");  // a tab is no character; past four characters nothing is kept
  EXPECT_TRUE(f.isFocused());
  EXPECT_EQ(f.text(), "héll");
  // One event per accepted character, each carrying the whole text so far. The limit counts
  // characters, not bytes: "héll" is four characters in five bytes. The tab and the final "o" add
  // no event.
  EXPECT_EQ(changes, (std::vector<std::string>{"h", "hé", "hél", "héll"}));
  EXPECT_EQ(f.textComponent->text, "héll");
  EXPECT_FALSE(f.placeholder->Enabled());
  f.Backspace();
  f.Backspace();
  f.Backspace();
  EXPECT_EQ(f.text(), "h");  // the two-byte character goes in one keystroke
  // The newline acts as submit: it ends the edit with "hi", drops the focus and discards the rest
  // of the string.
  f.Type("i\nignored");
  EXPECT_FALSE(f.isFocused());
  EXPECT_EQ(f.text(), "hi");
  EXPECT_EQ(ends, (std::vector<std::string>{"hi"}));

  // Typing and deleting have filled the record, so it is emptied before SetText is checked.
  // "toolong" is cut to four characters and reported once, as "tool".
  changes.clear();
  f.SetText("hi");  // unchanged
  f.SetText("toolong");
  EXPECT_EQ(changes, (std::vector<std::string>{"tool"}));
  f.SetText("");
  EXPECT_TRUE(f.placeholder->Enabled());

  // A field that is not interactable ignores both typing and submitting: the text stays empty and
  // the end-edit record keeps its single earlier entry.
  f.interactable = false;
  f.Type("x");
  f.Submit();
  EXPECT_EQ(f.text(), "");
  EXPECT_EQ(ends.size(), 1u);
}

// A listener tied to a component ends with it: the button may outlive the component it calls.
TEST_F(WidgetsTest, AListenerTiedToItsOwnerIsNotCalledOnceTheOwnerIsDestroyed) {
  struct Counter : engine::Component {
    int clicks = 0;
  };
  engine::Button& button = engine::CreateButton(root(), "Button", "Go");
  engine::Ref<engine::GameObject> holder = Create("Holder");
  Counter& counter = holder->AddComponent<Counter>();
  int untied = 0;
  // The first argument names the owner whose life bounds the listener. The lambda holds a
  // reference to that same component, so it must not run once the component is gone.
  button.onClick.AddListener(counter, [&counter] { ++counter.clicks; });
  button.onClick.AddListener([&untied] { ++untied; });
  button.onClick.Invoke();
  EXPECT_EQ(counter.clicks, 1);
  EXPECT_EQ(button.onClick.ListenerCount(), 2u);
  engine::Destroy(holder);
  Frame();
  ASSERT_FALSE(holder);
  button.onClick.Invoke();  // under the address sanitizer a call would be a use after free
  // Two invocations, two calls: losing the tied listener does not stop the untied one from
  // running.
  EXPECT_EQ(untied, 2);
  EXPECT_EQ(button.onClick.ListenerCount(), 1u);
}

// Whole characters only, within both limits.
TEST_F(WidgetsTest, InputFieldByteLimitNeverCutsACharacter) {
  engine::InputField& field = engine::CreateInputField(root(), "Field", "");
  field.characterLimit = 24;
  field.byteLimit = 8;
  const std::string a = "\xE3\x81\x82";  // three bytes
  field.SetText(a + a + a);
  // Three of these characters take nine bytes, one over the limit of eight. The text stops at two
  // characters, six bytes, and leaves two bytes unused instead of splitting the third.
  EXPECT_EQ(field.text(), a + a);
  field.SetText("");
  field.Type("ab" + a + a + "c");
  // Two plus six bytes fill the limit exactly, so the "c" has no room.
  EXPECT_EQ(field.text(), "ab" + a + a);
  // Zero switches the byte limit off. The character limit still holds and cuts 30 characters to
  // 24.
  field.byteLimit = 0;
  field.SetText(std::string(30, 'x'));
  EXPECT_EQ(field.text(), std::string(24, 'x'));
}

}  // namespace
