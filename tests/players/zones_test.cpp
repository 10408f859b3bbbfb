// The stay meter of PlayerAlert, the out-of-zone meter of PlayerDestory and the dump zones,
// on the owner's client, with the prop moving on the floor and the zones as Bullet triggers.
#include <gtest/gtest.h>

#include "platform/engine/input.h"
#include "platform/kits/fps_input.h"
#include "player_fixture.h"
#include "players/dump_player.h"
#include "players/particle_renderer.h"
#include "players/player_alert.h"
#include "players/player_destory.h"
#include "players/switch_props_player.h"

namespace players::test {
namespace {

using engine::Vector3;

class AlertTest : public PlayerTest {
 protected:
  void SetUp() override {
    PlayerTest::SetUp();
    prop_ = Spawn("Prop_Vase");
    alert_ = prop_->GetComponent<PlayerAlert>();
    emoji_ = PropOf(prop_).propsPlayer->emoji.Get();
  }
  // Sets the forward axis once; the tests count on it lasting through the Advance calls that
  // follow.
  void Walk(float v) { app().GetInput().SetAxis(kits::input::kVertical, v); }
  engine::Ref<engine::GameObject> prop_;
  PlayerAlert* alert_ = nullptr;
  engine::GameObject* emoji_ = nullptr;
};

TEST_F(AlertTest, AStillPropIsAlertedJustAfterOnePointFourSeconds) {
  ASSERT_TRUE(alert_->Enabled());
  Advance(1.0, kDt);
  EXPECT_NEAR(alert_->Fill(), 0.5f, 1e-4) << "0.5 per second with regainMult 2";
  EXPECT_NEAR(m_->stayTimeSlider->fillAmount, alert_->Fill(), 1e-6);
  Advance(0.4, kDt);
  // The limit is exclusive. At 0.5 per second the meter holds 0.7 after 1.4 s, which is not
  // enough, and about 0.725 after 1.45 s, which is.
  EXPECT_FALSE(alert_->isAlert) << "0.7 is not above 0.7";
  Advance(0.05, kDt);
  EXPECT_TRUE(alert_->isAlert);
  EXPECT_FALSE(emoji_->ActiveSelf()) << "shown only by the next broadcast";
}

TEST_F(AlertTest, BroadcastsEveryTwoSecondsShowAndHideTheEmote) {
  auto& pr = *emoji_->GetComponentInChildren<ParticleRenderer>(true);
  auto& audio = *prop_->GetComponent<engine::AudioSource>();
  // The two advances end at 1.95 s and 2.05 s, on either side of the first broadcast. By 2 s the
  // meter has reached 2 * 0.5 = 1, hence the full audio range.
  Advance(1.95, kDt);
  EXPECT_FALSE(emoji_->ActiveSelf());
  Advance(0.1, kDt);  // the broadcast at 2 s, with the meter full
  ASSERT_TRUE(emoji_->ActiveSelf());
  EXPECT_TRUE(pr.texture == m_->emojiSprite[0] || pr.texture == m_->emojiSprite[1]);
  EXPECT_NEAR(audio.maxDistance, 30.0f, 1e-3);  // audioRange 30 times a full meter
  ASSERT_EQ(audio.History().size(), 1u);
  EXPECT_EQ(audio.History().back().clip, "sfx/prop_whistle");

  Walk(1);  // moving lowers the meter by 0.5 per second
  // From a full meter, 0.8 s of walking leaves about 1 - 0.4 = 0.6, below the alert limit. The
  // emote stays because it changes only on a broadcast, and the next comes at 4 s.
  Advance(0.8, kDt);
  EXPECT_LE(alert_->Fill(), 0.7f);
  EXPECT_FALSE(alert_->isAlert);
  EXPECT_TRUE(emoji_->ActiveSelf()) << "still the last broadcast's emote";
  Advance(1.2, kDt);  // the broadcast at 4 s
  EXPECT_FALSE(emoji_->ActiveSelf());
  // Still one sound: the broadcast that hides the emote plays nothing.
  EXPECT_EQ(audio.History().size(), 1u);
}

TEST_F(AlertTest, WalkingInputWithoutMovementStillCountsAsStanding) {
  engine::GameObject& wall = *Create("Wall");
  // The wall's centre is 0.6 ahead and it is 0.2 thick, so its near face is 0.5 from the prop's
  // position. A meter that looked at input instead of speed would stay near zero.
  wall.transform().localPosition = prop_->transform().Position() + Vector3(0, 1, 0.6f);
  wall.AddComponent<engine::BoxCollider>().size = Vector3(10, 3, 0.2f);
  Walk(1);  // into the wall: input, but no speed
  Advance(1.0, kDt);
  EXPECT_GT(alert_->Fill(), 0.4f);
}

class OutOfZoneTest : public PlayerTest {
 protected:
  void SetUp() override {
    PlayerTest::SetUp();
    // Set before a test spawns its prop, so the prop starts in the mode in which its out-of-zone
    // meter is enabled.
    m_->gameMode = "CaptureArea";
  }
};

TEST_F(OutOfZoneTest, APropThatNeverEntersAZoneTimesOutAfterTwentySeconds) {
  auto prop = Spawn("Prop_Vase");
  auto* meter = prop->GetComponent<PlayerDestory>();
  ASSERT_TRUE(meter->Enabled());
  EXPECT_TRUE(m_->stayTimeObj->ActiveSelf());
  // The meter gains 1/20 per second: 0.5 after 10 s, 0.995 after 19.9 s with nothing reported yet,
  // and full by 20.1 s.
  Advance(10.0, kDt);
  EXPECT_NEAR(meter->Fill(), 0.5f, 1e-3);
  EXPECT_NEAR(m_->stayTimeSlider->fillAmount, 0.5f, 1e-3);
  Advance(9.9, kDt);
  EXPECT_TRUE(m_->reports.empty());
  Advance(0.2, kDt);
  ASSERT_EQ(m_->reports.size(), 1u);
  // The second field tells the cause: -2 for running out of time here, -1 for a dump zone in the
  // tests below.
  EXPECT_EQ(m_->reports[0], (StatReport{Me(), -2, 2, 0})) << "half the death score";
  Advance(2.0, kDt);
  EXPECT_EQ(m_->reports.size(), 1u) << "the meter times out once";
  Advance(1.5, kDt);
  // The Ref turns false once its object is destroyed, whereas the plain meter pointer must not be
  // used from here on.
  EXPECT_FALSE(prop);
  EXPECT_FALSE(m_->stayTimeObj->ActiveSelf()) << "hidden with the object";
}

TEST_F(OutOfZoneTest, ATimeStoperZoneHoldsTheMeterDown) {
  CreateTimeStoperZone(app(), "SafeZone", Vector3(0, 1, 0), Vector3(6, 4, 6));
  auto prop = Spawn("Prop_Vase");
  auto* meter = prop->GetComponent<PlayerDestory>();
  // Longer than the 20 s that would time the prop out, so an empty meter shows that the zone holds
  // it.
  Advance(30.0, kDt);
  EXPECT_TRUE(meter->isTimeStop);
  EXPECT_FLOAT_EQ(meter->Fill(), 0.0f);
  EXPECT_TRUE(m_->reports.empty());
  prop->transform().SetPosition(Vector3(20, 0, 0));  // out of the zone
  // 5 s outside add 5 / 20 = 0.25. Back inside, 2 s take off 0.1, so the meter drains at the rate
  // it fills. The tolerance leaves room for the frames in which the trigger notices the move.
  Advance(5.0, kDt);
  EXPECT_FALSE(meter->isTimeStop);
  EXPECT_NEAR(meter->Fill(), 0.25f, 0.01f);
  prop->transform().SetPosition(Vector3(0, 0, 0));  // back in: it drains
  Advance(2.0, kDt);
  EXPECT_NEAR(meter->Fill(), 0.15f, 0.01f);
}

class DumpTest : public PlayerTest {
 protected:
  void SetUp() override {
    PlayerTest::SetUp();
    // The zone is 4 wide around x = 10, so it reaches from 8 to 12: props spawned at 10 are
    // inside, and a move to 30 is clearly out.
    zone_ = CreateDumpZone(app(), "DumpZone", Vector3(10, 1, 0), Vector3(4, 4, 4), scene_.dumpWait);
  }
  engine::Image& Wait() { return *scene_.dumpWait; }
  engine::Ref<engine::GameObject> zone_;
};

struct StayCase {
  double seconds;
  bool dumped;
};
// Named in test lists by this, not by its bytes.
void PrintTo(const StayCase& c, std::ostream* os) {
  *os << c.seconds;
}

class DumpStayTest : public DumpTest, public testing::WithParamInterface<StayCase> {};

TEST_P(DumpStayTest, ThreeSecondsInTheZoneDumpTheProp) {
  auto prop = Spawn("Prop_Vase", Vector3(10, 0, 0));
  Frame(kDt);
  ASSERT_TRUE(Wait().gameObject().ActiveSelf()) << "the countdown shows";
  Advance(GetParam().seconds, kDt);
  prop->transform().SetPosition(Vector3(30, 0, 0));
  Frame(kDt);
  // Another full countdown's length after leaving. A countdown that kept running would dump the
  // 2.85 s prop now, and one that repeated would add a second report for the 3.05 s prop.
  Advance(3.0, kDt);
  EXPECT_FALSE(Wait().gameObject().ActiveSelf());
  if (GetParam().dumped) {
    ASSERT_EQ(m_->reports.size(), 1u);
    EXPECT_EQ(m_->reports[0], (StatReport{Me(), -1, 0, 50}));
    EXPECT_EQ(m_->ScoreState->text, "+50  score");
    EXPECT_TRUE(m_->ScoreState->gameObject().ActiveSelf());
    EXPECT_EQ(zone_->GetComponent<engine::AudioSource>()->History().size(), 1u);
  } else {
    EXPECT_TRUE(m_->reports.empty());
    EXPECT_FALSE(m_->ScoreState->gameObject().ActiveSelf());
    EXPECT_TRUE(zone_->GetComponent<engine::AudioSource>()->History().empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Stays, DumpStayTest,
                         testing::Values(StayCase{2.85, false}, StayCase{3.05, true}),
                         [](const auto& info) {
                           // The name comes from the flag alone, and gtest needs unique names
                           // within a suite, so a third case needs another naming scheme.
                           return info.param.dumped ? "Dumped" : "LeftInTime";
                         });

TEST_F(DumpTest, AHuntersCountdownRunsButDumpsNothing) {
  auto hunter = Spawn("Hunter_Swat", Vector3(10, 0, 0));
  Frame(kDt);
  ASSERT_TRUE(Wait().gameObject().ActiveSelf());
  Advance(3.1, kDt);
  EXPECT_FALSE(Wait().gameObject().ActiveSelf());
  // The zone's sound plays when the countdown completes, whoever stands there; the report and the
  // score text are for props only.
  EXPECT_EQ(zone_->GetComponent<engine::AudioSource>()->History().size(), 1u);
  EXPECT_TRUE(m_->reports.empty());
  EXPECT_FALSE(m_->ScoreState->gameObject().ActiveSelf());
}

}  // namespace
}  // namespace players::test
