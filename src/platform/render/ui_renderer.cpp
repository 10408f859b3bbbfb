/*
 * Turns the UI graphics of an App into textured, tinted quads. Draw collects the graphics in draw
 * order and gives each to DrawGraphic, which culls it, sets the clip, works out colour and scale,
 * and passes it on to DrawImage or DrawText; both end in UiBatch::Quad, and the batch goes out at
 * End. Glyphs, built-in shapes, added pictures and run-time sprites share one atlas, so looking up
 * a sprite may also upload it. Draw stores the App and the time in Impl before the first graphic,
 * because the sprite lookup and the caret read them.
 */
#include "platform/render/ui_renderer.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "platform/engine/app.h"
#include "platform/engine/log.h"
#include "platform/engine/ui/runtime_sprites.h"
#include "platform/engine/game_object.h"
#include "platform/engine/ui/canvas.h"
#include "platform/engine/ui/dropdown.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/input_field.h"
#include "platform/engine/ui/rect_transform.h"
#include "platform/engine/ui/scroll_rect.h"
#include "platform/engine/ui/selectable.h"
#include "platform/engine/ui/slider.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/ui/toggle.h"
#include "platform/render/sprite_atlas.h"
#include "platform/render/sprite_shapes.h"
#include "platform/render/text_font.h"
#include "platform/render/text_layout.h"
#include "platform/render/ui_batch.h"

namespace render {
namespace {

using engine::Color;
using engine::GameObject;
using engine::Rect;
using engine::Vector2;

// The classic control tints, multiplied into the target graphic's colour.
const Color kPressedTint(0.72f, 0.72f, 0.72f, 1.0f);
// The alpha of 0.5 is multiplied in too, so a disabled control fades as well as darkens.
const Color kDisabledTint(0.6f, 0.6f, 0.6f, 0.5f);
// For graphics inside a disabled control that are not its target graphic, such as a label.
constexpr float kDisabledContentAlpha = 0.5f;
// Half a blink: the caret shows for 0.53 s and is hidden for the next 0.53 s.
constexpr double kCaretBlinkSeconds = 0.53;

Rgba8 ToRgba8(const Color& c) {
  // Clamped before scaling, since 1.2 would become 306 and wrap to 50 in a byte. Rounds to
  // nearest, so 0.5 gives 128.
  auto b = [](float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
  return {b(c.r), b(c.g), b(c.b), b(c.a)};
}

// Null at the root, which ends the upward walks below.
GameObject* ParentOf(const GameObject& o) {
  const engine::Transform* p = o.transform().Parent();
  return p ? &p->gameObject() : nullptr;
}

// The control whose targetGraphic is `g`: on its object or up to two levels above.
engine::Selectable* OwnerOf(const engine::Graphic& g) {
  GameObject* o = &g.gameObject();
  engine::Selectable* owner = nullptr;
  for (int level = 0; o && !owner && level < 3; ++level, o = ParentOf(*o))
    o->ForEachComponent<engine::Selectable>([&](engine::Selectable& s) {
      // The !owner test keeps the first match when several controls on one object name this
      // graphic.
      if (!owner && s.targetGraphic.Get() == &g) owner = &s;
    });
  return owner;
}

// The nearest control at or above `o` (a few levels: a label, a slider's parts).
engine::Selectable* EnclosingControl(const GameObject& o) {
  // Unlike OwnerOf, this takes a control whether or not it names the graphic as its target.
  const GameObject* at = &o;
  for (int level = 0; at && level < 3; ++level, at = ParentOf(*at))
    if (auto* s = at->GetComponent<engine::Selectable>()) return s;
  return nullptr;
}

// Pixels per canvas unit at this object.
float PixelScale(const GameObject& o, const Rect& screen) {
  if (auto* rt = o.GetComponent<engine::RectTransform>()) {
    // A rectangle 100 units wide that covers 200 pixels gives 2. Height stands in when the width
    // is zero, which would otherwise divide by zero.
    const Rect local = rt->rect();
    if (local.Width() > 0) return screen.Width() / local.Width();
    if (local.Height() > 0) return screen.Height() / local.Height();
  }
  // With no usable rectangle the root canvas decides; the floor keeps the scale above zero.
  if (auto* canvas = o.GetComponentInParent<engine::Canvas>())
    return std::max(canvas->rootCanvas().scaleFactor, 1e-3f);
  return 1.0f;
}

}  // namespace

struct UiRenderer::Impl {
  SpriteAtlas atlas;
  std::unique_ptr<FontLibrary> fonts;
  std::unique_ptr<UiBatch> batch;
  TextLayout layout;
  FrameStats stats;
  std::vector<engine::Graphic*> graphics;
  std::vector<engine::Canvas*> canvases;
  // Unscaled App time of the current Draw; it drives the caret's blinking.
  double now = 0;
  engine::App* app = nullptr;  // the App being drawn
  std::unordered_set<std::string> missing;  // sprite names already reported absent

  // An atlas sprite, or a picture the App made while running (uploaded on first use; a new
  // version of one takes a new region). Null when neither exists or the page is full.
  const SpriteInfo* FindSprite(const std::string& name) {
    // The plain name is tried first, so a sprite added to the atlas hides a run-time one of the
    // same name.
    if (const SpriteInfo* s = atlas.FindSprite(name)) return s;
    const engine::RuntimeSprite* made = app ? app->State<engine::RuntimeSprites>().Find(name) : nullptr;
    // A name nothing provides draws as a plain rectangle: say so once, it is a content fault.
    if (!made && missing.insert(name).second)
      engine::LogWarning("no sprite '{}': drawn as a plain rectangle", name);
    // Four bytes per pixel: a 16x8 picture must hold exactly 512 bytes. Any other size is turned
    // away here, before Write would read by the stated dimensions.
    if (!made || made->width < 1 || made->height < 1 ||
        made->rgba.size() != static_cast<size_t>(made->width) * made->height * 4)
      return nullptr;
    // Version 3 of "map" is kept as "map#3", so each version is uploaded once and later frames
    // find it by this key.
    const std::string key = name + "#" + std::to_string(made->version);
    if (const SpriteInfo* s = atlas.FindSprite(key)) return s;
    const AtlasRegion region = atlas.Allocate(made->width, made->height);
    // On a full page the caller falls back to a plain rectangle, and the next draw tries again.
    if (!region.valid()) return nullptr;
    atlas.Write(region, made->rgba.data(), made->width * 4);
    SpriteInfo info;
    info.region = region;
    atlas.AddSprite(key, info);
    // Looked up again because the caller needs the atlas's own entry; `info` is gone after the
    // return.
    return atlas.FindSprite(key);
  }

  void Solid(const Rect& r, Rgba8 c) {
    const AtlasRegion& w = atlas.White();
    // Both corners sample the centre of the white region, so no neighbouring texel can bleed in
    // through filtering.
    const float u = static_cast<float>(w.x) + w.w * 0.5f, v = static_cast<float>(w.y) + w.h * 0.5f;
    batch->Quad(r.min.x, r.min.y, r.max.x, r.max.y, u, v, u, v, c);
  }

  // A sprite stretched over `r`, its borders kept at `scale` pixels per texel (nine-slice).
  void DrawSprite(const SpriteInfo& s, const Rect& r, float scale, Rgba8 c) {
    const AtlasRegion& a = s.region;
    // Each border takes at most half the rectangle, so opposite borders cannot overlap: 12 texels
    // at scale 2 want 24 pixels, but a rectangle 30 wide gives them 15.
    const float l = std::min(s.borderLeft * scale, r.Width() * 0.5f);
    const float rr = std::min(s.borderRight * scale, r.Width() * 0.5f);
    const float b = std::min(s.borderBottom * scale, r.Height() * 0.5f);
    const float t = std::min(s.borderTop * scale, r.Height() * 0.5f);
    // Without borders the nine pieces would collapse into one, so one quad does.
    if (l + rr + b + t <= 0) {
      batch->Quad(r.min.x, r.min.y, r.max.x, r.max.y, a.x, a.y, a.x + a.w, a.y + a.h, c);
      return;
    }
    const float xs[4] = {r.min.x, r.min.x + l, r.max.x - rr, r.max.x};
    const float ys[4] = {r.min.y, r.min.y + b, r.max.y - t, r.max.y};
    // Source borders stay in whole texels even where the screen border was cut to half, so a tight
    // corner is squeezed and not cropped.
    const float us[4] = {static_cast<float>(a.x), static_cast<float>(a.x + s.borderLeft),
                         static_cast<float>(a.x + a.w - s.borderRight), static_cast<float>(a.x + a.w)};
    // v runs down the atlas: the bottom edge of the sprite is its last row.
    const float vs[4] = {static_cast<float>(a.y + a.h), static_cast<float>(a.y + a.h - s.borderBottom),
                         static_cast<float>(a.y + s.borderTop), static_cast<float>(a.y)};
    // Rows go from bottom to top, while Quad takes the top v first; hence vs[j + 1] before vs[j].
    for (int j = 0; j < 3; ++j)
      for (int i = 0; i < 3; ++i)
        batch->Quad(xs[i], ys[j], xs[i + 1], ys[j + 1], us[i], vs[j + 1], us[i + 1], vs[j], c);
  }

  // Picks the look of an image that names no sprite, from its place in a control; null means a
  // plain rectangle.
  const SpriteInfo* DefaultSkin(const engine::Image& image, const engine::Selectable* owner) {
    GameObject& o = image.gameObject();
    GameObject* parent = ParentOf(o);
    GameObject* grand = parent ? ParentOf(*parent) : nullptr;
    if (parent) {
      // The toggle test needs this very image as its graphic, while any image within two levels of
      // a slider counts as one of its parts: the handle becomes a knob, the others are rounded.
      for (GameObject* up : {parent, grand}) {
        if (!up) continue;
        if (auto* toggle = up->GetComponent<engine::Toggle>(); toggle && toggle->graphic.Get() == &image)
          return atlas.FindSprite(kSpriteCheckmark);
        if (auto* slider = up->GetComponent<engine::Slider>()) {
          if (slider->handleRect && &slider->handleRect->gameObject() == &o)
            return atlas.FindSprite(kSpriteKnob);
          return atlas.FindSprite(kSpriteRounded);
        }
      }
    }
    // A control's target graphic is rounded; an image that belongs to no control stays plain.
    if (owner) return atlas.FindSprite(kSpriteRounded);
    return nullptr;
  }

  void DrawImage(const engine::Image& image, Rect r, float scale, Rgba8 c,
                 const engine::Selectable* owner) {
    const SpriteInfo* sprite =
        image.sprite ? FindSprite(image.sprite.name) : DefaultSkin(image, owner);
    // Keeps the left or the bottom part: 200 pixels at 0.25 leave 50. The rectangle shrinks before
    // drawing, so a sprite is squeezed into that part, not cut off.
    if (image.type == engine::Image::Type::Filled) {
      const float f = image.fillAmount;
      if (f <= 0) return;
      if (image.fillMethod == engine::Image::FillMethod::Horizontal)
        r.max.x = r.min.x + r.Width() * f;
      else
        r.max.y = r.min.y + r.Height() * f;
    }
    // A knob stays round however its rectangle is stretched.
    if (sprite && sprite == atlas.FindSprite(kSpriteKnob)) {
      // The longer side wins: 20x30 becomes 30x30 about the same centre, which can reach outside
      // the original rectangle.
      const float side = std::max(r.Width(), r.Height());
      const Vector2 mid = r.Center();
      r = {mid - Vector2(side * 0.5f), mid + Vector2(side * 0.5f)};
    }
    if (sprite)
      DrawSprite(*sprite, r, scale, c);
    else
      Solid(r, c);
    // A drop-down shows its arrow at the right end.
    if (owner && dynamic_cast<const engine::Dropdown*>(owner)) {
      if (const SpriteInfo* arrow = atlas.FindSprite(kSpriteArrowDown)) {
        // A control 30 pixels high at scale 1 gets an 18 pixel arrow centred 15 pixels from the
        // right end.
        const float size = std::min(r.Height() * 0.6f, 20.0f * scale);
        const float cx = r.max.x - r.Height() * 0.5f, cy = r.Center().y;
        // Takes the alpha already worked out for the image, so the arrow fades with a disabled
        // control.
        const Rgba8 ink = ToRgba8(Color(0.25f, 0.25f, 0.28f, c.a / 255.0f));
        DrawSprite(*arrow, {{cx - size * 0.5f, cy - size * 0.5f}, {cx + size * 0.5f, cy + size * 0.5f}},
                   scale, ink);
      }
    }
  }

  void DrawText(const engine::Text& text, const Rect& r, float scale, Rgba8 c) {
    const auto* field = [&]() -> const engine::InputField* {
      GameObject* parent = ParentOf(text.gameObject());
      auto* f = parent ? parent->GetComponent<engine::InputField>() : nullptr;
      // The field must name this text as its textComponent; another text under the same field,
      // such as a placeholder, is drawn as ordinary text without a caret.
      return f && f->textComponent.Get() == &text ? f : nullptr;
    }();
    // The period is 1.06 s: at 2.5 s the remainder is 0.38, below 0.53, so the caret shows.
    const bool caret = field && field->isFocused() && std::fmod(now, 2 * kCaretBlinkSeconds) < kCaretBlinkSeconds;
    // An empty text still goes through layout when the caret is due, because the layout gives the
    // caret's place.
    if (text.text.empty() && !caret) return;

    TextBox box;
    box.left = r.min.x;
    box.bottom = r.min.y;
    box.width = r.Width();
    // Left or right aligned labels of a control keep off its rounded edge.
    if (const int column = static_cast<int>(text.alignment) % 3; column != 1 && EnclosingControl(text.gameObject())) {
      // A tenth of the width limits the inset on narrow labels: 60 pixels at scale 1 give 6, not
      // 10.
      const float inset = std::min(10.0f * scale, r.Width() * 0.1f);
      if (column == 0) box.left += inset;
      // Narrower for both columns; for right-aligned text this alone moves the right edge in.
      box.width -= inset;
    }
    box.height = r.Height();
    box.bold = text.fontStyle == engine::FontStyle::Bold;
    // The text of an input field stays unwrapped, as it scrolls sideways instead.
    box.wrap = !field && text.horizontalOverflow == engine::Text::Overflow::Wrap;
    box.alignment = text.alignment;
    if (text.resizeTextForBestFit) {
      int lo = std::max(1, text.resizeTextMinSize), hi = std::max(lo, text.resizeTextMaxSize);
      // The largest size that fits; the minimum when none does.
      while (lo < hi) {
        // Rounds up so that `lo = mid` makes progress: with 10 and 11 left, rounding down would
        // try 10 for ever.
        const int mid = (lo + hi + 1) / 2;
        box.pixelSize = std::max(1, static_cast<int>(std::lround(mid * scale)));
        if (layout.Layout(text.text, box, *fonts, atlas))
          lo = mid;
        else
          hi = mid - 1;
      }
      box.pixelSize = std::max(1, static_cast<int>(std::lround(lo * scale)));
    } else {
      box.pixelSize = std::max(1, static_cast<int>(std::lround(text.fontSize * scale)));
    }
    // Needed after the search too: the last size tried may not be the chosen one, and the glyphs
    // and caret below are read from this layout.
    layout.Layout(text.text, box, *fonts, atlas);

    // An input field scrolls its line so the caret stays inside.
    float shift = 0;
    // Keeps the caret 2 pixels inside the right edge: a caret at 250 in a box ending at 200 shifts
    // the line by -52.
    if (field && layout.caretX() > r.max.x - 2) shift = std::round(r.max.x - 2 - layout.caretX());
    for (const PlacedGlyph& p : layout.glyphs()) {
      const AtlasRegion& a = p.glyph->region;
      if (!a.valid()) continue;
      const float x0 = p.penX + shift + static_cast<float>(p.glyph->left);
      // Once the line has scrolled, a glyph that starts left of the box is dropped whole.
      if (shift != 0 && x0 < r.min.x) continue;
      const float y1 = p.baseline + static_cast<float>(p.glyph->top);
      // Colour emoji keep their colours; only the alpha follows the text.
      const Rgba8 tint = p.glyph->colour ? Rgba8{255, 255, 255, c.a} : c;
      batch->Quad(x0, y1 - static_cast<float>(a.h), x0 + static_cast<float>(a.w), y1, a.x, a.y,
                  a.x + a.w, a.y + a.h, tint);
    }
    if (caret) {
      const LineMetrics& m = layout.metrics();
      const float x = std::min(layout.caretX() + shift + 1, r.max.x - 2);
      // Two canvas units wide, but at least one pixel so a small scale does not hide it.
      const float w = std::max(1.0f, std::round(scale * 2));
      Solid({{x, layout.caretBaseline() - m.descender}, {x + w, layout.caretBaseline() + m.ascender}}, c);
    }
  }

  void DrawGraphic(engine::Graphic& g, int width, int height) {
    GameObject& o = g.gameObject();
    const Rect r = engine::ScreenRectOf(o);
    Rect visible{Vector2(0), Vector2(static_cast<float>(width), static_cast<float>(height))};
    Rect clip;
    const bool clipped = engine::ClipRectOf(o, &clip);
    if (clipped) {
      visible.min = glm::max(visible.min, clip.min);
      visible.max = glm::min(visible.max, clip.max);
    }
    // Touching edges count as outside. Leaving here saves the layout and the quads of what cannot
    // be seen.
    if (r.max.x <= visible.min.x || r.max.y <= visible.min.y || r.min.x >= visible.max.x ||
        r.min.y >= visible.max.y)
      return;
    ClipRect scissor;
    if (clipped) {
      // Rounds outwards so partly covered pixels stay: 10.4 to 20.2 gives x 10 and width 11.
      const int x0 = static_cast<int>(std::floor(visible.min.x)), y0 = static_cast<int>(std::floor(visible.min.y));
      scissor = {x0, y0, static_cast<int>(std::ceil(visible.max.x)) - x0,
                 static_cast<int>(std::ceil(visible.max.y)) - y0, true};
    }
    // Set for unclipped graphics too; otherwise the clip of the graphic before would still apply.
    batch->SetClip(scissor);
    Color color = g.color;
    // Replaces the colour's own alpha before the tints, which then multiply the effective one.
    color.a = g.EffectiveAlpha();
    engine::Selectable* owner = OwnerOf(g);
    if (owner) {
      // Disabled wins over pressed.
      if (!owner->IsInteractable())
        color *= kDisabledTint;
      else if (owner->IsPressed())
        color *= kPressedTint;
    } else if (engine::Selectable* control = EnclosingControl(o); control && !control->IsInteractable()) {
      // Only the alpha drops here, so a label keeps its hue. A pressed control does not tint its
      // contents.
      color.a *= kDisabledContentAlpha;
    }
    if (color.a <= 0) return;
    const Rgba8 c = ToRgba8(color);
    const float scale = PixelScale(o, r);
    if (auto* image = dynamic_cast<engine::Image*>(&g))
      DrawImage(*image, r, scale, c, owner);
    else if (auto* text = dynamic_cast<engine::Text*>(&g))
      DrawText(*text, r, scale, c);
  }
};

UiRenderer::UiRenderer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here because destroying the unique_ptr needs the complete Impl.
UiRenderer::~UiRenderer() = default;

std::unique_ptr<UiRenderer> UiRenderer::Create(const UiConfig& config, std::string* error) {
  FontPaths paths;
  if (!ResolveFontPaths(config.fontPath, config.emojiFontPath, &paths, error)) return nullptr;
  auto impl = std::make_unique<Impl>();
  impl->fonts = FontLibrary::Open(paths, error);
  if (!impl->fonts) return nullptr;
  // The batch gets the atlas size because quads are given in texels.
  impl->batch = UiBatch::Create(impl->atlas.size(), error);
  if (!impl->batch) return nullptr;
  AddProceduralSprites(impl->atlas);
  AddEmojiSprites(impl->atlas, *impl->fonts);
  // The constructor is private, out of reach of make_unique.
  return std::unique_ptr<UiRenderer>(new UiRenderer(std::move(impl)));
}

void UiRenderer::Draw(engine::App& app, int width, int height) {
  Impl& m = *impl_;
  m.now = app.UnscaledTime();
  m.app = &app;
  m.batch->Begin(width, height);
  engine::Canvas::CollectGraphicsInDrawOrder(app, m.graphics, m.canvases);
  for (engine::Graphic* g : m.graphics) m.DrawGraphic(*g, width, height);
  // Comes after the loop because drawing may itself add glyphs and sprites to the atlas that these
  // quads show.
  m.batch->End(m.atlas, &m.stats);
}

bool UiRenderer::AddSprite(const std::string& name, const uint8_t* rgba, int width, int height) {
  SpriteAtlas& atlas = impl_->atlas;
  // Returns before reading the pixels, so a second call with the same name succeeds and changes
  // nothing.
  if (atlas.FindSprite(name)) return true;
  const AtlasRegion region = atlas.Allocate(width, height);
  if (!region.valid()) return false;
  atlas.Write(region, rgba, width * 4);
  atlas.AddSprite(name, SpriteInfo{.region = region});
  return true;
}

const FrameStats& UiRenderer::LastFrame() const {
  return impl_->stats;
}

}  // namespace render
