/*
 * Builds the full-screen advert and the banner as canvases of their own and reports taps,
 * completion and closing through callbacks. ShowFullScreen lays out the picture, title, countdown
 * and close button, then hands them to an AdScreen component, whose Update runs the clock and
 * whose Close ends the advert. The App's Shown state remembers the current screen and banner, so
 * at most one of each is up at a time.
 */
#include "platform/ads/ad_screen.h"

#include <cmath>
#include <string>

#include <fmt/format.h>

#include "platform/engine/app.h"
#include "platform/engine/component.h"
#include "platform/engine/game_object.h"
#include "platform/engine/ui/builders.h"
#include "platform/engine/ui/runtime_sprites.h"
#include "platform/engine/world.h"

namespace adnet {

namespace {

using engine::GameObject;

// Kept per App. An object marked for destruction can still be referenced here, which is why the
// two showing checks also ask PendingDestroy.
struct Shown {
  engine::Ref<GameObject> screen;
  engine::Ref<GameObject> banner;
};

std::string SpriteName(const Creative& c) {
  return "runtime/advert/" + c.id;
}

void Place(GameObject& o, float x, float y, float w, float h) {
  engine::RectTransform& rt = engine::RectTransform::Of(o);
  rt.anchoredPosition = engine::Vector2(x, y);
  rt.sizeDelta = engine::Vector2(w, h);
}

// The canvas outlives a scene change, so an advert stays up while scenes load. Callers pass 1000
// for the full screen and 900 for the banner, which puts the full screen on top.
engine::Canvas& AdvertCanvas(engine::App& app, const char* name, int order) {
  engine::Canvas& canvas = engine::CreateCanvas(app, name);
  canvas.uiScaleMode = engine::Canvas::ScaleMode::ScaleWithScreenSize;
  canvas.screenMatchMode = engine::Canvas::ScreenMatchMode::Expand;
  canvas.sortingOrder = order;
  app.Objects().DontDestroyOnLoad(&canvas.gameObject());
  return canvas;
}

engine::Image& AddPicture(engine::App& app, GameObject& parent, const Creative& c) {
  // Set once per picture: a new version would take a new atlas region every time it shows.
  engine::RuntimeSprites& sprites = app.State<engine::RuntimeSprites>();
  const engine::RuntimeSprite* known = sprites.Find(SpriteName(c));
  // The pixels are compared as well as the name, so a new picture under a known id replaces the
  // old one.
  if (!known || known->rgba != c.picture.rgba)
    sprites.Set(SpriteName(c), c.picture.width, c.picture.height, c.picture.rgba);
  return engine::CreateImage(parent, kScreenPicture, engine::Sprite{SpriteName(c)});
}

// Counts the advert down and opens its close button.
class AdScreen : public engine::Component {
 public:
  ScreenKind kind = ScreenKind::Interstitial;
  ScreenCallbacks callbacks;
  double left = 0;
  bool finished = false;
  engine::Ref<engine::Text> countdown;
  engine::Ref<GameObject> close;
  engine::Ref<engine::Text> closeLabel;

  // Rounds the time left up, so 4.2 seconds read as 5 and the last half second as 1; 0 is never
  // shown. Once the time is used up, finished stops further updates, so watched runs at most once,
  // and it runs at the end of the countdown rather than when the player closes the advert.
  void Update() override {
    if (finished) return;
    left -= app().UnscaledDeltaTime();
    if (left > 0) {
      const int whole = static_cast<int>(std::ceil(left));
      if (countdown)
        countdown->text = kind == ScreenKind::Rewarded ? fmt::format("Reward in {}", whole)
                                                       : fmt::format("Close in {}", whole);
      return;
    }
    finished = true;
    if (countdown) countdown->text = kind == ScreenKind::Rewarded ? "Reward earned" : "";
    if (close) close->SetActive(true);
    if (closeLabel) closeLabel->text = "Close";
    if (kind == ScreenKind::Rewarded && callbacks.watched) callbacks.watched();
  }

  void Close() {
    // A rewarded advert can be closed during its countdown and then ends as Skipped. An
    // interstitial has its button hidden until finished is set, so a press there gives Watched.
    const ScreenEnd end = finished ? ScreenEnd::Watched : ScreenEnd::Skipped;
    // Copied out first because the callbacks belong to the component being destroyed. Calling it
    // after Destroy means the old screen is already pending destruction, so the callback can show
    // another full-screen advert.
    auto closed = callbacks.closed;
    engine::Destroy(&gameObject());
    if (closed) closed(end);
  }
};

}  // namespace

bool FullScreenShowing(engine::App& app) {
  const Shown& shown = app.State<Shown>();
  return shown.screen && !shown.screen->PendingDestroy();
}

bool ShowFullScreen(engine::App& app, const Creative& creative, ScreenKind kind,
                    ScreenCallbacks callbacks) {
  // Checked before anything is built, so a refused call leaves no objects behind and runs none of
  // the callbacks.
  if (FullScreenShowing(app)) return false;
  Shown& shown = app.State<Shown>();
  engine::App::Scope scope(app);
  engine::Canvas& canvas = AdvertCanvas(app, kScreenObject, 1000);
  GameObject& root = canvas.gameObject();
  engine::Image& backdrop = engine::CreatePanel(root, "Backdrop");
  backdrop.color = engine::Color(0.04f, 0.04f, 0.06f, 0.97f);
  engine::Image& picture = AddPicture(app, root, creative);
  Place(picture.gameObject(), 0, 20, 1280, 800);
  engine::Button& tap = picture.gameObject().AddComponent<engine::Button>();
  tap.targetGraphic = &picture;
  engine::Text& title = engine::CreateText(root, "AdvertTitle", creative.title);
  title.fontSize = 56;
  title.color = engine::Color(1, 1, 1, 1);
  title.alignment = engine::TextAnchor::MiddleCenter;
  Place(title.gameObject(), 0, 480, 1400, 80);
  engine::Text& count = engine::CreateText(root, kScreenCountdown, "");
  count.fontSize = 44;
  count.color = engine::Color(1, 1, 1, 1);
  count.alignment = engine::TextAnchor::MiddleCenter;
  Place(count.gameObject(), 0, -450, 800, 70);
  engine::Button& close = engine::CreateButton(root, kScreenClose,
                                               kind == ScreenKind::Rewarded ? "Skip" : "Close");
  Place(close.gameObject(), 800, 470, 220, 72);

  AdScreen& screen = root.AddComponent<AdScreen>();
  screen.kind = kind;
  screen.left = creative.seconds;
  screen.countdown = &count;
  screen.close = &close.gameObject();
  if (engine::Transform* label = close.gameObject().transform().Find("Text"))
    screen.closeLabel = label->gameObject().GetComponent<engine::Text>();
  screen.callbacks = std::move(callbacks);
  // Update shows the button again when the countdown ends; until then an interstitial cannot be
  // closed with it.
  if (kind == ScreenKind::Interstitial) close.gameObject().SetActive(false);
  // The handlers hold a Ref rather than a plain pointer, so a press arriving after the screen is
  // gone does nothing.
  const engine::Ref<AdScreen> ref(&screen);
  close.onClick.AddListener(screen, [ref] {
    if (ref) ref->Close();
  });
  tap.onClick.AddListener(screen, [ref] {
    if (ref && ref->callbacks.clicked) ref->callbacks.clicked();
  });
  screen.Update();  // the countdown reads right from the first drawn frame
  shown.screen = &root;
  return true;
}

void ShowBanner(engine::App& app, const Creative& creative, std::function<void()> clicked) {
  // The old banner goes first; its reference would otherwise be overwritten below and RemoveBanner
  // could no longer reach it.
  RemoveBanner(app);
  engine::App::Scope scope(app);
  engine::Canvas& canvas = AdvertCanvas(app, kBannerObject, 900);
  GameObject& root = canvas.gameObject();
  engine::Image& picture = AddPicture(app, root, creative);
  engine::RectTransform& rt = engine::RectTransform::Of(picture.gameObject());
  // Screen-wide along the bottom edge, below the menus' lowest buttons.
  rt.anchorMin = engine::Vector2(0, 0);
  rt.anchorMax = engine::Vector2(1, 0);
  rt.pivot = engine::Vector2(0.5f, 0);
  rt.anchoredPosition = engine::Vector2(0, 0);
  // The anchors span the full width, so 0 adds nothing to the parent's width, while 80 is the
  // actual height.
  rt.sizeDelta = engine::Vector2(0, 80);
  engine::Text& title = engine::CreateText(picture.gameObject(), "AdvertTitle", creative.title);
  title.fontSize = 40;
  title.color = engine::Color(1, 1, 1, 1);
  title.alignment = engine::TextAnchor::MiddleCenter;
  // The title covers the whole picture, so it must let taps through to the button beneath it.
  title.raycastTarget = false;
  engine::RectTransform::Of(title.gameObject()).StretchToParent();
  engine::Button& tap = picture.gameObject().AddComponent<engine::Button>();
  tap.targetGraphic = &picture;
  if (clicked) tap.onClick.AddListener(picture.gameObject(), std::move(clicked));
  app.State<Shown>().banner = &root;
}

void RemoveBanner(engine::App& app) {
  Shown& shown = app.State<Shown>();
  if (shown.banner) engine::Destroy(shown.banner.Get());
  // Cleared at once, so BannerShowing is false straight after removal.
  shown.banner = {};
}

bool BannerShowing(engine::App& app) {
  Shown& shown = app.State<Shown>();
  return shown.banner && !shown.banner->PendingDestroy();
}

}  // namespace adnet
