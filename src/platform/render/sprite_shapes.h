#pragma once
// The UI's sprites, made in code: control skins (rounded panel, circle, knob, ring, check mark,
// arrow), round-result badges, and the emote emoji rendered from the colour emoji font.
#include "platform/render/sprite_atlas.h"
#include "platform/render/text_font.h"

namespace render {

// Names the renderer's default skin uses for images without a sprite.
inline constexpr const char* kSpriteRounded = "ui/rounded";
inline constexpr const char* kSpriteKnob = "ui/knob";
inline constexpr const char* kSpriteCheckmark = "ui/checkmark";
inline constexpr const char* kSpriteArrowDown = "ui/arrow_down";

void AddProceduralSprites(SpriteAtlas& atlas);
// "emoji/laugh", "emoji/angry", "emoji/cool", "emoji/cry" and friends.
void AddEmojiSprites(SpriteAtlas& atlas, FontLibrary& fonts);

}  // namespace render
