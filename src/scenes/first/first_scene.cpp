/*
 * Builds the opening consent screen in code and registers it together with a small loader scene
 * that passes on to the menu. The popup's two buttons hide it and give the answer to the advert
 * manager, which knows the loader scene by name as its next stop. The manager is created asleep,
 * filled and woken last, so it starts with its popup and next scene in place.
 */
#include "scenes/first/first_scene.h"

#include "ads/ads_manager.h"
#include "platform/engine/app.h"
#include "platform/engine/object_helpers.h"
#include "platform/engine/scene.h"
#include "platform/engine/ui/builders.h"
#include "platform/engine/world.h"

namespace scenes::first {

namespace {

using engine::GameObject;
using engine::Ref;

void Place(GameObject& o, float x, float y, float w, float h) {
  engine::RectTransform& rt = engine::RectTransform::Of(o);
  rt.anchoredPosition = engine::Vector2(x, y);
  rt.sizeDelta = engine::Vector2(w, h);
}

// Loads its scene on its first frame.
class SceneHandOver : public engine::Component {
 public:
  std::string scene;
  // The load is asked for from Start rather than from the scene's builder, which leaves the
  // builder time to fill in `scene` first.
  void Start() override { app().Scenes().LoadScene(scene); }
};

void BuildFirstScene(engine::App& app) {
  engine::Canvas& canvas = engine::CreateCanvas(app, "ConsentCanvas");
  canvas.uiScaleMode = engine::Canvas::ScaleMode::ScaleWithScreenSize;
  canvas.screenMatchMode = engine::Canvas::ScreenMatchMode::Expand;
  engine::Image& popup = engine::CreatePanel(canvas.gameObject(), "adsConcentPopup");
  popup.color = engine::Color(0.08f, 0.1f, 0.16f, 0.96f);
  GameObject& p = popup.gameObject();
  engine::Text& heading = engine::CreateText(p, "Heading", "Adverts and your data");
  heading.fontSize = 60;
  heading.color = engine::Color(0.95f, 0.96f, 1.0f, 1.0f);  // light on the dark popup
  heading.alignment = engine::TextAnchor::MiddleCenter;
  Place(heading.gameObject(), 0, 250, 1400, 90);
  engine::Text& body = engine::CreateText(
      p, "Text",
      "This game is free because it shows adverts. May our advert partners use data about "
      "your device to choose adverts that suit you? You will see adverts either way.");
  body.fontSize = 36;
  body.color = engine::Color(0.85f, 0.88f, 0.94f, 1.0f);
  body.alignment = engine::TextAnchor::MiddleCenter;
  Place(body.gameObject(), 0, 60, 1300, 220);
  engine::Button& accept = engine::CreateButton(p, "AcceptConsent", "Yes, personalise");
  // Centres at -260 and 260 with a width of 440 leave a gap of 80 between the two answers.
  Place(accept.gameObject(), -260, -200, 440, 90);
  engine::Button& reject = engine::CreateButton(p, "RejectConsent", "No, thanks");
  Place(reject.gameObject(), 260, -200, 440, 90);

  // The manager wakes with its popup set.
  Ref<GameObject> holder = app.Objects().Create("AdsManager");
  // Put to sleep before the component is added; otherwise the manager could wake before
  // `adsConcentPopup` and `nextSceneName` are set.
  holder->SetActive(false);
  ads::AdsManager& manager = holder->AddComponent<ads::AdsManager>();
  manager.adsConcentPopup = &p;
  manager.nextSceneName = kLoaderSceneName;
  // The click handlers keep these references instead of raw pointers and test the manager before
  // calling it, as they live on after this function returns.
  const Ref<ads::AdsManager> m(&manager);
  const Ref<GameObject> shown(&p);
  // The popup's own buttons hide it.
  accept.onClick.AddListener([m, shown] {
    engine::SetActive(shown, false);
    if (m) m->AcceptConsent();
  });
  reject.onClick.AddListener([m, shown] {
    engine::SetActive(shown, false);
    if (m) m->RejectConsent();
  });
  holder->SetActive(true);
}

}  // namespace

void Register(engine::App& app, const std::string& menuScene) {
  app.Scenes().Register(kSceneName, [](engine::App& a) {
    // The manager survives scene changes: a second visit keeps the first one.
    if (ads::AdsManager::Instance()) return;
    // Reached only while no manager exists, so a repeat visit builds neither a second manager nor
    // another popup.
    BuildFirstScene(a);
  });
  // `menuScene` is captured by value: the builder runs later, when the caller's string may be
  // gone.
  app.Scenes().Register(kLoaderSceneName, [menuScene](engine::App& a) {
    Ref<GameObject> o = a.Objects().Create("SceneHandOver");
    o->AddComponent<SceneHandOver>().scene = menuScene;
  });
}

}  // namespace scenes::first
