/*
 * Opens the window, the renderers, the sound and the player's App, and runs them together frame by
 * frame. Start builds the parts in order of need and returns null with *error when one the game
 * needs fails; its own studio service, the sound and the debug overlay may fail with a warning.
 * Run measures real time and passes it to Frame, which pumps input, steps the App and the bots,
 * feeds the sound, opens links and draws. Callbacks set on the pump in Start lead input back to
 * WantsCapture and Escape.
 */
#include "client/game_client.h"

#include <SDL.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <ctime>

#include <fmt/format.h>

#include "client/bot_fill.h"
#include "client/gun_pictures.h"
#include "client/links.h"
#include "platform/engine/app.h"
#include "platform/engine/application.h"
#include "platform/engine/log.h"
#include "platform/engine/settings/settings_store.h"
#include "platform/engine/ui/event_system.h"
#include "platform/engine/ui/rect_transform.h"
#include "platform/engine/world.h"
#include "platform/http/fetcher.h"
#include "platform/studio/studio_service.h"
#include "platform/kits/mouse_look.h"
#include "platform/room/address.h"
#include "platform/room/app_client.h"
#include "platform/room/embedded.h"
#include "platform/render/frame_capture.h"
#include "platform/render/scene_renderer.h"
#include "platform/render/ui_renderer.h"
#include "platform/window/debug_overlay.h"
#include "platform/window/event_pump.h"
#include "platform/window/gl_window.h"
#include "platform/window/sound.h"
#include "scenes/menu/menu_content.h"
#include "sim/device.h"

namespace client {

namespace {

// The shown object of this name, or null.
engine::GameObject* Shown(engine::App& app, const std::string& name) {
  // Goes on past hidden objects and those waiting to be destroyed, so a shown one of the same name
  // further along is still found.
  for (const auto& o : app.Objects().All())
    if (o->name() == name && o->ActiveInHierarchy() && !o->PendingDestroy()) return o.get();
  return nullptr;
}

void Say(engine::App& app, engine::LogLevel level, const std::string& text) {
  app.GetLog().Write(level, text, app.Time());
}

}  // namespace

bool ParseWindowSize(const std::string& text, int* width, int* height) {
  // In "1280x720" the x is at 4, so the sides are read from 0 to 4 and from 5 to 8. A second x, as
  // in "10x20x30", stops the number before the end of its side and fails. The outputs may already
  // be written when the result is false.
  const size_t x = text.find('x');
  if (x == std::string::npos) return false;
  auto side = [&](size_t from, size_t to, int* out) {
    const char* first = text.data() + from;
    const char* last = text.data() + to;
    auto [end, ec] = std::from_chars(first, last, *out);
    return ec == std::errc() && end == last && first != last && *out >= 1 && *out <= 16384;
  };
  return side(0, x, width) && side(x + 1, text.size(), height);
}

std::unique_ptr<GameClient> GameClient::Start(ClientOptions options, std::string* error) {
  // What the game cannot start without, named before anything opens.
  const std::filesystem::path assets = scenes::menu::AssetsDir();
  const scenes::menu::LoadedContent menu = scenes::menu::LoadMenuContent(assets);
  if (!menu.errors.empty()) {
    *error = fmt::format("missing game content in {}: {}", assets.string(), menu.errors.front());
    return nullptr;
  }
  if (!options.server.empty() && !room::ParseHostPort(options.server)) {
    *error = fmt::format("--server wants HOST:PORT, not \"{}\"", options.server);
    return nullptr;
  }
  // Checked here so that the same parse, dereferenced further down, is known to hold a value.
  if (!options.studio.empty() && !room::ParseHostPort(options.studio)) {
    *error = fmt::format("--studio wants HOST:PORT, not \"{}\"", options.studio);
    return nullptr;
  }
  // An early return from here on destroys the client, and with it whatever has been opened so far.
  std::unique_ptr<GameClient> c(new GameClient());
  c->options_ = options;
  c->window_ = window::GlWindow::Open({.width = options.width,
                                       .height = options.height,
                                       .fullscreen = options.fullscreen,
                                       .hidden = options.hidden,
                                       .vsync = options.vsync},
                                      error);
  if (!c->window_) return nullptr;
  c->scene_ = render::SceneRenderer::Create(error);
  if (!c->scene_) return nullptr;
  c->ui_ = render::UiRenderer::Create({.fontPath = options.fontPath, .emojiFontPath = {}}, error);
  if (!c->ui_) return nullptr;
  // Kept until the end of Start, because Say needs the App's log and the App does not exist yet.
  const std::vector<std::string> no_picture = AddGunPictures(*c->scene_, *c->ui_);

  engine::AppOptions o;
  o.name = "prophunt";
  o.echo_log = true;
  o.headless = false;
  // A seed of 0 counts as not given and is replaced by the clock's seconds.
  o.seed = options.seed ? options.seed : static_cast<uint64_t>(std::time(nullptr));
  o.settings = engine::OpenSettingsStore(
      options.profile.empty() ? engine::DefaultProfileDir() : options.profile);
  c->app_ = std::make_unique<engine::App>(std::move(o));
  engine::App& app = *c->app_;

  // A reference, so either branch below fills connector_ itself.
  room::Connector& connector = c->connector_;
  if (options.server.empty()) {
    c->embedded_ = std::make_unique<room::EmbeddedServer>();
    c->embedded_->AttachTo(app);
    connector = c->embedded_->MakeConnector();
  } else {
    connector = sim::EnetConnector(options.server);
  }
  if (options.studio.empty()) {
    std::string why;
    // Port 0 lets the system pick a free port, which port() then gives to the fetcher.
    c->studio_ = studio::StudioService::Start(studio::DefaultStudioConfig(), "127.0.0.1", 0, &why);
    if (c->studio_)
      http::Fetcher::Of(app).SetAddress("127.0.0.1", c->studio_->port());
    else  // the game plays on without adverts or the version check
      Say(app, engine::LogLevel::Warning, why);
  } else {
    const room::HostPort hp = *room::ParseHostPort(options.studio);
    http::Fetcher::Of(app).SetAddress(hp.host, hp.port);
  }
  sim::SetUpDevice(app, connector, "", true);
  // Setting the lowest bit keeps the seed from being 0: a drawn 8 becomes 9.
  c->bots_ = std::make_unique<BotFill>(app, connector, app.Random().Next() | 1u);
  c->bots_->Want(options.bots);

  c->pump_ = std::make_unique<window::EventPump>(app, c->window_.get());
  // The callbacks hold the plain pointer, which stays good when `c` moves to the caller: the
  // object itself does not move.
  GameClient* self = c.get();
  c->pump_->wantsCapture = [self] { return self->WantsCapture(); };
  c->pump_->onEscape = [self] { self->Escape(); };
  c->mixer_ = std::make_unique<window::Mixer>(app);
  if (options.sound) {
    std::string why;
    c->audio_ = window::AudioDevice::Open(*c->mixer_, &why);
    if (!c->audio_) Say(app, engine::LogLevel::Warning, why + "; playing without sound");
  }
  std::string why;
  c->overlay_ = window::DebugOverlay::Create(*c->window_, &why);
  // The hooks are set only when there is an overlay, so they can use overlay_ without a test.
  if (c->overlay_) {
    c->pump_->onToggleOverlay = [self] { self->overlay_->Toggle(); };
    c->pump_->overlayFirst = [self](const SDL_Event& e) { return self->overlay_->Handle(e); };
  } else {
    Say(app, engine::LogLevel::Warning, why);
  }
  for (const std::string& sprite : no_picture)
    Say(app, engine::LogLevel::Warning, "no room in the UI atlas for the shop picture " + sprite);
  c->links_ = std::make_unique<LinkOpener>();
  return c;
}

GameClient::~GameClient() {
  // The bots leave before the player's App and its embedded server.
  bots_.reset();
  // The audio device was opened on the mixer, and the mixer and the pump were made with the App,
  // so each goes before what it uses. The pump also goes before the overlay that its hooks call.
  audio_.reset();
  mixer_.reset();
  pump_.reset();
  app_.reset();
  embedded_.reset();
  studio_.reset();
  overlay_.reset();
  ui_.reset();
  // window_ is not reset here, so the window is still there while the renderers go.
  scene_.reset();
}

bool GameClient::WantsCapture() {
  // A paused match or an advert over the scene wants the pointer free for its buttons, and so
  // do the offline runs' start, failure and completion panels.
  for (const char* panel :
       {"ResumeButton", "AdvertScreen", "ObjectiveLevel", "GameFailed", "GameComplete"})
    if (Shown(*app_, panel)) return false;
  // One active mouse look that allows input is enough; with none, as on a plain menu, the pointer
  // stays free.
  for (kits::MouseLook* m : app_->Objects().FindObjectsOfType<kits::MouseLook>())
    if (m->IsActiveAndEnabled() && m->inputAllowed) return true;
  return false;
}

void GameClient::Escape() {
  // Resume is looked for first, so where both buttons show, Escape resumes. The return after the
  // click keeps one press from pausing and resuming at once.
  for (const char* name : {"ResumeButton", "PauseButton"})
    if (engine::GameObject* button = Shown(*app_, name)) {
      // A key press on the button itself: whatever lies over it on screen does not matter.
      engine::App::Scope scope(*app_);
      engine::PointerEventData data;
      data.position = engine::ScreenRectOf(*button).Center();
      engine::SendPointerClick(*button, data);
      return;
    }
}

bool GameClient::Frame(double dt, bool draw) {
  const auto start = std::chrono::steady_clock::now();
  // When the pump says to stop, nothing is stepped or drawn any more.
  if (!pump_->Pump()) return false;
  app_->Frame(dt);
  bots_->Frame(dt);
  mixer_->Update();
  if (audio_) audio_->Feed();
  OpenNewLinks();
  if (draw) {
    Draw();
    window_->Swap();
  }
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  // A running average that moves a tenth of the way: at 16 ms, a frame of 26 ms gives 17. The
  // first measurement is taken whole, as 0 means there is none yet. Swap is inside the measured
  // time.
  frameMs_ = frameMs_ == 0 ? ms : frameMs_ * 0.9 + ms * 0.1;
  return !app_->GetApplication().quitRequested;
}

int GameClient::Run() {
  using Clock = std::chrono::steady_clock;
  Clock::time_point last = Clock::now();
  // Nothing has been measured before the first frame, so it gets a sixtieth of a second.
  double dt = 1.0 / 60.0;
  while (Frame(dt)) {
    const Clock::time_point now = Clock::now();
    // A stall (a dragged window, a debugger) is not fast-forwarded.
    dt = std::min(std::chrono::duration<double>(now - last).count(), 0.25);
    last = now;
  }
  return 0;
}

std::vector<uint8_t> GameClient::Capture() {
  // Draws anew, so a capture also works after frames run with `draw` false. The size read is
  // clamped just as in Draw.
  Draw();
  return render::ReadPixels(std::max(window_->width(), 1), std::max(window_->height(), 1));
}

void GameClient::OpenNewLinks() {
  // Only the player's App is read, so a link opened in a bot's App goes no further.
  const std::vector<std::string>& urls = app_->GetApplication().openedUrls;
  // linksSeen_ carries over between frames, so each URL is tried once, even if it fails: with
  // three URLs and linksSeen_ at 2, only the last is opened. This relies on the list only growing.
  for (; linksSeen_ < urls.size(); ++linksSeen_) {
    const std::string why = links_->Open(urls[linksSeen_]);
    if (why.empty())
      Say(*app_, engine::LogLevel::Info, "opened " + urls[linksSeen_]);
    else
      Say(*app_, engine::LogLevel::Warning, why);
  }
  links_->Reap();
}

void GameClient::Draw() {
  // A window dragged down to nothing still draws one pixel.
  const int w = std::max(window_->width(), 1), h = std::max(window_->height(), 1);
  // The order decides what covers what: the UI goes over the scene, and the overlay over both.
  scene_->Draw(*app_, w, h);
  ui_->Draw(*app_, w, h);
  // Summed before the overlay draws, so its own calls are not in the count.
  drawCalls_ = scene_->LastFrame().drawCalls + ui_->LastFrame().drawCalls;
  if (overlay_ && overlay_->Visible()) {
    window::OverlayStats s;
    s.frameMs = frameMs_;
    s.drawCalls = drawCalls_;
    room::Client& client = room::AppClient(*app_);
    s.connected = client.IsConnected();
    const double rtt = client.RoundTripSeconds();
    // A negative time is passed on as -1 and not scaled; 0.05 s becomes 50 ms.
    s.roundTripMs = rtt < 0 ? -1 : rtt * 1000.0;
    if (const room::RoomInfo* info = client.CurrentRoom()) {
      s.room = info->name;
      s.actor = client.LocalActor();
      s.master = client.IsMasterClient();
    }
    overlay_->Draw(s);
  }
}

}  // namespace client
