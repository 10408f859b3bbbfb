// The screens between rounds of Prop Hunt as laid out on phone-like windows, from the smallest
// to a wide one: the kill feed's names side by side, the round result's heading, counts and
// round icons clear of each other and of the spectating label, the leaderboard's names each in
// a place of its own, nothing of it off screen or under the advert banner.
#include <string>
#include <vector>

#include "support/match_fixture.h"
#include "match/screen_helpers.h"
#include "platform/engine/ui/canvas.h"
#include "platform/engine/ui/canvas_group.h"
#include "platform/engine/ui/rect_transform.h"
#include "platform/engine/ui/screen.h"
#include "support/on_screen.h"

namespace match::test {
namespace {

struct Window {
  const char* name;
  float width, height;
};
const Window kWindows[] = {{"800x450", 800, 450}, {"640x480", 640, 480}, {"2560x1080", 2560, 1080}};

// The smallest glyphs a player reads on a phone, in window pixels.
constexpr float kLegiblePx = 10;

struct Box {
  std::string what;
  engine::Rect r;
};

bool Overlap(const engine::Rect& a, const engine::Rect& b) {
  return a.min.x < b.max.x && b.min.x < a.max.x && a.min.y < b.max.y && b.min.y < a.max.y;
}

void ExpectApart(const std::vector<Box>& boxes, const std::string& where) {
  for (size_t i = 0; i < boxes.size(); ++i)
    for (size_t j = i + 1; j < boxes.size(); ++j)
      EXPECT_FALSE(Overlap(boxes[i].r, boxes[j].r))
          << where << ": " << boxes[i].what << " and " << boxes[j].what << " overlap";
}

// Inside the window and above the banner that keeps the screen's foot.
void ExpectOnScreen(const Box& b, const Window& w, float scale, const std::string& where) {
  EXPECT_GE(b.r.min.x, 0) << where << ": " << b.what;
  EXPECT_LE(b.r.max.x, w.width) << where << ": " << b.what;
  EXPECT_LE(b.r.max.y, w.height) << where << ": " << b.what;
  EXPECT_GE(b.r.min.y, test_support::kBannerUnits * scale - 0.5f)
      << where << ": " << b.what << " lies under the advert banner";
}

float ScaleOf(engine::GameObject& o) {
  auto* canvas = o.GetComponentInParent<engine::Canvas>();
  return canvas ? canvas->rootCanvas().scaleFactor : 1.0f;
}

Box TextBox(engine::GameObject& o, const std::string& what) {
  const auto* text = o.GetComponent<engine::Text>();
  EXPECT_TRUE(text) << what;
  if (text) {
    EXPECT_GE(text->fontSize * ScaleOf(o), kLegiblePx) << what << " in small type";
  }
  return {what, engine::ScreenRectOf(o)};
}

class ResultScreens : public MatchFixture {
 protected:
  void Dies(Client& prop, Client& killer) {
    engine::App::Scope scope(*prop.app);
    prop.m().ChangeStat_S(prop.actor(), killer.actor(), 0, 0);
  }
  // Round 2 under way: the blue side, `watcher` among it, plays the props.
  void ToRoundTwo(Client& watcher) {
    HuntManager& m = watcher.m();
    ASSERT_TRUE(
        StepUntil([&] { return m.roomCurrentRound == 2 && m.state == GameState::Playing; }, 150));
    Step(1);
    ASSERT_EQ(m.roundState, RoundState::Prop);
  }
  void Resize(Client& c, const Window& w) {
    engine::App::Scope scope(*c.app);
    engine::SetScreenSize(*c.app, w.width, w.height);
    Frame();
  }
  // The feed's lines on `c`: each line's two names, side by side and legible.
  std::vector<Box> FeedLines(Client& c, const std::string& where, bool* seen) {
    std::vector<Box> lines;
    *seen = false;
    KillFeed* feed = nullptr;
    {
      engine::App::Scope scope(*c.app);
      feed = KillFeed::Instance();
    }
    if (!feed) return lines;
    for (engine::GameObject* line : LiveChildren(engine::Ref<engine::GameObject>(&feed->gameObject()))) {
      auto* l = line->GetComponent<KillListing>();
      if (!l) continue;
      const std::string what = "feed line " + l->killerDisplay->text + "/" + l->killedDisplay->text;
      const Box killer = TextBox(l->killerDisplay->gameObject(), what + " killer");
      const Box killed = TextBox(l->killedDisplay->gameObject(), what + " killed");
      EXPECT_FALSE(Overlap(killer.r, killed.r)) << where << ": " << what << " names overlap";
      if (engine::Transform* mark = line->transform().Find("KillMark"))
        ExpectApart({killer, killed, {"kill mark", engine::ScreenRectOf(mark->gameObject())}},
                    where + ": " + what);
      lines.push_back({what, engine::ScreenRectOf(*line)});
      *seen = *seen || engine::CanvasGroup::EffectiveAlpha(*line) > 0;
    }
    return lines;
  }
};

TEST_F(ResultScreens, EveryNameAndTheResultReadClearOfEachOtherOnPhoneWindows) {
  setup_.rounds = 2;
  Client& a = Join("Bartholomew");
  Client& b = Join("Annabelle");
  Client& c = Join("Christopher");
  HuntManager& mb = b.m();
  // The sides' lists at the start: every player's number and name in a row of its own.
  ASSERT_TRUE(StepUntil([&] { return Shown(mb.TeamPanel); }, 40));
  for (const Window& w : kWindows) {
    Resize(b, w);
    const std::string where = std::string("team lists at ") + w.name;
    std::vector<Box> rows;
    for (const auto* list : {&mb.hunterContent, &mb.propContent})
      for (engine::GameObject* card : LiveChildren(*list)) {
        if (!card->ActiveSelf()) continue;
        std::vector<engine::Text*> texts = card->GetComponentsInChildren<engine::Text>(true);
        ASSERT_EQ(texts.size(), 2u);
        for (engine::Text* t : texts) {
          rows.push_back(TextBox(t->gameObject(), t->text));
          ExpectOnScreen(rows.back(), w, ScaleOf(*mb.TeamPanel), where);
        }
      }
    EXPECT_EQ(rows.size(), 6u) << where << ": a number and a name for each of three";
    ExpectApart(rows, where);
  }
  // Round 1: a hides as the prop and sees the countdown over the room, on a dark plate.
  HuntManager& ma = a.m();
  ASSERT_TRUE(StepUntil([&] { return Shown(ma.waitForPropsHidingPanel) && ma.roundState == RoundState::Prop; }, 40));
  Step(0.2);
  for (const Window& w : kWindows) {
    Resize(a, w);
    engine::GameObject& count = ma.waitForPropsHidingPanel->transform().Find("TimeShow")->gameObject();
    engine::Transform* plate = ma.waitForPropsHidingPanel->transform().Find("TimeShowPlate");
    ASSERT_NE(plate, nullptr);
    const auto* text = count.GetComponent<engine::Text>();
    const float px = text->fontSize * ScaleOf(count);
    const engine::Rect r = engine::ScreenRectOf(plate->gameObject());
    const engine::Vector2 middle = engine::ScreenRectOf(count).Center();
    EXPECT_GE(r.Width(), 0.6f * px * text->text.size()) << w.name << ": \"" << text->text << "\"";
    EXPECT_GE(r.Height(), px) << w.name;
    EXPECT_NEAR(r.Center().x, middle.x, 1) << w.name;
    EXPECT_NEAR(r.Center().y, middle.y, 1) << w.name;
    EXPECT_LT(plate->GetSiblingIndex(), count.transform().GetSiblingIndex()) << "drawn under it";
    const engine::Color c = plate->gameObject().GetComponent<engine::Image>()->color;
    EXPECT_LT(c.r + c.g + c.b, 0.6f);
    EXPECT_GE(c.a, 0.5f);
  }
  // Round 2: b and c are the props; b dies first and watches c.
  ToRoundTwo(b);
  Dies(b, a);
  Step(0.3);
  ASSERT_TRUE(Shown(mb.spectatePanel));

  // In play: the feed's lines, newest on top, one under another, on screen.
  for (const Window& w : kWindows) {
    Resize(b, w);
    bool seen = false;
    std::vector<Box> lines = FeedLines(b, std::string("in play at ") + w.name, &seen);
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(seen) << w.name << ": the feed shows in play";
    for (const Box& line : lines) ExpectOnScreen(line, w, ScaleOf(*mb.spectatePanel), w.name);
    ExpectApart(lines, std::string("feed at ") + w.name);
  }

  Dies(c, a);  // the last prop: the round closes and the result shows
  ASSERT_TRUE(StepUntil([&] { return Shown(mb.winnerPanel); }, 2));
  Step(0.2);
  ASSERT_TRUE(Shown(mb.spectatePanel)) << "still spectating until the next round";
  for (const Window& w : kWindows) {
    Resize(b, w);
    const std::string where = std::string("round result at ") + w.name;
    const float scale = ScaleOf(*mb.winnerPanel);
    std::vector<Box> result = {TextBox(mb.heading->gameObject(), "heading"),
                               TextBox(mb.redWinner->gameObject(), "red count"),
                               TextBox(mb.blueWinner->gameObject(), "blue count")};
    int icons = 0;
    for (const auto* content : {&mb.redTeamContent, &mb.blueTeamContent})
      for (engine::GameObject* card : LiveChildren(*content))
        if (card->ActiveSelf()) {
          result.push_back({(*content)->name() + " card " + std::to_string(icons++),
                            engine::ScreenRectOf(*card)});
          EXPECT_GE(result.back().r.Width(), 20) << where << ": a round icon in px";
        }
    EXPECT_EQ(icons, 4) << "two rounds, an icon for each side";
    for (const Box& box : result) ExpectOnScreen(box, w, scale, where);
    engine::GameObject& label = mb.spectatePanel->transform().GetChild(0).gameObject();
    const Box spectating = TextBox(label, "spectating label");
    EXPECT_EQ(label.GetComponent<engine::Text>()->text, "spectating Christopher");
    ExpectOnScreen({"spectating strip", engine::ScreenRectOf(*mb.spectatePanel)}, w, scale, where);
    result.push_back({"spectating strip", engine::ScreenRectOf(*mb.spectatePanel)});
    ExpectApart(result, where);
    (void)spectating;
    // The feed's lines would lie over the result: they are out of sight while it is up.
    bool seen = true;
    FeedLines(b, where, &seen);
    EXPECT_FALSE(seen) << where << ": the kill feed shows over the result";
  }

  ASSERT_TRUE(StepUntil([&] { return Shown(mb.ui_leaderboard); }, 10));
  Step(0.2);
  for (const Window& w : kWindows) {
    Resize(b, w);
    const std::string where = std::string("leaderboard at ") + w.name;
    const float scale = ScaleOf(*mb.ui_leaderboard);
    std::vector<Box> board;
    for (const auto* column : {&mb.ui_ContentHunter, &mb.ui_ContentProp})
      for (engine::GameObject* card : LiveChildren(*column)) {
        if (!card->ActiveSelf()) continue;
        engine::GameObject& name = card->transform().Find("Username")->gameObject();
        board.push_back(TextBox(name, name.GetComponent<engine::Text>()->text));
        ExpectOnScreen(board.back(), w, scale, where);
      }
    EXPECT_EQ(board.size(), 3u) << where;
    for (const auto* rounds : {&mb.ui_ContentHunterWinner, &mb.ui_ContentPropWinner})
      for (engine::GameObject* card : LiveChildren(*rounds))
        if (card->ActiveSelf()) board.push_back({(*rounds)->name() + " icon", engine::ScreenRectOf(*card)});
    board.push_back(TextBox(mb.regionText->gameObject(), "region"));
    board.push_back({"spectating strip", engine::ScreenRectOf(*mb.spectatePanel)});
    ExpectApart(board, where);
    bool seen = true;
    FeedLines(b, where, &seen);
    EXPECT_FALSE(seen) << where << ": the kill feed shows over the leaderboard";
  }

  // The last round was played: the game result's badges, then the rematch count below them.
  ASSERT_TRUE(StepUntil([&] { return Shown(mb.winerLoserPanel); }, 2));
  ASSERT_TRUE(StepUntil([&] { return Shown(mb.rematchPanel); }, 2));
  Step(0.6);
  for (const Window& w : kWindows) {
    Resize(b, w);
    const std::string where = std::string("game result at ") + w.name;
    const float scale = ScaleOf(*mb.winerLoserPanel);
    std::vector<Box> result;
    for (engine::Image* badge : {mb.DefineRedTeamWinner.Get(), mb.DefineBlueTeamWinner.Get()}) {
      ASSERT_TRUE(badge && badge->gameObject().ActiveSelf()) << where;
      result.push_back({badge->gameObject().name(), engine::ScreenRectOf(badge->gameObject())});
      EXPECT_GE(result.back().r.Width(), 60) << where << ": a badge in px";
    }
    result.push_back({"rematch strip", engine::ScreenRectOf(*mb.rematchPanel)});
    result.push_back(TextBox(mb.RematchTimerTxt->gameObject(), "rematch count"));
    result.pop_back();  // inside its strip; legible is what counts
    result.push_back({"spectating strip", engine::ScreenRectOf(*mb.spectatePanel)});
    for (const Box& box : result) ExpectOnScreen(box, w, scale, where);
    ExpectApart(result, where);
  }
}

}  // namespace
}  // namespace match::test

namespace match::test {
namespace {

// "+1 kill" and the like go a little after each message, instead of staying for the match.
TEST_F(ResultScreens, AScoreMessageGoesAfterAFewSecondsAndANewOneStartsAgain) {
  Client& hunter = Join("ann");
  Client& b = Join("bob");
  Client& c = Join("cat");
  ToRoundTwo(c);
  Dies(b, hunter);  // the hunter's client says "+1 kill"
  Step(0.3);
  HuntManager& ma = hunter.m();
  ASSERT_EQ(TextOf(ma.ScoreState), "+1 kill");
  EXPECT_TRUE(ma.ScoreState->gameObject().ActiveSelf());
  Step(1.5);
  EXPECT_TRUE(ma.ScoreState->gameObject().ActiveSelf()) << "long enough to read";
  {
    engine::App::Scope scope(*hunter.app);
    ShowScoreState(ma.ScoreState, "+50  score");  // a new message while one is up
  }
  Step(1.5);
  EXPECT_TRUE(ma.ScoreState->gameObject().ActiveSelf()) << "the new message has its own time";
  Step(1.5);
  EXPECT_FALSE(ma.ScoreState->gameObject().ActiveSelf());
  Dies(c, hunter);
  Step(0.3);
  EXPECT_EQ(TextOf(ma.ScoreState), "+1 kill");
  EXPECT_TRUE(ma.ScoreState->gameObject().ActiveSelf()) << "shown again for the next kill";
}

}  // namespace
}  // namespace match::test
